// The modeless progress window: keys, pixels of the bar and the frame, its place and texts.
#include "output/progress_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "model/tle_load_state.h"
#include "platform/framework/message_pump.h"
#include "platform/gdi/dc.h"
#include "tests/support/scripted_user.h"

namespace {

// GetWindowRect answers in screen coordinates. ScreenToClient turns them into the dialog's client
// coordinates, the ones in which At reads the backing image.
RECT BarRect(CProgressDlg& dlg) {
  RECT r;
  dlg.GetDlgItem(kProgressBarControl)->GetWindowRect(&r);
  dlg.ScreenToClient(&r);
  return r;
}

COLORREF At(CProgressDlg& dlg, int x, int y) { return PixelToColor(dlg.BackingImage()->pixel(x, y)); }

// PM_NOREMOVE only looks at the queue, so asking does not take a key away from a later SetProgress
// call.
bool KeyDownLeft() {
  MSG m;
  return PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) != FALSE;
}

// SetProgress is called twice in each case. An ESC at the head of the queue is reported and clears
// the other waiting key-downs; another key is dropped alone. So A and ESC give go on, then escape,
// while three ESC give escape, then go on.
TEST(ProgressDialog, EscapeSinceTheLastCallIsReportedOnceAndOtherKeysAreDropped) {
  struct Case {
    const char* name;
    std::vector<UINT> keys;
    bool hideCancelText;
    int first;
  };
  const std::vector<Case> cases = {
      {"three ESC", {VK_ESCAPE, VK_ESCAPE, VK_ESCAPE}, false, kProgressEscape},
      {"another key", {'A'}, false, kProgressGoOn},
      {"ESC behind another key", {'A', VK_ESCAPE}, false, kProgressGoOn},
      {"ESC with 252 hidden", {VK_ESCAPE}, true, kProgressEscape},
      {"nothing", {}, false, kProgressGoOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProgressDlg dlg;
    // ESC has to count even when the text that offers it is hidden.
    if (c.hideCancelText) dlg.GetDlgItem(kProgressCancelControl)->ShowWindow(SW_HIDE);
    for (UINT key : c.keys) PressKey(dlg, key);
    EXPECT_EQ(dlg.SetProgress(10), c.first);
    if (c.first == kProgressEscape) {
      EXPECT_FALSE(KeyDownLeft()) << "every further key-down is removed";
    }
    // An ESC behind another key stays for the next call.
    const int second = c.keys.size() == 2 ? kProgressEscape : kProgressGoOn;
    EXPECT_EQ(dlg.SetProgress(20), second);
    EXPECT_FALSE(KeyDownLeft());
    dlg.DestroyWindow();
  }
}

TEST(ProgressDialog, BarFillsItsShareInRedInsideARaisedAndASunkenFrame) {
  CProgressDlg dlg;
  const RECT r = BarRect(dlg);
  const int w = r.right - r.left;
  // The positions below mean nothing on a bar without a real width, so the test stops here if the
  // layout gave none.
  ASSERT_GT(w, 100);
  // The middle row crosses the percentage text, which is why the black pixels are looked for on
  // it.
  const int y = r.top + (r.bottom - r.top) / 2;
  const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255), dark = RGB(64, 64, 64);

  // 0 %: nothing red; the text is black on white.
  for (int x = r.left; x < r.right; ++x) ASSERT_NE(At(dlg, x, y), red) << x;
  bool black = false;
  for (int x = r.left; x < r.right; ++x) black = black || At(dlg, x, y) == RGB(0, 0, 0);
  EXPECT_TRUE(black) << "the percentage in black";

  // 50 %: the left half red; the rest white but for the black text.
  dlg.SetProgress(50);
  const int half = r.left + w * 50 / 100;
  EXPECT_EQ(At(dlg, r.left, r.top), red);
  EXPECT_EQ(At(dlg, half - 1, r.top), red);
  EXPECT_EQ(At(dlg, half, r.top), white);
  EXPECT_EQ(At(dlg, r.right - 1, r.bottom - 1), white);
  // Counted along the top row, which the text does not reach, so the number is exact. An odd width
  // rounds down the same way on both sides: 237 * 50 / 100 and 237 / 2 are both 118.
  int reds = 0;
  for (int x = r.left; x < r.right; ++x) reds += At(dlg, x, r.top) == red ? 1 : 0;
  EXPECT_EQ(reds, w / 2);

  // 100 %: all red; the percentage in white.
  dlg.SetProgress(100);
  bool whiteText = false;
  for (int yy = r.top; yy < r.bottom; ++yy) {
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF c = At(dlg, x, yy);
      // Pure red and pure white are the only colours let through, so text with smoothed edges
      // would fail here.
      ASSERT_TRUE(c == red || c == white) << x << "," << yy;
      whiteText = whiteText || c == white;
    }
  }
  EXPECT_TRUE(whiteText);

  // The frames: outer white top-left and dark bottom-right 5 pixels out, inner the other way.
  EXPECT_EQ(At(dlg, r.left - 5, r.top - 5), white);
  // The outer left line is still white at r.bottom + 4, one row above the dark bottom line at
  // r.bottom + 5.
  EXPECT_EQ(At(dlg, r.left - 5, r.bottom + 4), white);
  EXPECT_EQ(At(dlg, r.left, r.bottom + 5), dark);
  EXPECT_EQ(At(dlg, r.right + 5, r.top), dark);
  EXPECT_EQ(At(dlg, r.left - 1, r.top - 1), dark);
  EXPECT_EQ(At(dlg, r.left, r.bottom + 1), white);
  EXPECT_EQ(At(dlg, r.right + 1, r.top), white);
  EXPECT_EQ(At(dlg, r.left - 3, r.top - 3), kDialogBackground) << "between the frames the dialog's grey";
  dlg.DestroyWindow();
}

TEST(ProgressDialog, OpensCentredOnTheDesktopWithItsTexts) {
  CProgressDlg dlg;
  dlg.SetCaption("Loading a.tle");
  dlg.SetDlgItemText(kProgressMessageControl, "Loading Header Information");
  EXPECT_EQ(dlg.GetWindowText(), "Loading a.tle");
  EXPECT_EQ(dlg.GetDlgItemText(kProgressCancelControl), "Press Esc To Cancel");
  EXPECT_TRUE(dlg.IsWindowVisible());
  RECT desktop, me;
  GetDesktopWindow()->GetWindowRect(&desktop);
  dlg.GetWindowRect(&me);
  // Centred up to the frame the platform adds once the window shows.
  RECT client;
  dlg.GetClientRect(&client);
  // A client rectangle starts at 0, so its right and bottom are its size, and the difference is
  // what the frame adds. The gaps on opposite sides may differ by that much plus one pixel of
  // rounding.
  const int frameX = (me.right - me.left) - client.right, frameY = (me.bottom - me.top) - client.bottom;
  EXPECT_LE(std::abs((me.left - desktop.left) - (desktop.right - me.right)), frameX + 1);
  EXPECT_LE(std::abs((me.top - desktop.top) - (desktop.bottom - me.bottom)), frameY + 1);
  // A window as wide as the desktop would also have equal gaps, so a real gap at the left is asked
  // for as well.
  EXPECT_GT(me.left, desktop.left + 100);
  dlg.DestroyWindow();
}

}  // namespace

namespace {

TEST(ProgressDialog, TimelineLoadsShowItThroughTheirHooks) {
  // The hooks are shared by the whole process. They are saved before the window's own are
  // installed and put back at the end, so that other tests find them unchanged.
  const TimelineProgressHooks saved = ProgressHooks();
  InstallTimelineProgressWindow();
  TimelineLoader loader;
  loader.OpenProgress("/home/u/a.tle");
  // The cast holds because the hooks installed above open a CProgressDlg.
  auto* dlg = static_cast<CProgressDlg*>(loader.LoadProgressDlg);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_NE(dlg->GetWindowText().find("a.tle"), std::string::npos);
  EXPECT_FALSE(dlg->GetDlgItem(kProgressCancelControl)->IsWindowVisible());
  loader.SetProgressText("Loading Clips");
  EXPECT_EQ(dlg->GetDlgItemText(kProgressMessageControl), "Loading Clips");
  loader.SetProgress(50);
  loader.CloseProgress();
  // Closing must also clear the loader's pointer, so that nothing reaches the closed window
  // through it.
  EXPECT_EQ(loader.LoadProgressDlg, nullptr);
  ProgressHooks() = saved;
}

}  // namespace
