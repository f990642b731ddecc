// The transitions' pickers and set-up dialog: what each picker offers and returns, and what the
// set-up writes into the record it is given.
#include "platform/maker/fx/transition_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>

#include <functional>
#include <set>
#include <string>

#include "model/effect_records.h"
#include "platform/framework/controls.h"
#include "platform/maker/fx/transitions.h"
#include "tests/support/scripted_user.h"

namespace {

using Picker = void (*)(short*);
struct Family {
  TransitionFamily family;
  Picker pick;
  const char* caption;
  // The full list comes from TransitionFamilyIds; these samples catch a transition that has moved
  // to another family.
  std::vector<int> members;  // some ids it must offer
};
const Family kFamilies[] = {
    {TransitionFamily::kSqueeze, INITTRANSITIONA, "Squeeze Transition", {860, 865, 930, 939, 951, 954, 971}},
    {TransitionFamily::kSimpleWipe, INITTRANSITION, "Simple Wipe Transition", {72, 103, 301, 605, 609, 693}},
    {TransitionFamily::kSlideWipe, INITTRANSITIONC, "Slide Wipe Transition", {501, 571, 881, 899, 913}},
    {TransitionFamily::kPatternWipe, INITTRANSITIOND, "Pattern Wipe Transition", {405, 419, 601, 633, 911, 912}},
};

TEST(TransitionPickers, EachOffersItsFamilyOnceAndReturnsTheChoice) {
  std::set<int> seen;
  for (const Family& f : kFamilies) {
    const std::vector<int> ids = TransitionFamilyIds(f.family);
    for (int id : f.members) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << f.caption << " " << id;
    // The set is shared by all four families, so an id offered by two of them fails as well as one
    // repeated within a picker.
    for (int id : ids) EXPECT_TRUE(seen.insert(id).second) << id << " is offered twice";
    // The list shows the names; OK gives the chosen line's id, Cancel leaves -1.
    for (int answer : {IDOK, IDCANCEL, 0}) {  // 0: a double click on the line
      ScriptedUser user;
      // The template number is the base plus the family's enum value, so the order of the enum and
      // of the dialogs must agree. The handler is registered first because the picker call below
      // does not return until the dialog has closed.
      user.OnDialog(kTransitionPickerTemplate + static_cast<UINT>(f.family), [&](CDialog& dlg) {
        EXPECT_EQ(dlg.GetWindowText(), f.caption);
        CListBox* list = dlg.GetListBox(kPickerList);
        EXPECT_EQ(list->GetCount(), static_cast<int>(ids.size()));
        EXPECT_EQ(list->GetText(0), TransitionString(FindTransitionRow(ids[0])->nameString));
        // The second line is chosen so that a picker which simply returned its first entry would
        // fail.
        list->Choose(1);
        if (answer == 0) {
          // Messages are posted, not sent, so this handler finishes before the dialog acts on
          // them.
          dlg.PostMessage(WM_COMMAND, MakeCommandParam(kPickerList, LBN_DBLCLK), 0);
        } else {
          dlg.PostMessage(WM_COMMAND, answer, 0);
        }
      });
      short id = -1;
      f.pick(&id);
      EXPECT_EQ(id, answer == IDCANCEL ? -1 : ids[1]) << f.caption;
    }
  }
  // Every transition but the effect transition can be picked.
  int count = 0;
  const TransitionRow* rows = TransitionRows(&count);
  // The set now holds the ids of all families. 999 must be missing from it and each other row
  // present.
  for (int i = 0; i < count; ++i) EXPECT_EQ(seen.count(rows[i].id), rows[i].id == 999 ? 0u : 1u) << rows[i].id;
}

// Each line of a picker shows its transition's icon before the name.
TEST(TransitionPickers, EachLineShowsItsIcon) {
  const std::vector<int> ids = TransitionFamilyIds(TransitionFamily::kSqueeze);
  ASSERT_GE(ids.size(), 3u);
  ScriptedUser user;
  user.OnDialog(kTransitionPickerTemplate + static_cast<UINT>(TransitionFamily::kSqueeze), [&](CDialog& dlg) {
    auto* list = qobject_cast<QListWidget*>(dlg.GetListBox(kPickerList)->GetWidget());
    ASSERT_NE(list, nullptr);
    dlg.ShowWindow(SW_SHOW);
    list->resize(300, 200);
    // Without a selection no highlight colour is mixed into the icons, which are compared exactly.
    dlg.GetListBox(kPickerList)->SetCurSel(-1);
    // Lets the list lay out and paint at its new size before the picture is taken.
    QApplication::processEvents();
    const QImage shot = list->viewport()->grab().toImage();
    for (int line = 0; line < 3; ++line) {
      SCOPED_TRACE(ids[static_cast<std::size_t>(line)]);
      const std::vector<BYTE> icon = TransitionIcon(FindTransitionRow(ids[static_cast<std::size_t>(line)])->icon);
      // An icon is 32 x 20 pixels: a 40-byte header, then 20 rows of 32 x 3 = 96 bytes, which need
      // no padding.
      ASSERT_GE(icon.size(), 40u + 20u * 96u);
      const QRect r = list->visualItemRect(list->item(line));
      ASSERT_GE(r.height(), 22);
      int same = 0;
      for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 32; ++x) {
          // The rows are stored bottom first, so display row 0 is stored row 19 and starts at byte
          // 40 + 19 x 96 = 1864.
          const BYTE* bgr = icon.data() + 40 + static_cast<std::size_t>(19 - y) * 96 + 3 * static_cast<std::size_t>(x);
          const QRgb p = shot.pixel(r.left() + 2 + x, r.top() + (r.height() - 20) / 2 + y);
          if (qRed(p) == bgr[2] && qGreen(p) == bgr[1] && qBlue(p) == bgr[0]) ++same;
        }
      }
      // All 640 pixels have to match, so an icon shifted by one pixel or drawn for the wrong line
      // fails.
      EXPECT_EQ(same, 32 * 20);
    }
    dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
  });
  short id = -1;
  INITTRANSITIONA(&id);
  EXPECT_EQ(id, -1);
}

struct NodeDeleter {
  // Frees the node together with the records that the dialog may have added to it.
  void operator()(FilterNode* n) const { FreeFilterList(n); }
};
using NodePtr = std::unique_ptr<FilterNode, NodeDeleter>;

WORD RunWipe(FilterNode* node, short id, const std::function<void(CDialog&)>& step, ScriptedUser& user) {
  user.OnDialog(kWipeSetupTemplate, step);
  // Neither 0 nor 1, so a result the tests accept must have been written by the dialog.
  WORD confirmed = 7;
  // The two times are in milliseconds: 1000 and 3000 appear as 00:00:01:00 and 00:00:03:00 in the
  // dialog.
  INITWIPEDLG(id, 0, node, nullptr, nullptr, &confirmed, 25, 320, 240, 1000, 3000, "V1", "FX", "V2");
  return confirmed;
}

TEST(WipeSetup, EditsTheRecordInPlaceOnOkOnly) {
  NodePtr node(NewTransitionNode(301));  // Circle Open: border, colour, softness, centre
  ScriptedUser user;
  // The answer is prepared beforehand, because the click on the colour button asks for it while
  // the set-up dialog is running.
  user.ChooseColor(RGB(10, 20, 30));
  EXPECT_EQ(RunWipe(node.get(), 301, [](CDialog& dlg) {
    EXPECT_EQ(dlg.GetDlgItemText(kWipeName), "Circle Open");
    EXPECT_EQ(dlg.GetDlgItemText(kWipeFirstLabel), "From: V1");
    EXPECT_EQ(dlg.GetDlgItemText(kWipeFirstLabel + 2), "To: V2");
    EXPECT_EQ(dlg.GetDlgItemText(kWipeStartTime), "Start: 00:00:01:00");
    EXPECT_EQ(dlg.GetDlgItemText(kWipeEndTime), "End: 00:00:03:00");
    EXPECT_EQ(dlg.GetDlgItemText(kWipeBegin), "0");
    EXPECT_EQ(dlg.GetDlgItemText(kWipeEnd), "100");
    TypeText(dlg, kWipeBegin, "20");
    TypeText(dlg, kWipeEnd, "80");
    TypeText(dlg, kWipeBorder, "6");
    TypeText(dlg, kWipeSoftness, "40");
    ClickButton(dlg, kWipeColour);
    ClickButton(dlg, kWipeReverse);
    dlg.PostMessage(WM_COMMAND, IDOK, 0);
  }, user), 1);
  // The set-up works on a pair of records, one for the start of the transition and one for its
  // end. They differ in the percentage in slot 1; border, softness, colour and direction are the
  // same in both.
  const FilterParam* begin = node->paramList;
  const FilterParam* end = begin->next;
  ASSERT_NE(end, nullptr);
  // The first record's extra values repeat both percentages, so they have to agree with slot 1 of
  // the two records.
  EXPECT_EQ(begin->extra->values[8], 20);
  EXPECT_EQ(begin->extra->values[9], 80);
  EXPECT_EQ(begin->shortValues[1], 20);
  EXPECT_EQ(end->shortValues[1], 80);
  for (const FilterParam* p : {begin, end}) {
    EXPECT_EQ(p->shortValues[5], 6);
    EXPECT_EQ(p->shortValues[8], 40);
    EXPECT_EQ(p->longValues[0], RGB(10, 20, 30));
    EXPECT_NE(p->shortValues[13], 0);
  }

  // Cancel after changes: the record stays as it was.
  const std::int16_t border = begin->shortValues[5];
  ScriptedUser again;
  EXPECT_EQ(RunWipe(node.get(), 301, [](CDialog& dlg) {
    TypeText(dlg, kWipeBorder, "30");
    dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
  }, again), 0);
  EXPECT_EQ(node->paramList->shortValues[5], border);
}

TEST(WipeSetup, RefusesOutOfRangeValuesAndGivesABareRecordItsTwoRecords) {
  // The node has an id but no parameter records, so the dialog has to create the pair itself.
  NodePtr node(new FilterNode);
  node->id = 301;
  ScriptedUser user;
  user.ExpectBox("Please enter an integer between 0 and 32.");
  user.OnDialog(kWipeSetupTemplate, [](CDialog& dlg) {
    // One above the limit. OK must bring up the message and leave the dialog open.
    TypeText(dlg, kWipeBorder, "33");
    dlg.PostMessage(WM_COMMAND, IDOK, 0);
  });
  // Runs after the refusal, in the same dialog. 32 is the highest value allowed and must be
  // accepted.
  user.WhenIdle(kWipeSetupTemplate, [](CDialog& dlg) {
    EXPECT_FALSE(dlg.IsEnded());
    TypeText(dlg, kWipeBorder, "32");
    TypeText(dlg, kWipeEnd, "90");
    dlg.PostMessage(WM_COMMAND, IDOK, 0);
  });
  WORD confirmed = 0;
  INITWIPEDLG(301, 0, node.get(), nullptr, nullptr, &confirmed, 30, 320, 240, 0, 1000, "V1", "FX", "V2");
  EXPECT_EQ(confirmed, 1);
  ASSERT_NE(node->paramList, nullptr);
  ASSERT_NE(node->paramList->next, nullptr);
  EXPECT_EQ(node->paramList->shortValues[5], 32);
  // The new end value has to arrive in both places, the first record's extra values and slot 1 of
  // the second record.
  EXPECT_EQ(node->paramList->extra->values[9], 90);
  EXPECT_EQ(node->paramList->next->shortValues[1], 90);
}

}  // namespace
