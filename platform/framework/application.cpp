#include "platform/framework/application.h"

#include <QCoreApplication>

#include "platform/framework/file_dialog.h"
#include "platform/framework/message_box_service.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window.h"

namespace {
CWinApp*& theApp() {
  static CWinApp* app = nullptr;
  return app;
}
}  // namespace

CWinApp::CWinApp(const std::string& appName) : m_appName(appName) { theApp() = this; }

CWinApp::~CWinApp() {
  if (theApp() == this) theApp() = nullptr;
}

BOOL CWinApp::OnIdle(LONG count) { return count < 1 ? TRUE : FALSE; }

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return WalkPreTranslateTree(msg); }

int CWinApp::Run() {
  LONG idleCount = 0;
  bool idle = true;
  for (;;) {
    MSG msg;
    const auto before = framework_detail::TakenCount();
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        exitCode_ = static_cast<int>(msg.wParam);
        break;
      }
      if (!PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      idle = true;
      idleCount = 0;
      continue;
    }
    if (framework_detail::TakenCount() != before) {
      idle = true;
      idleCount = 0;
    }
    if (idle) {
      if (!OnIdle(idleCount++)) idle = false;
      continue;
    }
    if (framework_detail::HasWork()) continue;
    if (QCoreApplication::instance() == nullptr) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return ExitInstance();
}

void CWinApp::SetDialogBkColor(COLORREF /*background*/, COLORREF /*text*/) {}

CWinApp* AfxGetApp() { return theApp(); }

CWnd* AfxGetMainWnd() { return theApp() != nullptr ? theApp()->m_pMainWnd : nullptr; }

BOOL WalkPreTranslateTree(MSG* msg) {
  for (CWnd* w = msg->hwnd; w != nullptr; w = w->GetParent()) {
    if (w->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

int RunApplication(CWinApp& app) {
  InstallQtMessageService();
  InstallQtFileDialogService();
  if (!app.InitInstance()) return app.ExitInstance();
  return app.Run();
}
