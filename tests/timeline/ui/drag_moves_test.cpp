// Drags started by real presses and moved with the button held: the feedback comes and goes
// without a trace, the marks keep their limits, clips move by pixels or whole ticks, change
// tracks, snap and tell overlaps; the hovers of the armed tools.
#include <gtest/gtest.h>

#include <string>

#include "model/clip_operations.h"
#include "model/gallery_drag.h"
#include "model/gallery_entry.h"
#include "model/time_code.h"
#include "platform/framework/messages.h"
#include "platform/win/global_memory.h"
#include "tests/timeline/ui/press_fixture.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/view_hooks.h"

namespace {

// Plays mouse gestures against timeline views and checks the drag state, the backing image and the
// cursor after each step. Most tests press, move with the button held, and read view->drag, which
// the view rewrites on each move; others arm a tool or a gallery drag and move with no button. At
// the scale used by the pressed rows a pixel is 25 ms and time 0 lies at x 70, so x 430 is 9000
// ms. Gallery tests swap the press for a registered drag source, so that the first move over the
// tracks starts the clip move. A table row has to end its gesture before the next one starts.
class DragMoveTest : public PressFixture {
 protected:
  // Ends the gesture without committing the drag (the commits have tests of their own), so that
  // every row starts from the same timeline.
  void ReleaseWithoutCommit(POINT p) {
    // The flags go before the button does: the release then finds no drag to commit. Both views
    // are cleared, so neither carries a drag into the next row.
    for (CTLEView* v : {view, other}) v->drags = TimelineDrags{};
    user.MouseRelease(view, p);
  }
};

// Images are compared instead of coordinates: A is recorded after the first move there, then B
// must differ and a second visit to A must match pixel for pixel. Feedback that was not fully
// erased at B, or was drawn twice at A, would show as a difference.
TEST_F(DragMoveTest, FeedbackMovedAwayAndBackLeavesTheViewAsItWas) {
  const int v1 = RowMiddle(1), v2 = RowMiddle(3);
  struct Row {
    const char* what;
    POINT press;
    // A pointer to member picks the tool to arm for the row; nullptr leaves the tools as Reset()
    // left them.
    std::int16_t TimelineTools::*tool;
    LONG a, b;     // x of the two places; y is the press's
    LONG clampX;   // a place beyond the drag's limit, and where the rectangle's left stops
    int clampedLeft;
    int maskAbove;  // rows above this y hold a time box and are not compared
  };
  // A clampX of 0 means that the row has no limit to test. In the others the pointer goes beyond
  // the limit and the rectangle's left has to stay there: the start mark pulled to x 185 stops at
  // 180, the end mark pulled to 100 stops at 115, and the range pulled to 75 stops at 70, which is
  // time 0.
  const Row rows[] = {
      {"intermediate start", {113, 20}, nullptr, 120, 130, 185, 180, 0},  // short of the name
      {"intermediate end", {189, 20}, nullptr, 250, 300, 100, 115, 0},
      {"intermediate move", {150, 20}, nullptr, 200, 300, 0, 0, 0},
      {"movie range move", {150, 30}, nullptr, 200, 300, 75, 70, 0},
      {"gap", {450, v1}, &TimelineTools::GapTool, 480, 520, 0, 0, 36},
      {"clip move", {350, v2}, nullptr, 380, 420, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Reset();
    if (r.tool != nullptr) view->tools.*(r.tool) = 1;
    Press(r.press);
    Move(POINT{r.a, r.press.y});
    QImage atA = Backing();
    Move(POINT{r.b, r.press.y});
    EXPECT_NE(Backing(), atA) << "the feedback moved";
    Move(POINT{r.a, r.press.y});
    QImage back = Backing();
    if (r.maskAbove > 0) {
      // Both images are blanked over the same rows, so what the time box shows cannot decide the
      // comparison; everything below y 36 still counts.
      for (QImage* image : {&atA, &back}) {
        for (int y = 0; y < r.maskAbove; ++y) {
          for (int x = 0; x < image->width(); ++x) image->setPixel(x, y, 0);
        }
      }
    }
    EXPECT_EQ(back, atA) << "back at A the view is as after the first move there";
    if (r.clampX != 0) {
      Move(POINT{r.clampX, r.press.y});
      EXPECT_EQ(view->drag.DragRect.left, r.clampedLeft);
    }
    ReleaseWithoutCommit(POINT{r.a, r.press.y});
    Repaint(view);
  }
}

// The free room on V2 runs from the still's end at x 430 to still2's start at x 550. The 40 pixel
// outline fits at 450 (450..490) and at 470 (470..510), but x 350 lies on the still itself.
TEST_F(DragMoveTest, ThePasteOutlineFollowsThePointerWhereTheClipboardClipFits) {
  TimelineEvent* copy = nullptr;
  ASSERT_EQ(CopyClipEvent(still, &copy), 1);
  // The copy is shortened before it goes to the clipboard, because at its full 4 s, 160 pixels, it
  // would not fit the 120 pixels of free room.
  ClipEndOf(copy)->time = copy->time + 1000;  // 40 pixels
  doc->clipboardClip = copy;
  view->tools.PasteTool = 1;
  view->drag.FirstFeedback = 1;
  const int v2 = RowMiddle(3);
  const QImage before = Backing();
  Move(POINT{450, v2}, 0);
  EXPECT_EQ(GetCursor(), view->Cursor(168));
  // A reference, not a copy: the later check of r.right against r.left reads the rectangle as the
  // last move left it.
  const SmallRect& r = view->drag.DragRect;
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
            (std::vector<int>{450, TrackTop(3) + 2, 490, TrackTop(3) + RowHeight(doc) - 1}));
  const QImage atA = Backing();
  EXPECT_NE(atA, before);
  Move(POINT{470, v2}, 0);
  Move(POINT{450, v2}, 0);
  EXPECT_EQ(Backing(), atA);
  // Over a clip there is no room: the outline goes.
  Move(POINT{350, v2}, 0);
  // No outline is expressed as a rectangle of zero width, and the image has to be the one from
  // before the first move.
  EXPECT_EQ(r.right, r.left);
  EXPECT_EQ(Backing(), before);
}

// The press is on V1, but the limit comes from V2: still2 can go back 12000 - 9000 = 3000 ms, or
// 120 pixels. The pointer moves 150 pixels left, so both the band and still2's rectangle stop 120
// pixels from where they were, and still2 starts at 9000.
TEST_F(DragMoveTest, AGapDraggedLeftStopsWhereTheNearestClipMeetsTheOneBeforeIt) {
  view->tools.GapTool = 1;
  Press(POINT{450, RowMiddle(1)});
  ASSERT_EQ(view->drags.GapDrag, 1);
  // still2 has 3 s of room before it, back to the still's end at 9 s.
  ASSERT_EQ(view->drag.DropLength, 9000);
  Move(POINT{300, RowMiddle(1)});
  EXPECT_EQ(view->drag.DragEarliest, 9000);
  EXPECT_EQ(view->drag.BandX, 450 - 120);
  SelectedClip* entry = nullptr;
  // The gap drag puts the clips it pushes into the selection, with their new start and rectangle
  // in the entry; a clip that was not taken along would not be found here.
  ASSERT_EQ(doc->FindSelectedClip(still2, &entry), 1);
  EXPECT_EQ(entry->startTime, 9000);
  EXPECT_EQ(entry->rect.left, 550 - 120);
  EXPECT_EQ(GetCursor(), view->Cursor(290));
}

// One still in a timeline at a time scale, 200 to 360 pixels.
class ClipMoveScaleTest : public TimelineViewTest {};

// The clip is pressed in its middle and moved once for each scale. Drag rectangle, drag time and
// selection entry have to agree on the same step, since a step rounded in one of them alone would
// let the outline and the committed time drift apart.
TEST_F(ClipMoveScaleTest, ClipsMoveByPixelsOrByWholeTicks) {
  struct Case {
    WORD scale;
    LONG move;
    LONG dx;
    // Scale 3 has 25 ms a pixel, so 13 pixels are 325 ms; scale 11 has 15000, so they are 195000
    // ms. At scale 2 the 13 pixels round to one tick of 10, and a frame at 30 fps is 33 ms. At
    // scale 0 a tick is 40 pixels: 13 is under half of it and gives 0, while 25 is over half and
    // gives 40.
    std::int32_t dt;
  } cases[] = {
      {3, 13, 13, 325},
      {11, 13, 13, 195000},
      {2, 13, 10, 33},  // ticks of 10 pixels, a frame each
      {0, 13, 0, 0},    // a tick is a whole unit of 40 pixels: nearer to no move
      {0, 25, 40, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", " << c.move << " px");
    TempDir dir;
    // The timeline has to be long for the coarsest row: at scale 11 the clip's 160 pixels alone
    // cover 160 * 15000 = 2400000 ms.
    CTestDoc* doc = MakeDoc("VXVA", 6000000);
    doc->timeScale = c.scale;
    doc->UpdateLayoutValues();
    const std::int32_t start = doc->XToTime(200);
    const std::int32_t end = doc->XToTime(360);
    TimelineEvent* clip = AddTestClip(doc->eventList, 1, start, end, dir.write("s.bmp", "BM").c_str());
    clip->mediaType = kMediaBmp;
    clip->playOut = end - start;
    clip->speed = 100;
    CTLEView* view = OpenView(doc);
    view->UpdateWindow();
    // The rectangle is worked out from the times, not from 200 and 360, so that it agrees with the
    // times after XToTime has rounded them to the scale.
    clip->viewRect.left = static_cast<std::int16_t>(ClipEdgeX(doc, start));
    clip->viewRect.right = static_cast<std::int16_t>(ClipEdgeX(doc, end));
    ScriptedUser user;
    const int y = TrackAreaTop(doc) + RowHeight(doc) / 2;
    user.MousePress(view, POINT{280, y});
    ASSERT_EQ(view->drags.ClipMoveDrag, 1);
    // Copied by value, because the move changes view->drag in place. Comparing differences also
    // keeps the start position's rounding out of the expected numbers.
    const TimelineDragData before = view->drag;
    user.MouseMove(view, POINT{280 + c.move, y}, MK_LBUTTON);
    EXPECT_EQ(view->drag.DragRect.left - before.DragRect.left, c.dx);
    EXPECT_EQ(view->drag.DragEarliest - before.DragEarliest, c.dt);
    EXPECT_EQ(doc->selection->startTime - start, c.dt);
    EXPECT_EQ(view->drag.SnapApplied, 0);
    user.MouseRelease(view, POINT{280 + c.move, y});
    CloseView(view);
  }
}

// The tracks of "VXVA" are 1 V1, 2 FX, 3 V2 and 4 A1. The clip is pressed on track 3; over the FX
// track the target stays 3, and it becomes 1 once the pointer reaches the other video track.
TEST_F(DragMoveTest, AMovedClipChangesTrackWithinItsKind) {
  const int v2 = RowMiddle(3);
  Press(POINT{350, v2});
  Move(POINT{350, RowMiddle(2)});
  EXPECT_EQ(view->drag.TrackChanged, 0) << "the FX track is not of the clip's kind";
  EXPECT_EQ(view->drag.TargetTrackNumber, 3);
  Move(POINT{350, RowMiddle(1)});
  EXPECT_EQ(view->drag.TrackChanged, 1);
  EXPECT_EQ(view->drag.TargetTrackNumber, 1);
  const int rows = 2;  // V1 shows an audio row under its clips
  EXPECT_EQ(view->drag.DragRect.top, TrackTop(1));
  // The outline takes the height of the target track, not of the one it came from: two rows here,
  // each one pixel taller than RowHeight.
  EXPECT_EQ(view->drag.DragRect.bottom, TrackTop(1) + rows * (RowHeight(doc) + 1));
  EXPECT_EQ(doc->selection->rect.top, TrackTop(1));
}

TEST_F(DragMoveTest, TheCursorTellsWhetherTheMovedClipFitsAndEdgesSnap) {
  // A third still right after still2 makes an adjacent pair on V2 (x 550..710 and 710..870).
  TimelineEvent* still3 = AddTestClip(doc->eventList, 3, 16000, 20000, dir.file("still.bmp").c_str());
  still3->mediaType = kMediaBmp;
  Play(still3, 0, 4000);
  still3->viewRect.left = 710;
  still3->viewRect.right = 870;
  const int v2 = RowMiddle(3);
  // The outline's right starts at 430 and follows the pointer's distance from 350. Moving to 464
  // gives 544, 6 pixels short of still2 at 550, and nothing snaps; 465 gives 545, 5 pixels short,
  // and it jumps to 550. At 710 the outline covers 630..790, across the joint of the two stills at
  // 710, which has a cursor of its own.
  struct Case {
    const char* what;
    LONG to;  // the pressed x 350 moves there (the still's start 80 pixels left of it)
    UINT cursor;
    int snapped;
    LONG right;  // where the outline's right ends
  } cases[] = {
      {"free", 380, 114, 0, 460},
      {"its end 6 px before still2's start", 464, 114, 0, 544},
      {"its end 5 px before still2's start snaps to it", 465, 114, 1, 550},
      {"onto still2", 550, 170, 0, 630},
      {"across still2 and still3", 710, 118, 0, 790},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Press(POINT{350, v2});
    Move(POINT{c.to, v2});
    EXPECT_EQ(GetCursor(), view->Cursor(c.cursor));
    EXPECT_EQ(view->drag.SnapApplied, c.snapped);
    EXPECT_EQ(view->drag.DragRect.right, c.right);
    EXPECT_EQ(view->drag.SpansAdjacent, c.cursor == 118 ? 1 : 0);
    if (c.cursor == 118) {
      EXPECT_EQ(view->drag.ClipBefore, still2);
      EXPECT_EQ(view->drag.ClipAfter, still3);
    }
    ReleaseWithoutCommit(POINT{c.to, v2});
  }
}

// Filled by the tip hook below, whose lambda captures nothing and so passes the text out through
// this variable.
std::string lastTip;

TEST_F(DragMoveTest, AClipIndexMarkOfAFastWavShowsTheSourceTimeItWillGet) {
  // A WAV on A1 from 15 s to 17 s (x 670..750) playing its source from 1 s at 200 %, with a mark
  // at 2 s of the source (x 690).
  const std::string wav = dir.write("tone.wav", mediafix::WaveBytes(1, 11025, 8, 11025 * 10, false));
  TimelineEvent* clip = AddTestClip(doc->eventList, 4, 15000, 17000, wav.c_str());
  clip->mediaType = kMediaWav;
  auto* h = static_cast<WaveFileHeader*>(NewMediaHeader(clip, sizeof(WaveFileHeader)));
  h->format.nChannels = 1;
  h->format.nAvgBytesPerSec = 11025;
  h->dataSize = 11025 * 10;
  // The play range of 4000 ms at 200 % fills the clip's 2000 ms on the timeline. The mark at 2000
  // is 1000 ms of source after the play-in, thus 500 ms into the clip: 15500 ms, or x 690.
  clip->playIn = 1000;
  clip->playOut = 5000;
  clip->speed = 200;
  clip->viewRect.left = 670;
  clip->viewRect.right = 750;
  doc->AddClipIndexMark(clip->fileInfo.path, clip->time, clip->trackNumber, "1", 2000, "");
  TimelineDrawHooks& hooks = DrawHooks();
  // DrawHooks() gives a reference, so the assignment below changes the table the view draws with.
  // The copy taken here is written back in the last line.
  const TimelineDrawHooks saved = hooks;
  hooks.showTipWindow = [](POINT p, const char* text, WORD) {
    lastTip = text;
    return p;
  };
  const int y = TrackTop(4) + 5;
  Press(POINT{690, y});
  ASSERT_EQ(view->drags.IndexMarkDrag, 1);
  // Emptied after the press, so the text compared below has to come from the move.
  lastTip.clear();
  Move(POINT{720, y});
  // 16.25 s on the timeline is 1.25 s into the clip, 2.5 s of source after its play-in.
  char code[kTimeCodeTextBytes];
  MsToTimeCodeText(3500, 30, code);
  EXPECT_EQ(lastTip, std::string("Current Time: ") + code);
  EXPECT_EQ(GetCursor(), view->Cursor(315));
  hooks = saved;
}

TEST_F(DragMoveTest, ArmedToolsAndTheEditLineShowTheirCursorsUnderThePointer) {
  FindTrackHead(doc->eventList, 1)->viewStatus = 1;
  RECT row{};
  struct Case {
    const char* what;
    std::int16_t TimelineTools::*tool;
    POINT at;
    UINT cursor;  // 0: none of the view's cursors
  };
  SelectOnly(avi);
  ASSERT_EQ(EditLineRowRect(avi, &row, view), 1);
  const LONG lineY = row.top + (row.bottom - row.top) / 2;
  // The edit line is tested at its middle and 6 pixels above it. For the movie tool, x 760 lies
  // past the AVI's end at 710, while x 350 is inside the still on V2.
  const Case cases[] = {
      {"the selected clip's edit line", nullptr, {630, lineY}, 236},
      {"beside the edit line", nullptr, {630, lineY - 6}, 0},
      {"intermediate movie over empty video space", &TimelineTools::IntermediateMovieTool, {760, RowMiddle(1)}, 287},
      {"intermediate movie over a clip", &TimelineTools::IntermediateMovieTool, {350, RowMiddle(3)}, 0},
      {"intermediate movie over empty audio space", &TimelineTools::IntermediateMovieTool, {760, RowMiddle(4)}, 0},
      {"clip index", &TimelineTools::ClipIndexTool, {400, RowMiddle(1)}, 315},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->tools = TimelineTools{};
    if (c.tool != nullptr) view->tools.*(c.tool) = 1;
    // Takes away the cursor of the row before, which could otherwise pass for this row's result.
    SetCursor(nullptr);
    Move(c.at, 0);
    if (c.cursor != 0) {
      EXPECT_EQ(GetCursor(), view->Cursor(c.cursor));
    } else {
      // A row with cursor 0 does not ask for a particular shape, just for one that is not among
      // the view's own.
      EXPECT_EQ(std::count(std::begin(view->cursors), std::end(view->cursors), GetCursor()), 0);
    }
  }
}

// A gallery window's drag as the timeline sees it: armed, with one dragged clip.
class StubGalleryDrag : public GalleryDragSource {
 public:
  bool IsDragArmed() const override { return armed; }
  void DisarmDrag() override { armed = false; }
  GalleryEntry* DraggedClip() const override { return entry; }
  UINT CopyCursorId() const override { return 0; }
  bool armed = true;
  GalleryEntry* entry = nullptr;
};

// The drag source is registered globally, after the base set-up and until before the base
// tear-down, so no view meets it outside a test. The entry borrows its file info from the fixture
// and its header from the test body.
class GalleryDropTest : public PressFixture {
 protected:
  void SetUp() override {
    PressFixture::SetUp();
    SetCurrentGalleryDragSource(&source);
    source.entry = &entry;
    entry.kind = kGalleryClip;
    entry.fileInfo = &file;
  }
  void TearDown() override {
    SetCurrentGalleryDragSource(nullptr);
    // By now the test body has returned and its local headers are gone, so the entry's pointers
    // are dropped before anything else is taken down.
    entry.fileInfo = nullptr;
    entry.mediaHeader = nullptr;
    PressFixture::TearDown();
  }
  void Entry(const std::string& name, std::int16_t mediaType, void* header, std::uint32_t size) {
    file.path = dir.file(name);
    entry.mediaType = mediaType;
    entry.mediaHeader = header;
    entry.mediaHeaderSize = size;
  }
  // Counts the list's own marker events too; the number serves for before and after comparisons.
  int EventCount() const {
    int n = 0;
    for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) ++n;
    return n;
  }
  StubGalleryDrag source;
  GalleryEntry entry;
  ClipFileInfo file;
};

// The pointer is over V2, yet a video lands on track 1 and a sound on track 4. Lengths come from
// the header: 150 frames at 30 fps are 5000 ms, and 33075 bytes at 11025 a second are 3000 ms.
// With no rate, or no header at all, the length is 1000 ms.
TEST_F(GalleryDropTest, AClipFromAGalleryBecomesAMoveOnTheFirstTrackOfItsKind) {
  VideoFileHeader video{};
  video.video.scale = 1;
  video.video.rate = 30;
  video.video.length = 150;  // 5 s
  WaveFileHeader wave{};
  wave.format.nAvgBytesPerSec = 11025;
  wave.dataSize = 11025 * 3;  // 3 s
  VideoFileHeader noRate = video;
  noRate.video.rate = 0;
  struct Case {
    const char* what;
    const char* name;
    std::int16_t type;
    void* header;
    std::uint32_t size;
    int track;
    std::int32_t length;
  } cases[] = {
      {"an AVI", "clip.avi", 101, &video, sizeof video, 1, 5000},
      {"a WAV", "tone.wav", 301, &wave, sizeof wave, 4, 3000},
      {"an AVI whose header has no rate", "clip.avi", 101, &noRate, sizeof noRate, 1, 1000},
      {"a still", "still.bmp", 201, nullptr, 0, 1, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Entry(c.name, c.type, c.header, c.size);
    const std::size_t blocks = memtest::LiveBlocks();
    const int events = EventCount();
    Move(POINT{430, RowMiddle(3)});
    EXPECT_EQ(CWnd::GetCapture(), view);
    EXPECT_EQ(view->drags.GalleryDrop, 1);
    ASSERT_EQ(view->drags.ClipMoveDrag, 1);
    const TimelineDragData& d = view->drag;
    EXPECT_EQ(d.DropLength, c.length);
    EXPECT_EQ((std::vector<int>{d.DragEarliest, d.DragLatest}), (std::vector<int>{9000, 9000 + c.length}));
    EXPECT_EQ((std::vector<int>{d.TargetTrackNumber, d.TargetTrackKind}),
              (std::vector<int>{c.track, c.track == 4 ? 'A' : 'V'}));
    EXPECT_EQ(d.DragRect.left, 430);
    EXPECT_EQ(d.DragRect.right, 430 + c.length * 40 / 1000);
    EXPECT_EQ(d.DragRect.top, TrackTop(c.track));
    // The offset is measured from the pointer to the top of the chosen track, so it is negative
    // for track 1 above the pointer and positive for track 4 below it.
    EXPECT_EQ(d.GrabOffset[1], TrackTop(c.track) - RowMiddle(3));
    // A gallery drag counts as one selected clip although the selection list is empty.
    EXPECT_EQ(doc->selectedCount, 1);
    EXPECT_EQ(doc->selection, nullptr) << "the stand-in of the room test is gone";
    // Equal blocks and events before and after show that the move left nothing allocated or linked
    // into the timeline.
    EXPECT_EQ(memtest::LiveBlocks(), blocks);
    EXPECT_EQ(EventCount(), events);
    EXPECT_TRUE(CheckEventChains(doc->eventList));
  }
}

// At x 300 the 80 pixel clip covers 300..380, which is free on V1. At 500 it covers 500..580 and
// runs 30 pixels into the AVI. The move is still followed there, with (500 - 70) * 25 = 10750 ms
// as its start; what changes is the overlap flag and the cursor.
TEST_F(GalleryDropTest, TheDroppedClipMovesWithThePointerAndTellsOverlaps) {
  VideoFileHeader video{};
  video.video.scale = 1;
  video.video.rate = 30;
  video.video.length = 60;  // 2 s, 80 pixels
  Entry("clip.avi", 101, &video, sizeof video);
  const int y = RowMiddle(1);
  Move(POINT{300, y});
  EXPECT_EQ(GetCursor(), view->Cursor(114));
  const QImage atA = Backing();
  const std::size_t blocks = memtest::LiveBlocks();
  // Onto the AVI of V1 (x 550..710).
  Move(POINT{500, y});
  EXPECT_EQ(view->drag.DragRect.left, 500);
  EXPECT_EQ(view->drag.DragEarliest, 10750);
  EXPECT_EQ(view->drag.MoveOverlaps, 1);
  EXPECT_EQ(GetCursor(), view->Cursor(170));
  EXPECT_EQ(memtest::LiveBlocks(), blocks);
  // Back where it came in, the view is as it was then.
  Move(POINT{300, y});
  EXPECT_EQ(view->drag.MoveOverlaps, 0);
  EXPECT_EQ(view->drag.DragEarliest, 5750);
  EXPECT_EQ(Backing(), atA);
}

TEST_F(GalleryDropTest, NothingStartsWithoutATrackOfTheKindOrOutsideTheTracks) {
  VideoFileHeader video{};
  Entry("clip.avi", 101, &video, sizeof video);
  Move(POINT{430, 40});
  EXPECT_EQ(view->drags.GalleryDrop, 0) << "the ruler is not the track area";
  // In a track's head event mediaType holds the lock, not a media type.
  for (int track : {1, 3}) FindTrackHead(doc->eventList, track)->mediaType = 1;
  Move(POINT{430, RowMiddle(4)});
  EXPECT_EQ(view->drags.ClipMoveDrag, 0) << "both video tracks are locked";
}

}  // namespace
