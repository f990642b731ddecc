// The small pale-yellow window under a hovered toolbar button. The timeline views use it too: a
// short text, or in a picture mode a miniature of the preview frame with a text below it.
#pragma once

#include "platform/framework/window.h"
#include "platform/gdi/gdi_objects.h"

constexpr COLORREF kTipWindowColor = RGB(255, 255, 128);
constexpr int kTipTextSize = 128;  // the text keeps at most 127 bytes
constexpr int kTipPictureSize = 48;

class CTipWnd : public CWnd {
 public:
  CTipWnd();
  ~CTipWnd() override;

  // An unowned frameless pop-up at (0, 0) with size 0, titled with the text; hidden until ShowTip.
  virtual BOOL Create();
  // Takes the text, sizes and places the window for the point (screen coordinates) and shows it
  // on top without activation; the point receives the corrected position.
  void ShowTip(POINT* point, const char* text);

  const char* Text() const { return text_; }
  // 0 or 1: text only; otherwise the media type of the previewed clip.
  WORD mode = 0;
  HFONT TextFont() const { return textFont_; }

 protected:
  void OnPaint() override;

 private:
  HFONT textFont_ = 0;
  HFONT pictureFont_ = 0;
  char text_[kTipTextSize] = {};
};

// Where the tip goes for the point: the window rectangle in screen coordinates. Text modes take
// the measured text size; picture modes are 48 x 48 at the point.
RECT PlaceTipWindow(POINT point, SIZE textSize, WORD mode, int screenWidth);
// Copies at most 127 bytes of the text, never cutting a character of several bytes.
void CopyTipText(char (&buffer)[kTipTextSize], const char* text);
