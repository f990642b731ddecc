// Child frames of an MDI frame: minimized icons, placements, non-client painting and presses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>

#include "platform/framework/mdi.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/dc.h"
#include "tests/support/scripted_frames.h"

namespace {

// Drives child frames with window messages and Qt events and checks what the frame, its Qt
// sub-window and its icon window then show. Each test gets a fresh main frame from the fixture,
// makes children in it, acts on them and reads the results from the vectors and counters that the
// child fills in its overrides. Most steps pump the queue between action and check, since posted
// messages and queued paints take effect only when they are dispatched.
constexpr COLORREF kRed = RGB(255, 0, 0);

// A child frame that records what reaches it. The records grow over the whole test, so a step that
// needs a fresh list clears it first.
class Child : public CMDIChildWnd {
 public:
  std::vector<UINT> ncRightPresses;
  std::vector<UINT> ncLeftPresses;
  std::vector<UINT> ncLeftReleases;
  std::vector<RECT> paintClients;
  // Off at first, so the creation paints add no square; a test turns it on and posts WM_NCPAINT to
  // get one.
  bool drawSquare = false;
  COLORREF paintColour = RGB(0, 0, 255);
  // When false, a left press is still recorded but the base class never sees it, as in a program
  // that handles the press itself.
  bool passPressOn = true;
  int ncPaints = 0;

  // Where the square goes: right of the system-menu box, at the border.
  POINT SquareAt() const {
    // The widget inside the sub-window starts one border width in, so its x is the border. With a
    // border of 4 and an SM_CXSIZE of 18 the square would start at (23, 4).
    const int border = SubWindow()->widget()->x();
    return POINT{border + GetSystemMetrics(SM_CXSIZE) + 1, border};
  }

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    // The size is kept for each paint because a minimized frame is painted with a different client
    // size than a normal one.
    paintClients.push_back(r);
    dc.FillSolidRect(&r, paintColour);
  }
  void OnNcPaint() override {
    // Counted before the early return, so repaints of the decoration are seen with or without the
    // square.
    ++ncPaints;
    // The base class goes first so that whatever it draws lies under the square.
    CMDIChildWnd::OnNcPaint();
    if (!drawSquare) return;
    CDC* dc = GetWindowDC();
    const POINT at = SquareAt();
    // The square covers offsets 0 to 18 from its corner, so the test can read its middle at 9 and
    // its last pixel at 18.
    dc->FillSolidRect(at.x, at.y, 19, 19, kRed);
    ReleaseDC(dc);
  }
  void OnNcRButtonDown(UINT hit, POINT p) override {
    ncRightPresses.push_back(hit);
    CMDIChildWnd::OnNcRButtonDown(hit, p);
  }
  // The release is recorded and goes no further; the base class is not called.
  void OnNcLButtonUp(UINT hit, POINT) override { ncLeftReleases.push_back(hit); }
  void OnNcLButtonDown(UINT hit, POINT p) override {
    ncLeftPresses.push_back(hit);
    if (passPressOn) CMDIChildWnd::OnNcLButtonDown(hit, p);
  }
};

class MdiTest : public testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so the tests can use main without
  // checking it. The pump handles the messages of the creation before a test starts.
  void SetUp() override {
    main = new CMDIFrameWnd;
    RECT r{0, 0, 640, 480};
    ASSERT_TRUE(main->Create("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r));
    PumpWaitingMessages();
  }
  // The pump after the destroy handles what is still queued, so that it does not run into the next
  // test.
  void TearDown() override {
    main->DestroyWindow();
    PumpWaitingMessages();
  }
  // The rectangle is left, top, right, bottom: {10, 20, 210, 170} gives a frame of 200 x 150 at
  // (10, 20). The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  Child* MakeChild(const RECT& r) {
    auto* c = new Child;
    EXPECT_TRUE(c->Create("child", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, &r, main));
    PumpWaitingMessages();
    return c;
  }
  CMDIFrameWnd* main = nullptr;
};

// QColor drops the alpha of the pixel, so comparisons look at red, green and blue only.
QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

TEST_F(MdiTest, MinimizedChildrenAreIconsInTheBottomCells) {
  Child* a = MakeChild(RECT{10, 20, 210, 170});
  Child* b = MakeChild(RECT{30, 40, 230, 190});
  RECT client;
  // Icon cells are counted from the bottom of the client area, so its height is needed for every
  // expected position.
  main->GetMDIClient()->GetClientRect(&client);
  a->ShowWindow(SW_MINIMIZE);
  PumpWaitingMessages();
  ASSERT_TRUE(a->IsIconic());
  EXPECT_FALSE(a->SubWindow()->isVisible());
  ASSERT_NE(a->IconWindow(), nullptr);
  EXPECT_EQ(a->IconWindow()->GetWidget()->geometry(), QRect(0, client.bottom - 75, 75, 75)) << "the bottom-left cell";
  // Without a class icon, the frame paints its 32 x 32 client, and that is the picture.
  ASSERT_FALSE(a->paintClients.empty());
  // Earlier entries come from the frame's normal size; the last one is the paint made for the
  // icon.
  const RECT last = a->paintClients.back();
  EXPECT_EQ(last.right - last.left, 32);
  EXPECT_EQ(last.bottom - last.top, 32);
  const QImage* icon = a->IconWindow()->BackingImage();
  // The picture is centred across the cell: (75 - 32) / 2 is 21 in integers, so it starts at (21,
  // 2) and the pixel read is its middle, (37, 18).
  EXPECT_EQ(At(*icon, (75 - 32) / 2 + 16, 2 + 16), QColor(0, 0, 255));
  // Column 2 lies left of the picture, which starts at 21, so this is the icon's own background.
  EXPECT_EQ(At(*icon, 2, 2), QColor(128, 128, 128));
  // Invalidated while minimized, the frame paints again through the queue and the icon follows.
  a->paintColour = RGB(0, 200, 0);
  a->Invalidate();
  PumpWaitingMessages();
  EXPECT_EQ(At(*a->IconWindow()->BackingImage(), (75 - 32) / 2 + 16, 2 + 16), QColor(0, 200, 0));

  b->ShowWindow(SW_MINIMIZE);
  PumpWaitingMessages();
  EXPECT_EQ(b->IconWindow()->GetWidget()->pos(), QPoint(75, client.bottom - 75)) << "the next free cell";

  // A right press on the icon is the frame's caption press.
  a->IconWindow()->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MakePointParam(5, 5));
  EXPECT_EQ(a->ncRightPresses, (std::vector<UINT>{HTCAPTION}));
  // A click opens the system menu; its Restore brings the second child back.
  b->IconWindow()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(5, 5));
  // Press and release at one point make a click. The arranging test puts a move between them and
  // gets a drag instead.
  b->IconWindow()->SendMessage(WM_LBUTTONUP, 0, MakePointParam(5, 5));
  // The search covers the widgets below the MDI client's widget, so the menu has to be parented
  // there to be found.
  QMenu* menu = main->GetMDIClient()->GetWidget()->findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* act : menu->actions()) {
    if (!act->isSeparator()) texts << act->text();
  }
  EXPECT_EQ(texts, (QStringList{"&Restore", "Ma&ximize", "&Close", "Nex&t"}));
  // The list above shows that Restore is the first command. Triggering the action runs it without
  // further mouse events.
  menu->actions().first()->trigger();
  PumpWaitingMessages();
  EXPECT_FALSE(b->IsIconic());
  // A double click restores it where it was.
  a->IconWindow()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MakePointParam(5, 5));
  PumpWaitingMessages();
  EXPECT_FALSE(a->IsIconic());
  EXPECT_TRUE(a->SubWindow()->isVisible());
  // QRect takes width and height, so this is the original {10, 20, 210, 170}.
  EXPECT_EQ(a->SubWindow()->geometry(), QRect(10, 20, 200, 150));
}

// Two children become icons and the third stays open, so that tiling has one frame to lay out.
TEST_F(MdiTest, ArrangeIconsFillsTheCellsFromTheBottomLeft) {
  Child* a = MakeChild(RECT{10, 20, 210, 170});
  Child* b = MakeChild(RECT{30, 40, 230, 190});
  Child* c = MakeChild(RECT{50, 60, 250, 210});
  RECT client;
  main->GetMDIClient()->GetClientRect(&client);
  // Nothing is pumped after this, so the icon windows must already exist when ShowWindow returns.
  for (Child* ch : {a, b}) ch->ShowWindow(SW_MINIMIZE);
  // Dragged somewhere else, the first icon leaves its cell.
  a->IconWindow()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(5, 5));
  // The points are relative to the icon, so a drag above it has a negative y. From (5, 5) to (105,
  // -95) is 100 to the right and 100 up.
  a->IconWindow()->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(105, -95));
  a->IconWindow()->SendMessage(WM_LBUTTONUP, 0, MakePointParam(105, -95));
  EXPECT_EQ(a->IconWindow()->GetWidget()->pos(), QPoint(100, client.bottom - 75 - 100));
  main->MDIIconArrange();
  EXPECT_EQ(a->IconWindow()->GetWidget()->pos(), QPoint(0, client.bottom - 75));
  EXPECT_EQ(b->IconWindow()->GetWidget()->pos(), QPoint(75, client.bottom - 75));
  // Tiling leaves the icon row free.
  main->MDITile(MDITILE_HORIZONTAL);
  // The only open frame gets the full width and all the height except one row of 75-pixel cells.
  EXPECT_EQ(c->SubWindow()->geometry(), QRect(0, 0, client.right, client.bottom - 75));
}

// Qt sends a release to the widget that took the press, even when the pointer has moved elsewhere.
// Here the event goes to the second child's client widget while its global position is over the
// first child's title bar, and the frame under the pointer must be told.
TEST_F(MdiTest, AReleaseOverATitleBarReachesThatFrame) {
  Child* a = MakeChild(RECT{10, 10, 210, 160});
  Child* b = MakeChild(RECT{300, 200, 500, 350});
  const POINT at = a->SquareAt();
  const QPoint global = a->SubWindow()->mapToGlobal(QPoint(at.x + 30, at.y + 5));
  QWidget* pressedIn = b->ClientWidget();
  const QPointF local = pressedIn->mapFromGlobal(QPointF(global));
  // A release names the button that changed and lists those still down, so the left button appears
  // in the first place only.
  QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(pressedIn, &release);
  PumpWaitingMessages();
  EXPECT_EQ(a->ncLeftReleases, (std::vector<UINT>{HTCAPTION}));
  EXPECT_TRUE(b->ncLeftReleases.empty());
}

// One child goes through the cases in turn, so each placement is also set from the state that the
// case before it left: minimized, then normal, then maximized.
TEST_F(MdiTest, PlacementsRoundTrip) {
  Child* a = MakeChild(RECT{10, 20, 210, 170});
  WINDOWPLACEMENT wp;
  ASSERT_TRUE(a->GetWindowPlacement(&wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  EXPECT_EQ(wp.rcNormalPosition.left, 10);
  EXPECT_EQ(wp.rcNormalPosition.bottom, 170);
  struct Case {
    UINT showCmd;
    POINT minPos;
    RECT normal;
  };
  for (const Case& c : {Case{SW_SHOWMINIMIZED, POINT{150, 12}, RECT{5, 6, 305, 206}}, Case{SW_SHOWNORMAL, POINT{150, 12}, RECT{40, 30, 240, 230}},
                        Case{SW_SHOWMAXIMIZED, POINT{0, 300}, RECT{1, 2, 101, 102}}}) {
    SCOPED_TRACE(c.showCmd);
    WINDOWPLACEMENT set;
    // Without this flag the minimized position in the structure is not meant to be used.
    set.flags = WPF_SETMINPOSITION;
    set.showCmd = c.showCmd;
    set.ptMinPosition = c.minPos;
    set.ptMaxPosition = POINT{-1, -1};
    set.rcNormalPosition = c.normal;
    ASSERT_TRUE(a->SetWindowPlacement(&set));
    PumpWaitingMessages();
    WINDOWPLACEMENT got;
    ASSERT_TRUE(a->GetWindowPlacement(&got));
    EXPECT_EQ(got.showCmd, c.showCmd);
    // The minimized position must be kept even while the frame is normal or maximized and shows no
    // icon.
    EXPECT_EQ(got.ptMinPosition.x, c.minPos.x);
    EXPECT_EQ(got.ptMinPosition.y, c.minPos.y);
    EXPECT_TRUE(EqualRect(&got.rcNormalPosition, &c.normal));
    if (c.showCmd == SW_SHOWMINIMIZED) {
      EXPECT_EQ(a->IconWindow()->GetWidget()->pos(), QPoint(150, 12));
    }
  }
}

TEST_F(MdiTest, TheProgramsNonClientPixelsShowOverQtsDecoration) {
  Child* a = MakeChild(RECT{10, 10, 310, 210});
  a->drawSquare = true;
  // Creation already painted the frame while the square was off, so another non-client paint has
  // to be asked for.
  a->PostMessage(WM_NCPAINT);
  PumpWaitingMessages();
  const POINT at = a->SquareAt();
  // The grab includes Qt's decoration, so a red pixel here shows that the program's drawing lies
  // on top of it.
  EXPECT_EQ(At(a->SubWindow()->grab().toImage(), at.x + 9, at.y + 9), QColor(255, 0, 0));
  EXPECT_EQ(At(a->NonClientImage(), at.x + 18, at.y + 18), QColor(255, 0, 0));
  // Another child takes the activation: the decoration repaints and the square is drawn again.
  const int before = a->ncPaints;
  MakeChild(RECT{200, 150, 400, 300});
  PumpWaitingMessages();
  // How many repaints the change of activation causes is not fixed; there must be at least one.
  EXPECT_GT(a->ncPaints, before);
  EXPECT_EQ(At(a->SubWindow()->grab().toImage(), at.x + 9, at.y + 9), QColor(255, 0, 0));
}

TEST_F(MdiTest, ANonClientPressThatSkipsTheDefaultDoesNotMoveTheFrame) {
  Child* a = MakeChild(RECT{10, 10, 310, 210});
  // The frame is active beforehand, so the press does not have to activate it as well.
  main->MDIActivate(a);
  PumpWaitingMessages();
  // The round that must not move the frame comes first, so both rounds start from the same
  // position.
  for (bool passOn : {false, true}) {
    SCOPED_TRACE(passOn);
    a->passPressOn = passOn;
    a->ncLeftPresses.clear();
    const QRect before = a->SubWindow()->geometry();
    const POINT at = a->SquareAt();
    QMdiSubWindow* sub = a->SubWindow();
    const QPointF local(at.x + 5, at.y + 5);
    const QPointF global = sub->mapToGlobal(local);
    // QMdiSubWindow chooses between moving and resizing when the pointer moves with no button
    // down. Without this hover the press would start nothing.
    QMouseEvent hover(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(sub, &hover);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sub, &press);
    const QPointF to = local + QPointF(40, 30);
    // A move event has no changed button, but the left one must be listed as held, or Qt would
    // take it for another hover.
    QMouseEvent move(QEvent::MouseMove, to, sub->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sub, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, sub->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(sub, &release);
    PumpWaitingMessages();
    EXPECT_EQ(a->ncLeftPresses, (std::vector<UINT>{HTCAPTION}));
    if (passOn) {
      EXPECT_NE(a->SubWindow()->geometry().topLeft(), before.topLeft()) << "the default lets Qt move the frame";
    } else {
      EXPECT_EQ(a->SubWindow()->geometry(), before);
    }
  }
  // The scripted press names the parts of the title bar.
  a->ncLeftPresses.clear();
  // With the default skipped, these presses are only recorded and start no move.
  a->passPressOn = false;
  const int border = a->SubWindow()->widget()->x();
  // Just inside the right end of the system-menu box, halfway down the title bar. The second press
  // is at x 1, on the left border, well below the title.
  PressNonClient(*a, POINT{GetSystemMetrics(SM_CXSIZE) - 4, border + GetSystemMetrics(SM_CYSIZE) / 2});
  PressNonClient(*a, POINT{1, 60});
  EXPECT_EQ(a->ncLeftPresses, (std::vector<UINT>{HTSYSMENU, HTLEFT}));
}

}  // namespace
