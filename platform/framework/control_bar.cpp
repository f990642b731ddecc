/*
 * Creates bars docked to a parent's top or bottom edge, draws their background, refreshes their
 * items and lays them out. The alignment bit in the bar style decides the edge, both at creation
 * and in each later layout. RepositionBars hands every shown bar a strip of a shrinking rectangle,
 * and what remains goes to the caller.
 */
#include "platform/framework/control_bar.h"

#include <QWidget>

#include "platform/framework/core/cmd_target.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"

BOOL CControlBar::CreateBar(CWnd* parent, DWORD style, UINT id, int height) {
  if (parent == nullptr || !parent->IsCreated()) return FALSE;
  // Stored before the rectangle is worked out, because IsBottomBar reads it.
  barStyle_ = style & 0xFFFF;
  height_ = height;
  RECT client;
  parent->GetClientRect(&client);
  RECT r = client;
  if (IsBottomBar()) {
    r.top = client.bottom - height;
  } else {
    r.bottom = client.top + height;
  }
  SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
  // The bar is created hidden and shown only after its focus policy is set, so it never appears
  // while it could still take the focus.
  if (!Create(std::string(), (style & ~WS_VISIBLE) | WS_CHILD, r, parent, id)) return FALSE;
  GetWidget()->setFocusPolicy(Qt::NoFocus);
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

// The border lines lie on the edges, so a new size needs a full repaint.
void CControlBar::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) { Invalidate(TRUE); }

void CControlBar::DrawBarBackground(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  if (barStyle_ & CBRS_BORDER_TOP) {
    dc->FillSolidRect(0, 0, client.right, 1, GetSysColor(COLOR_BTNSHADOW));
    dc->FillSolidRect(0, 1, client.right, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  }
  if (barStyle_ & CBRS_BORDER_BOTTOM) {
    dc->FillSolidRect(0, client.bottom - 1, client.right, 1, RGB(0, 0, 0));
  }
}

void CControlBar::UpdateItems(CCmdUI& ui, int count, const std::function<UINT(int)>& idAt, BOOL disableIfNoHandler) {
  CWnd* owner = GetParent();
  if (owner == nullptr || !IsWindowVisible()) return;
  ui.m_pOther = this;
  ui.m_nIndexMax = static_cast<UINT>(count);
  for (int i = 0; i < count; ++i) {
    const UINT id = idAt(i);
    if (id == 0) continue;
    ui.m_nIndex = static_cast<UINT>(i);
    ui.m_nID = id;
    // One ui object serves all items, so what the previous item's update left in these flags is
    // cleared first.
    ui.m_bEnableChanged = FALSE;
    ui.m_bContinueRouting = FALSE;
    ui.DoUpdate(owner, disableIfNoHandler);
  }
}

void RepositionBars(CWnd* parent, RECT* rest) {
  RECT area;
  parent->GetClientRect(&area);
  // The bars in the order they were made: the first top bar is the topmost, the first bottom bar
  // the lowest.
  for (CWnd* w : AllWindows()) {
    auto* bar = dynamic_cast<CControlBar*>(w);
    // A bar counts when it is shown, whether or not its frame is on the screen yet.
    if (bar == nullptr || bar->GetParent() != parent || !bar->GetWidget()->isVisibleTo(parent->GetWidget())) continue;
    const int h = bar->GetBarHeight();
    if (bar->IsBottomBar()) {
      bar->MoveWindow(area.left, area.bottom - h, area.right - area.left, h);
      area.bottom -= h;
    } else {
      bar->MoveWindow(area.left, area.top, area.right - area.left, h);
      area.top += h;
    }
    // Keeps the rest from turning negative. With a client 40 high, a top bar of 30 and a bottom
    // bar of 20 give top 30 and bottom 20, so bottom becomes 30 and the rest is empty.
    if (area.bottom < area.top) area.bottom = area.top;
  }
  if (rest != nullptr) *rest = area;
}
