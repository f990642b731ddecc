// Clipping and walking one-pixel lines on the images (the drawing itself is CRgbDib::DrawLine).
#pragma once

#include "imaging/pixel_helpers.h"

// Clips the line p0-p1 to the rectangle (inclusive corners, either order) by the parametric
// method: the points are moved onto the rectangle and *visible says whether anything is left.
void ClipLineToRect(POINT* p0, POINT* p1, int* visible, const DibRect& rect);
// The same, without the flag.
void ClipLine(POINT* p0, POINT* p1, const DibRect& rect);

struct RealPoint {
  float x = 0.0f;
  float y = 0.0f;
};
bool PointInRectReal(RealPoint p, const DibRect& rect);
// The same clip on real points; the new end points are not rounded.
void ClipLineToRectReal(RealPoint* p0, RealPoint* p1, int* visible, const DibRect& rect);

// One step of the parametric clip against one edge: false rejects the line.
bool ClipT(float denominator, float numerator, float* tE, float* tL);

// An integer Bresenham walk from one point to another, both ends included.
class CLineStepper {
 public:
  void Start(POINT from, POINT to);
  // Start with the end points exchanged.
  void StartReversed(POINT from, POINT to) { Start(to, from); }
  // One step along the line, moving both axes on a diagonal step.
  void Step();
  // As Step, but a diagonal step is split into its minor move (not counted) and its major move,
  // giving a four-connected path.
  void Step4();
  // Steps until the coordinate of the axis (0 x, 1 y) changes or the line is finished.
  void StepUntilChange(int axis);
  void StepUntilXChange() { StepUntilChange(0); }
  // The end of the run along which the axis' coordinate stays as it is now: StepUntilChange, then
  // back to the last point before the change. At the end of the line the finished flag is cleared.
  void RunEnd(int axis);

  bool finished() const { return finished_ != 0; }
  POINT current() const { return MakePoint(x_, y_); }
  int count() const { return count_; }

 private:
  // The minor axis' move of a diagonal step, and the major axis' move that every step makes.
  void MoveMinor();
  void MoveMajor();

  int major_ = 0;
  int minor_ = 0;
  int xStep_ = 0;
  int yStep_ = 0;
  int yMajor_ = 0;
  int error_ = 0;
  int diagonal_ = 0;
  int finished_ = 0;
  int x_ = 0;
  int y_ = 0;
  int count_ = 0;
};
