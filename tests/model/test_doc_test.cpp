/*
 * Pins down the state of a CTestDoc from construction through layout to destruction. The layout
 * cases write trackSize, timeScale, timeBase or border directly and then call UpdateLayoutValues,
 * which derives the widths, heights, tick counts and scroll values from them. The scroll cases go
 * one step further: they overwrite the derived timelineWidth and run CalcHScrollRange by itself.
 * The ownership cases attach allocated structures to a document, destroy it, and compare
 * memtest::LiveBlocks with a count taken beforehand.
 */
#include "model/test_doc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/gallery_entry.h"
#include "model/movie_ranges.h"
#include "platform/win/global_memory.h"

namespace {

// One row of the defaults table. The getter returns double so that members of different integer
// types fit one table; a double holds every 32-bit integer exactly, so the equality check loses
// nothing.
struct Field {
  const char* name;
  std::function<double(const CTestDoc&)> get;
  double want;
};

// Several defaults depend on each other, so changing one means recomputing the rest. 1200000 ms at
// 1000 ms per unit gives unitCount 1200; 1200 * 40 pixels plus margin 5 and headerWidth 65 gives
// timelineWidth 48070; 48070 / 120 gives scrollRange 400; nine tracks of 34 pixels give
// tracksHeight 306.
TEST(TestDocTest, ConstructorDefaults) {
  const CTestDoc d;
  const Field fields[] = {
      {"dragOutside", [](const CTestDoc& x) { return x.dragOutside; }, 0},
      {"snapToClipEdge", [](const CTestDoc& x) { return x.snapToClipEdge; }, 1},
      {"projectFlag", [](const CTestDoc& x) { return x.projectFlag; }, 0},
      {"snapToIndex", [](const CTestDoc& x) { return x.snapToIndex; }, 1},
      {"galleryWritable", [](const CTestDoc& x) { return x.galleryWritable; }, 0},
      {"clipDisplayMode", [](const CTestDoc& x) { return x.clipDisplayMode; }, 2},
      {"saveBeforeMovie", [](const CTestDoc& x) { return x.saveBeforeMovie; }, 0},
      {"warnTransitionDelete", [](const CTestDoc& x) { return x.warnTransitionDelete; }, 0},
      {"margin", [](const CTestDoc& x) { return x.margin; }, 5},
      {"rulerHeight", [](const CTestDoc& x) { return x.rulerHeight; }, 17},
      {"barHeight", [](const CTestDoc& x) { return x.barHeight; }, 10},
      {"headerWidth", [](const CTestDoc& x) { return x.headerWidth; }, 65},
      {"majorTick", [](const CTestDoc& x) { return x.majorTick; }, 6},
      {"minorTick", [](const CTestDoc& x) { return x.minorTick; }, 3},
      {"duration", [](const CTestDoc& x) { return x.duration; }, 1200000},
      {"timelineWidth", [](const CTestDoc& x) { return x.timelineWidth; }, 48070},
      {"scrollOffset", [](const CTestDoc& x) { return x.scrollOffset; }, 0},
      {"scrollExtent", [](const CTestDoc& x) { return x.scrollExtent; }, 0},
      {"unitCount", [](const CTestDoc& x) { return x.unitCount; }, 1200},
      {"scrollPos", [](const CTestDoc& x) { return x.scrollPos; }, 0},
      {"previewImage", [](const CTestDoc& x) { return x.previewImage; }, -1},
      {"unitWidth", [](const CTestDoc& x) { return x.unitWidth; }, 40},
      {"trackSize", [](const CTestDoc& x) { return x.trackSize; }, 2},
      {"timeScale", [](const CTestDoc& x) { return x.timeScale; }, 3},
      {"ticksPerUnit", [](const CTestDoc& x) { return x.ticksPerUnit; }, 1},
      {"selectedCount", [](const CTestDoc& x) { return x.selectedCount; }, 0},
      {"border", [](const CTestDoc& x) { return x.border; }, 1},
      {"trackCount", [](const CTestDoc& x) { return x.trackCount; }, 9},
      {"tracksHeight", [](const CTestDoc& x) { return x.tracksHeight; }, 306},
      {"scrollStep", [](const CTestDoc& x) { return x.scrollStep; }, 120},
      {"scrollUnitWidth", [](const CTestDoc& x) { return x.scrollUnitWidth; }, 40},
      {"scrollRange", [](const CTestDoc& x) { return x.scrollRange; }, 400},
      {"viewOrigin", [](const CTestDoc& x) { return x.viewOrigin; }, 0},
      {"playIn", [](const CTestDoc& x) { return x.playIn; }, 1000},
      {"playOut", [](const CTestDoc& x) { return x.playOut; }, 3000},
      {"rangeStart", [](const CTestDoc& x) { return x.rangeStart; }, 0},
      {"rangeEnd", [](const CTestDoc& x) { return x.rangeEnd; }, 0},
      {"gapTime", [](const CTestDoc& x) { return x.gapTime; }, -1},
      {"currentTime", [](const CTestDoc& x) { return x.currentTime; }, 1000},
      {"previewRangeOn", [](const CTestDoc& x) { return x.previewRangeOn; }, 0},
      {"previewRangeStart", [](const CTestDoc& x) { return x.previewRangeStart; }, 0},
      {"previewRangeEnd", [](const CTestDoc& x) { return x.previewRangeEnd; }, 0},
      {"timeBase", [](const CTestDoc& x) { return x.timeBase; }, 30},
      {"storyboardRange", [](const CTestDoc& x) { return x.storyboardRange; }, 0},
      {"storyboardCapture", [](const CTestDoc& x) { return x.storyboardCapture; }, 0},
      {"previewFrame", [](const CTestDoc& x) { return x.previewFrame; }, 0},
      {"timerCounter", [](const CTestDoc& x) { return x.timerCounter; }, 0},
      {"showMiniatures", [](const CTestDoc& x) { return x.showMiniatures; }, 1},
      {"previewKind", [](const CTestDoc& x) { return x.previewKind; }, 0},
  };
  // The name is streamed because all rows share this one assertion, and a failure would otherwise
  // not tell which member is wrong.
  for (const Field& f : fields) EXPECT_EQ(f.get(d), f.want) << f.name;

  // The first three entries count frames and the others are milliseconds; timeScale is the index.
  // The default scale 3 therefore means 1000 ms per unit. memcmp also ties the element type to
  // LONG, since another width would change the bytes.
  const LONG units[] = {1, 2, 4, 1000, 2000, 4000, 10000, 20000, 60000, 120000, 240000, 600000};
  EXPECT_EQ(std::memcmp(d.scaleUnits, units, sizeof units), 0);
  // Rows are track sizes and columns are time scales. The defaults, size 2 and scale 3, pick
  // ticks[2][3] = 1, which is the ticksPerUnit expected above.
  const WORD ticks[4][12] = {{1, 2, 4, 30, 2, 4, 10, 20, 60, 12, 24, 60},
                             {1, 2, 4, 30, 2, 4, 10, 20, 30, 6, 12, 30},
                             {1, 2, 4, 1, 2, 4, 10, 20, 5, 10, 20, 10},
                             {1, 2, 4, 1, 2, 4, 2, 4, 6, 12, 2, 4}};
  EXPECT_EQ(std::memcmp(d.tickTable, ticks, sizeof ticks), 0);
  // These three tables are indexed by trackSize. The default size 2 selects unit width 40 and row
  // height 34; the row heights hold for the default border of 1.
  const WORD labels[] = {16, 8, 0, 0};
  const WORD widths[] = {120, 60, 40, 24};
  const WORD rows[] = {110, 57, 34, 22};
  EXPECT_EQ(std::memcmp(d.labelHeights, labels, sizeof labels), 0);
  EXPECT_EQ(std::memcmp(d.unitWidths, widths, sizeof widths), 0);
  EXPECT_EQ(std::memcmp(d.rowHeights, rows, sizeof rows), 0);

  // Casting to const void* lets pointers of unrelated types share one initializer list. Each of
  // these must start null.
  for (const void* p : {static_cast<const void*>(d.eventList), static_cast<const void*>(d.undoList),
                        static_cast<const void*>(d.selection), static_cast<const void*>(d.clipboardClip),
                        static_cast<const void*>(d.galleryRoot), static_cast<const void*>(d.storyboardTimes),
                        static_cast<const void*>(d.galleryFile), static_cast<const void*>(d.currentRange),
                        static_cast<const void*>(d.currentSnapshot), static_cast<const void*>(d.drawDib),
                        static_cast<const void*>(d.frameGetter),
                        static_cast<const void*>(d.clipIndex), static_cast<const void*>(d.timelineIndex),
                        static_cast<const void*>(d.cyclePath)}) {
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(d.timelinePath, "");
  EXPECT_EQ(d.galleryPath, "");
  EXPECT_EQ(d.previewPath, "");
  EXPECT_EQ(d.previewRect, RECT{});
  // The "no file" mark is HFILE_ERROR, not zero, so zeroing the reader would not give this state.
  EXPECT_EQ(d.flicReader.file, HFILE_ERROR);
  EXPECT_EQ(d.flicReader.image, nullptr);

  // One intermediate movie and one snapshot.
  ASSERT_NE(d.movieRanges, nullptr);
  // The initial movie range spans the same 1000 to 3000 as playIn and playOut, and the snapshot
  // below sits at its end. Both lists hold a single node, hence the null next pointers.
  EXPECT_EQ(d.movieRanges->start, 1000);
  EXPECT_EQ(d.movieRanges->end, 3000);
  EXPECT_STREQ(d.movieRanges->name, "IM1");
  EXPECT_EQ(d.movieRanges->note, 0u);
  EXPECT_EQ(d.movieRanges->next, nullptr);
  ASSERT_NE(d.snapshots, nullptr);
  EXPECT_EQ(d.snapshots->time, 3000);
  EXPECT_EQ(d.snapshots->next, nullptr);
}

// Walks all four track sizes at scale 8, so the expected tick counts are column 8 of the tick
// table: 60, 30, 5 and 6. The total height is the row height times the nine default tracks, for
// example 57 * 9 = 513 at size 1.
TEST(TestDocTest, RowHeightsAndTrackSizes) {
  struct Case {
    WORD size;
    WORD row;
    WORD unitWidth;
    WORD ticksAtScale8;
  };
  for (const Case& c : {Case{0, 110, 120, 60}, Case{1, 57, 60, 30}, Case{2, 34, 40, 5}, Case{3, 22, 24, 6}}) {
    SCOPED_TRACE(c.size);
    CTestDoc d;
    d.trackSize = c.size;
    d.timeScale = 8;
    d.UpdateLayoutValues();
    EXPECT_EQ(d.rowHeights[c.size], c.row);
    EXPECT_EQ(d.unitWidth, c.unitWidth);
    EXPECT_EQ(d.scrollUnitWidth, c.unitWidth);
    EXPECT_EQ(d.ticksPerUnit, c.ticksAtScale8);
    EXPECT_EQ(d.tracksHeight, c.row * 9);
  }
  // A thicker border grows every row.
  CTestDoc d;
  // Raising the border from 1 to 2 adds two pixels to a row: 110 becomes 112 and 22 becomes 24.
  // The row heights are thus recomputed by UpdateLayoutValues and are not constants.
  d.border = 2;
  d.UpdateLayoutValues();
  EXPECT_EQ(d.rowHeights[0], 112);
  EXPECT_EQ(d.rowHeights[3], 24);
}

// On scales 0 to 2 a unit is 1, 2 or 4 frames, so its length depends on timeBase; from scale 3 on
// it is a fixed time. At 24 fps and scale 0 a unit is 1000 / 24 ms, 1200000 ms hold 28800 of them,
// and 28800 * 40 + 70 gives 1152070 pixels. The 70 is margin plus header width.
TEST(TestDocTest, UnitLengthsOfTheFrameScales) {
  struct Case {
    WORD fps;
    int scale;
    double length;
    LONG unitCount;  // over the default 20 minutes
    LONG width;      // at track size 2 (40 pixels per unit)
  };
  const Case cases[] = {
      {24, 0, 1000.0 / 24, 28800, 1152070}, {24, 1, 2000.0 / 24, 14400, 576070}, {24, 2, 4000.0 / 24, 7200, 288070},
      {25, 0, 40.0, 30000, 1200070},        {25, 1, 80.0, 15000, 600070},        {25, 2, 160.0, 7500, 300070},
      {30, 0, 1000.0 / 30, 36000, 1440070}, {30, 1, 2000.0 / 30, 18000, 720070}, {30, 2, 4000.0 / 30, 9000, 360070},
      {30, 3, 1000.0, 1200, 48070},         {24, 11, 600000.0, 2, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, scale " << c.scale);
    CTestDoc d;
    d.timeBase = c.fps;
    d.timeScale = static_cast<WORD>(c.scale);
    d.UpdateLayoutValues();
    // The length is a fractional double. Cutting 41.67 ms down to 41 would give 29268 units
    // instead of 28800.
    EXPECT_DOUBLE_EQ(d.UnitLengthMs(), c.length);
    EXPECT_EQ(d.unitCount, c.unitCount);
    EXPECT_EQ(d.timelineWidth, c.width);
    EXPECT_GT(d.scrollRange, 0);
  }
}

// The range is the width divided by the step, rounded down. The step starts at 120 pixels, or 240
// on the frame scales, and grows until the range is at most 32000: 3840120 / 120 is 32001, so the
// step becomes 240 and the range 16000. In the widest row 16 * 240 would still give 33750, so the
// step is 17 * 240 = 4080. A width below the starting step uses step 1, which keeps the range from
// becoming zero.
TEST(TestDocTest, HorizontalScrollRangeAtItsBoundaries) {
  struct Case {
    const char* name;
    int scale;
    LONG width;
    WORD step;
    WORD range;
  };
  const Case cases[] = {
      {"narrower than one step", 3, 119, 1, 119},
      {"one step", 3, 120, 120, 1},
      {"range just 32000", 3, 3840119, 120, 32000},
      {"range just past 32000", 3, 3840120, 240, 16000},
      {"five million pixels", 3, 5000000, 240, 20833},
      {"frame scale, narrower than one step", 0, 239, 1, 239},
      {"frame scale, one step", 2, 240, 240, 1},
      {"frame scale, range just 32000", 1, 7680000, 240, 32000},
      {"frame scale, range just past 32000", 0, 7680240, 480, 16000},
      {"frame scale, wide", 0, 129600070, 4080, 31764},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTestDoc d;
    d.timeScale = static_cast<WORD>(c.scale);
    // This call must come before the width is set, because it computes timelineWidth from the
    // duration and would overwrite the value under test.
    d.UpdateLayoutValues();
    d.timelineWidth = c.width;
    // Cleared so that the check below proves CalcHScrollRange itself copies unitWidth into it.
    d.scrollUnitWidth = 0;
    EXPECT_EQ(d.CalcHScrollRange(), c.range);
    EXPECT_EQ(d.scrollStep, c.step);
    EXPECT_EQ(d.scrollUnitWidth, d.unitWidth);
  }
}

TEST(TestDocTest, ValuesOutsideTheTablesStayInside) {
  // A damaged timeline file can leave any value in these words.
  CTestDoc d;
  // Both indexes lie past their tables, and the last entry is used for each: size 3 gives unit
  // width 24, scale 11 gives 600000 ms, and ticks[3][11] is 4.
  d.trackSize = 9;
  d.timeScale = 40;
  d.UpdateLayoutValues();
  EXPECT_EQ(d.unitWidth, 24);
  EXPECT_EQ(d.ticksPerUnit, 4);
  EXPECT_DOUBLE_EQ(d.UnitLengthMs(), 600000.0);
  // A zero rate would divide by zero on a frame scale, so 30 fps takes its place. The explicit
  // argument 0 selects the scale here, whatever timeScale holds.
  d.timeBase = 0;
  EXPECT_DOUBLE_EQ(d.UnitLengthMs(0), 1000.0 / 30);
}

// Stands in for a document template whose address is all that matters. It has no CDocTemplate
// members, so the cast pointers below may be compared but not dereferenced. Two separate objects
// have different addresses even though the class is empty.
class FakeTemplate {};

TEST(TestDocTest, KindFollowsTheTemplateAndCreationReleasesEverything) {
  ScopedAppState app;
  FakeTemplate gallery;
  FakeTemplate timeline;
  app->galleryTemplate = reinterpret_cast<CDocTemplate*>(&gallery);
  app->timelineTemplate = reinterpret_cast<CDocTemplate*>(&timeline);

  // Counted before the document exists, so whatever its constructor allocates must be gone again
  // at the end.
  const std::size_t blocks = memtest::LiveBlocks();
  std::unique_ptr<CDocument> made(CTestDoc::CreateObject());
  auto* doc = dynamic_cast<CTestDoc*>(made.get());
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(CTestDoc::kRuntimeClassName, "CTestDoc");
  // Without a template the document is neither kind. Setting another template later switches the
  // kind, so it is not fixed at creation.
  EXPECT_FALSE(doc->IsGalleryDocument());
  EXPECT_FALSE(doc->IsTimelineDocument());
  doc->SetDocTemplate(app->galleryTemplate);
  EXPECT_TRUE(doc->IsGalleryDocument());
  doc->SetDocTemplate(app->timelineTemplate);
  EXPECT_TRUE(doc->IsTimelineDocument());
  EXPECT_FALSE(doc->IsGalleryDocument());
  // Gives the destructor an index entry to release besides what the constructor made.
  EXPECT_EQ(doc->AddTimelineIndexEntry(1000, "1", ""), 1);
  made.reset();
  EXPECT_EQ(memtest::LiveBlocks(), blocks);
}

// Builds a clip and a gallery tree by hand and hands both to the document, which owns them from
// then on. The local pointers dangle after the reset.
TEST(TestDocTest, DestructionFreesTheClipboardClipAndTheGalleryTree) {
  const std::size_t blocks = memtest::LiveBlocks();
  auto doc = std::make_unique<CTestDoc>();
  TimelineEvent* clip = nullptr;
  TimelineEvent* end = nullptr;
  ASSERT_EQ(NewEvent(nullptr, nullptr, &clip), 1);
  clip->kind = kEventClipStart;
  // The envelope, the media header and the end event hang off the start event, so freeing the
  // start event alone would leave the block count too high.
  clip->leftVolume = NewDefaultEnvelope();
  ASSERT_NE(NewMediaHeader(clip, 40), nullptr);
  ASSERT_EQ(NewTrackEvent(clip, &end), 1);
  end->kind = kEventClipEnd;
  doc->clipboardClip = clip;
  GalleryEntry* root = nullptr;
  GalleryEntry* gallery = nullptr;
  GalleryEntry* entry = nullptr;
  ASSERT_EQ(NewGalleryEntry(nullptr, nullptr, &root), 1);
  root->kind = kGalleryRoot;
  ASSERT_EQ(NewGalleryEntry(nullptr, root, &gallery), 1);
  gallery->kind = kGalleryNode;
  ASSERT_EQ(NewGalleryEntry(gallery, nullptr, &entry), 1);
  entry->kind = kGalleryClip;
  // The three texts lie below the deepest entry, so the count returns to its start only if the
  // whole tree is walked and the texts of each entry are released.
  ASSERT_EQ(StoreEntryTexts(entry, "about", "title", "more"), 1);
  doc->galleryRoot = root;
  doc.reset();
  EXPECT_EQ(memtest::LiveBlocks(), blocks);
}

}  // namespace
