#include "gallery/gallery_frame.h"

const CRuntimeClass* CGalFrame::RuntimeClass() { return RuntimeClassOf<CGalFrame>(kRuntimeClassName); }

BOOL CGalFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style &= ~FWS_ADDTOTITLE;
  return CMDIChildWnd::PreCreateWindow(cs);
}

const CRuntimeClass* CGalleryView::RuntimeClass() { return RuntimeClassOf<CGalleryView>(kRuntimeClassName); }

void CGalleryView::OnInitialUpdate() {
  SetScrollSizes(MM_TEXT, SIZE{1, 1});
  CScrollView::OnInitialUpdate();
}
