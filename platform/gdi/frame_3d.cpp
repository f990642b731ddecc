/*
 * Strokes the frame as one continuous path from the bottom-left corner, changing pens at the
 * top-right, and selects the caller's object back before the two local pens are destroyed.
 */
#include "platform/gdi/frame_3d.h"

void Draw3DFrame(CDC* dc, const RECT& rect, int style) {
  CPen grey(PS_SOLID, 1, RGB(128, 128, 128));
  CPen white(PS_SOLID, 1, RGB(255, 255, 255));
  CPen* first = style == 0 ? &white : &grey;
  CPen* second = style == 0 ? &grey : &white;
  CGdiObject* old = dc->SelectObject(static_cast<CGdiObject*>(first));
  dc->MoveTo(rect.left, rect.bottom);
  dc->LineTo(rect.left, rect.top);
  dc->LineTo(rect.right, rect.top);
  dc->SelectObject(static_cast<CGdiObject*>(second));
  dc->LineTo(rect.right, rect.bottom);
  dc->LineTo(rect.left, rect.bottom);
  dc->SelectObject(old);
}
