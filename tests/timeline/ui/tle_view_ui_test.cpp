// The timeline view's life, hints, selection entries, cursor and focus, and the release.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/duration_probes.h"
#include "model/event_store.h"
#include "model/gallery_drag.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"
#include "model/tle_file.h"
#include "platform/framework/application.h"
#include "platform/framework/cursors.h"
#include "platform/framework/mdi.h"
#include "platform/framework/message_pump.h"
#include "platform/gdi/resources.h"
#include "platform/vfw/avifile.h"
#include "platform/win/clocks.h"
#include "platform/win/global_memory.h"
#include "tests/model/event_chain_check.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/view_hooks.h"

namespace {

// A view that records what reaches the handlers the later work fills.
class RecordingView : public CTLEView {
 public:
  // Timer ids in order of arrival, so a test can check both whose timer fired and how often.
  std::vector<UINT> ticks;
  std::vector<POINT> moves;

 protected:
  // Neither override calls the base class, so the view's own timer and mouse work does not run
  // while a test records.
  void OnTimer(UINT id) override { ticks.push_back(id); }
  void OnMouseMove(UINT, POINT p) override { moves.push_back(p); }
};

// The class goes by the name CTLEView, so code that recognises a view by its class name accepts a
// recording one.
const CRuntimeClass* Recording() { return RuntimeClassOf<RecordingView>("CTLEView"); }

RECT UpdateRect(CTLEView* view) {
  RECT r{0, 0, 0, 0};
  // Gives the box around everything waiting to be painted, in client coordinates, without
  // validating it. A test must call UpdateWindow beforehand, or older invalid areas are merged
  // into the result.
  view->GetUpdateRect(&r);
  return r;
}

class TimelineViewUiTest : public TimelineViewTest {};

TEST_F(TimelineViewUiTest, ScaleButtonsFollowTheScale) {
  struct Case {
    int scale;
    BOOL zoomIn, zoomOut;
  };
  // One scale in the middle and the two ends: 0 is as far in as it goes, so zoom-in is disabled,
  // and 11 is as far out, so zoom-out is.
  for (const Case c : {Case{3, TRUE, TRUE}, Case{0, FALSE, TRUE}, Case{11, TRUE, FALSE}}) {
    SCOPED_TRACE(c.scale);
    CTestDoc* doc = MakeDoc("VXVA");
    doc->timeScale = static_cast<WORD>(c.scale);
    // The scale is set before the view opens, because the test checks the state the buttons get at
    // creation.
    doc->UpdateLayoutValues();
    CTLEView* view = OpenView(doc);
    CWnd* in = view->GetDlgItem(2010);
    CWnd* out = view->GetDlgItem(2020);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(in->IsWindowVisible());
    EXPECT_TRUE(out->IsWindowVisible());
    EXPECT_EQ(in->IsWindowEnabled(), c.zoomIn);
    EXPECT_EQ(out->IsWindowEnabled(), c.zoomOut);
    RECT r;
    in->GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates; the expected 7 and 23 are relative to the view.
    view->ScreenToClient(&r);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 23);
    CloseView(view);
  }
}

TEST_F(TimelineViewUiTest, EachViewRunsItsOwnTimer) {
  clocktest::UseManualClock(true);
  CTestDoc* doc = MakeDoc("VXVA");
  // Each new view takes the next number from the document's counter, so starting at 40 gives 41
  // and 42. Distinct ids keep the ticks of two views on one document apart.
  doc->timerCounter = 40;
  auto* a = static_cast<RecordingView*>(OpenView(doc, 1280, 720, Recording()));
  auto* b = static_cast<RecordingView*>(OpenView(doc, 1280, 720, Recording()));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->timerId, 41u);
  EXPECT_EQ(b->timerId, 42u);
  // Ticks from the opening are dropped, so that each list then holds exactly what one step of 100
  // ms brings.
  a->ticks.clear();
  b->ticks.clear();
  clocktest::Advance(100);
  PumpWaitingMessages();
  EXPECT_EQ(a->ticks, std::vector<UINT>{41});
  EXPECT_EQ(b->ticks, std::vector<UINT>{42});
  CloseView(a);
  clocktest::Advance(100);
  PumpWaitingMessages();
  EXPECT_EQ(b->ticks.size(), 2u) << "the other timer runs on";
  // The manual clock is global and would stand still for later tests if it stayed on.
  clocktest::UseManualClock(false);
}

TEST_F(TimelineViewUiTest, TheCurrentViewAndTheOpenFlagFollowTheViewsThatRemain) {
  CTestDoc* doc = MakeDoc("VXVA");
  app->timelineOpen = 1;
  CTLEView* first = OpenView(doc);
  CTLEView* second = OpenView(doc);
  EXPECT_EQ(app->currentTimelineView, second) << "the newest view is current";
  // Closing the newest view hands the role to one that is still open. The open flag stays up until
  // the last view goes.
  CloseView(second);
  EXPECT_EQ(app->currentTimelineView, first);
  EXPECT_EQ(app->timelineOpen, 1);
  CloseView(first);
  EXPECT_EQ(app->currentTimelineView, nullptr);
  EXPECT_EQ(app->timelineOpen, 0);
}

TEST_F(TimelineViewUiTest, AViewThatNeverGotItsWindowLeavesNoCurrentView) {
  auto* view = new CTLEView;
  // The constructor alone makes the view current, before any window exists. The destructor must
  // therefore undo it too, as no window destruction will.
  EXPECT_EQ(app->currentTimelineView, view);
  delete view;
  EXPECT_EQ(app->currentTimelineView, nullptr);
}

TEST_F(TimelineViewUiTest, WithoutATimelineFrameFileCloseSaysSoAndClosesNothing) {
  ScriptedUser user;
  // The expected box must be registered before the command is sent. This view was opened without a
  // timeline frame around it, so the command has nothing to close.
  user.ExpectBox("wrong in OnFileClose");
  CTestDoc* doc = MakeDoc("VA");
  app->timelineOpen = 1;
  CTLEView* view = OpenView(doc);
  view->SendMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
  PumpWaitingMessages();
  EXPECT_EQ(app->timelineOpen, 1);
  EXPECT_TRUE(view->IsCreated());
}

TEST_F(TimelineViewUiTest, HintsRepaintBandsAllOrTheTrackRows) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* sender = OpenView(doc);
  CTLEView* other = OpenView(doc);
  // Both views are painted first, so each update region read below comes from the hint just given.
  sender->UpdateWindow();
  other->UpdateWindow();
  // The rectangle's top and bottom are both 0: the call takes the horizontal band from it and
  // fills in the height from each view's own timeline.
  UpdateViewsRect(sender, RECT{100, 0, 180, 0});
  RECT timeline;
  GetTimelineRect(other, &timeline);
  const RECT band = UpdateRect(other);
  EXPECT_EQ(band.left, 100);
  EXPECT_EQ(band.right, 180);
  EXPECT_EQ(band.top, timeline.top);
  EXPECT_EQ(band.bottom, timeline.bottom);
  EXPECT_FALSE(sender->HasInvalidRegion()) << "the sender is not updated";
  other->UpdateWindow();

  // Hint 0 invalidates the whole client area.
  other->OnUpdate(sender, 0, nullptr);
  RECT client;
  other->GetClientRect(&client);
  const RECT all = UpdateRect(other);
  EXPECT_TRUE(EqualRect(&all, &client));
  other->UpdateWindow();

  // Here the hint is a track count: the document goes from 4 to 12 tracks, the vertical scroll
  // range grows with them, and the repaint starts at the track rows, leaving the bars above alone.
  other->OnUpdate(sender, 12, nullptr);
  EXPECT_EQ(doc->trackCount, 12);
  int lo = -1, hi = -1;
  other->GetScrollRange(SB_VERT, &lo, &hi);
  EXPECT_EQ(hi, GetTracksHeight(other));
  EXPECT_EQ(UpdateRect(other).top, 51);
  EXPECT_EQ(UpdateRect(other).left, 5);
}

class SelectionTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA");
    // Status 3 opens the sub-rows of tracks 1 and 4. It is set before the view is made, and the
    // entries' extra height in the tests depends on it.
    FindTrackHead(doc->eventList, 1)->viewStatus = 3;
    FindTrackHead(doc->eventList, 4)->viewStatus = 3;
    view = OpenView(doc);
  }
  void TearDown() override {
    // An allocation failure that is still armed must be switched off before the fixture's cleanup
    // runs.
    memtest::ResetFailures();
    TimelineViewTest::TearDown();
  }
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(SelectionTest, EntriesCoverTheTracksSubRowsWithoutTheVerticalOffset) {
  const int rh = RowHeight(doc);
  struct Case {
    int track;
    int extra;
  };
  // A scroll that is no multiple of a row shows up in the tops below, while the added height of
  // the sub-rows must stay the same.
  view->vPixelOffset = 7;
  // An open video track adds two sub-rows and an open audio track one, each a row plus its
  // one-pixel line. Track 2 is not open and adds nothing.
  for (const Case c : {Case{1, 2 * (rh + 1)}, Case{4, rh + 1}, Case{2, 0}}) {
    SCOPED_TRACE(c.track);
    TimelineEvent* clip = AddTestClip(doc->eventList, c.track, 10000, 12000, "/media/x.wav");
    SelectedClip* entry = nullptr;
    ASSERT_EQ(MakeSelectedClip(view, &entry, clip), 1);
    const int top = 52 + TrackYOffset(doc, c.track - 1) - 7;
    EXPECT_EQ(entry->rect.top, top);
    EXPECT_EQ(entry->rect.bottom, top + rh + 1 + c.extra);
    EXPECT_EQ(clip->viewRect.top, top) << "the clip's stored rectangle is corrected too";
    // The clip's own rectangle covers the main row alone; the sub-rows go into the entry's
    // rectangle and not back into the clip.
    EXPECT_EQ(clip->viewRect.bottom, top + rh + 1);
    // The header column is 70 wide and a second takes 40 pixels at this scale, so 10000 ms lies
    // 400 to its right.
    EXPECT_EQ(entry->rect.left, 70 + 400);
    EXPECT_EQ(entry->markState, 1);
    EXPECT_EQ(entry->startTime, 10000);
    EXPECT_EQ(entry->endTime, 12000);
    // The entry was not handed to the document, so the test has to free it.
    FreeSelectedClip(entry);
  }
}

TEST_F(SelectionTest, AFailedAllocationStoresNothing) {
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 1000, 2000, "/media/x.wav");
  // An address that is compared but not read through: it shows that a failed call leaves the
  // caller's pointer as it was.
  auto* marker = reinterpret_cast<SelectedClip*>(0x1);
  SelectedClip* entry = marker;
  // Armed after the clip exists, so the first allocation inside MakeSelectedClip is the one that
  // fails.
  memtest::FailNthAllocation(1);
  EXPECT_EQ(MakeSelectedClip(view, &entry, clip), 0);
  EXPECT_EQ(entry, marker);
}

TEST_F(SelectionTest, ErasingFramesStaysRightOfTheHeaderOnBothViews) {
  CTLEView* other = OpenView(doc);
  view->UpdateWindow();
  other->UpdateWindow();
  // The entry's rectangle fits the view it was made for. Another view scrolled differently needs
  // it shifted, here 20 pixels up.
  other->vPixelOffset = 20;
  doc->scrollOffset = 200;  // the clip starts at x 70 + 40 - 200
  TimelineEvent* clip = AddTestClip(doc->eventList, 3, 1000, 8000, "/media/x.wav");
  SelectedClip* entry = nullptr;
  ASSERT_EQ(MakeSelectedClip(view, &entry, clip), 1);
  doc->AddSelectedClip(entry);
  InvalidateSelectionMarks(view);
  EXPECT_EQ(entry->markState, 0);
  const RECT mine = UpdateRect(view);
  const RECT theirs = UpdateRect(other);
  // The clip's left side is at 70 + 40 - 200 = -90, far under the track headers, so the erased
  // area has to be cut at 70.
  EXPECT_GE(mine.left, 70);
  EXPECT_GE(theirs.left, 70);
  EXPECT_EQ(theirs.top, mine.top - 20) << "moved by the difference of the offsets";
  // 8000 ms is 320 pixels, so the clip ends at 70 + 320 - 200 = 190, and the frame needs 2 pixels
  // more.
  EXPECT_EQ(mine.right, 70 + 320 - 200 + 2);
}

TEST_F(TimelineViewUiTest, ToolCursors) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  ScriptedUser user;
  view->tools.ZoomTool = 1;
  // One point in the header column, one on the ruler and one among the tracks: the zoom cursor
  // does not depend on the region, while the lock cursor below does.
  for (POINT p : {POINT{20, 60}, POINT{300, 40}, POINT{600, 200}}) {
    user.MouseMove(view, p);
    EXPECT_EQ(CursorId(GetCursor()), 316u);
  }
  view->tools.ZoomTool = 0;
  view->tools.LockTrackTool = 1;
  user.MouseMove(view, POINT{30, 60});
  EXPECT_EQ(CursorId(GetCursor()), 324u) << "over a header";
  user.MouseMove(view, POINT{300, 40});
  EXPECT_EQ(CursorId(GetCursor()), IDC_ARROW) << "over the ruler";
}

TEST_F(TimelineViewUiTest, FocusLossEndsTheConfinementAndDisarmsRazorButNotZoom) {
  CTLEView* view = OpenView(MakeDoc("VA"));
  RECT everywhere;
  // The unconfined rectangle is read first, as it is what the release must restore.
  GetClipCursor(&everywhere);
  struct Case {
    bool razor;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    view->tools = TimelineTools{};
    if (c.razor) {
      view->tools.RazorTool = 1;
    } else {
      view->tools.ZoomTool = 1;
    }
    RECT confine{10, 10, 200, 200};
    // Set again for each tool, since the focus loss of the previous round has already released it.
    ClipCursor(&confine);
    view->SendMessage(WM_KILLFOCUS, 0, 0);
    RECT now;
    GetClipCursor(&now);
    EXPECT_TRUE(EqualRect(&now, &everywhere)) << "released";
    EXPECT_EQ(view->tools.RazorTool, 0);
    // In the razor round zoom was not set, so 0 is expected; in the other round it must survive
    // the loss of focus.
    EXPECT_EQ(view->tools.ZoomTool, c.razor ? 0 : 1);
  }
}

TEST_F(TimelineViewUiTest, AConfinedPointerReachesTheViewInsideTheRectangle) {
  auto* view = static_cast<RecordingView*>(OpenView(MakeDoc("VA"), 1280, 720, Recording()));
  ScriptedUser user;
  POINT topLeft{100, 100};
  // ClipCursor works in screen coordinates, so the view's point is converted before the rectangle
  // is built.
  view->ClientToScreen(&topLeft);
  RECT confine{topLeft.x, topLeft.y, topLeft.x + 200, topLeft.y + 100};
  ClipCursor(&confine);
  view->moves.clear();
  user.MouseMove(view, POINT{600, 50});
  // Released before the checks, since a failing ASSERT leaves the test at once and the pointer
  // would stay confined.
  ClipCursor(nullptr);
  ASSERT_FALSE(view->moves.empty());
  // The rectangle covers x 100 to 300 and y 100 to 200 in the view. Its right side is exclusive,
  // so 600 is pulled back to 299, and 50 is pushed down to 100.
  EXPECT_EQ(view->moves.front().x, 299);
  EXPECT_EQ(view->moves.front().y, 100);
}

TEST_F(TimelineViewUiTest, TheReleaseCommitsTheFirstDragInOrderAndAlwaysEndsTheGesture) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  CTLEView* other = OpenView(doc);
  // A source that exists: the commits repaint, and a paint removes clips whose files are gone.
  TempDir dir;
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 1000, 2000, dir.write("x.wav", "RIFF").c_str());
  SelectedClip* entry = NewSelectedClip(clip);
  doc->AddSelectedClip(entry);
  ScriptedUser user;

  // A value the release has to replace with 1, the state of a mark that is shown.
  entry->markState = -1;
  // Two drags at once show the order: one release commits just the first it finds, the scale
  // thumb, and leaves the move for the next.
  view->drags.ClipMoveDrag = 1;
  view->drags.ScaleThumbDrag = 1;
  other->drags.ScaleThumbDrag = 1;
  // Each release gives up the capture, so it is taken again before every one to show that the
  // ending ran.
  view->SetCapture();
  user.MouseRelease(view, POINT{300, 300});
  EXPECT_EQ(view->drags.ScaleThumbDrag, 0);
  EXPECT_EQ(other->drags.ScaleThumbDrag, 0) << "cleared in both views";
  EXPECT_EQ(view->drags.ClipMoveDrag, 1) << "later in the order: stays";
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(CursorId(GetCursor()), IDC_ARROW);
  EXPECT_EQ(entry->markState, 1);

  // The move is next; a release with nothing set only ends the gesture.
  view->SetCapture();
  user.MouseRelease(view, POINT{300, 300});
  EXPECT_EQ(view->drags.ClipMoveDrag, 0);
  entry->markState = -1;
  view->SetCapture();
  user.MouseRelease(view, POINT{300, 300});
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(entry->markState, 1);
}

TEST_F(TimelineViewUiTest, EndingTransientFeedbackClearsItAndHidesTheTipWindow) {
  CTestDoc* doc = MakeDoc("VA");
  CTLEView* view = OpenView(doc);
  view->UpdateWindow();
  // Static, because the hooks' lambdas have no captures. The initial value is applied once per
  // process, so the test assigns it again further down.
  static bool tipShown = true;
  static RECT tipScreen{};
  POINT at{400, 300};
  // The tip's rectangle is given in screen coordinates and placed over the view, so hiding it
  // uncovers part of the timeline that must be repainted.
  view->ClientToScreen(&at);
  tipScreen = RECT{at.x, at.y, at.x + 50, at.y + 20};
  tipShown = true;
  DrawHooks().tipWindowVisible = [] { return tipShown; };
  DrawHooks().tipWindowScreenRect = [] { return tipScreen; };
  DrawHooks().hideTipWindow = [] { tipShown = false; };
  view->drag.NudgeTarget = 2;
  view->keyStepMode = 1;
  view->TimeTip = RECT{10, 10, 60, 30};
  // Any non-null pointer will do, because the test checks that it is cleared.
  view->hoverClip = reinterpret_cast<TimelineEvent*>(doc->eventList);
  EndTransientFeedback(view);
  DrawHooks() = TimelineDrawHooks{};
  EXPECT_FALSE(tipShown);
  EXPECT_EQ(view->drag.NudgeTarget, 0);
  EXPECT_EQ(view->keyStepMode, 0);
  EXPECT_TRUE(IsRectEmpty(&view->TimeTip));
  EXPECT_EQ(view->hoverClip, nullptr);
  EXPECT_FALSE(view->HasInvalidRegion()) << "repainted at once";
}

TEST_F(TimelineViewUiTest, TheClipCheckWaitsForTheDragAndReportsOnceAfterThePaint) {
  TempDir dir;
  const std::string path = dir.write("gone.wav", "RIFF");
  CTestDoc* doc = MakeDoc("VXVA");
  AddTestClip(doc->eventList, 1, 1000, 2000, path.c_str());
  CTLEView* view = OpenView(doc);
  CTLEView* other = OpenView(doc);
  ScriptedUser user;
  // Both views get the flag, because both are repainted below and either paint could otherwise
  // remove the clip.
  view->drags.TrimInDrag = 1;
  other->drags.TrimInDrag = 1;
  // The file disappears after the views have opened, so it is a later paint that finds it missing.
  std::remove(path.c_str());
  Repaint(view);
  Repaint(other);
  // The lists of events must still be whole after a paint that found the file gone and put the
  // removal off.
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  TimelineEvent* head = FindTrackHead(doc->eventList, 1);
  ASSERT_EQ(head->trackNext->kind, kEventClipStart) << "kept while the drag holds it";

  view->drags.TrimInDrag = 0;
  other->drags.TrimInDrag = 0;
  // Registered before the paint that removes the clip, so the report is expected by the time it
  // comes up.
  user.ExpectBox(RemovedClipsText({path}));
  Repaint(view);
  EXPECT_EQ(head->trackNext->kind, kEventTrackEnd) << "removed by the next paint";
  // The report waits in the message queue and not inside the paint, so the queue has to be run
  // before the boxes are counted.
  PumpWaitingMessages();
  EXPECT_EQ(user.messages().shown().size(), 1u);
}

}  // namespace

// The shell's timeline child frame, as the view finds it: by its class name.
class CTestFrame : public CMDIChildWnd {};
// A gallery frame, known by its class name too; it counts the repaints of its caption.
class CGalFrame : public CMDIChildWnd {
 public:
  // Public, so a test can reset it after set-up and count what one message causes.
  int ncPaints = 0;

 protected:
  void OnNcPaint() override {
    ++ncPaints;
    CMDIChildWnd::OnNcPaint();
  }
};

namespace {

// A main MDI window with a timeline child frame (class CTestFrame) showing a view of doc.
struct MdiTimeline {
  CWinApp winApp;
  // On the heap, like the child frames, and not deleted here: Close destroys the main window and
  // the children go with it.
  CMDIFrameWnd* main = new CMDIFrameWnd;
  CTestFrame* frame = nullptr;
  CTLEView* view = nullptr;

  // Opens the windows; false when one could not be made.
  bool Open(CTestDoc* doc, const RECT& childRect, CMDIChildWnd* before = nullptr, const RECT* beforeRect = nullptr) {
    RECT r{0, 0, 1280, 900};
    if (!main->Create("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r)) return false;
    winApp.m_pMainWnd = main;
    // The optional frame is made before the timeline's, so it already exists when the timeline
    // opens. Whoever passes one must pass its rectangle as well.
    if (before != nullptr && !before->Create("Untitled1.gy", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, beforeRect, main)) {
      return false;
    }
    CCreateContext context;
    // The context tells the new frame which view class to create and which document to attach it
    // to; without it there would be no view to find below.
    context.m_pNewViewClass = CTLEView::RuntimeClass();
    context.m_pCurrentDoc = doc;
    frame = new CTestFrame;
    if (!frame->Create("Untitled.tle", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, &childRect, main, &context)) return false;
    PumpWaitingMessages();
    // The view is the frame's first pane. The cast gives null for a window of another class, and
    // Open then reports failure.
    view = dynamic_cast<CTLEView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST));
    return view != nullptr;
  }
  void Close() {
    main->DestroyWindow();
    PumpWaitingMessages();
  }
};

TEST_F(TimelineViewUiTest, FileCloseCancelledAtTheSaveQuestionKeepsTheWindowAndTheFlag) {
  CTestDoc* doc = MakeDoc("VXVA");
  doc->SetTitle("Untitled.tle");
  // An unmodified document would close without a question, and there would be nothing to cancel.
  doc->SetModifiedFlag(TRUE);
  MdiTimeline windows;
  ASSERT_TRUE(windows.Open(doc, RECT{0, 0, 800, 600}));
  CTestFrame* frame = windows.frame;
  CTLEView* view = windows.view;
  frame->SetActiveView(view);
  app->timelineOpen = 1;
  {
    // The scripted user lives in its own block, so its cancel answers are gone before the real
    // close at the end.
    ScriptedUser user;
    user.messages().AnswerAll(IDCANCEL);
    view->SendMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
    PumpWaitingMessages();
    ASSERT_FALSE(user.messages().shown().empty()) << "the save question was asked";
  }
  const auto& alive = AllWindows();
  // The pointer is looked up among the live windows and not used, since it would dangle if the
  // frame had been closed after all.
  EXPECT_NE(std::find(alive.begin(), alive.end(), frame), alive.end()) << "the window stays";
  EXPECT_EQ(app->timelineOpen, 1);
  EXPECT_EQ(app->currentTimelineView, view);
  // Cleared so that the final close asks nothing.
  doc->SetModifiedFlag(FALSE);
  windows.Close();
  EXPECT_EQ(app->timelineOpen, 0) << "cleared when the view is really destroyed";
}

}  // namespace

namespace {

TEST_F(TimelineViewUiTest, AGalleryReleaseEndsTheDropFeedbackOnTheCurrentView) {
  InstallTimelineGalleryDragHooks();
  CTLEView* view = OpenView(MakeDoc("VA"));
  view->UpdateWindow();
  view->drags.ClipMoveDrag = 1;
  ASSERT_NE(GalleryDragHooksRef().endTimelineClipDrag, nullptr);
  // The hook takes no view: it acts on the current one, which is the view opened above, as the
  // newest becomes current.
  GalleryDragHooksRef().endTimelineClipDrag();
  EXPECT_EQ(view->drags.ClipMoveDrag, 0);
  EXPECT_FALSE(view->HasInvalidRegion()) << "repainted at once";
  // The installed hooks are global and must not reach into later tests.
  GalleryDragHooksRef() = GalleryDragHooks{};
}

}  // namespace

namespace {

TEST_F(TimelineViewUiTest, EndingTransientFeedbackClosesAPreviewWhateverItsKindSays) {
  TempDir dir;
  const std::string path = dir.file("p.avi");
  ASSERT_EQ(mediafix::WriteAvi(path, 8, 6, 20, 10, 1), "");
  CTestDoc* doc = MakeDoc("VXVA");
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 1000, 3000, path.c_str());
  clip->mediaType = kMediaAvi;
  VideoFileHeader h;
  // Twenty frames at ten a second make the 2000 ms checked here, the same length as the clip on
  // the track. The header read on the way is then attached to the clip.
  ASSERT_EQ(GetAviDurationMs(path.c_str(), &h), 2000u);
  ASSERT_EQ(SetMediaHeader(clip, &h, sizeof h), 1);
  CTLEView* view = OpenView(doc);
  CTLEView* other = OpenView(doc);
  view->UpdateWindow();
  other->UpdateWindow();
  ASSERT_TRUE(OpenPreviewMedia(clip, doc));
  ASSERT_NE(doc->frameGetter, nullptr);
  // The kind says there is no preview while the frame getter is still open, so the cleanup has to
  // go by the open objects and not by the kind.
  doc->previewKind = kPreviewNone;  // as a press leaves it
  doc->previewRect = RECT{100, 60, 160, 100};
  EndTransientFeedback(view);
  EXPECT_EQ(doc->frameGetter, nullptr);
  EXPECT_EQ(doc->drawDib, nullptr);
  // A null pointer alone could hide a leak; the count shows that the getter was really released.
  EXPECT_EQ(avitest::LiveFrameGetters(), 0u);
  for (CTLEView* v : {view, other}) {
    RECT r = UpdateRect(v);
    // The invalid area is the preview's rectangle grown by one pixel on each side, so 100 to 160
    // becomes 99 to 161. It is expected in both views.
    EXPECT_EQ(r.left, 99);
    EXPECT_EQ(r.top, 59);
    EXPECT_EQ(r.right, 161);
    EXPECT_EQ(r.bottom, 101);
  }
}

}  // namespace

namespace {

TEST_F(TimelineViewUiTest, TakingTheFocusRepaintsTheGalleryFramesCaptions) {
  auto* gallery = new CGalFrame;
  // The gallery takes the top 200 pixels and the timeline starts below them, so the gallery's
  // caption is not covered.
  const RECT galleryRect{0, 0, 300, 200};
  MdiTimeline windows;
  ASSERT_TRUE(windows.Open(MakeDoc("VA"), RECT{0, 200, 800, 700}, gallery, &galleryRect));
  CMDIFrameWnd* main = windows.main;
  CTestFrame* frame = windows.frame;
  CTLEView* view = windows.view;
  main->MDIActivate(frame);
  PumpWaitingMessages();
  // Activating the timeline repaints captions as well. The count is reset once those messages are
  // through, so what follows comes from the focus message.
  gallery->ncPaints = 0;
  view->SendMessage(WM_SETFOCUS, 0, 0);
  // At least one, as the number of caption paints for a single focus change is not fixed.
  EXPECT_GE(gallery->ncPaints, 1);
  windows.Close();
}

}  // namespace
