#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/storyboard_times.h"
#include "model/app_state.h"
#include "model/test_doc.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_messages.h"

namespace {

struct RangeSpec {
  const char* name;
  LONG start, end;
};
struct MovieClip {
  int track;
  LONG start, end;
  const char* plays;  // the movie the clip plays
};

// Video tracks 1 and 3 with the transition track between them.
void Build(CTestDoc& doc, std::initializer_list<RangeSpec> ranges, std::initializer_list<MovieClip> clips) {
  FreeMovieRangeList(&doc.movieRanges);
  for (const RangeSpec& r : ranges) doc.InsertIntermediateMovieRange(NewMovieRange(r.start, r.end, r.name));
  doc.eventList = MakeTestTimeline("VXV", 100000);
  for (const MovieClip& c : clips) {
    TimelineEvent* clip = AddTestClip(doc.eventList, c.track, c.start, c.end);
    clip->movieRange = NewMovieRange(0, 0, c.plays);
  }
  ASSERT_TRUE(CheckEventChains(doc.eventList));
}

TEST(MovieCycle, CyclesAreFoundAndTheWalkEnds) {
  const struct {
    const char* what;
    std::initializer_list<RangeSpec> ranges;
    std::initializer_list<MovieClip> clips;
    int cycle;
  } cases[] = {
      {"a range containing a clip of itself", {{"A", 0, 10000}}, {{1, 1000, 2000, "A"}}, 1},
      {"two ranges containing each other", {{"A", 0, 10000}, {"B", 20000, 30000}},
       {{1, 1000, 2000, "B"}, {3, 21000, 22000, "A"}}, 1},
      // A clip of A comes first; A holds a clip of B, whose end was dragged over a clip of B.
      {"a cycle further down", {{"A", 5000, 10000}, {"B", 20000, 30000}},
       {{1, 1000, 2000, "A"}, {1, 6000, 7000, "B"}, {3, 21000, 22000, "B"}}, 1},
      // A holds clips of B and C, both of which hold a clip of D: no cycle.
      {"two ways to one movie", {{"A", 0, 10000}, {"B", 20000, 30000}, {"C", 40000, 50000}, {"D", 60000, 70000}},
       {{1, 1000, 2000, "B"}, {3, 3000, 4000, "C"}, {1, 21000, 22000, "D"}, {3, 41000, 42000, "D"},
        {1, 80000, 81000, "A"}}, 0},
      // Meeting a range at one instant is no overlap.
      {"a clip touching its range", {{"A", 0, 10000}}, {{1, 10000, 12000, "A"}}, 0},
      {"a clip of its range on the transition track", {{"A", 0, 10000}}, {{2, 1000, 2000, "A"}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTestDoc doc;
    Build(doc, c.ranges, c.clips);
    EXPECT_EQ(doc.HasIntermediateMovieCycle(), c.cycle);
    EXPECT_EQ(doc.cyclePath, nullptr);
    // The first clip on its own, as the edit handlers call it.
    EXPECT_EQ(doc.check_cycle(doc.eventList->timeNext->timeNext->timeNext->timeNext), c.cycle);
    doc.FreeCyclePath();
  }
}

TEST(MovieCycle, AMissingMovieIsReportedOncePerCall) {
  ScriptedMessages messages;
  CTestDoc doc;
  Build(doc, {{"A", 0, 10000}}, {{1, 20000, 21000, "GONE"}, {3, 30000, 31000, "GONE"}});
  messages.Expect("wrong in check_cycle()");
  EXPECT_EQ(doc.HasIntermediateMovieCycle(), 0);
  EXPECT_EQ(messages.pending(), 0u);
  EXPECT_EQ(messages.shown().size(), 1u);
}

// Storyboard times: video clips at 1000-2000 (an AVI of 15 fps), 4000-5000 (a still image),
// and one at 1000 on track 3 (a duplicate start); snapshots at 1500 (inside a clip) and 3000
// (outside every clip).
class Storyboard : public testing::Test {
 protected:
  void SetUp() override {
    doc.eventList = MakeTestTimeline("VXVA", 100000);
    TimelineEvent* avi = AddTestClip(doc.eventList, 1, 1000, 2000, "/m/a.avi");
    auto* header = static_cast<VideoFileHeader*>(NewMediaHeader(avi, sizeof(VideoFileHeader)));
    header->main.scale = 1;
    header->main.rate = 15;
    AddTestClip(doc.eventList, 1, 4000, 5000, "/m/b.bmp");
    AddTestClip(doc.eventList, 3, 1000, 1010, "/m/c.avi");  // no header: one frame of the time base
    AddTestClip(doc.eventList, 4, 7000, 8000, "/m/d.wav");  // not a video track
    FreeSnapshotList(&doc.snapshots);
    doc.snapshots = NewSnapshot(1500);
    doc.snapshots->next = NewSnapshot(3000);
  }
  void TearDown() override { FreeStoryboardTimes(&doc.storyboardTimes); }
  std::string Times() {
    std::string s;
    for (const StoryboardTime* t = doc.storyboardTimes; t != nullptr; t = t->next) {
      s += std::to_string(t->time) + (t->source == kStoryboardFromSnapshot ? "s " : " ");
    }
    return s;
  }
  CTestDoc doc;
};

TEST_F(Storyboard, TimesByRangeOptionWithoutDuplicates) {
  EXPECT_EQ(doc.BuildStoryboardTimes(&doc.storyboardTimes), 1);
  // 2000 - 66 for the AVI, 5000 - 33 for the still, 1010 - 33 < 1000 gives the start.
  EXPECT_EQ(Times(), "1000 1500s 1934 4000 4967 ");
  EXPECT_EQ(doc.storyboardTimes->clip, doc.eventList->timeNext->timeNext->timeNext->timeNext->timeNext);

  doc.storyboardRange = 1;  // Play In 1000 to Play Out 3000
  EXPECT_EQ(doc.BuildStoryboardTimes(&doc.storyboardTimes), 1);
  EXPECT_EQ(Times(), "1000 1500s 1934 ");
  doc.storyboardRange = 2;
  doc.rangeStart = 6000;
  doc.rangeEnd = 9000;
  EXPECT_EQ(doc.BuildStoryboardTimes(&doc.storyboardTimes), 0);
  EXPECT_EQ(doc.storyboardTimes, nullptr);
}

TEST_F(Storyboard, TheCurrentTimelineViewsDocument) {
  {
    ScriptedMessages messages;
    messages.Expect("wrong in tle_get_timelist");
    StoryboardTime* list = nullptr;
    EXPECT_EQ(tle_get_timelist(&list), 0);
    EXPECT_EQ(list, nullptr);
  }
  static CTestDoc* current = nullptr;
  current = &doc;
  ScopedAppState app;
  app->currentTimelineView = reinterpret_cast<CTLEView*>(&doc);
  app->hooks.documentOfView = [](CTLEView*) { return current; };
  EXPECT_EQ(tle_get_timelist(&doc.storyboardTimes), 1);
  EXPECT_EQ(Times(), "1000 1500s 1934 4000 4967 ");
}

}  // namespace
