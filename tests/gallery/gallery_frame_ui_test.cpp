/*
 * Checks the gallery's frame window from the outside: the style it asks for, the button it draws
 * in its caption, and its icon and tip when minimized. The first test needs no open window. The
 * others open a gallery through the view fixture, call the frame's non-client mouse handlers
 * directly with screen points, and then read the frame's state, its pictures or the tip's
 * controls.
 */
#include "gallery/gallery_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The using-declaration makes PreCreateWindow public here, so the test can call it without
// creating a window.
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
  // FWS_ADDTOTITLE is set beforehand, so finding it clear afterwards shows that PreCreateWindow
  // removed it.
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
  // The left border's width also serves as the top border's height in the check of buttonY below.
  const int border = client.x - window.left;
  const int cy = GetSystemMetrics(SM_CYSIZE);
  EXPECT_EQ(f->buttonX, border + GetSystemMetrics(SM_CXSIZE) + 1);
  // A caption button height of 20 puts the button 2 pixels below the border; at 18 or less it sits
  // right at the border.
  EXPECT_EQ(f->buttonY, border + (cy > 18 ? (cy - 16) / 2 : 0));
  const QImage& nc = f->NonClientImage();
  EXPECT_EQ(nc.pixel(f->buttonX + 9, f->buttonY + 9), qRgb(0x40, 0x80, 0xC0)) << "the button face";
  EXPECT_EQ(nc.pixel(f->buttonX, f->buttonY), qRgb(255, 255, 255));

  int collects = 0;
  w.view->MapCommand(kGalleryCollectCommand, [&] { ++collects; });
  const POINT inside{window.left + f->buttonX + 19, window.top + f->buttonY + 19};
  // The hit code is HTCAPTION, for which a press would normally start moving the window, so the
  // frame has to take the press for its button first.
  f->OnNcLButtonDown(HTCAPTION, inside);
  EXPECT_EQ(f->buttonPressed, 1);
  RECT after;
  f->GetWindowRect(&after);
  EXPECT_EQ(after.left, window.left) << "the frame does not move";
  f->OnNcLButtonUp(HTCAPTION, inside);
  EXPECT_EQ(f->buttonPressed, 0);
  EXPECT_EQ(collects, 1);
  // Offsets 19 and 21 lie on either side of the button's right edge. The y offset of 5 is between
  // the button's top and the row that was hit before, so only x can cause the miss.
  const POINT outside{window.left + f->buttonX + 21, window.top + f->buttonY + 5};
  f->OnNcLButtonDown(HTCAPTION, outside);
  EXPECT_EQ(f->buttonPressed, 0);
  f->OnNcLButtonUp(HTCAPTION, outside);
  EXPECT_EQ(collects, 1);
}

}  // namespace

#include "gallery/gallery_tip_wnd.h"

namespace {

class GalleryFrameMinimized : public galview::ViewTest {};

TEST_F(GalleryFrameMinimized, TheIconIsTheFirstThumbnailAndARightClickShowsTheGallery) {
  // The tip windows must exist before App().galleryPopup is read, and both rounds of the loop
  // share them.
  ASSERT_NE(CreateGalleryTip(CreateGalleryTipShadow()), nullptr);
  auto* tip = dynamic_cast<CGalleryTipWnd*>(App().galleryPopup);
  struct Case {
    int clips;
    bool thumbnail;
  };
  // Two clips give the icon a thumbnail; a single clip does not.
  for (const Case c : {Case{2, true}, Case{1, false}}) {
    std::vector<galview::ClipSpec> clips;
    for (int i = 0; i < c.clips; ++i) clips.emplace_back("m" + std::to_string(i) + ".bmp", 201, RGB(30, 160, 90));
    galview::Window& w = Open(MakeGallery("m" + std::to_string(c.clips) + ".gy", clips));
    w.frame->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(w.frame->IsIconic());
    // What the frame paints into its 32 x 32 client when it is minimized is its icon's picture.
    const QImage* icon = w.frame->BackingImage();
    ASSERT_EQ(icon->width(), 32);
    // The colour is copied out before messages are pumped, so later painting cannot change what is
    // compared.
    const QRgb centre = icon->pixel(16, 16);
    PumpWaitingMessages();
    EXPECT_EQ(centre == qRgb(30, 160, 90), c.thumbnail) << c.clips << " clips";

    w.frame->OnNcRButtonDown(HTCAPTION, POINT{300, 300});
    PumpWaitingMessages();
    ASSERT_TRUE(tip->IsWindowVisible());
    tip->Invalidate(TRUE);
    tip->UpdateWindow();
    EXPECT_EQ(tip->GetDlgItemText(kTipTypeName), "Gallery File");
    EXPECT_EQ(tip->GetDlgItemText(kTipFirstLabel), "Entries:");
    EXPECT_EQ(tip->GetDlgItemText(kTipFirstLine), std::to_string(c.clips));
    EXPECT_EQ(tip->GetDlgItemText(kTipSecondLine), "Medium(75 x 75)");
    EXPECT_FALSE(tip->GetDlgItem(kTipCheckInLabel)->IsWindowVisible());
    // Hides the tip before the next round, whose visibility check would otherwise pass on the old
    // one.
    tip->Dismiss();
    Close(w);
  }
  DestroyGalleryTips();
}

}  // namespace
