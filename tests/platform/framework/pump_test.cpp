// The message queue, the long operations' loops, modal loops that pump inside a paint, timers and
// the application's idle calls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/framework/application.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window.h"
#include "platform/framework/window_dc.h"
#include "tests/platform/framework/framework_fixtures.h"
#include "tests/support/scripted_user.h"

namespace {

// Fills the queue with keys, posted messages, timer ticks and paint requests, runs the loops that
// take them and checks what each loop dispatched, dropped or left. Recording windows keep what
// their handlers saw, and some tests also drain the queue afterwards to see what remains. In the
// tests with a manual clock a tick falls due only when the test advances it; the live drawing test
// measures real time instead. Modal tests script the user before DoModal, because that call
// returns only when the dialog has ended.
constexpr UINT kPosted = WM_USER + 1;
constexpr UINT kTimerId = 7;

// One row for each loop. The loop is called twice on the same queue, and the two reports say
// whether each call found an ESC.
struct FormCase {
  const char* name;
  std::function<bool()> loop;
  bool firstReport;
  bool secondReport;
  std::vector<Seen> dispatched;  // by the two calls
  std::vector<Seen> left;        // in the queue afterwards (update request aside)
};

// The second value is the key for key messages, the id for timer ticks and 0 for the posted
// message.
const Seen kA{WM_KEYDOWN, 'A'};
const Seen kEsc{WM_KEYDOWN, VK_ESCAPE};
const Seen kPost{kPosted, 0};
const Seen kTick{WM_TIMER, kTimerId};
const Seen kEscChar{WM_CHAR, VK_ESCAPE};

TEST(PumpForms, EachFormTakesDispatchesDropsAndLeavesAsItShould) {
  // Each queue starts with A, three ESCs, the posted message and a due tick. The first loop
  // dispatches A and its character and stops at the first ESC; its second call takes the next ESC,
  // so one is left. Taking one message gets A, hence false, then an ESC. Looking for a pending ESC
  // removes nothing. The last form reaches past A to the ESCs and dispatches one per call, which
  // leaves their two characters at the front of the queue.
  const std::vector<FormCase> cases = {
      {"dispatch until ESC", [] { return PumpUntilEscape(); }, true, true,
       {kA, Seen{WM_CHAR, 'a'}}, {kEsc, kPost, kTick}},
      {"drop until ESC", [] { return DropUntilEscape(); }, true, true, {}, {kEsc, kPost, kTick}},
      {"one message", [] { return TakeOneForEscape(); }, false, true, {}, {kEsc, kEsc, kPost, kTick}},
      {"one key-down", [] { return TakeKeyDownForEscape(); }, false, true, {}, {kPost, kTick}},
      {"ESC pending", [] { return IsEscapePending(); }, true, true, {}, {kA, kEsc, kEsc, kEsc, kPost, kTick}},
      {"ESC pending, taken", [] { return TakeEscapeIfPending(); }, true, true, {kEsc, kEsc},
       {kEscChar, kEscChar, kA, kEsc, kPost, kTick}},
  };
  ManualClock clock;
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDialog dialog(SmallTemplate(500));
    ASSERT_TRUE(dialog.Create());
    // The messages and paints of the creation are dealt with first, so the records and the queue
    // hold only what the test puts there.
    PumpWaitingMessages();
    dialog.seen.clear();
    const int paintsBefore = dialog.paints;

    QueueKeyDown(&dialog, 'A', 'a');
    QueueKeyDown(&dialog, VK_ESCAPE, VK_ESCAPE);
    QueueKeyDown(&dialog, VK_ESCAPE, VK_ESCAPE);
    QueueKeyDown(&dialog, VK_ESCAPE, VK_ESCAPE);
    dialog.PostMessage(kPosted);
    dialog.SetTimer(kTimerId, 50);
    // One full interval, so the tick is due before the loop starts.
    clocktest::Advance(50);
    // Invalidated before the loops run. The request must still be there after both calls.
    dialog.Invalidate();

    EXPECT_EQ(c.loop(), c.firstReport);
    EXPECT_EQ(c.loop(), c.secondReport);
    EXPECT_EQ(dialog.seen, c.dispatched);
    EXPECT_EQ(dialog.paints, paintsBefore) << "no loop paints a window that was invalidated before it";
    EXPECT_TRUE(dialog.HasInvalidRegion()) << "the update request survives";
    // This empties the queue, so the pump below has only the paint left to do.
    EXPECT_EQ(TakeLeftovers(), c.left);
    EXPECT_TRUE(dialog.IsWindowVisible() && !dialog.IsEnded()) << "ESC taken by a loop does not cancel the dialog";

    PumpWaitingMessages();
    EXPECT_EQ(dialog.paints, paintsBefore + 1);
    dialog.KillTimer(kTimerId);
    dialog.DestroyWindow();
  }
}

// Unlike the cases above, no ESC stops this loop. It runs until the queue is empty, gets as far as
// the paint request and returns false.
TEST(PumpForms, DispatchingLoopPaintsInvalidWindowsAndLetsThePretranslationSeeMessages) {
  RecordingDialog dialog(SmallTemplate(501));
  ASSERT_TRUE(dialog.Create());
  PumpWaitingMessages();
  const int paints = dialog.paints;
  dialog.Invalidate();
  EXPECT_FALSE(PumpUntilEscape());
  EXPECT_EQ(dialog.paints, paints + 1);
  EXPECT_FALSE(dialog.HasInvalidRegion());
  // Enter reaches the dialog manager, which runs OnOK.
  QueueKeyDown(&dialog, VK_RETURN, VK_RETURN);
  EXPECT_FALSE(PumpUntilEscape());
  EXPECT_TRUE(dialog.IsEnded());
  EXPECT_EQ(dialog.GetResult(), IDOK);
}

// A dialog that does its work in its first paint, pumping after every frame, as the compiles do.
class PumpingDialog : public RecordingDialog {
 public:
  using RecordingDialog::RecordingDialog;
  int frames = 30;
  int framesDone = 0;
  // -1 matches no frame, so nothing is invalidated unless a test sets it.
  int invalidateAtFrame = -1;
  int endWith = -1;
  // Set by the first paint and never cleared, so the work runs once. A paint that arrives from the
  // pump inside the work is counted and returns at once, where it would otherwise start the loop
  // again.
  bool running = false;

 protected:
  void OnPaint() override {
    ++paints;
    if (running) return;
    running = true;
    for (int frame = 0; frame < frames; ++frame) {
      // Counted before the pump, so the frame whose pump finds the ESC is included.
      ++framesDone;
      if (frame == invalidateAtFrame) Invalidate(FALSE);
      if (PumpUntilEscape()) break;
    }
    // Ends the dialog from inside its own paint handler, after the last frame or after an ESC.
    EndDialog(endWith);
  }
};

TEST(ModalLoop, PaintHandlerThatPumpsEndsTheDialogFromInsideAndIsCalledAgainWhenInvalidated) {
  ScriptedUser user;
  user.OnDialog(502, [](CDialog&) {});
  PumpingDialog dialog(SmallTemplate(502));
  dialog.frames = 5;
  // The pump after frame 2 dispatches a second paint inside the first one. That makes two paints,
  // and all five frames are still done.
  dialog.invalidateAtFrame = 2;
  dialog.endWith = -1;
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_EQ(dialog.framesDone, 5);
  EXPECT_EQ(dialog.paints, 2) << "the invalidation during the loop paints again";
  EXPECT_FALSE(dialog.IsCreated());
}

TEST(ModalLoop, EscapeAfterTheTenthFrameStopsTheWorkWithoutCancellingTheDialog) {
  ScriptedUser user;
  user.OnDialog(503, [](CDialog&) {});
  // The key comes at the tenth pump. Each frame pumps once, so 10 of the 30 frames are done.
  user.KeyAtPump(10, VK_ESCAPE);
  PumpingDialog dialog(SmallTemplate(503));
  // IDCANCEL is 2, so a dialog cancelled by the ESC would return something other than this 1.
  dialog.endWith = 1;
  EXPECT_EQ(dialog.DoModal(), 1) << "the ESC went to the loop, not to the dialog manager";
  EXPECT_EQ(dialog.framesDone, 10);
}

TEST(ModalLoop, ApplicationModalDialogKeepsInputFromOtherWindows) {
  RecordingDialog other(SmallTemplate(504));
  ASSERT_TRUE(other.Create());
  ScriptedUser user;
  user.OnDialog(505, [&other](CDialog& d) {
    // Keyboard input for another window while the modal dialog runs is not taken.
    QWidget* w = other.GetWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    // Sent straight to the widget of the window behind, as if the key had been pressed there.
    QApplication::sendEvent(w, &press);
    d.EndDialog(IDOK);
  });
  RecordingDialog modal(SmallTemplate(505));
  EXPECT_EQ(modal.DoModal(), IDOK);
  // A key wrongly put in the queue would be dispatched here and show up in the records.
  PumpWaitingMessages();
  for (const Seen& s : other.seen) EXPECT_NE(s.message, WM_KEYDOWN);
}

class TimerWindow : public CWnd {
 public:
  std::vector<UINT> ticks;
  std::function<void(UINT)> onTick;

 protected:
  void OnTimer(UINT id) override {
    // Recorded before the callback runs, so a tick with a long handler is already counted.
    ticks.push_back(id);
    if (onTick) onTick(id);
  }
};

TEST(Timers, RestartKillOneTickPerTimerAndIdsPerWindow) {
  ManualClock clock;
  TimerWindow a;
  TimerWindow b;
  const RECT r{0, 0, 50, 50};
  ASSERT_TRUE(a.Create("a", WS_VISIBLE, r, nullptr));
  ASSERT_TRUE(b.Create("b", WS_VISIBLE, r, nullptr));
  PumpWaitingMessages();

  // One id on two windows: each gets its own tick.
  a.SetTimer(0, 100);
  // Three times the first window's interval, so after 100 ms only that one is due.
  b.SetTimer(0, 300);
  clocktest::Advance(100);
  PumpWaitingMessages();
  EXPECT_EQ(a.ticks, std::vector<UINT>{0});
  EXPECT_TRUE(b.ticks.empty());

  // Setting a running id restarts it.
  clocktest::Advance(80);
  // Restarted at 180 ms, the timer is due at 280 and no longer at 200. The next two steps check it
  // at 260 and at 280.
  a.SetTimer(0, 100);
  clocktest::Advance(80);
  PumpWaitingMessages();
  EXPECT_EQ(a.ticks.size(), 1u) << "restarted 80 ms ago: not due yet";
  clocktest::Advance(20);
  PumpWaitingMessages();
  EXPECT_EQ(a.ticks.size(), 2u);

  // A long handler: ten intervals pass inside it, and one tick follows, not ten.
  bool ranLong = false;
  a.onTick = [&ranLong](UINT) {
    // Time jumps ten intervals while the tick is being handled. The flag lets this happen once, so
    // the tick that follows does not advance the clock again.
    if (!ranLong) clocktest::Advance(1000);
    ranLong = true;
  };
  clocktest::Advance(100);
  PumpWaitingMessages();
  a.onTick = nullptr;
  EXPECT_EQ(a.ticks.size(), 4u) << "the tick that ran long, then exactly one more";

  // Kill: no more ticks; b's timer of the same id keeps running.
  EXPECT_TRUE(a.KillTimer(0));
  // The timer is already gone, so a second kill reports false.
  EXPECT_FALSE(a.KillTimer(0));
  const std::size_t bTicks = b.ticks.size();
  clocktest::Advance(1000);
  PumpWaitingMessages();
  EXPECT_EQ(a.ticks.size(), 4u);
  // 1000 ms hold at least three intervals of 300, but missed ticks of a timer are not piled up.
  EXPECT_EQ(b.ticks.size(), bTicks + 1);
  b.KillTimer(0);
}

TEST(Timers, DestroyedWindowLeavesNoTimerOrMessageBehind) {
  ManualClock clock;
  auto w = std::make_unique<TimerWindow>();
  ASSERT_TRUE(w->Create("w", WS_VISIBLE, RECT{0, 0, 20, 20}, nullptr));
  w->SetTimer(3, 50);
  w->PostMessage(kPosted);
  // Destroyed with a timer running and a message queued, and without a call to DestroyWindow
  // first.
  w.reset();
  clocktest::Advance(100);
  EXPECT_TRUE(TakeLeftovers().empty());
}

// Scripts the idle calls. TRUE asks for another call with the next count; FALSE stops them until a
// message arrives. The first round posts a message at count 2, the second quits at count 1, which
// gives 0, 1, 2, 0, 1.
class IdleApp : public CWinApp {
 public:
  std::vector<LONG> calls;
  CWnd* target = nullptr;
  int round = 0;
  BOOL OnIdle(LONG count) override {
    calls.push_back(count);
    if (round == 0 && count == 2) {
      round = 1;
      PostMessage(target, kPosted);
      return FALSE;
    }
    if (round == 1 && count == 1) {
      PostQuitMessage(3);
      return FALSE;
    }
    return TRUE;
  }
};

TEST(RunLoop, IdleCountsUpWhileEmptyAndStartsAgainAfterAMessage) {
  RecordingDialog window(SmallTemplate(506));
  ASSERT_TRUE(window.Create());
  PumpWaitingMessages();
  window.seen.clear();
  IdleApp app;
  app.target = &window;
  // Run returns the code given to PostQuitMessage.
  EXPECT_EQ(app.Run(), 3);
  EXPECT_EQ(app.calls, (std::vector<LONG>{0, 1, 2, 0, 1}));
  EXPECT_EQ(window.seen, (std::vector<Seen>{Seen{kPosted, 0}}));
}

}  // namespace

namespace {

// Counts the paints of a widget and keeps the colour of the window's picture each showed.
class PaintWatch : public QObject {
 public:
  // Installed as a filter on the client widget, so it sees each paint event before the widget
  // does.
  explicit PaintWatch(CWnd* window) : window_(window), widget_(window->ClientWidget()) {
    widget_->installEventFilter(this);
  }
  ~PaintWatch() override {
    // The QPointer turns null when the widget is deleted first, so the filter is removed only from
    // a widget that still exists.
    if (widget_ != nullptr) widget_->removeEventFilter(this);
  }
  int paints = 0;
  QRgb shown = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      // The mask drops the alpha byte, so opaque green, 0xFF00FF00, becomes 0x00FF00.
      shown = window_->BackingImage()->pixel(1, 1) & 0xFFFFFFu;
    }
    // False passes the event on; true would keep the widget from painting.
    return false;
  }

 private:
  CWnd* window_;
  QPointer<QWidget> widget_;
};

}  // namespace

// A loop that draws through a device context it keeps out and looks at the queue after each
// drawing (a compile's preview) has what it drew shown about once a screen refresh, not at each
// look; what it drew last shows without another look.
TEST(LiveDrawing, ShowsAboutOnceAScreenRefreshAndTheLastDrawingShowsByItself) {
  CWnd w;
  ASSERT_TRUE(w.Create("live", WS_VISIBLE, RECT{0, 0, 60, 40}, nullptr));
  PumpWaitingMessages();
  PaintWatch watch(&w);
  {
    // Kept out during all the drawing, so showing the picture cannot depend on the context being
    // released.
    CClientDC dc(&w);
    const RECT all{0, 0, 60, 40};
    QElapsedTimer clock;
    clock.start();
    MSG m;
    for (int k = 0; k < 300; ++k) {
      // The red part changes with every step, so no two drawings in a row are the same.
      dc.FillSolidRect(&all, RGB(k % 200, 0, 50));
      // Looks at the queue without taking anything, as a long operation does when it checks for
      // input.
      PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
    // Counts 16 ms for a refresh: a loop of 100 ms has 6 and may paint up to 8 times. Two extra
    // paints allow for the start and the end.
    const auto refreshes = clock.elapsed() / 16;
    EXPECT_LE(watch.paints, refreshes + 2) << "in " << clock.elapsed() << " ms";

    dc.FillSolidRect(&all, RGB(0, 255, 0));
    // The last look at the queue. After it the loop only processes events, so the green has to
    // appear without another drawing or look.
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    clock.restart();
    while (watch.shown != 0x00FF00u && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(watch.shown, 0x00FF00u);
  }
  w.DestroyWindow();
}
