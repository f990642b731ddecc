// Dialogs made from control tables: layout in dialog units, controls by id, the dialog manager's
// keys, notifications, modeless drawing, and the scripted user driving a dialog it did not open.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "platform/framework/dialog.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window_dc.h"
#include "tests/platform/framework/framework_fixtures.h"
#include "tests/support/scripted_user.h"

namespace {

// Shaped like the compile dialog: a hidden preview frame, centred texts, and drawing at fixed
// pixel positions down to (270, 224).
DialogTemplate CompileLikeTemplate() {
  DialogTemplate t;
  t.id = 9207;
  t.x = 100;
  t.y = 50;
  t.cx = 177;
  t.cy = 157;
  t.fontFace = "MS Sans Serif";
  t.pointSize = 8;
  // The drawing uses pixels while the controls scale with the font, so the client area needs a
  // floor of its own. The last pixel drawn is (270, 224), which takes 271 x 225.
  t.minClientWidth = 271;
  t.minClientHeight = 225;
  // A row gives the id, kind and text, then x, y, width and height in dialog units, then the
  // flags.
  t.controls = {
      {353, ControlKind::BlackFrame, "", 41, 14, 87, 68, 0},
      {350, ControlKind::CenteredText, "Time Code", 38, 89, 101, 8, 0},
      {356, ControlKind::CenteredText, " ", 29, 103, 120, 8, 0},
      {351, ControlKind::Text, "Press ESC to Abort!", 40, 142, 96, 8, 0},
      {360, ControlKind::Text, "hidden", 1, 1, 10, 8, kControlHidden},
      {361, ControlKind::PushButton, "disabled", 1, 20, 30, 14, kControlDisabled},
  };
  return t;
}

TEST(DialogTable, ControlsCarryTheTableAndTheClientAreaHoldsTheFixedDrawing) {
  CDialog dialog(CompileLikeTemplate());
  ASSERT_TRUE(dialog.Create());
  struct Expect {
    int id;
    const char* text;
    bool visible;
    bool enabled;
  };
  const Expect expected[] = {
      {353, "", true, true},           {350, "Time Code", true, true}, {356, " ", true, true},
      {351, "Press ESC to Abort!", true, true}, {360, "hidden", false, true},  {361, "disabled", true, false},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.id);
    CWnd* c = dialog.GetDlgItem(e.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetWindowText(), e.text);
    EXPECT_EQ(c->IsWindowVisible() != FALSE, e.visible);
    EXPECT_EQ(c->IsWindowEnabled() != FALSE, e.enabled);
  }
  EXPECT_EQ(dialog.GetDlgItem(999), nullptr);

  RECT client;
  dialog.GetClientRect(&client);
  EXPECT_GE(client.right, 271);
  EXPECT_GE(client.bottom, 225);
  EXPECT_EQ(dialog.BackingImage()->width(), client.right);
  // No message has been pumped yet, so this also shows that the image gets its grey background
  // when the dialog is created.
  EXPECT_EQ(dialog.BackingImage()->pixel(40, 200), qRgb(192, 192, 192));

  // Dialog units: x * base.x / 4, y * base.y / 8, for control 350 at (38, 89) 101 x 8.
  const DialogBaseUnits base = dialog.GetBaseUnits();
  EXPECT_GT(base.x, 3);
  EXPECT_GT(base.y, 8);
  RECT r;
  dialog.GetDlgItem(350)->GetWindowRect(&r);
  // GetWindowRect answers in screen coordinates, but the table counts from the corner of the
  // client area.
  dialog.ScreenToClient(&r);
  EXPECT_EQ(r.left, MulDiv(38, base.x, 4));
  // MulDiv rounds to the nearest whole number. With a base.y of 13, for example, 89 * 13 / 8 is
  // 144.6 and the control starts at 145; plain integer division would give 144.
  EXPECT_EQ(r.top, MulDiv(89, base.y, 8));
  EXPECT_EQ(r.right - r.left, MulDiv(101, base.x, 4));

  // The code changes texts and visibility by id.
  dialog.SetDlgItemText(351, "Press ESC Once To Abort...");
  dialog.GetDlgItem(353)->ShowWindow(SW_HIDE);
  EXPECT_EQ(dialog.GetDlgItemText(351), "Press ESC Once To Abort...");
  EXPECT_FALSE(dialog.GetDlgItem(353)->IsWindowVisible());
}

TEST(DialogTable, ModelessDialogShowsWhatIsDrawnIntoItsImageWithoutAPaint) {
  RecordingDialog dialog(CompileLikeTemplate());
  ASSERT_TRUE(dialog.Create());
  // The first paints are let through before the count is taken, so that a later difference could
  // come only from the drawing below.
  PumpWaitingMessages();
  const int paints = dialog.paints;
  CDC* dc = dialog.GetDC();
  ASSERT_NE(dc, nullptr);
  CBrush red(RGB(255, 0, 0));
  CBrush* old = dc->SelectObject(&red);
  // The fill covers x from 45 to 154 and y from 205 to 218. Of the two pixels read below, (100,
  // 210) lies inside it and (200, 210) outside.
  dc->PatBlt(45, 205, 110, 14, PATCOPY);
  // The old brush goes back before the context is released, so the context does not keep a brush
  // that ends with this test.
  dc->SelectObject(old);
  EXPECT_EQ(dialog.ReleaseDC(dc), 1);
  EXPECT_EQ(dialog.ReleaseDC(dc), 0) << "released once only";
  // Grabbing renders the widget from its image. The unchanged paint count then shows that OnPaint
  // had no part in it.
  const QImage shown = dialog.GetWidget()->grab().toImage();
  EXPECT_EQ(shown.pixel(100, 210) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(200, 210) & 0xFFFFFF, 0xC0C0C0u);
  EXPECT_EQ(dialog.paints, paints);
}

// Paints its whole client area blue through the paint context.
class BluePainter : public CWnd {
 public:
  int paints = 0;
  RECT painted{};

 protected:
  void OnPaint() override {
    ++paints;
    CPaintDC dc(this);
    // The bounds of the invalid region. The fill below covers the whole client area, so only the
    // context's clipping keeps the pixels outside the region as they are.
    painted = dc.m_ps.rcPaint;
    RECT all;
    GetClientRect(&all);
    dc.FillSolidRect(&all, RGB(0, 0, 255));
  }
};

TEST(WindowPaint, UpdateStepErasesAndPaintsOnlyTheInvalidRegion) {
  BluePainter w;
  ASSERT_TRUE(w.Create("paint", WS_VISIBLE, RECT{0, 0, 60, 40}, nullptr));
  PumpWaitingMessages();
  EXPECT_EQ(w.paints, 1);
  {
    // Green is drawn directly, without a paint, so that pixels painted later can be told from
    // untouched ones. The block releases the context before the update.
    CClientDC dc(&w);
    RECT all{0, 0, 60, 40};
    dc.FillSolidRect(&all, RGB(0, 255, 0));
  }
  // The right and bottom edges are exclusive: the part covers x from 10 to 19 and y from 5 to 14.
  // Pixel (19, 14) therefore turns blue and (20, 14) stays green.
  const RECT part{10, 5, 20, 15};
  w.InvalidateRect(&part);
  w.UpdateWindow();
  EXPECT_EQ(w.paints, 2);
  EXPECT_EQ(w.painted, part);
  const QImage& image = *w.BackingImage();
  EXPECT_EQ(image.pixel(10, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(19, 14) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(20, 14) & 0xFFFFFF, 0x00FF00u) << "outside the invalid region nothing changes";
  EXPECT_EQ(image.pixel(9, 5) & 0xFFFFFF, 0x00FF00u);
  w.UpdateWindow();
  EXPECT_EQ(w.paints, 2) << "a valid window is not painted";
}

TEST(DialogTable, TemplatesAreFoundByIdAndAMissingOneFails) {
  RegisterDialogTemplate(SmallTemplate(9300));
  CDialog found(9300);
  EXPECT_TRUE(found.Create());
  EXPECT_EQ(found.GetWindowText(), "Small");
  CDialog missing(9399);
  EXPECT_FALSE(missing.Create());
  // A dialog that cannot be created gives -1, which a caller can tell from IDOK and IDCANCEL.
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST(DialogControls, TextsWithAMaximumCountNumbersChecksListsAndCombos) {
  DialogTemplate t = SmallTemplate(9301);
  t.controls.push_back({1002, ControlKind::AutoCheckBox, "&Check", 5, 20, 40, 10, 0});
  t.controls.push_back({1003, ControlKind::SortedListBox, "", 5, 60, 50, 40, 0});
  t.controls.push_back({1004, ControlKind::DropDownList, "", 60, 60, 50, 40, 0});
  CDialog d(t);
  ASSERT_TRUE(d.Create());

  d.SetDlgItemText(1001, "abcdefgh");
  // Room for four characters and the terminating zero. The returned count leaves the zero out.
  char buf[5];
  EXPECT_EQ(d.GetDlgItemText(1001, buf, 5), 4);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(d.GetDlgItemText(-1), "&Name:") << "a static keeps its text as given";

  struct IntCase {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  };
  // Blanks around a number are accepted, but trailing letters and an empty text are not; a refused
  // text gives 0 and clears ok. The range follows isSigned: 2147483648 is one above the largest
  // signed value and fails, while 4294967295 just fits as unsigned.
  const IntCase ints[] = {{"42", TRUE, 42, TRUE},   {" -7 ", TRUE, static_cast<UINT>(-7), TRUE},
                          {"-7", FALSE, 0, FALSE},  {"12x", TRUE, 0, FALSE},
                          {"", TRUE, 0, FALSE},     {"4294967295", FALSE, 4294967295u, TRUE},
                          {"2147483648", TRUE, 0, FALSE}};
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    d.SetDlgItemText(1001, c.text);
    // Neither TRUE nor FALSE, so the check fails if the call leaves ok untouched.
    BOOL ok = -1;
    EXPECT_EQ(d.GetDlgItemInt(1001, &ok, c.isSigned), c.value);
    EXPECT_EQ(ok, c.ok);
  }

  d.CheckDlgButton(1002, BST_CHECKED);
  EXPECT_EQ(d.IsDlgButtonChecked(1002), BST_CHECKED);

  CListBox* list = d.GetListBox(1003);
  ASSERT_NE(list, nullptr);
  // The list sorts without regard to case: Apple, fig, pear. The search ignores case as well and
  // finds FIG in row 1; its start of -1 means from the first row. Adding rows selects none of
  // them.
  list->AddString("pear");
  list->AddString("Apple");
  list->AddString("fig");
  EXPECT_EQ(list->GetText(0), "Apple");
  EXPECT_EQ(list->GetText(2), "pear");
  EXPECT_EQ(list->FindStringExact(-1, "FIG"), 1);
  EXPECT_EQ(list->GetCurSel(), LB_ERR);
  list->SetCurSel(2);
  EXPECT_EQ(list->GetCurSel(), 2);

  CComboBox* combo = d.GetComboBox(1004);
  ASSERT_NE(combo, nullptr);
  // The template's height of a drop-down is its dropped list's; closed it is one line high.
  RECT box{};
  combo->GetWindowRect(&box);
  RECT rows{0, 0, 50, 40};
  // Turns the table's height of 40 units into pixels, so that the comparison holds for any font.
  d.MapDialogRect(&rows);
  EXPECT_LT(box.bottom - box.top, rows.bottom / 2);
  EXPECT_GT(box.bottom - box.top, 0);
  combo->AddString("one");
  combo->AddString("two");
  EXPECT_EQ(combo->GetCurSel(), CB_ERR);
  combo->SetCurSel(1);
  EXPECT_EQ(combo->GetLBText(combo->GetCurSel()), "two");
  // Only rows 0 and 1 exist, so row 5 is refused.
  EXPECT_EQ(combo->SetCurSel(5), CB_ERR);

  // Changes made by the code send no notifications; the user's do.
  PumpWaitingMessages();
  int selChanges = 0;
  // Mapped after the pump, so that messages left over from the preparation are not counted.
  d.MapCommand(1003, LBN_SELCHANGE, [&] { ++selChanges; });
  list->SetCurSel(0);
  PumpWaitingMessages();
  EXPECT_EQ(selChanges, 0);
  list->Choose(1);
  PumpWaitingMessages();
  EXPECT_EQ(selChanges, 1);
}

// OnOK refuses an empty name with a box; Enter and ESC reach OnOK and OnCancel.
class NameDialog : public CDialog {
 public:
  explicit NameDialog(UINT id) : CDialog(SmallTemplate(id)) {}
  std::string name;
  int cancels = 0;

 protected:
  void OnOK() override {
    // The text is copied while the control still exists; the caller reads the member after the
    // window has gone.
    name = GetDlgItemText(1001);
    if (name.empty()) {
      AfxMessageBox("Name missing");
      // Without EndDialog the modal loop goes on, and the user can correct the name in the same
      // dialog.
      return;
    }
    EndDialog(IDOK);
  }
  void OnCancel() override {
    ++cancels;
    // The base class ends the dialog with IDCANCEL, so without this call ESC would only be
    // counted.
    CDialog::OnCancel();
  }
};

TEST(DialogKeys, EnterRunsOnOkAndEscRunsOnCancel) {
  struct Case {
    UINT key;
    int result;
    int cancels;
  };
  for (const Case c : {Case{VK_RETURN, IDOK, 0}, Case{VK_ESCAPE, IDCANCEL, 1}}) {
    ScriptedUser user;
    NameDialog dialog(9302);
    user.OnDialog(9302, [&](CDialog& d) {
      // OnOK refuses an empty name, so Enter could not end the dialog without this text.
      d.SetDlgItemText(1001, "x");
      // The key goes to the edit control, not to the dialog, so the dialog manager has to turn it
      // into OK or Cancel.
      PressKey(*d.GetDlgItem(1001), c.key);
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.cancels, c.cancels);
  }
}

// The code under test: asks for a name, then greets.
std::string AskAndGreet() {
  NameDialog dialog(9303);
  if (dialog.DoModal() != IDOK) return std::string();
  AfxMessageBox("Hello " + dialog.name, MB_OK | MB_ICONINFORMATION);
  return dialog.name;
}

// The whole script is laid down first because AskAndGreet returns only when the dialog has ended.
// OK on the empty name brings the box "Name missing" and the dialog stays open. Once it is idle,
// the second step types the name and clicks OK again, and the greeting follows.
TEST(ScriptedUserDialogs, FillsAndEndsADialogItDidNotOpenAndAnswersTheBoxThatFollows) {
  ScriptedUser user;
  user.OnDialog(9303, [](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1001), "");
    ClickButton(d, IDOK);
  });
  user.ExpectBox("Name missing");
  user.WhenIdle(9303, [](CDialog& d) {
    TypeText(d, 1001, "Ann");
    ClickButton(d, IDOK);
  });
  user.ExpectBox("Hello Ann");
  EXPECT_EQ(AskAndGreet(), "Ann");
  ASSERT_EQ(user.messages().shown().size(), 2u);
  EXPECT_EQ(user.messages().shown()[1].flags, MB_OK | MB_ICONINFORMATION);
  // Two steps drove the dialog, but it was opened once.
  EXPECT_EQ(user.dialogsOpened(), std::vector<UINT>{9303});
}

TEST(ScriptedUserDialogs, UnexpectedDialogAndBoxFailTheTest) {
  // The block must raise exactly one failure, with the given text. The check inside it must
  // therefore hold: an unexpected dialog is cancelled, so the run does not hang in it.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUser user;
        CDialog d(SmallTemplate(9304));
        EXPECT_EQ(d.DoModal(), IDCANCEL);
      },
      "unexpected dialog 9304");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUser user;
        AfxMessageBox("Surprise");
      },
      "unexpected message box: \"Surprise\"");
  // The step leaves the dialog open and nothing else is scripted, so the modal loop would wait for
  // ever. The scripted user reports that instead.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUser user;
        user.OnDialog(9305, [](CDialog&) {});
        CDialog d(SmallTemplate(9305));
        d.DoModal();
      },
      "waits for input that the script does not give");
}

TEST(ScriptedUserDialogs, WithoutAScriptAModalDialogOrAFileDialogFailsTheTest) {
  // No scripted user exists here, so the failure comes from the defaults that are in force without
  // one.
  EXPECT_NONFATAL_FAILURE(
      {
        CDialog d(SmallTemplate(9306));
        EXPECT_EQ(d.DoModal(), IDCANCEL);
      },
      "unexpected dialog 9306");
  EXPECT_NONFATAL_FAILURE(
      {
        CFileDialog d(TRUE, "tle", "*.tle", OFN_HIDEREADONLY, "*.tle | *.tle ||");
        d.m_title = "Open Timeline File";
        EXPECT_EQ(d.DoModal(), IDCANCEL);
      },
      "unexpected file dialog \"Open Timeline File\"");
  // A scripted user in between leaves the strict defaults in place.
  { ScriptedUser user; }
  EXPECT_NONFATAL_FAILURE(
      {
        CDialog d(SmallTemplate(9307));
        d.DoModal();
      },
      "unexpected dialog 9307");
}

}  // namespace

namespace {

class EndsAtOnce : public CDialog {
 public:
  using CDialog::CDialog;
  bool shownAtEnd = true;

 protected:
  BOOL OnInitDialog() override {
    // Ends the dialog before it is shown; DoModal then has only this result to hand back.
    EndDialog(42);
    return TRUE;
  }
};

TEST(DialogLifecycle, EndDialogInOnInitDialogReturnsAtOnceWithoutShowing) {
  ScriptedUser user;  // the dialog never opens, so no step is needed
  EndsAtOnce d(SmallTemplate(9310));
  EXPECT_EQ(d.DoModal(), 42);
  EXPECT_TRUE(user.dialogsOpened().empty());
  // DoModal has removed the window by the time it returns, which lets the same object create it
  // anew.
  EXPECT_FALSE(d.IsCreated());
  // The object can run again.
  EXPECT_EQ(d.DoModal(), 42);
}

TEST(DialogLifecycle, ModelessEndDialogHidesAndDestroyWindowRemovesTheControls) {
  CDialog d(SmallTemplate(9311));
  ASSERT_TRUE(d.Create());
  EXPECT_TRUE(d.IsWindowVisible());
  // For a modeless dialog this only hides the window. The window and its controls stay until
  // DestroyWindow is called, which is left to the owner.
  d.EndDialog(IDOK);
  EXPECT_FALSE(d.IsWindowVisible());
  EXPECT_TRUE(d.IsCreated());
  d.DestroyWindow();
  EXPECT_FALSE(d.IsCreated());
  EXPECT_EQ(d.GetDlgItem(1001), nullptr);
}

// The frame a template asks for: a caption with the close box (closing is Cancel), a caption
// without a system menu (no close box, and a close request does nothing, as for the compile and
// progress dialogs), or no caption at all (the pop-ups).
TEST(DialogLifecycle, TemplateFrameDecidesCaptionCloseBoxAndWhatClosingDoes) {
  struct Case {
    const char* name;
    bool caption;
    bool systemMenu;
    bool closeBox;
    bool closingCancels;
  };
  const Case cases[] = {
      {"caption and system menu", true, true, true, true},
      {"caption only", true, false, false, false},
      {"no caption", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogTemplate t = SmallTemplate(9313);
    t.hasCaption = c.caption;
    t.hasSystemMenu = c.systemMenu;
    CDialog d(t);
    ASSERT_TRUE(d.Create());
    const Qt::WindowFlags flags = d.GetWidget()->windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.closeBox);
    EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), !c.caption);
    // Asks the window to close as its close box would. Without a system menu the request is
    // ignored and the dialog has not ended.
    d.GetWidget()->close();
    PumpWaitingMessages();
    EXPECT_EQ(d.IsEnded(), c.closingCancels);
    if (c.closingCancels) {
      EXPECT_EQ(d.GetResult(), IDCANCEL);
    }
    d.DestroyWindow();
  }
}

TEST(DialogControls, AutomaticRadioButtonsClearTheOthersOfTheirGroupOnly) {
  DialogTemplate t = SmallTemplate(9312);
  // kControlGroup starts a group that runs up to the next control with the same flag. Buttons 2001
  // to 2003 form one group and 2004 starts the next.
  t.controls.push_back({2001, ControlKind::AutoRadioButton, "a", 5, 20, 30, 10, kControlGroup});
  t.controls.push_back({2002, ControlKind::AutoRadioButton, "b", 40, 20, 30, 10, 0});
  t.controls.push_back({2003, ControlKind::AutoRadioButton, "c", 75, 20, 30, 10, 0});
  t.controls.push_back({2004, ControlKind::AutoRadioButton, "x", 5, 30, 30, 10, kControlGroup});
  CDialog d(t);
  ASSERT_TRUE(d.Create());
  // Checks 2001 and clears the others from 2001 to 2003, so the later click has a checked button
  // to clear.
  d.CheckRadioButton(2001, 2003, 2001);
  d.CheckDlgButton(2004, BST_CHECKED);
  int clicks = 0;
  d.MapCommand(2003, BN_CLICKED, [&] { ++clicks; });
  d.GetButton(2003)->Click();
  PumpWaitingMessages();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(d.IsDlgButtonChecked(2001), BST_UNCHECKED);
  EXPECT_EQ(d.IsDlgButtonChecked(2002), BST_UNCHECKED);
  EXPECT_EQ(d.IsDlgButtonChecked(2003), BST_CHECKED);
  EXPECT_EQ(d.IsDlgButtonChecked(2004), BST_CHECKED) << "another group";
  d.GetButton(2003)->Click();
  PumpWaitingMessages();
  EXPECT_EQ(d.IsDlgButtonChecked(2003), BST_CHECKED) << "a second click keeps it checked";
}

// A plain CheckBox leaves its state to whoever handles the click. No handler is mapped here, so
// 2102 stays unchecked.
TEST(DialogControls, OnlyAutomaticCheckBoxesChangeThemselves) {
  DialogTemplate t = SmallTemplate(9313);
  t.controls.push_back({2101, ControlKind::AutoCheckBox, "auto", 5, 20, 30, 10, 0});
  t.controls.push_back({2102, ControlKind::CheckBox, "manual", 40, 20, 30, 10, 0});
  CDialog d(t);
  ASSERT_TRUE(d.Create());
  d.GetButton(2101)->Click();
  d.GetButton(2102)->Click();
  EXPECT_EQ(d.IsDlgButtonChecked(2101), BST_CHECKED);
  EXPECT_EQ(d.IsDlgButtonChecked(2102), BST_UNCHECKED);
}

}  // namespace

namespace {

TEST(DialogLifecycle, DialogOfAParentIsPlacedInItsClientAreaAndGoesWithIt) {
  CWnd parent;
  ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{200, 100, 700, 500}, nullptr));
  // Made with new and deleted at the end: destroying the parent removes the dialog's window but
  // not this object, which is still asked for its state afterwards.
  auto* d = new CDialog(SmallTemplate(9320), &parent);
  ASSERT_TRUE(d->Create());
  EXPECT_TRUE(d->GetWidget()->isWindow());
  RECT r;
  d->GetWindowRect(&r);
  const DialogBaseUnits base = d->GetBaseUnits();
  // The template's position counts from the parent's client area, in dialog units. With a base.x
  // of 6, for example, 10 units are 15 pixels and the dialog's left edge is at 215.
  EXPECT_EQ(r.left, 200 + MulDiv(10, base.x, 4));
  EXPECT_EQ(r.top, 100 + MulDiv(10, base.y, 8));
  parent.DestroyWindow();
  EXPECT_FALSE(d->IsCreated()) << "the parent's end ends its dialog";
  delete d;
}

}  // namespace

namespace {

TEST(WindowGeometry, WindowRectangleRoundTripsThroughSetWindowPosAndCenterWindow) {
  CDialog d(SmallTemplate(9321));
  ASSERT_TRUE(d.Create());
  RECT before;
  d.GetWindowRect(&before);
  RECT clientBefore;
  d.GetClientRect(&clientBefore);
  // Moving to where it is, with its own window size, changes nothing (the frame is not added).
  d.SetWindowPos(nullptr, before.left + 7, before.top + 9, before.right - before.left, before.bottom - before.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
  RECT after;
  d.GetWindowRect(&after);
  EXPECT_EQ(after.left, before.left + 7);
  EXPECT_EQ(after.top, before.top + 9);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  RECT clientAfter;
  d.GetClientRect(&clientAfter);
  // If the frame were added to the size passed in, the client area would grow with each such round
  // trip.
  EXPECT_EQ(clientAfter, clientBefore);

  // Centred on the desktop as the progress window does it.
  d.CenterWindow(CWnd::GetDesktopWindow());
  RECT desk;
  CWnd::GetDesktopWindow()->GetWindowRect(&desk);
  RECT c;
  d.GetWindowRect(&c);
  // The two widths are halved separately, and each half drops its fraction. A dialog 301 wide on a
  // desktop 1920 wide starts at 960 - 150 = 810, while halving the difference would give 809.
  EXPECT_EQ(c.left, desk.left + (desk.right - desk.left) / 2 - (c.right - c.left) / 2);
  EXPECT_EQ(c.top, desk.top + (desk.bottom - desk.top) / 2 - (c.bottom - c.top) / 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desk.right - desk.left);
}

}  // namespace
