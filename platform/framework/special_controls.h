// Controls of our own drawing: the spin button of dialogs (two arrows that fire the control
// events "SPINUP" and "SPINDOWN", repeated while held) and the bitmap button (an owner-drawn push
// button that shows its pictures by state and tells its parent of a click).
#pragma once

#include <string>

#include "platform/framework/controls.h"
#include "platform/gdi/gdi_objects.h"

// The message number of a control event name: one per name, from 0xC000, the same for every call
// (also before the application starts). A control fires an event by sending its dialog that
// message with its id as wParam and itself as lParam.
UINT AfxRegisterVBXEvent(const char* name);

class CSpinButton : public CControl {
 public:
  CSpinButton() : CControl(ControlKind::SpinButton) {}
  // A press on the upper half fires "SPINUP", on the lower half "SPINDOWN"; held, the event
  // repeats after 400 ms every 100 ms (of GetTickCount).
  static constexpr DWORD kFirstRepeat = 400;
  static constexpr DWORD kRepeat = 100;

 protected:
  void OnPaint() override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override { OnLButtonDown(flags, point); }
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnTimer(UINT id) override;

 private:
  void Fire();
  void Stop();
  int held_ = 0;  // 0 none, 1 the upper half, 2 the lower half
  DWORD pressedAt_ = 0;
  DWORD repeats_ = 0;
};

// Button styles of Create (a bitmap button is an owner-drawn push button).
constexpr DWORD BS_PUSHBUTTON = 0x00000000;
constexpr DWORD BS_OWNERDRAW = 0x0000000B;

class CBitmapButton : public CWnd {
 public:
  CBitmapButton() = default;
  // The pictures by resource name or number (0 or null: none). FALSE without the up picture.
  BOOL LoadBitmaps(const char* up, const char* down = nullptr, const char* focus = nullptr,
                   const char* disabled = nullptr);
  BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
  // Sizes the button to its up picture.
  void SizeToContent();
  // Which picture shows now: 0 up, 1 down, 2 focus, 3 disabled.
  int ShownPicture() const;

 protected:
  void OnPaint() override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override { OnLButtonDown(flags, point); }
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool Inside(POINT p) const;
  CBitmap bitmaps_[4];
  bool tracking_ = false;
  bool down_ = false;
};
