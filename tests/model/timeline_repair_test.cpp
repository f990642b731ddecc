/*
 * Damages small timelines on purpose and checks what validation repairs, refuses or leaves alone.
 * The cases build a list with the fixture's MakeList and Insert, then edit times, kinds or links
 * directly, so that the events no longer agree with each other. RepairTrackOrder works on one
 * track and ValidateTimeline on the whole list; both return 0 on success and 1 when they give up.
 * CheckEventChains then confirms that the links are consistent, and block counts verify the
 * deletions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/movie_ranges.h"
#include "tests/model/clip_test_support.h"
#include "tests/support/scripted_messages.h"

namespace {

using TimelineRepair = ClipListTest;

const char kTooLong[] = "\"Timeline Duration can not exceed 10 hours\"";

// Lets the plain function below reach a test's local vector, since it has no other way to receive
// it. It must point at a live vector before anything is traced.
std::vector<std::string>* loggedLines = nullptr;
void RecordTrace(const char* text, WORD, const char*) { loggedLines->push_back(text); }

TEST_F(TimelineRepair, TimelinesLongerThanTenHoursAreRefused) {
  for (std::int16_t fps : {24, 25, 30}) {
    SCOPED_TRACE(fps);
    // 36000000 ms is exactly ten hours and still passes without a message; one millisecond more is
    // refused.
    MakeList(fps, 36000000);
    {
      ScriptedMessages messages;
      EXPECT_EQ(ValidateTimeline(list), 0);
      EXPECT_TRUE(messages.shown().empty());
    }
    MakeList(fps, 36000001);
    // A broken track is left alone when the length is refused.
    TimelineEvent* clip = Insert(1, 5000, 6000);
    // Puts the end 1000 ms before its start, which validation would normally repair. Finding it
    // still at 4000 shows that the length is checked before any track is touched.
    ClipEndOf(clip)->time = 4000;
    ScriptedMessages messages;
    messages.Expect(kTooLong);
    EXPECT_EQ(ValidateTimeline(list), 1);
    EXPECT_EQ(messages.pending(), 0u);
    EXPECT_EQ(ClipEndOf(clip)->time, 4000);
  }
}

// The tolerance is inclusive: an end at 4983 stays, one at 4982 moves to 5000. The end moves to
// the start, never the start to the end.
TEST_F(TimelineRepair, AClipEndMoreThan17MsBeforeItsStartIsMoved) {
  struct Case {
    std::int32_t end;
    std::int32_t want;
  };
  const Case cases[] = {{5000 - 17, 5000 - 17}, {5000 - 18, 5000}, {1000, 5000}, {5000, 5000}, {5001, 5001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    MakeList(30);
    TimelineEvent* clip = Insert(3, 5000, 6000);
    ClipEndOf(clip)->time = c.end;
    EXPECT_EQ(RepairTrackOrder(30, FindTrackHead(list, 3)), 0);
    EXPECT_EQ(ClipEndOf(clip)->time, c.want);
    EXPECT_EQ(ValidateTimeline(list), 0);
    // An end within 17 ms before its start counts as at the start.
    if (c.want >= 5000) {
      EXPECT_TRUE(CheckEventChains(list));
    }
  }
}

// Two clips whose middle events are swapped get both their order and their times exchanged. The
// track reads S 1000, B 3000, E 3500, X 4000 and becomes S 1000, E 3000, B 3500, X 4000, so each
// start is followed by its own end again.
TEST_F(TimelineRepair, TwoStartsInARowAreReordered) {
  MakeList(30);
  TimelineEvent* s = Insert(1, 1000, 2000);
  TimelineEvent* b = Insert(1, 3000, 4000);
  TimelineEvent* x = ClipEndOf(b);
  TimelineEvent* e = ClipEndOf(s);
  // Damage the track: S, B, E, X (E is S's end, moved behind B).
  s->trackNext = b;
  b->trackPrev = s;
  b->trackNext = e;
  e->trackPrev = b;
  e->trackNext = x;
  x->trackPrev = e;
  e->time = 3500;
  EXPECT_EQ(RepairTrackOrder(30, FindTrackHead(list, 1)), 0);
  EXPECT_EQ(s->trackNext, e);
  EXPECT_EQ(e->trackNext, b);
  EXPECT_EQ(b->trackNext, x);
  EXPECT_EQ(e->time, 3000);
  EXPECT_EQ(b->time, 3500);
  EXPECT_TRUE(CheckEventChains(list));

  // A start followed by a start that has no end after it cannot be repaired.
  TimelineEvent* first = Insert(3, 6000, 7000);
  Insert(3, 8000, 9000);
  TimelineEvent* firstEnd = ClipEndOf(first);
  // Turning the end into a start leaves three starts in a row, so the second has no end behind it
  // to swap with.
  firstEnd->kind = kEventClipStart;  // S, S, S, F
  EXPECT_EQ(RepairTrackOrder(30, FindTrackHead(list, 3)), 1);
  {
    ScriptedMessages messages;
    EXPECT_EQ(ValidateTimeline(list), 1);
    EXPECT_TRUE(messages.shown().empty());
  }
  // Restoring the kind is enough to make the chains valid again, so the failed repair left the
  // links intact.
  firstEnd->kind = kEventClipEnd;
  EXPECT_TRUE(CheckEventChains(list));
}

TEST_F(TimelineRepair, AnEventOutOfTimeOrderIsMovedAndLogged) {
  ScopedAppState app;
  std::vector<std::string> lines;
  loggedLines = &lines;
  app->hooks.logTrace = RecordTrace;
  MakeList(30);
  Insert(1, 1000, 2000);
  TimelineEvent* late = Insert(3, 1500, 2500);
  TimelineEvent* next = Insert(1, 3000, 4000);
  EXPECT_EQ(ValidateTimeline(list), 0);
  EXPECT_TRUE(lines.empty());
  // The event now lies 18 ms after one that follows it in the time chain. Its end is pushed to
  // 5000 as well, or it would fall before its start and need a repair of its own.
  late->time = next->time + 18;
  ClipEndOf(late)->time = 5000;
  EXPECT_EQ(ValidateTimeline(list), 0);
  EXPECT_EQ(late->time, 3000);
  ASSERT_EQ(lines.size(), 1u);
  // The log line carries the time before the repair, 3018.
  EXPECT_NE(lines[0].find("3018"), std::string::npos) << lines[0];
  for (const TimelineEvent* e = list; e->timeNext != nullptr; e = e->timeNext) {
    EXPECT_LE(e->time, e->timeNext->time);
  }
  loggedLines = nullptr;
}

// A clip is found by exact start time, track type and track number together; missing any one
// deletes nothing. The clip on track 3 shares the start time and stays.
TEST_F(TimelineRepair, DeleteClipAtFreesTheClipThatStartsThere) {
  MakeList(30);
  Insert(1, 1000, 2000);
  TimelineEvent* keep = Insert(3, 1000, 2000);
  const std::size_t live = memtest::LiveBlocks();
  DeleteClipAt(list, 1001, kTrackVideo, 1);  // no clip starts there
  DeleteClipAt(list, 1000, kTrackAudio, 1);  // wrong type
  EXPECT_EQ(memtest::LiveBlocks(), live);
  DeleteClipAt(list, 1000, kTrackVideo, 1);
  // A plain clip is two blocks, its start and its end event.
  EXPECT_EQ(memtest::LiveBlocks(), live - 2);
  EXPECT_EQ(FindTrackHead(list, 1)->trackNext->kind, kEventTrackEnd);
  EXPECT_EQ(FindTrackHead(list, 3)->trackNext, keep);
  EXPECT_TRUE(CheckEventChains(list));
}

// Clips are matched by the full name of their range, so "movie2" and a clip without a range stay.
// The range passed in merely supplies the name and remains the caller's to free.
TEST_F(TimelineRepair, IntermediateMovieClipsOfTheNameAreFreedOnce) {
  MakeList(30);
  const std::size_t empty = memtest::LiveBlocks();
  Insert(1, 0, 1000, NewMovieRange(0, 5000, "movie"));
  Insert(3, 0, 1000, NewMovieRange(0, 5000, "movie"));  // same start on another track
  TimelineEvent* other = Insert(1, 2000, 3000, NewMovieRange(0, 5000, "movie2"));
  TimelineEvent* plain = Insert(3, 2000, 3000);
  Insert(1, 4000, 4500, NewMovieRange(0, 5000, "movie"));
  IntermediateMovieRange* range = NewMovieRange(0, 5000, "movie");
  const std::size_t before = memtest::LiveBlocks();
  DeleteIntermediateMovieClips(list, range);
  // Three clips of two events and a range each.
  EXPECT_EQ(memtest::LiveBlocks(), before - 9);
  EXPECT_TRUE(CheckEventChains(list));
  EXPECT_EQ(FindTrackHead(list, 1)->trackNext, other);
  EXPECT_EQ(FindTrackHead(list, 3)->trackNext, plain);
  // A second pass finds nothing more to free.
  DeleteIntermediateMovieClips(list, range);
  EXPECT_EQ(memtest::LiveBlocks(), before - 9);
  FreeMovieRange(range);
  DeleteClipAt(list, 2000, kTrackVideo, 1);
  DeleteClipAt(list, 2000, kTrackVideo, 3);
  // Deleting the "movie2" clip must release its range too, or the count would stay one too high.
  EXPECT_EQ(memtest::LiveBlocks(), empty);
}

}  // namespace
