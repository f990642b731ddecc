/*
 * Blits through a temporary memory context and then selects the old bitmap back, since a bitmap
 * can be selected into only one context at once.
 */
#include "timeline/draw/bitmap_blit.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

void BlitBitmap(CDC* dc, int x, int y, const CBitmap& bitmap, int width, int height) {
  if (bitmap.GetSafeHandle() == 0) return;
  const SIZE size = bitmap.GetSize();
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* old = memory.SelectObject(const_cast<CBitmap*>(&bitmap));
  dc->BitBlt(x, y, width < 0 ? size.cx : width, height < 0 ? size.cy : height, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
}
