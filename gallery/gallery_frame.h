// The gallery's child frame as the document template makes them. The frame keeps its caption as
// the gallery sets it (the document's title is not added) and carries a 19 x 19 button right of
// the system-menu box whose release runs the view's Collect command.
#pragma once

#include "gallery/gallery_view.h"
#include "platform/framework/mdi.h"
#include "platform/gdi/gdi_objects.h"

constexpr UINT kGalleryCollectCommand = 33038;
constexpr int kCaptionButtonSize = 19;

class CGalFrame : public CMDIChildWnd {
 public:
  static constexpr const char* kRuntimeClassName = "CGalFrame";
  static const CRuntimeClass* RuntimeClass();

  CGalFrame();

  void OnNcPaint() override;
  void OnNcLButtonDown(UINT hitTest, POINT point) override;
  void OnNcLButtonUp(UINT hitTest, POINT point) override;
  // While minimized: the gallery's first thumbnail as the icon, and its pop-up on a right click.
  void OnPaint() override;
  void OnNcRButtonDown(UINT hitTest, POINT point) override;

  CBitmap buttonBitmap;
  std::int16_t buttonX = 0;  // from the frame window's top-left corner
  std::int16_t buttonY = 0;
  std::int16_t buttonPressed = 0;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate(CREATESTRUCT* cs) override;
};

// Where the caption button goes: at the border width from the top (lowered by (SM_CYSIZE - 16) / 2
// for caption buttons taller than 18), right of the system-menu box.
void PlaceCaptionButton(CGalFrame* frame);
void DrawCaptionButton(CGalFrame* frame);
