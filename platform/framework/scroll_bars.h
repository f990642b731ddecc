// Scroll bars: the window's own bars (WS_HSCROLL, WS_VSCROLL; see CWnd::SetScrollPos) and
// scroll bar controls that stand for another window's bars (a splitter's shared bars).
#pragma once

#include "platform/framework/window.h"

class QScrollBar;

// A scroll bar of ours as a child window: its actions go to its parent as WM_HSCROLL or
// WM_VSCROLL with the control in lParam.
class CScrollBar : public CWnd {
 public:
  CScrollBar() { hasBacking_ = false; }
  // vertical: a vertical bar.
  BOOL Create(bool vertical, const RECT& rect, CWnd* parent, UINT id);
  int SetScrollPos(int pos, BOOL redraw = TRUE);
  int GetScrollPos() const;
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
  void GetScrollRange(int* minPos, int* maxPos) const;
  void ShowScrollBar(BOOL show = TRUE);
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH);
  bool IsVertical() const { return vertical_; }
  QScrollBar* Bar() const;

 protected:
  bool MakeWidgets(CREATESTRUCT& cs) override;

 private:
  bool vertical_ = false;
  int min_ = 0, max_ = 0, pos_ = 0;
};
