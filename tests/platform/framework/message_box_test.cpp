// The real message boxes: buttons, icon and default by the flags, what Enter and ESC answer,
// plain text, and the arrow over the wait cursor.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/framework/cursors.h"
#include "platform/framework/dialog.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window.h"
#include "platform/win/clocks.h"
#include "platform/framework/message_box_service.h"

namespace {

// Runs action on the box once it shows.
void WhenBoxShows(std::function<void(QMessageBox*)> action) {
  // A zero timer fires once an event loop runs, which is the box's own modal loop. So this must be
  // called before the box is shown, and the action must close the box, or the call that shows it
  // never returns.
  QTimer::singleShot(0, [action] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr) << "no box is showing";
    action(box);
  });
}

// Sorted, so that the comparison does not depend on the order in which the box lists its buttons.
std::vector<int> ResultsOfButtons(QMessageBox& box) {
  std::vector<int> out;
  for (QAbstractButton* b : box.buttons()) out.push_back(MessageBoxResultOf(b));
  std::sort(out.begin(), out.end());
  return out;
}

// Each case is checked in two ways. A box that is built but not shown gives the buttons, icon,
// default and title; then the service shows the box twice, answered once with Enter and once with
// ESC.
TEST(MessageBoxes, FlagsGiveButtonsIconDefaultAndTheAnswersOfEnterAndEsc) {
  struct Case {
    UINT flags;
    std::vector<int> buttons;  // sorted
    QMessageBox::Icon icon;
    int defaultButton;
    int enter;
    int escape;  // 0: ESC does nothing
  };
  // The sorted lists follow the Windows ids: OK 1, Cancel 2, Abort 3, Retry 4, Ignore 5, Yes 6, No
  // 7, which is why Cancel stands before Yes and No. ESC answers Cancel where there is such a
  // button and OK where OK is alone; the other boxes ignore it.
  const Case cases[] = {
      {MB_OK, {IDOK}, QMessageBox::NoIcon, IDOK, IDOK, IDOK},
      {MB_OK | MB_ICONSTOP, {IDOK}, QMessageBox::Critical, IDOK, IDOK, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, QMessageBox::Question, IDOK, IDOK, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, QMessageBox::NoIcon, IDCANCEL, IDCANCEL, IDCANCEL},
      {MB_YESNO | MB_ICONEXCLAMATION, {IDYES, IDNO}, QMessageBox::Warning, IDYES, IDYES, 0},
      {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, QMessageBox::NoIcon, IDNO, IDNO, 0},
      {MB_YESNOCANCEL | MB_ICONINFORMATION, {IDCANCEL, IDYES, IDNO}, QMessageBox::Information, IDYES, IDYES,
       IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDCANCEL, IDYES, IDNO}, QMessageBox::NoIcon, IDCANCEL, IDCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, {IDCANCEL, IDRETRY}, QMessageBox::NoIcon, IDRETRY, IDRETRY, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, QMessageBox::NoIcon, IDRETRY, IDRETRY, 0},
  };
  QtMessageService service;
  for (const Case& c : cases) {
    // The flags are printed in hex, so a failure can be matched with the MB_ constants.
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    auto box = BuildMessageBox("text", "caption", c.flags);
    EXPECT_EQ(ResultsOfButtons(*box), c.buttons);
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(MessageBoxResultOf(box->defaultButton()), c.defaultButton);
    EXPECT_EQ(box->windowTitle().toStdString(), "caption");

    // The key goes to the box and not to a button, so the answer comes from the default button.
    WhenBoxShows([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
    EXPECT_EQ(service.ShowMessageBox("text", "caption", c.flags), c.enter);

    bool stillOpenAfterEsc = false;
    // Capturing the local by reference is sound because ShowMessageBox returns only after the box
    // has closed, and so after the action has run.
    WhenBoxShows([&stillOpenAfterEsc](QMessageBox* b) {
      QTest::keyClick(b, Qt::Key_Escape);
      stillOpenAfterEsc = b->isVisible();
      // A box that ignores ESC must still be closed, or the call would not return. For MB_YESNO
      // with MB_DEFBUTTON2, ESC leaves it open and Return then answers IDNO, the same value as the
      // Enter case.
      if (stillOpenAfterEsc) QTest::keyClick(b, Qt::Key_Return);
    });
    const int afterEsc = service.ShowMessageBox("text", "caption", c.flags);
    if (c.escape == 0) {
      EXPECT_TRUE(stillOpenAfterEsc) << "ESC must not answer this box";
      EXPECT_EQ(afterEsc, c.enter);
    } else {
      EXPECT_FALSE(stillOpenAfterEsc);
      EXPECT_EQ(afterEsc, c.escape);
    }
  }
}

TEST(MessageBoxes, TextIsPlainAndBreaksAtNewlines) {
  auto box = BuildMessageBox("<b>x</b>\nnext", "qnwin", MB_OK);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  // Qt gives the text label inside a QMessageBox this object name.
  QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text().toStdString(), "<b>x</b>\nnext");
  // The label gets its real height from the layout, which needs the box to be shown.
  box->show();
  const QFontMetrics fm(label->font());
  EXPECT_GE(label->height(), 2 * fm.height()) << "two lines";
  EXPECT_LT(label->sizeHint().width(), fm.horizontalAdvance("<b>x</b> next") + fm.horizontalAdvance("next"));
}

TEST(MessageBoxes, ShowTheArrowUnderTheWaitCursorAndTheWaitCursorReturns) {
  QtMessageService service;
  // Lives until the end of the test, so the last check sees the wait cursor come back after the
  // box.
  CWaitCursor wait;
  EXPECT_EQ(CurrentCursorShape(), Qt::WaitCursor);
  // Starts as a shape that no check expects, so an action that never ran cannot pass for the
  // arrow.
  Qt::CursorShape during = Qt::BlankCursor;
  WhenBoxShows([&during](QMessageBox* b) {
    during = CurrentCursorShape();
    QTest::keyClick(b, Qt::Key_Return);
  });
  service.ShowMessageBox("busy", "qnwin", MB_OK);
  EXPECT_EQ(during, Qt::ArrowCursor);
  EXPECT_EQ(CurrentCursorShape(), Qt::WaitCursor);
}

// Counts its ticks and nothing else, to show that timers are still served inside the box's loop.
class TickCounter : public CWnd {
 public:
  int ticks = 0;

 protected:
  void OnTimer(UINT) override { ++ticks; }
};

TEST(MessageBoxes, OurWindowsKeepTheirTimerTicksWhileABoxIsUp) {
  // From here time for our timers moves only through Advance, so the number of ticks that fall due
  // is exact.
  clocktest::UseManualClock(true);
  TickCounter w;
  ASSERT_TRUE(w.Create("w", WS_VISIBLE, RECT{0, 0, 20, 20}, nullptr));
  w.SetTimer(1, 100);
  // Stays at -1 if the action never runs, which differs from running and seeing no tick.
  int ticksDuring = -1;
  WhenBoxShows([&](QMessageBox* b) {
    // Exactly one interval of the timer set above, so one tick is due.
    clocktest::Advance(100);
    // The limit is measured in real time, since the manual clock stands still during the wait. If
    // no tick comes, the wait ends after five seconds and the check below fails.
    QElapsedTimer waited;
    waited.start();
    while (w.ticks == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ticksDuring = w.ticks;
    QTest::keyClick(b, Qt::Key_Return);
  });
  QtMessageService service;
  service.ShowMessageBox("wait", "qnwin", MB_OK);
  // The setting outlives this test, so the real clock is put back for those that follow.
  clocktest::UseManualClock(false);
  EXPECT_EQ(ticksDuring, 1);
}

// A key-down that was waiting for a modeless dialog when a box opened reaches the dialog's own
// handler, as the box's loop dispatches it; the dialog manager of the dialog behind the box does
// not see it, so an ESC does not close that dialog.
class KeyRecorder : public CDialog {
 public:
  using CDialog::CDialog;
  // Filled by the dialog's own handler, so a key that the dialog manager takes first does not
  // appear here.
  std::vector<UINT> keys;

 protected:
  void OnKeyDown(UINT key, UINT, UINT) override { keys.push_back(key); }
};

TEST(MessageBoxes, WaitingKeysReachTheirWindowButNotItsDialogManagerWhileABoxIsUp) {
  DialogTemplate t;
  t.id = 9129;
  t.cx = 100;
  t.cy = 40;
  KeyRecorder progress(t);
  ASSERT_TRUE(progress.Create());
  // Queued before the box opens, so the key is already waiting when the box's loop starts.
  QueueKeyDown(&progress, VK_ESCAPE, VK_ESCAPE);
  WhenBoxShows([&progress](QMessageBox* b) {
    // The wait ends when the handler has the key, when the dialog was ended by it, or after five
    // seconds. Stopping on the ended dialog lets the wrong outcome fail at once.
    QElapsedTimer waited;
    waited.start();
    while (progress.keys.empty() && !progress.IsEnded() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::keyClick(b, Qt::Key_Return);
  });
  QtMessageService service;
  service.ShowMessageBox("busy", "qnwin", MB_OK);
  EXPECT_EQ(progress.keys, std::vector<UINT>{VK_ESCAPE});
  EXPECT_FALSE(progress.IsEnded()) << "the ESC did not cancel the dialog behind the box";
  EXPECT_TRUE(progress.IsWindowVisible());
}

// BeginWaitCursor makes the count 1 and the CWaitCursor makes it 2. The inner destructor takes one
// off, and the override cursor goes only with the last end.
TEST(WaitCursor, NestsByCountAndRestoreBringsItBack) {
  ASSERT_EQ(WaitCursorCount(), 0);
  BeginWaitCursor();
  {
    CWaitCursor inner;
    EXPECT_EQ(WaitCursorCount(), 2);
    // Acts as other code that changes the shape during the wait. Restore brings back the shape,
    // and the count checked afterwards shows that it adds no level.
    QApplication::changeOverrideCursor(Qt::ArrowCursor);
    inner.Restore();
    EXPECT_EQ(CurrentCursorShape(), Qt::WaitCursor);
  }
  EXPECT_EQ(WaitCursorCount(), 1);
  EXPECT_EQ(CurrentCursorShape(), Qt::WaitCursor) << "the outer wait still holds";
  EndWaitCursor();
  EXPECT_EQ(WaitCursorCount(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // One end more than there were begins.
  EndWaitCursor();
  EXPECT_EQ(WaitCursorCount(), 0) << "an extra end does not go below zero";
}

// A dialog opened under the command's wait cursor shows the arrow; work inside it that begins a
// wait cursor of its own shows that one until it ends, whatever order the ends come in.
TEST(WaitCursor, WorkInsideADialogUnderTheWaitCursorShowsItsOwnWaitCursor) {
  BeginWaitCursor();
  {
    // Covers the wait cursor with an arrow for the life of the object. The count of waits stays as
    // it is, so a later begin still has to show on top of this arrow.
    ArrowOverWait dialog;
    EXPECT_EQ(CurrentCursorShape(), Qt::ArrowCursor);
    BeginWaitCursor();
    EXPECT_EQ(CurrentCursorShape(), Qt::WaitCursor) << "the dialog's own work shows the wait cursor";
    {
      ArrowOverWait box;
      EXPECT_EQ(CurrentCursorShape(), Qt::ArrowCursor) << "a box over that work shows the arrow";
    }
    EXPECT_EQ(CurrentCursorShape(), Qt::WaitCursor);
    EndWaitCursor();
    EXPECT_EQ(CurrentCursorShape(), Qt::ArrowCursor) << "the dialog again";
    BeginWaitCursor();  // ended only after the dialog
  }
  // The dialog's arrow is gone while the wait begun inside it is still open. The count has gone 1,
  // 2, 1, 2 and stands at 2, so two ends are needed to reach zero.
  EXPECT_EQ(CurrentCursorShape(), Qt::WaitCursor);
  EndWaitCursor();
  EXPECT_EQ(CurrentCursorShape(), Qt::WaitCursor) << "the command's wait cursor still holds";
  EndWaitCursor();
  EXPECT_EQ(WaitCursorCount(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "nothing of ours is left";
}

TEST(Cursors, SetCursorShowsTheShapeOverTheWindowThatAsks) {
  QWidget widget;
  // SetCursor takes no window, so this scope names the widget whose cursor it changes.
  const framework_detail::CursorTargetScope target(&widget);
  HCURSOR cross = LoadStandardCursor(IDC_CROSS);
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(CursorId(cross), IDC_CROSS);
  // SetCursor returns the cursor that was set before; it is kept so that the last line can put it
  // back.
  HCURSOR before = SetCursor(cross);
  EXPECT_EQ(GetCursor(), cross);
  EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(CurrentCursorShape(), Qt::CrossCursor);
  SetCursor(LoadStandardCursor(IDC_ARROW));
  EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
  SetCursor(before);
}

}  // namespace
