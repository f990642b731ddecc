/*
 * Clips lines parametrically, walks them with integer error terms, and uses both to draw on an
 * image; a nearest-pixel stretch applies a similar error term to columns. Clipping narrows an
 * interval tE to tL, from 0 to 1 along the line, one rectangle edge at a time, and moves only the
 * ends that were cut off. The stepper must be given its end points by Start, and its callers use
 * the current point before each step, because the finished flag rises only on the step after the
 * last point.
 */
#include "imaging/lines.h"

#include <cstdlib>
#include <cstring>

#include "imaging/dib_rows.h"
#include "imaging/resample.h"
#include "imaging/rgb_dib.h"

namespace {

// floor(v + 0.5): v + 0.5 truncated toward zero, one less below zero unless v + 0.5 was whole.
int RoundHalfUp(float v) {
  const float shifted = v + 0.5f;
  int t = static_cast<int>(shifted);
  // Truncation rounds negative values up, so they need one less: -1.2 becomes -0.7, truncates to 0
  // and is corrected to -1. For -1.5 the sum is exactly -1, and the test leaves it alone.
  if (v <= -0.5f && v - static_cast<float>(t) != -0.5f) --t;
  return t;
}

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

struct RectBounds {
  float xmin, xmax, ymin, ymax;
};

RectBounds BoundsOf(const DibRect& r) {
  return RectBounds{static_cast<float>(Min(r.p0.x, r.p1.x)), static_cast<float>(Max(r.p0.x, r.p1.x)),
                    static_cast<float>(Min(r.p0.y, r.p1.y)), static_cast<float>(Max(r.p0.y, r.p1.y))};
}

// The four edge tests in order; on acceptance tE and tL bound the visible part of the line.
bool ClipParameters(float x0, float y0, float dx, float dy, const RectBounds& b, float* tE, float* tL) {
  *tE = 0.0f;
  *tL = 1.0f;
  return ClipT(dx, b.xmin - x0, tE, tL) && ClipT(-dx, x0 - b.xmax, tE, tL) && ClipT(dy, b.ymin - y0, tE, tL) &&
         ClipT(-dy, y0 - b.ymax, tE, tL);
}

}  // namespace

bool ClipT(float denominator, float numerator, float* tE, float* tL) {
  if (denominator > 0.0f) {
    const float t = numerator / denominator;
    if (t > *tL) return false;
    if (t > *tE) *tE = t;
  } else if (denominator < 0.0f) {
    const float t = numerator / denominator;
    if (t < *tE) return false;
    if (t < *tL) *tL = t;
  } else if (numerator > 0.0f) {
    return false;
  }
  return true;
}

void ClipLineToRect(POINT* p0, POINT* p1, int* visible, const DibRect& rect) {
  const int dx = p1->x - p0->x, dy = p1->y - p0->y;
  *visible = 0;
  if (dx == 0 && dy == 0) {
    *visible = PointInRect(*p0, rect) ? 1 : 0;
    return;
  }
  const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
  float tE, tL;
  if (!ClipParameters(static_cast<float>(p0->x), static_cast<float>(p0->y), fdx, fdy, BoundsOf(rect), &tE, &tL)) {
    return;
  }
  *visible = 1;
  // Both new ends are computed from the original start and full delta. An end already inside keeps
  // its exact coordinates, and a rejected line has returned with both points untouched.
  const POINT start = *p0;
  if (tL < 1.0f) *p1 = MakePoint(start.x + RoundHalfUp(tL * fdx), start.y + RoundHalfUp(tL * fdy));
  if (tE > 0.0f) *p0 = MakePoint(start.x + RoundHalfUp(tE * fdx), start.y + RoundHalfUp(tE * fdy));
}

void ClipLine(POINT* p0, POINT* p1, const DibRect& rect) {
  int visible = 0;
  ClipLineToRect(p0, p1, &visible, rect);
}

bool PointInRectReal(RealPoint p, const DibRect& rect) {
  const RectBounds b = BoundsOf(rect);
  return p.x >= b.xmin && p.x <= b.xmax && p.y >= b.ymin && p.y <= b.ymax;
}

void ClipLineToRectReal(RealPoint* p0, RealPoint* p1, int* visible, const DibRect& rect) {
  const float dx = p1->x - p0->x, dy = p1->y - p0->y;
  *visible = 0;
  if (dx == 0.0f && dy == 0.0f) {
    *visible = PointInRectReal(*p0, rect) ? 1 : 0;
    return;
  }
  float tE, tL;
  if (!ClipParameters(p0->x, p0->y, dx, dy, BoundsOf(rect), &tE, &tL)) return;
  *visible = 1;
  const RealPoint start = *p0;
  if (tL < 1.0f) *p1 = RealPoint{start.x + tL * dx, start.y + tL * dy};
  if (tE > 0.0f) *p0 = RealPoint{start.x + tE * dx, start.y + tE * dy};
}

void CLineStepper::Start(POINT from, POINT to) {
  count_ = 0;
  finished_ = 0;
  x_ = from.x;
  y_ = from.y;
  major_ = std::abs(to.x - from.x);
  minor_ = std::abs(to.y - from.y);
  xStep_ = Sign(to.x - from.x);
  yStep_ = Sign(to.y - from.y);
  diagonal_ = (xStep_ != 0 && yStep_ != 0) ? 1 : 0;
  yMajor_ = 0;
  if (minor_ > major_) {
    const int t = major_;
    major_ = minor_;
    minor_ = t;
    yMajor_ = 1;
  }
  // The error decides when the minor axis moves. From (0,0) to (4,2), major is 4, minor 2 and the
  // error starts at 0, so Step visits (1,1), (2,1), (3,2) and (4,2).
  error_ = 2 * minor_ - major_;
}

void CLineStepper::MoveMinor() {
  if (yMajor_) {
    x_ += xStep_;
  } else {
    y_ += yStep_;
  }
  error_ -= 2 * major_;
}

void CLineStepper::MoveMajor() {
  if (yMajor_) {
    y_ += yStep_;
  } else {
    x_ += xStep_;
  }
  error_ += 2 * minor_;
  ++count_;
}

void CLineStepper::Step() {
  if (count_ >= major_) {
    finished_ = 1;
    return;
  }
  if (diagonal_ && error_ >= 0) MoveMinor();
  MoveMajor();
}

void CLineStepper::Step4() {
  if (count_ >= major_) {
    finished_ = 1;
    return;
  }
  // The minor move leaves the error negative, so the next call makes the major move. Only that one
  // is counted, which keeps the end test the same as in Step.
  if (diagonal_ && error_ >= 0) {
    MoveMinor();
    return;
  }
  MoveMajor();
}

void CLineStepper::StepUntilChange(int axis) {
  const int before = axis == 0 ? x_ : y_;
  while (!finished_) {
    Step();
    if ((axis == 0 ? x_ : y_) != before) return;
  }
}

void CLineStepper::RunEnd(int axis) {
  const int startX = x_, startY = y_;
  StepUntilChange(axis);
  if (finished_) {
    finished_ = 0;
    return;
  }
  if (axis == 0) {
    const int distance = std::abs(y_ - startY);
    x_ = startX;
    // The step that changed the axis may have moved the other one too, so one is taken off. On the
    // line (0,0) to (4,2), a run along y from (1,1) stops at (3,2), distance 2, and goes back to
    // (2,1). The lower limit of 0 covers a change on a step that left the other coordinate alone.
    y_ = startY + Max(distance - 1, 0) * yStep_;
  } else {
    const int distance = std::abs(x_ - startX);
    y_ = startY;
    x_ = startX + Max(distance - 1, 0) * xStep_;
  }
}

int CRgbDib::DrawLine(POINT from, POINT to, COLORREF colour) {
  const int r = LockBits();
  if (r != kDibOk) return r;
  BYTE pixel[3];
  ColourToPixel(colour, pixel);
  int visible = 0;
  // Clipping to the picture's corners keeps each plotted point inside the pixel rows. The walk
  // then runs between the rounded ends, so its pixels can differ slightly from those of the
  // unclipped line.
  ClipLineToRect(&from, &to, &visible, RectFromCorners(MakePoint(0, 0), last_));
  if (visible) {
    CLineStepper stepper;
    stepper.Start(from, to);
    while (!stepper.finished()) {
      SetPixelLocked(stepper.current(), pixel);
      stepper.Step();
    }
  }
  UnlockBits();
  return kDibOk;
}

int CRgbDib::StretchRect(DibRect destRect, CRgbDib source, DibRect sourceRect, int filter) {
  const int valid = IsValid();
  if (valid != kDibOk) return valid;
  if (source.Refresh() != kDibOk) return kDibNoBlock;
  if (filter != 0) return ResampleRect(*this, source, destRect, sourceRect, filter);

  NormalizeRect(&sourceRect, source.GetLast());
  NormalizeRect(&destRect, GetLast());
  const int dx1 = destRect.p1.x, dx0 = destRect.p0.x, dy1 = destRect.p1.y, dy0 = destRect.p0.y;
  const int sx1 = sourceRect.p1.x, sx0 = sourceRect.p0.x, sy1 = sourceRect.p1.y, sy0 = sourceRect.p0.y;
  // After normalizing, p1 is used as the low corner and p0 as the high one. These are distances
  // between inclusive corners, one less than the pixel counts.
  const int dW = dx0 - dx1, dH = dy0 - dy1, sW = sx0 - sx1, sH = sy0 - sy1;
  // A zero dW would keep the error loop below from ending, as it would subtract nothing.
  if (sW == 0 || dW == 0) return kDibBadSize;

  DibRows from(source);
  DibRows to(*this);
  if (!from || !to) return kDibNoMemory;
  const float rowScale = dH != 0 ? static_cast<float>(sH) / static_cast<float>(dH) : 0.0f;
  for (int y = dy1; y <= dy0; ++y) {
    const int sy = Clamp(sy1 + Round(static_cast<float>(y - dy1) * rowScale), sy1, sy0);
    long error = 2L * sW - dW;
    int sx = sx1;
    for (int x = dx1; x <= dx0; ++x) {
      std::memcpy(to.pixel(x, y), from.pixel(Min(sx, sx0), sy), 3);
      // Advances the source column in integers, several times per pixel when shrinking. With sW 4
      // and dW 2 the columns are 0, 2, 4; with sW 2 and dW 4 they are 0, 1, 1, 2, 2.
      while (error >= 0) {
        ++sx;
        error -= 2L * dW;
      }
      error += 2L * sW;
    }
  }
  return kDibOk;
}
