/*
 * Runs the program's message loop and holds the pointer to its one application object.
 * RunApplication installs the dialog services, then calls InitInstance, and enters Run only if
 * that succeeds. Run offers each message it takes, except WM_QUIT, to the window chain before
 * translating and dispatching it, and uses an empty queue for idle updates. Both ways out of
 * RunApplication return what ExitInstance gives.
 */
#include "platform/framework/application.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

#include "platform/framework/color_dialog.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/help.h"
#include "platform/framework/printing.h"
#include "platform/framework/message_box_service.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window.h"

namespace {
CWinApp*& theApp() {
  static CWinApp* app = nullptr;
  return app;
}
}  // namespace

CWinApp::CWinApp(const std::string& appName) : m_appName(appName) {
  theApp() = this;
  MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  MapCommand(ID_APP_EXIT, [this] {
    if (m_pMainWnd != nullptr) ::SendMessage(m_pMainWnd, WM_CLOSE, 0, 0);
  });
}

CWinApp::~CWinApp() {
  // The templates go while AfxGetApp still returns this object, so their destructors can reach it.
  for (CDocTemplate* t : templates_) delete t;
  templates_.clear();
  // An application object constructed later has taken over the pointer and must keep it.
  if (theApp() == this) theApp() = nullptr;
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
  if (docTemplate != nullptr) templates_.push_back(docTemplate);
}

BOOL CWinApp::OnIdle(LONG count) {
  if (count == 0) framework_detail::IdleUpdateCmdUI();
  return count < 1 ? TRUE : FALSE;
}

void framework_detail::IdleUpdateCmdUI() {
  // A window may go while it updates: walk a copy and skip the ones that went.
  const std::vector<CWnd*> windows = AllWindows();
  for (CWnd* w : windows) {
    // The list is fetched again on each pass because the previous send may have destroyed windows;
    // a pointer no longer in it must not be used.
    const auto& live = AllWindows();
    if (std::find(live.begin(), live.end(), w) == live.end()) continue;
    ::SendMessage(w, WM_IDLEUPDATECMDUI, TRUE, 0);
  }
}

bool framework_detail::QueryEndSession() {
  CWnd* main = AfxGetMainWnd();
  // With no main window there is nobody to object, so the session may end.
  return main == nullptr || ::SendMessage(main, WM_QUERYENDSESSION, 0, 0) != 0;
}

void frameworktest::RunIdleStep() {
  if (AfxGetApp() != nullptr) {
    AfxGetApp()->OnIdle(0);
  } else {
    framework_detail::IdleUpdateCmdUI();
  }
}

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
    // The peek returned nothing, yet the taken count moved during it, so idle work starts again
    // from 0.
    if (framework_detail::TakenCount() != before) {
      idle = true;
      idleCount = 0;
    }
    if (idle) {
      // With the default OnIdle, count 0 updates the command items and returns TRUE, then count 1
      // returns FALSE, which ends idling until the next message.
      if (!OnIdle(idleCount++)) idle = false;
      continue;
    }
    // Pending work must be ruled out before the wait below, which blocks until Qt has an event.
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
  // A message without a window skips the loop and returns FALSE, so Run goes on to dispatch it.
  for (CWnd* w = msg->hwnd; w != nullptr; w = w->GetParent()) {
    if (w->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

void CWinApp::OnFilePrintSetup() { RunFilePrintSetup(m_pMainWnd); }

void CWinApp::WinHelp(std::uintptr_t data, UINT command) { ::WinHelp(m_pMainWnd, kProgramHelpFile, command, data); }

int RunApplication(CWinApp& app) {
  // The services are installed before InitInstance so that it can already show dialogs.
  InstallQtMessageService();
  InstallQtFileDialogService();
  InstallQtColorDialogService();
  InstallHelpWindowService();
  InstallQtPrintDialogService();
  // The session's end asks the main window (WM_QUERYENDSESSION); FALSE cancels it where the
  // session manager lets us ask.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [](QSessionManager& manager) {
      if (manager.allowsInteraction() && !framework_detail::QueryEndSession()) manager.cancel();
    });
  }
  if (!app.InitInstance()) return app.ExitInstance();
  return app.Run();
}
