// Releasing a clip move: the clip moved, refused with its message, or room made between two
// adjacent clips through the options question.
#include <gtest/gtest.h>

#include "model/event_store.h"
#include "model/clip_file_info.h"
#include "model/clip_index.h"
#include "model/clip_operations.h"
#include "model/model_alloc.h"
#include "model/movie_ranges.h"
#include "platform/maker/effect_records.h"
#include "model/gallery_drag.h"
#include "model/gallery_entry.h"
#include "model/selected_clip.h"
#include "model/text_block.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/application.h"
#include "platform/framework/controls.h"
#include "platform/framework/mdi.h"
#include "platform/framework/message_pump.h"
#include "tests/model/event_chain_check.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/undo_state.h"
#include "timeline/ui/press_ranges.h"

namespace {

constexpr UINT kOptionsTemplate = 319;

// Fixture that builds a drag by hand instead of sending a press and mouse moves. A test makes its
// clips, lets Dragged fill in the view's drag state, adjusts single fields such as MoveOverlaps or
// SpansAdjacent, and then calls Release, so OnLButtonUp works from exactly the values written
// here.
class ClipMoveCommitsTest : public TimelineViewTest {
 protected:
  TimelineEvent* Clip(CTestDoc* doc, int track, LONG start, LONG end) {
    // Clips made within one test share the path of s.bmp, so they are told apart by track and time
    // and not by file.
    TimelineEvent* clip = AddTestClip(doc->eventList, track, start, end, dir.write("s.bmp", "BM").c_str());
    clip->playIn = 0;
    // At speed 100 the source range is as long as the clip on the timeline; a test that needs
    // another ratio overwrites playOut afterwards.
    clip->playOut = end - start;
    clip->speed = 100;
    return clip;
  }
  // The drag as the press and the moves leave it: the clip selected and its entry shifted.
  static void Dragged(CTLEView* view, TimelineEvent* clip, LONG shiftMs, int targetTrack) {
    CTestDoc* doc = view->GetDocument();
    // The clip keeps its own times and track; the shift lives only in the selection entry and the
    // drag fields until the release commits it. A test that expects a refusal can therefore
    // compare the clip with its starting values.
    SelectedClip* entry = NewSelectedClip(clip);
    entry->rect = GetClipRect(clip, view);
    entry->startTime = clip->time + shiftMs;
    entry->endTime = ClipEndOf(clip)->time + shiftMs;
    doc->AddSelectedClip(entry);
    // The count is set, not raised, so this helper describes a drag of one clip and expects an
    // empty selection before it.
    doc->selectedCount = 1;
    view->drags.ClipMoveDrag = 1;
    view->drag.FirstFeedback = 1;  // no outline drawn
    // With a single clip dragged, the earliest and latest times of the drag are that clip's
    // shifted start and end. For a clip at 4000..6000 and a shift of 1000 they are 5000 and 7000.
    view->drag.DragEarliest = entry->startTime;
    view->drag.DragLatest = entry->endTime;
    view->drag.GrabbedTrackNumber = clip->trackNumber;
    view->drag.TargetTrackNumber = static_cast<std::int16_t>(targetTrack);
    view->drag.TargetTrackKind = clip->trackType;
    // Follows from the two track numbers, so a sideways move within the track leaves it 0.
    view->drag.TrackChanged = static_cast<std::int16_t>(targetTrack != clip->trackNumber ? 1 : 0);
    view->drag.DragRect = entry->rect;
  }
  // The point is the same for all cases, although their expected tracks and times differ: the
  // landing place comes from the drag fields, not from these coordinates.
  static void Release(CTLEView* view) { view->OnLButtonUp(0, POINT{600, 80}); }
  TempDir dir;
};

TEST_F(ClipMoveCommitsTest, MovesAndTheirRefusals) {
  struct Case {
    const char* name;
    int track;     // the clip's
    LONG shiftMs;  // 25 ms a pixel
    int target;
    bool overlaps;
    const char* box;
    LONG start;  // after
    int trackAfter;
    bool undo;
  };
  // Each clip starts at 4000..6000. The third row shows that the two-pixel threshold holds only
  // within a track: a change of track commits the same 50 ms, and 4050 then lands on 4066. In the
  // last row the clip would start at 2004000; it is pulled back until its end is at 1200000, so it
  // starts at 1198000 with its length kept.
  const Case cases[] = {
      {"by 40 pixels", 1, 1000, 1, false, nullptr, 5000, 1, true},
      {"by 2 pixels: nothing", 1, 50, 1, false, nullptr, 4000, 1, false},
      {"by 2 pixels onto another video track", 1, 50, 3, false, nullptr, 4066, 3, true},  // snapped to a frame
      {"onto a clip", 1, 1000, 1, true, "Clips are overlapping !", 4000, 1, false},
      {"an FX clip", 2, 1000, 2, false, "FX clip can NOT be moved due to transition !", 4000, 2, false},
      {"past the end: pulled back", 1, 2000000, 1, false, nullptr, 1200000 - 2000, 1, true},
  };
  for (const Case& c : cases) {
    CTestDoc* doc = MakeDoc("VXVA");
    CTLEView* view = OpenView(doc);
    TimelineEvent* clip = Clip(doc, c.track, 4000, 6000);
    ScriptedUser user;
    // The expected box is registered before the release, because the message appears while
    // OnLButtonUp is still running.
    if (c.box != nullptr) user.ExpectBox(c.box);
    Dragged(view, clip, c.shiftMs, c.target);
    view->drag.MoveOverlaps = static_cast<std::int16_t>(c.overlaps ? 1 : 0);
    // The capture is taken here so that the check for no capture after the release has something
    // to prove, for refused moves as well.
    view->SetCapture();
    Release(view);
    EXPECT_EQ(clip->time, c.start) << c.name;
    // The start and end are separate events; both have to move by the same amount, also when the
    // start was snapped or pulled back.
    EXPECT_EQ(ClipEndOf(clip)->time - clip->time, 2000) << c.name;
    EXPECT_EQ(clip->trackNumber, c.trackAfter) << c.name;
    EXPECT_EQ(view->canUndo, c.undo ? 1 : 0) << c.name;
    // A move that is refused or too small must leave neither an undo step nor a modified document,
    // so both checks follow the same column.
    EXPECT_EQ(doc->IsModified() != 0, c.undo) << c.name;
    EXPECT_FALSE(view->drags.Any()) << c.name;
    EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.name;
    EXPECT_TRUE(CheckEventChains(doc->eventList)) << c.name;
    doc->ClearSelection();
    CloseView(view);
  }
}

TEST_F(ClipMoveCommitsTest, AcrossAnAdjacentPairTheOptionsOfferSpeedOnlyWhenItFits) {
  struct Case {
    LONG played;  // ms of source the moved clip plays; the room is 2000 ms
    bool video;
    bool speedEnabled;
  };
  // The room between the pair is 12000 - 10000 = 2000 ms, so the speed needed is played / 2000:
  // 1000 gives 50 % and 4000 gives 200 %, both still offered, while 980 gives 49 % and 4020 gives
  // 201 %, both just outside. The last row needs 50 % too, but the clip is not video, so the
  // option stays disabled.
  const Case cases[] = {{1000, true, true},  {4000, true, true},  {980, true, false},
                        {4020, true, false}, {1000, false, false}};
  for (const Case& c : cases) {
    CTestDoc* doc = MakeDoc("VXVA");
    CTLEView* view = OpenView(doc);
    TimelineEvent* before = Clip(doc, 1, 2000, 10000);
    TimelineEvent* after = Clip(doc, 1, 12000, 20000);
    TimelineEvent* moved = Clip(doc, 3, 30000, 33000);
    if (c.video) moved->mediaType = 101;
    // playIn is 0, so playOut alone sets how much source is played; the clip's 3000 ms on the
    // timeline stay as they are.
    moved->playOut = c.played;
    TimelineEvent* snapshot = nullptr;
    // A separate copy of the event list, taken before the drag, is what the list is compared with
    // after Cancel. The test owns it and frees it at the end of the pass.
    ASSERT_EQ(tle_copy_tle_list(doc->eventList, &snapshot, view), 1);
    // Starts from an unmodified document, so that the later check speaks of the release alone.
    doc->SetModifiedFlag(FALSE);
    // The clip would lie at 9500..12500, over the end of the clip before it and the start of the
    // one after it.
    Dragged(view, moved, 9500 - 30000, 1);
    view->drag.SpansAdjacent = 1;
    view->drag.ClipBefore = before;
    view->drag.ClipAfter = after;
    ScriptedUser user;
    bool enabled = false;
    user.OnDialog(kOptionsTemplate, [&](CDialog& dlg) {
      // The state is read before Cancel is sent, while the dialog and its controls still exist.
      enabled = dlg.GetDlgItem(415)->IsWindowEnabled() != 0;
      dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Release(view);
    EXPECT_EQ(enabled, c.speedEnabled) << c.played << " " << c.video;
    EXPECT_TRUE(ExpectSameEventList(doc->eventList, snapshot)) << "Cancel leaves the list";
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(view->drags.Any());
    // The adjacent-pair state has to go even when the user cancels, or it would still be set when
    // the next drag begins.
    EXPECT_EQ(view->drag.SpansAdjacent, 0);
    FreeEventList(&snapshot);
    doc->ClearSelection();
    CloseView(view);
  }
}

// A gallery view's drag as the timeline sees it.
class StubGallery : public GalleryDragSource {
 public:
  bool IsDragArmed() const override { return armed; }
  // Only clears the flag, so a test can read from armed whether the view has ended the drag.
  void DisarmDrag() override { armed = false; }
  GalleryEntry* DraggedClip() const override { return entry; }
  UINT CopyCursorId() const override { return 125; }
  bool armed = true;
  // Borrowed from the test, which keeps the entry alive for as long as this source is registered.
  GalleryEntry* entry = nullptr;
};

TEST_F(ClipMoveCommitsTest, AGalleryDropInsertsTheClipAsOneUndoStep) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  // A timeline mark made before the drop stays in the undo copies the drop takes.
  ASSERT_EQ(doc->AddTimelineIndexEntry(500, "1", ""), 1);
  ClipFileInfo info;
  // 11025 mono 8-bit samples a second and 11025 * 4 bytes of data make 4 seconds of sound, which
  // matches the DropLength of 4000 and the expected playOut.
  info.path = dir.write("g.wav", mediafix::WaveBytes(1, 11025, 8, 11025 * 4, false));
  GalleryEntry entry;
  entry.kind = kGalleryClip;
  entry.mediaType = kMediaWav;
  entry.fileInfo = &info;
  entry.title = MakeTextBlock("tone");
  StubGallery gallery;
  gallery.entry = &entry;
  // The view finds the dragged clip through this global pointer. It refers to a local object, so
  // it is set back to null before the test returns.
  SetCurrentGalleryDragSource(&gallery);
  view->drags.ClipMoveDrag = 1;
  view->drag.FirstFeedback = 1;
  // No selection entry is made for a gallery drop: the target range 3000..7000 is given by these
  // fields alone, and the view itself selects the new clip.
  view->drag.DragEarliest = 3000;
  view->drag.DragLatest = 7000;
  view->drag.DropLength = 4000;
  view->drag.TargetTrackKind = kTrackAudio;
  view->drag.TargetTrackNumber = 4;
  view->OnLButtonUp(0, POINT{600, 200});
  TimelineEvent* clip = nullptr;
  // 5000 is the middle of the expected range, so the lookup finds the clip even if an edge is off,
  // and the exact edges are checked separately.
  ASSERT_EQ(FindClipAtTime(doc->eventList, 5000, kTrackAudio, 4, &clip), 1);
  EXPECT_EQ(clip->time, 3000);
  EXPECT_EQ(ClipEndOf(clip)->time, 7000);
  EXPECT_EQ(clip->playIn, 0);
  EXPECT_EQ(clip->playOut, 4000);
  EXPECT_EQ(clip->speed, 100);
  EXPECT_EQ(TextBlockString(clip->title), "tone");
  EXPECT_FALSE(gallery.armed) << "the timeline took the clip";
  ASSERT_NE(doc->selection, nullptr);
  EXPECT_EQ(doc->selection->clip, clip);
  EXPECT_EQ(view->canUndo, 1);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_NE(doc->timelineIndexUndo, nullptr) << "the undo copy holds the mark made before";
  EXPECT_EQ(doc->timelineIndexUndo->time, 500);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  doc->ClearSelection();
  SetCurrentGalleryDragSource(nullptr);
  FreeTextBlock(entry.title);
  // info is a local object, so the entry gives up its pointer to it before either of them is
  // destroyed.
  entry.fileInfo = nullptr;
}

TEST_F(ClipMoveCommitsTest, OverlayClipsAndLoopingMoviesAreRefused) {
  CTestDoc* doc = MakeDoc("VXVAV");
  CTLEView* view = OpenView(doc);
  {
    // A clip with an overlay effect from track 5 down to track 3.
    TimelineEvent* clip = Clip(doc, 5, 4000, 6000);
    // The filter on the clip is what makes this move refused; the tracks themselves, 5 and 3, are
    // both video tracks.
    clip->filterList = ModelNew<FilterNode>();
    clip->filterList->id = 1500;
    ScriptedUser user;
    user.ExpectBox(
        "Unable to Move this Clip Due to Video Screen Animation, Transparency Assignment, Gradient Wizard, Page Effect or "
        "Trailing Effect!");
    Dragged(view, clip, 1000, 3);
    Release(view);
    EXPECT_EQ(clip->time, 4000);
    EXPECT_EQ(clip->trackNumber, 5);
    EXPECT_EQ(view->canUndo, 0);
    // The next block drags another clip in the same document, and Dragged expects an empty
    // selection.
    doc->ClearSelection();
  }
  {
    // A clip showing IM1 (1000..3000) moved into IM1's own range.
    TimelineEvent* clip = nullptr;
    // The clip lies at 10000..11000 and carries its own copy of the movie's range, which ties it
    // to the movie it plays.
    ASSERT_EQ(InsertClip(doc->eventList, 10000, kTrackVideo, 1, 0, 1000, 0, 100, 0, "", ClipFileInfo{}, nullptr, 0, 11000,
                         nullptr, nullptr, nullptr, CopyMovieRange(doc->movieRanges), &clip),
              1);
    ScriptedUser user;
    user.ExpectBox("Move this Imtermediate Movie clip will cause Intermediate Movie clips Loops !");
    // Moves the clip to 1500..2500, wholly inside 1000..3000, so the movie would contain a clip
    // that plays the movie itself.
    Dragged(view, clip, 1500 - 10000, 1);
    Release(view);
    TimelineEvent* back = nullptr;
    // The clip is looked up again, because the event list is put back and the old pointer may no
    // longer belong to it.
    ASSERT_EQ(FindClipAtTime(doc->eventList, 10500, kTrackVideo, 1, &back), 1) << "the list came back";
    EXPECT_EQ(back->time, 10000);
    EXPECT_EQ(doc->selection, nullptr);
    EXPECT_TRUE(CheckEventChains(doc->eventList));
  }
}

// A move the timeline refuses (it is longer than ten hours already) gives back the clip and its
// index record: the clip's marks stay with it.
TEST_F(ClipMoveCommitsTest, AnAbandonedMoveKeepsTheClipsIndexRecord) {
  // Scripted before the document is made, so both boxes are answered wherever in the test they
  // come up.
  ScriptedUser user;
  user.ExpectBox("\"Timeline Duration can not exceed 10 hours\"");
  user.ExpectBox("\"Timeline Duration can not exceed 10 hours\"");
  // Ten hours are 36000000 ms; this document is 100 seconds longer.
  CTestDoc* doc = MakeDoc("VXVA", 36100000);
  CTLEView* view = OpenView(doc);
  TimelineEvent* clip = Clip(doc, 1, 4000, 6000);
  // Copied, because the clip is not used again after the release, while the path is still needed
  // to look up its record.
  const std::string path = clip->fileInfo.path;
  // The record is found by path, clip start and track together, so a move has to carry it to a new
  // key and an abandoned move has to bring it back to 4000 on track 1.
  ASSERT_EQ(doc->AddClipIndexMark(path, 4000, 1, "1", 500, "note"), 1);
  const LONG duration = doc->duration;
  Dragged(view, clip, 1000, 3);
  Release(view);
  TimelineEvent* back = nullptr;
  ASSERT_EQ(FindClipAtTime(doc->eventList, 5000, kTrackVideo, 1, &back), 1);
  EXPECT_EQ(back->time, 4000);
  int count = 0;
  EXPECT_NE(doc->GetClipIndexMarks(path, 4000, 1, &count), nullptr) << "the record is at the old place";
  EXPECT_EQ(count, 1);
  // The key the clip would have had after the move must find nothing, or the record would exist at
  // both places.
  EXPECT_EQ(doc->GetClipIndexMarks(path, 5000, 3, &count), nullptr);
  EXPECT_LE(doc->duration, duration);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  EXPECT_FALSE(view->drags.Any());
  doc->ClearSelection();
}

TEST_F(ClipMoveCommitsTest, AGalleryDropReleasedOverTheGalleryWindowPlacesNothing) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  // The active MDI child stands for the gallery window; it covers the point of the release.
  CWinApp winApp;
  // Both windows are made with new and ended through DestroyWindow on the main frame, never by a
  // delete here.
  auto* main = new CMDIFrameWnd;
  RECT r{0, 0, 1600, 1000};
  ASSERT_TRUE(main->Create("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r));
  winApp.m_pMainWnd = main;
  auto* galleryWindow = new CMDIChildWnd;
  RECT childRect{0, 0, 1600, 1000};
  ASSERT_TRUE(galleryWindow->Create("A.GY", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, &childRect, main, nullptr));
  PumpWaitingMessages();
  main->MDIActivate(galleryWindow);
  POINT release{600, 200};
  // Checks the precondition: the point must count as inside the active child, otherwise the drop
  // would be an ordinary one and the test would prove nothing.
  ASSERT_FALSE(IsOutsideActiveChild(view, release));

  // Leaves an undo copy in the document before the drop, so that comparing the list pointer
  // afterwards shows it was neither replaced nor lost.
  SaveUndoState(-1, view);
  const TimelineEvent* undoBefore = doc->undoList;
  // Set back to 0 by hand, so that a drop which wrongly offered Undo would be noticed.
  view->canUndo = 0;
  ClipFileInfo info;
  info.path = dir.write("g.wav", mediafix::WaveBytes(1, 11025, 8, 11025 * 4, false));
  GalleryEntry entry;
  entry.kind = kGalleryClip;
  entry.mediaType = kMediaWav;
  entry.fileInfo = &info;
  StubGallery gallery;
  gallery.entry = &entry;
  SetCurrentGalleryDragSource(&gallery);
  view->drags.ClipMoveDrag = 1;
  view->drag.FirstFeedback = 1;
  view->drag.DragEarliest = 3000;
  view->drag.DropLength = 4000;
  view->drag.TargetTrackKind = kTrackAudio;
  view->drag.TargetTrackNumber = 4;
  view->OnLButtonUp(0, release);
  // The document started without clips, so a single clip start anywhere in the time chain would
  // mean the drop placed something.
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) EXPECT_NE(e->kind, kEventClipStart);
  EXPECT_FALSE(gallery.armed) << "the drag ends";
  EXPECT_EQ(doc->undoList, undoBefore) << "Undo as it was";
  EXPECT_EQ(view->canUndo, 0);
  EXPECT_FALSE(doc->IsModified());
  SetCurrentGalleryDragSource(nullptr);
  entry.fileInfo = nullptr;
  main->DestroyWindow();
  PumpWaitingMessages();
  // The frame is already destroyed, so the application must not keep pointing at it.
  winApp.m_pMainWnd = nullptr;
}

}  // namespace
