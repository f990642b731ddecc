// The in-cell preview: frames of a movie drawn in its cell at each tick, image sequences cycled,
// and every way it stops.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "gallery/gallery_add.h"
#include "gallery/gallery_view.h"
#include "platform/gdi/dc.h"
#include "platform/maker/media_headers.h"
#include "platform/win/clocks.h"
#include "tests/gallery/gallery_media.h"
#include "tests/imaging/flic_fixture.h"
#include "tests/gallery/gallery_view_fixture.h"

namespace {

// Runs the view on a manual clock, so preview frames advance only when a test calls Tick and the
// results do not depend on the machine's speed.
class GalleryPreview : public galview::ViewTest {
 protected:
  void SetUp() override {
    galview::ViewTest::SetUp();
    clocktest::UseManualClock(true);
  }
  void TearDown() override {
    clocktest::UseManualClock(false);
    galview::ViewTest::TearDown();
  }
  // Advances the clock by one preview period, then pumps the messages so that the view handles the
  // timer before the test looks at it.
  void Tick() {
    clocktest::Advance(kGalleryPreviewPeriodMs);
    PumpWaitingMessages();
  }
  // A gallery holding the movie (added as the program adds it).
  galview::Window& GalleryWith(const std::string& media) {
    // The movie lands at position 1, behind first.bmp. The eight stills added after it make the
    // list long enough to scroll the movie's cell out of view.
    std::vector<galview::ClipSpec> clips = {galview::ClipSpec("first.bmp")};
    const std::string path = MakeGallery("g.gy", clips);
    galview::Window& w = Open(path);
    {
      GalleryAddBatch batch(w.gallery.root, w.gallery.file);
      EXPECT_EQ(batch.Add(media), kAddDone);
      for (int i = 0; i < 8; ++i) {
        const std::string still = dir.file("after" + std::to_string(i) + ".bmp");
        EXPECT_TRUE(galmedia::WriteBmp(still, 16, 12));
        EXPECT_EQ(batch.Add(still), kAddDone);
      }
      EXPECT_EQ(batch.Finish(), 1);
    }
    // The batch works on the gallery's list and file, not through the view, so the view has to be
    // told before its cells can be painted and clicked.
    w.view->OnUpdate(nullptr, 0, nullptr);
    Paint(w.view);
    return w;
  }
  // A stop must clear all three. A clip that is set while previewRunning is 0 is a different
  // state, in which the preview is still trying to open its file.
  static bool Stopped(CGalleryView* v) { return v->previewClip == nullptr && v->previewRunning == 0 && v->previewGetter == nullptr; }
};

// Frame n of the movie in ffmpeg's own decode, drawn as the preview draws, over a copy of the
// window's picture.
QImage Reference(const QImage& window, const std::string& raw, int w, int h, const RECT& at) {
  std::ifstream in(raw, std::ios::binary);
  const std::string rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int stride = (w * 3 + 3) & ~3;
  std::vector<std::uint8_t> dib(40 + static_cast<std::size_t>(stride) * h, 0);
  BITMAPINFOHEADER bi{};
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  std::memcpy(dib.data(), &bi, sizeof bi);
  // ffmpeg writes rows from the top down as red, green, blue, while the bitmap needs them from the
  // bottom up as blue, green, red. For a height of 48, row 0 goes to row 47, and 2 - k swaps the
  // colours.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        dib[40 + static_cast<std::size_t>(h - 1 - y) * stride + 3 * x + k] =
            static_cast<std::uint8_t>(rgb[(static_cast<std::size_t>(y) * w + x) * 3 + (2 - k)]);
  QImage out = window.copy();
  CDC dc(&out);
  HDRAWDIB dd = DrawDibOpen();
  const int dw = at.right - at.left, dh = at.bottom - at.top;
  // Scaling with the same halftone setting as the preview leaves the decoded frame as the main
  // thing that can differ. DDF_SAME_DRAW below reuses the parameters set here.
  DrawDibBegin(dd, &dc, dw, dh, &bi, w, h, DDF_HALFTONE);
  DrawDibDraw(dd, &dc, at.left, at.top, dw, dh, reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), dib.data() + 40, 0, 0,
              -1, -1, DDF_SAME_DRAW);
  DrawDibEnd(dd);
  DrawDibClose(dd);
  return out;
}

// Mean absolute difference per colour channel, on a scale of 0 to 255. The right and bottom edges
// are excluded.
double MeanError(const QImage& a, const QImage& b, const RECT& r) {
  double sum = 0;
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      n += 3;
    }
  // An empty rectangle returns a huge error, so a check for a small error cannot pass without
  // comparing a pixel.
  return n == 0 ? 1e9 : sum / n;
}

TEST_F(GalleryPreview, AMovieShowsItsFramesInItsCellAndEveryStopEndsIt) {
  if (!galmedia::Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string movie = dir.file("count.avi");
  // Raw video stores the frames without loss, so the preview and ffmpeg's own decode start from
  // the same pixels.
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=15 -frames:v 30 "
                         "-c:v rawvideo -pix_fmt bgr24 '" + movie + "'").c_str()), 0);
  galview::Window& w = GalleryWith(movie);
  CGalleryView* v = w.view;

  // The name strip and Detail Text start nothing.
  Click(v, OnName(v, 1));
  EXPECT_EQ(v->previewClip, nullptr);
  Click(v, OnPicture(v, 1));
  ASSERT_NE(v->previewClip, nullptr);
  const RECT at = v->PreviewDrawRect(1);
  // The click only starts the preview and the first tick draws frame 0, so after k ticks frame k -
  // 1 is showing. Ticks 2 and 3 are run but not compared.
  for (int k = 1; k <= 4; ++k) {
    Tick();
    if (k != 1 && k != 4) continue;
    const std::string raw = dir.file("frame.raw");
    // The comma inside eq() is escaped because ffmpeg would otherwise take it as the separator
    // between two filters.
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + movie + "' -vf 'select=eq(n\\," + std::to_string(k - 1) +
                           ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'").c_str()), 0);
    const QImage& shown = *v->BackingImage();
    const QImage expected = Reference(shown, raw, 64, 48, at);
    EXPECT_LT(MeanError(shown, expected, at), 3.0) << "after " << k << " ticks: frame " << k - 1;
    // Comparing with frame 20 shows that the limit of 3.0 can tell frames apart, so the match
    // above means something.
    if (k == 4) {
      const std::string other = dir.file("other.raw");
      ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + movie + "' -vf 'select=eq(n\\,20)' -frames:v 1 "
                             "-f rawvideo -pix_fmt rgb24 '" + other + "'").c_str()), 0);
      EXPECT_GT(MeanError(shown, Reference(shown, other, 64, 48, at), at), 3.0) << "a different frame differs";
    }
  }
  EXPECT_EQ(v->previewRunning, 1);
  EXPECT_NE(v->previewGetter, nullptr);

  // One way to end a preview: the display mode it is tried in and the action that should stop it.
  struct Stop {
    const char* what;
    std::int16_t mode;
    std::function<void()> run;
  };
  const Stop stops[] = {
      {"a press", kGalleryThumbnailOnly, [&] {
         Mouse(v, QEvent::MouseButtonPress, OnName(v, 0));
         // No release follows this press, so the drag it arms is cleared by hand and does not
         // reach the next round.
         v->dragArmed = 0;
       }},
      {"a double click", kGalleryThumbnailOnly, [&] { Mouse(v, QEvent::MouseButtonDblClick, OnPicture(v, 1)); }},
      {"focus loss", kGalleryThumbnailOnly, [&] { v->SendMessage(WM_KILLFOCUS); }},
      {"the cell scrolled out", kGalleryThumbnailAndDetail, [&] {
         v->SendMessage(WM_VSCROLL, static_cast<WPARAM>(SB_BOTTOM));
       }},
  };
  for (const Stop& s : stops) {
    // Each round sets the mode, scrolls to the top and starts the preview afresh, because the
    // round before stopped it. The ASSERT on previewRunning makes sure there is something to stop.
    v->displayMode = s.mode;
    v->OnUpdate(nullptr, 0, nullptr);
    v->ScrollToPosition(POINT{0, 0});
    Paint(v);
    Click(v, OnPicture(v, 1));
    Tick();
    ASSERT_EQ(v->previewRunning, 1) << s.what;
    s.run();
    EXPECT_TRUE(Stopped(v)) << s.what;
    const QImage before = v->BackingImage()->copy();
    // Another period passes after the stop, so a timer left running would show up as a restarted
    // preview.
    Tick();
    EXPECT_TRUE(Stopped(v)) << s.what << ": no tick after the stop";
  }
  v->displayMode = kGalleryDetailText;
  v->OnUpdate(nullptr, 0, nullptr);
  Click(v, OnPicture(v, 1));
  EXPECT_EQ(v->previewClip, nullptr) << "no preview in Detail Text";
}

TEST_F(GalleryPreview, ASequenceOfSingleFieldsCyclesThroughTwiceItsFrames) {
  ImageSequenceHeader sequence;
  sequence.fieldMode = 3;
  sequence.frameCount = 3;
  sequence.framesPerSecond = 15;
  galview::ClipSpec clip("shot0001.bmp", 501);
  // The header's bytes are stored in the clip's media header area, where the view finds the
  // sequence's frame count and field mode.
  clip.mediaHeader.assign(reinterpret_cast<const std::uint8_t*>(&sequence),
                          reinterpret_cast<const std::uint8_t*>(&sequence) + sizeof sequence);
  galview::Window& w = Open(MakeGallery("g.gy", {clip}));
  CGalleryView* v = w.view;
  Paint(v);
  Click(v, OnPicture(v, 0));
  // The clip drawn in cell 0 is the root's second child, not its first.
  ASSERT_EQ(v->previewClip, w.gallery.root->firstChild->next);
  std::vector<int> frames;
  for (int k = 0; k < 8; ++k) {
    Tick();
    frames.push_back(v->previewFrame);
  }
  // Three frames of two fields give positions 0 to 5. The first tick moves to 1, the sixth wraps
  // to 0, and the count goes on although no image can be loaded.
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2})) << "files that do not load draw nothing and it goes on";
  Close(w);
}

TEST_F(GalleryPreview, AnAnimationLoopsAfterItsLastFrame) {
  using namespace flicfix;
  const int w = 32, h = 24;
  auto solid = [&](BYTE index) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<std::size_t>(w) * h, index);
    return p;
  };
  ColorPacket palette;
  palette.entries = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Only the first frame carries the palette, so the green and blue frames come out right only if
  // the player keeps it from frame to frame.
  const Bytes frames[] = {Frame({ColorChunk(4, {palette}), ByteRunChunk(solid(1))}), Frame({ByteRunChunk(solid(2))}),
                          Frame({ByteRunChunk(solid(3))})};
  FileSpec spec;
  spec.width = w;
  spec.height = h;
  spec.speed = 66;
  galview::ClipSpec clip("anim.flc", 103, RGB(9, 9, 9), true, 32, 24);
  galview::Window& win = Open(MakeGallery("g.gy", {clip}));
  // Written after MakeGallery, so the animation is what the clip's path holds when the click
  // starts the preview.
  dir.write("anim.flc", AsString(FlicFile(spec, {frames[0], frames[1], frames[2]})));
  CGalleryView* v = win.view;
  Paint(v);
  Click(v, OnPicture(v, 0));
  const RECT at = v->PreviewDrawRect(0);
  const QRgb expected[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  // Seven ticks go through the three frames twice and then show red again, so the step from last
  // to first is checked two times.
  for (int k = 0; k < 7; ++k) {
    Tick();
    EXPECT_EQ(v->BackingImage()->pixel((at.left + at.right) / 2, (at.top + at.bottom) / 2), expected[k % 3])
        << "tick " << k + 1;
  }
}

TEST_F(GalleryPreview, AMissingMovieDrawsNothingAndKeepsTrying) {
  galview::Window& w = Open(MakeGallery("g.gy", {galview::ClipSpec("gone.avi", 101, RGB(9, 9, 9), false)}));
  CGalleryView* v = w.view;
  Paint(v);
  Click(v, OnPicture(v, 0));
  // Taken after the click, so the selection it draws is already in the picture and any later
  // difference would come from the ticks.
  const QImage before = v->BackingImage()->copy();
  for (int k = 0; k < 3; ++k) Tick();
  // A file that cannot be opened does not count as a stop: the clip stays set while previewRunning
  // stays 0.
  EXPECT_EQ(v->previewClip, w.gallery.root->firstChild->next) << "still trying";
  EXPECT_EQ(v->previewRunning, 0);
  EXPECT_EQ(*v->BackingImage(), before);
}

}  // namespace
