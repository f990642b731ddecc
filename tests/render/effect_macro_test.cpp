/*
 * Checks the effect table, edits on effect chains, the macro file format and the rules that refuse
 * a macro on a track. Chain and Wizard build input lists from plain codes, while Codes and
 * ListBytes turn a list back into values that can be compared. Trimming and loading hand back
 * lists separate from their input, so each goes into its own List and is freed on its own.
 */
#include "render/effect_macro.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "model/effect_records.h"
#include "model/tle_effects.h"
#include "platform/maker/fx/effects.h"
#include "render/effect_list_edit.h"
#include "render/effect_options_dialogs.h"
#include "render/effect_table.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using rendertest::Effect;

// Lets a List free its whole chain when it goes out of scope, also when a failed ASSERT leaves the
// test early.
struct ListDeleter {
  void operator()(FilterNode* n) const { FreeFilterList(n); }
};
using List = std::unique_ptr<FilterNode, ListDeleter>;

// A chain of nodes of the codes, in order.
FilterNode* Chain(const std::vector<int>& codes) {
  FilterNode* head = nullptr;
  // Points at the link to fill next, at first head itself, so the first node needs no special case
  // and an empty list of codes returns null.
  FilterNode** tail = &head;
  for (int code : codes) {
    *tail = Effect(static_cast<std::int16_t>(code));
    tail = &(*tail)->next;
  }
  return head;
}

std::vector<int> Codes(const FilterNode* n) {
  std::vector<int> v;
  for (; n != nullptr; n = n->next) v.push_back(n->id);
  return v;
}

std::string ListBytes(const FilterNode* list) {
  TleStringWriter w;
  // EXPECT does not stop the test, so after a failed save the caller gets whatever bytes were
  // written.
  EXPECT_EQ(SaveFilterList(w, list), 1);
  return w.bytes;
}

TEST(EffectTable, RowsNamesAndSheets) {
  const auto rows = EffectDescTable();
  ASSERT_EQ(rows.size(), 57u);
  std::set<int> codes;
  int previous = 0;
  for (const EffectDesc& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_TRUE(codes.insert(row.code).second);
    const bool blur = row.code >= 1900 && row.code <= 1903;
    if (blur && row.code != 1900) {
      // Codes 1901 to 1903 must carry this one name id; code 1900 goes through the ordinary check
      // below like other rows.
      EXPECT_EQ(row.nameId, 61325);
    } else {
      // A name takes an odd id and its description the even id after it, so ids rise along the
      // table and the last name is 61411, just below 61412.
      EXPECT_EQ(row.nameId % 2, 1);
      EXPECT_GT(row.nameId, previous);
    }
    previous = row.nameId;
    EXPECT_EQ(row.descriptionId, row.nameId + 1);
    EXPECT_FALSE(EffectName(row).empty());
    EXPECT_FALSE(EffectDescription(row).empty());
    const bool animation = row.optionsKind == kOptionsScreenAnimation || row.optionsKind == kOptionsCelAnimation;
    EXPECT_EQ(animation, row.code == 1510 || row.code == 1520);
    const EffectSheet* sheet = FindEffectSheet(row.code);
    // Stops here on a missing sheet, because the loop below reads through the pointer.
    ASSERT_NE(sheet, nullptr);
    for (int i = 0; i < sheet->slotCount; ++i) EXPECT_NE(sheet->slots[i].label, nullptr);
  }
  const EffectSheet* trailing = TrailingEffectSheet();
  ASSERT_EQ(trailing->code, 9000);
  for (int i = 0; i < trailing->slotCount; ++i) EXPECT_NE(trailing->slots[i].label, nullptr);
  EXPECT_EQ(rows.front().nameId, 61305);
  EXPECT_EQ(rows.back().descriptionId, 61412);
  EXPECT_EQ(FindEffectByName("Blur")->code, 1900);
  EXPECT_EQ(FindEffectByName("Emboss")->code, 1307);
  // Lookup by name is case-sensitive.
  EXPECT_EQ(FindEffectByName("emboss"), nullptr);
  // The trailing effect has a sheet of its own but no row in the table, so a lookup by code finds
  // nothing.
  EXPECT_EQ(FindEffectByCode(9000), nullptr);
  std::vector<std::string> listed;
  for (const EffectDesc& row : rows)
    if (IsListedBuiltInEffect(row.code)) listed.push_back(EffectName(row));
  EXPECT_EQ(listed, (std::vector<std::string>{"Cut-out", "Pan-Zoom", "Emboss", "Hue/Saturation", "Brightness/Contrast",
                                              "Color To Gray", "Flip", "Kaleidoscope", "Old Movie", "Star Highlight"}));
}

// A 999 transition whose first record counts `count` effects, then the codes.
FilterNode* Wizard(int count, const std::vector<int>& codes) {
  FilterNode* head = Effect(999, Chain(codes));
  // The count is stored without comparing it to the codes, which lets the cases below use 40 or -3
  // with a single effect.
  head->paramList->shortValues[2] = static_cast<std::int16_t>(count);
  return head;
}

TEST(EffectListEdit, ShownNodesAndPositions) {
  struct Case {
    const char* label;
    FilterNode* list;
    int opener;
    std::vector<int> shown;
  };
  // Opener 1 shows the effects the 999 record counts, opener 0 those after them. With a count of
  // 2, the codes 1101, 1111, 1207, 9000 split into 1101 and 1111 for opener 1 and 1207 for opener
  // 0; the leading transition and the trailing 9000 show in neither. A count beyond the chain ends
  // with the chain, and a negative one shows nothing.
  const std::vector<Case> cases = {
      {"plain", Chain({1307, 1950, 3100}), 0, {1307, 1950, 3100}},
      {"trailing effect", Chain({1307, 9000}), 0, {1307}},
      {"transition", Chain({5, 1307}), 0, {1307}},
      {"wizard as effects", Wizard(2, {1101, 1111, 1207, 9000}), 0, {1207}},
      {"wizard", Wizard(2, {1101, 1111, 1207, 9000}), 1, {1101, 1111}},
      {"count beyond the nodes", Wizard(40, {1101}), 1, {1101}},
      {"negative count", Wizard(-3, {1101}), 1, {}},
      {"empty", nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The case holds a raw pointer and gives up ownership here, so the table can be walked only
    // once.
    List list(c.list);
    List shown(TrimForDisplay(list.get(), c.opener));
    EXPECT_EQ(Codes(shown.get()), c.shown);
    ASSERT_EQ(ShownNodeCount(list.get(), c.opener), static_cast<int>(c.shown.size()));
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      const ListPosition p = FindListPosition(list.get(), c.opener, static_cast<int>(i));
      ASSERT_NE(p.node, nullptr);
      EXPECT_EQ(p.node->id, c.shown[i]);
      // The index counts shown nodes, but the result lies in the full list. In the transition
      // case, position 0 is 1307 and its previous node is the hidden 5; previous is null only at
      // the head.
      EXPECT_EQ(p.previous == nullptr, p.node == list.get());
      if (p.previous != nullptr) {
        EXPECT_EQ(p.previous->next, p.node);
      }
    }
  }
}

TEST(EffectListEdit, WizardInsertAndRemoveKeepTheCount) {
  List list(Wizard(2, {1101, 1111, 1207, 9000}));
  InsertAtListPosition(reinterpret_cast<FilterNode**>(&list), 1, 2, Chain({1307}));
  // The insert links nodes and leaves the count alone. Without this step the count would stay 2
  // and 1307, now third, would fall outside the wizard's part.
  AdjustWizardCount(list.get(), 1, +1);
  EXPECT_EQ(Codes(list.get()), (std::vector<int>{999, 1101, 1111, 1307, 1207, 9000}));
  EXPECT_EQ(WizardCount(list.get()), 3);
  // Unlike the display list, the dialog list keeps the 999 node in front; both drop what lies past
  // the count.
  List dialog(TrimForDialog(list.get(), 1));
  EXPECT_EQ(Codes(dialog.get()), (std::vector<int>{999, 1101, 1111, 1307}));
  // Removal takes the address of the head, so the chain leaves its owner for the call and goes
  // back through reset. Position 0 is 1101, not the 999 node.
  FilterNode* head = list.release();
  EXPECT_TRUE(RemoveAtListPosition(&head, 1, 0));
  AdjustWizardCount(head, 1, -1);
  list.reset(head);
  EXPECT_EQ(Codes(list.get()), (std::vector<int>{999, 1111, 1307, 1207, 9000}));
  EXPECT_EQ(WizardCount(list.get()), 2);
  AdjustWizardCount(list.get(), 0, +1);  // only the wizard counts
  EXPECT_EQ(WizardCount(list.get()), 2);
  // A 999 node without records counts nothing and is never changed.
  List bare(Chain({999, 1101}));
  FreeFilterParamContents(bare->paramList);
  delete bare->paramList;
  // Cleared so that freeing the chain does not reach the deleted record again.
  bare->paramList = nullptr;
  AdjustWizardCount(bare.get(), 1, +1);
  EXPECT_EQ(WizardCount(bare.get()), 0);
  EXPECT_EQ(ShownNodeCount(bare.get(), 1), 0);
}

TEST(EffectMacro, SavedFileHasTheHeaderAndLoadsBack) {
  TempDir dir;
  List list(Chain({5, 1307, 3100, 9000}));
  List shown(TrimForDisplay(list.get(), 0));
  const std::string path = dir.file("look.flt");
  ASSERT_TRUE(SaveEffectMacroFile(path, "Warm look", shown.get()));
  const std::string bytes = ReadFileBytes(path);
  // The length of 10 is given because the literal holds zero bytes and would otherwise end after
  // NF. The title starts at byte 10 and zeros fill the rest up to 110.
  std::string header = std::string("NF\0\0\0\0\x6e\0\0\0", 10) + "Warm look";
  header.resize(110, '\0');
  ASSERT_GE(bytes.size(), 110u);
  EXPECT_EQ(bytes.substr(0, 110), header);
  EXPECT_EQ(bytes.substr(110), ListBytes(shown.get()));
  EXPECT_EQ(EffectMacroTitle(bytes), "Warm look");
  FilterNode* loaded = nullptr;
  ASSERT_EQ(LoadEffectMacroFile(path, &loaded), MacroLoad::kLoaded);
  List back(loaded);
  EXPECT_EQ(Codes(back.get()), (std::vector<int>{1307, 3100}));
  EXPECT_EQ(ListBytes(back.get()), ListBytes(shown.get()));
  EXPECT_TRUE(PlainFilesIn(dir.path()) == std::vector<std::string>{"look.flt"});
}

TEST(EffectMacro, TitleIsCutWholeCharacters) {
  const std::string title = std::string(78, 'a') + "\xc3\xa9" + "b";  // é straddles byte 79
  const std::string h = EffectMacroHeader(title);
  // The title holds at most 79 bytes. The two-byte character would need bytes 79 and 80, so it is
  // dropped whole and 78 remain; single-byte letters use all 79.
  EXPECT_EQ(EffectMacroTitle(h), std::string(78, 'a'));
  EXPECT_EQ(EffectMacroTitle(EffectMacroHeader(std::string(100, 'x'))), std::string(79, 'x'));
}

TEST(EffectMacro, BareListsLoadFromTheirFirstByte) {
  List one(Chain({1307}));
  FreeFilterParamContents(one->paramList);
  delete one->paramList;
  one->paramList = nullptr;
  List three(Chain({1307, 3100, 1111}));
  for (const FilterNode* list : {static_cast<const FilterNode*>(one.get()), static_cast<const FilterNode*>(three.get())}) {
    const std::string bytes = ListBytes(list);
    SCOPED_TRACE(bytes.size());
    FilterNode* loaded = nullptr;
    ASSERT_EQ(ParseEffectMacro(bytes, &loaded), MacroLoad::kLoaded);
    List back(loaded);
    EXPECT_EQ(Codes(back.get()), Codes(list));
  }
  // This list is shorter than a header, so the parser has to recognise a bare list without first
  // asking for 110 bytes.
  EXPECT_LT(ListBytes(one.get()).size(), kEffectMacroHeaderBytes);
}

TEST(EffectMacro, DamagedOrMissingFilesLoadNothing) {
  TempDir dir;
  // Starts as a non-null value, so the null check shows that a failed load clears the pointer.
  FilterNode* loaded = reinterpret_cast<FilterNode*>(1);
  EXPECT_EQ(LoadEffectMacroFile(dir.file("none.flt"), &loaded), MacroLoad::kCannotOpen);
  EXPECT_EQ(loaded, nullptr);
  List list(Chain({1307, 3100}));
  TleStringWriter w;
  ASSERT_EQ(WriteEffectMacro(w, "t", list.get()), 1);
  // The cuts fall inside the header, five bytes into the list, and 30 bytes before its end.
  for (std::size_t cut : {std::size_t{20}, std::size_t{115}, w.bytes.size() - 30}) {
    EXPECT_EQ(ParseEffectMacro(w.bytes.substr(0, cut), &loaded), MacroLoad::kDamaged) << cut;
    EXPECT_EQ(loaded, nullptr);
  }
}

TEST(EffectMacro, RefusalsByTrackAndContents) {
  struct Case {
    const char* label;
    std::vector<int> loaded;
    std::vector<int> working;
    int track;
    int opener;
    UINT refusal;
  };
  // Zero means no refusal. 61417 depends on the track, while 61416 and 61418 come from the loaded
  // and working lists together. The last case shows that a key in the working list alone does not
  // refuse a plain effect.
  const std::vector<Case> cases = {
      {"trailing effect", {1307, 9000}, {}, 4, 0, 61415},
      {"two keys", {1550}, {1550}, 4, 0, 61416},
      {"animation on track 1", {1510}, {}, 1, 0, 61417},
      {"transparency on track 3", {1500}, {}, 3, 1, 61417},
      {"gradient on track 2", {4020}, {}, 2, 0, 61417},
      {"page effect on track 2 in the wizard", {4001}, {}, 2, 1, 0},
      {"key with transparency", {1550}, {1500}, 4, 0, 61418},
      {"animation with a key", {1510}, {1550}, 4, 0, 61418},
      {"plain", {1307}, {1550}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    List loaded(Chain(c.loaded));
    List working(Chain(c.working));
    EXPECT_EQ(EffectMacroRefusal(loaded.get(), working.get(), c.track, c.opener), c.refusal);
  }
}

// Fails its n-th write.
class FailingWriter : public TleWriter {
 public:
  explicit FailingWriter(int failAt) : failAt_(failAt) {}
  // Writes are numbered from 1, and only the chosen one fails; later ones succeed again, so the
  // save must not forget an earlier failure.
  bool Write(const void*, std::size_t) override { return ++writes_ != failAt_; }
  int writes() const { return writes_; }

 private:
  int failAt_;
  int writes_ = 0;
};

TEST(EffectMacro, AnyFailedWriteFailsTheSave) {
  List list(Chain({1307, 1201}));
  // The counter never reaches -1, so this run succeeds and yields the number of writes to fail one
  // by one.
  FailingWriter count(-1);
  ASSERT_EQ(WriteEffectMacro(count, "t", list.get()), 1);
  for (int n = 1; n <= count.writes(); ++n) {
    FailingWriter w(n);
    EXPECT_EQ(WriteEffectMacro(w, "t", list.get()), 0) << n;
  }
  TempDir dir;
  const std::string path = dir.write("old.flt", "old macro");
  // The 110-byte header alone exceeds the 64-byte limit, so the save must fail, keep the old
  // contents and leave no second file behind.
  EXPECT_TRUE(PassesWithFileSizeLimit(64, [&] { return !SaveEffectMacroFile(path, "new", list.get()); }));
  EXPECT_EQ(ReadFileBytes(path), "old macro");
  EXPECT_EQ(PlainFilesIn(dir.path()), std::vector<std::string>{"old.flt"});
}

}  // namespace
