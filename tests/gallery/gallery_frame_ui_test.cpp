#include "gallery/gallery_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct OpenFrame : CGalFrame {
  using CGalFrame::PreCreateWindow;
};

TEST(GalleryFrame, MadeByNameWithoutTheDocumentTitleInItsCaption) {
  EXPECT_STREQ(CGalFrame::RuntimeClass()->m_lpszClassName, "CGalFrame");
  EXPECT_STREQ(CGalleryView::RuntimeClass()->m_lpszClassName, "CGalleryView");
  std::unique_ptr<CObject> frame(CGalFrame::RuntimeClass()->CreateObject());
  EXPECT_NE(dynamic_cast<CGalFrame*>(frame.get()), nullptr);
  std::unique_ptr<CObject> view(CGalleryView::RuntimeClass()->CreateObject());
  EXPECT_NE(dynamic_cast<CScrollView*>(view.get()), nullptr);
  OpenFrame f;
  CREATESTRUCT cs{};
  cs.style = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
  EXPECT_TRUE(f.PreCreateWindow(cs));
  EXPECT_EQ(cs.style & FWS_ADDTOTITLE, 0u);
  EXPECT_NE(cs.style & WS_OVERLAPPEDWINDOW, 0u);
}

}  // namespace
