// Where an information pop-up opens beside the pointer: centred on it horizontally, just below it,
// kept 6 pixels inside the desktop's sides, 2 below its top and 10 above its bottom (the last limit
// wins when the pop-up is larger than the desktop).
#pragma once

#include "platform/gdi/gdi_defs.h"

inline POINT PlacePopupBelowPoint(POINT screenPoint, SIZE popup, const RECT& desktop) {
  LONG x = screenPoint.x - popup.cx / 2;
  if (x < desktop.left + 6) x = desktop.left + 6;
  if (x > desktop.right - popup.cx - 6) x = desktop.right - popup.cx - 6;
  LONG y = screenPoint.y + 2;
  if (y < desktop.top + 2) y = desktop.top + 2;
  if (y > desktop.bottom - popup.cy - 10) y = desktop.bottom - popup.cy - 10;
  return POINT{x, y};
}
