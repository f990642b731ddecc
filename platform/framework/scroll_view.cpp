/*
 * Scrolls a drawing larger than the client by keeping the bars' range at total size minus client
 * size. A bar message becomes a target position in OnScroll, and ScrollToPosition limits it, sets
 * the bars and shifts the pixels. OnPrepareDC then moves the drawing by the same position, so
 * newly painted parts meet the shifted ones. The position itself is stored only in the bars.
 */
#include "platform/framework/scroll_view.h"

#include <algorithm>

#include "platform/framework/splitter.h"
#include "platform/gdi/dc.h"

BOOL CScrollView::PreCreateWindow(CREATESTRUCT& cs) {
  // In a splitter the view uses the splitter's shared bars.
  if (!framework_detail::IsSplitter(cs.hwndParent)) cs.style |= WS_HSCROLL | WS_VSCROLL;
  return CView::PreCreateWindow(cs);
}

void CScrollView::SetScrollSizes(int /*mapMode*/, SIZE total, SIZE page, SIZE line) {
  total_ = CSize(std::max(0, static_cast<int>(total.cx)), std::max(0, static_cast<int>(total.cy)));
  // Each axis falls back on its own: a total of 1000 without steps gives a page of 100 and a line
  // of 10.
  page_ = CSize(page.cx > 0 ? page.cx : total_.cx / 10, page.cy > 0 ? page.cy : total_.cy / 10);
  line_ = CSize(line.cx > 0 ? line.cx : page_.cx / 10, line.cy > 0 ? line.cy : page_.cy / 10);
  UpdateBars();
}

CPoint CScrollView::GetScrollPosition() const { return CPoint(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT)); }

void CScrollView::UpdateBars() {
  // Sizes set before the window exists are kept, and the bars follow at a later OnSize.
  if (!IsCreated()) return;
  // Whether a bar shows changes the client: settle on both in turn.
  for (int pass = 0; pass < 2; ++pass) {
    RECT client;
    GetClientRect(&client);
    // With a total of 300 by 400 in a client of 300 by 300, the first pass needs only the vertical
    // bar. If that takes 15 of the width, the second pass finds 15 to scroll across.
    const int spanX = std::max(0, static_cast<int>(total_.cx) - static_cast<int>(client.right));
    const int spanY = std::max(0, static_cast<int>(total_.cy) - static_cast<int>(client.bottom));
    SetScrollRange(SB_HORZ, 0, spanX, FALSE);
    SetScrollRange(SB_VERT, 0, spanY, FALSE);
  }
}

void CScrollView::ScrollToPosition(POINT position) {
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  GetScrollRange(SB_HORZ, &minX, &maxX);
  GetScrollRange(SB_VERT, &minY, &maxY);
  const int x = std::clamp(static_cast<int>(position.x), minX, std::max(minX, maxX));
  const int y = std::clamp(static_cast<int>(position.y), minY, std::max(minY, maxY));
  const CPoint old = GetScrollPosition();
  if (old.x == x && old.y == y) return;
  SetScrollPos(SB_HORZ, x);
  SetScrollPos(SB_VERT, y);
  // Going from 0 to 30 shifts the pixels by -30: the content moves against the position.
  ScrollWindow(old.x - x, old.y - y);
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  CView::OnPrepareDC(dc, info);
  if (dc == nullptr) return;
  const CPoint pos = GetScrollPosition();
  dc->SetViewportOrg(-pos.x, -pos.y);
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  UpdateBars();
}

void CScrollView::OnHScroll(UINT code, UINT pos, CWnd* /*bar*/) { OnScroll(SB_HORZ, code, pos); }

void CScrollView::OnVScroll(UINT code, UINT pos, CWnd* /*bar*/) { OnScroll(SB_VERT, code, pos); }

BOOL CScrollView::OnScroll(int bar, UINT code, UINT pos) {
  const int line = bar == SB_HORZ ? line_.cx : line_.cy;
  const int page = bar == SB_HORZ ? page_.cx : page_.cy;
  int minPos = 0, maxPos = 0;
  GetScrollRange(bar, &minPos, &maxPos);
  const int now = GetScrollPos(bar);
  int next = now;
  switch (code) {
    case SB_LINEUP: next = now - line; break;
    case SB_LINEDOWN: next = now + line; break;
    case SB_PAGEUP: next = now - page; break;
    case SB_PAGEDOWN: next = now + page; break;
    case SB_TOP: next = minPos; break;
    case SB_BOTTOM: next = maxPos; break;
    case SB_THUMBTRACK:
    // Restores the sign of the 16-bit position: 65535 is read as -1.
    case SB_THUMBPOSITION: next = static_cast<SHORT>(pos); break;
    default: return FALSE;
  }
  CPoint target = GetScrollPosition();
  (bar == SB_HORZ ? target.x : target.y) = next;
  // Steps past an end are cut there: at 5, a line up of 10 asks for -5 and lands on 0.
  ScrollToPosition(target);
  return TRUE;
}
