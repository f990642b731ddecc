// A view larger than its window: its window's scroll bars show the part shown, and its drawing
// is moved by the scroll position.
#pragma once

#include "platform/framework/frame.h"
#include "platform/gdi/geometry.h"


class CScrollView : public CView {
 public:
  // total: the view's size; page and line: the steps of a page and a line (defaults: a tenth of
  // the total, a tenth of the page).
  void SetScrollSizes(int mapMode, SIZE total, SIZE page = SIZE{0, 0}, SIZE line = SIZE{0, 0});
  CSize GetTotalSize() const { return total_; }
  CSize GetPageSize() const { return page_; }
  CSize GetLineSize() const { return line_; }
  CPoint GetScrollPosition() const;
  // Scrolls the window's pixels and sets the bars (clamped to what can be shown).
  void ScrollToPosition(POINT position);
  // The drawing is moved by minus the scroll position.
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  // Line, page and thumb steps of the bars.
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  virtual BOOL OnScroll(int bar, UINT code, UINT pos);
  // A bar shows while the total exceeds the client.
  void UpdateBars();

 private:
  CSize total_{0, 0};
  CSize page_{0, 0};
  CSize line_{0, 0};
};
