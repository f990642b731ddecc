// The spin button's events, the bitmap button's pictures and click, owner-drawn and
// extended-selection list boxes.
#include <gtest/gtest.h>

#include <QListWidget>
#include <map>

#include "platform/framework/dialog.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/resource_module.h"
#include "platform/framework/special_controls.h"
#include "platform/framework/window_dc.h"
#include "tests/platform/framework/framework_fixtures.h"

namespace {

// Drives a spin button, a bitmap button and list boxes with mouse messages or direct calls, then
// reads recorded events, commands, draw calls or painted pixels. The dialogs come from templates
// built in memory, which decide the control behind each number. Input goes in with SendMessage and
// takes effect at once, while timed repeats, click commands and repaints are read after
// PumpWaitingMessages. The manual clock and the picture source are set up before the controls that
// depend on them.
TEST(VbxEvents, OneNumberPerNameFromC000) {
  const UINT up = AfxRegisterVBXEvent("SPINUP");
  const UINT down = AfxRegisterVBXEvent("SPINDOWN");
  EXPECT_GE(up, 0xC000u);
  EXPECT_GE(down, 0xC000u);
  EXPECT_NE(up, down);
  // A name registered again keeps its number. SpinDialog depends on this, since it registers the
  // same names again to get the numbers it maps.
  EXPECT_EQ(AfxRegisterVBXEvent("SPINUP"), up);
}

// The handlers are mapped in the constructor, so they are in place before Create makes control
// 374. They capture this, so the dialog must stay where it was built while events can arrive.
class SpinDialog : public CDialog {
 public:
  explicit SpinDialog(const DialogTemplate& t) : CDialog(t) {
    MapVbxEvent(374, AfxRegisterVBXEvent("SPINUP"), [this] { events.push_back("up"); });
    MapVbxEvent(374, AfxRegisterVBXEvent("SPINDOWN"), [this] { events.push_back("down"); });
  }
  std::vector<std::string> events;
};

DialogTemplate SpinTemplate() {
  DialogTemplate t;
  t.id = 0x7201;
  t.cx = 80;
  t.cy = 40;
  t.controls = {{373, ControlKind::Edit, "1", 5, 5, 20, 12, 0},
                {374, ControlKind::SpinButton, "", 26, 5, 10, 12, 0},
                {375, ControlKind::HorizontalLine, "", 5, 25, 70, 2, 0}};
  return t;
}

TEST(SpinButton, HalvesFireUpAndDownAndAHoldRepeats) {
  // Declared before the dialog, so the button's repeats run on this clock and it outlives them.
  // Time then passes only through Advance.
  ManualClock clock;
  SpinDialog dlg(SpinTemplate());
  ASSERT_TRUE(dlg.Create());
  CWnd* spin = dlg.GetDlgItem(374);
  ASSERT_NE(dynamic_cast<CSpinButton*>(spin), nullptr);
  RECT r;
  spin->GetClientRect(&r);
  const int midX = r.right / 2;
  // y = 1 lies in the upper half and y = bottom - 1 in the lower one. The events are compared
  // without a pump, so the handlers must run inside SendMessage, and a short press must give
  // exactly one event.
  spin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(midX, 1));
  spin->SendMessage(WM_LBUTTONUP, 0, MakePointParam(midX, 1));
  spin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(midX, r.bottom - 1));
  spin->SendMessage(WM_LBUTTONUP, 0, MakePointParam(midX, r.bottom - 1));
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"up", "down"}));

  // Held for one second: the first repeat at 400 ms, then every 100 ms up to 1000 ms.
  dlg.events.clear();
  spin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(midX, 1));
  // Twenty steps of 50 ms, each with its own pump, so that every due time gets a turn: 400, 500,
  // 600, 700, 800, 900 and 1000 ms make the seven repeats.
  for (int ms = 0; ms < 1000; ms += 50) {
    clocktest::Advance(50);
    PumpWaitingMessages();
  }
  spin->SendMessage(WM_LBUTTONUP, 0, MakePointParam(midX, 1));
  // Waits longer than the 400 ms before a first repeat, so a timer still running after the release
  // would push the count past 8.
  clocktest::Advance(500);
  PumpWaitingMessages();
  EXPECT_EQ(dlg.events.size(), 8u) << "the press and 7 repeats";
  EXPECT_NE(dlg.GetDlgItem(375), nullptr);
  dlg.DestroyWindow();
}

// Test pictures: 10 x 8 bitmaps of one colour each, by name.
bool Picture(ResourceType type, UINT, const char* name, ResourceImage* out) {
  static const std::map<std::string, QRgb> colours = {
      {"UP", qRgb(255, 0, 0)}, {"DOWN", qRgb(0, 255, 0)}, {"DISABLED", qRgb(0, 0, 255)}};
  // The null check has to come before the lookup, because a std::string cannot be made from a null
  // name. Returning false is how "NOPE" makes LoadBitmaps fail.
  if (type != ResourceType::Bitmap || name == nullptr || colours.count(name) == 0) return false;
  out->image = QImage(10, 8, QImage::Format_RGB32);
  out->image.fill(colours.at(name));
  return true;
}

// Splits each command's wParam into the control's id in the low word and the notification code in
// the high word. Returning TRUE marks the command as handled.
class ParentWindow : public CWnd {
 public:
  std::vector<std::pair<int, UINT>> commands;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.emplace_back(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)));
    return TRUE;
  }
};

TEST(BitmapButton, PicturesByStateAndAClickToTheParent) {
  // Has to be in force before LoadBitmaps, which finds its pictures by name through it. The null
  // second argument supplies no strings.
  ScopedResources pictures(Picture, nullptr);
  ParentWindow parent;
  ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 100, 60}, nullptr));
  CBitmapButton button;
  ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, RECT{5, 5, 40, 40}, &parent, 2010));
  EXPECT_FALSE(button.LoadBitmaps("NOPE", "DOWN"));
  ASSERT_TRUE(button.LoadBitmaps("UP", "DOWN", nullptr, "DISABLED"));
  // Shrinks the button from 35 x 35 to the size of the picture, 10 x 8, so that the pixel at (5,
  // 4) used below lies in the middle of it.
  button.SizeToContent();
  RECT r;
  button.GetClientRect(&r);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 8);
  // A change of state shows only once the button has repainted, so the pump has to come before the
  // pixel is read.
  auto shown = [&] {
    PumpWaitingMessages();
    return PixelToColor(button.BackingImage()->pixel(5, 4));
  };
  EXPECT_EQ(shown(), RGB(255, 0, 0));
  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(5, 4));
  EXPECT_EQ(shown(), RGB(0, 255, 0));
  // Dragged off, it pops up and the release there sends nothing.
  button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(50, 4));
  EXPECT_EQ(shown(), RGB(255, 0, 0));
  button.SendMessage(WM_LBUTTONUP, 0, MakePointParam(50, 4));
  PumpWaitingMessages();
  EXPECT_TRUE(parent.commands.empty());
  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(5, 4));
  button.SendMessage(WM_LBUTTONUP, 0, MakePointParam(5, 4));
  PumpWaitingMessages();
  // The list was not cleared after the release outside, so a single entry also confirms that the
  // earlier drag sent nothing.
  EXPECT_EQ(parent.commands, (std::vector<std::pair<int, UINT>>{{2010, BN_CLICKED}}));
  button.EnableWindow(FALSE);
  EXPECT_EQ(shown(), RGB(0, 0, 255));
  // Without a disabled picture the up one shows.
  ASSERT_TRUE(button.LoadBitmaps("UP", "DOWN"));
  // The button is still disabled here. The second load replaces the whole set, so the earlier blue
  // picture must not linger.
  EXPECT_EQ(shown(), RGB(255, 0, 0));
}

// An owner-drawn list that records its DrawItem calls and fills selected items black.
class DrawnList : public CListBox {
 public:
  // Holds copies of the fields, so the records stay usable after DrawItem has returned.
  struct Call {
    UINT item, action, state;
  };
  std::vector<Call> calls;
  void DrawItem(LPDRAWITEMSTRUCT d) override {
    calls.push_back({d->itemID, d->itemAction, d->itemState});
    d->hDC->FillSolidRect(&d->rcItem, (d->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : RGB(255, 255, 255));
  }
  void MeasureItem(LPMEASUREITEMSTRUCT m) override { m->itemHeight = 20; }
};

// The flags go to list box 500 and are the only difference between the owner-drawn and the
// extended-selection dialog.
DialogTemplate ListTemplate(UINT flags) {
  DialogTemplate t;
  t.id = 0x7202;
  t.cx = 120;
  t.cy = 120;
  t.controls = {{500, ControlKind::ListBox, "", 5, 5, 100, 100, flags}};
  return t;
}

TEST(OwnerDrawList, DrawItemPerVisibleItemWithTheSelectionState) {
  CDialog dlg(ListTemplate(kControlOwnerDraw));
  ASSERT_TRUE(dlg.Create());
  DrawnList list;
  // Attaches the DrawnList to the control the dialog has already made, so GetListBox now returns
  // this very object. With no control 501 in the template, the same call fails.
  ASSERT_TRUE(list.SubclassDlgItem(500, &dlg));
  EXPECT_EQ(dlg.GetListBox(500), &list);
  EXPECT_FALSE(DrawnList().SubclassDlgItem(501, &dlg));
  for (int i = 0; i < 3; ++i) list.AddString("item " + std::to_string(i));
  list.SetItemData(1, 77);
  list.SetCurSel(1);
  auto* view = qobject_cast<QListWidget*>(list.GetWidget());
  ASSERT_NE(view, nullptr);
  // Three items of 20 pixels need 60, so this size leaves all of them visible and each must be
  // drawn.
  view->resize(200, 200);
  list.calls.clear();
  // The grab paints the viewport at once, so the calls can be counted without a pump. They were
  // cleared just before, which leaves only this paint.
  QImage shot = view->viewport()->grab().toImage();
  ASSERT_EQ(list.calls.size(), 3u);
  for (const auto& c : list.calls) {
    EXPECT_EQ((c.state & ODS_SELECTED) != 0, c.item == 1) << c.item;
  }
  EXPECT_EQ(view->visualItemRect(view->item(1)).height(), 20) << "MeasureItem's height";
  EXPECT_EQ(QColor(shot.pixel(10, view->visualItemRect(view->item(1)).center().y())), QColor(0, 0, 0));

  // A change of selection redraws the two items with ODA_SELECT.
  list.SetCurSel(2);
  // Cleared after the selection moved and before the paint, so ODA_SELECT must be carried over to
  // the next draw. Item 1 loses the selection and item 2 gains it, hence two.
  list.calls.clear();
  view->viewport()->grab();
  int selects = 0;
  for (const auto& c : list.calls) selects += c.action == ODA_SELECT ? 1 : 0;
  EXPECT_EQ(selects, 2);
  dlg.DestroyWindow();
}

TEST(ExtendedSelectionList, SeveralEntriesSelected) {
  CDialog dlg(ListTemplate(kControlExtendedSel));
  ASSERT_TRUE(dlg.Create());
  CListBox* list = dlg.GetListBox(500);
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 5; ++i) list->AddString(std::to_string(i));
  list->SetSel(1);
  list->SetSel(3);
  list->SetSel(4);
  // Takes entry 4 out again and leaves the others alone, so 1 and 3 remain.
  list->SetSel(4, FALSE);
  EXPECT_EQ(list->GetSelCount(), 2);
  EXPECT_EQ(list->GetSel(1), 1);
  EXPECT_EQ(list->GetSel(2), 0);
  EXPECT_EQ(list->GetSel(9), LB_ERR);
  int items[4] = {-1, -1, -1, -1};
  EXPECT_EQ(list->GetSelItems(4, items), 2);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[1], 3);
  // The first argument limits how many indexes are written. With room for one, the result is 1
  // although two entries are selected.
  EXPECT_EQ(list->GetSelItems(1, items), 1);
  // Index -1 stands for all entries: it selects all five here and clears them in the next call.
  list->SetSel(-1);
  EXPECT_EQ(list->GetSelCount(), 5);
  list->SetSel(-1, FALSE);
  EXPECT_EQ(list->GetSelCount(), 0);
  dlg.DestroyWindow();
}

}  // namespace
