// A picture drawn into any four-cornered shape through a projective map, with its coverage; and
// the corners of a frame placed and turned in space and seen by a camera in front of it.
#pragma once

#include "platform/maker/fx/fx_internal.h"

namespace fx {

struct QuadPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// Corners in display coordinates (pixel edges: the whole frame is (0, 0) to (width, height)):
// top-left, top-right, bottom-right, bottom-left of the source.
struct Quad {
  QuadPoint corner[4];
};

struct QuadDraw {
  bool nearest = false;        // hard edges and nearest samples
  float brightness = 1.0f;     // the face's light
  bool mirrored = false;       // the source seen from behind (left and right swapped)
  float opacity = 1.0f;        // multiplied into the coverage
};

// Draws src through the quad into dst: each pixel inside gets the sample, blended by the edge
// coverage over what dst holds. coverage, when given, receives max(its value, drawn coverage x
// 128); srcMask, when given, is moved along and multiplied into that coverage.
void DrawQuad(const EffectPicture& dst, const EffectPicture& src, const Quad& quad, const QuadDraw& how,
              const EffectPicture* coverage, const EffectPicture* srcMask);

// The frame of width x height placed in space: scaled, turned about x, y and z (degrees) about
// its centre plus `pivot` (in pixels, before turning), moved by (dx, dy, dz) pixels, and seen by a
// camera one frame width in front of the screen.
Quad ProjectFrame(int width, int height, float scaleX, float scaleY, float rotX, float rotY, float rotZ,
                  float dx, float dy, float dz, float pivotX = 0.0f, float pivotY = 0.0f, float pivotZ = 0.0f);

// A page lifted at a corner (0 bottom-right, 1 bottom-left, 2 top-right, 3 top-left) and folded
// back over itself by the progress 0..1: where the page lies it is drawn into dst (its front, or
// its back: the colour `back`, or the picture mirrored at half brightness when plainBack is
// false) and `coverage` (when given) gets 128; where it has gone, dst and coverage are left.
void DrawPageCurl(const EffectPicture& dst, const EffectPicture& src, int corner, float progress, float radius,
                  bool plainBack, COLORREF back, const EffectPicture* coverage);
// The same fold from any starting place (display coordinates) along a unit direction over
// `length` pixels: a fold from the right edge leftward turns a page over like a book's.
void DrawPageFold(const EffectPicture& dst, const EffectPicture& src, float originX, float originY, float ux, float uy,
                  float length, float progress, float radius, bool plainBack, COLORREF back,
                  const EffectPicture* coverage);

// True when the quad is the frame itself (to within a thousandth of a pixel).
bool IsIdentityQuad(const Quad& quad, int width, int height);

}  // namespace fx
