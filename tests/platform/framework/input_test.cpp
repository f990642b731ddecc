// Qt input becomes the handlers: the mouse goes to the window under it unless a window has the
// capture, keys go to the window, and WM_SETCURSOR comes before each move.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window.h"

namespace {

// Synthetic Qt events are sent to framework windows, and small recording windows note which
// handlers they reach and with what values. Mouse events carry a screen position from which the
// framework chooses the window, so the widget that gets the Qt event need not be the one whose
// handler runs. Results are read after pumping the queue, except for a resize, which is told at
// once.
class MouseWindow : public CWnd {
 public:
  struct Event {
    UINT message;
    POINT point;
  };
  std::vector<Event> events;
  std::vector<UINT> keys;
  std::vector<UINT> chars;
  int setCursorCalls = 0;
  HCURSOR own = nullptr;

 protected:
  void OnLButtonDown(UINT, POINT p) override { events.push_back({WM_LBUTTONDOWN, p}); }
  void OnLButtonUp(UINT, POINT p) override { events.push_back({WM_LBUTTONUP, p}); }
  void OnMouseMove(UINT, POINT p) override { events.push_back({WM_MOUSEMOVE, p}); }
  void OnKeyDown(UINT key, UINT, UINT) override { keys.push_back(key); }
  void OnChar(UINT ch, UINT, UINT) override { chars.push_back(ch); }
  // Without a cursor of its own the window answers FALSE and leaves the default arrow to the
  // framework. TRUE means it has set the cursor itself.
  BOOL OnSetCursor(CWnd*, UINT hit, UINT) override {
    ++setCursorCalls;
    EXPECT_EQ(hit, HTCLIENT);
    if (own == nullptr) return FALSE;
    SetCursor(own);
    return TRUE;
  }
};

// Takes the position in screen coordinates and derives the local one. Qt wants no causing button
// for a move, and buttons is the state after the event, so a release passes none.
void SendMouse(QWidget* to, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  const QPointF local = to->mapFromGlobal(QPointF(global));
  QMouseEvent e(type, local, QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(to, &e);
}

class MouseInput : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a.Create("a", WS_VISIBLE, RECT{100, 100, 200, 200}, nullptr));
    ASSERT_TRUE(b.Create("b", WS_VISIBLE, RECT{300, 100, 400, 200}, nullptr));
    PumpWaitingMessages();
    // The point is the middle of b. Where the Qt platform does not place windows on a screen,
    // routing by position cannot be tested and the test is skipped.
    if (QApplication::widgetAt(QPoint(350, 150)) != b.GetWidget()) GTEST_SKIP() << "no window geometry here";
  }
  MouseWindow a;
  MouseWindow b;
};

TEST_F(MouseInput, MoveDuringAPressGoesToTheWindowUnderTheCursorWithoutCapture) {
  SendMouse(a.GetWidget(), QEvent::MouseButtonPress, QPoint(110, 120), Qt::LeftButton);
  // Qt keeps delivering to the pressed widget; the framework routes by position.
  SendMouse(a.GetWidget(), QEvent::MouseMove, QPoint(350, 150), Qt::LeftButton);
  PumpWaitingMessages();
  ASSERT_EQ(a.events.size(), 1u);
  // The window starts at (100, 100), so the press at (110, 120) is (10, 20) inside it.
  EXPECT_EQ(a.events[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(a.events[0].point, (POINT{10, 20}));
  ASSERT_EQ(b.events.size(), 1u);
  EXPECT_EQ(b.events[0].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(b.events[0].point, (POINT{50, 50}));
  EXPECT_EQ(b.setCursorCalls, 1);
  EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_ARROW)) << "a window that sets none shows the arrow";
}

TEST_F(MouseInput, CaptureTakesEveryMoveInItsOwnCoordinatesAndNoSetCursor) {
  a.SetCapture();
  SendMouse(a.GetWidget(), QEvent::MouseMove, QPoint(350, 150), Qt::LeftButton);
  SendMouse(a.GetWidget(), QEvent::MouseButtonRelease, QPoint(360, 150), Qt::NoButton);
  PumpWaitingMessages();
  // Released before the checks, because a failed ASSERT leaves the test and would keep the capture
  // for later ones.
  ReleaseCapture();
  ASSERT_EQ(a.events.size(), 2u);
  // Relative to a, though far outside it: 350 - 100 = 250 and 150 - 100 = 50.
  EXPECT_EQ(a.events[0].point, (POINT{250, 50}));
  EXPECT_EQ(a.events[1].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_TRUE(b.events.empty());
  EXPECT_EQ(a.setCursorCalls, 0);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(MouseInput, OwnCursorOfOnSetCursorShowsOverTheWindow) {
  b.own = LoadStandardCursor(IDC_SIZEWE);
  SendMouse(b.GetWidget(), QEvent::MouseMove, QPoint(320, 120), Qt::NoButton);
  PumpWaitingMessages();
  EXPECT_EQ(b.GetWidget()->cursor().shape(), Qt::SizeHorCursor);
}

TEST(KeyInput, KeyPressBecomesKeyDownAndTranslatedCharacter) {
  MouseWindow w;
  ASSERT_TRUE(w.Create("w", WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
  QApplication::sendEvent(w.GetWidget(), &press);
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(w.GetWidget(), &left);
  PumpWaitingMessages();
  // The key code is the capital 'Q' whatever the case, while the character keeps the case typed.
  // The arrow key has no text and gives no character.
  EXPECT_EQ(w.keys, (std::vector<UINT>{'Q', VK_LEFT}));
  EXPECT_EQ(w.chars, (std::vector<UINT>{'q'}));
}

}  // namespace

namespace {

class SizeWindow : public CWnd {
 public:
  std::vector<std::pair<int, int>> sizes;

 protected:
  void OnSize(UINT type, int cx, int cy) override {
    EXPECT_EQ(type, SIZE_RESTORED);
    sizes.emplace_back(cx, cy);
  }
};

TEST(WindowSize, ResizingTellsOnSizeAndGrowsTheBackingImageWithTheNewPartInvalid) {
  SizeWindow w;
  ASSERT_TRUE(w.Create("w", WS_VISIBLE, RECT{0, 0, 40, 30}, nullptr));
  PumpWaitingMessages();
  ASSERT_FALSE(w.sizes.empty());
  EXPECT_EQ(w.sizes.back(), std::make_pair(40, 30));
  EXPECT_FALSE(w.HasInvalidRegion());
  RECT r;
  w.GetWindowRect(&r);
  // The last argument asks for no repaint, so whatever is invalid afterwards comes from the growth
  // itself.
  w.MoveWindow(r.left, r.top, r.right - r.left + 20, r.bottom - r.top + 10, FALSE);
  EXPECT_EQ(w.sizes.back(), std::make_pair(60, 40));
  EXPECT_EQ(w.BackingImage()->width(), 60);
  EXPECT_EQ(w.BackingImage()->height(), 40);
  RECT invalid;
  EXPECT_TRUE(w.GetUpdateRect(&invalid));
  // The update rectangle is the box around both strips: {40, 0, 60, 40} on the right and {0, 30,
  // 60, 40} at the bottom together span the whole window.
  EXPECT_EQ(invalid, (RECT{0, 0, 60, 40})) << "the new strips (right and bottom) want a paint";
}

}  // namespace
