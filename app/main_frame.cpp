/*
 * Runs the main window: its bars, title, menu prompts, recent projects and the question before it
 * closes. The constructor maps the commands, and OnCreate builds the toolbar and the status bar,
 * which the handlers then use. The title is made from the application state's project path, and
 * UpdateMainTitle has to be called when that path changes. Closing the window and ending the
 * session both ask the project question first and write the settings if the project may go.
 */
#include "app/main_frame.h"

#include <cstdint>

#include <QWidget>

#include "app/about_dlg.h"
#include "app/shell_resources.h"
#include "model/app_state.h"
#include "platform/framework/application.h"
#include "platform/framework/help.h"
#include "platform/gdi/dc.h"
#include "platform/win/settings.h"
#include "platform/win/string_table.h"

namespace {

constexpr const char* kProjectSection = "Project";
constexpr int kRecentCount = 4;

// Whether the bar is shown in the frame (the frame itself may still be hidden).
bool BarShown(CControlBar& bar) { return bar.GetWidget() != nullptr && !bar.GetWidget()->isHidden(); }

// The number starts at 1 while the slots start at 0, so slot 0 is kept under "File1:".
std::string RecentKey(int i) { return "File" + std::to_string(i) + ":"; }

// "&" is the mnemonic mark of a menu text: a path shows every "&" it holds.
std::string MenuTextOfPath(const std::string& path) {
  std::string text;
  for (char c : path) {
    text += c;
    // The doubled mark is shown as one: a file "R&D" goes into the menu as "R&&D".
    if (c == '&') text += '&';
  }
  return text;
}

}  // namespace

// The built-in name stands in when the string table has no title text.
std::string MainTitleFor(const std::string& projectPath) {
  std::string name = LoadStringText(kMainTitleStringId);
  if (name.empty()) name = "Clipwright Orlo";
  return projectPath.empty() ? name : name + " ------ " + projectPath;
}

CMainFrame::CMainFrame() {
  MapCommand(ID_VIEW_TOOLBAR_TOGGLE, [this] { ToggleBar(toolBar_); });
  MapUpdateCommandUI(ID_VIEW_TOOLBAR_TOGGLE, [this](CCmdUI* ui) { OnUpdateBar(ui, toolBar_); });
  MapCommand(ID_VIEW_STATUS_BAR_TOGGLE, [this] { ToggleBar(statusBar_); });
  MapUpdateCommandUI(ID_VIEW_STATUS_BAR_TOGGLE, [this](CCmdUI* ui) { OnUpdateBar(ui, statusBar_); });
  MapCommand(ID_VIEW_TOOL_TIP, &CMainFrame::OnToolTip);
  MapUpdateCommandUI(ID_VIEW_TOOL_TIP, &CMainFrame::OnUpdateToolTip);
  // The views take the command; the item stays enabled.
  MapUpdateCommandUI(ID_VIEW_REFRESH, [](CCmdUI*) {});
  MapCommand(ID_UPGRADE_INFO, &CMainFrame::OnUpgrade);
  MapCommand(ID_HELP_CONTENTS_CMD, [] { AfxGetApp()->WinHelp(0, HELP_CONTENTS); });
  MapCommand(ID_HELP_ON_HELP_CMD, [] { AfxGetApp()->WinHelp(0, HELP_HELPONHELP); });
  MapCommand(ID_HELP_CONTEXT_CMD, [] { AfxGetApp()->WinHelp(kHelpContextOfShiftF1, HELP_CONTEXT); });
  MapCommand(ID_HELP_SEARCH_CMD, [this] {
    ::WinHelp(this, kProgramHelpFile, HELP_PARTIALKEY, reinterpret_cast<HelpData>(""));
  });
}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CMDIFrameWnd::PreCreateWindow(cs)) return FALSE;
  cs.style |= WS_HSCROLL | WS_VSCROLL;
  // LoadFrame is called with this style. It is taken out so that the framework does not add a
  // document's name to the title, which holds the project path.
  cs.style &= ~FWS_ADDTOTITLE;
  return TRUE;
}

int CMainFrame::OnCreate(CREATESTRUCT* cs) {
  // A result of -1 makes the creation of the window fail, here and for the two bars below.
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  const std::span<const UINT> buttons = ToolbarButtons();
  if (!toolBar_.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, kToolbarId) || !toolBar_.LoadBitmap(2) ||
      !toolBar_.SetButtons(buttons.data(), static_cast<int>(buttons.size()))) {
    return -1;
  }
  // ID_SEPARATOR makes panes without a key indicator of their own; their text is set by the
  // program.
  UINT panes[kStatusPaneCount] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
  if (!statusBar_.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, kStatusBarId) ||
      !statusBar_.SetIndicators(panes, kStatusPaneCount)) {
    return -1;
  }
  SetMessageBar(&statusBar_);
  freeMemory_ = 0;
  int screenWidth = 0;
  if (CDC* dc = GetDC(); dc != nullptr) {
    screenWidth = dc->GetDeviceCaps(HORZRES);
    ReleaseDC(dc);
  }
  UINT id = 0, style = 0;
  int width = 0;
  // The pane's id is read first so that SetPaneInfo can hand it back unchanged with the new width.
  // On a screen 1024 pixels wide the width is 1009.
  statusBar_.GetPaneInfo(0, id, style, width);
  statusBar_.SetPaneInfo(0, id, SBPS_STRETCH, screenWidth - 15);
  statusBar_.SetPaneText(0, LoadStringText(AFX_IDS_IDLEMESSAGE));
  RecalcLayout();
  UpdateMainTitle();
  return 0;
}

void CMainFrame::UpdateMainTitle() {
  m_strTitle = MainTitleFor(App().projectPath);
  SetWindowText(m_strTitle);
}

void CMainFrame::OnUpdateFrameTitle(BOOL /*addToTitle*/) {
  // Only the program sets the main window's title.
  if (GetSafeHwnd() != nullptr) UpdateMainTitle();
}

// Gives a reference to the one stored hook, so the projects code can assign it and
// PromptSaveProject can read it.
ProjectQuestionHook& ProjectQuestion() {
  static ProjectQuestionHook hook = nullptr;
  return hook;
}

// Without a hook the answer is 1, which lets the project go.
int CMainFrame::PromptSaveProject(int mode) { return ProjectQuestion() != nullptr ? ProjectQuestion()(mode) : 1; }

void CMainFrame::WriteProjectSettings() {
  WritePrivateProfileString(kProjectSection, "File Name:", App().projectPath.c_str(), kProgramIniName);
  for (int i = 0; i < kRecentCount; ++i) {
    const std::string& path = recent_[static_cast<std::size_t>(i)];
    // An empty slot is not written, so whatever the file holds under its key stays there.
    if (!path.empty()) WritePrivateProfileString(kProjectSection, RecentKey(i + 1).c_str(), path.c_str(), kProgramIniName);
  }
}

void CMainFrame::OnClose() {
  // An answer of 0 keeps the window open and leaves the settings untouched. They are written
  // before the base class closes the window.
  if (PromptSaveProject(0) == 0) return;
  WriteProjectSettings();
  CMDIFrameWnd::OnClose();
}

BOOL CMainFrame::OnQueryEndSession() {
  // The base class is asked first: when it refuses, the user is not asked and nothing is written.
  if (!CMDIFrameWnd::OnQueryEndSession()) return FALSE;
  if (PromptSaveProject(0) == 0) return FALSE;
  // The recent projects of the run are kept as on close.
  WriteProjectSettings();
  return TRUE;
}

void CMainFrame::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
  CMDIFrameWnd::OnMenuSelect(item, flags, menu);
  if (statusBar_.GetSafeHwnd() == nullptr) return;
  // Windows sends flags 0xFFFF with a null menu when a menu closes; there is no item to look up
  // then.
  if (flags == 0xFFFF && menu == nullptr) return;
  // For a submenu the item is a position and not a command id, so looking it up could find the
  // prompt of some other command.
  if ((flags & (MF_POPUP | MF_SEPARATOR)) != 0) return;
  const std::string prompt = MenuPromptOf(item);
  if (prompt.empty()) return;
  statusBar_.SetPaneText(0, prompt);
  statusBar_.UpdateWindow();
}

void CMainFrame::OnInitMenu(CMenu* menu) {
  CMDIFrameWnd::OnInitMenu(menu);
  if (menu == nullptr) return;
  CMenu* file = nullptr;
  for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
    // The File menu is searched by its text rather than taken from a fixed position. A menu bar
    // without this exact text is left unchanged.
    if (menu->GetMenuString(i, MF_BYPOSITION) == "&File") {
      file = menu->GetSubMenu(static_cast<int>(i));
      break;
    }
  }
  if (file == nullptr) return;
  // GetMenuState gives 0xFFFFFFFF for an item that is not there. If the first recent item exists,
  // an earlier call has already added the separator, and it must not be added twice.
  const bool hadFirst = file->GetMenuState(kFirstRecentProjectId, MF_BYCOMMAND) != 0xFFFFFFFF;
  // The old items are removed and added anew, so that changes of the list show and no item appears
  // twice.
  for (UINT id = kFirstRecentProjectId; id < kFirstRecentProjectId + kRecentCount; ++id) file->DeleteMenu(id, MF_BYCOMMAND);
  if (!hadFirst && !recent_[0].empty()) file->AppendMenu(MF_SEPARATOR);
  for (int i = 0; i < kRecentCount; ++i) {
    const std::string& path = recent_[static_cast<std::size_t>(i)];
    if (path.empty()) continue;
    // The id follows the slot and not the place in the menu: slot 2 has id 118 even when slot 1 is
    // empty.
    file->AppendMenu(MF_STRING, kFirstRecentProjectId + static_cast<UINT>(i), MenuTextOfPath(path).c_str());
  }
}

void CMainFrame::ToggleBar(CControlBar& bar) {
  // The current state is read from the bar itself and not from a flag, so the toggle and the check
  // mark agree with what is shown.
  ShowControlBar(&bar, BarShown(bar) ? FALSE : TRUE);
  RecalcLayout();
}

void CMainFrame::OnUpdateBar(CCmdUI* ui, CControlBar& bar) { ui->SetCheck(BarShown(bar) ? 1 : 0); }

void CMainFrame::OnToolTip() {
  // The switch changes only while the toolbar is shown; a hidden toolbar keeps the setting for
  // when it returns.
  if (BarShown(toolBar_)) toolTips_ = toolTips_ != 0 ? 0 : 1;
}

void CMainFrame::OnUpdateToolTip(CCmdUI* ui) {
  const bool visible = BarShown(toolBar_);
  ui->Enable(visible ? TRUE : FALSE);
  // With the toolbar hidden the item is grey and unchecked, even if the switch is still on.
  ui->SetCheck(visible && toolTips_ != 0 ? 1 : 0);
}

void CMainFrame::OnUpgrade() {
  CUpgradeInfoDlg box(this);
  box.DoModal();
}
