/*
 * Hides an information pop-up on a mouse press and paints its shadow black. Dismiss runs before
 * the base handler, so it must leave the object alive; the shadow makes its brush once and owns
 * it.
 */
#include "platform/framework/popup_dialog.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

void CInfoPopupDialog::OnLButtonDown(UINT flags, POINT point) {
  Dismiss();
  CDialog::OnLButtonDown(flags, point);
}

void CInfoPopupDialog::OnRButtonDown(UINT flags, POINT point) {
  Dismiss();
  CDialog::OnRButtonDown(flags, point);
}

CPopupShadowDialog::~CPopupShadowDialog() {
  if (black_ != 0) DeleteObject(black_);
}

HBRUSH CPopupShadowDialog::OnCtlColor(CDC* dc, CWnd* /*window*/, UINT /*ctlColor*/) {
  if (dc != nullptr) dc->SetBkColor(RGB(0, 0, 0));
  if (black_ == 0) black_ = CreateSolidBrush(RGB(0, 0, 0));
  return black_;
}
