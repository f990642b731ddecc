// The undo snapshot, abandoning an edit, and the timeline's length.
#include <gtest/gtest.h>

#include <vector>

#include "model/clip_index.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "platform/framework/message_pump.h"
#include "platform/win/global_memory.h"
#include "platform/win/string_table.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/undo_state.h"

namespace {

// Works on a view that has no window, so these tests call the undo and length functions directly
// and nothing paints. The letters of "VXVA" number the tracks from 1, which puts the three clips
// on two V tracks and on the A track. The row mode and the lock are set to values a copy could
// easily lose.
class UndoTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 60000);
    AddTestClip(doc->eventList, 1, 1000, 4000, "/media/a.wav");
    AddTestClip(doc->eventList, 3, 2000, 9000, "/media/b.wav");
    AddTestClip(doc->eventList, 4, 0, 5000, "/media/c.wav");
    FindTrackHead(doc->eventList, 3)->viewStatus = 2;
    FindTrackHead(doc->eventList, 4)->mediaType = 1;
    view = new CTLEView;  // no window: the checks of the clip sources stay out of the way
    AttachViewToDocument(view, doc);
  }
  // Failures are switched off first, because an ASSERT may have left a test with one still armed.
  // The view goes before the base class deletes the documents it is attached to.
  void TearDown() override {
    memtest::ResetFailures();
    delete view;
    TimelineViewTest::TearDown();
  }
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(UndoTest, TheCopyIsDeepAndWhole) {
  TimelineEvent* clip = FindTrackHead(doc->eventList, 1)->trackNext;
  clip->movieRange = NewMovieRange(0, 3000, "inner");
  TimelineEvent* copy = nullptr;
  ASSERT_EQ(tle_copy_tle_list(doc->eventList, &copy, view), 1);
  EXPECT_TRUE(CheckEventChains(copy));
  EXPECT_EQ(ShapeOf(copy), ShapeOf(doc->eventList));
  EXPECT_EQ(FindTrackHead(copy, 3)->viewStatus, 2) << "the audio-row mode";
  EXPECT_EQ(FindTrackHead(copy, 4)->mediaType, 1) << "the lock";
  EXPECT_EQ(copy->viewStatus, 30) << "the list head's frame rate";
  TimelineEvent* copiedClip = FindTrackHead(copy, 1)->trackNext;
  ASSERT_NE(copiedClip->movieRange, nullptr);
  EXPECT_NE(copiedClip->movieRange, clip->movieRange);
  // Changing the source after the copy shows that the two records are separate: a shared record
  // would read 500 here instead of 0.
  clip->movieRange->start = 500;
  EXPECT_EQ(copiedClip->movieRange->start, 0) << "the range record is the copy's own";
  EXPECT_STREQ(copiedClip->movieRange->name, "inner");
  FreeEventList(&copy);

  // A marker address that is only compared, not dereferenced. It would be overwritten if the call
  // stored even a null.
  TimelineEvent* untouched = reinterpret_cast<TimelineEvent*>(0x10);
  EXPECT_EQ(tle_copy_tle_list(nullptr, &untouched, view), 1);
  EXPECT_EQ(untouched, reinterpret_cast<TimelineEvent*>(0x10)) << "a null source stores nothing";
}

TEST_F(UndoTest, ACopyThatRunsOutOfMemoryLeavesNothingBehind) {
  // Each round fails one allocation later than the round before. Once n exceeds the number of
  // allocations a copy makes, nothing fails, the copy succeeds and the loop ends.
  for (unsigned n = 1; n <= 40; ++n) {
    TimelineEvent* target = nullptr;
    memtest::FailNthAllocation(n);
    const int ok = tle_copy_tle_list(doc->eventList, &target, view);
    memtest::ResetFailures();
    if (ok) {
      EXPECT_TRUE(CheckEventChains(target)) << n;
      FreeEventList(&target);
      break;
    }
    EXPECT_EQ(target, nullptr) << "failure at allocation " << n << " stores nothing";
  }
}

// The snapshot is taken once, before the loop, so the second round succeeds only if abandoning an
// edit restores a copy and leaves the snapshot in place.
TEST_F(UndoTest, AnAbandonedEditComesBackAsOftenAsItIsAbandoned) {
  const std::vector<EventShape> before = ShapeOf(doc->eventList);
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  for (int round = 0; round < 2; ++round) {
    // Looked up again in each round, since the clip found in the round before was freed.
    TimelineEvent* clip = FindTrackHead(doc->eventList, 3)->trackNext;
    ASSERT_EQ(clip->kind, kEventClipStart);
    FreeClipEvents(clip);
    doc->eventList->timeNext->time = 1;  // and something else changed
    ASSERT_EQ(AbortEdit(view), 1) << round;
    EXPECT_TRUE(CheckEventChains(doc->eventList));
    EXPECT_EQ(ShapeOf(doc->eventList), before) << round;
  }
  EXPECT_EQ(doc->duration, 60000);
}

TEST_F(UndoTest, WithoutASnapshotTheLiveListStays) {
  const std::vector<EventShape> before = ShapeOf(doc->eventList);
  EXPECT_EQ(AbortEdit(view), 0);
  EXPECT_EQ(ShapeOf(doc->eventList), before);
}

// The third allocation fails while the new snapshot is only partly built. The old one must still
// be in place with its chains intact, so a new snapshot may replace it only once it is complete.
TEST_F(UndoTest, ASnapshotWithoutMemoryChangesNothingAndSaysSo) {
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  TimelineEvent* oldUndo = doc->undoList;
  ScriptedUser user;
  user.ExpectBox(LoadStringText(kNoUndoMemoryString));
  memtest::FailNthAllocation(3);
  EXPECT_EQ(SaveUndoState(-1, view), 0);
  memtest::ResetFailures();
  EXPECT_EQ(doc->undoList, oldUndo);
  EXPECT_TRUE(CheckEventChains(doc->undoList));
}

// Each view holds its own pair of flags, so a save made through one view has to write them to the
// other views of the document too. Mode 0 offers undo, mode 1 redo and mode 2 neither.
TEST_F(UndoTest, UndoFlagsReachBothViews) {
  auto* other = new CTLEView;
  AttachViewToDocument(other, doc);
  struct Case {
    int mode;
    std::int16_t undo, redo;
  };
  for (const Case c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 0, 0}}) {
    SaveUndoState(c.mode, view);
    EXPECT_EQ(view->canUndo, c.undo) << c.mode;
    EXPECT_EQ(other->canUndo, c.undo) << c.mode;
    EXPECT_EQ(view->canRedo, c.redo) << c.mode;
    EXPECT_EQ(other->canRedo, c.redo) << c.mode;
  }
  delete other;
}

TEST_F(UndoTest, SwappingExchangesTheListsAndEmptiesTheSelection) {
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  FreeClipEvents(FindTrackHead(doc->eventList, 1)->trackNext);
  const std::vector<EventShape> edited = ShapeOf(doc->eventList);
  const std::vector<EventShape> original = ShapeOf(doc->undoList);
  // The selected clip belongs to the list that is about to become the undo list. A selection kept
  // across the swap would refer to events outside the live list.
  doc->AddSelectedClip(NewSelectedClip(FindTrackHead(doc->eventList, 3)->trackNext));
  doc->selectedCount = 1;
  SwapUndoLists(&doc->eventList, &doc->undoList, view);
  EXPECT_EQ(ShapeOf(doc->eventList), original);
  EXPECT_EQ(ShapeOf(doc->undoList), edited);
  EXPECT_EQ(doc->selection, nullptr);
  EXPECT_EQ(doc->selectedCount, 0);
}

TEST_F(UndoTest, TimelineLengthIsWholeUnitsWithinTenHours) {
  // The limit is 10 x 3600 x 1000 = 36000000 ms. A request above it must give the same length and
  // width as a request for exactly the limit.
  SetTimelineLength(view, 50000000);
  const LONG capped = doc->duration;
  const LONG cappedWidth = doc->timelineWidth;
  SetTimelineLength(view, 36000000);
  EXPECT_EQ(doc->duration, capped);
  EXPECT_EQ(doc->timelineWidth, cappedWidth);
  EXPECT_EQ(doc->duration, 36000000);

  SetTimelineLength(view, 20600);  // 20.6 units of a second: 21 units
  EXPECT_EQ(doc->unitCount, 21);
  EXPECT_EQ(doc->duration, 21000);
  EXPECT_EQ(doc->timelineWidth, 70 + 21 * 40);
  SetTimelineLength(view, 20400);  // 20 whole units are shorter: the time itself
  EXPECT_EQ(doc->unitCount, 20);
  EXPECT_EQ(doc->duration, 20400);
  // The length is also stored in the list itself, so every track end and the list end must move
  // along with the duration.
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackEnd || e->kind == kEventListEnd) {
      EXPECT_EQ(e->time, 20400);
    }
  }
}

TEST_F(UndoTest, FittingGrowsToOneUnitPastTheLastClipAndNeverShrinks) {
  SetTimelineLength(view, 60000);
  FitTimelineLengthOf(view);
  EXPECT_EQ(doc->duration, 60000) << "the last clip ends long before the end";
  // The clip ends at 59500 and one unit more gives 60500, which is 60.5 units and rounds up to 61.
  AddTestClip(doc->eventList, 1, 50000, 59500, "/media/d.wav");
  FitTimelineLengthOf(view);
  EXPECT_EQ(doc->duration, 61000) << "59.5 s plus a unit, in whole units";
  EXPECT_TRUE(CheckEventChains(doc->eventList));
}

// Built on the plain view fixture, because a real window is needed here for the paint to run.
class PaintUndoTest : public TimelineViewTest {};

TEST_F(PaintUndoTest, APaintRestoresAnEmptiedListAndAbandonsATooLongOne) {
  CTestDoc* doc = MakeDoc("VXVA", 60000);
  CTLEView* view = OpenView(doc);
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  const std::vector<EventShape> before = ShapeOf(doc->eventList);
  FreeEventList(&doc->eventList);
  Repaint(view);
  EXPECT_EQ(ShapeOf(doc->eventList), before) << "the snapshot came back";

  ScriptedUser user;
  user.ExpectBox(LoadStringText(61430));
  // Moves all the ends to 37000000 ms, past the limit of 36000000, without going through
  // SetTimelineLength, which would cap the value.
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackEnd || e->kind == kEventListEnd) e->time = 37000000;
  }
  Repaint(view);
  EXPECT_EQ(ShapeOf(doc->eventList), before) << "abandoned to the snapshot";
  EXPECT_TRUE(user.messages().shown().empty()) << "not inside the paint";
  // The paint only leaves the message waiting, and the box opens when the queue is pumped.
  PumpWaitingMessages();
  EXPECT_EQ(user.messages().shown().size(), 1u);
}

}  // namespace
