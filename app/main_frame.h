// The main window: a multiple-document frame with the toolbar, the five-pane status bar, the
// menus' prompts, the recent projects at the end of the File menu, the bar toggles, help and the
// project question before the program or the session ends.
#pragma once

#include <string>

#include "app/project_file.h"
#include "platform/framework/mdi.h"
#include "platform/framework/status_bar.h"
#include "app/my_toolbar.h"

constexpr UINT kToolbarId = 106;
constexpr UINT kStatusBarId = 101;
constexpr int kStatusPaneCount = 5;
constexpr UINT kFirstRecentProjectId = 116;  // 116 to 119: recent projects 1 to 4

// Commands of the main window.
constexpr UINT ID_VIEW_TOOLBAR_TOGGLE = 59392;
constexpr UINT ID_VIEW_STATUS_BAR_TOGGLE = 33085;
constexpr UINT ID_VIEW_TOOL_TIP = 33088;
constexpr UINT ID_VIEW_REFRESH = 32991;
constexpr UINT ID_UPGRADE_INFO = 33096;
constexpr UINT ID_HELP_CONTENTS_CMD = 32996;
constexpr UINT ID_HELP_CONTEXT_CMD = 32997;
constexpr UINT ID_HELP_ON_HELP_CMD = 32998;
constexpr UINT ID_HELP_SEARCH_CMD = 32999;
constexpr UINT kHelpContextOfShiftF1 = 10;

// The title: "Clipwright Orlo ------ <path>", or the program's name alone without a project.
std::string MainTitleFor(const std::string& projectPath);

// The project question before the project goes (mode 0: ask; 1 save; 2 save as): 0 keeps the
// project open. The projects code fills it; without it the project may go.
using ProjectQuestionHook = int (*)(int mode);
ProjectQuestionHook& ProjectQuestion();

class CMainFrame : public CMDIFrameWnd {
 public:
  CMainFrame();
  ~CMainFrame() override;

  CMyToolBar& ToolBar() { return toolBar_; }
  CStatusBar& StatusBar() { return statusBar_; }
  RecentProjects& Recent() { return recent_; }
  WORD& ToolTipSwitch() { return toolTips_; }
  DWORD& FreeMemorySwitch() { return freeMemory_; }

  // Puts the title for the application's project path.
  void UpdateMainTitle();
  // The project question (ProjectQuestion()).
  int PromptSaveProject(int mode);
  // "File Name:" and the non-empty recent projects into section "Project" of the settings.
  void WriteProjectSettings();

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate(CREATESTRUCT* cs) override;
  void OnClose() override;
  void OnMenuSelect(UINT item, UINT flags, HMENU menu) override;
  void OnInitMenu(CMenu* menu) override;
  BOOL OnQueryEndSession() override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;

 private:
  void ToggleBar(CControlBar& bar);
  void OnUpdateBar(CCmdUI* ui, CControlBar& bar);
  void OnToolTip();
  void OnUpdateToolTip(CCmdUI* ui);
  void OnUpgrade();

  WORD toolTips_ = 1;
  CMyToolBar toolBar_;
  CStatusBar statusBar_;
  RecentProjects recent_{};
  DWORD freeMemory_ = 0;
};
