// The clip pop-up: its placement on the desktop, its texts and colours, its shadow and how it goes.
#include <gtest/gtest.h>

#include <QPalette>
#include <QWidget>

#include "gallery/gallery_tip_wnd.h"
#include "gallery/gallery_view.h"
#include "tests/gallery/gallery_view_fixture.h"

namespace {

// Checks the placement arithmetic of the gallery pop-up on its own, then drives a real pop-up
// through a gallery view. The fixture adds the tip and its shadow to the window set-up it
// inherits, so they are created after that set-up and destroyed before its teardown. Right clicks
// go to the view as messages whose point is packed with y in the high word and x in the low word.
// The results are read back from the tip's controls, their palettes, the two window rectangles and
// the mouse capture.
LPARAM PointParam(int x, int y) { return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | (x & 0xFFFF)); }

TEST(GalleryPopupPlacement, KeptInsideTheDesktop) {
  struct Case {
    const char* what;
    POINT click;
    POINT at;
  };
  const RECT desktop{0, 0, 1024, 768};
  const SIZE size{260, 170};
  // The pop-up is centred on the click and starts 2 below it: 500 - 260 / 2 = 370 and 300 + 2 =
  // 302. At x = 1000 it would end at 870 + 260 = 1130, past 1024, so it is pushed back to 758.
  const Case cases[] = {
      {"free", {500, 300}, {370, 302}},
      {"near the right edge", {1000, 300}, {1024 - 260 - 6, 302}},
      {"near the left edge", {20, 300}, {6, 302}},
      {"near the bottom", {500, 700}, {370, 768 - 170 - 10}},
      {"near the top", {500, -40}, {370, 2}},
  };
  for (const Case& c : cases) {
    const POINT at = PlaceGalleryPopup(c.click, size, desktop);
    EXPECT_EQ(at.x, c.at.x) << c.what;
    EXPECT_EQ(at.y, c.at.y) << c.what;
  }
}

class GalleryPopup : public galview::ViewTest {
 protected:
  void SetUp() override {
    galview::ViewTest::SetUp();
    ASSERT_NE(CreateGalleryTip(CreateGalleryTipShadow()), nullptr);
    tip = dynamic_cast<CGalleryTipWnd*>(App().galleryPopup);
    ASSERT_NE(tip, nullptr);
  }
  void TearDown() override {
    DestroyGalleryTips();
    galview::ViewTest::TearDown();
  }
  QColor TextColour(int id) const { return tip->GetDlgItem(id)->GetWidget()->palette().color(QPalette::WindowText); }
  QColor Background(int id) const { return tip->GetDlgItem(id)->GetWidget()->palette().color(QPalette::Window); }
  CGalleryTipWnd* tip = nullptr;
};

TEST_F(GalleryPopup, ARightClickShowsTheClipAndAnyPressHidesIt) {
  std::vector<galview::ClipSpec> clips = {galview::ClipSpec("here.bmp"), galview::ClipSpec("gone.bmp", 201, 0, false)};
  clips[0].description = "Two words";
  galview::Window& w = Open(MakeGallery("g.gy", clips));
  CGalleryView* v = w.view;
  // A paint has to come first: it is what finds the second clip's file missing, which the grey
  // path text depends on.
  Paint(v);
  struct Case {
    int index;
    std::string path;
    QColor pathColour;
  };
  const Case cases[] = {
      {0, dir.path() + "/here.bmp", QColor(0, 0, 255)},
      {1, dir.path() + "/gone.bmp(Not Accessible)", QColor(192, 192, 192)},
  };
  for (const Case& c : cases) {
    const POINT at = OnName(v, c.index);
    v->SendMessage(WM_RBUTTONDOWN, 0, PointParam(at.x, at.y));
    PumpWaitingMessages();
    EXPECT_EQ(v->popupIndex, c.index);
    ASSERT_TRUE(tip->IsWindowVisible());
    ASSERT_TRUE(App().galleryPopupShadow->IsWindowVisible());
    // The texts, colours and label visibility are read after a forced paint, so that they belong
    // to the clip just clicked.
    tip->Invalidate(TRUE);
    tip->UpdateWindow();
    PumpWaitingMessages();
    std::string upper = c.path;
    // toupper needs a value in the unsigned char range; a negative char would be undefined.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(tip->GetDlgItemText(kTipPath), upper);
    EXPECT_EQ(tip->GetDlgItemText(kTipTypeName), "BMP File");
    EXPECT_EQ(tip->GetDlgItemText(kTipFirstLabel), "Image:");
    if (c.index == 0) {
      EXPECT_EQ(tip->GetDlgItemText(kTipDescription), "Two words");
    }
    EXPECT_TRUE(tip->GetDlgItem(kTipCheckInLabel)->IsWindowVisible());
    EXPECT_EQ(TextColour(kTipPath), c.pathColour);
    EXPECT_EQ(Background(kTipTitle), QColor(255, 255, 192));
    RECT a, s;
    tip->GetWindowRect(&a);
    App().galleryPopupShadow->GetWindowRect(&s);
    EXPECT_EQ(s.left - a.left, 6);
    EXPECT_EQ(s.top - a.top, 6);
    // With the capture on the tip, a press anywhere reaches it; that press hides both windows and
    // gives the capture back.
    EXPECT_EQ(CWnd::GetCapture(), tip);
    tip->SendMessage(WM_LBUTTONDOWN, 0, 0);
    PumpWaitingMessages();
    EXPECT_FALSE(tip->IsWindowVisible());
    EXPECT_FALSE(App().galleryPopupShadow->IsWindowVisible());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
  }
  RECT client;
  v->GetClientRect(&client);
  // The corner of the client area lies outside both clips, so this right click has no clip to
  // show.
  v->SendMessage(WM_RBUTTONDOWN, 0, PointParam(client.right - 2, client.bottom - 2));
  EXPECT_EQ(v->popupIndex, -1);
  EXPECT_FALSE(tip->IsWindowVisible());
}

TEST_F(GalleryPopup, AGalleryFileHidesTheDateLabels) {
  tip->texts.typeName = "Gallery File";
  tip->ShowWindow(SW_SHOW);
  tip->Invalidate(TRUE);
  tip->UpdateWindow();
  EXPECT_FALSE(tip->GetDlgItem(kTipCheckInLabel)->IsWindowVisible());
  EXPECT_FALSE(tip->GetDlgItem(kTipFileDateLabel)->IsWindowVisible());
  // IDCANCEL is the command the ESC key gives in a dialog.
  tip->SendMessage(WM_COMMAND, IDCANCEL);
  PumpWaitingMessages();
  EXPECT_FALSE(tip->IsWindowVisible());
  EXPECT_TRUE(tip->IsCreated()) << "ESC hides the pop-up and keeps it";
}

}  // namespace
