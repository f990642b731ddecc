/*
 * Ties a drawing context to a window's backing image for the context's lifetime: the constructor
 * attaches the image and counts the context in liveDCs_, and the destructor detaches it, lowers
 * the count and has the window show the result.
 */
#include "platform/framework/window_dc.h"

#include <vector>

namespace {

std::vector<RECT> rectsOf(const QRegion& region) {
  std::vector<RECT> out;
  for (const QRect& r : region) {
    RECT x;
    SetRect(&x, r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
    out.push_back(x);
  }
  return out;
}

}  // namespace

CPaintDC::CPaintDC(CWnd* window) : window_(window) {
  m_ps.hdc = this;
  if (window_ == nullptr || !window_->IsCreated() || !window_->hasBacking_) return;
  QRegion region = window_->PaintRegion();
  if (region.isEmpty()) {
    region = window_->invalid_;
    m_ps.fErase = window_->eraseInvalid_ ? TRUE : FALSE;
    window_->ValidateRect(nullptr);
  }
  AttachImage(window_->BackingImage());
  SetSystemClip(rectsOf(region));
  const QRect box = region.boundingRect();
  SetRect(&m_ps.rcPaint, box.x(), box.y(), box.x() + box.width(), box.y() + box.height());
  ++window_->liveDCs_;
}

CPaintDC::~CPaintDC() {
  // GetImage is null when the constructor returned early, before raising liveDCs_, so the count is
  // lowered only by a context that raised it.
  if (GetImage() != nullptr && window_ != nullptr) {
    DetachImage();
    --window_->liveDCs_;
    window_->ShowBackingImage();
  }
}

CClientDC::CClientDC(CWnd* window) : window_(window) {
  if (window_ == nullptr || !window_->IsCreated() || !window_->hasBacking_) return;
  AttachImage(window_->BackingImage());
  ++window_->liveDCs_;
}

CClientDC::~CClientDC() {
  if (GetImage() != nullptr && window_ != nullptr) {
    DetachImage();
    --window_->liveDCs_;
    window_->ShowBackingImage();
  }
}
