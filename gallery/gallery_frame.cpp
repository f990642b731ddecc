#include "gallery/gallery_frame.h"

const CRuntimeClass* CGalFrame::RuntimeClass() { return RuntimeClassOf<CGalFrame>(kRuntimeClassName); }

BOOL CGalFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style &= ~FWS_ADDTOTITLE;
  return CMDIChildWnd::PreCreateWindow(cs);
}
