// Releasing the gap band, the clip-index tool and the paste placement.
#include <gtest/gtest.h>

#include "model/event_store.h"
#include "model/clip_index.h"
#include "model/clip_operations.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/timeline_event.h"
#include "model/timeline_index.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/ui/mark_dialogs.h"

namespace {

// Tests what a mouse release does at the end of a gap, clip-index or paste drag. Each test sets
// the drag flag and band positions by hand and calls OnLButtonUp directly, so no button press or
// mouse move has to come first. The outcome is read from the event list, the index marks and the
// view's undo flag. The helpers supply a clip backed by a small file, a selection, and a y
// coordinate inside a given track's row.
class ToolCommitsTest : public TimelineViewTest {
 protected:
  // The source range is as long as the clip on the timeline, which speed 100 requires: 8000 to
  // 9000 gives play in 0 and play out 1000.
  TimelineEvent* Still(CTestDoc* doc, int track, LONG start, LONG end) {
    TimelineEvent* clip = AddTestClip(doc->eventList, track, start, end, dir.write("s.bmp", "BM").c_str());
    clip->playIn = 0;
    clip->playOut = end - start;
    clip->speed = 100;
    return clip;
  }
  // Builds the selection without a click, so the entry's rectangle and the document's count have
  // to be filled in here.
  static void Select(CTLEView* view, TimelineEvent* clip) {
    SelectedClip* entry = NewSelectedClip(clip);
    entry->rect = GetClipRect(clip, view);
    view->GetDocument()->AddSelectedClip(entry);
    view->GetDocument()->selectedCount = 1;
  }
  static int RowY(const CTestDoc* doc, int track) {
    // Tracks count from 1 but the offset is asked for from 0, so track 3 passes 2. Half a row is
    // added to land in the middle, away from the borders.
    return TrackAreaTop(doc) + TrackYOffset(doc, track - 1) + RowHeight(doc) / 2;
  }
  TempDir dir;
};

// With 40 pixels to 1000 ms, a band of 80 moves the clip from 8000 to 10000 and one of -40 pulls
// it back to 7000. Five pixels in either direction are too short to count.
TEST_F(ToolCommitsTest, GapBandShiftsTheClipsAfterIt) {
  struct Case {
    int pixels;      // band length, from 4000 ms
    LONG clipStart;  // the clip at 8000 after the release
    bool selectionKept;
  };
  // 40 pixels are 1000 ms at scale 3.
  const Case cases[] = {{5, 8000, false}, {-5, 8000, false}, {80, 10000, false}, {-40, 7000, false}};
  for (const Case& c : cases) {
    CTestDoc* doc = MakeDoc("VXVA");
    CTLEView* view = OpenView(doc);
    TimelineEvent* clip = Still(doc, 1, 8000, 9000);
    Select(view, clip);
    view->drags.GapDrag = 1;
    view->drag.BandAnchorX = static_cast<std::int16_t>(doc->TimeToX(4000));
    view->drag.BandX = static_cast<std::int16_t>(view->drag.BandAnchorX + c.pixels);
    view->OnLButtonUp(0, POINT{view->drag.BandX, RowY(doc, 1)});
    EXPECT_EQ(clip->time, c.clipStart) << c.pixels;
    // Also holds for a band too short to shift anything.
    EXPECT_EQ(doc->selection, nullptr) << "the selection is dropped";
    // The limit is exclusive: exactly 5 pixels leaves no undo.
    EXPECT_EQ(view->canUndo, std::abs(c.pixels) > 5 ? 1 : 0) << c.pixels;
    EXPECT_TRUE(CheckEventChains(doc->eventList));
    EXPECT_FALSE(view->drags.Any());
    CloseView(view);
  }
}

// The document is already 36000000 ms long, which is ten hours, and the clip ends 1000 ms before
// that. A gap of 400 pixels would push it past the limit, so the release has to refuse and leave
// clip and undo flag alone.
TEST_F(ToolCommitsTest, AGapPastTenHoursChangesNothing) {
  ScriptedUser user;
  user.ExpectBox("\"Timeline Duration can not exceed 10 hours\"");
  CTestDoc* doc = MakeDoc("VXVA", 36000000);
  CTLEView* view = OpenView(doc);
  TimelineEvent* clip = Still(doc, 1, 35990000, 35999000);
  (void)clip;
  // Scrolled to the end, so that the band's x values are small.
  doc->scrollOffset = view->hDrawOffset = doc->TimeToX(35980000) - 400;
  view->drags.GapDrag = 1;
  // Band positions are 16-bit. Without the scroll offset this time would lie far beyond 32767
  // pixels and the cast would cut it off.
  view->drag.BandAnchorX = static_cast<std::int16_t>(doc->TimeToX(35980000));
  view->drag.BandX = static_cast<std::int16_t>(view->drag.BandAnchorX + 400);
  view->OnLButtonUp(0, POINT{view->drag.BandX, RowY(doc, 1)});
  TimelineEvent* back = nullptr;
  // Looked up by time and track instead of through the earlier pointer, so the check also covers
  // the clip's place in the event list.
  ASSERT_EQ(FindClipAtTime(doc->eventList, 35995000, kTrackVideo, 1, &back), 1);
  EXPECT_EQ(back->time, 35990000);
  EXPECT_EQ(ClipEndOf(back)->time, 35999000);
  EXPECT_EQ(view->canUndo, 0);
}

TEST_F(ToolCommitsTest, ClipIndexToolMarksTheSelectedClipOrTheTimeline) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  TempDir files;
  TimelineEvent* clip = Still(doc, 3, 10000, 20000);
  clip->mediaType = 101;  // a source time is proposed for anything but a still
  clip->playIn = 5000;
  clip->playOut = 15000;
  Select(view, clip);
  doc->ClipFrame = 30;  // 1000 ms at 30 fps, raised to the play in
  {
    ScriptedUser user;
    user.OnDialog(kClipIndexTemplate, [](CDialog& dlg) {
      EXPECT_EQ(dlg.GetWindowText(), "Clip Index");
      // The 1000 ms under the cursor lie before the play in of 5000, so five seconds are proposed
      // instead of one.
      EXPECT_EQ(dlg.GetDlgItemText(1023), "00:00:05:00");
      TypeText(dlg, 1104, "first");
      dlg.PostMessage(WM_COMMAND, IDOK, 0);
    });
    view->drags.ClipIndexPlaceDrag = 1;
    view->OnLButtonUp(0, POINT{400, RowY(doc, 3)});
  }
  int count = 0;
  MarkRecord* marks = doc->GetClipIndexMarks(clip->fileInfo.path, clip->time, clip->trackNumber, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(marks->time, 5000);
  // The script typed only the note, so this number is the one the dialog proposed.
  EXPECT_EQ(TextBlockString(marks->number), "1");
  EXPECT_EQ(TextBlockString(marks->note), "first");
  EXPECT_EQ(view->canUndo, 1);
  EXPECT_TRUE(doc->IsModified());
  // Without a selection the mark goes on the timeline at the release point; Cancel adds nothing.
  doc->ClearSelection();
  {
    // The dialogs are answered in the order scripted: the first release is cancelled, the second
    // confirmed.
    ScriptedUser user;
    user.OnDialog(kClipIndexTemplate, [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); });
    user.OnDialog(kClipIndexTemplate, [](CDialog& dlg) {
      EXPECT_EQ(dlg.GetWindowText(), "Timeline Index");
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    view->drags.ClipIndexPlaceDrag = 1;
    view->OnLButtonUp(0, POINT{doc->TimeToX(3000), RowY(doc, 1)});
    EXPECT_EQ(doc->timelineIndex, nullptr);
    // The flag is set again for the second release.
    view->drags.ClipIndexPlaceDrag = 1;
    view->OnLButtonUp(0, POINT{doc->TimeToX(3000), RowY(doc, 1)});
  }
  ASSERT_NE(doc->timelineIndex, nullptr);
  // The time comes from the x of the release, and the missing second entry shows that the
  // cancelled one left nothing behind.
  EXPECT_EQ(doc->timelineIndex->time, 3000);
  EXPECT_EQ(doc->timelineIndex->next, nullptr);
}

TEST_F(ToolCommitsTest, PasteToolPlacesTheClipboardClipAtTheRelease) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  TimelineEvent* source = Still(doc, 1, 1000, 3000);
  TimelineEvent* copy = nullptr;
  ASSERT_EQ(CopyClipEvent(source, &copy), 1);
  doc->clipboardClip = copy;
  ASSERT_EQ(doc->AddTimelineIndexEntry(500, "1", ""), 1);
  view->drags.PastePlaceDrag = 1;
  view->OnLButtonUp(0, POINT{doc->TimeToX(10000), RowY(doc, 3)});
  TimelineEvent* pasted = nullptr;
  // 11000 lies within the 10000 to 12000 that the pasted clip should cover, so a pixel of rounding
  // at its start doesn't matter.
  ASSERT_EQ(FindClipAtTime(doc->eventList, 11000, kTrackVideo, 3, &pasted), 1);
  // The length is that of the source, 3000 - 1000.
  EXPECT_EQ(ClipEndOf(pasted)->time - pasted->time, 2000);
  EXPECT_EQ(view->canUndo, 1);
  EXPECT_FALSE(view->drags.Any());
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  // A release over the header column places nothing.
  view->drags.PastePlaceDrag = 1;
  view->OnLButtonUp(0, POINT{20, RowY(doc, 3)});
  int clips = 0;
  // Each clip has one start event, so adding up the comparison counts clips and passes over other
  // events.
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) clips += e->kind == kEventClipStart;
  // The source and the first paste; the clipboard copy is not in the event list.
  EXPECT_EQ(clips, 2);
}

}  // namespace
