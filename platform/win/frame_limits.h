// The largest video frame the movie readers accept (the AVI layer, the FLI/FLC reader and the
// image-sequence reader): a hostile header asks for no more memory than this. Stills have their
// own, larger, limits in the image library.
#pragma once

#include <cstdlib>

constexpr long kMaxFrameSide = 16384;
constexpr long long kMaxFramePixels = 4096LL * 4096LL;

// Width and height (a negative height: a top-down frame) within the limits.
inline bool FrameSizeAllowed(long long width, long long height) {
  const long long h = height < 0 ? -height : height;
  return width > 0 && h > 0 && width <= kMaxFrameSide && h <= kMaxFrameSide && width * h <= kMaxFramePixels;
}
