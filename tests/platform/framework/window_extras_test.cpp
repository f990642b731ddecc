// Erasing, control colours, dropped files, the cursor calls and the system colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "platform/framework/ctl_color.h"
#include "platform/framework/cursors.h"
#include "platform/framework/dialog.h"
#include "platform/framework/drop_files.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"
#include "tests/support/scripted_user.h"

namespace {

// Reads the window's backing image, so pending paints must be pumped before the call for it to
// show them.
COLORREF PixelAt(CWnd& w, int x, int y) { return PixelToColor(w.BackingImage()->pixel(x, y)); }

// Lets a test choose who erases, while its paint leaves a mark that shows the order of the two
// steps.
class EraseWindow : public CWnd {
 public:
  int mode = 0;  // 0: the default; 1: own fill, erased; 2: nothing, not erased
  std::vector<BOOL> paintsSawErase;

 protected:
  BOOL OnEraseBkgnd(CDC* dc) override {
    if (mode == 0) return CWnd::OnEraseBkgnd(dc);
    if (mode == 2) return FALSE;
    RECT box;
    // The clip box is the invalid part, so the fill stays within it even though the handler knows
    // nothing of the rectangle that was invalidated.
    dc->GetClipBox(&box);
    dc->FillSolidRect(&box, RGB(0, 0, 255));
    return TRUE;
  }
  void OnPaint() override {
    CPaintDC dc(this);
    // The mark is set after the paint context exists. Were the background erased later, this pixel
    // would end up in the background colour and the test's check of (0, 0) would fail.
    dc.SetPixel(0, 0, RGB(1, 2, 3));
  }
};

TEST(Erase, RunsBeforeThePaintAndOnlyOverTheInvalidPart) {
  EraseWindow w;
  w.SetBackgroundColor(RGB(255, 0, 0));
  ASSERT_TRUE(w.Create("erase", WS_VISIBLE, RECT{0, 0, 60, 40}, nullptr));
  PumpWaitingMessages();
  EXPECT_EQ(PixelAt(w, 30, 20), RGB(255, 0, 0));
  EXPECT_EQ(PixelAt(w, 0, 0), RGB(1, 2, 3));

  w.mode = 1;
  // Covers pixels 10 to 19 each way, so (15, 15) turns blue while (30, 20) keeps the red of the
  // first paint.
  const RECT part{10, 10, 20, 20};
  w.InvalidateRect(&part, TRUE);
  PumpWaitingMessages();
  EXPECT_EQ(PixelAt(w, 15, 15), RGB(0, 0, 255));
  EXPECT_EQ(PixelAt(w, 30, 20), RGB(255, 0, 0)) << "outside the invalid part";

  // A window without a background erases nothing.
  w.mode = 0;
  // The mode is back at 0 so that the default handler decides. With mode 1 the handler would paint
  // the same blue again, and the pixel could not tell whether anything was erased.
  w.SetHasBackground(false);
  w.InvalidateRect(&part, TRUE);
  PumpWaitingMessages();
  EXPECT_EQ(PixelAt(w, 15, 15), RGB(0, 0, 255));
}

// A dialog that colours its edit, its static and itself, and records what it was asked.
class ColourDialog : public CDialog {
 public:
  using CDialog::CDialog;
  std::vector<std::pair<int, UINT>> asked;  // control id (0 for the dialog), type
  // The brushes are members because OnCtlColor returns only their handles, which must stay valid
  // after the call.
  CBrush editBrush{RGB(0, 0, 128)};
  CBrush dialogBrush{RGB(0, 128, 0)};
  bool colour = true;

 protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT type) override {
    asked.emplace_back(window == this ? 0 : window->GetDlgCtrlID(), type);
    // A zero brush asks for the standard look, so clearing colour takes back all the colours at
    // once.
    if (!colour) return 0;
    // Tested before the control ids, since for this type the window passed in is the dialog
    // itself.
    if (type == CTLCOLOR_DLG) return dialogBrush;
    if (window->GetDlgCtrlID() == 1001) {
      dc->SetTextColor(RGB(255, 255, 0));
      // The text background and the brush have the same colour, so the whole edit field looks
      // even.
      dc->SetBkColor(RGB(0, 0, 128));
      return editBrush;
    }
    if (window->GetDlgCtrlID() == 1002) {
      dc->SetTextColor(RGB(192, 192, 192));
      return dialogBrush;
    }
    return 0;
  }
};

TEST(CtlColor, ColoursReachTheControlsAndTheDialog) {
  DialogTemplate t;
  t.id = 0x7101;
  t.cx = 100;
  t.cy = 50;
  t.controls = {{1001, ControlKind::Edit, "x", 5, 5, 50, 12, 0},
                {1002, ControlKind::Text, "path", 5, 20, 50, 8, 0},
                {IDOK, ControlKind::PushButton, "OK", 5, 32, 40, 14, 0}};
  ColourDialog dlg(t);
  ASSERT_TRUE(dlg.Create());
  const std::vector<std::pair<int, UINT>> expected = {
      {0, CTLCOLOR_DLG}, {1001, CTLCOLOR_EDIT}, {1002, CTLCOLOR_STATIC}, {IDOK, CTLCOLOR_BTN}};
  // The dialog is asked first and then its controls in template order, once each. The OK button is
  // asked as well, although it gets no brush.
  EXPECT_EQ(dlg.asked, expected) << "asked before it shows";
  auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(1001)->GetWidget());
  auto* label = qobject_cast<QLabel*>(dlg.GetDlgItem(1002)->GetWidget());
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(255, 255, 0));
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0, 0, 128));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(192, 192, 192));
  EXPECT_EQ(dlg.GetBackgroundColor(), RGB(0, 128, 0));

  // Asked again at the next update step; a brush no longer given brings the standard look back.
  dlg.asked.clear();
  // The log is emptied first, so any entry found after the pump comes from the new round of
  // questions.
  dlg.colour = false;
  dlg.Invalidate();
  PumpWaitingMessages();
  EXPECT_FALSE(dlg.asked.empty());
  EXPECT_NE(edit->palette().color(QPalette::Text), QColor(255, 255, 0));
  dlg.DestroyWindow();
}

// Reads everything a drop offers inside the handler and keeps copies, because the handle is not
// valid for longer.
class DropWindow : public CWnd {
 public:
  std::vector<std::string> paths;
  POINT point{-1, -1};
  UINT count = 0;
  int drops = 0;
  // When false, the handler leaves the handle unfinished, and the framework has to free it.
  bool finish = true;
  std::string truncated;

 protected:
  void OnDropFiles(HDROP drop) override {
    ++drops;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) paths.push_back(DragQueryFile(drop, i));
    // Six bytes hold five characters and the closing zero, so "/tmp/first clip.avi" is cut to
    // "/tmp/" and the call returns 5, the zero not counted.
    char small[6];
    EXPECT_EQ(DragQueryFile(drop, 0, small, sizeof small), 5u);
    truncated = small;
    DragQueryPoint(drop, &point);
    // Has to come after the last query, since it frees the handle.
    if (finish) DragFinish(drop);
  }
};

TEST(DropFiles, LocalFilesArriveInOrderUnchanged) {
  DropWindow w;
  ASSERT_TRUE(w.Create("drop", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
  w.DragAcceptFiles(TRUE);
  const std::vector<std::string> files = {"/tmp/first clip.avi", "/tmp/Ünïcode Bild.bmp", "/tmp/z.wav"};
  // The web address is left out without refusing the drop: four entries go in, three paths arrive,
  // and the last file moves up to index 2. The space and the letters outside ASCII must come
  // through unchanged.
  EXPECT_TRUE(DropFiles(w, {files[0], files[1], "https://example.com/x.avi", files[2]}, POINT{30, 40}));
  // The handler runs from the message queue, not within DropFiles, so the results are there only
  // after the pump.
  PumpWaitingMessages();
  EXPECT_EQ(w.drops, 1);
  EXPECT_EQ(w.count, 3u);
  EXPECT_EQ(w.paths, files);
  EXPECT_EQ(w.truncated, "/tmp/");
  EXPECT_EQ(w.point.x, 30);
  EXPECT_EQ(w.point.y, 40);

  // An unfinished drop is freed after the handler (the sanitizer build sees a leak otherwise).
  w.finish = false;
  EXPECT_TRUE(DropFiles(w, {files[2]}, POINT{1, 1}));
  PumpWaitingMessages();
  EXPECT_EQ(w.drops, 2);

  // A drop whose window goes before it was handled is freed with the window.
  EXPECT_TRUE(DropFiles(w, {files[0]}, POINT{1, 1}));
  // Destroyed before the pump, with the drop still queued. The count stays at 2, so the handler
  // never ran for it.
  w.DestroyWindow();
  PumpWaitingMessages();
  EXPECT_EQ(w.drops, 2);
}

TEST(DropFiles, RefusedWithoutAcceptingOrWithoutLocalFiles) {
  DropWindow w;
  ASSERT_TRUE(w.Create("drop", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
  // A true result would mean the drop was taken. It is refused before the window accepts files,
  // then for want of a local file, then after acceptance is withdrawn.
  EXPECT_FALSE(DropFiles(w, {"/tmp/a.avi"}, POINT{5, 5}));
  w.DragAcceptFiles(TRUE);
  EXPECT_FALSE(DropFiles(w, {"https://example.com/a.avi"}, POINT{5, 5}));
  w.DragAcceptFiles(FALSE);
  EXPECT_FALSE(DropFiles(w, {"/tmp/a.avi"}, POINT{5, 5}));
  PumpWaitingMessages();
  EXPECT_EQ(w.drops, 0);
}

class PointWindow : public CWnd {
 public:
  std::vector<POINT> moves;

 protected:
  void OnMouseMove(UINT, POINT p) override { moves.push_back(p); }
};

TEST(Cursor, ClipCursorClampsThePointsAWindowGets) {
  PointWindow w;
  ASSERT_TRUE(w.Create("clip", WS_VISIBLE, RECT{100, 100, 300, 200}, nullptr));
  PumpWaitingMessages();
  QWidget* widget = w.GetWidget();
  // ClipCursor and GetCursorPos work in screen coordinates, the window's moves in client ones;
  // this origin converts between them.
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  // The point the window gets for a move (putting the pointer back may add moves of its own).
  auto move = [&](int x, int y) {
    const QPointF global(origin.x() + x, origin.y() + y);
    QMouseEvent e(QEvent::MouseMove, widget->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    w.moves.clear();
    QApplication::sendEvent(widget, &e);
    PumpWaitingMessages();
    // The first move is the one sent here, as later ones may come from putting the pointer back.
    // The value -1000 stands for no move at all and cannot match an expected point.
    return w.moves.empty() ? POINT{-1000, -1000} : w.moves.front();
  };
  // In client terms this is 10 to 50 across and 10 to 30 down. The right edge is exclusive, so x =
  // 100 becomes 49, while y = 5 rises to the included top edge, 10.
  RECT clip{origin.x() + 10, origin.y() + 10, origin.x() + 50, origin.y() + 30};
  ClipCursor(&clip);
  RECT got;
  GetClipCursor(&got);
  EXPECT_TRUE(EqualRect(&got, &clip));
  const POINT outside = move(100, 5);
  EXPECT_EQ(outside.x, 49);
  EXPECT_EQ(outside.y, 10);
  const POINT inside = move(20, 20);
  EXPECT_EQ(inside.x, 20);
  EXPECT_EQ(inside.y, 20);
  // The clip applies beyond this window, so it must be lifted again for the code that follows.
  ClipCursor(nullptr);
  const POINT freed = move(100, 5);
  EXPECT_EQ(freed.x, 100);
  EXPECT_EQ(freed.y, 5);
  POINT at;
  GetCursorPos(&at);
  EXPECT_EQ(at.x, origin.x() + 100);
  SetCursorPos(7, 8);
  GetCursorPos(&at);
  EXPECT_EQ(at.x, 7);
  EXPECT_EQ(at.y, 8);
}

TEST(Cursor, ShowCursorCountsAndHidesBelowZero) {
  // The count starts at 0 and is shared by the whole program, so each hide here is matched by a
  // show. At -2 a single show is not enough: the cursor returns only at 0.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(CurrentCursorShape(), Qt::BlankCursor);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(CurrentCursorShape(), Qt::BlankCursor);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_NE(CurrentCursorShape(), Qt::BlankCursor);
  // Hidden wins over the wait cursor; the wait cursor returns with it.
  BeginWaitCursor();
  ShowCursor(FALSE);
  EXPECT_EQ(CurrentCursorShape(), Qt::BlankCursor);
  ShowCursor(TRUE);
  EXPECT_EQ(CurrentCursorShape(), Qt::WaitCursor);
  EndWaitCursor();
}

TEST(SystemInfo, ColoursAndMeasures) {
  const std::pair<int, COLORREF> colours[] = {
      {COLOR_WINDOW, RGB(255, 255, 255)},     {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
      {COLOR_BTNFACE, RGB(192, 192, 192)},    {COLOR_BTNSHADOW, RGB(128, 128, 128)},
      {COLOR_APPWORKSPACE, RGB(128, 128, 128)}, {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
      {COLOR_HIGHLIGHT, RGB(0, 0, 128)},      {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
  };
  for (auto [index, colour] : colours) EXPECT_EQ(GetSysColor(index), colour) << index;
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYICONSPACING), 75);
  EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
  // These sizes are only required to be positive, while the ones above must have exact values.
  for (int m : {SM_CXFRAME, SM_CYCAPTION, SM_CXSIZE, SM_CYSIZE, SM_CXVSCROLL, SM_CYHSCROLL, SM_CYMENU}) {
    EXPECT_GT(GetSystemMetrics(m), 0) << m;
  }
  EXPECT_GT(GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CXBORDER));
}

}  // namespace

namespace {

TEST(PopupWindows, ABorderedPopupShownWithoutActivationKeepsTheActiveWindow) {
  CWnd main;
  ASSERT_TRUE(main.Create("main", WS_CAPTION | WS_VISIBLE, RECT{50, 50, 350, 250}, nullptr));
  main.GetWidget()->activateWindow();
  main.SetFocus();
  PumpWaitingMessages();
  // Whatever is active and focused now is the reference for later, so the checks hold even if the
  // platform did not activate the main window.
  QWidget* active = QApplication::activeWindow();
  CWnd* focus = CWnd::GetFocus();

  CWnd tip;
  tip.SetBackgroundColor(RGB(255, 255, 128));
  // Created without WS_VISIBLE, so that SetWindowPos is what first shows it and SWP_NOACTIVATE can
  // take effect.
  ASSERT_TRUE(tip.Create("tip", WS_POPUP | WS_BORDER, RECT{0, 0, 10, 10}, nullptr));
  EXPECT_TRUE(tip.GetWidget()->windowFlags() & Qt::FramelessWindowHint);
  ASSERT_TRUE(tip.SetWindowPos(&CWnd::wndTop, 60, 60, 40, 20, SWP_NOACTIVATE | SWP_SHOWWINDOW));
  PumpWaitingMessages();
  EXPECT_TRUE(tip.IsWindowVisible());
  EXPECT_EQ(QApplication::activeWindow(), active);
  EXPECT_EQ(CWnd::GetFocus(), focus);
  EXPECT_TRUE(tip.GetWidget()->windowFlags() & Qt::WindowStaysOnTopHint) << "above the program's windows";
  EXPECT_TRUE(tip.GetWidget()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  const QImage shot = tip.GetWidget()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::black));
  // The window is now 40 x 20, so (39, 19) is its last pixel. Both corners belong to the black
  // border and (20, 10) to the background.
  EXPECT_EQ(QColor(shot.pixel(39, 19)), QColor(Qt::black));
  EXPECT_EQ(QColor(shot.pixel(20, 10)), QColor(255, 255, 128));

  // A pop-up with an owner belongs to the owner's window, so it stays above it.
  CWnd owned;
  ASSERT_TRUE(owned.Create("owned", WS_POPUP, RECT{0, 0, 10, 10}, &main));
  // A Qt parent alone would make it a child inside the main window; it must also be a window of
  // its own.
  EXPECT_EQ(owned.GetWidget()->parentWidget(), main.GetWidget());
  EXPECT_TRUE(owned.GetWidget()->isWindow());
}

}  // namespace
