/*
 * Runs the options dialog with scripted input and checks what ends up in the effect node. A test
 * registers a handler, INITWIDEDLG opens the dialog and the handler works its controls; afterwards
 * the test reads the result word and the parameter records hanging from the node. Rows gives a
 * sheet's values in dialog order, and a control's id is a base id plus that row. An accepted
 * dialog fills the node's records, which the test frees, while a cancelled one leaves a new node
 * without any.
 */
#include "render/effect_options_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/effect_records.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/scroll_bars.h"
#include "platform/framework/special_controls.h"
#include "platform/maker/fx/effects.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads a slot from the array that its kind selects. A point value without a point set reads as 0,
// so a default of 0 passes even when no set was allocated.
long long Value(const FilterParam* p, const EffectSlot& s) {
  switch (s.kind) {
    case SlotKind::kShort: return p->shortValues[s.slot];
    case SlotKind::kLong: return p->longValues[s.slot];
    case SlotKind::kPoint: return p->pointSet != nullptr ? p->pointSet->values[s.slot] : 0;
  }
  return 0;
}

// The rows of the dialog: the sheet's values but the on switch.
std::vector<EffectSlot> Rows(const EffectSheet& sheet) {
  std::vector<EffectSlot> v;
  // Short slot 0 has no row of its own. The others keep the sheet's order, and their index here is
  // the row added to the control ids, so dropping or reordering a row shifts the ids after it.
  for (int i = 0; i < sheet.slotCount; ++i)
    if (!(sheet.slots[i].kind == SlotKind::kShort && sheet.slots[i].slot == 0)) v.push_back(sheet.slots[i]);
  return v;
}

std::vector<const EffectSheet*> AllSheets() {
  int count = 0;
  const EffectSheet* sheets = EffectSheets(&count);
  std::vector<const EffectSheet*> v;
  for (int i = 0; i < count; ++i) v.push_back(&sheets[i]);
  // The trailing effect's sheet is not part of the array and has to be added by hand.
  v.push_back(TrailingEffectSheet());
  return v;
}

TEST(WideOptionsDialog, NewNodeTakesTheDefaultsOnEverySheet) {
  for (const EffectSheet* sheet : AllSheets()) {
    SCOPED_TRACE(sheet->code);
    FilterNode node;
    node.id = sheet->code;
    WORD result = 0;
    ScriptedUser user;
    // Registered before INITWIDEDLG, since the handler has to be in place when the dialog opens.
    user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) { ClickButton(d, IDOK); });
    INITWIDEDLG(nullptr, nullptr, sheet->code, &node, &result, nullptr, 320, 240, 15);
    EXPECT_EQ(result, 1);
    ASSERT_NE(node.paramList, nullptr);
    // The on switch has no row, so accepting the dialog has to set it.
    EXPECT_EQ(node.paramList->shortValues[0], 1);
    EXPECT_EQ(node.paramList->next, nullptr);
    for (const EffectSlot& s : Rows(*sheet)) EXPECT_EQ(Value(node.paramList, s), s.fallback) << s.label;
    // The node lives on the stack, so only its contents are freed.
    FreeFilterNodeContents(&node);
  }
}

TEST(WideOptionsDialog, RangesCancelAndTheEndRecord) {
  const EffectSheet* sheet = FindEffectSheet(1307);  // direction 0..7, offset 1..8, amount 0..1000
  ASSERT_NE(sheet, nullptr);
  const auto rows = Rows(*sheet);
  int offsetRow = -1;
  // Control ids follow the row, not the slot number, so the row is searched for.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].slot == 2) offsetRow = static_cast<int>(i);
  ASSERT_GE(offsetRow, 0);
  FilterNode node;
  node.id = 1307;
  // Starts at 7 so that the 0 after Cancel shows the dialog wrote the result.
  WORD result = 7;
  {
    ScriptedUser user;
    user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
      TypeText(d, kWideOptionsStart + offsetRow, "3");
      ClickButton(d, IDCANCEL);
    });
    INITWIDEDLG(nullptr, nullptr, 1307, &node, &result, nullptr, 0, 0, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(node.paramList, nullptr);
  }
  ScriptedUser user;
  // Announced beforehand, because the 9 typed below lies outside 1 to 8 and brings up this
  // message.
  user.messages().Expect("Enter a number from 1 to 8.");
  user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Emboss");
    TypeText(d, kWideOptionsStart + offsetRow, "9");
    ClickButton(d, IDOK);
    PumpWaitingMessages();
    // A refused value keeps the dialog open, so the same handler can correct the field and carry
    // on.
    EXPECT_FALSE(d.IsEnded());
    TypeText(d, kWideOptionsStart + offsetRow, "3");
    // Turns on the second column, whose values go into a record of their own; the click is
    // processed before the end field is filled.
    ClickButton(d, kWideOptionsVary);
    PumpWaitingMessages();
    TypeText(d, kWideOptionsEnd + offsetRow, "6");
    ClickButton(d, IDOK);
  });
  INITWIDEDLG(nullptr, nullptr, 1307, &node, &result, nullptr, 0, 0, 0);
  EXPECT_EQ(result, 1);
  ASSERT_NE(node.paramList, nullptr);
  // The start value stays in the first record, and the end value sits in the next one, linked both
  // ways.
  ASSERT_NE(node.paramList->next, nullptr);
  EXPECT_EQ(node.paramList->shortValues[2], 3);
  EXPECT_EQ(node.paramList->next->shortValues[2], 6);
  EXPECT_EQ(node.paramList->next->prev, node.paramList);
  // Again without "Vary over the clip": the end record goes.
  ScriptedUser again;
  again.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(kWideOptionsEnd + offsetRow), "6");
    // The second record makes the dialog open with the option on and 6 in the end field, so one
    // click turns it off.
    ClickButton(d, kWideOptionsVary);
    PumpWaitingMessages();
    ClickButton(d, IDOK);
  });
  INITWIDEDLG(nullptr, nullptr, 1307, &node, &result, nullptr, 0, 0, 0);
  EXPECT_EQ(node.paramList->next, nullptr);
  EXPECT_EQ(node.paramList->shortValues[2], 3);
  FreeFilterNodeContents(&node);
}

// Row of a slot in the dialog.
int RowOf(const EffectSheet& sheet, int slot) {
  const auto rows = Rows(sheet);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].kind == SlotKind::kShort && rows[i].slot == slot) return static_cast<int>(i);
  return -1;
}

TEST(WideOptionsDialog, EveryChoiceNamesEachOfItsValues) {
  for (const EffectSheet* sheet : AllSheets()) {
    for (const EffectSlot& s : Rows(*sheet)) {
      if (s.items == nullptr) continue;
      SCOPED_TRACE(std::to_string(sheet->code) + " " + s.label);
      const std::string items = s.items;
      // Bars separate the names, so a range needs one bar fewer than it has values: 0 to 7 has
      // eight names and seven bars. The checks below rule out blank names in the middle and at
      // both ends.
      EXPECT_EQ(std::count(items.begin(), items.end(), '|'), s.high - s.low);
      EXPECT_EQ(items.find("||"), std::string::npos);
      EXPECT_NE(items.front(), '|');
      EXPECT_NE(items.back(), '|');
    }
  }
}

TEST(WideOptionsDialog, ChoicesArrowsAndTheSlider) {
  const EffectSheet* sheet = FindEffectSheet(1307);  // direction a choice 0..7 (default 7), offset 1..8
  ASSERT_NE(sheet, nullptr);
  const int directionRow = RowOf(*sheet, 1), offsetRow = RowOf(*sheet, 2);
  ASSERT_GE(directionRow, 0);
  ASSERT_GE(offsetRow, 0);
  // These are registered messages, so their numbers are known only at run time.
  const UINT up = AfxRegisterVBXEvent("SPINUP"), down = AfxRegisterVBXEvent("SPINDOWN");
  FilterNode node;
  node.id = 1307;
  WORD result = 0;
  {
    ScriptedUser user;
    user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
      CComboBox* direction = d.GetComboBox(kWideOptionsStart + directionRow);
      ASSERT_NE(direction, nullptr);
      EXPECT_EQ(direction->GetCount(), 8);
      EXPECT_EQ(direction->GetCurSel(), 7);
      EXPECT_EQ(direction->GetLBText(7), "Up and left");
      direction->Choose(2);
      // The arrows step within the range.
      TypeText(d, kWideOptionsStart + offsetRow, "8");
      CWnd* spin = d.GetDlgItem(kWideOptionsSpin + offsetRow);
      ASSERT_NE(spin, nullptr);
      // 8 is the top of the range, so the step up changes nothing; the two steps down then lead
      // through 7 to 6.
      d.SendMessage(up, static_cast<WPARAM>(kWideOptionsSpin + offsetRow), reinterpret_cast<LPARAM>(spin));
      EXPECT_EQ(d.GetDlgItemText(kWideOptionsStart + offsetRow), "8");
      d.SendMessage(down, static_cast<WPARAM>(kWideOptionsSpin + offsetRow), reinterpret_cast<LPARAM>(spin));
      d.SendMessage(down, static_cast<WPARAM>(kWideOptionsSpin + offsetRow), reinterpret_cast<LPARAM>(spin));
      EXPECT_EQ(d.GetDlgItemText(kWideOptionsStart + offsetRow), "6");
      // The slider and the position field follow each other, held to 0..100.
      auto* slider = dynamic_cast<CScrollBar*>(d.GetDlgItem(kWideOptionsSlider));
      ASSERT_NE(slider, nullptr);
      // Packs the scroll code and position into one parameter as WM_HSCROLL does; the position
      // matters only for the thumb codes.
      const auto scroll = [&](UINT code, int pos) {
        d.SendMessage(WM_HSCROLL, MAKELONG(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(slider));
      };
      // One page step and one line step together reach 11. The thumb position 150 is held to 100,
      // and a line back from there gives 99.
      scroll(SB_PAGEDOWN, 0);
      scroll(SB_LINEDOWN, 0);
      EXPECT_EQ(d.GetDlgItemText(kWideOptionsPosition), "11");
      scroll(SB_THUMBPOSITION, 150);
      EXPECT_EQ(d.GetDlgItemText(kWideOptionsPosition), "100");
      scroll(SB_LINEUP, 0);
      EXPECT_EQ(slider->GetScrollPos(), 99);
      // Now the other direction: typing in the field has to move the slider once the waiting
      // messages are handled.
      TypeText(d, kWideOptionsPosition, "35");
      PumpWaitingMessages();
      EXPECT_EQ(slider->GetScrollPos(), 35);
      ClickButton(d, IDOK);
    });
    INITWIDEDLG(nullptr, nullptr, 1307, &node, &result, nullptr, 0, 0, 0);
  }
  ASSERT_EQ(result, 1);
  // The range starts at 0, so the list index 2 is also the stored value.
  EXPECT_EQ(node.paramList->shortValues[1], 2);
  EXPECT_EQ(node.paramList->shortValues[2], 6);
  // A stored value that is no choice shows none and stays.
  node.paramList->shortValues[1] = 40;
  ScriptedUser user;
  user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
    // -1 means no selection. Pressing OK in this state must neither store -1 nor fall back to the
    // default 7.
    EXPECT_EQ(d.GetComboBox(kWideOptionsStart + directionRow)->GetCurSel(), -1);
    ClickButton(d, IDOK);
  });
  INITWIDEDLG(nullptr, nullptr, 1307, &node, &result, nullptr, 0, 0, 0);
  EXPECT_EQ(node.paramList->shortValues[1], 40);
  FreeFilterNodeContents(&node);
}

TEST(WideOptionsDialog, TrailingEffectStartsAtFade) {
  FilterNode node;
  node.id = kEffectTrailing;
  WORD result = 0;
  ScriptedUser user;
  user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Trailing Effects");
    ClickButton(d, IDOK);
  });
  INITWIDEDLG(nullptr, nullptr, kEffectTrailing, &node, &result, nullptr, 0, 0, 0);
  ASSERT_NE(node.paramList, nullptr);
  EXPECT_EQ(node.paramList->shortValues[9], 1);
  EXPECT_EQ(node.paramList->shortValues[2], 10);
  EXPECT_EQ(node.paramList->shortValues[7], 50);
  FreeFilterNodeContents(&node);
}

TEST(WideOptionsDialog, ConvolutionGridAndToneLevels) {
  FilterNode conv;
  conv.id = 1309;
  WORD result = 0;
  {
    ScriptedUser user;
    user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
      // The grid is 5 x 5, so cell 12 (2 x 5 + 2) is its centre.
      EXPECT_EQ(d.GetDlgItemText(kWideOptionsMatrix + 12), "1");
      // Fills the cells with -12 to 12, so each differs, negative numbers are covered and two
      // swapped cells would show.
      for (int i = 0; i < 25; ++i) TypeText(d, kWideOptionsMatrix + i, std::to_string(i - 12));
      ClickButton(d, IDOK);
    });
    INITWIDEDLG(nullptr, nullptr, 1309, &conv, &result, nullptr, 0, 0, 0);
  }
  EXPECT_EQ(result, 1);
  ASSERT_NE(conv.paramList->pointSet, nullptr);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(conv.paramList->pointSet->values[i], i - 12) << i;
  FreeFilterNodeContents(&conv);

  FilterNode tone;
  tone.id = 1201;
  ScriptedUser user;
  user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
    // Red: inputs 50..150, gamma 1, outputs 10..210. Master: gamma 2.
    TypeText(d, kWideOptionsTone + 0, "50");
    TypeText(d, kWideOptionsTone + 1, "150");
    TypeText(d, kWideOptionsTone + 3, "10");
    TypeText(d, kWideOptionsTone + 4, "210");
    TypeText(d, kWideOptionsTone + 15 + 2, "200");
    PumpWaitingMessages();
    ClickButton(d, IDOK);
  });
  INITWIDEDLG(nullptr, nullptr, 1201, &tone, &result, nullptr, 0, 0, 0);
  ASSERT_NE(tone.paramList->extra, nullptr);
  const FilterParamExtra& x = *tone.paramList->extra;
  ASSERT_NE(x.redTable, nullptr);
  EXPECT_EQ(x.greenTable, nullptr);  // not edited: left as it was
  EXPECT_EQ(x.blueTable, nullptr);
  ASSERT_NE(x.masterTable, nullptr);
  // Inputs up to 50 give the lower output 10 and those from 150 the upper 210. Between them the
  // curve is straight at gamma 1: input 100 is halfway, so 10 + 200 / 2 = 110.
  EXPECT_EQ(x.redTable->levels[0], 10);
  EXPECT_EQ(x.redTable->levels[50], 10);
  EXPECT_EQ(x.redTable->levels[100], 110);
  EXPECT_EQ(x.redTable->levels[150], 210);
  EXPECT_EQ(x.redTable->levels[255], 210);
  EXPECT_EQ(x.masterTable->levels[64], 128);  // sqrt(64 / 255) x 255 = 127.7
  EXPECT_EQ(x.masterTable->levels[255], 255);
  FreeFilterNodeContents(&tone);
}

TEST(WideOptionsDialog, PicturePathAndTitleText) {
  TempDir dir;
  // Two bytes are enough here, as the test is about the stored path and not the picture.
  const std::string picture = dir.write("texture.bmp", "BM");
  FilterNode node;
  node.id = 3172;  // Texturize
  WORD result = 0;
  {
    ScriptedUser user;
    // Sets the answer of the file dialog before the browse button opens it.
    user.ChooseFile(picture);
    user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
      ClickButton(d, kWideOptionsBrowse);
      PumpWaitingMessages();
      EXPECT_EQ(d.GetDlgItemText(kWideOptionsPath), picture);
      ClickButton(d, IDOK);
    });
    INITWIDEDLG(nullptr, nullptr, 3172, &node, &result, nullptr, 0, 0, 0);
  }
  ASSERT_EQ(result, 1);
  EXPECT_EQ(FullPathOf(node.paramList->fullPath1, node.paramList->path1, kFilterPathBytes), picture);
  FreeFilterNodeContents(&node);

  FilterNode title;
  title.id = 1552;
  ScriptedUser user;
  user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
    TypeText(d, kWideOptionsTitle, std::string(200, 'T'));
    ClickButton(d, IDOK);
  });
  INITWIDEDLG(nullptr, nullptr, 1552, &title, &result, nullptr, 0, 0, 0);
  ASSERT_NE(title.paramList, nullptr);
  // The title is kept in path1. Of the 200 typed characters 126 remain, and the terminator must
  // follow them for this comparison to hold.
  EXPECT_EQ(std::string(title.paramList->path1), std::string(126, 'T'));
  FreeFilterNodeContents(&title);
}

}  // namespace
