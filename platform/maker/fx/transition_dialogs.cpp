/*
 * Lets the user pick a transition from one of four families and edit the settings of one
 * transition record. FamilyOf sorts the rows of the transition table into families; a picker lists
 * the ids of one family, keeps each id as its line's item data and hands the chosen one back
 * through Pick. The set-up dialog fills its fields from the record's parameter list, or from
 * defaults when the record has none, and holds edits in its controls and colour_ until OK. Write
 * changes the record only after the enabled number fields have passed their range checks, so
 * Cancel leaves it untouched.
 */
#include "platform/maker/fx/transition_dialogs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <string>

#include "platform/framework/color_dialog.h"
#include "platform/framework/dialog.h"
#include "platform/framework/dib_control.h"
#include "platform/framework/system_metrics.h"
#include "platform/gdi/draw_dib.h"
#include "platform/maker/fx/effects.h"
#include "platform/maker/fx/transitions.h"
#include "platform/win/message_box.h"

namespace {

constexpr int kEffectTransitionId = 999;

bool InRange(int id, int low, int high) { return id >= low && id <= high; }

// The first match wins and the ranges overlap, so the order counts: 530 lies in both 501 to 571
// and 405 to 633 and has to be taken as a slide wipe before the pattern range is tried. Ids that
// no test claims, such as 605 and 609, fall through to the simple wipes.
TransitionFamily FamilyOf(int id) {
  if (InRange(id, 860, 865) || InRange(id, 951, 954) || InRange(id, 930, 939) || id == 971) {
    return TransitionFamily::kSqueeze;
  }
  if (InRange(id, 501, 571) || InRange(id, 881, 899) || id == 913) return TransitionFamily::kSlideWipe;
  if ((InRange(id, 405, 633) && id != 605 && id != 609) || id == 911 || id == 912) return TransitionFamily::kPatternWipe;
  return TransitionFamily::kSimpleWipe;
}

// An id without a table row gives an empty vector, which DrawItem takes as no icon to draw.
std::vector<BYTE> IconOf(int id) {
  const TransitionRow* row = FindTransitionRow(id);
  return row != nullptr ? TransitionIcon(row->icon) : std::vector<BYTE>{};
}

// A std::string must not be built from a null pointer, so a missing row or a missing string
// becomes an empty name.
std::string NameOf(int id) {
  const TransitionRow* row = FindTransitionRow(id);
  const char* text = row != nullptr ? TransitionString(row->nameString) : nullptr;
  return text != nullptr ? text : "";
}

// The list of a family: each line its transition's icon and name.
class CTransitionList : public CListBox {
 public:
  static constexpr int kIconWidth = 32;
  static constexpr int kIconHeight = 20;
  void MeasureItem(LPMEASUREITEMSTRUCT item) override {
    // A line is at least 22 pixels high: the icon's 20 and one spare above and below. A larger
    // height already set is kept.
    item->itemHeight = std::max<UINT>(item->itemHeight, kIconHeight + 2);
  }
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    CDC* dc = CDC::FromHandle(item->hDC);
    if (dc == nullptr) return;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const RECT& r = item->rcItem;
    dc->FillSolidRect(&r, selected ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW));
    // The id comes from the item data set in OnInitDialog, not from the line number, which is used
    // only to fetch the text.
    const int id = static_cast<int>(item->itemData);
    auto icon = icons_.find(id);
    // An empty icon is stored too, so an id without a picture is looked up once and not at each
    // repaint.
    if (icon == icons_.end()) icon = icons_.emplace(id, IconOf(id)).first;
    const int top = r.top + (r.bottom - r.top - kIconHeight) / 2;
    if (!icon->second.empty()) {
      HDRAWDIB dd = DrawDibOpen();
      DrawDibDraw(dd, dc->GetSafeHdc(), r.left + 2, top, kIconWidth, kIconHeight,
                  reinterpret_cast<const BITMAPINFOHEADER*>(icon->second.data()), nullptr, 0, 0, -1, -1, 0);
      DrawDibClose(dd);
    }
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
    dc->TextOut(r.left + kIconWidth + 8, r.top + (r.bottom - r.top - dc->GetTextExtent("X").cy) / 2,
                GetText(static_cast<int>(item->itemID)));
  }

 private:
  std::map<int, std::vector<BYTE>> icons_;  // drawn once per transition
};

// Modal picker over one family. The result is in chosen, which stays -1 until OnOK takes a
// selected line.
class CTransitionPickerDlg : public CDialog {
 public:
  CTransitionPickerDlg(TransitionFamily family, const char* caption)
      : CDialog(Template(family, caption)), ids_(TransitionFamilyIds(family)) {
    MapCommand(kPickerList, LBN_SELCHANGE, [this] { ShowChoice(); });
    // A double click takes the same way out as the OK button, including its check for a selected
    // line.
    MapCommand(kPickerList, LBN_DBLCLK, [this] { OnOK(); });
  }
  int chosen = -1;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Ties the control made from the template to list_, so that its DrawItem paints the
    // owner-drawn lines.
    list_.SubclassDlgItem(kPickerList, this);
    CListBox* list = GetListBox(kPickerList);
    for (int id : ids_) {
      const int line = list->AddString(NameOf(id));
      // The id is attached to the place AddString reports, because DrawItem, ShowChoice and OnOK
      // all read it back from there.
      list->SetItemData(line, static_cast<DWORD>(id));
    }
    list->SetCurSel(0);
    // A selection set by code sends no LBN_SELCHANGE, so the first description and icon have to be
    // filled in by a direct call.
    ShowChoice();
    return TRUE;
  }
  void OnOK() override {
    const CListBox* list = GetListBox(kPickerList);
    const int line = list->GetCurSel();
    if (line < 0) return;  // nothing chosen yet: the dialog stays
    chosen = static_cast<int>(list->GetItemData(line));
    EndDialog(IDOK);
  }

 private:
  static DialogTemplate Template(TransitionFamily family, const char* caption) {
    DialogTemplate t;
    // Each family has its own template id: pattern wipes, with index 3, use 2203.
    t.id = kTransitionPickerTemplate + static_cast<UINT>(family);
    t.caption = caption;
    t.cx = 240;
    t.cy = 150;
    t.controls = {
        {kPickerList, ControlKind::ListBox, "", 6, 6, 130, 138, kControlOwnerDraw},
        {kPickerIcon, ControlKind::Custom, "", 146, 6, 88, 55, 0},
        {kPickerDescription, ControlKind::Text, "", 146, 66, 88, 50, 0},
        {IDOK, ControlKind::DefPushButton, "OK", 146, 128, 42, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 192, 128, 42, 14, 0},
    };
    return t;
  }
  void ShowChoice() {
    const CListBox* list = GetListBox(kPickerList);
    const int line = list->GetCurSel();
    if (line < 0) return;
    const int id = static_cast<int>(list->GetItemData(line));
    const TransitionRow* row = FindTransitionRow(id);
    const char* text = row != nullptr ? TransitionString(row->descriptionString) : nullptr;
    // A missing description clears the text, so that the previous line's words do not stay beside
    // the new icon.
    SetDlgItemText(kPickerDescription, text != nullptr ? text : "");
    DrawDibIntoControl(*this, kPickerIcon, IconOf(id));
  }

  std::vector<int> ids_;
  CTransitionList list_;
};

// A null id opens no dialog. The caller's value is written only after OK with a positive id.
void Pick(TransitionFamily family, const char* caption, short* id) {
  if (id == nullptr) return;
  CTransitionPickerDlg dlg(family, caption);
  if (dlg.DoModal() == IDOK && dlg.chosen > 0) *id = static_cast<short>(dlg.chosen);
}

// Gives hours, minutes, seconds and frames. Negative times count as 0, and a rate of 0 or less as
// 30, which also keeps the divisions below from dividing by zero. For example, 61500 ms at 30 fps
// is 1845 frames, or 61 seconds and 15 frames: 00:01:01:15.
std::string TimeCodeText(LONG ms, int fps) {
  if (fps <= 0) fps = 30;
  // Rounding to whole frames before the split lets a nearly full second carry over: 999 ms at 30
  // fps becomes 30 frames and shows as 00:00:01:00.
  const long long frames = std::llround(static_cast<double>(std::max<LONG>(ms, 0)) * fps / 1000.0);
  const long long seconds = frames / fps;
  char text[96];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60,
                frames % fps);
  return text;
}

// A number field of the set-up and the short value it edits in every parameter record.
struct WipeField {
  int id;
  int slot;
  // Both limits are inclusive. low must not be negative, because OnOK marks a field to be left
  // alone with -1.
  int low, high;
};
// A field's place in this table is also its index in the values array that OnOK fills and Write
// reads.
constexpr WipeField kWipeFields[] = {
    {kWipeBorder, 5, 0, 32},       {kWipeSoftness, 8, 0, 100}, {kWipeCellsAcross, 2, 1, 64},
    {kWipeCellsDown, 3, 1, 64},    {kWipeCentreX, 10, 0, 100}, {kWipeCentreY, 11, 0, 100},
};
// In the first record this short slot holds the begin percent, in the second record the end
// percent.
constexpr int kBeginSlot = 1;
constexpr int kReverseSlot = 13;
// Places in the first record's extra values, which hold both percents together. Where that block
// exists it is read in preference to the short slots.
constexpr int kExtraBegin = 8;
constexpr int kExtraEnd = 9;

// Edits the record at node_, which it borrows and which must not be null; INITWIPEDLG turns a null
// chain away beforehand.
class CWipeSetupDlg : public CDialog {
 public:
  CWipeSetupDlg(short id, FilterNode* node, short fps, LONG start, LONG end, const char* const labels[3])
      : CDialog(Template()), id_(id), node_(node), fps_(fps), start_(start), end_(end) {
    for (int i = 0; i < 3; ++i) labels_[i] = labels[i] != nullptr ? labels[i] : "";
    MapCommand(kWipeColour, BN_CLICKED, [this] {
      // The picked colour waits in colour_ and reaches the record only through Write.
      CColorDialog colours(colour_, CC_RGBINIT, this);
      if (colours.DoModal() == IDOK) colour_ = colours.GetColor();
    });
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // These defaults live on the stack and only supply the values shown; the node gets records of
    // its own in Write, on OK.
    FilterParam defaults;
    FilterParamExtra defaultExtra;
    defaults.extra = &defaultExtra;
    DefaultTransitionParams(&defaults);
    const FilterParam* first = node_->paramList != nullptr ? node_->paramList : &defaults;
    const FilterParam* second = first->next;
    SetDlgItemText(kWipeName, NameOf(id_));
    const char* prefixes[3] = {"From: ", "Transition: ", "To: "};
    // Relies on the three label controls having consecutive ids, 2253 to 2255.
    for (int i = 0; i < 3; ++i) SetDlgItemText(kWipeFirstLabel + i, prefixes[i] + labels_[i]);
    SetDlgItemText(kWipeStartTime, "Start: " + TimeCodeText(start_, fps_));
    SetDlgItemText(kWipeEndTime, "End: " + TimeCodeText(end_, fps_));
    const int begin = first->extra != nullptr ? first->extra->values[kExtraBegin] : first->shortValues[kBeginSlot];
    // Without an extra block the end percent is the second record's begin slot, or 100 when there
    // is no second record.
    const int finish = first->extra != nullptr ? first->extra->values[kExtraEnd]
                                               : (second != nullptr ? second->shortValues[kBeginSlot] : 100);
    SetDlgItemInt(kWipeBegin, static_cast<UINT>(begin), TRUE);
    SetDlgItemInt(kWipeEnd, static_cast<UINT>(finish), TRUE);
    for (const WipeField& f : kWipeFields) SetDlgItemInt(f.id, static_cast<UINT>(first->shortValues[f.slot]), TRUE);
    colour_ = static_cast<COLORREF>(first->longValues[0]);
    CheckDlgButton(kWipeReverse, first->shortValues[kReverseSlot] != 0 ? 1 : 0);
    // Only what the transition uses can be changed.
    const std::vector<EffectSlot> sheet = TransitionSheet(id_);
    // The sheet lists the slots the transition reads. A number field is enabled when its short
    // slot is listed, the colour button when long slot 0 is.
    const auto uses = [&](SlotKind kind, int slot) {
      for (const EffectSlot& s : sheet)
        if (s.kind == kind && s.slot == slot) return true;
      return false;
    };
    for (const WipeField& f : kWipeFields) {
      if (CWnd* w = GetDlgItem(f.id)) w->EnableWindow(uses(SlotKind::kShort, f.slot) ? TRUE : FALSE);
    }
    if (CWnd* w = GetDlgItem(kWipeColour)) w->EnableWindow(uses(SlotKind::kLong, 0) ? TRUE : FALSE);
    DrawDibIntoControl(*this, kWipeIcon, IconOf(id_));
    return TRUE;
  }

  void OnOK() override {
    int begin = 0, finish = 0;
    int values[std::size(kWipeFields)] = {};
    // Takes one field into *out. Text that is no integer or lies out of range brings a message,
    // puts the focus on that field and returns false.
    const auto read = [this](int id, int low, int high, int* out) {
      BOOL ok = FALSE;
      const int v = static_cast<int>(GetDlgItemInt(id, &ok, TRUE));
      if (ok == FALSE || v < low || v > high) {
        char text[96];
        std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", low, high);
        AfxMessageBox(text, MB_OK);
        if (CWnd* w = GetDlgItem(id)) w->SetFocus();
        return false;
      }
      *out = v;
      return true;
    };
    // The first failing field ends OnOK, so one message shows at a time, the dialog stays open and
    // the record is still unchanged.
    if (!read(kWipeBegin, 0, 100, &begin) || !read(kWipeEnd, 0, 100, &finish)) return;
    for (std::size_t i = 0; i < std::size(kWipeFields); ++i) {
      const WipeField& f = kWipeFields[i];
      const CWnd* w = GetDlgItem(f.id);
      // A disabled field is not checked, so an odd value in a slot this transition does not use
      // cannot block OK.
      if (w != nullptr && !w->IsWindowEnabled()) {
        values[i] = -1;  // kept as it is
        continue;
      }
      if (!read(f.id, f.low, f.high, &values[i])) return;
    }
    Write(begin, finish, values);
    EndDialog(IDOK);
  }

 private:
  static DialogTemplate Template() {
    DialogTemplate t;
    t.id = kWipeSetupTemplate;
    t.caption = "Transition";
    t.cx = 250;
    t.cy = 190;
    const auto row = [&t](int id, const char* label, short y) {
      // The label sits 2 units below the top of its edit field, and has the id -1 because no code
      // addresses it.
      t.controls.push_back({-1, ControlKind::Text, label, 6, static_cast<short>(y + 2), 80, 10, 0});
      t.controls.push_back({id, ControlKind::Edit, "", 90, y, 40, 12, 0});
    };
    // This assignment replaces the whole list, so the rows and buttons have to be appended after
    // it.
    t.controls = {
        {kWipeIcon, ControlKind::Custom, "", 6, 6, 48, 30, 0},
        {kWipeName, ControlKind::Text, "", 60, 6, 184, 10, 0},
        {kWipeFirstLabel, ControlKind::Text, "", 60, 18, 60, 10, 0},
        {kWipeFirstLabel + 1, ControlKind::Text, "", 122, 18, 70, 10, 0},
        {kWipeFirstLabel + 2, ControlKind::Text, "", 194, 18, 50, 10, 0},
        {kWipeStartTime, ControlKind::Text, "", 60, 30, 90, 10, 0},
        {kWipeEndTime, ControlKind::Text, "", 152, 30, 92, 10, 0},
    };
    row(kWipeBegin, "Begin (%):", 46);
    row(kWipeEnd, "End (%):", 62);
    row(kWipeBorder, "Border width:", 78);
    t.controls.push_back({kWipeColour, ControlKind::PushButton, "Border &Colour...", 140, 77, 70, 14, 0});
    row(kWipeSoftness, "Softness:", 94);
    row(kWipeCellsAcross, "Cells across:", 110);
    row(kWipeCellsDown, "Cells down:", 126);
    row(kWipeCentreX, "Centre x (%):", 142);
    row(kWipeCentreY, "Centre y (%):", 158);
    t.controls.push_back({kWipeReverse, ControlKind::AutoCheckBox, "&Reverse", 140, 110, 70, 12, 0});
    t.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", 140, 170, 50, 14, 0});
    t.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 194, 170, 50, 14, 0});
    return t;
  }

  // The shown values into the record: the begin and end records both carry the shape's values.
  void Write(int begin, int finish, const int (&values)[std::size(kWipeFields)]) {
    // A record without parameters gets a linked pair, begin then end, which from here on belongs
    // to the node's list.
    if (node_->paramList == nullptr) {
      auto* first = new FilterParam;
      auto* second = new FilterParam;
      first->extra = new FilterParamExtra;
      second->extra = new FilterParamExtra;
      DefaultTransitionParams(first);
      DefaultTransitionParams(second);
      first->next = second;
      second->prev = first;
      node_->paramList = first;
    }
    FilterParam* first = node_->paramList;
    FilterParam* second = first->next;
    if (first->extra == nullptr) first->extra = new FilterParamExtra;
    first->extra->values[kExtraBegin] = static_cast<std::int16_t>(begin);
    first->extra->values[kExtraEnd] = static_cast<std::int16_t>(finish);
    // With begin 20 and end 80, the extra values get both numbers, the first record's slot 20 and
    // the second's 80. A lone record keeps its slot as it was and carries the pair in its extra
    // values alone.
    if (second != nullptr) {
      first->shortValues[kBeginSlot] = static_cast<std::int16_t>(begin);
      second->shortValues[kBeginSlot] = static_cast<std::int16_t>(finish);
    }
    const bool reverse = IsDlgButtonChecked(kWipeReverse) != 0;
    for (FilterParam* p : {first, second}) {
      if (p == nullptr) continue;
      for (std::size_t i = 0; i < std::size(kWipeFields); ++i) {
        // A value of -1 skips the slot, so each record keeps its own number there.
        if (values[i] >= 0) p->shortValues[kWipeFields[i].slot] = static_cast<std::int16_t>(values[i]);
      }
      p->longValues[0] = colour_;
      p->shortValues[kReverseSlot] = reverse ? 1 : 0;
    }
  }

  short id_;
  FilterNode* node_;
  short fps_;
  // In milliseconds, as TimeCodeText expects.
  LONG start_, end_;
  std::string labels_[3];
  COLORREF colour_ = 0;
};

}  // namespace

std::vector<int> TransitionFamilyIds(TransitionFamily family) {
  int count = 0;
  const TransitionRow* rows = TransitionRows(&count);
  std::vector<int> out;
  for (int i = 0; i < count; ++i) {
    if (rows[i].id == kEffectTransitionId) continue;  // made with the effects, not picked
    // FamilyOf gives one answer per id, so a row is offered by exactly one of the four pickers.
    if (FamilyOf(rows[i].id) == family) out.push_back(rows[i].id);
  }
  return out;
}

void INITTRANSITIONA(short* id) { Pick(TransitionFamily::kSqueeze, "Squeeze Transition", id); }
void INITTRANSITION(short* id) { Pick(TransitionFamily::kSimpleWipe, "Simple Wipe Transition", id); }
void INITTRANSITIONC(short* id) { Pick(TransitionFamily::kSlideWipe, "Slide Wipe Transition", id); }
void INITTRANSITIOND(short* id) { Pick(TransitionFamily::kPatternWipe, "Pattern Wipe Transition", id); }

int INITWIPEDLG(short id, short /*zero*/, FilterNode* chain, void* /*eventList*/, void* /*clip*/, WORD* confirmation,
                short fps, int /*width*/, int /*height*/, LONG start, LONG end, const char* firstLabel,
                const char* fxLabel, const char* secondLabel) {
  // Cleared before the check of chain, so that a call without a record also reports no change.
  if (confirmation != nullptr) *confirmation = 0;
  if (chain == nullptr) return 0;
  const char* labels[3] = {firstLabel, fxLabel, secondLabel};
  CWipeSetupDlg dlg(id, chain, fps, start, end, labels);
  // With a null confirmation the dialog still runs, and OK still writes the record.
  if (dlg.DoModal() == IDOK && confirmation != nullptr) *confirmation = 1;
  return 0;
}
