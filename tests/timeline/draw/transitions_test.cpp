// Transitions on the FX track: the overlap cases, the refit after an edit, new transitions of one
// clip, the icons and texts from the transition picture library, and the end of a keyboard edit.
#include "timeline/draw/transitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/text_block.h"
#include "model/view_services.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/maker/fx/transitions.h"
#include "platform/win/global_memory.h"
#include "platform/win/string_table.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/picture_rects.h"
#include "timeline/draw/transition_library.h"
#include "timeline/draw/undo_state.h"

namespace {

// Places overlapping clips on video tracks 1 and 3 and checks the transitions that the refit
// creates, moves or deletes on FX track 2 between them. ClipsOf reads a track back by following
// its chain from head to end, and Shift makes an edit without refitting, so a test has to call
// RevalidateTransitions or FinishEdit afterwards. Tests that undo an edit call SaveUndoState
// before it, and fetch their clips again once the saved timeline is back. Failed allocations and
// the picture library are global state, which the fixture resets after each test.
std::vector<TimelineEvent*> ClipsOf(TimelineEvent* list, int track) {
  std::vector<TimelineEvent*> out;
  for (TimelineEvent* e = FindTrackHead(list, track)->trackNext; e->kind != kEventTrackEnd; e = e->trackNext) {
    if (e->kind == kEventClipStart) out.push_back(e);
  }
  return out;
}

std::int32_t EndOf(const TimelineEvent* clip) { return ClipEndOf(clip)->time; }

// Moves a whole clip on its own track by delta ms.
void Shift(CTestDoc* doc, TimelineEvent* clip, std::int32_t delta) {
  // Start and end events are moved together, so the length stays the same. A transition over the
  // clip keeps its old place until the next refit.
  MoveClip(doc->eventList, delta, clip->trackNumber, clip, ClipEndOf(clip), kEventClipStart, clip->trackType);
}

class TransitionsTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 60000);
    view = new CTLEView;  // no window: the paint's clip checks stay out of the way
    AttachViewToDocument(view, doc);
  }
  void TearDown() override {
    // Comes first, so that a failure still armed can't strike during the cleanup. The library
    // reader is global as well: a replacement left in it would answer the following tests.
    memtest::ResetFailures();
    TransitionLibrary() = TransitionLibraryReader{};
    delete view;
    TimelineViewTest::TearDown();
  }
  void Select(TimelineEvent* clip) {
    doc->AddSelectedClip(NewSelectedClip(clip));
    // The count is kept by hand beside the list; the tests select a single clip at a time.
    doc->selectedCount = 1;
  }
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

// Containment is decided before partial overlap: in 1000..5000 with 2000..3000 the second clip
// also starts inside the first, yet the result is 3 and not 1. The common span runs from the later
// start to the earlier end.
TEST(ClipOverlapTest, CasesInTheirOrder) {
  TimelineEvent* list = MakeTestTimeline("VXV");
  struct Case {
    std::int32_t a0, a1, b0, b1;
    int kind;
    std::int32_t start, end;
  };
  const Case cases[] = {
      {1000, 3000, 2000, 4000, 1, 2000, 3000},  // the second starts inside the first
      {2000, 4000, 1000, 3000, 2, 2000, 3000},  // the first starts inside the second
      {1000, 5000, 2000, 3000, 3, 2000, 3000},  // the second inside the first
      {1000, 3000, 1000, 3000, 3, 1000, 3000},  // equal: case 3 comes first
      {1000, 3000, 1000, 2000, 3, 1000, 2000},  // a shared start
      {2000, 3000, 1000, 5000, 4, 2000, 3000},  // the first inside the second
      {1000, 2000, 2000, 3000, 0, -1, -1},      // touching
      {1000, 2000, 2500, 3000, 0, -1, -1},      // apart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a0 << ".." << c.a1 << " / " << c.b0 << ".." << c.b1);
    TimelineEvent* a = AddTestClip(list, 1, c.a0, c.a1);
    TimelineEvent* b = AddTestClip(list, 3, c.b0, c.b1);
    // Neither 7 is an expected result, so the -1 of the cases without overlap proves that both
    // outputs are written there too.
    std::int32_t s = 7;
    std::int32_t e = 7;
    EXPECT_EQ(ClipOverlap(a, b, &s, &e), c.kind);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.end);
    // The next case needs both tracks empty, or its clips would lie on top of these.
    FreeClipEvents(a);
    FreeClipEvents(b);
  }
  FreeEventList(&list);
}

TEST(TransitionIconTableTest, RowsAreTheLibrarysRows) {
  int count = 0;
  const TransitionRow* rows = TransitionRows(&count);
  // The loop indexes both tables with one count, so unequal lengths have to stop the test here.
  ASSERT_EQ(count, kTransitionIconRowCount);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const TransitionIconRow& t = TransitionIconTable[i];
    // Rows are compared by index, so the same rows in another order fail too.
    EXPECT_EQ(t.id, rows[i].id);
    EXPECT_EQ(t.kind, rows[i].kind);
    EXPECT_EQ(t.nameString, rows[i].nameString);
    EXPECT_EQ(t.descriptionString, rows[i].descriptionString);
    EXPECT_EQ(t.bitmap, rows[i].icon);
  }
  // A row's id and its bitmap number are different things: 999 leads to bitmap 340. An id that has
  // no row gives null.
  EXPECT_EQ(FindTransitionIconRow(999)->bitmap, 340);
  EXPECT_EQ(FindTransitionIconRow(5555), nullptr);
}

TEST_F(TransitionsTest, AnOverlapOf18MsGetsATransitionAnd17MsDoesNot) {
  for (const std::int32_t overlap : {17, 18, 500}) {
    SCOPED_TRACE(overlap);
    FreeEventList(&doc->eventList);
    doc->eventList = MakeTestTimeline("VXVA", 60000);
    TimelineEvent* a = AddTestClip(doc->eventList, 1, 1000, 3000);
    // Starts exactly the overlap before the first clip's end: 18 gives 2982 to 3000, a transition
    // that plays from 0 to 18.
    TimelineEvent* b = AddTestClip(doc->eventList, 3, 3000 - overlap, 6000);
    // The result is 1 for the overlap of 17 ms as well; finding nothing to create is no failure.
    ASSERT_EQ(RevalidateTransitions(view), 1);
    EXPECT_TRUE(CheckEventChains(doc->eventList));
    const std::vector<TimelineEvent*> fx = ClipsOf(doc->eventList, 2);
    if (overlap < kShortestTransitionMs) {
      EXPECT_TRUE(fx.empty());
      continue;
    }
    ASSERT_EQ(fx.size(), 1u);
    const TimelineEvent* x = fx[0];
    EXPECT_EQ(x->time, b->time);
    EXPECT_EQ(EndOf(x), EndOf(a));
    EXPECT_EQ(x->playIn, 0);
    EXPECT_EQ(x->playOut, overlap);
    EXPECT_EQ(x->speed, 100);
    // The clip that starts first is the left one, here track 1.
    EXPECT_EQ(x->transitionTracks[0], 1);
    EXPECT_EQ(x->transitionTracks[1], 3);
    EXPECT_EQ(x->transitionId, 72);
    ASSERT_NE(x->filterList, nullptr);
    EXPECT_EQ(x->filterList->id, 72);
    EXPECT_EQ(x->filterList->next, nullptr);
    ASSERT_NE(x->filterList->paramList, nullptr);
    // A list of exactly two nodes, linked both ways. The ASSERTs guard the pointers that the next
    // lines follow.
    ASSERT_NE(x->filterList->paramList->next, nullptr) << "begin and end parameters";
    EXPECT_EQ(x->filterList->paramList->next->prev, x->filterList->paramList);
    EXPECT_EQ(x->filterList->paramList->next->next, nullptr);
    EXPECT_EQ(TextBlockString(x->title), TransitionString(87));
    EXPECT_EQ(TextBlockString(x->description), TransitionString(5));
    ASSERT_NE(x->iconBitmap, nullptr);
    EXPECT_EQ(x->iconBitmap->GetSize().cx, kTransitionIconWidth);
    // A second refit leaves the transition as it is.
    ASSERT_EQ(RevalidateTransitions(view), 1);
    // Compares pointers, so a transition deleted and made again with the same values would fail.
    EXPECT_EQ(ClipsOf(doc->eventList, 2), fx);
  }
}

TEST_F(TransitionsTest, ATransitionFollowsItsOverlapAndKeepsItsEffects) {
  TimelineEvent* a = AddTestClip(doc->eventList, 1, 1000, 5000);
  TimelineEvent* b = AddTestClip(doc->eventList, 3, 4500, 6000);
  ASSERT_EQ(RevalidateTransitions(view), 1);
  TimelineEvent* x = ClipsOf(doc->eventList, 2).at(0);
  // Values that a new transition wouldn't have: they show later whether this one was kept, copied
  // or replaced by a default.
  x->transitionId = 301;
  x->filterList->id = 301;
  x->filterList->paramList->shortValues[3] = 77;

  // A small move of the track-3 clip: the same transition is refitted.
  Shift(doc, b, -1000);
  // The second clip now covers 3500 to 5000, all of it inside the first, so the transition grows
  // from 500 to 1500 ms.
  ASSERT_EQ(RevalidateTransitions(view), 1);
  ASSERT_EQ(ClipsOf(doc->eventList, 2), std::vector<TimelineEvent*>{x});
  EXPECT_EQ(x->time, 3500);
  EXPECT_EQ(EndOf(x), 5000);
  EXPECT_EQ(x->playOut, 1500);
  EXPECT_EQ(x->transitionId, 301);
  EXPECT_TRUE(CheckEventChains(doc->eventList));

  // A jump inside the track-1 clip leaves the old transition without its place; with the moving
  // flag and the old start recorded the new one takes the old one's id and effects.
  struct Case {
    std::int16_t moving;
    std::int16_t id;
    std::int16_t value;
  };
  // Saved once, before the loop; each pass goes back to this state, with the transition at 3500 to
  // 5000.
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  for (const Case c : {Case{1, 301, 77}, Case{0, 72, -1}}) {
    SCOPED_TRACE(c.moving);
    ASSERT_EQ(AbortEdit(view), 1);
    // The abort puts the saved timeline back, so a pointer taken before it may no longer belong to
    // the list.
    b = ClipsOf(doc->eventList, 3).at(0);
    Select(b);
    // The start before the jump: with the moving flag set, the refit uses it to find the
    // transition whose settings the new one inherits.
    doc->rangeStart = b->time;
    Shift(doc, b, -2000);  // 1500..3000: the old transition at 3500..5000 is left alone
    view->moving = c.moving;
    ASSERT_EQ(RevalidateTransitions(view), 1);
    // The flag must not carry over into the next pass, which tests the refit without it.
    view->moving = 0;
    const std::vector<TimelineEvent*> fx = ClipsOf(doc->eventList, 2);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0]->time, 1500);
    EXPECT_EQ(EndOf(fx[0]), 3000);
    EXPECT_EQ(fx[0]->transitionId, c.id);
    EXPECT_EQ(fx[0]->filterList->id, c.id);
    // A value of -1 marks the case that makes no claim about the parameter.
    if (c.value >= 0) {
      EXPECT_EQ(fx[0]->filterList->paramList->shortValues[3], c.value);
    }
    EXPECT_NE(fx[0]->filterList, doc->undoList->filterList);
    // The entry points to a clip that the next pass's abort may replace.
    doc->ClearSelection();
  }
  (void)a;
}

TEST_F(TransitionsTest, ATransitionWithoutItsOverlapGoesAndTheUserMayBeWarned) {
  for (const WORD warn : {0, 1}) {
    SCOPED_TRACE(warn);
    FreeEventList(&doc->eventList);
    doc->eventList = MakeTestTimeline("VXVA", 60000);
    AddTestClip(doc->eventList, 1, 1000, 3000);
    TimelineEvent* b = AddTestClip(doc->eventList, 3, 2500, 6000);
    ASSERT_EQ(RevalidateTransitions(view), 1);
    // Selected on purpose: an entry left behind would point to a freed event.
    Select(ClipsOf(doc->eventList, 2).at(0));
    doc->warnTransitionDelete = warn;
    ASSERT_EQ(SaveUndoState(-1, view), 1);
    // Moves the clip to 3500..7000, past the other clip's end at 3000, so no overlap is left.
    Shift(doc, b, 1000);
    ScriptedUser user;
    if (warn != 0) user.ExpectBox(LoadStringText(kTransitionsDeletedString));
    EXPECT_EQ(FinishEdit(view), 1);
    EXPECT_TRUE(ClipsOf(doc->eventList, 2).empty());
    EXPECT_EQ(doc->selection, nullptr) << "the deleted transition's entry goes with it";
    // The setting doubles as the expected number of boxes, 0 or 1.
    EXPECT_EQ(user.messages().shown().size(), warn);
    EXPECT_TRUE(CheckEventChains(doc->eventList));
  }
}

TEST_F(TransitionsTest, OnlyAFreeFxTrackGetsANewTransition) {
  TimelineEvent* a = AddTestClip(doc->eventList, 1, 1000, 5000);
  AddTestClip(doc->eventList, 2, 2500, 2600);  // in the way
  TimelineEvent* b = AddTestClip(doc->eventList, 3, 2000, 3000);
  // The overlap 2000..3000 contains the clip at 2500..2600, so nothing is created. The call still
  // returns 1, leaves that clip in place and doesn't mark the document as modified.
  EXPECT_EQ(RevalidateTransitionsAt(view, b), 1);
  EXPECT_EQ(ClipsOf(doc->eventList, 2).size(), 1u);
  EXPECT_FALSE(doc->IsModified());
  // Without it, the track-3 clip inside the track-1 clip gets a transition over all of it.
  FreeClipEvents(ClipsOf(doc->eventList, 2).at(0));
  // Called with the other clip of the pair this time; the overlap is found from either side.
  EXPECT_EQ(RevalidateTransitionsAt(view, a), 1);
  const std::vector<TimelineEvent*> fx = ClipsOf(doc->eventList, 2);
  ASSERT_EQ(fx.size(), 1u);
  EXPECT_EQ(fx[0]->time, 2000);
  EXPECT_EQ(EndOf(fx[0]), 3000);
  EXPECT_EQ(fx[0]->transitionId, 72);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(CheckEventChains(doc->eventList));
}

TEST_F(TransitionsTest, ClipsThatStartTogetherGiveTheLeftToTrackThreeEverywhere) {
  TimelineEvent* a = AddTestClip(doc->eventList, 1, 1000, 4000);
  TimelineEvent* b = AddTestClip(doc->eventList, 3, 1000, 2000);
  ASSERT_EQ(RevalidateTransitionsAt(view, a), 1);
  TimelineEvent* x = ClipsOf(doc->eventList, 2).at(0);
  // With equal starts neither clip comes first, and the left place goes to track 3. The refit has
  // to decide the same, or a transition would swap its sides depending on which function made it.
  EXPECT_EQ(x->transitionTracks[0], 3) << "one clip's new transitions";
  FreeClipEvents(x);
  ASSERT_EQ(RevalidateTransitions(view), 1);
  x = ClipsOf(doc->eventList, 2).at(0);
  EXPECT_EQ(x->transitionTracks[0], 3) << "a new transition of the refit";
  // Cleared to show that a refit writes the sides again and doesn't just move the times.
  x->transitionTracks[0] = 0;
  // Moves the track-3 clip's end from 2000 to 2500; the overlap grows and the transition has to
  // follow.
  MoveClipEdge(doc->eventList, 500, 3, 2000, kEventClipEnd, kTrackVideo, 3);
  ASSERT_EQ(EndOf(b), 2500);
  ASSERT_EQ(RevalidateTransitions(view), 1);
  ASSERT_EQ(ClipsOf(doc->eventList, 2), std::vector<TimelineEvent*>{x});
  EXPECT_EQ(EndOf(x), 2500);
  EXPECT_EQ(x->transitionTracks[0], 3) << "a refitted transition";
  EXPECT_EQ(x->transitionTracks[1], 1);
}

TEST_F(TransitionsTest, ATimelineWithoutTheFxLayoutTakesEdits) {
  // None of these layouts is video, FX, video on tracks 1 to 3. Without that the refit must
  // neither create transitions nor delete the clip that already lies on an FX track, though the
  // clips on tracks 1 and 3 overlap.
  for (const char* tracks : {"VVA", "VXA", "AXV"}) {
    SCOPED_TRACE(tracks);
    FreeEventList(&doc->eventList);
    doc->eventList = MakeTestTimeline(tracks, 60000);
    AddTestClip(doc->eventList, 1, 1000, 3000);
    if (FindTrackHead(doc->eventList, 2)->trackType == kTrackTransition) AddTestClip(doc->eventList, 2, 2000, 2500);
    AddTestClip(doc->eventList, 3, 2000, 6000);
    const std::vector<EventShape> before = ShapeOf(doc->eventList);
    EXPECT_EQ(RevalidateTransitions(view), 1);
    EXPECT_EQ(RevalidateTransitionsAt(view, ClipsOf(doc->eventList, 1).at(0)), 1);
    EXPECT_EQ(FinishEdit(view), 1);
    EXPECT_EQ(ShapeOf(doc->eventList), before);
  }
}

// The library as the code asks it.
std::vector<int>& AskedIcons() {
  static std::vector<int> asked;
  return asked;
}

TEST_F(TransitionsTest, IconsComeFromTheLibraryByTheTablesBitmapId) {
  TransitionLibrary().icon = [](int id) {
    AskedIcons().push_back(id);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
  };
  AskedIcons().clear();
  TimelineEvent* effect = AddTestClip(doc->eventList, 2, 1000, 2000);
  TimelineEvent* one = AddTestClip(doc->eventList, 2, 3000, 4000);
  TimelineEvent* video = AddTestClip(doc->eventList, 1, 1000, 2000);
  effect->transitionId = 999;
  one->transitionId = 1;
  EXPECT_EQ(LoadTransitionIconOf(doc, nullptr, effect), 1);
  EXPECT_EQ(LoadTransitionIconOf(doc, nullptr, one), 1);
  EXPECT_EQ(LoadTransitionIconOf(doc, nullptr, video), 1);
  // The library is asked for the bitmap numbers, 340 for id 999 and 338 for id 1, not for the ids.
  // The clip on the video track succeeds without a question.
  EXPECT_EQ(AskedIcons(), (std::vector<int>{340, 338}));
  ASSERT_NE(effect->iconBitmap, nullptr);
  // The width is that of the library's image; it isn't scaled to a fixed size.
  EXPECT_EQ(effect->iconBitmap->GetSize().cx, 8);
  EXPECT_EQ(video->iconBitmap, nullptr);
  EXPECT_EQ(ViewServices().loadTransitionIcon, &LoadTransitionIconOf) << "the model's hook";

  video->movieRange = NewMovieRange(0, 1000, "inner");
  // The same clip gave 1 a moment ago; having a movie range is what turns it down.
  EXPECT_EQ(LoadTransitionIconOf(doc, nullptr, video), 0) << "an intermediate movie";
}

TEST_F(TransitionsTest, AnIdWithoutAnIconIsReportedOncePerDocument) {
  TimelineEvent* first = AddTestClip(doc->eventList, 2, 1000, 2000);
  TimelineEvent* second = AddTestClip(doc->eventList, 2, 3000, 4000);
  first->transitionId = 5555;
  second->transitionId = 5555;
  ScriptedUser user;
  user.ExpectBox(LoadStringText(kTransitionIconFailedString));
  // A missing icon still counts as success, so an edit goes on; the box is the one sign of it. The
  // second clip fails in the same way without another box.
  EXPECT_EQ(LoadTransitionIconOf(doc, nullptr, first), 1);
  EXPECT_EQ(LoadTransitionIconOf(doc, nullptr, second), 1);
  EXPECT_EQ(user.messages().shown().size(), 1u);
  EXPECT_EQ(first->iconBitmap, nullptr);
}

TEST_F(TransitionsTest, AFailedAllocationAbandonsTheEdit) {
  AddTestClip(doc->eventList, 1, 1000, 3000);
  AddTestClip(doc->eventList, 3, 2500, 6000);
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  const std::vector<EventShape> before = ShapeOf(doc->eventList);
  bool textFailed = false;
  // Fails the first allocation, then the second, and so on, until the refit gets through. Each
  // pass thus breaks off at a later step.
  for (unsigned n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    ScriptedUser user;
    user.messages().AnswerAll(IDOK);
    memtest::FailNthAllocation(n);
    const int result = RevalidateTransitions(view);
    // Disarmed at once, so that neither the checks nor AbortEdit run into the failure.
    memtest::ResetFailures();
    if (result == 1) break;
    if (result == -1) {
      textFailed = true;
      ASSERT_EQ(user.messages().shown().size(), 1u);
      EXPECT_EQ(user.messages().shown()[0].text, "wrong in OnLB up");
      // After -1 the half-made transition is still on the track. The refit doesn't clean up after
      // itself; its caller has to abort the edit.
      const TimelineEvent* x = ClipsOf(doc->eventList, 2).at(0);
      EXPECT_EQ(x->transitionId, 72) << "the id and the effect node come before the texts";
      EXPECT_NE(x->filterList, nullptr);
    }
    ASSERT_EQ(AbortEdit(view), 1);
    EXPECT_EQ(ShapeOf(doc->eventList), before);
  }
  // Proves that the loop did reach the failure in the texts, whose checks would otherwise be
  // skipped unnoticed.
  EXPECT_TRUE(textFailed);
}

TEST_F(TransitionsTest, AKeyboardEditWhoseRefitFailsIsUndone) {
  AddTestClip(doc->eventList, 1, 1000, 3000);
  TimelineEvent* b = AddTestClip(doc->eventList, 3, 4000, 6000);
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  const std::vector<EventShape> before = ShapeOf(doc->eventList);
  // Counted after the undo state is saved and before the edit, so the saved copy is part of the
  // figure.
  const std::size_t blocks = memtest::LiveBlocks();
  // Moves the clip to 2500..4500, which overlaps the first one by 500 ms.
  Shift(doc, b, -1500);  // a new overlap
  int failures = 0;
  for (unsigned n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    ScriptedUser user;
    user.messages().AnswerAll(IDOK);
    memtest::FailNthAllocation(n);
    // Unlike the refit alone, FinishEdit restores the saved timeline itself when it fails, so no
    // AbortEdit follows here.
    const int result = FinishEdit(view);
    memtest::ResetFailures();
    if (result == 1) break;
    ++failures;
    EXPECT_EQ(ShapeOf(doc->eventList), before);
    EXPECT_EQ(memtest::LiveBlocks(), blocks) << "nothing of the abandoned edit stays";
    // The failed edit put the clip back at 4000, so it has to be fetched and moved again before
    // the next attempt.
    Shift(doc, ClipsOf(doc->eventList, 3).at(0), -1500);
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(ClipsOf(doc->eventList, 2).size(), 1u);
}

TEST_F(TransitionsTest, AMissingIconIsReportedOnceWhenPicturesAreRepainted) {
  CTestDoc* shown = MakeDoc("VXVA", 60000);
  // Neighbours that play intermediate movies have no source file for the paint to miss.
  AddTestClip(shown->eventList, 1, 0, 2000)->movieRange = NewMovieRange(0, 2000, "one");
  AddTestClip(shown->eventList, 3, 1000, 3000)->movieRange = NewMovieRange(0, 2000, "two");
  AddTestClip(shown->eventList, 2, 1000, 2000, "");
  // This test needs real painting and therefore a window, which the fixture's own view doesn't
  // have.
  CTLEView* window = OpenView(shown);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(ClipsOf(shown->eventList, 2).size(), 1u);
  // Opening the view hasn't loaded the icon, so the repaint is what tries to and reports the
  // failure.
  ASSERT_EQ(ClipsOf(shown->eventList, 2)[0]->iconBitmap, nullptr);
  ScriptedUser user;
  user.ExpectBox("Error in loading transition icon");
  InvalidateClipPictures(window);
  // The second repaint must stay silent, or a missing icon would bring up a box with every paint.
  InvalidateClipPictures(window);
  EXPECT_EQ(user.messages().shown().size(), 1u);
}

TEST_F(TransitionsTest, AKeyboardEditPastTenHoursIsUndone) {
  AddTestClip(doc->eventList, 1, 1000, 3000);
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  const std::vector<EventShape> before = ShapeOf(doc->eventList);
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    // Pushes the timeline's length past the limit without touching the clip; the ends alone are
    // enough for FinishEdit to refuse the edit.
    if (e->kind == kEventTrackEnd || e->kind == kEventListEnd) e->time = kMaxTimelineMs + 1000;
  }
  ScriptedUser user;
  user.ExpectBox(LoadStringText(61430));
  EXPECT_EQ(FinishEdit(view), 0);
  // The shapes include the ends changed above, so equality shows that they too were restored.
  EXPECT_EQ(ShapeOf(doc->eventList), before);
}

}  // namespace
