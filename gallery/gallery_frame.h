// The gallery's child frame and view as the document template makes them. The frame keeps its
// caption as the gallery sets it (the document's title is not added); the view's layout,
// painting and input come with the gallery view.
#pragma once

#include "platform/framework/mdi.h"
#include "gallery/gallery_view.h"

class CGalFrame : public CMDIChildWnd {
 public:
  static constexpr const char* kRuntimeClassName = "CGalFrame";
  static const CRuntimeClass* RuntimeClass();

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};
