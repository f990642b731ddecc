/*
 * Tests the marks on a timeline's ruler, which are movie ranges and snapshots, and the chain of
 * selected clips. Times become pixels through the document's layout values; the hit tests look for
 * a mark near an x and make it current, and the drag limits say how far the current mark may move.
 * The list tests also watch the live block count, since removing an entry has to free it.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "platform/win/global_memory.h"

namespace {

// Scale 3 at track size 0: 120 pixels a second from x 70, so x(1000) = 190, x(3000) = 430,
// x(5000) = 670. Ranges IM1 1000-3000 and IM2 3000-5000; snapshots at 2000 and 4000.
class RulerMarks : public testing::Test {
 protected:
  void SetUp() override {
    doc.trackSize = 0;
    doc.UpdateLayoutValues();
    FreeMovieRangeList(&doc.movieRanges);
    FreeSnapshotList(&doc.snapshots);
    // Inserted in reverse, so the list is in time order only if the insertion sorts by start. The
    // snapshots are linked by hand and have to be given in order.
    doc.InsertIntermediateMovieRange(NewMovieRange(3000, 5000, "IM2"));
    doc.InsertIntermediateMovieRange(NewMovieRange(1000, 3000, "IM1"));
    doc.snapshots = NewSnapshot(2000);
    doc.snapshots->next = NewSnapshot(4000);
  }
  IntermediateMovieRange* Range(const char* name) {
    for (IntermediateMovieRange* r = doc.movieRanges; r != nullptr; r = r->next) {
      if (std::string(r->name) == name) return r;
    }
    return nullptr;
  }
  CTestDoc doc;
};

TEST_F(RulerMarks, HitZones) {
  using Hit = int (CTestDoc::*)(int, IntermediateMovieRange**);
  // A start is hit from its x to 5 pixels right of it (190 to 195), an end from 4 pixels left to 1
  // right (426 to 431), and the inside from 6 right of the start to 6 left of the end (196 to
  // 424). Pixel 425 therefore belongs to neither the inside nor the end.
  const struct {
    const char* zone;
    Hit hit;
    int x;
    const char* range;  // "" for none
  } cases[] = {
      {"start", &CTestDoc::HitIntermediateMovieStart, 189, ""},
      {"start", &CTestDoc::HitIntermediateMovieStart, 190, "IM1"},
      {"start", &CTestDoc::HitIntermediateMovieStart, 195, "IM1"},
      {"start", &CTestDoc::HitIntermediateMovieStart, 196, ""},
      {"start", &CTestDoc::HitIntermediateMovieStart, 432, "IM2"},
      {"end", &CTestDoc::HitIntermediateMovieEnd, 425, ""},
      {"end", &CTestDoc::HitIntermediateMovieEnd, 426, "IM1"},
      {"end", &CTestDoc::HitIntermediateMovieEnd, 431, "IM1"},  // before IM2's start: first match
      {"end", &CTestDoc::HitIntermediateMovieEnd, 432, ""},
      {"end", &CTestDoc::HitIntermediateMovieEnd, 671, "IM2"},
      {"inside", &CTestDoc::HitIntermediateMovieInside, 195, ""},
      {"inside", &CTestDoc::HitIntermediateMovieInside, 196, "IM1"},
      {"inside", &CTestDoc::HitIntermediateMovieInside, 424, "IM1"},
      {"inside", &CTestDoc::HitIntermediateMovieInside, 425, ""},
      {"inside", &CTestDoc::HitIntermediateMovieInside, 436, "IM2"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that a miss can be told from a range left current by an earlier
    // hit.
    doc.currentRange = nullptr;
    IntermediateMovieRange* found = nullptr;
    const int hit = (doc.*c.hit)(c.x, &found);
    EXPECT_EQ(hit, *c.range ? 1 : 0) << c.zone << " at " << c.x;
    EXPECT_EQ(found, *c.range ? Range(c.range) : nullptr) << c.zone << " at " << c.x;
    EXPECT_EQ(doc.currentRange, found) << "a hit makes the range current";
  }

  // A snapshot mark at x 300 is hit from 296 to 301.
  doc.scrollOffset = 10;  // x(2000) = 310 - 10
  for (int x = 294; x <= 303; ++x) {
    SnapshotRecord* s = nullptr;
    EXPECT_EQ(doc.HitSnapshotMark(x, &s), x >= 296 && x <= 301 ? 1 : 0) << x;
  }
  // The loop ended with misses at 302 and 303, so a miss leaves the current snapshot as it was.
  EXPECT_EQ(doc.currentSnapshot, doc.snapshots);
}

TEST_F(RulerMarks, DragLimits) {
  SHORT lo = 0;
  SHORT hi = 0;
  // Neighbours set the limits: a range start moves from one pixel past the previous end (430 + 1)
  // up to its own end, a range end from its own start to the next range's start. The last mark has
  // no neighbour to the right, so its limit here is the larger of 2000 and the view width.
  const struct {
    const char* what;
    const char* current;
    int which;  // 0 range start, 1 range end, 2 snapshot (current = "1st"/"2nd")
    int viewWidth;
    SHORT lo, hi;
  } cases[] = {
      {"start of the first range", "IM1", 0, 0, 71, 430},
      {"start of the second range", "IM2", 0, 0, 431, 670},
      {"end of the first range", "IM1", 1, 0, 190, 430},
      {"end of the last range", "IM2", 1, 0, 430, 2000},
      {"end of the last range, wide view", "IM2", 1, 2600, 430, 2600},
      {"first snapshot", "1st", 2, 0, 70, 550},
      {"last snapshot", "2nd", 2, 0, 310, 2000},
      {"last snapshot, wide view", "2nd", 2, 3000, 310, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.which == 2) {
      doc.currentSnapshot = std::string(c.current) == "1st" ? doc.snapshots : doc.snapshots->next;
      doc.GetSnapshotDragLimits(&lo, &hi, c.viewWidth);
    } else {
      doc.currentRange = Range(c.current);
      if (c.which == 0) {
        doc.GetRangeStartDragLimits(&lo, &hi);
      } else {
        doc.GetRangeEndDragLimits(&lo, &hi, c.viewWidth);
      }
    }
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }

  // The right limit never passes the timeline's end; marks far right count as 32767.
  doc.duration = 10000;
  doc.UpdateLayoutValues();  // 1270 pixels wide
  doc.currentRange = Range("IM2");
  doc.GetRangeEndDragLimits(&lo, &hi, 5000);
  EXPECT_EQ(hi, 1270);
  // 70 + 1000 x 120 = 120070 does not fit a SHORT; cut to 16 bits it would be -11002, left of the
  // low limit.
  Range("IM2")->end = 1000000;  // x 120070
  doc.GetRangeStartDragLimits(&lo, &hi);
  EXPECT_EQ(hi, 32767);
}

TEST_F(RulerMarks, OverlapsSortedInsertAndDelete) {
  doc.currentRange = Range("IM2");
  // The current range is left out of the comparison, so IM2's own 3000 to 5000 is free. Ranges
  // that merely touch do not overlap: 0 to 1000 ends where IM1 begins, while 2999 to 3000 shares
  // one millisecond with it.
  const struct {
    LONG start, end;
    int overlaps;
  } cases[] = {{3000, 5000, 0}, {2500, 4000, 1}, {1000, 3000, 1}, {0, 1000, 0},
               {500, 1500, 1},  {1500, 2500, 1}, {0, 6000, 1},    {2999, 3000, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(doc.IntermediateMovieOverlaps(c.start, c.end), c.overlaps) << c.start << ".." << c.end;
  }

  doc.InsertIntermediateMovieRange(NewMovieRange(3000, 4000, "IM3"));  // an equal start goes after
  doc.InsertIntermediateMovieRange(NewMovieRange(0, 500, "IM0"));
  std::string order;
  for (const IntermediateMovieRange* r = doc.movieRanges; r != nullptr; r = r->next) order += r->name + std::string(" ");
  EXPECT_EQ(order, "IM0 IM1 IM2 IM3 ");

  const std::size_t before = memtest::LiveBlocks();
  IntermediateMovieRange* im2 = Range("IM2");
  im2->note = GlobalAlloc(GHND, 8);
  doc.DeleteIntermediateMovieRange(im2);
  EXPECT_EQ(doc.currentRange, nullptr);
  EXPECT_EQ(Range("IM2"), nullptr);
  EXPECT_EQ(memtest::LiveBlocks(), before - 1);  // the note block allocated here and the range
}

TEST(Selection, ChainAddFindRemoveSortAndClear) {
  CTestDoc doc;
  const std::size_t base = memtest::LiveBlocks();
  SelectedClip* entries[3];
  const LONG starts[3] = {2000, 500, 1000};
  for (int i = 0; i < 3; ++i) {
    entries[i] = NewSelectedClip(nullptr);
    entries[i]->startTime = starts[i];
    // Made-up addresses, good for comparing; nothing here may follow them.
    entries[i]->clip = reinterpret_cast<TimelineEvent*>(static_cast<std::intptr_t>(16 * (i + 1)));
    doc.AddSelectedClip(entries[i]);
  }
  doc.selectedCount = 3;
  SelectedClip* found = nullptr;
  EXPECT_EQ(doc.FindSelectedClip(entries[2]->clip, &found), 1);
  EXPECT_EQ(found, entries[2]);
  EXPECT_FALSE(doc.IsClipSelected(reinterpret_cast<TimelineEvent*>(8)));

  auto order = [&] {
    std::string s;
    for (SelectedClip* e = doc.selection; e != nullptr; e = e->next) s += std::to_string(e->startTime) + " ";
    return s;
  };
  CTestDoc::SortSelection(doc.selection, 0, -1);
  EXPECT_EQ(order(), "500 1000 2000 ");
  EXPECT_EQ(doc.selection, entries[0]);  // links stay, contents move
  // Entry 0 now holds what entry 1 held, so a pointer to an entry does not follow its clip through
  // a sort.
  EXPECT_EQ(doc.selection->clip, reinterpret_cast<TimelineEvent*>(32));
  CTestDoc::SortSelection(doc.selection, 0, 1);
  EXPECT_EQ(order(), "2000 1000 500 ");

  SelectedClip* stranger = NewSelectedClip(nullptr);
  EXPECT_EQ(doc.RemoveSelectedClip(stranger), 0);
  FreeSelectedClip(stranger);
  // After the descending sort entry 1 holds 1000. Removing it also frees it, whereas the stranger
  // was left to its owner.
  EXPECT_EQ(doc.RemoveSelectedClip(entries[1]), 1);
  EXPECT_EQ(doc.selectedCount, 3);  // the caller's count while entries remain
  EXPECT_EQ(order(), "2000 500 ");
  doc.ClearSelection();
  EXPECT_EQ(doc.selection, nullptr);
  EXPECT_EQ(doc.selectedCount, 0);
  EXPECT_EQ(memtest::LiveBlocks(), base);
}

}  // namespace
