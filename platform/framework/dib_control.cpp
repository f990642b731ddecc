/*
 * Borrows the control's device context and a DrawDib handle for a single stretched draw, then
 * gives both back before returning.
 */
#include "platform/framework/dib_control.h"

#include "platform/framework/dialog.h"
#include "platform/gdi/draw_dib.h"

void DrawDibIntoControl(CDialog& dialog, int id, const std::vector<BYTE>& picture) {
  CWnd* frame = dialog.GetDlgItem(id);
  if (frame == nullptr || picture.empty()) return;
  CDC* dc = frame->GetDC();
  if (dc == nullptr) return;
  RECT r;
  frame->GetClientRect(&r);
  HDRAWDIB dd = DrawDibOpen();
  // The null bits pointer tells DrawDib that the pixels follow the header and colours in the same
  // block; source extents of -1 take the whole picture.
  DrawDibDraw(dd, dc->GetSafeHdc(), r.left, r.top, r.right - r.left, r.bottom - r.top,
              reinterpret_cast<const BITMAPINFOHEADER*>(picture.data()), nullptr, 0, 0, -1, -1, 0);
  DrawDibClose(dd);
  frame->ReleaseDC(dc);
}
