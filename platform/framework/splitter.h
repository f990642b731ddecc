// A window split into panes, each with a view. A dynamic splitter starts with one pane; dragging
// its split box (above the vertical scroll bar) splits it, and dragging the split bar to within
// the minimum pane size of an edge takes that pane away again. With WS_HSCROLL | WS_VSCROLL the
// panes share the splitter's bars: one horizontal bar per column, one vertical bar per row.
#pragma once

#include <vector>

#include "platform/framework/frame.h"
#include "platform/framework/scroll_bars.h"

constexpr DWORD SPLS_DYNAMIC_SPLIT = 0x0001;

class CSplitterWnd : public CWnd {
 public:
  CSplitterWnd();
  ~CSplitterWnd() override;

  // A dynamic splitter of at most maxRows x maxCols panes (only rows split here); the first
  // pane gets a view of the context's class, id firstId.
  BOOL Create(CWnd* parent, int maxRows, int maxCols, SIZE minPane, CCreateContext* context,
              DWORD style = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT,
              UINT firstId = AFX_IDW_PANE_FIRST);

  int GetRowCount() const { return static_cast<int>(rows_.size()); }
  int GetColumnCount() const { return 1; }
  CWnd* GetPane(int row, int col) const;
  int IdFromRowCol(int row, int col) const { return static_cast<int>(firstId_) + row * 16 + col; }
  virtual void RecalcLayout();

  // Splits at y (client coordinates): a second view of the first pane's class on the same
  // document. FALSE when the splitter cannot split there.
  BOOL SplitRow(int y);
  // Takes the pane and its view away (the other pane becomes row 0).
  void DeleteRow(int row);

  // The shared bar that stands for a pane's bar (nullptr without shared bars).
  CScrollBar* BarOfPane(const CWnd* pane, int bar) const;
  // The rectangles of the split box and the split bar (empty when there is none).
  RECT SplitBoxRect() const;
  RECT SplitBarRect() const;

 protected:
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
  // The view of a new pane.
  virtual CWnd* CreatePaneView(int row, CDocument* doc);

 private:
  struct Row {
    CWnd* view = nullptr;
    CScrollBar* vbar = nullptr;
    int height = 0;
  };
  int barWidth() const;
  int barHeight() const;

  std::vector<Row> rows_;
  CScrollBar* hbar_ = nullptr;
  int maxRows_ = 2;
  SIZE minPane_{10, 10};
  UINT firstId_ = AFX_IDW_PANE_FIRST;
  bool sharedBars_ = false;
  // The view being created and its row: it scrolls with its row's bars already while it is made.
  const CWnd* creating_ = nullptr;
  int creatingRow_ = -1;
  bool dynamic_ = true;
  const CRuntimeClass* viewClass_ = nullptr;
  enum class Track { None, Box, Bar } tracking_ = Track::None;
  int trackY_ = 0;
};

namespace framework_detail {
bool IsSplitter(const CWnd* window);
}  // namespace framework_detail
