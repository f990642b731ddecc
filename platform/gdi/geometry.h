// Point, size and rectangle classes over POINT, SIZE and RECT, with the Windows rules (right and
// bottom exclusive). Header only.
#pragma once

#include <algorithm>

#include "platform/win/win_types.h"

// Adds constructors, operators and small helpers to the plain structs by inheritance, with no data
// members or virtual functions of its own. Binary operators return new values, while the compound
// ones and the rectangle's setters change the object in place. Nothing reorders edges unasked: a
// rectangle whose left exceeds its right keeps a negative width until NormalizeRect is called.
class CSize : public SIZE {
 public:
  CSize() = default;
  CSize(int x, int y) { cx = x, cy = y; }
  CSize(SIZE s) : SIZE(s) {}
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const SIZE& o) const { return !(*this == o); }
  CSize operator+(SIZE o) const { return CSize(cx + o.cx, cy + o.cy); }
  CSize operator-(SIZE o) const { return CSize(cx - o.cx, cy - o.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};

class CPoint : public POINT {
 public:
  CPoint() = default;
  CPoint(int px, int py) { x = px, y = py; }
  CPoint(POINT p) : POINT(p) {}
  CPoint(SIZE s) { x = s.cx, y = s.cy; }
  void Offset(int dx, int dy) { x += dx, y += dy; }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void Offset(SIZE s) { Offset(s.cx, s.cy); }
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
  CPoint& operator+=(SIZE s) { return Offset(s), *this; }
  CPoint& operator-=(SIZE s) { return Offset(-s.cx, -s.cy), *this; }
  CPoint& operator+=(POINT p) { return Offset(p), *this; }
  CPoint& operator-=(POINT p) { return Offset(-p.x, -p.y), *this; }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  // The argument's type picks the meaning: minus a size moves the point, minus a point measures
  // the distance. (10, 7) minus the point (4, 2) is the size (6, 5).
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
};

class CRect : public RECT {
 public:
  CRect() = default;
  CRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  CRect(const RECT& r) : RECT(r) {}
  // A null pointer gives a value-initialised rectangle here; CopyRect and EqualRect dereference
  // their argument without such a check.
  CRect(const RECT* r) : RECT(r ? *r : RECT{}) {}
  CRect(POINT p, SIZE s) { left = p.x, top = p.y, right = p.x + s.cx, bottom = p.y + s.cy; }
  CRect(POINT tl, POINT br) { left = tl.x, top = tl.y, right = br.x, bottom = br.y; }

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The division rounds towards zero, so edges 0 and 5 give 2, but -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Inverted rectangles count as empty too. Empty is wider than null: (10, 10, 10, 20) is empty
  // but not null.
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Edges 0 and 10 take in 0 to 9. An inverted rectangle contains no point, so normalize one built
  // from two arbitrary corners first.
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(const RECT* r) { *static_cast<RECT*>(this) = *r; }
  bool EqualRect(const RECT* r) const { return left == r->left && top == r->top && right == r->right && bottom == r->bottom; }
  // Each side moves, so the width grows by twice dx. A negative dx shrinks and may invert: a width
  // of 10 with dx -6 becomes -2.
  void InflateRect(int dx, int dy) { left -= dx, top -= dy, right += dx, bottom += dy; }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // The leading :: is needed, as the plain name would find this member instead of the free
  // function.
  bool IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b) != 0; }
  bool UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b) != 0; }

  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
  bool operator==(const RECT& r) const { return EqualRect(&r); }
  bool operator!=(const RECT& r) const { return !EqualRect(&r); }
  CRect& operator+=(POINT p) { return OffsetRect(p), *this; }
  CRect& operator-=(POINT p) { return OffsetRect(-p.x, -p.y), *this; }
  // This rectangle is both an input and the output, so the free function has to cope with its
  // result overwriting its first argument.
  CRect& operator&=(const RECT& r) { return IntersectRect(this, &r), *this; }
  CRect& operator|=(const RECT& r) { return UnionRect(this, &r), *this; }
  CRect operator&(const RECT& r) const {
    CRect out;
    out.IntersectRect(this, &r);
    return out;
  }
  CRect operator|(const RECT& r) const {
    CRect out;
    out.UnionRect(this, &r);
    return out;
  }
  CRect operator+(POINT p) const {
    CRect out(*this);
    out.OffsetRect(p);
    return out;
  }
  CRect operator-(POINT p) const {
    CRect out(*this);
    out.OffsetRect(-p.x, -p.y);
    return out;
  }
};
