#include "gallery/gallery_frame.h"

#include "platform/framework/system_metrics.h"
#include "platform/gdi/dc.h"

const CRuntimeClass* CGalFrame::RuntimeClass() { return RuntimeClassOf<CGalFrame>(kRuntimeClassName); }

CGalFrame::CGalFrame() { buttonBitmap.LoadBitmap("COLLECT"); }

BOOL CGalFrame::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style &= ~FWS_ADDTOTITLE;
  return CMDIChildWnd::PreCreateWindow(cs);
}

int CGalFrame::OnCreate(CREATESTRUCT* cs) {
  if (CMDIChildWnd::OnCreate(cs) == -1) return -1;
  SendMessage(WM_NCPAINT, 0, 0);
  return 0;
}

void PlaceCaptionButton(CGalFrame* frame) {
  RECT window;
  frame->GetWindowRect(&window);
  POINT client{0, 0};
  frame->ClientToScreen(&client);
  const int border = client.x - window.left;
  int y = border;
  const int cySize = GetSystemMetrics(SM_CYSIZE);
  if (cySize > 18) y += (cySize - 16) / 2;
  frame->buttonY = static_cast<std::int16_t>(y);
  frame->buttonX = static_cast<std::int16_t>(border + GetSystemMetrics(SM_CXSIZE) + 1);
}

void DrawCaptionButton(CGalFrame* frame) {
  if (frame->IsIconic() || frame->buttonBitmap.GetSafeHandle() == 0) return;
  CDC* dc = frame->GetWindowDC();
  if (dc == nullptr) return;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CGdiObject* old = memory.SelectObject(static_cast<CGdiObject*>(&frame->buttonBitmap));
  dc->BitBlt(frame->buttonX, frame->buttonY, kCaptionButtonSize, kCaptionButtonSize, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
  frame->ReleaseDC(dc);
}

void CGalFrame::OnNcPaint() {
  CMDIChildWnd::OnNcPaint();
  PlaceCaptionButton(this);
  DrawCaptionButton(this);
}

void CGalFrame::OnNcLButtonDown(UINT hitTest, POINT point) {
  if (IsIconic()) {
    CMDIChildWnd::OnNcLButtonDown(hitTest, point);
    return;
  }
  RECT window;
  GetWindowRect(&window);
  const RECT button{window.left + buttonX, window.top + buttonY, window.left + buttonX + kCaptionButtonSize,
                    window.top + buttonY + kCaptionButtonSize};
  buttonPressed = 0;
  // Both edges included: a press there does not start a move of the frame.
  if (point.x >= button.left && point.x <= button.right && point.y >= button.top && point.y <= button.bottom) {
    buttonPressed = 1;
    return;
  }
  CMDIChildWnd::OnNcLButtonDown(hitTest, point);
}

void CGalFrame::OnNcLButtonUp(UINT hitTest, POINT point) {
  if (buttonPressed != 0) {
    buttonPressed = 0;
    if (CView* view = GetActiveView()) view->SendMessage(WM_COMMAND, kGalleryCollectCommand);
    return;
  }
  CMDIChildWnd::OnNcLButtonUp(hitTest, point);
}
