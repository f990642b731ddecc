// The clip information pop-up of a timeline view and the black window under it as its shadow.
// Both are modeless dialogs without a parent, made hidden with the view and shown by a right
// press on a clip. A click, Enter or Esc on the pop-up hides both again.
#pragma once

#include "platform/framework/dialog.h"
#include "platform/framework/popup_dialog.h"

constexpr UINT kClipInfoTemplate = 203;
constexpr UINT kClipInfoShadowTemplate = 214;

// The text fields of the pop-up.
constexpr int kInfoName = 194;
constexpr int kInfoLeft1 = 275;
constexpr int kInfoLeft2 = 277;
constexpr int kInfoLeft3 = 271;
constexpr int kInfoRight1 = 292;
constexpr int kInfoRight2 = 293;
constexpr int kInfoRight3 = 121;
constexpr int kInfoLeft4 = 336;
constexpr int kInfoLeft5 = 285;
constexpr int kInfoRight4 = 335;
constexpr int kInfoRight5 = 294;
constexpr int kInfoLeft6 = 246;
constexpr int kInfoLeft7 = 287;
constexpr int kInfoLeft8 = 136;
constexpr int kInfoRight6 = 227;
constexpr int kInfoRight7 = 295;
constexpr int kInfoRight8 = 296;
constexpr int kInfoTitle = 207;
constexpr int kInfoDescription1 = 288;
constexpr int kInfoDescription2 = 289;
constexpr int kInfoDescription3 = 290;
constexpr int kInfoIcon = 281;
// Every text field, in the order of the template.
extern const int kClipInfoTextFields[21];

constexpr COLORREF kClipInfoBackground = RGB(255, 255, 192);
constexpr COLORREF kClipInfoNameColor = RGB(255, 0, 0);

class CClipInfoShadow : public CPopupShadowDialog {
 public:
  CClipInfoShadow();
  ~CClipInfoShadow() override;
};

class CClipInfoPopup : public CInfoPopupDialog {
 public:
  CClipInfoPopup();
  ~CClipInfoPopup() override;

  CClipInfoShadow* shadow = nullptr;

  // Shows the pop-up at the screen point with its size, with the focus and the mouse capture;
  // a missing icon is reported once for this showing.
  void ShowAt(int x, int y, int width, int height);
  // When it shows: hides the shadow and the pop-up and repaints the application's current
  // timeline view. The mouse capture is released in any case.
  void HidePopups();
  void Dismiss() override { HidePopups(); }

 protected:
  void OnPaint() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Paints the hovered transition's icon over the frame control; false when it cannot be loaded.
  bool PaintIcon(CDC* dc);

  HBRUSH brush_ = 0;
  bool iconReported_ = false;
};

// Where the pop-up of the size goes for a press at the screen point: centred on it 2 pixels
// below, kept 6 pixels inside the desktop's sides, 2 below its top and (last) 10 above its bottom.
POINT PlaceClipInfoPopup(POINT screenPoint, SIZE popup, const RECT& desktop);
