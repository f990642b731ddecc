// The clipboard clip's room test, the shifts of one and of all tracks, and placing clips between
// two adjacent clips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/gallery_drag.h"
#include "model/gallery_entry.h"
#include "model/model_alloc.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/text_block.h"
#include "platform/framework/messages.h"
#include "platform/maker/effect_records.h"
#include "platform/win/global_memory.h"
#include "platform/win/string_table.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/place_clip.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/insert_clip_options_dlg.h"

namespace {

// Checks the code that makes room for clips and puts them in: finding room, shifting one track or
// all of them, and placing a moved, dropped or pasted clip between two neighbours. A first fixture
// builds a small timeline with a known transition, and a second adds the three sources of a clip
// and arms the drag state that the placing reads. Tests compare spans or value snapshots of the
// event list before and after an edit. Restoring the undo state can replace the list, so event
// pointers have to be looked up again after it.
struct Span {
  std::int32_t start;
  std::int32_t end;
  bool operator==(const Span&) const = default;
};

// Lets a failed comparison print the spans as times.
std::ostream& operator<<(std::ostream& os, const Span& s) { return os << s.start << ".." << s.end; }

// A clip is two events, and its end time is stored in the second one.
Span SpanOf(const TimelineEvent* clip) { return {clip->time, ClipEndOf(clip)->time}; }

// The clips of a track in order.
std::vector<Span> TrackSpans(TimelineEvent* list, int track) {
  std::vector<Span> out;
  const TimelineEvent* head = FindTrackHead(list, track);
  // The track chain runs from the head to a track end event and holds clip starts and clip ends
  // alike, so the ends are skipped. The track has to exist, as the head is used unchecked.
  for (const TimelineEvent* e = head->trackNext; e->kind != kEventTrackEnd; e = e->trackNext) {
    if (e->kind == kEventClipStart) out.push_back(SpanOf(e));
  }
  return out;
}

// Tracks V1, X, V2, A1. On V1 the pair P 1000..3000 and Q 3500..6000 (gap 500); V2 2500..3200
// overlapping P; the transition 2500..3000 between them; A1 500..5000.
class PlaceTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 60000);
    list = doc->eventList;
    p = AddTestClip(list, 1, 1000, 3000, "/media/p.avi");
    q = AddTestClip(list, 1, 3500, 6000, "/media/q.avi");
    v2 = AddTestClip(list, 3, 2500, 3200, "/media/v2.avi");
    a1 = AddTestClip(list, 4, 500, 5000, "/media/a1.wav");
    view = new CTLEView;  // no window: the clip checks of the paint stay out of the way
    AttachViewToDocument(view, doc);
    // Builds the transition from the overlap of the video tracks: V2 starts at 2500 and P ends at
    // 3000, which gives 2500..3000. Q adds none because V2 ends at 3200, before Q starts at 3500.
    // The checks after it pin the starting point that later expectations are counted from.
    ASSERT_EQ(RevalidateTransitions(view), 1);
    ASSERT_EQ(TrackSpans(list, 2), (std::vector<Span>{{2500, 3000}}));
    ASSERT_TRUE(CheckEventChains(list));
  }
  void TearDown() override {
    delete view;
    TimelineViewTest::TearDown();
  }

  // A clipboard clip of the track's type, in no list, as the copy command leaves it.
  TimelineEvent* SetClipboard(int track, std::int32_t start, std::int32_t end, const char* path) {
    // The scratch timeline has more tracks than the document, so a test can take its clip from
    // video track 5.
    TimelineEvent* scratch = MakeTestTimeline("VXVAVV", 60000);
    TimelineEvent* clip = AddTestClip(scratch, track, start, end, path);
    TimelineEvent* clipEnd = ClipEndOf(clip);
    UnlinkClipStart(clip, clipEnd);
    // These links would otherwise point into the scratch list, which is about to be freed. The
    // start keeps its trackNext, so start and end stay together as a chain of two events.
    clip->timeNext = clip->timePrev = clip->trackPrev = nullptr;
    clipEnd->trackNext = nullptr;
    // Freed only after the clip has been unlinked, or the clip would go with it.
    FreeEventList(&scratch);
    doc->clipboardClip = clip;
    return clip;
  }

  // Sets the count to 1 outright, so it suits tests with a single selected clip.
  void Select(TimelineEvent* clip) {
    SelectedClip* entry = nullptr;
    ASSERT_EQ(MakeSelectedClip(view, &entry, clip), 1);
    doc->AddSelectedClip(entry);
    doc->selectedCount = 1;
  }

  CTestDoc* doc = nullptr;
  TimelineEvent* list = nullptr;
  TimelineEvent* p = nullptr;
  TimelineEvent* q = nullptr;
  TimelineEvent* v2 = nullptr;
  TimelineEvent* a1 = nullptr;
  CTLEView* view = nullptr;
};

// Tests the two comparison helpers themselves, since later tests rely on them to notice a lost or
// shared piece of an event.
TEST_F(PlaceTest, TheListComparisonsSeeContentAndSharing) {
  p->title = MakeTextBlock("p");
  p->leftVolume = NewDefaultEnvelope();
  TimelineEvent* copy = nullptr;
  ASSERT_EQ(tle_copy_tle_list(list, &copy, view), 1);
  EXPECT_TRUE(ExpectSameEventList(list, copy));
  EXPECT_TRUE(ExpectNoSharedData(list, copy));
  EXPECT_FALSE(ExpectNoSharedData(list, list));
  TimelineEvent* copiedP = FindTrackHead(copy, 1)->trackNext;
  copiedP->leftVolume->next->level = 5000;
  EXPECT_FALSE(ExpectSameEventList(list, copy)) << "an envelope point";
  // The level is put back before the title changes, so that the next mismatch can come from the
  // text alone.
  copiedP->leftVolume->next->level = p->leftVolume->next->level;
  FreeTextBlock(copiedP->title);
  copiedP->title = MakeTextBlock("q");
  EXPECT_FALSE(ExpectSameEventList(list, copy)) << "a text";
  FreeEventList(&copy);
}

// The sign of the shift picks the side: a later shift takes the given clip and those after it, an
// earlier one the given clip and those before it. From Q by 700, Q goes to 4200..6700 and the clip
// at 7000 to 7700, while P stays.
TEST_F(PlaceTest, ShiftingOneTrackMovesTheClipAndTheClipsOnTheSideOfTheShift) {
  AddTestClip(list, 1, 7000, 8000, "/media/r.avi");
  AddTestClip(list, 1, 200, 800, "/media/o.avi");
  struct Case {
    const char* name;
    std::int32_t clipStart;  // the clip given, on V1
    std::int32_t delta;
    std::vector<Span> track1;
  };
  const Case cases[] = {
      {"later from Q", 3500, 700, {{200, 800}, {1000, 3000}, {4200, 6700}, {7700, 8700}}},
      {"earlier up to P", 1000, -100, {{100, 700}, {900, 2900}, {3500, 6000}, {7000, 8000}}},
      // The first clip stops at 0 and keeps one frame; the others move by the whole delta.
      {"earlier past 0", 1000, -300, {{0, 500}, {700, 2700}, {3500, 6000}, {7000, 8000}}},
      {"zero", 7000, 0, {{200, 800}, {1000, 3000}, {3500, 6000}, {7000, 8000}}},
  };
  // One snapshot serves all cases: AbortEdit at the top of the loop brings back the unshifted
  // list.
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  for (const Case& c : cases) {
    AbortEdit(view);
    TimelineEvent* clip = nullptr;
    // Looked up in the document's current list, because the restore may have replaced the events
    // the fixture points to.
    ASSERT_EQ(FindEvent(doc->eventList, c.clipStart, kEventClipStart, kTrackVideo, 1, &clip), 1) << c.name;
    EXPECT_EQ(ShiftTrackClips(clip, c.delta, view), 1) << c.name;
    EXPECT_EQ(TrackSpans(doc->eventList, 1), c.track1) << c.name;
    EXPECT_TRUE(CheckEventChains(doc->eventList)) << c.name;
    EXPECT_EQ(TrackSpans(doc->eventList, 3), (std::vector<Span>{{2500, 3200}})) << c.name << ": other tracks stay";
  }
}

// The limit at 0 works differently from ShiftTrackClips: here the shift as a whole is cut, from
// -1500 to -1000, so both clips keep their lengths and the gap between them. There the first clip
// is shortened instead.
TEST_F(PlaceTest, ShiftingAfterATimeTakesTheFirstClipEndingLaterAndNeverGoesBelowZero) {
  TimelineEvent* head = FindTrackHead(list, 1);
  EXPECT_EQ(ShiftTrackClipsAfter(head, 2000, -1500, view), 1);
  // P ends after 2000: it can only go back 1000, and Q with it.
  EXPECT_EQ(TrackSpans(list, 1), (std::vector<Span>{{0, 2000}, {2500, 5000}}));
  // The time is compared with the clip's end, not its start. P now ends at exactly 2000 and stays,
  // so Q is the first to move. Finding nothing to move is still a success.
  EXPECT_EQ(ShiftTrackClipsAfter(head, 2000, 1000, view), 1);
  EXPECT_EQ(TrackSpans(list, 1), (std::vector<Span>{{0, 2000}, {3500, 6000}})) << "P ends at 2000: not after it";
  EXPECT_EQ(ShiftTrackClipsAfter(head, 9000, 1000, view), 1);
  EXPECT_EQ(TrackSpans(list, 1), (std::vector<Span>{{0, 2000}, {3500, 6000}})) << "nothing ends after 9000";
  EXPECT_TRUE(CheckEventChains(list));
}

// The shift moves existing transitions along but does not refit them: with V1 locked, the one at
// 2500..3000 stays although V2's clip has moved on to 3500. A lock on either video track holds the
// transition, a lock on the audio track does not.
TEST_F(PlaceTest, ShiftingAllTracksLeavesLockedTracksAndTheTransitionsOfALockedVideoTrack) {
  struct Case {
    const char* name;
    // 0 locks nothing.
    int lockedTrack;
    std::vector<Span> v1, fxTrack, v2Track, audio;
  };
  // Every clip that ends after 2900 moves (P too, it ends at 3000).
  const Case cases[] = {
      {"none locked", 0, {{2000, 4000}, {4500, 7000}}, {{3500, 4000}}, {{3500, 4200}}, {{1500, 6000}}},
      {"audio locked", 4, {{2000, 4000}, {4500, 7000}}, {{3500, 4000}}, {{3500, 4200}}, {{500, 5000}}},
      {"V1 locked", 1, {{1000, 3000}, {3500, 6000}}, {{2500, 3000}}, {{3500, 4200}}, {{1500, 6000}}},
      {"V2 locked", 3, {{2000, 4000}, {4500, 7000}}, {{2500, 3000}}, {{2500, 3200}}, {{1500, 6000}}},
  };
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  for (const Case& c : cases) {
    AbortEdit(view);
    // The lock is set on the restored list and goes away with the next restore, so locks do not
    // pile up from case to case.
    if (c.lockedTrack != 0) FindTrackHead(doc->eventList, c.lockedTrack)->mediaType = 1;
    EXPECT_EQ(ShiftAllTracks(2900, 1000, view), 1) << c.name;
    TimelineEvent* l = doc->eventList;
    EXPECT_EQ(TrackSpans(l, 1), c.v1) << c.name;
    EXPECT_EQ(TrackSpans(l, 2), c.fxTrack) << c.name;
    EXPECT_EQ(TrackSpans(l, 3), c.v2Track) << c.name;
    EXPECT_EQ(TrackSpans(l, 4), c.audio) << c.name;
    EXPECT_TRUE(CheckEventChains(l)) << c.name;
  }
}

TEST_F(PlaceTest, ShiftedClipsTakeTheirIndexMarksAndSelectionEntriesAlong) {
  // A mark is found by path, clip start and track, so a moved clip loses its marks unless their
  // key moves too. The 4000 given here is the position in the source; it only happens to equal the
  // clip's new start, 3500 + 500.
  ASSERT_EQ(doc->AddClipIndexMark("/media/q.avi", 3500, 1, "1", 4000, ""), 1);
  Select(q);
  EXPECT_EQ(ShiftTrackClips(q, 500, view), 1);
  int count = 0;
  EXPECT_NE(doc->GetClipIndexMarks("/media/q.avi", 4000, 1, &count), nullptr);
  EXPECT_EQ(count, 1);
  ASSERT_NE(doc->selection, nullptr);
  // The selection entry holds its own copy of times and rectangle, which the shift has to update
  // with the clip.
  EXPECT_EQ(doc->selection->startTime, 4000);
  EXPECT_EQ(doc->selection->endTime, 6500);
  EXPECT_EQ(doc->selection->rect.left, q->viewRect.left);
}

TEST_F(PlaceTest, AShiftThatPutsAnIntermediateMovieInsideItselfStops) {
  doc->movieRanges = NewMovieRange(0, 10000, "inner");
  TimelineEvent* movie = AddTestClip(list, 3, 20000, 21000, "");
  // The clip plays the range 0..10000 of this same timeline. Moved by -15000 it would lie at
  // 5000..6000, inside what it plays.
  movie->movieRange = NewMovieRange(0, 10000, "inner");
  TimelineEvent* later = AddTestClip(list, 3, 30000, 31000, "/media/later.avi");
  // The expected message box has to be announced before the call that opens it.
  ScriptedUser user;
  user.ExpectBox(LoadStringText(kShiftMovieLoopString));
  // Earlier: v2 moves first, then the movie clip lands inside its own range.
  EXPECT_EQ(ShiftTrackClips(movie, -15000, view), 0);
  EXPECT_EQ(SpanOf(later), (Span{30000, 31000})) << "clips after the movie clip are not reached";
  EXPECT_EQ(doc->cyclePath, nullptr) << "the visit path is freed";
  EXPECT_TRUE(CheckEventChains(list));
}

TEST_F(PlaceTest, TheClipboardClipFindsRoomOnlyOnItsOwnKindOfTrack) {
  struct Case {
    const char* name;
    char kind;
    int track;
    std::int32_t start;
    int room;
    TimelineEvent* first;
    TimelineEvent* second;
  };
  // The clip is 1000 ms long, so a start of 2600 means 2600..3600, which cuts into P's end and Q's
  // start. At 4000 it would lie wholly inside Q, and that is refused.
  SetClipboard(1, 0, 1000, "/media/c.avi");
  const Case cases[] = {
      {"free time", kTrackVideo, 1, 10000, kRoomFree, nullptr, nullptr},
      {"across the pair", kTrackVideo, 1, 2600, kRoomBetweenPair, p, q},
      {"inside Q", kTrackVideo, 1, 4000, kRoomRefused, q, nullptr},
      {"audio track", kTrackAudio, 4, 10000, kRoomRefused, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TimelineEvent* first = nullptr;
    TimelineEvent* second = nullptr;
    EXPECT_EQ(FindClipRoom(c.kind, c.track, c.start, &first, &second, view), c.room) << c.name;
    EXPECT_EQ(first, c.first) << c.name;
    // The second clip is compared just for the pair; in the other cases the test makes no promise
    // about it.
    if (c.room == kRoomBetweenPair) {
      EXPECT_EQ(second, c.second) << c.name;
    }
  }
}

TEST_F(PlaceTest, AnOverlayClipFromAnUpperTrackFindsNoRoomOnTracksOneToThree) {
  // Taken from track 5. Both the source track and the filter id are set up here, and the last
  // check changes the id alone, which is enough to lift the refusal.
  TimelineEvent* clip = SetClipboard(5, 0, 1000, "/media/c.avi");
  clip->filterList = ModelNew<FilterNode>();
  clip->filterList->id = 1500;
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  EXPECT_EQ(FindClipRoom(kTrackVideo, 1, 10000, &first, &second, view), kRoomRefused);
  EXPECT_EQ(FindClipRoom(kTrackVideo, 3, 10000, &first, &second, view), kRoomRefused);
  clip->filterList->id = 1;
  EXPECT_EQ(FindClipRoom(kTrackVideo, 1, 10000, &first, &second, view), kRoomFree) << "another effect";
}

// A gallery view's drag as the timeline sees it.
class StubGallery : public GalleryDragSource {
 public:
  bool IsDragArmed() const override { return armed; }
  // Clears the flag the tests read afterwards to see that a placing has ended the drag.
  void DisarmDrag() override { armed = false; }
  // Returns the entry whether the drag is armed or not, so the armed flag alone tells a gallery
  // drop from a move.
  GalleryEntry* DraggedClip() const override { return entry; }
  UINT CopyCursorId() const override { return 0; }
  bool armed = false;
  GalleryEntry* entry = nullptr;
};

// Everything of an event the placing changes, for comparing whole lists.
struct EventPicture {
  char kind;
  int track;
  // The end is -1 for events that are not clip starts.
  std::int32_t time, end, playIn, playOut;
  int speed;
  std::string path;
  bool operator==(const EventPicture&) const = default;
};

// Googletest finds this by the argument's type and uses it when two lists differ.
void PrintTo(const EventPicture& e, std::ostream* os) {
  *os << e.kind << " t" << e.track << " " << e.time << ".." << e.end << " [" << e.playIn << ", " << e.playOut << "] "
      << e.speed << "% " << e.path;
}

// Follows the time chain, so it covers the events of all tracks, heads and ends included. It
// copies values, which keeps the snapshot usable after the events themselves have been freed or
// replaced.
std::vector<EventPicture> Picture(const TimelineEvent* list) {
  std::vector<EventPicture> out;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    const TimelineEvent* end = e->kind == kEventClipStart ? ClipEndOf(e) : nullptr;
    out.push_back({e->kind, e->trackNumber, e->time, end != nullptr ? end->time : -1, e->playIn, e->playOut, e->speed,
                   e->fileInfo.path});
  }
  return out;
}

// The values index the names below and the three play ranges of a row, so their order must stay in
// step with both.
enum Source { kMoved, kGallery, kPaste };
const char* const kSourceNames[] = {"moved clip", "gallery clip", "paste"};

// The played part of the source in milliseconds, and the speed in percent.
struct Play {
  std::int32_t in, out;
  int speed;
};

// Adds one clip for each way of placing: a selected clip to move, a gallery entry to drop and a
// clipboard clip to paste. They have different paths and play ranges, so a result shows which
// source it came from.
class PlacingTest : public PlaceTest {
 protected:
  void SetUp() override {
    PlaceTest::SetUp();
    // The moved clip: on V1 after Q, playing 200..1200 of its source.
    c = AddTestClip(list, 1, 10000, 11000, "/media/c.avi");
    c->playIn = 200;
    c->playOut = 1200;
    info.path = "/media/g.avi";
    entry.kind = kGalleryClip;
    entry.mediaType = kMediaAvi;
    entry.fileInfo = &info;
    // At 150 percent the 1500 ms of source from 300 to 1800 fill the 1000 ms of the clip.
    TimelineEvent* clip = SetClipboard(1, 0, 1000, "/media/k.avi");
    clip->playIn = 300;
    clip->playOut = 1800;
    clip->speed = 150;
  }
  void TearDown() override {
    // The drag source and the hook outlive the test, while the gallery they may refer to is a
    // member of this fixture.
    SetCurrentGalleryDragSource(nullptr);
    DrawHooks().chooseInsertOption = nullptr;
    // The entry only borrows info, another member, so the pointer is taken back before the members
    // are destroyed.
    entry.fileInfo = nullptr;
    PlaceTest::TearDown();
  }
  // The fixture's clips in the current list (after a restore).
  void Refind() {
    // Renews p, q and c alone; list, v2 and a1 may be out of date after a restore. It needs the
    // three clips at their original starts, so a test that moves one has to put it back before
    // arming again.
    TimelineEvent* l = doc->eventList;
    ASSERT_EQ(FindEvent(l, 1000, kEventClipStart, kTrackVideo, 1, &p), 1);
    ASSERT_EQ(FindEvent(l, 3500, kEventClipStart, kTrackVideo, 1, &q), 1);
    ASSERT_EQ(FindEvent(l, 10000, kEventClipStart, kTrackVideo, 1, &c), 1);
  }
  // The drop of D0 2600 .. D1 3600 across P and Q on V1.
  void ArmDrop(Source source) {
    // The drop covers 2600..3600 and the gap is 3000..3500, so 400 ms stick out into P and 100 ms
    // into Q. The expected trims follow from these two overhangs.
    Refind();
    view->drag.ClipBefore = p;
    view->drag.ClipAfter = q;
    view->drag.DragEarliest = 2600;
    view->drag.DragLatest = 3600;
    view->drag.TargetTrackNumber = 1;
    view->drag.TargetTrackKind = kTrackVideo;
    view->drag.DropLength = 1000;
    // Just the move needs a selection; the gallery source is registered in all cases but armed
    // only for its own.
    if (source == kMoved) Select(c);
    gallery.armed = source == kGallery;
    gallery.entry = &entry;
    SetCurrentGalleryDragSource(&gallery);
  }
  // Places by the source with the option; the placed clip, or nullptr.
  TimelineEvent* Place(Source source, int option, int* result) {
    ArmDrop(source);
    TimelineEvent* placed = nullptr;
    if (source == kPaste) {
      // Static because the hook takes a lambda without captures, which cannot reach a local
      // variable.
      static int chosen;
      chosen = option;
      DrawHooks().chooseInsertOption = [](CTLEView*, WORD paste, WORD, WORD, WORD, WORD) {
        // Anything but a paste question is answered with -1, which means Cancel.
        return paste == 1 ? chosen : -1;
      };
      *result = PasteClipAtTime(view, kRoomBetweenPair, 1, kTrackVideo, 2600, p);
      // A paste does not hand back its clip, so it is found by the start the option leads to. The
      // array is indexed by option value, 0 to 9, and has to match the placed spans in the table
      // of the test below.
      const std::int32_t starts[] = {3000, 3000, 3000, 2600, 3000, 2600, 3000, 2500, 3000, 3000};
      FindEvent(doc->eventList, starts[option], kEventClipStart, kTrackVideo, 1, &placed);
    } else {
      *result = PlaceClip(view, option, &placed);
    }
    return placed;
  }

  TimelineEvent* c = nullptr;
  ClipFileInfo info;
  GalleryEntry entry;
  StubGallery gallery;
};

// Runs ten options with three sources. A pass places the clip, compares spans, play ranges,
// transitions and index marks, then undoes, redoes and abandons the edit, so the next pass starts
// from the same list.
TEST_F(PlacingTest, EveryOptionMakesRoomForEveryKindOfClipAndCanBeUndone) {
  struct Row {
    int option;
    Span placed;
    std::vector<Span> v1;  // with the placed clip
    // P's last and Q's first played source time, which change when the option trims a neighbour.
    // With P cut back to 2600, it plays 2600 - 1000 = 1600 ms; with Q starting 100 ms later, its
    // play range starts at 100.
    std::int32_t pOut, qIn;
    // Trims are counted in source time, so the speed enters. For trimming at both ends the
    // overhangs are 400 and 100 ms: the move goes from 200..1200 to 600..1100, while the paste at
    // 150 percent loses 600 and 150 and becomes 900..1650.
    Play play[3];  // by source
    std::vector<Span> fxTrack, v2Track, audio;
  };
  const std::vector<Span> v2Track = {{2500, 3200}};
  const std::vector<Span> audio = {{500, 5000}};
  // V2's clip at 2500..3200 overlaps P until 3000 and then the placed clip until its own end,
  // which makes two transitions.
  const std::vector<Span> fxBoth = {{2500, 3000}, {3000, 3200}};
  const Row rows[] = {
      {kPlaceTrimIn, {3000, 3500}, {{1000, 3000}, {3000, 3500}, {3500, 6000}}, 2000, 0,
       {{700, 1200, 100}, {500, 1000, 100}, {1050, 1800, 150}}, fxBoth, v2Track, audio},
      {kPlaceTrimOut, {3000, 3500}, {{1000, 3000}, {3000, 3500}, {3500, 6000}}, 2000, 0,
       {{200, 700, 100}, {0, 500, 100}, {300, 1050, 150}}, fxBoth, v2Track, audio},
      {kPlaceTrimInOut, {3000, 3500}, {{1000, 3000}, {3000, 3500}, {3500, 6000}}, 2000, 0,
       {{600, 1100, 100}, {400, 900, 100}, {900, 1650, 150}}, fxBoth, v2Track, audio},
      {kPlaceTrimEarlier, {2600, 3500}, {{1000, 2600}, {2600, 3500}, {3500, 6000}}, 1600, 0,
       {{200, 1100, 100}, {0, 900, 100}, {300, 1650, 150}}, {{2500, 2600}, {2600, 3200}}, v2Track, audio},
      {kPlaceTrimFollowing, {3000, 3600}, {{1000, 3000}, {3000, 3600}, {3600, 6000}}, 2000, 100,
       {{600, 1200, 100}, {400, 1000, 100}, {900, 1800, 150}}, fxBoth, v2Track, audio},
      {kPlaceTrimBoth, {2600, 3600}, {{1000, 2600}, {2600, 3600}, {3600, 6000}}, 1600, 100,
       {{200, 1200, 100}, {0, 1000, 100}, {300, 1800, 150}}, {{2500, 2600}, {2600, 3200}}, v2Track, audio},
      // The played part fills the gap: 1000 ms of source in 500 ms.
      {kPlaceFitSpeed, {3000, 3500}, {{1000, 3000}, {3000, 3500}, {3500, 6000}}, 2000, 0,
       {{200, 1200, 200}, {0, 1000, 200}, {300, 1800, 300}}, fxBoth, v2Track, audio},
      {kPlaceShiftEarlier, {2500, 3500}, {{500, 2500}, {2500, 3500}, {3500, 6000}}, 2000, 0,
       {{200, 1200, 100}, {0, 1000, 100}, {300, 1800, 150}}, {{2500, 3200}}, v2Track, audio},
      {kPlaceShiftFollowing, {3000, 4000}, {{1000, 3000}, {3000, 4000}, {4000, 6500}}, 2000, 0,
       {{200, 1200, 100}, {0, 1000, 100}, {300, 1800, 150}}, fxBoth, v2Track, audio},
      {kPlaceInsertGap, {3000, 4000}, {{1000, 3000}, {3000, 4000}, {4000, 6500}}, 2000, 0,
       {{200, 1200, 100}, {0, 1000, 100}, {300, 1800, 150}}, {{3000, 3700}}, {{3000, 3700}}, {{1000, 5500}}},
  };
  ASSERT_EQ(doc->AddClipIndexMark("/media/c.avi", 10000, 1, "1", 500, ""), 1);
  // A title and an envelope are data held by pointer, so the copies made for undo have something
  // they could wrongly share.
  c->title = MakeTextBlock("moved");
  c->leftVolume = NewDefaultEnvelope();
  const std::vector<EventPicture> before = Picture(doc->eventList);
  TimelineEvent* original = nullptr;
  // A full copy next to the value snapshot: the snapshot holds just the basic fields, while the
  // copy also lets titles and envelopes be compared after an abort.
  ASSERT_EQ(tle_copy_tle_list(doc->eventList, &original, view), 1);
  for (const Row& row : rows) {
    for (const Source source : {kMoved, kGallery, kPaste}) {
      SCOPED_TRACE(testing::Message() << "option " << row.option << ", " << kSourceNames[source]);
      int result = 0;
      TimelineEvent* placed = Place(source, row.option, &result);
      ASSERT_EQ(result, 1);
      ASSERT_NE(placed, nullptr);
      TimelineEvent* l = doc->eventList;
      EXPECT_TRUE(CheckEventChains(l));
      EXPECT_EQ(SpanOf(placed), row.placed);
      EXPECT_EQ(placed->playIn, row.play[source].in);
      EXPECT_EQ(placed->playOut, row.play[source].out);
      EXPECT_EQ(placed->speed, row.play[source].speed);
      std::vector<Span> v1 = TrackSpans(l, 1);
      // Drops the moved clip's original place, because C stays on the track for a gallery drop and
      // a paste but not for a move.
      std::erase_if(v1, [](const Span& span) { return span.start >= 10000; });  // C when it stayed
      EXPECT_EQ(v1, row.v1);
      EXPECT_EQ(TrackSpans(l, 2), row.fxTrack) << "the transitions after the refit";
      EXPECT_EQ(TrackSpans(l, 3), row.v2Track);
      EXPECT_EQ(TrackSpans(l, 4), row.audio);
      TimelineEvent* head = FindTrackHead(l, 1);
      EXPECT_EQ(head->trackNext->playOut, row.pOut) << "P";
      EXPECT_EQ(ClipEndOf(placed)->trackNext->playIn, row.qIn) << "Q";
      if (source == kMoved) {
        int count = 0;
        // The mark was stored under start 10000 and must now be found under the placed clip's
        // start.
        EXPECT_NE(doc->GetClipIndexMarks("/media/c.avi", placed->time, 1, &count), nullptr) << "the index follows";
      } else {
        EXPECT_FALSE(gallery.armed);
      }
      if (source == kGallery) {
        ASSERT_NE(doc->selection, nullptr);
        EXPECT_EQ(doc->selection->clip, placed) << "the dropped clip is the selection";
        EXPECT_EQ(doc->selection->next, nullptr);
      }
      EXPECT_TRUE(doc->IsModified());
      EXPECT_EQ(view->moving, 0);
      // Each list is freed on its own, so a piece held by both would be freed twice.
      EXPECT_TRUE(ExpectNoSharedData(doc->undoList, doc->eventList));
      // Undo, then Cancel Undo.
      const std::vector<EventPicture> edited = Picture(doc->eventList);
      // The same swap works both ways: the first brings back the old list, the second the edited
      // one.
      SwapUndoLists(&doc->eventList, &doc->undoList, view);
      EXPECT_EQ(Picture(doc->eventList), before);
      SwapUndoLists(&doc->eventList, &doc->undoList, view);
      EXPECT_EQ(Picture(doc->eventList), edited);
      // Abandoned (twice): the list as before, the index with it.
      ASSERT_EQ(AbortEdit(view), 1);
      EXPECT_TRUE(ExpectSameEventList(doc->eventList, original));
      ASSERT_EQ(AbortEdit(view), 1);
      EXPECT_TRUE(ExpectSameEventList(doc->eventList, original));
      int count = 0;
      EXPECT_NE(doc->GetClipIndexMarks("/media/c.avi", 10000, 1, &count), nullptr);
      // Reset so that the modified check in the next pass proves that pass's own edit.
      doc->SetModifiedFlag(FALSE);
    }
  }
  FreeEventList(&original);
}

// The points of an envelope.
std::vector<std::pair<int, int>> Points(const VolumePoint* first) {
  std::vector<std::pair<int, int>> out;
  // A pair is level first, then position.
  for (const VolumePoint* v = first; v != nullptr; v = v->next) out.emplace_back(v->level, v->position);
  return out;
}

TEST_F(PlacingTest, APasteKeepsTheClipboardClipsPlayRangeSpeedAndEnvelopes) {
  TimelineEvent* clip = doc->clipboardClip;
  // 3000 ms of source would last 2000 ms at 150 percent, but the clip is just 1000 ms long. The
  // paste goes by the length: 5000 + 1000 * 1.5 = 6500, not the stored 8000.
  clip->playIn = 5000;
  clip->playOut = 8000;
  clip->leftVolume = NewDefaultEnvelope();
  clip->rightVolume = NewDefaultEnvelope();
  VolumePoint* point = nullptr;
  ASSERT_EQ(InsertVolumePoint(clip, 4000, 5000, &point), 1);
  // Left and right differ from here on, so swapped or doubled envelopes would be noticed.
  clip->rightVolume->level = 15000;
  clip->title = MakeTextBlock("title");
  struct Case {
    const char* name;
    int room;
    std::int32_t time;
  };
  for (const Case c : {Case{"through the dialog", kRoomBetweenPair, 2600}, Case{"into free time", kRoomFree, 20000}}) {
    SCOPED_TRACE(c.name);
    ArmDrop(kPaste);
    // Answers the question for the pair case; a paste into free time goes to the time it was
    // given.
    DrawHooks().chooseInsertOption = [](CTLEView*, WORD, WORD, WORD, WORD, WORD) { return int{kPlaceInsertGap}; };
    ASSERT_EQ(SaveUndoState(-1, view), 1);
    ASSERT_EQ(PasteClipAtTime(view, c.room, 1, kTrackVideo, c.time, p), 1);
    TimelineEvent* pasted = nullptr;
    // Across the pair the clip starts at P's end, not at the 2600 asked for, because the gap is
    // inserted there.
    const std::int32_t start = c.room == kRoomFree ? c.time : 3000;
    ASSERT_EQ(FindEvent(doc->eventList, start, kEventClipStart, kTrackVideo, 1, &pasted), 1);
    EXPECT_EQ(SpanOf(pasted), (Span{start, start + 1000}));
    EXPECT_EQ(pasted->playIn, 5000);
    EXPECT_EQ(pasted->playOut, 6500) << "1000 ms at 150 %";
    EXPECT_EQ(pasted->speed, 150);
    EXPECT_EQ(Points(pasted->leftVolume), Points(clip->leftVolume));
    EXPECT_EQ(Points(pasted->rightVolume), Points(clip->rightVolume));
    EXPECT_NE(pasted->leftVolume, clip->leftVolume) << "the paste's own points";
    EXPECT_EQ(TextBlockString(pasted->title), "title");
    EXPECT_NE(pasted->title, clip->title);
    EXPECT_EQ(doc->clipboardClip, clip) << "the clipboard stays";
    EXPECT_TRUE(CheckEventChains(doc->eventList));
    AbortEdit(view);
  }
}

TEST_F(PlacingTest, AnAbandonedPasteLeavesTheListAndTheClipboardAsTheyWere) {
  // Over V2's clip the paste gets a transition: every allocation of the paste and the refit fails
  // in turn.
  AddTestClip(list, 3, 20000, 25000, "/media/w.avi");
  TimelineEvent* clip = doc->clipboardClip;
  const std::vector<EventPicture> before = Picture(doc->eventList);
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  // Counted after the snapshot was saved, so its blocks belong to the base that a failed paste has
  // to return to.
  const std::size_t blocks = memtest::LiveBlocks();
  int result = 0;
  unsigned n = 1;
  // Fails the first allocation, then the second and so on, until a paste gets through with no
  // failure. The limit of 300 ends the loop if that never happens.
  for (; n <= 300 && result != 1; ++n) {
    SCOPED_TRACE(n);
    ScriptedUser user;
    // A failed paste may report its error in a message box, which has to be answered for the call
    // to return.
    user.messages().AnswerAll(IDOK);
    memtest::FailNthAllocation(n);
    result = PasteClipAtTime(view, kRoomFree, 1, kTrackVideo, 21000);
    // Switched off before the checks, so that a failure still pending cannot hit them.
    memtest::ResetFailures();
    // Leaves n at the try that succeeded, which the check after the loop reads as a measure of how
    // many allocations there were.
    if (result == 1) break;
    EXPECT_EQ(Picture(doc->eventList), before);
    EXPECT_EQ(memtest::LiveBlocks(), blocks);
    EXPECT_EQ(doc->clipboardClip, clip);
    EXPECT_EQ(clip->playIn, 300);
    EXPECT_EQ(ClipEndOf(clip)->time, 1000);
  }
  EXPECT_EQ(result, 1);
  EXPECT_GT(n, 3u) << "the paste allocates";
  // The pasted clip lies at 21000..22000, wholly over the clip on V2, so the transition takes its
  // full length.
  EXPECT_EQ(TrackSpans(doc->eventList, 2), (std::vector<Span>{{2500, 3000}, {21000, 22000}}));
}

TEST_F(PlacingTest, AnIntermediateMoviePastedIntoItsOwnRangeIsRefused) {
  doc->movieRanges = NewMovieRange(0, 20000, "inner");
  doc->clipboardClip->movieRange = NewMovieRange(0, 20000, "inner");
  const std::vector<EventPicture> before = Picture(doc->eventList);
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  ScriptedUser user;
  user.ExpectBox(LoadStringText(kPastedMovieLoopString));
  // 15000..16000 lies inside the range 0..20000 that the clip itself plays.
  EXPECT_EQ(PasteClipAtTime(view, kRoomFree, 1, kTrackVideo, 15000), 0);
  EXPECT_EQ(Picture(doc->eventList), before);
  EXPECT_EQ(doc->cyclePath, nullptr);
  // Outside its range it is pasted, with its own copy of the record.
  EXPECT_EQ(PasteClipAtTime(view, kRoomFree, 1, kTrackVideo, 30000), 1);
  TimelineEvent* pasted = nullptr;
  ASSERT_EQ(FindEvent(doc->eventList, 30000, kEventClipStart, kTrackVideo, 1, &pasted), 1);
  ASSERT_NE(pasted->movieRange, nullptr);
  EXPECT_NE(pasted->movieRange, doc->clipboardClip->movieRange);
  EXPECT_STREQ(pasted->movieRange->name, "inner");
}

TEST_F(PlacingTest, TheQuestionIsAskedWithWhatTheGapAllows) {
  struct Asked {
    WORD paste, mode, trim, speed, shiftEarlier;
  };
  // Static so that the lambda without captures can fill it.
  static Asked asked;
  DrawHooks().chooseInsertOption = [](CTLEView*, WORD paste, WORD mode, WORD trim, WORD speed, WORD shift) {
    asked = {paste, mode, trim, speed, shift};
    return -1;  // Cancel
  };
  struct Case {
    const char* name;
    const char* path;
    std::int32_t playOut;  // of 300 .. at 150 %
    std::int32_t pStart;   // P's start: where the earlier clips can go
    WORD speed, shiftEarlier;
  };
  // The gap is 500 ms. Playing 300..1800 in it takes 300 percent, which is not offered, while
  // 300..1300 takes 200 percent, which is. Shifting earlier needs 500 ms before P: there is room
  // with P at 1000 but not at 400.
  const Case cases[] = {
      {"fit speed 300 %", "/media/k.avi", 1800, 1000, 0, 1},
      {"fit speed 200 %", "/media/k.avi", 1300, 1000, 1, 1},
      {"a still on a video track", "/media/k.bmp", 1300, 1000, 0, 1},
      {"P too early to shift back", "/media/k.avi", 1300, 400, 1, 0},
  };
  const std::vector<EventPicture> before = Picture(doc->eventList);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArmDrop(kPaste);
    // Moves just P's start and leaves its end at 3000, so the gap stays the same. The opposite
    // move at the end of the loop restores it, which the next arming depends on.
    MoveClipEdge(doc->eventList, c.pStart - p->time, 1, p->time, kEventClipStart, kTrackVideo, 1);
    doc->clipboardClip->fileInfo.path = c.path;
    doc->clipboardClip->playOut = c.playOut;
    // Cleared so that the answers of the previous case cannot pass for those of this one.
    asked = {};
    EXPECT_EQ(PasteClipAtTime(view, kRoomBetweenPair, 1, kTrackVideo, 2600, p), 0) << "cancelled";
    EXPECT_EQ(asked.paste, 1);
    EXPECT_EQ(asked.mode, 0);
    EXPECT_EQ(asked.trim, 1);
    EXPECT_EQ(asked.speed, c.speed);
    EXPECT_EQ(asked.shiftEarlier, c.shiftEarlier);
    MoveClipEdge(doc->eventList, 1000 - c.pStart, 1, c.pStart, kEventClipStart, kTrackVideo, 1);
    EXPECT_EQ(Picture(doc->eventList), before) << "nothing placed";
  }
}

// The requests are turned down before an undo snapshot is taken, so the list is not touched and
// the user's last undo state is not replaced.
TEST_F(PlacingTest, ImpossibleOptionsAndAnInaccessibleGalleryClipChangeNothing) {
  const std::vector<EventPicture> before = Picture(doc->eventList);
  struct Case {
    const char* name;
    Source source;
    int option;
    std::int32_t d0, d1;
    bool touching;
  };
  const Case cases[] = {
      {"speed without a gap", kMoved, kPlaceFitSpeed, 2600, 3600, true},
      {"speed without a gap", kGallery, kPlaceFitSpeed, 2600, 3600, true},
      // 2000 ms need 1500 more: P at 1000 cannot go back that far.
      {"shift below 0", kMoved, kPlaceShiftEarlier, 2000, 4000, false},
      {"shift below 0", kGallery, kPlaceShiftEarlier, 2000, 4000, false},
      {"option out of range", kMoved, 10, 2600, 3600, false},
      {"onto the audio track", kMoved, kPlaceInsertGap, 2600, 3600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << kSourceNames[c.source]);
    ArmDrop(c.source);
    view->drag.DragEarliest = c.d0;
    view->drag.DragLatest = c.d1;
    // The length has to follow the two drag times, which this loop changes after arming.
    view->drag.DropLength = c.d1 - c.d0;
    // The case is recognised by its name, so renaming it in the table would silently drop the
    // redirection to the audio track.
    if (std::string(c.name) == "onto the audio track") {
      view->drag.TargetTrackNumber = 4;
      view->drag.TargetTrackKind = kTrackAudio;
    }
    if (c.touching) {
      // A pair that touches: Q's start moved to P's end.
      MoveClipEdge(doc->eventList, -500, 1, 3500, kEventClipStart, kTrackVideo, 1);
    }
    // Taken after the case has changed the list, so it differs from the snapshot at the top when
    // the pair touches.
    const std::vector<EventPicture> armed = Picture(doc->eventList);
    EXPECT_EQ(PlaceClip(view, c.option), 0);
    EXPECT_EQ(Picture(doc->eventList), armed);
    EXPECT_EQ(doc->undoList, nullptr) << "no snapshot was taken";
    // Puts Q's start back to 3500, where the next arming looks for it.
    if (c.touching) MoveClipEdge(doc->eventList, 500, 1, 3000, kEventClipStart, kTrackVideo, 1);
    // Arming a move adds a selection entry, so the old one goes first.
    doc->ClearSelection();
  }
  ArmDrop(kGallery);
  entry.notAccessible = 1;
  ScriptedUser user;
  user.ExpectBox("Corrupted File");
  EXPECT_EQ(PlaceClip(view, kPlaceInsertGap), 0);
  // The drag ends even though nothing was placed.
  EXPECT_FALSE(gallery.armed);
  EXPECT_EQ(doc->undoList, nullptr);
  EXPECT_EQ(Picture(doc->eventList), before);
}

// The gap lacks 500 ms, so Q would move to 4000..6500 and reach into its own range, which starts
// at 6200. This shows up when the edit has already begun, so the list has to be restored, not just
// left alone.
TEST_F(PlacingTest, AMoveStoppedByAMovieLoopRestoresTheListAndFreesTheClip) {
  // Q plays a movie that starts just after it: shifted later, Q lies inside its own movie.
  doc->movieRanges = NewMovieRange(6200, 7000, "inner");
  q->movieRange = NewMovieRange(6200, 7000, "inner");
  const std::vector<EventPicture> before = Picture(doc->eventList);
  ArmDrop(kMoved);
  ScriptedUser user;
  user.ExpectBox(LoadStringText(kShiftMovieLoopString));
  EXPECT_EQ(PlaceClip(view, kPlaceShiftFollowing), 0);
  EXPECT_EQ(Picture(doc->eventList), before);
  EXPECT_EQ(doc->selection, nullptr);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
}

TEST_F(PlacingTest, AMoveWithNothingSelectedChangesNothing) {
  ArmDrop(kGallery);
  gallery.armed = false;
  doc->ClearSelection();
  const std::vector<EventPicture> before = Picture(doc->eventList);
  // With no armed drag and no selection there is nothing to do, and that counts as success: a
  // result of 1 does not prove that a clip was placed.
  EXPECT_EQ(PlaceClip(view, kPlaceInsertGap), 1);
  EXPECT_EQ(Picture(doc->eventList), before);
  EXPECT_EQ(doc->undoList, nullptr);
}

// A packed bitmap of one grey level: header, a grey colour table for 8 bits, rows padded to 4.
std::string Dib(int width, int height, int bits) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  // Rows are rounded up to a multiple of 4 bytes. At 24 bits a width of 60 gives 180 bytes, so 45
  // rows make 8100, and with the header of 40 the block has 8140.
  const int stride = (width * bits / 8 + 3) & ~3;
  h.biSizeImage = static_cast<DWORD>(stride * height);
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  if (bits == 8) {
    // The braces make a string of exactly four bytes, the last one zero; a character pointer would
    // stop at the first zero.
    for (int i = 0; i < 256; ++i) out += std::string{static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), 0};
  }
  out += std::string(h.biSizeImage, static_cast<char>(0x40));
  return out;
}

TEST_F(PlacingTest, AGalleryStillsMiniatureIsReadFromItsSlotInTheTimelinesForm) {
  TempDir dir;
  constexpr std::uint32_t kSlot = 1000;
  GalleryEntry node;
  node.kind = kGalleryNode;
  // The entry finds its gallery file through the node in front of it in the list.
  entry.previous = &node;
  struct Case {
    const char* name;
    std::string dib;
    std::uint32_t count;  // the bytes the entry records; 0: the bitmap's own
    std::uint32_t fileBytes;  // 0: the slot's end
    bool made;
  };
  const std::string own = Dib(60, 45, 24);
  const Case cases[] = {
      {"already the timeline's form", own, 0, 0, true},
      {"8 bits", Dib(60, 45, 8), 0, 0, true},
      {"16 bits, a short block", Dib(60, 45, 16), 0, 0, true},
      {"larger (the gallery's large size)", Dib(100, 75, 24), 0, 0, true},
      {"a count past the slot", own, 24881, 0, false},
      {"a file that ends inside the picture", own, 0, kSlot + 4000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = std::string(kSlot, 'x') + c.dib;
    // Normally padded with zeros to the full slot of 24880 bytes. The last case cuts the file 4000
    // bytes into the slot, short of the 8140 the picture needs.
    file.resize(c.fileBytes != 0 ? c.fileBytes : kSlot + 24880, '\0');
    node.galleryPath = dir.write("g.gy", file);
    entry.slot1Offset = kSlot;
    entry.thumbnailSize = c.count != 0 ? c.count : static_cast<std::uint32_t>(c.dib.size());
    void* block = ReadGalleryStillThumbnail(&entry);
    ASSERT_EQ(block != nullptr, c.made);
    if (block == nullptr) continue;
    // The block comes back as a locked pointer that the caller owns, so the handle is recovered
    // from it in order to unlock and free it.
    const HGLOBAL h = GlobalHandle(block);
    EXPECT_EQ(GlobalSize(h), 8140u);
    BITMAPINFOHEADER header;
    std::memcpy(&header, block, sizeof header);
    EXPECT_EQ(header.biWidth, 60);
    EXPECT_EQ(header.biHeight, 45);
    EXPECT_EQ(header.biBitCount, 24);
    if (c.dib == own) {
      // A picture that already has the right size and depth must come through byte for byte,
      // without being scaled again.
      EXPECT_EQ(std::memcmp(block, own.data(), 8140), 0) << "kept as it is";
    }
    GlobalUnlock(h);
    GlobalFree(h);
  }
  // A still dropped on a video track carries it.
  entry.thumbnailSize = static_cast<std::uint32_t>(own.size());
  node.galleryPath = dir.write("g.gy", std::string(kSlot, 'x') + own);
  entry.mediaType = kMediaBmp;
  info.path = dir.write("still.bmp", Dib(120, 90, 24));
  ArmDrop(kGallery);
  TimelineEvent* placed = nullptr;
  ASSERT_EQ(PlaceClip(view, kPlaceInsertGap, &placed), 1);
  ASSERT_NE(placed->firstThumbnail, nullptr);
  // The miniature comes from the gallery slot, not from the larger picture in the still's own
  // file.
  EXPECT_EQ(std::memcmp(placed->firstThumbnail, own.data(), 8140), 0);
  // The node is local to this test, so the entry must not keep pointing to it.
  entry.previous = nullptr;
}

TEST_F(PlacingTest, APasteAcrossThePairAsksTheInsertClipOptionsQuestion) {
  InstallInsertClipOptionsHook();
  ScriptedUser user;
  // Starts as true, so the later check for false also proves that the dialog was opened.
  bool speedEnabled = true;
  std::string caption;
  user.OnDialog(kInsertClipOptionsTemplate, [&](CDialog& dlg) {
    // 1500 ms of source in the gap of 500 would need 300 %.
    speedEnabled = dlg.GetDlgItem(415)->IsWindowEnabled() != FALSE;
    caption = dlg.GetWindowText();
    dlg.CheckRadioButton(162, 419, 163);
    // Checking a radio button from code sends no click notice, so the click is sent separately for
    // the dialog to learn of the choice.
    dlg.SendMessage(WM_COMMAND, MakeCommandParam(163, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.GetDlgItem(163)));
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  ArmDrop(kPaste);
  ASSERT_EQ(PasteClipAtTime(view, kRoomBetweenPair, 1, kTrackVideo, 2600, p), 1);
  EXPECT_FALSE(speedEnabled);
  EXPECT_EQ(caption, "Paste Clip Option");
  TimelineEvent* pasted = nullptr;
  ASSERT_EQ(FindEvent(doc->eventList, 3000, kEventClipStart, kTrackVideo, 1, &pasted), 1);
  EXPECT_EQ(SpanOf(pasted), (Span{3000, 3500})) << "Trim Out Point";
  // The clip keeps 500 ms at 150 percent: 300 + 750 = 1050.
  EXPECT_EQ(pasted->playOut, 1050);

  // Cancel places nothing.
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  const std::vector<EventPicture> before = Picture(doc->eventList);
  user.OnDialog(kInsertClipOptionsTemplate, [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); });
  ArmDrop(kPaste);
  // The pasted clip now fills the gap, so it takes P's place as the earlier neighbour. This comes
  // after arming, which sets P again.
  view->drag.ClipBefore = pasted;
  view->drag.ClipAfter = q;
  EXPECT_EQ(PasteClipAtTime(view, kRoomBetweenPair, 1, kTrackVideo, 3200), 0);
  EXPECT_EQ(Picture(doc->eventList), before);
}

}  // namespace
