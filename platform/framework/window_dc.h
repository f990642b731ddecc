// The device contexts of a window: the paint context of a paint handler, clipped to the region
// being painted, and the client-area context for drawing outside a paint. Both draw into the
// window's backing image.
#pragma once

#include "platform/framework/window.h"
#include "platform/gdi/dc.h"

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint{0, 0, 0, 0};
};

class CPaintDC : public CDC {
 public:
  // In a paint handler: clipped to the region being painted. Elsewhere it takes the window's
  // invalid region and validates it, as the paint would.
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  PAINTSTRUCT m_ps;

 private:
  CWnd* window_;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window);
  ~CClientDC() override;
  CClientDC(const CClientDC&) = delete;
  CClientDC& operator=(const CClientDC&) = delete;

 private:
  CWnd* window_;
};

using CWindowDC = CClientDC;
