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

#include "platform/framework/system_metrics.h"
#include "tests/gallery/gallery_view_fixture.h"

namespace {

class GalleryFrameButton : public galview::ViewTest {};

TEST_F(GalleryFrameButton, DrawnRightOfTheSystemBoxAndItsReleaseRunsCollect) {
  galview::Window& w = Open(MakeGallery("g.gy", {galview::ClipSpec("a.bmp")}));
  CGalFrame* f = w.frame;
  f->SendMessage(WM_NCPAINT);
  PumpWaitingMessages();
  RECT window;
  f->GetWindowRect(&window);
  POINT client{0, 0};
  f->ClientToScreen(&client);
  const int border = client.x - window.left;
  const int cy = GetSystemMetrics(SM_CYSIZE);
  EXPECT_EQ(f->buttonX, border + GetSystemMetrics(SM_CXSIZE) + 1);
  EXPECT_EQ(f->buttonY, border + (cy > 18 ? (cy - 16) / 2 : 0));
  const QImage& nc = f->NonClientImage();
  EXPECT_EQ(nc.pixel(f->buttonX + 9, f->buttonY + 9), qRgb(0x40, 0x80, 0xC0)) << "the button face";
  EXPECT_EQ(nc.pixel(f->buttonX, f->buttonY), qRgb(255, 255, 255));

  int collects = 0;
  w.view->MapCommand(kGalleryCollectCommand, [&] { ++collects; });
  const POINT inside{window.left + f->buttonX + 19, window.top + f->buttonY + 19};
  f->OnNcLButtonDown(HTCAPTION, inside);
  EXPECT_EQ(f->buttonPressed, 1);
  RECT after;
  f->GetWindowRect(&after);
  EXPECT_EQ(after.left, window.left) << "the frame does not move";
  f->OnNcLButtonUp(HTCAPTION, inside);
  EXPECT_EQ(f->buttonPressed, 0);
  EXPECT_EQ(collects, 1);
  const POINT outside{window.left + f->buttonX + 21, window.top + f->buttonY + 5};
  f->OnNcLButtonDown(HTCAPTION, outside);
  EXPECT_EQ(f->buttonPressed, 0);
  f->OnNcLButtonUp(HTCAPTION, outside);
  EXPECT_EQ(collects, 1);
}

}  // namespace
