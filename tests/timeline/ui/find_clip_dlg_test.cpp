// Find Clip: the entries of the timeline's clips, their sorting and the clip picked.
#include "timeline/ui/find_clip_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/event_store.h"
#include "model/timeline_event.h"
#include "platform/framework/controls.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"

namespace {

// Tests the clip finder in three layers: building and sorting its entries, shortening names, and
// running the dialog itself. The fixture places four clips on an eight-track timeline, with
// starts, lengths, tracks and names chosen so that each sort key gives a different order.
// MakeFindClipEntries returns them by start time (b, d, a, c), and the sorting and dialog cases
// are judged against that. The dialog test scripts its clicks before DoModal runs, then compares
// the clip found with the fixture's pointers, which stay owned by the list.
class FindClipTest : public testing::Test {
 protected:
  void SetUp() override {
    list = MakeTestTimeline("VXVAVVVV");
    b = AddTestClip(list, 1, 0, 3000, "/m/b.avi");
    a = AddTestClip(list, 3, 1000, 1500, "/m/a.bmp");
    c = AddTestClip(list, 4, 2000, 9000, "/m/bells.wav");
    d = AddTestClip(list, 7, 500, 700, "/m/z.avi");
  }
  void TearDown() override { FreeEventList(&list); }

  // The entries arrive by value, so sorting here leaves the caller's vector in its start-time
  // order for the next case.
  std::vector<std::string> SortedNames(std::vector<FindClipEntry> entries, int key, bool ascending) {
    SortFindClipEntries(entries, key, ascending);
    std::vector<std::string> names;
    for (const FindClipEntry& e : entries) names.emplace_back(e.name);
    return names;
  }

  TimelineEvent* list = nullptr;
  TimelineEvent *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

TEST_F(FindClipTest, EntriesAndSorting) {
  const std::vector<FindClipEntry> entries = MakeFindClipEntries(list, 30);
  ASSERT_EQ(entries.size(), 4u);
  // Clip a runs from 1000 to 1500 ms, so the line shows its start and then its length: 500 ms is
  // 15 frames at 30 per second. Track 3 is the second V in the track string, and the name is
  // right-aligned in 19 columns.
  EXPECT_EQ(FindClipLine(entries[2]), std::string("00:00:01:00") + "     00:00:00:15" + "          V02" +
                                          std::string(19 - 5, ' ') + "a.bmp");
  EXPECT_STREQ(entries[1].trackText, "V05");  // track 7 is the fifth video track
  struct Case {
    int key;
    bool ascending;
    std::vector<std::string> names;
  };
  // Keys 0 to 3 order by start, length, track and name. For key 1 the lengths are 200, 500, 3000
  // and 7000 ms.
  const Case cases[] = {
      {0, true, {"b.avi", "z.avi", "a.bmp", "bells.wav"}},
      {0, false, {"bells.wav", "a.bmp", "z.avi", "b.avi"}},
      {1, true, {"z.avi", "a.bmp", "b.avi", "bells.wav"}},
      {2, false, {"z.avi", "bells.wav", "a.bmp", "b.avi"}},
      // Names compare by their first byte only: b.avi and bells.wav keep the swapping's order.
      {3, true, {"a.bmp", "b.avi", "bells.wav", "z.avi"}},
      {3, false, {"z.avi", "b.avi", "bells.wav", "a.bmp"}},
  };
  for (const Case& k : cases) EXPECT_EQ(SortedNames(entries, k.key, k.ascending), k.names) << k.key << k.ascending;
}

TEST(FindClipNames, CutAtFifteenBytesOnACharacterBoundary) {
  EXPECT_EQ(ShortClipName("abcdefghijklmnopq.avi"), "abcdefghijklmno");
  // "é" is two bytes; at bytes 14-15 it would be cut in half, so it goes whole.
  EXPECT_EQ(ShortClipName("abcdefghijklmn\xC3\xA9z"), "abcdefghijklmn");
  EXPECT_EQ(ShortClipName("short.avi"), "short.avi");
}

TEST_F(FindClipTest, PicksTheChosenLineByKeyAndDoubleClick) {
  struct Case {
    int sortButton;
    bool reverse;
    int line;
    bool doubleClick;
    char expected;  // a, b, c or d
  };
  const Case cases[] = {
      {316, false, 1, false, 'd'},
      {318, true, 0, true, 'd'},
      {310, false, 0, true, 'a'},
      {317, true, 0, false, 'c'},
  };
  for (const Case& k : cases) {
    ScriptedUser user;
    user.OnDialog(kFindClipTemplate, [&](CDialog& dlg) {
      EXPECT_NE(dlg.IsDlgButtonChecked(316), 0u);
      // OK with no line chosen keeps the dialog open.
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
      ClickButton(dlg, k.sortButton);
      if (k.reverse) ClickButton(dlg, 348);
      dlg.PostMessage(WM_USER + 77, 0, 0);
    });
    // The line is picked in a second, idle step, after the sort clicks, because a line number
    // means nothing until the list has its final order.
    user.WhenIdle(kFindClipTemplate, [&](CDialog& dlg) {
      auto* box = dynamic_cast<CListBox*>(dlg.GetDlgItem(319));
      box->SetCurSel(k.line);
      if (k.doubleClick) {
        dlg.SendMessage(WM_COMMAND, MakeCommandParam(319, LBN_DBLCLK), 0);
      } else {
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
      }
    });
    CFindClipDlg dlg;
    dlg.eventList = list;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    TimelineEvent* const clips[] = {a, b, c, d};
    // The letter becomes an index, 'd' - 'a' = 3, so the array above must stay in the order a, b,
    // c, d.
    EXPECT_EQ(dlg.foundClip, clips[k.expected - 'a']) << k.sortButton << " " << k.line;
  }
}

}  // namespace
