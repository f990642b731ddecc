// The clip pop-up of the gallery windows (the right button on a clip shows what is known of it)
// and the black shadow that lies under it. The application makes both once at start-up.
#pragma once

#include "gallery/clip_description.h"
#include "platform/framework/dialog.h"
#include "platform/framework/popup_dialog.h"

constexpr UINT kGalleryTipTemplate = 143;
constexpr UINT kGalleryTipShadowTemplate = 210;

// Controls of the pop-up.
constexpr int kTipPath = 194;
constexpr int kTipSize = 195;
constexpr int kTipDate = 196;
constexpr int kTipRule1 = 197;
constexpr int kTipTypeName = 198;
constexpr int kTipSoundLength = 199;
constexpr int kTipCheckIn = 200;
constexpr int kTipFileDate = 201;
constexpr int kTipFirstLabel = 202;
constexpr int kTipFirstLine = 203;
constexpr int kTipSecondLabel = 204;
constexpr int kTipSecondLine = 205;
constexpr int kTipRule2 = 206;
constexpr int kTipTitle = 207;
constexpr int kTipDescription = 208;
constexpr int kTipCheckInLabel = 380;
constexpr int kTipFileDateLabel = 381;

constexpr COLORREF kTipBackground = RGB(255, 255, 192);

class CGalleryTipShadowWnd : public CPopupShadowDialog {
 public:
  CGalleryTipShadowWnd();
};

class CGalleryTipWnd : public CInfoPopupDialog {
 public:
  CGalleryTipWnd();
  ~CGalleryTipWnd() override;

  ClipDescriptionTexts texts;
  std::int16_t notAccessible = 0;
  POINT position{0, 0};
  CGalleryTipShadowWnd* shadow = nullptr;

  // Hides the pop-up and its shadow and gives the mouse back.
  void Dismiss() override;

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) override;

 private:
  HBRUSH background_ = 0;
};

// Where a pop-up of the size goes for a click at the screen point: centred on it, 2 pixels below,
// kept 6 pixels inside the desktop's left and right, 2 below its top and 10 above its bottom.
POINT PlaceGalleryPopup(POINT screenPoint, SIZE popup, const RECT& desktop);

// Shows the filled pop-up for a click at the screen point (placed as above) with its shadow 6
// pixels right and down, without changing their z-order; the pop-up takes the mouse.
void ShowGalleryTip(CGalleryTipWnd* tip, CWnd* shadow, POINT screenPoint);

// Makes the application's pop-up windows (hidden) and registers them in the application state:
// the shadow first, then the pop-up over it.
CWnd* CreateGalleryTipShadow();
CWnd* CreateGalleryTip(CWnd* shadow);
// Destroys both (at exit).
void DestroyGalleryTips();
