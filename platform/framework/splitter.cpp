/*
 * Divides a window into one or two stacked panes and keeps their views, a vertical bar per row and
 * one horizontal bar in line with each other. The rows are the shared state: creating, splitting
 * and deleting change them, then RecalcLayout turns the stored height of row 0 into window
 * positions. A mouse drag just records where the pointer is, and the rows change when the button
 * is released. Scroll messages from the shared bars are passed on to the views, which find their
 * bars through BarOfPane.
 */
#include "platform/framework/splitter.h"

#include <algorithm>

#include "platform/framework/message_pump.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/dc.h"

namespace {
constexpr int kSplitBox = 7;  // height of the split box above the vertical bar
constexpr int kSplitBar = 7;  // height of the bar between two rows
constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);
}  // namespace

bool framework_detail::IsSplitter(const CWnd* window) { return dynamic_cast<const CSplitterWnd*>(window) != nullptr; }

// A view inside a splitter has no bars of its own, so it asks its parent which shared bar stands
// for it. With any other parent the result is null.
CScrollBar* CView::GetScrollBarCtrl(int bar) const {
  if (auto* splitter = dynamic_cast<CSplitterWnd*>(GetParent())) return splitter->BarOfPane(this, bar);
  return nullptr;
}

CSplitterWnd::CSplitterWnd() { SetBackgroundColor(kFace); }

// The windows go first, while the bar objects still exist. The bars are then deleted here because
// the splitter made them with new.
CSplitterWnd::~CSplitterWnd() {
  DestroyWindow();
  for (Row& r : rows_) delete r.vbar;
  delete hbar_;
}

int CSplitterWnd::barWidth() const { return sharedBars_ ? GetSystemMetrics(SM_CXVSCROLL) : 0; }

int CSplitterWnd::barHeight() const { return sharedBars_ ? GetSystemMetrics(SM_CYHSCROLL) : 0; }

BOOL CSplitterWnd::Create(CWnd* parent, int maxRows, int /*maxCols*/, SIZE minPane, CCreateContext* context, DWORD style,
                          UINT firstId) {
  if (parent == nullptr || context == nullptr || context->m_pNewViewClass == nullptr) return FALSE;
  // A request for 5 rows becomes 2 and a request for 0 becomes 1, since the layout and drag code
  // handle at most one split.
  maxRows_ = std::clamp(maxRows, 1, 2);
  minPane_ = minPane;
  firstId_ = firstId;
  // Either scroll style turns on the shared bars, and then both directions get one.
  sharedBars_ = (style & (WS_HSCROLL | WS_VSCROLL)) != 0;
  dynamic_ = (style & SPLS_DYNAMIC_SPLIT) != 0;
  viewClass_ = context->m_pNewViewClass;
  RECT r;
  parent->GetClientRect(&r);
  // The bars are the splitter's own controls, not window bars of its.
  if (!CWnd::Create("", (style | WS_CHILD) & ~(WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT), r, parent, firstId)) return FALSE;
  if (sharedBars_) {
    hbar_ = new CScrollBar;
    RECT none{0, 0, 0, 0};
    hbar_->Create(false, none, this, 0);
  }
  // The row must exist before CreatePaneView runs, because that stores the new vertical bar in it.
  rows_.push_back(Row{});
  rows_[0].view = CreatePaneView(0, context->m_pCurrentDoc);
  if (rows_[0].view == nullptr) return FALSE;
  RecalcLayout();
  return TRUE;
}

// Makes the row's bar first and then the view, so the view can already reach the bar from its own
// creation code. The row must be in rows_ beforehand, and the caller stores the returned view in
// it. On failure the bar stays in the row for the caller to deal with.
CWnd* CSplitterWnd::CreatePaneView(int row, CDocument* doc) {
  if (sharedBars_) {
    auto* vbar = new CScrollBar;
    RECT none{0, 0, 0, 0};
    vbar->Create(true, none, this, 0);
    rows_[static_cast<std::size_t>(row)].vbar = vbar;
  }
  CObject* made = viewClass_->CreateObject();
  auto* view = dynamic_cast<CWnd*>(made);
  if (view == nullptr) {
    delete made;
    return nullptr;
  }
  CCreateContext context;
  context.m_pNewViewClass = viewClass_;
  context.m_pCurrentDoc = doc;
  RECT none{0, 0, 1, 1};
  auto* asView = dynamic_cast<CView*>(view);
  // Read before Create, because a view that deletes itself may be gone once creation has failed
  // and its flag could no longer be read.
  const bool ownsItself = asView != nullptr && asView->m_bAutoDelete;
  // Until the caller stores the view in its row, these two fields are how BarOfPane recognises it.
  creating_ = view;
  creatingRow_ = row;
  const BOOL created =
      view->Create("", WS_CHILD | WS_VISIBLE, none, this, static_cast<UINT>(IdFromRowCol(row, 0)), &context);
  creating_ = nullptr;
  creatingRow_ = -1;
  if (!created) {
    if (!ownsItself) delete view;
    return nullptr;
  }
  return view;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
  if (col != 0 || row < 0 || row >= GetRowCount()) return nullptr;
  return rows_[static_cast<std::size_t>(row)].view;
}

CScrollBar* CSplitterWnd::BarOfPane(const CWnd* pane, int bar) const {
  if (!sharedBars_) return nullptr;
  if (bar == SB_HORZ) return hbar_;
  // A view still being created is not in any row yet, so the loop below would miss it.
  if (pane != nullptr && pane == creating_ && creatingRow_ >= 0 && creatingRow_ < static_cast<int>(rows_.size())) {
    return rows_[static_cast<std::size_t>(creatingRow_)].vbar;
  }
  for (const Row& r : rows_) {
    if (r.view == pane) return r.vbar;
  }
  return nullptr;
}

// The box sits in the column of the vertical bar: with a client width of 300 and bars 16 wide it
// spans x 284 to 300 and y 0 to 7. It is empty once the row limit is reached, which also keeps
// clicks from hitting it.
RECT CSplitterWnd::SplitBoxRect() const {
  RECT box{0, 0, 0, 0};
  if (!dynamic_ || !sharedBars_ || GetRowCount() >= maxRows_) return box;
  RECT client;
  GetClientRect(&client);
  SetRect(&box, client.right - barWidth(), 0, client.right, kSplitBox);
  return box;
}

// The bar starts where row 0 ends: a height of 100 puts it at y 100 to 107.
RECT CSplitterWnd::SplitBarRect() const {
  RECT bar{0, 0, 0, 0};
  if (GetRowCount() < 2) return bar;
  RECT client;
  GetClientRect(&client);
  SetRect(&bar, 0, rows_[0].height, client.right, rows_[0].height + kSplitBar);
  return bar;
}

// Places all children from the client size. With a 300 x 200 client, bars of 16 and row 0 at
// height 100, the panes are 284 wide, row 0 covers y 0 to 100, row 1 covers 107 to 184 and the
// horizontal bar lies below that.
void CSplitterWnd::RecalcLayout() {
  if (!IsCreated()) return;
  RECT client;
  GetClientRect(&client);
  const int bw = barWidth();
  const int bh = barHeight();
  const int width = std::max(0, static_cast<int>(client.right) - bw);
  const int bottom = std::max(0, static_cast<int>(client.bottom) - bh);
  if (GetRowCount() == 2) {
    // The clamped height is stored, so a window made small and then large again does not get its
    // former split back. The inner max keeps the upper bound from falling below 0, which
    // std::clamp requires.
    rows_[0].height = std::clamp(rows_[0].height, 0, std::max(0, bottom - kSplitBar));
  }
  int top = 0;
  for (int i = 0; i < GetRowCount(); ++i) {
    Row& r = rows_[static_cast<std::size_t>(i)];
    // The last row runs to the bottom whatever its stored height says, so a single row fills the
    // area.
    const int rowBottom = i + 1 < GetRowCount() ? r.height : bottom;
    // While a split is still possible, the first vertical bar starts lower to leave room for the
    // split box.
    const int barTop = (i == 0 && GetRowCount() < maxRows_ && dynamic_ && sharedBars_) ? kSplitBox : top;
    if (r.view != nullptr) r.view->MoveWindow(0, top, width, std::max(0, rowBottom - top));
    if (r.vbar != nullptr) r.vbar->MoveWindow(width, barTop, bw, std::max(0, rowBottom - barTop));
    top = rowBottom + kSplitBar;
  }
  if (hbar_ != nullptr) hbar_->MoveWindow(0, bottom, width, bh);
  Invalidate();
}

BOOL CSplitterWnd::SplitRow(int y) {
  if (GetRowCount() >= maxRows_ || rows_.empty()) return FALSE;
  RECT client;
  GetClientRect(&client);
  const int bottom = static_cast<int>(client.bottom) - barHeight();
  // Both panes must keep the minimum height. With bottom at 184 and a minimum of 10, y may run
  // from 10 to 167; at 167 the lower pane gets y 174 to 184.
  if (y < minPane_.cy || y > bottom - kSplitBar - minPane_.cy) return FALSE;
  auto* first = dynamic_cast<CView*>(rows_[0].view);
  CDocument* doc = first != nullptr ? first->GetDocument() : nullptr;
  rows_[0].height = y;
  rows_.push_back(Row{});
  CWnd* view = CreatePaneView(1, doc);
  if (view == nullptr) {
    // Undoes the half-made row: its bar was created before the view failed, and popping the row
    // alone would lose the pointer to it.
    if (rows_.back().vbar != nullptr) {
      rows_.back().vbar->DestroyWindow();
      delete rows_.back().vbar;
    }
    rows_.pop_back();
    RecalcLayout();
    return FALSE;
  }
  rows_[1].view = view;
  RecalcLayout();
  // Runs after the layout, so the view does its first update at its real size and with its row
  // already registered.
  if (auto* v = dynamic_cast<CView*>(view)) v->OnInitialUpdate();
  return TRUE;
}

// Removes a row but refuses to remove the last one. The row is copied and erased first, so layouts
// or bar lookups triggered while its windows are destroyed no longer see it.
void CSplitterWnd::DeleteRow(int row) {
  if (row < 0 || row >= GetRowCount() || GetRowCount() < 2) return;
  Row gone = rows_[static_cast<std::size_t>(row)];
  rows_.erase(rows_.begin() + row);
  CFrameWnd* frame = GetParentFrame();
  // The frame must stop pointing at the view before its window is destroyed.
  if (frame != nullptr && frame->GetActiveView() == gone.view) frame->SetActiveView(dynamic_cast<CView*>(rows_[0].view), FALSE);
  // If row 0 went, the survivor still carries the id of row 1, which is firstId_ + 16, and takes
  // over the id of row 0 here.
  rows_[0].view->SetDlgCtrlID(IdFromRowCol(0, 0));
  if (gone.view != nullptr) gone.view->DestroyWindow();
  if (gone.vbar != nullptr) {
    gone.vbar->DestroyWindow();
    delete gone.vbar;
  }
  RecalcLayout();
}

void CSplitterWnd::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) { RecalcLayout(); }

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kFace);
  const RECT box = SplitBoxRect();
  if (!IsRectEmpty(&box)) {
    dc.FillSolidRect(box.left, box.bottom - 1, box.right - box.left, 1, kShadow);
    dc.FillSolidRect(box.left, box.top, 1, box.bottom - box.top, RGB(255, 255, 255));
  }
  const RECT bar = SplitBarRect();
  if (!IsRectEmpty(&bar)) {
    dc.FillSolidRect(bar.left, bar.top, bar.right - bar.left, 1, RGB(255, 255, 255));
    dc.FillSolidRect(bar.left, bar.bottom - 1, bar.right - bar.left, 1, kShadow);
  }
  // The tracking bar while the box or the bar is dragged.
  if (tracking_ != Track::None) dc.FillSolidRect(0, trackY_ - kSplitBar / 2, client.right, kSplitBar, kShadow);
}

void CSplitterWnd::OnLButtonDown(UINT /*flags*/, POINT point) {
  const RECT box = SplitBoxRect();
  const RECT bar = SplitBarRect();
  if (PtInRect(&box, point)) {
    tracking_ = Track::Box;
  } else if (PtInRect(&bar, point)) {
    tracking_ = Track::Bar;
  } else {
    return;
  }
  trackY_ = point.y;
  // With the capture, moves and the release still arrive when the pointer leaves the splitter.
  SetCapture();
  Invalidate();
}

void CSplitterWnd::OnMouseMove(UINT /*flags*/, POINT point) {
  if (tracking_ == Track::None) return;
  trackY_ = point.y;
  Invalidate();
}

void CSplitterWnd::OnLButtonUp(UINT /*flags*/, POINT point) {
  if (tracking_ == Track::None) return;
  const Track was = tracking_;
  // Cleared before anything else happens, so messages and repaints caused by the steps below no
  // longer see a drag.
  tracking_ = Track::None;
  ReleaseCapture();
  RECT client;
  GetClientRect(&client);
  const int bottom = static_cast<int>(client.bottom) - barHeight();
  const int y = point.y;
  if (was == Track::Box) {
    // SplitRow does its own range check; a box dropped too near an edge leaves the single pane as
    // it was.
    SplitRow(y);
  } else if (y < minPane_.cy) {
    // With a minimum of 10, dropping the bar at y 5 removes the upper pane, and the lower one
    // takes the whole area.
    DeleteRow(0);
  } else if (y > bottom - kSplitBar - minPane_.cy) {
    DeleteRow(1);
  } else {
    rows_[0].height = y;
    RecalcLayout();
  }
  Invalidate();
}

// The sending bar identifies the row, so just that row's view scrolls. The position travels in 16
// bits, so values above 65535 lose their upper part.
void CSplitterWnd::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  for (const Row& r : rows_) {
    if (r.vbar == bar && r.view != nullptr) {
      ::SendMessage(r.view, WM_VSCROLL, MAKELONG(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(bar));
    }
  }
}

void CSplitterWnd::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  if (bar != hbar_ || hbar_ == nullptr) return;
  // Every view of the column hears the message from the same position; the last one's answer
  // stands.
  const int before = hbar_->GetScrollPos();
  // A copy, so the loop stays valid if a view's handler adds or removes a row.
  const std::vector<Row> rows = rows_;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].view == nullptr) continue;
    ::SendMessage(rows[i].view, WM_HSCROLL, MAKELONG(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(bar));
    // If the bar stands at 50 and each of two views moves it by 10, both go from 50 to 60; without
    // the reset the second would start at 60 and end at 70.
    if (i + 1 < rows.size()) hbar_->SetScrollPos(before);
  }
}
