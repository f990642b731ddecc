/*
 * Shows a row of picture buttons and sends the chosen button's command to the owner frame. The
 * items and their rectangles are parallel lists, so whatever changes the items or their separator
 * bit must run Layout again. A press captures the mouse and is tracked by index until release, and
 * the command goes out only if the pointer is still over the same button. The idle step lets
 * command handlers enable or check buttons, which comes down to changes of style bits.
 */
#include "platform/framework/toolbar.h"

#include <QImage>
#include <QWidget>
#include <utility>

#include "platform/framework/core/cmd_target.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/status_bar.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"

namespace {

// The update step's item for a button: enabling and checking change the button's style.
class ToolCmdUI : public CCmdUI {
 public:
  explicit ToolCmdUI(CToolBar* bar) : bar_(bar) {}
  void Enable(BOOL on) override {
    CCmdUI::Enable(on);
    const int i = static_cast<int>(m_nIndex);
    UINT style = bar_->GetButtonStyle(i) & ~TBBS_DISABLED;
    // A button disabled while held down also loses its pressed look.
    if (!on) style = (style | TBBS_DISABLED) & ~TBBS_PRESSED;
    bar_->SetButtonStyle(i, style);
  }
  void SetCheck(int check) override {
    CCmdUI::SetCheck(check);
    const int i = static_cast<int>(m_nIndex);
    // Both bits are cleared first, so a button is never checked and undetermined at once; any
    // value other than 1 or 2 leaves it unchecked.
    UINT style = bar_->GetButtonStyle(i) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
    if (check == 1) style |= TBBS_CHECKED;
    if (check == 2) style |= TBBS_INDETERMINATE;
    bar_->SetButtonStyle(i, style);
  }
  void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
  // Buttons show pictures alone, so a handler's text is dropped.
  void SetText(const char*) override {}

 private:
  CToolBar* bar_;
};

}  // namespace

CToolBar::~CToolBar() { DestroyWindow(); }

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
  if (!CreateBar(parent, style, id, kTopBorder + kButtonHeight + kBottomBorder)) return FALSE;
  Layout();
  return TRUE;
}

BOOL CToolBar::LoadBitmap(UINT resourceId) {
  // The old strip goes before the new one loads, so a failed load does not leave the former
  // pictures in place.
  strip_.DeleteObject();
  const BOOL ok = strip_.LoadBitmap(resourceId);
  Invalidate(TRUE);
  return ok;
}

BOOL CToolBar::LoadBitmap(const char* resourceName) {
  strip_.DeleteObject();
  const BOOL ok = strip_.LoadBitmap(resourceName);
  Invalidate(TRUE);
  return ok;
}

// Id 0 makes a separator. Separators use up no picture: ids 10, 0, 11 give the two buttons
// pictures 0 and 1.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  if (count < 0 || (count > 0 && ids == nullptr)) return FALSE;
  items_.clear();
  int image = 0;
  for (int i = 0; i < count; ++i) {
    Item item;
    item.id = ids[i];
    if (item.id == 0) {
      item.style = TBBS_SEPARATOR;
    } else {
      item.image = image++;
    }
    items_.push_back(item);
  }
  // A press in progress refers to the old items by index, so it is forgotten.
  tracking_ = -1;
  Layout();
  Invalidate(TRUE);
  return TRUE;
}

// Buttons stand side by side without a gap, and separators provide the spacing. The positions do
// not depend on the window's size, so a resize needs no new layout.
void CToolBar::Layout() {
  rects_.clear();
  int x = kLeftBorder;
  for (const Item& item : items_) {
    const int w = (item.style & TBBS_SEPARATOR) ? kSeparatorWidth : kButtonWidth;
    rects_.push_back(RECT{x, kTopBorder, x + w, kTopBorder + kButtonHeight});
    x += w;
  }
}

UINT CToolBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<std::size_t>(index)].id : 0;
}

void CToolBar::GetItemRect(int index, RECT* rect) const {
  if (index < 0 || index >= GetCount()) {
    SetRectEmpty(rect);
    return;
  }
  *rect = rects_[static_cast<std::size_t>(index)];
}

// Id 0 finds nothing, since it is what separators carry.
int CToolBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (items_[static_cast<std::size_t>(i)].id == id && id != 0) return i;
  }
  return -1;
}

UINT CToolBar::GetButtonStyle(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<std::size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
  if (index < 0 || index >= GetCount()) return;
  Item& item = items_[static_cast<std::size_t>(index)];
  const UINT old = item.style;
  item.style = style;
  // The xor leaves the bits that changed. A changed separator bit alters the item's width and
  // moves all that follow, so the whole bar is laid out again; other changes repaint one button,
  // and an unchanged style repaints nothing.
  if (((old ^ style) & TBBS_SEPARATOR) != 0) {
    Layout();
    Invalidate(TRUE);
  } else if (old != style) {
    InvalidateButton(index);
  }
}

// Separators are never hit. PtInRect leaves out the right and bottom edges, so a point on the
// border of two buttons belongs to the right one alone.
int CToolBar::HitTest(POINT point) const {
  for (int i = 0; i < GetCount(); ++i) {
    if ((items_[static_cast<std::size_t>(i)].style & TBBS_SEPARATOR) == 0 &&
        PtInRect(&rects_[static_cast<std::size_t>(i)], point)) {
      return i;
    }
  }
  return -1;
}

void CToolBar::InvalidateButton(int index) {
  RECT r;
  GetItemRect(index, &r);
  InvalidateRect(&r, TRUE);
}

void CToolBar::OnLButtonDown(UINT /*flags*/, POINT point) {
  const int i = HitTest(point);
  if (i < 0 || (items_[static_cast<std::size_t>(i)].style & TBBS_DISABLED)) return;
  tracking_ = i;
  SetCapture();
  SetButtonStyle(i, GetButtonStyle(i) | TBBS_PRESSED);
  // While the button is held, the owner's message bar shows the command's prompt.
  if (CWnd* owner = GetOwnerFrame()) owner->SendMessage(WM_SETMESSAGESTRING, items_[static_cast<std::size_t>(i)].id);
  UpdateWindow();
}

void CToolBar::OnMouseMove(UINT /*flags*/, POINT point) {
  if (tracking_ < 0) return;
  // The button pops up when the pointer leaves it and sinks again when it returns, which shows
  // whether a release would count.
  const bool over = HitTest(point) == tracking_;
  const UINT style = GetButtonStyle(tracking_);
  SetButtonStyle(tracking_, over ? style | TBBS_PRESSED : style & ~TBBS_PRESSED);
}

void CToolBar::OnLButtonUp(UINT /*flags*/, POINT point) {
  if (tracking_ < 0) return;
  // Tracking ends before any message goes out, so a command that runs its own message loop does
  // not find a press still in progress.
  const int i = std::exchange(tracking_, -1);
  if (GetCapture() == this) ReleaseCapture();
  const bool over = HitTest(point) == i;
  UINT style = GetButtonStyle(i) & ~TBBS_PRESSED;
  // A check box button flips its state only when released over itself; dragging away cancels the
  // press.
  if (over && (style & TBBS_CHECKBOX)) style ^= TBBS_CHECKED;
  SetButtonStyle(i, style);
  UpdateWindow();
  CWnd* owner = GetOwnerFrame();
  if (owner == nullptr) return;
  // Sent before the command, so a message the command itself puts up is not overwritten by the
  // idle prompt.
  owner->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
  // A command as from a menu: it runs only when its update step enables it now.
  if (over) owner->SendMessage(WM_COMMAND, MakeCommandParam(static_cast<int>(items_[static_cast<std::size_t>(i)].id), 0), 0);
}

void CToolBar::OnIdleUpdateCmdUI(BOOL disableIfNoHandler) {
  ToolCmdUI ui(this);
  UpdateItems(ui, GetCount(), [this](int i) {
    const Item& item = items_[static_cast<std::size_t>(i)];
    return (item.style & TBBS_SEPARATOR) ? 0u : item.id;
  }, disableIfNoHandler);
}

// Draws the face and edges first and then the picture, so a button without a usable picture still
// shows as a blank button.
void CToolBar::DrawButton(CDC& dc, const Item& item, const RECT& r) const {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const bool sunken = (item.style & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
  const bool disabled = (item.style & TBBS_DISABLED) != 0;
  // The outline, then the raised or sunken edge inside it.
  dc.FillSolidRect(&r, face);
  dc.Draw3dRect(&r, RGB(0, 0, 0), RGB(0, 0, 0));
  RECT inner = r;
  InflateRect(&inner, -1, -1);
  if (sunken) {
    dc.Draw3dRect(&inner, shadow, face);
  } else {
    dc.Draw3dRect(&inner, light, shadow);
    // Raised buttons get a second shadow line at the bottom and right, which makes that edge two
    // pixels thick.
    RECT deeper = inner;
    InflateRect(&deeper, -1, -1);
    dc.FillSolidRect(deeper.left, deeper.bottom - 1, deeper.right - deeper.left, 1, shadow);
    dc.FillSolidRect(deeper.right - 1, deeper.top, 1, deeper.bottom - deeper.top, shadow);
  }
  // A checked button's face is dithered with the highlight colour.
  if ((item.style & TBBS_CHECKED) && !(item.style & TBBS_PRESSED)) {
    for (int y = inner.top + 1; y < inner.bottom - 1; ++y) {
      // The start shifts by one on alternate rows, which makes a checkerboard: with inner.left at
      // 10, row 20 begins at x 11 and row 21 at x 12.
      for (int x = inner.left + 1 + ((y + inner.left) & 1); x < inner.right - 1; x += 2) dc.SetPixel(x, y, light);
    }
  }
  const QImage* strip = BitmapImage(strip_.GetSafeHandle());
  // A picture that does not lie wholly inside the strip's width is not drawn.
  if (strip == nullptr || item.image < 0 || (item.image + 1) * kImageWidth > strip->width()) return;
  // The picture moves one pixel right and down together with the sunken face.
  const int offset = sunken ? 1 : 0;
  const int ix = r.left + (kButtonWidth - kImageWidth) / 2 + offset;
  const int iy = r.top + (kButtonHeight - kImageHeight) / 2 + offset;
  // The min keeps the copy inside a strip lower than the usual picture height.
  const QImage picture = strip->copy(item.image * kImageWidth, 0, kImageWidth, std::min(kImageHeight, strip->height()));
  if (!disabled) {
    dc.DrawImage(ix, iy, picture.width(), picture.height(), picture, 0, 0, picture.width(), picture.height(), SRCCOPY,
                 false);
    return;
  }
  // Embossed: what is drawn on the face shows as a highlight one pixel down and right, under the
  // shadow colour at its place.
  const QRgb facePixel = ColorToPixel(face);
  const QRgb whitePixel = ColorToPixel(light);
  // The first pass sets the highlights and the second the shadows, so the shadow wins where the
  // two overlap.
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        // The alpha is forced to opaque so that the comparison depends on colour alone. Pixels in
        // the face or highlight colour count as background and are left out of the embossing.
        const QRgb p = picture.pixel(x, y) | 0xFF000000u;
        if (p == facePixel || p == whitePixel) continue;
        if (pass == 0) {
          dc.SetPixel(ix + x + 1, iy + y + 1, light);
        } else {
          dc.SetPixel(ix + x, iy + y, shadow);
        }
      }
    }
  }
}

void CToolBar::OnPaint() {
  CPaintDC dc(this);
  DrawBarBackground(&dc);
  for (int i = 0; i < GetCount(); ++i) {
    const Item& item = items_[static_cast<std::size_t>(i)];
    // Nothing is drawn for a separator; the bar's background shows through as the gap.
    if (item.style & TBBS_SEPARATOR) continue;
    DrawButton(dc, item, rects_[static_cast<std::size_t>(i)]);
  }
}
