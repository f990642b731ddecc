/*
 * Draws two kinds of buttons and turns mouse input into messages to their parent. The spin button
 * captures the mouse on a press, sends one event at once and lets a timer send the repeats until
 * Stop. The bitmap button tracks the pointer while pressed and posts a click only when the release
 * falls inside it. Both keep their state in fields and call Invalidate, and OnPaint reads that
 * state.
 */
#include "platform/framework/special_controls.h"

#include <QWidget>
#include <map>
#include <string>

#include "platform/framework/message_pump.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"
#include "platform/win/clocks.h"

UINT AfxRegisterVBXEvent(const char* name) {
  static std::map<std::string, UINT> numbers;
  const std::string key = name != nullptr ? name : "";
  auto it = numbers.find(key);
  if (it != numbers.end()) return it->second;
  // Names are never removed, so the map's size is the next free offset: the first name gets
  // 0xC000, the second 0xC001. Null and the empty name share one entry.
  const UINT number = 0xC000 + static_cast<UINT>(numbers.size());
  numbers.emplace(key, number);
  return number;
}

// ---- the spin button ----

namespace {
constexpr UINT kSpinTimer = 1;
// How often a held button looks at the clock; the repeats follow the clock, not the ticks.
constexpr UINT kSpinTick = 20;

void drawArrow(CDC& dc, const RECT& half, bool up, COLORREF color) {
  const int cx = (half.left + half.right) / 2;
  // The height is limited by both sides of the half: 20 wide and 12 high gives min(4, 5) = 4,
  // drawn as rows 1, 3, 5 and 7 wide from the tip.
  const int h = std::max<int>(1, std::min<int>((half.bottom - half.top) / 3, (half.right - half.left) / 4));
  const int cy = (half.top + half.bottom) / 2 - (up ? h / 2 : -h / 2);
  for (int i = 0; i < h; ++i) {
    const int y = up ? cy + i : cy - i;
    dc.FillSolidRect(cx - i, y, 2 * i + 1, 1, color);
  }
}

void drawButtonFace(CDC& dc, const RECT& r, bool pressed) {
  dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
  dc.Draw3dRect(&r, GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT),
                GetSysColor(pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
}
}  // namespace

void CSpinButton::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  RECT upper = client;
  upper.bottom = client.bottom / 2;
  RECT lower = client;
  // With an odd height the lower half gets the extra row: 25 splits into 12 and 13.
  lower.top = upper.bottom;
  drawButtonFace(dc, upper, held_ == 1);
  drawButtonFace(dc, lower, held_ == 2);
  const COLORREF arrow = IsWindowEnabled() ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
  drawArrow(dc, upper, true, arrow);
  drawArrow(dc, lower, false, arrow);
}

void CSpinButton::Fire() {
  CWnd* dialog = GetParent();
  if (dialog == nullptr || held_ == 0) return;
  const UINT event = AfxRegisterVBXEvent(held_ == 1 ? "SPINUP" : "SPINDOWN");
  ::SendMessage(dialog, event, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(this));
}

void CSpinButton::OnLButtonDown(UINT /*flags*/, POINT point) {
  RECT client;
  GetClientRect(&client);
  held_ = point.y < client.bottom / 2 ? 1 : 2;
  pressedAt_ = GetTickCount();
  repeats_ = 0;
  SetCapture();
  Invalidate(FALSE);
  SetTimer(kSpinTimer, kSpinTick);
  // Comes last, because the dialog's handler runs inside this call: a release handled there finds
  // the timer and capture already set and can undo them.
  Fire();
}

void CSpinButton::OnTimer(UINT id) {
  if (id != kSpinTimer || held_ == 0) return;
  const DWORD elapsed = GetTickCount() - pressedAt_;
  // At 399 ms nothing is due, at 400 ms one repeat, at 650 ms 1 + 250 / 100 = 3. The unsigned
  // difference stays right when the tick count wraps.
  const DWORD due = elapsed < kFirstRepeat ? 0 : 1 + (elapsed - kFirstRepeat) / kRepeat;
  // A late tick catches up by firing several times. held_ is checked again each time, since a
  // handler may have let the press end.
  while (held_ != 0 && repeats_ < due) {
    ++repeats_;
    Fire();
  }
}

void CSpinButton::Stop() {
  // A second call, or a release without a press, does nothing.
  if (held_ == 0) return;
  held_ = 0;
  KillTimer(kSpinTimer);
  if (GetCapture() == this) ReleaseCapture();
  Invalidate(FALSE);
}

void CSpinButton::OnLButtonUp(UINT /*flags*/, POINT /*point*/) { Stop(); }

// ---- the bitmap button ----

BOOL CBitmapButton::LoadBitmaps(const char* up, const char* down, const char* focus, const char* disabled) {
  const char* names[4] = {up, down, focus, disabled};
  for (int i = 0; i < 4; ++i) {
    // The old picture goes first, so a state without a new name ends up empty and doesn't keep the
    // earlier picture.
    bitmaps_[i].DeleteObject();
    if (names[i] != nullptr && *names[i] != '\0') bitmaps_[i].LoadBitmap(names[i]);
  }
  Invalidate(FALSE);
  return bitmaps_[0].GetSafeHandle() != 0;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  const UINT ids[4] = {up, down, focus, disabled};
  for (int i = 0; i < 4; ++i) {
    bitmaps_[i].DeleteObject();
    if (ids[i] != 0) bitmaps_[i].LoadBitmap(ids[i]);
  }
  Invalidate(FALSE);
  return bitmaps_[0].GetSafeHandle() != 0;
}

void CBitmapButton::SizeToContent() {
  const SIZE s = bitmaps_[0].GetSize();
  if (s.cx <= 0 || s.cy <= 0) return;
  SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CBitmapButton::ShownPicture() const {
  // Disabled wins over pressed, and pressed over focused. A state whose picture is missing falls
  // through to the next test and finally to the up picture.
  if (!IsWindowEnabled() && bitmaps_[3].GetSafeHandle() != 0) return 3;
  if (down_ && bitmaps_[1].GetSafeHandle() != 0) return 1;
  if (GetFocus() == this && bitmaps_[2].GetSafeHandle() != 0) return 2;
  return 0;
}

void CBitmapButton::OnPaint() {
  CPaintDC dc(this);
  CBitmap& picture = bitmaps_[ShownPicture()];
  if (picture.GetSafeHandle() == 0) return;
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap* old = memory.SelectObject(&picture);
  const SIZE s = picture.GetSize();
  dc.BitBlt(0, 0, s.cx, s.cy, &memory, 0, 0, SRCCOPY);
  // The picture is taken out of the memory DC before that DC goes away, so it can be selected or
  // deleted again later.
  memory.SelectObject(old);
}

bool CBitmapButton::Inside(POINT p) const {
  RECT client;
  GetClientRect(&client);
  return PtInRect(&client, p) != FALSE;
}

void CBitmapButton::OnLButtonDown(UINT /*flags*/, POINT /*point*/) {
  if (!IsWindowEnabled()) return;
  // tracking_ lasts from press to release, while down_ follows whether the pointer is inside, so
  // dragging out and back lifts and presses the picture.
  tracking_ = true;
  down_ = true;
  SetCapture();
  Invalidate(FALSE);
}

void CBitmapButton::OnMouseMove(UINT /*flags*/, POINT point) {
  if (!tracking_) return;
  const bool inside = Inside(point);
  if (inside != down_) {
    down_ = inside;
    Invalidate(FALSE);
  }
}

void CBitmapButton::OnLButtonUp(UINT /*flags*/, POINT point) {
  if (!tracking_) return;
  // The state is cleared and the capture given up before the click is reported. The click is
  // posted, so its handler runs after this method has returned.
  tracking_ = false;
  down_ = false;
  if (GetCapture() == this) ReleaseCapture();
  Invalidate(FALSE);
  // A control's notification: it is not checked against the command's update step.
  if (Inside(point) && GetParent() != nullptr) {
    ::PostMessage(GetParent(), WM_COMMAND, MakeCommandParam(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(this));
  }
}

LRESULT CBitmapButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // ShownPicture depends on the enabled state and the focus, so a change of either needs a
  // repaint.
  if (message == WM_ENABLE || message == WM_SETFOCUS || message == WM_KILLFOCUS) Invalidate(FALSE);
  return CWnd::WindowProc(message, wParam, lParam);
}
