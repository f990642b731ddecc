// The clips' cached bitmaps: copies, missing sources, and the rebuilds after scale and scroll.
#include <gtest/gtest.h>

#include <map>

#include "model/event_store.h"
#include "model/view_services.h"
#include "platform/gdi/dc.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// Outlives each test, so SetUp clears it. Looking up a clip that was never made adds it with 0,
// which is what the checks for "not made" compare with.
std::map<const TimelineEvent*, int> made;  // waveforms made per clip, by the stand-in below

// Puts a bitmap without pixels into the slot of the channel (0 left, otherwise right), so the
// tests can check only whether and how often a waveform was made, not how it looks.
int FakeWaveform(CTestDoc*, CDC*, TimelineEvent* clip, int channel) {
  ++made[clip];
  (channel == 0 ? clip->leftWave : clip->rightWave) = std::make_shared<CBitmap>();
  return 1;
}

class ClipBitmapsTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    made.clear();
    ViewServices().drawClipWaveform = &FakeWaveform;
    doc = MakeDoc("VXVA");
    FindTrackHead(doc->eventList, 4)->viewStatus = 3;
    view = OpenView(doc);
  }
  void TearDown() override {
    // The hook is shared by the whole program; left in place it would draw fake waveforms in later
    // tests.
    ViewServices().drawClipWaveform = nullptr;
    TimelineViewTest::TearDown();
  }
  // The file exists but holds only four bytes, which is enough for tests that look for a missing
  // source. Its name comes from the start time, so clips with different starts have different
  // files.
  TimelineEvent* AudioClip(std::int32_t start, std::int32_t end) {
    TimelineEvent* c = AddTestClip(doc->eventList, 4, start, end, dir.write("a" + std::to_string(start) + ".wav", "RIFF").c_str());
    c->mediaType = 301;
    return c;
  }
  TempDir dir;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(ClipBitmapsTest, ACopyHasItsOwnPixels) {
  auto source = std::make_shared<CBitmap>();
  ASSERT_TRUE(source->LoadBitmap(164));
  std::shared_ptr<CBitmap> copy = DuplicateBitmapFor(view, source);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy.get(), source.get());
  EXPECT_EQ(copy->GetSize().cx, source->GetSize().cx);
  EXPECT_EQ(copy->GetSize().cy, source->GetSize().cy);
  CDC a, b;
  ASSERT_TRUE(a.CreateCompatibleDC(nullptr));
  ASSERT_TRUE(b.CreateCompatibleDC(nullptr));
  a.SelectObject(source.get());
  b.SelectObject(copy.get());
  for (int y = 0; y < source->GetSize().cy; ++y) {
    for (int x = 0; x < source->GetSize().cx; ++x) ASSERT_EQ(b.GetPixel(x, y), a.GetPixel(x, y)) << x << "," << y;
  }
  b.SetPixel(0, 0, RGB(1, 2, 3));
  EXPECT_NE(a.GetPixel(0, 0), RGB(1, 2, 3)) << "the pixels are not shared";
  EXPECT_EQ(DuplicateBitmapFor(view, nullptr), nullptr);
}

TEST_F(ClipBitmapsTest, AClipWhoseSourceIsGoneIsLeftForThePaintToRemove) {
  TimelineEvent* clip = AudioClip(1000, 3000);
  std::remove(clip->fileInfo.path.c_str());
  view->UpdateWindow();
  EXPECT_EQ(BuildClipBitmaps(view, clip), 0);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  EXPECT_EQ(FindTrackHead(doc->eventList, 4)->trackNext, clip) << "still in the list for its callers";
  EXPECT_EQ(made[clip], 0);
}

TEST_F(ClipBitmapsTest, AScaleChangeRemakesTheVisibleWaveformsAndDropsTheOthers) {
  TimelineEvent* near = AudioClip(1000, 3000);
  TimelineEvent* far = AudioClip(600000, 700000);
  // Given a bitmap beforehand, so that the null pointer checked below shows it was dropped and not
  // merely never made.
  far->leftWave = std::make_shared<CBitmap>();
  rebuild_all_ddb(view, 0);
  EXPECT_NE(near->leftWave, nullptr);
  EXPECT_EQ(near->rightWave, nullptr) << "mono audio has no second row";
  EXPECT_EQ(far->leftWave, nullptr) << "off the screen";
  EXPECT_EQ(made[far], 0);
  // Time 0 is at x 70 and a pixel is 25 ms, so 1000 ms lies 40 px further right.
  EXPECT_EQ(near->viewRect.left, 70 + 40);
}

TEST_F(ClipBitmapsTest, AScrollRebuildsOnlyAClipThatNowCrossesOneEdge) {
  TimelineEvent* clip = AudioClip(1000, 3000);  // x 110 .. 190
  BuildClipBitmaps(view, clip);
  clip->reverse = 0;
  // BuildClipBitmaps has already counted a waveform; from here on the counts belong to the scrolls
  // alone.
  made.clear();
  RECT client;
  view->GetClientRect(&client);
  ShiftClipRect(view, -10, clip);  // 100 .. 180: inside
  EXPECT_EQ(made[clip], 0);
  ShiftClipRect(view, -60, clip);  // 40 .. 120: over the left edge
  EXPECT_EQ(made[clip], 1);
  made.clear();
  clip->viewRect.left = 0;
  clip->viewRect.right = static_cast<std::int16_t>(client.right + 100);
  ShiftClipRect(view, 0, clip);
  EXPECT_EQ(made[clip], 0) << "over both edges: not rebuilt";
  clip->reverse = 1;
  clip->viewRect.left = 40;
  clip->viewRect.right = 120;
  // The same 40 .. 120 that caused a rebuild above; only reverse differs, so it alone holds the
  // rebuild back.
  ShiftClipRect(view, 0, clip);
  EXPECT_EQ(made[clip], 0) << "a clip wholly in its window is never rebuilt by a scroll";
}

}  // namespace
