// The status bar: a row of panes at the bottom of a frame, each with an id, a style, a width and a
// text. A frame's message bar (the status bar it made or was given) shows command prompts in
// pane 0: WM_SETMESSAGESTRING with a string id puts the first line of that string there, and
// the idle prompt "Ready" shows when the bar is made.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/control_bar.h"
#include "platform/gdi/gdi_objects.h"

// Pane styles.
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_DISABLED = 0x0400;
constexpr UINT SBPS_STRETCH = 0x0800;

// ID_SEPARATOR (an indicator without text of its own) and AFX_IDS_IDLEMESSAGE (the idle prompt,
// "Ready") are in core/command_ids.h.
// wParam: a string id whose first line shows (0: lParam is a const char* text instead).
constexpr UINT WM_SETMESSAGESTRING = 0x0362;

class CStatusBar : public CControlBar {
 public:
  CStatusBar();
  ~CStatusBar() override;

  // A bar at the bottom (CBRS_BOTTOM by default) of the parent; it becomes the parent's message
  // bar when the parent has none.
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  // One pane per id: ID_SEPARATOR makes a pane of width 0 and no text (the first one stretches,
  // without borders: the message pane); another id's pane shows that string and is as wide as it.
  BOOL SetIndicators(const UINT* ids, int count);
  int GetCount() const { return static_cast<int>(panes_.size()); }

  void SetPaneInfo(int index, UINT id, UINT style, int width);
  void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
  UINT GetItemID(int index) const;
  int CommandToIndex(UINT id) const;
  // update TRUE: the pane is repainted at once; FALSE: the text shows with the next paint.
  BOOL SetPaneText(int index, const std::string& text, BOOL update = TRUE);
  std::string GetPaneText(int index) const;
  void GetPaneText(int index, std::string& text) const { text = GetPaneText(index); }
  // The pane's rectangle in the bar (empty when it lies past the right edge).
  void GetItemRect(int index, RECT* rect) const;

  // The message bar's pane 0: the first line of the string (empty when there is none), repainted
  // at once.
  void SetMessageString(UINT stringId);
  void SetMessageText(const std::string& text);

 protected:
  void OnPaint() override;
  void OnSize(UINT type, int cx, int cy) override;
  // The idle step: panes with an id are updated through their command's update handlers
  // (enabled: the text shows; SetText: the pane's text; checked: the pane pops out).
  void OnIdleUpdateCmdUI(BOOL disableIfNoHandler) override;

 private:
  struct Pane {
    UINT id = ID_SEPARATOR;
    UINT style = SBPS_NORMAL;
    int width = 0;
    std::string text;
  };
  void Layout();
  int TextWidth(const std::string& text) const;

  std::vector<Pane> panes_;
  std::vector<RECT> rects_;
  CFont font_;
};

// The first line of a string of the string table (empty when there is none).
std::string MessagePromptText(UINT stringId);

// A frame's message bar: by default the first status bar made as its child.
void SetFrameMessageBar(CWnd* frame, CStatusBar* bar);
CStatusBar* GetFrameMessageBar(const CWnd* frame);

namespace framework_detail {
// The default handling of WM_SETMESSAGESTRING for any window: its message bar shows the text.
LRESULT ShowMessageString(CWnd* frame, WPARAM wParam, LPARAM lParam);
}  // namespace framework_detail
