// A view's printing: the job of printing.h over the view's drawing.
#include "platform/framework/frame.h"

void CView::OnPrint(CDC* dc, CPrintInfo* /*info*/) { OnDraw(dc); }

std::string CView::GetPrintTitle() const {
  return GetDocument() != nullptr ? GetDocument()->GetTitle() : std::string();
}

CWnd* CView::GetPrintOwner() const {
  CWnd* frame = GetParentFrame();
  return frame != nullptr ? frame : const_cast<CView*>(this);
}

void CView::OnFilePrint() { RunFilePrint(*this); }

void CView::OnFilePrintPreview() { RunFilePrintPreview(*this); }
