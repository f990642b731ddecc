/*
 * Hit tests with a tolerance for points and line segments, plus the colour for each track type.
 */
#include <cmath>
#include <cstdlib>
#include <utility>

#include "model/clip_operations.h"

namespace {

bool Within(int value, int low, int high, int tolerance) {
  // Segment ends may come in either order.
  if (low > high) std::swap(low, high);
  return value >= low - tolerance && value <= high + tolerance;
}

}  // namespace

bool PointsNear(int x1, int y1, int x2, int y2, std::int16_t tolerance) {
  return Within(x1, x2, x2, tolerance) && Within(y1, y2, y2, tolerance);
}

bool PointNearSegment(int px, int py, int x1, int y1, int x2, int y2, std::int16_t tolerance) {
  if (!Within(px, x1, x2, tolerance) || !Within(py, y1, y2, tolerance)) return false;
  // For a horizontal or vertical segment the box test is already exact, and returning here avoids
  // dividing by zero below.
  if (x1 == x2 || y1 == y2) return true;
  const double m = static_cast<double>(y1 - y2) / static_cast<double>(x1 - x2);
  const int y = static_cast<int>(std::trunc(m * px - m * x1 + y1));
  if (std::abs(py - y) <= tolerance) return true;
  // Steep segments need the test along x too. For (0,0)-(10,80), point (5,24) and tolerance 3, the
  // line's y is 40, which misses by 16, but its x is 3, which is only 2 away.
  const double n = static_cast<double>(x1 - x2) / static_cast<double>(y1 - y2);
  const int x = static_cast<int>(std::trunc(n * py - n * y1 + x1));
  return std::abs(px - x) <= tolerance;
}

COLORREF TrackTypeColor(char trackType) {
  switch (trackType) {
    case kTrackVideo: return RGB(0, 128, 0);
    case kTrackAudio: return RGB(255, 255, 128);
    case kTrackSpecial: return RGB(0, 255, 255);
    case kTrackTransition: return RGB(128, 128, 128);
    default: return RGB(255, 255, 255);
  }
}
