// The still-image library's two drawing operations: a screen bitmap of an image, and drawing a
// bitmap onto a device context with a display effect (the picture appears in steps).
#pragma once

#include <functional>

#include "platform/gdi/dc.h"
#include "platform/imagelib/imagelib.h"

// A new bitmap of the drawing layer holding the image at its own size (an 8-bit image through
// its colour table). The caller deletes it with DeleteObject. 0 on failure.
HBITMAP ImgScreenBitmap(IMGHANDLE image, CDC* dc);

// Display effects of ImgDrawEffect.
enum DisplayEffect : int {
  kEffectWipeFromTop = 1,
  kEffectWipeFromBottom = 2,
  kEffectWipeFromLeft = 3,
  kEffectWipeFromRight = 4,
  kEffectHorizontalBlinds = 5,
  kEffectVerticalBlinds = 6,
  kEffectFromCentre = 7,
  kEffectFromEdges = 8,
  kEffectRandomBlocks = 9,
  kEffectCheckerboard = 10,
};
// Number of steps an effect takes, spread over kDisplayEffectMs of the platform clock.
constexpr int kDisplayEffectSteps = 16;
constexpr DWORD kDisplayEffectMs = 500;

// Draws the bitmap with its top-left corner at (x, y) of the context, in steps, showing each
// (through the step hook), and returns with the whole bitmap there. An effect number outside
// 1 to 10 draws the bitmap at once. Returns kImgOk, or kImgBadArgument when the bitmap or the
// context cannot be used (nothing is drawn then). On the manual test clock nothing waits.
int ImgDrawEffect(HBITMAP bitmap, CDC* dc, int x, int y, int effect);

// Called after each step with the context drawn into and the step (1 to kDisplayEffectSteps;
// kDisplayEffectSteps alone for an immediate draw), so the picture can be shown on the screen
// before the next step. The application installs one that puts the window's pixels on screen;
// tests install one that records the steps. Empty by default.
using DisplayEffectStepHook = std::function<void(CDC* dc, int step)>;
void SetDisplayEffectStepHook(DisplayEffectStepHook hook);
