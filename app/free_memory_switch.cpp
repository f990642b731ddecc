/*
 * Fills the timeline's hook with a function that sets the switch CEditorApp::OnIdle tests and
 * widens the status panes.
 */
#include "app/free_memory_switch.h"

#include "app/main_frame.h"
#include "platform/framework/application.h"
#include "platform/framework/status_bar.h"
#include "timeline/draw/view_hooks.h"

void InstallFreeMemorySwitchHook() {
  DrawHooks().showFreeMemory = [] {
    CWinApp* app = AfxGetApp();
    auto* frame = app != nullptr ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
    if (frame == nullptr) return;
    frame->FreeMemorySwitch() = 1;
    CStatusBar& bar = frame->StatusBar();
    // Without a bar window or a second pane, the switch stays set but the layout is left alone.
    if (bar.GetSafeHwnd() == nullptr || bar.GetCount() < 2) return;
    bar.SetPaneInfo(0, 0, SBPS_STRETCH, 450);
    bar.SetPaneInfo(1, 0, SBPS_STRETCH, 170);
  };
}
