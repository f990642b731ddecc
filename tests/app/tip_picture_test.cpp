// The tip window's picture modes: the timeline's preview frame above the text.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "app/tip_wnd.h"
#include "model/preview_media.h"
#include "model/timeline_event.h"
#include "platform/gdi/draw_dib.h"
#include "tests/model/event_chain_check.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"

namespace {

// Each test gets a document with an open view and a created tip window; the tests that need a
// picture open a preview on the document and read the painted pixels back.
class TipPictureTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    // The preview handles its drawing context as an untyped pointer, so this pair of functions
    // opens a DrawDib context and casts it back to close it.
    SetPreviewDrawHooks([]() -> void* { return DrawDibOpen(); },
                        [](void* context) { DrawDibClose(static_cast<HDRAWDIB>(context)); });
    doc = MakeDoc("VXVA");
    view = OpenView(doc);
    ASSERT_TRUE(tip.Create());
  }
  void TearDown() override {
    // The preview is closed while the hooks from SetUp are still installed and before the base
    // class tears down; the hooks are taken out only after that.
    ClosePreviewMedia(doc);
    tip.DestroyWindow();
    SetPreviewDrawHooks(nullptr, nullptr);
    TimelineViewTest::TearDown();
  }
  // The tip shown in the mode; its client pixels.
  QImage Show(WORD mode) {
    tip.mode = mode;
    POINT at{100, 100};
    tip.ShowTip(&at, "00:00:00:04");
    // Invalidate and UpdateWindow force the paint to happen now, without a message loop. The copy
    // keeps the returned pixels apart from the window's image, which the next call paints over.
    tip.Invalidate(TRUE);
    tip.UpdateWindow();
    return tip.BackingImage()->copy();
  }
  static QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

  TempDir dir;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
  CTipWnd tip;
};

TEST_F(TipPictureTest, AnAviPreviewShowsItsFrameAboveTheText) {
  ASSERT_EQ(mediafix::WriteAvi(dir.file("m.avi"), 8, 8, 10, 30, 1), "");
  // Ten frames at 30 a second last 333 ms, which is the clip's length here and its playOut below.
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 0, 333, dir.file("m.avi").c_str());
  clip->mediaType = kMediaAvi;
  auto* h = static_cast<VideoFileHeader*>(NewMediaHeader(clip, sizeof(VideoFileHeader)));
  h->main.streams = 1;
  h->main.scale = h->video.scale = 1;
  h->main.rate = h->video.rate = 30;
  h->main.length = h->video.length = 10;
  clip->playOut = 333;
  clip->speed = 100;
  ASSERT_TRUE(OpenPreviewMedia(clip, doc));
  doc->previewFrame = 4;  // every byte of frame 4 is 5
  const QImage image = Show(101);
  const int width = image.width();
  // The picture is 4:3 inside a border one pixel wide on each side: a window 162 wide would have a
  // picture 160 wide and 120 high.
  const int pictureHeight = (width - 2) * 3 / 4;
  EXPECT_EQ(At(image, width / 2, pictureHeight / 2), QColor(5, 5, 5));
  // A point near the lower left corner shows that the picture fills its band and not just the
  // middle.
  EXPECT_EQ(At(image, 2, pictureHeight - 1), QColor(5, 5, 5));
  EXPECT_EQ(At(image, 2, pictureHeight + 2), QColor(255, 255, 128)) << "the band below the picture";
  int ink = 0;
  // Every pixel inside the border and below the picture that is not the background colour counts
  // as text.
  for (int y = pictureHeight + 1; y < image.height() - 1; ++y) {
    for (int x = 1; x < width - 1; ++x) ink += At(image, x, y) != QColor(255, 255, 128) ? 1 : 0;
  }
  EXPECT_GT(ink, 0) << "the text below the picture";
}

TEST_F(TipPictureTest, AStillPreviewKeepsItsTopAtTheTop) {
  QImage picture(16, 12, QImage::Format_RGB32);
  // The upper six rows become red and the lower six stay blue, so a picture drawn upside down
  // would swap the two colours checked below. Bitmap rows are commonly stored bottom-up, which
  // makes that an easy slip.
  picture.fill(QColor(0, 0, 255));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 16; ++x) picture.setPixel(x, y, qRgb(255, 0, 0));
  }
  ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("s.bmp")), "BMP"));
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 0, 1000, dir.file("s.bmp").c_str());
  clip->mediaType = kMediaBmp;
  ASSERT_TRUE(OpenPreviewMedia(clip, doc));
  const QImage image = Show(kMediaBmp);
  const int pictureHeight = (image.width() - 2) * 3 / 4;
  EXPECT_EQ(At(image, image.width() / 2, 4), QColor(255, 0, 0));
  EXPECT_EQ(At(image, image.width() / 2, pictureHeight - 3), QColor(0, 0, 255));
}

TEST_F(TipPictureTest, AnFlcPreviewShowsTheFrameOfItsNumber) {
  // Six frames of 33 ms each give the 198 ms of playOut; the rate of 1000 over the scale of 33
  // states the same speed in the header.
  const std::string path = dir.write("a.flc", mediafix::FlcBytes(8, 8, 6, 33));
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 0, 200, path.c_str());
  clip->mediaType = kMediaFlc;
  auto* h = static_cast<VideoFileHeader*>(NewMediaHeader(clip, sizeof(VideoFileHeader)));
  h->main.scale = h->video.scale = 33;
  h->main.rate = h->video.rate = 1000;
  h->main.length = h->video.length = 6;
  clip->playOut = 198;
  clip->speed = 100;
  ASSERT_TRUE(OpenPreviewMedia(clip, doc));
  QColor shown[2];
  for (int i = 0; i < 2; ++i) {
    doc->previewFrame = 2 + i;
    const QImage image = Show(kMediaFlc);
    shown[i] = At(image, image.width() / 2, 10);
    // Without this check two frames that were not drawn could not be told from a drawing fault, as
    // both would show the yellow band.
    EXPECT_NE(shown[i], QColor(255, 255, 128)) << "a picture is drawn";
  }
  EXPECT_NE(shown[0], shown[1]) << "frames 2 and 3 differ";
}

TEST_F(TipPictureTest, WithoutAPreviewThePictureBandStaysYellow) {
  // The clip list is left empty and no preview is opened, so a picture mode has nothing to draw.
  const QImage image = Show(101);
  EXPECT_EQ(At(image, image.width() / 2, 10), QColor(255, 255, 128));
  // A text mode never draws a picture either.
  EXPECT_EQ(At(Show(0), 3, 3), QColor(255, 255, 128));
}

}  // namespace
