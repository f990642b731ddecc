/*
 * Runs the effect options dialogs: a form generated from an effect's sheet of slots, and a
 * keyframe editor shared by screen and cel animation. Both build their template in memory, render
 * the clip with the earlier effects once into base_, and preview by applying a temporary copy of
 * the node to that picture. The form writes to the caller's node when OK finds the fields valid;
 * the animation dialog edits a working copy that replaces the node's contents after OK. Control
 * ids are a base plus a row or index, so the template, the event maps and the readers must number
 * them alike.
 */
#include "render/effect_options_dialogs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "platform/framework/color_dialog.h"
#include "platform/framework/controls.h"
#include "platform/framework/dib_control.h"
#include "platform/framework/dialog.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/messages.h"
#include "platform/framework/scroll_bars.h"
#include "platform/framework/special_controls.h"
#include "platform/maker/fx/effects.h"
#include "platform/win/message_box.h"
#include "render/clip_preview.h"
#include "render/effect_macro.h"
#include "render/effect_options.h"
#include "render/effect_table.h"
#include "render/plugin_host.h"

namespace {

// A row gives the kind, the slot index, the lowest, highest and default value, whether it varies
// over the clip, the label and the names of a choice. The names must match the range: style runs
// from 0 to 3 and has four names, and its default 1 is Fade.
constexpr EffectSlot kTrailingSlots[] = {
    {SlotKind::kShort, 9, 0, 3, 1, false, "style", "Off|Fade|Fade with smoothing|Fade with hue shift"},
    {SlotKind::kShort, 2, 1, 99, 10, false, "decay"},
    {SlotKind::kShort, 7, 0, 100, 50, false, "amount %"},
};
constexpr EffectSheet kTrailingSheet{kEffectTrailing, "Trailing Effects", EffectFamily::kCore, kTrailingSlots,
                                     static_cast<int>(std::size(kTrailingSlots))};

constexpr int kConvolutionCode = 1309;
constexpr int kToneCode = 1201;
// The order red, green, blue, master is repeated in WriteRecords, where the group number picks the
// table.
constexpr const char* kToneGroups[4] = {"red", "green", "blue", "master"};
constexpr const char* kToneFields[5] = {"input black", "input white", "gamma x 100", "output black", "output white"};
// Gamma is entered in hundredths. Its lowest value 10 keeps the gamma at 0.1 or more, so the 1 /
// gamma in LevelsTable does not divide by zero.
constexpr long long kToneLow[5] = {0, 0, 10, 0, 0};
constexpr long long kToneHigh[5] = {255, 255, 999, 255, 255};
constexpr long long kToneDefault[5] = {0, 255, 100, 0, 255};

// The table of a levels curve: inputs from black to white stretched to 0..1, the gamma curve, then
// the output range.
void LevelsTable(const long long (&v)[5], LookupTable* table) {
  const double inBlack = static_cast<double>(v[0]), inWhite = static_cast<double>(v[1]);
  const double gamma = static_cast<double>(v[2]) / 100.0;
  for (int i = 0; i < 256; ++i) {
    // When input white is not above input black there is no span to divide by, and the curve
    // becomes a step at black. With the defaults 0, 255, 100, 0, 255 entry 128 gives 128 / 255 =
    // 0.502 and comes out as 128 again; with gamma 200 it is the square root, 0.708, and comes out
    // as 181.
    double x = inWhite > inBlack ? (i - inBlack) / (inWhite - inBlack) : (i >= inBlack ? 1.0 : 0.0);
    x = std::clamp(x, 0.0, 1.0);
    const double y = std::pow(x, 1.0 / gamma);
    // Output black may lie above output white. The span is then negative and the curve falls: 255
    // and 0 turn entry 0 into 255.
    const double out = static_cast<double>(v[3]) + y * static_cast<double>(v[4] - v[3]);
    table->levels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(std::lround(out), 0L, 255L));
  }
}

constexpr int kTitleCode = 1552;
constexpr std::size_t kTitleBytes = 126;

// The effects that read a picture named in path1.
bool TakesPicture(int code) {
  for (int c : {1500, 1600, 3151, 3170, 3172, 3173, 3175})
    if (c == code) return true;
  return false;
}

// path1 and the full path beside it.
void SetPath1(FilterParam* p, const std::string& text) {
  // One of the two fields holds the text. Both are cleared first, so that an earlier long path
  // does not outlive a short one, and the strict size test leaves a zero at the end of path1.
  std::memset(p->path1, 0, sizeof p->path1);
  p->fullPath1.clear();
  if (text.size() < sizeof p->path1)
    std::memcpy(p->path1, text.data(), text.size());
  else
    p->fullPath1 = text;
}

// The trailing effect has its sheet in this file; other codes are looked up. Null means there is
// nothing to show, and INITWIDEDLG then returns unconfirmed.
const EffectSheet* SheetOf(int code) { return code == kEffectTrailing ? &kTrailingSheet : FindEffectSheet(code); }

// A missing record or point set reads as the slot's default, which is how a new node opens with
// default values.
long long SlotValue(const FilterParam* p, const EffectSlot& s) {
  if (p == nullptr) return s.fallback;
  switch (s.kind) {
    case SlotKind::kShort: return p->shortValues[s.slot];
    case SlotKind::kLong: return p->longValues[s.slot];
    case SlotKind::kPoint: return p->pointSet != nullptr ? p->pointSet->values[s.slot] : s.fallback;
  }
  return s.fallback;
}

// The casts narrow without a check, so values must be in range beforehand; ReadNumber sees to that
// for typed ones. A point set is made at the first write to a point slot.
void SetSlot(FilterParam* p, const EffectSlot& s, long long v) {
  switch (s.kind) {
    case SlotKind::kShort: p->shortValues[s.slot] = static_cast<std::int16_t>(v); break;
    case SlotKind::kLong: p->longValues[s.slot] = static_cast<std::uint32_t>(v); break;
    case SlotKind::kPoint:
      if (p->pointSet == nullptr) p->pointSet = new PointSet;
      p->pointSet->values[s.slot] = static_cast<std::int16_t>(v);
      break;
  }
}

// A long slot gets colour buttons in the form and no number field, so its value lives in colours_
// and not in a control.
bool IsColour(const EffectSlot& s) { return s.kind == SlotKind::kLong; }
bool IsChoice(const EffectSlot& s) { return s.items != nullptr; }

// The names of a choice's values.
std::vector<std::string> ChoiceNames(const EffectSlot& s) {
  std::vector<std::string> names;
  std::string rest = s.items != nullptr ? s.items : "";
  // Takes one name and its bar off the front per turn. The last name has no bar after it and is
  // added below the loop.
  for (std::size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1)) names.push_back(rest.substr(0, bar));
  names.push_back(rest);
  return names;
}

// The slots the dialog shows: every one but the on switch.
std::vector<const EffectSlot*> ShownSlots(const EffectSheet& sheet) {
  std::vector<const EffectSlot*> v;
  for (int i = 0; i < sheet.slotCount; ++i) {
    const EffectSlot& s = sheet.slots[i];
    // Short 0 is the on switch, which WriteRecords sets to 1 itself. Leaving it out means that a
    // row number is an index into this result and not into sheet.slots.
    if (s.kind == SlotKind::kShort && s.slot == 0) continue;
    v.push_back(&s);
  }
  return v;
}

std::string Caption(int code, const EffectSheet& sheet) {
  if (code == kEffectTrailing) return "Trailing Effects";
  if (const EffectDesc* row = FindEffectByCode(code)) return EffectName(*row);
  return sheet.name;
}

// What the preview shows: the clip at its start with the effects before the edited one.
struct PreviewSource {
  TimelineEvent* eventList = nullptr;
  TimelineEvent* clip = nullptr;
  const FilterNode* list = nullptr;
  int width = 0;
  int height = 0;
  int fps = 0;
};

// One form for whatever sheet it is given, with a row per shown slot and extra blocks for a
// picture, a title, a matrix or tone curves. node_ is the caller's node: OnOK alone writes to it,
// while previews write to a copy. The end column becomes the node's second record, which exists
// only while the values vary over the clip.
class CWideOptionsDlg : public CDialog {
 public:
  CWideOptionsDlg(const DialogTemplate& t, const EffectSheet& sheet, FilterNode* node, const PreviewSource& source)
      : CDialog(t), sheet_(sheet), slots_(ShownSlots(sheet)), node_(node), source_(source) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const int row = static_cast<int>(i);
      // row is captured by value because the handlers run long after the loop has ended.
      MapCommand(kWideOptionsColour + row, BN_CLICKED, [this, row] { PickColour(row, 0); });
      MapCommand(kWideOptionsEndColour + row, BN_CLICKED, [this, row] { PickColour(row, 1); });
      MapCommand(kWideOptionsStart + row, EN_CHANGE, [this] { UpdatePreview(); });
      MapCommand(kWideOptionsEnd + row, EN_CHANGE, [this] { UpdatePreview(); });
      // The start control of a row is a drop-down list for a choice and an edit field otherwise.
      // Both share one id, so both kinds of notification are mapped.
      MapCommand(kWideOptionsStart + row, CBN_SELCHANGE, [this] { UpdatePreview(); });
      for (int column : {0, 1}) {
        const int spin = (column == 0 ? kWideOptionsSpin : kWideOptionsEndSpin) + row;
        MapVbxEvent(spin, AfxRegisterVBXEvent("SPINUP"), [this, row, column] { Step(row, column, 1); });
        MapVbxEvent(spin, AfxRegisterVBXEvent("SPINDOWN"), [this, row, column] { Step(row, column, -1); });
      }
    }
    MapCommand(kWideOptionsVary, BN_CLICKED, [this] {
      ShowEndColumn();
      UpdatePreview();
    });
    MapCommand(kWideOptionsPosition, EN_CHANGE, [this] {
      long long position = 0;
      const EffectSlot percent{SlotKind::kShort, 0, 0, 100, 0, false, "position"};
      // A position that is half typed or outside 0 to 100 leaves the slider where it was.
      if (ReadNumber(kWideOptionsPosition, percent, &position, true)) slider_.SetScrollPos(static_cast<int>(position));
      UpdatePreview();
    });
    MapCommand(kWideOptionsPath, EN_CHANGE, [this] { UpdatePreview(); });
    MapCommand(kWideOptionsTitle, EN_CHANGE, [this] { UpdatePreview(); });
    MapCommand(kWideOptionsBrowse, BN_CLICKED, [this] { BrowsePicture(); });
    for (int i = 0; i < 25; ++i) MapCommand(kWideOptionsMatrix + i, EN_CHANGE, [this] { UpdatePreview(); });
    if (sheet_.code == kToneCode) {
      for (int g = 0; g < 4; ++g)
        for (int f = 0; f < 5; ++f)
          MapCommand(kWideOptionsTone + 5 * g + f, EN_CHANGE, [this, g] {
            // Marks the group whose curve WriteRecords has to build again.
            toneEdited_[g] = true;
            UpdatePreview();
          });
    }
  }

  const std::vector<BYTE>& Preview() const { return preview_; }

  // Static, since the base class needs the finished template before the dialog object exists. y is
  // the top of the next row, and each block moves it down by its own height.
  static DialogTemplate Template(int code, const EffectSheet& sheet) {
    const auto slots = ShownSlots(sheet);
    bool varies = false;
    // Without an interpolated slot there is no check box. The other methods test for the missing
    // control and then treat the values as constant.
    for (const EffectSlot* s : slots) varies = varies || s->interpolated;
    DialogTemplate t;
    t.id = kWideOptionsTemplate;
    t.caption = Caption(code, sheet);
    t.cx = 290;
    short y = 6;
    for (std::size_t i = 0; i < slots.size(); ++i, y += 16) {
      const EffectSlot& s = *slots[i];
      const int row = static_cast<int>(i);
      t.controls.push_back({-1, ControlKind::Text, s.label != nullptr ? s.label : "", 6, static_cast<short>(y + 2), 90, 8, 0});
      if (IsColour(s)) {
        t.controls.push_back({kWideOptionsColour + row, ControlKind::PushButton, "Colour...", 100, y, 50, 14, 0});
        if (s.interpolated)
          t.controls.push_back({kWideOptionsEndColour + row, ControlKind::PushButton, "Colour...", 220, y, 50, 14, 0});
        continue;
      }
      // A choice has no end control; WriteRecords gives both records the same value.
      if (IsChoice(s)) {
        t.controls.push_back({kWideOptionsStart + row, ControlKind::DropDownList, "", 100, y, 116, 14, 0});
        continue;
      }
      char range[64];
      std::snprintf(range, sizeof range, "%lld to %lld", s.low, s.high);
      t.controls.push_back({kWideOptionsStart + row, ControlKind::Edit, "", 100, y, 44, 14, 0});
      t.controls.push_back({kWideOptionsSpin + row, ControlKind::SpinButton, "", 144, y, 8, 14, 0});
      t.controls.push_back({-1, ControlKind::Text, range, 156, static_cast<short>(y + 2), 60, 8, 0});
      if (s.interpolated) {
        t.controls.push_back({kWideOptionsEnd + row, ControlKind::Edit, "", 220, y, 44, 14, 0});
        t.controls.push_back({kWideOptionsEndSpin + row, ControlKind::SpinButton, "", 264, y, 8, 14, 0});
      }
    }
    if (TakesPicture(sheet.code)) {
      t.controls.push_back({-1, ControlKind::Text, "picture", 6, static_cast<short>(y + 2), 90, 8, 0});
      t.controls.push_back({kWideOptionsPath, ControlKind::Edit, "", 100, y, 116, 14, 0});
      t.controls.push_back({kWideOptionsBrowse, ControlKind::PushButton, "Browse...", 220, y, 50, 14, 0});
      y += 16;
    }
    if (sheet.code == kTitleCode) {
      t.controls.push_back({-1, ControlKind::Text, "title", 6, static_cast<short>(y + 2), 90, 8, 0});
      t.controls.push_back({kWideOptionsTitle, ControlKind::MultiLineEdit, "", 100, y, 170, 40, 0});
      y += 44;
    }
    if (sheet.code == kConvolutionCode) {
      // A cell's id is the base plus 5 x row + column, so the centre cell is 12. OnInitDialog and
      // WriteRecords run through the same 25 numbers in one loop.
      for (int j = 0; j < 5; ++j, y += 16)
        for (int i = 0; i < 5; ++i)
          t.controls.push_back({kWideOptionsMatrix + 5 * j + i, ControlKind::Edit, "", static_cast<short>(100 + 36 * i), y, 32, 14, 0});
    }
    if (sheet.code == kToneCode) {
      for (int f = 0; f < 5; ++f)
        t.controls.push_back({-1, ControlKind::Text, kToneFields[f], static_cast<short>(60 + 44 * f), y, 42, 8, 0});
      y += 12;
      for (int g = 0; g < 4; ++g, y += 16) {
        t.controls.push_back({-1, ControlKind::Text, kToneGroups[g], 6, static_cast<short>(y + 2), 50, 8, 0});
        for (int f = 0; f < 5; ++f)
          t.controls.push_back({kWideOptionsTone + 5 * g + f, ControlKind::Edit, "", static_cast<short>(60 + 44 * f), y, 40, 14, 0});
      }
    }
    if (varies) {
      t.controls.push_back({kWideOptionsVary, ControlKind::AutoCheckBox, "Vary over the clip", 6, y, 120, 12, 0});
      y += 16;
    }
    t.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", 170, y, 50, 14, 0});
    t.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 226, y, 50, 14, 0});
    t.cx = 410;
    // The preview column has a fixed place to the right of the fields. The form is kept at least
    // 130 units high because the slider added in OnInitDialog covers 110 to 124, which a sheet
    // with few rows would not reach.
    t.controls.push_back({kWideOptionsPreview, ControlKind::Custom, "", 290, 6, 112, 84, 0});
    t.controls.push_back({-1, ControlKind::Text, "preview at %", 290, 96, 60, 8, 0});
    t.controls.push_back({kWideOptionsPosition, ControlKind::Edit, "0", 352, 94, 50, 14, 0});
    // The slider (made with the dialog) lies below the position.
    t.cy = static_cast<short>(std::max<int>(y + 20, 130));
    return t;
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    const FilterParam* first = node_->paramList;
    // The second record holds the values at the clip's end. When there is none, the end column
    // starts with the start values.
    const FilterParam* second = first != nullptr ? first->next : nullptr;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const EffectSlot& s = *slots_[i];
      const int row = static_cast<int>(i);
      const long long start = SlotValue(first, s);
      const long long end = second != nullptr ? SlotValue(second, s) : start;
      if (IsColour(s)) {
        colours_[{row, 0}] = start;
        colours_[{row, 1}] = end;
        continue;
      }
      if (IsChoice(s)) {
        if (auto* list = GetComboBox(kWideOptionsStart + row)) {
          for (const std::string& name : ChoiceNames(s)) list->AddString(name);
          // A stored value outside the choices shows none and is kept.
          list->SetCurSel(start >= s.low && start <= s.high ? static_cast<int>(start - s.low) : -1);
        }
        continue;
      }
      SetDlgItemText(kWideOptionsStart + row, std::to_string(start));
      if (s.interpolated) SetDlgItemText(kWideOptionsEnd + row, std::to_string(end));
    }
    // The slider is created in pixels, so the dialog units are converted first. bar starts at 0,
    // 0, which makes its right and bottom the size; of the second rectangle only the corner is
    // used.
    RECT bar{0, 0, 112, 14};
    MapDialogRect(&bar);
    RECT at{290, 110, 0, 0};
    MapDialogRect(&at);
    slider_.Create(false, RECT{at.left, at.top, at.left + bar.right, at.top + bar.bottom}, this, kWideOptionsSlider);
    slider_.SetScrollRange(0, 100);
    slider_.SetScrollPos(0);
    // The code test in the loop condition means no turn at all for other effects. Without a point
    // set the centre cell, 12, shows 1 and the rest 0.
    for (int i = 0; i < 25 && sheet_.code == kConvolutionCode; ++i) {
      const bool has = first != nullptr && first->pointSet != nullptr;
      SetDlgItemText(kWideOptionsMatrix + i, std::to_string(has ? first->pointSet->values[i] : (i == 12 ? 1 : 0)));
    }
    // The record keeps the finished tables and not the five numbers behind them, so the fields
    // begin with the defaults even when a table is stored.
    for (int g = 0; g < 4 && sheet_.code == kToneCode; ++g)
      for (int f = 0; f < 5; ++f) SetDlgItemText(kWideOptionsTone + 5 * g + f, std::to_string(kToneDefault[f]));
    if (first != nullptr && (TakesPicture(sheet_.code) || sheet_.code == kTitleCode))
      SetDlgItemText(TakesPicture(sheet_.code) ? kWideOptionsPath : kWideOptionsTitle,
                     FullPathOf(first->fullPath1, first->path1, kFilterPathBytes));
    if (GetDlgItem(kWideOptionsVary) != nullptr) CheckDlgButton(kWideOptionsVary, second != nullptr ? BST_CHECKED : BST_UNCHECKED);
    ShowEndColumn();
    // Comes last on purpose: while base_ is empty UpdatePreview returns at once, so filling the
    // fields above runs no effect. Without a clip base_ stays empty, and the form works with no
    // preview.
    if (source_.clip != nullptr) {
      PluginPreviewSize(source_.width, source_.height, &previewWidth_, &previewHeight_);
      base_.assign(PackedDibBytes(previewWidth_, previewHeight_), 0);
      GLOBALOUTPUTFX(source_.clip->time, base_.data(), source_.eventList, previewWidth_, previewHeight_,
                     source_.clip->trackNumber, source_.clip, source_.list, 0);
      UpdatePreview();
    }
    return TRUE;
  }

  // The shown values into the node's records; false (with a message unless quiet) on a bad value.
  bool WriteRecords(FilterNode* node, bool quiet) {
    const bool vary = GetDlgItem(kWideOptionsVary) != nullptr && IsDlgButtonChecked(kWideOptionsVary) == BST_CHECKED;
    // The fields are read into local arrays before anything is written, so a bad value returns
    // false with the node unchanged.
    std::vector<long long> start(slots_.size()), end(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const EffectSlot& s = *slots_[i];
      const int row = static_cast<int>(i);
      if (IsColour(s)) {
        start[i] = colours_[{row, 0}];
        end[i] = s.interpolated && vary ? colours_[{row, 1}] : start[i];
        continue;
      }
      if (IsChoice(s)) {
        const auto* list = GetComboBox(kWideOptionsStart + row);
        const int chosen = list != nullptr ? list->GetCurSel() : -1;
        // The position in the list counts from the slot's lowest value: the third name of a choice
        // that starts at 1 gives 1 + 2 = 3. With nothing selected the stored value is written
        // back.
        start[i] = chosen >= 0 ? s.low + chosen : SlotValue(node_->paramList, s);
        end[i] = start[i];
        continue;
      }
      if (!ReadNumber(kWideOptionsStart + row, s, &start[i], quiet)) return false;
      end[i] = start[i];
      if (s.interpolated && vary && !ReadNumber(kWideOptionsEnd + row, s, &end[i], quiet)) return false;
    }
    long long matrix[25] = {};
    // A slot made just to carry the limits and the label to ReadNumber. The limits are those of
    // the 16-bit values the cells are stored in.
    const EffectSlot cell{SlotKind::kPoint, 0, -32768, 32767, 0, false, "cell"};
    for (int i = 0; i < 25 && sheet_.code == kConvolutionCode; ++i)
      if (!ReadNumber(kWideOptionsMatrix + i, cell, &matrix[i], quiet)) return false;
    long long tone[4][5] = {};
    for (int g = 0; g < 4 && sheet_.code == kToneCode; ++g)
      for (int f = 0; f < 5; ++f) {
        const EffectSlot field{SlotKind::kShort, 0, kToneLow[f], kToneHigh[f], 0, false, kToneFields[f]};
        if (!ReadNumber(kWideOptionsTone + 5 * g + f, field, &tone[g][f], quiet)) return false;
      }
    // A node without records gets one filled with the sheet's defaults, which the shown values
    // then overwrite.
    if (node->paramList == nullptr) {
      node->paramList = new FilterParam;
      WriteDefaults(node->paramList);
    }
    FilterParam* first = node->paramList;
    for (std::size_t i = 0; i < slots_.size(); ++i) SetSlot(first, *slots_[i], start[i]);
    // Switches the effect on. The form has no row for this slot, so nothing else here would set it
    // for a record that has it at 0.
    first->shortValues[0] = 1;
    if (TakesPicture(sheet_.code)) SetPath1(first, GetDlgItemText(kWideOptionsPath));
    // The title shares the path fields. It is shortened at a character boundary so that no broken
    // UTF-8 is stored.
    if (sheet_.code == kTitleCode) SetPath1(first, CutAtCharacter(GetDlgItemText(kWideOptionsTitle), kTitleBytes));
    if (sheet_.code == kConvolutionCode) {
      if (first->pointSet == nullptr) first->pointSet = new PointSet;
      for (int i = 0; i < 25; ++i) first->pointSet->values[i] = static_cast<std::int16_t>(matrix[i]);
    }
    for (int g = 0; g < 4 && sheet_.code == kToneCode; ++g) {
      // An unmarked group keeps the table it has. Its fields show defaults and not the stored
      // curve, so writing them would replace that curve.
      if (!toneEdited_[g]) continue;
      if (first->extra == nullptr) first->extra = new FilterParamExtra;
      // Pointers to the record's own table pointers, so that a table made below is stored in the
      // record. The order must stay that of kToneGroups.
      LookupTable** table[4] = {&first->extra->redTable, &first->extra->greenTable, &first->extra->blueTable,
                                &first->extra->masterTable};
      if (*table[g] == nullptr) *table[g] = new LookupTable;
      LevelsTable(tone[g], *table[g]);
    }
    if (vary) {
      // A new second record starts as a copy of the first, so that what has no end field, such as
      // the picture's path or the matrix, agrees in both. The links are set after the copy,
      // whatever it put in them.
      if (first->next == nullptr) {
        first->next = new FilterParam;
        CopyFilterParam(first->next, first);
        first->next->prev = first;
        first->next->next = nullptr;
      }
      for (std::size_t i = 0; i < slots_.size(); ++i) SetSlot(first->next, *slots_[i], end[i]);
      first->next->shortValues[0] = 1;
    } else if (first->next != nullptr) {
      // With no variation a single record may remain. The rest is cut off first and then freed,
      // reading each next pointer before its record is deleted.
      FilterParam* rest = first->next;
      first->next = nullptr;
      while (rest != nullptr) {
        FilterParam* next = rest->next;
        FreeFilterParamContents(rest);
        delete rest;
        rest = next;
      }
    }
    return true;
  }

  void OnOK() override {
    // When a field is refused ReadNumber has shown the range and moved the focus there, and the
    // dialog stays open.
    if (WriteRecords(node_, false)) EndDialog(IDOK);
  }

  // The slider moves the preview's position; the position field follows it.
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override {
    if (bar != &slider_) return;
    // The steps start from the bar's present position; thumb codes bring their own position, which
    // replaces it.
    int p = slider_.GetScrollPos();
    switch (code) {
      case SB_LINEUP: p -= 1; break;
      case SB_LINEDOWN: p += 1; break;
      case SB_PAGEUP: p -= 10; break;
      case SB_PAGEDOWN: p += 10; break;
      case SB_TOP: p = 0; break;
      case SB_BOTTOM: p = 100; break;
      case SB_THUMBTRACK:
      // The cast reads the low 16 bits as signed, so 65535 becomes -1 and is then clamped to 0
      // rather than to 100.
      case SB_THUMBPOSITION: p = static_cast<int>(static_cast<SHORT>(pos)); break;
      default: return;
    }
    p = std::clamp(p, 0, 100);
    slider_.SetScrollPos(p);
    // There is no direct call for the preview here: the change handler of the position field
    // updates it.
    SetDlgItemText(kWideOptionsPosition, std::to_string(p));
  }

 private:
  void WriteDefaults(FilterParam* p) const {
    for (int i = 0; i < sheet_.slotCount; ++i) {
      const EffectSlot& s = sheet_.slots[i];
      // Point slots with the default 0 are passed over, so that no point set is made here merely
      // to hold zeros.
      if (s.kind != SlotKind::kPoint || s.fallback != 0) SetSlot(p, s, s.fallback);
    }
  }

  // Leaves *value alone on failure. The quiet form is for previews, where a number may be half
  // typed; the other form shows the range and puts the focus in the field.
  bool ReadNumber(int id, const EffectSlot& s, long long* value, bool quiet) {
    const std::string text = GetDlgItemText(id);
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text has to be the number: for "12a" end stops at the a. Empty text is tested
    // separately because strtoll would give 0, and errno catches a number too large for the type.
    const bool ok = !text.empty() && end != nullptr && *end == '\0' && errno == 0 && v >= s.low && v <= s.high;
    if (ok) {
      *value = v;
      return true;
    }
    if (quiet) return false;
    char message[96];
    std::snprintf(message, sizeof message, "Enter a number from %lld to %lld.", s.low, s.high);
    AfxMessageBox(message);
    if (CWnd* field = GetDlgItem(id)) field->SetFocus();
    return false;
  }

  // A spin arrow steps a number by one within its range.
  void Step(int row, int column, int by) {
    const EffectSlot& s = *slots_[static_cast<std::size_t>(row)];
    const int id = (column == 0 ? kWideOptionsStart : kWideOptionsEnd) + row;
    long long v = 0;
    // Text that is no number in the range steps from the default instead: with default 50 the up
    // arrow gives 51. The clamp holds the result, so up at the highest value changes nothing.
    if (!ReadNumber(id, s, &v, true)) v = s.fallback;
    SetDlgItemText(id, std::to_string(std::clamp(v + by, s.low, s.high)));
  }

  void PickColour(int row, int column) {
    // CC_RGBINIT opens the dialog with the present colour. The choice goes to colours_ and reaches
    // the node through WriteRecords.
    CColorDialog dialog(static_cast<COLORREF>(colours_[{row, column}]), CC_RGBINIT, this);
    if (dialog.DoModal() == IDOK) colours_[{row, column}] = dialog.GetColor();
    UpdatePreview();
  }

  // The clip's picture with the effects before this one, then this one with the values shown, at
  // the position asked for; drawn in the preview frame.
  void UpdatePreview() {
    if (base_.empty()) return;
    long long position = 0;
    const EffectSlot percent{SlotKind::kShort, 0, 0, 100, 0, false, "position"};
    // A position that cannot be read leaves the last picture on show.
    if (!ReadNumber(kWideOptionsPosition, percent, &position, true)) return;
    FilterNode temp;
    // The copy takes the trial values so that the caller's node stays as it was until OK. next is
    // cleared because the preview applies this one effect, not the chain.
    CopyFilterNode(&temp, node_);
    temp.next = nullptr;
    temp.id = sheet_.code;
    if (WriteRecords(&temp, true)) {
      preview_.assign(base_.size(), 0);
      // The position is passed as a percentage from 0 to 100. base_ is the input and preview_ the
      // output, so base_ can be used again for the next change.
      EFFECTSHELL(0, temp.id, static_cast<float>(position), base_.data(), nullptr, preview_.data(), nullptr, nullptr,
                  &temp, static_cast<float>(source_.fps), 1000, nullptr, nullptr);
      DrawPreview();
    }
    // Stands outside the test, so the copy's contents are freed also when a field was refused. The
    // node itself is a local.
    FreeFilterNodeContents(&temp);
  }

  void BrowsePicture() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       "Pictures and Movies|*.bmp;*.dib;*.tif;*.tga;*.pcx;*.gif;*.jpg;*.png;*.avi;*.flc;*.fli|All Files|*.*||", this);
    if (dialog.DoModal() != IDOK) return;
    SetDlgItemText(kWideOptionsPath, dialog.GetPathName());
    UpdatePreview();
  }

  void DrawPreview() { DrawDibIntoControl(*this, kWideOptionsPreview, preview_); }

  void ShowEndColumn() {
    const bool vary = GetDlgItem(kWideOptionsVary) != nullptr && IsDlgButtonChecked(kWideOptionsVary) == BST_CHECKED;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const int row = static_cast<int>(i);
      // Rows without an end control give null and are skipped. Disabled fields keep their text, so
      // ticking the box again brings the values back.
      for (int id : {kWideOptionsEnd + row, kWideOptionsEndColour + row})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(vary ? TRUE : FALSE);
    }
  }

  const EffectSheet& sheet_;
  std::vector<const EffectSlot*> slots_;
  FilterNode* node_;
  // The key is row and column, with column 0 for the start and 1 for the end of the clip.
  std::map<std::pair<int, int>, long long> colours_;
  bool toneEdited_[4] = {};
  PreviewSource source_;
  int previewWidth_ = 0;
  int previewHeight_ = 0;
  std::vector<BYTE> base_;
  std::vector<BYTE> preview_;
  CScrollBar slider_;
};

}  // namespace

const EffectSheet* TrailingEffectSheet() { return &kTrailingSheet; }

// The dialog class is private to this file, so code that has just a CDialog gets at the preview
// here. The result is null for another kind of dialog and otherwise points into the dialog, so it
// must not be used after the dialog is gone.
const std::vector<BYTE>* WideOptionsPreview(CDialog& dialog) {
  auto* wide = dynamic_cast<CWideOptionsDlg*>(&dialog);
  return wide != nullptr ? &wide->Preview() : nullptr;
}

int INITWIDEDLG(TimelineEvent* eventList, TimelineEvent* clip, int code, FilterNode* node, WORD* result,
                FilterNode* list, int width, int height, int fps) {
  *result = 0;
  const EffectSheet* sheet = SheetOf(code);
  if (sheet == nullptr || node == nullptr) return 0;
  // The return value is 0 in all cases; confirmation is reported through *result. The template and
  // the dialog get the same sheet, which makes their row numbers agree.
  const PreviewSource source{eventList, clip, list, width, height, fps};
  CWideOptionsDlg dialog(CWideOptionsDlg::Template(code, *sheet), *sheet, node, source);
  if (dialog.DoModal() == IDOK) *result = 1;
  return 0;
}

namespace {

// In the order of transformValues: the label at index i names the field kKeyTransform + i.
constexpr const char* kTransformLabels[10] = {
    "offset x %", "offset y %", "depth %", "scale x", "scale y", "scale z", "rotate x (degrees)", "rotate y (degrees)",
    "rotate z (degrees)", "transparency"};

// Frees the contents and then the node, but does not follow next, so it suits a single unlinked
// node.
struct NodeFree {
  void operator()(FilterNode* n) const {
    FreeFilterNodeContents(n);
    delete n;
  }
};

// A keyframe list of one keyframe with the default transform and a header (for 1510 with the
// three default header transforms).
void GiveFirstKeyframe(FilterNode* node) {
  // Afterwards the list is not empty, which the animation dialog relies on when it reads the first
  // keyframe's header. Existing keyframes are left as they are.
  if (node->keyframeList != nullptr) return;
  auto* k = new KeyframeNode;
  k->transform = new TransformRecord;
  InitTransform(k->transform, kDefaultTransformValues);
  k->header = new KeyframeHeader;
  if (node->id == kEffectVideoScreenAnimation) {
    for (auto& t : k->header->headerTransforms) {
      t = std::make_shared<TransformRecord>();
      InitTransform(t.get(), kDefaultTransformValues);
    }
  }
  node->keyframeList = k;
}

// What a keyframe's fields hold.
struct KeyframeValues {
  std::int16_t place = 0;
  std::int16_t ease = 0;
  float transform[10] = {};
  std::int16_t corners[4][2] = {};
  // False when the form has no corner fields; the keyframe's stored corners are then left alone.
  bool hasCorners = false;
};

// Shared by storing and previewing, so both treat the fields alike. The keyframe must have a
// transform.
void ApplyKeyframeValues(KeyframeNode* k, const KeyframeValues& v) {
  k->keyValues[0] = v.place;
  k->keyValues[1] = v.ease;
  std::memcpy(k->transform->transformValues, v.transform, sizeof v.transform);
  if (v.hasCorners)
    for (int c = 0; c < 4; ++c) std::memcpy(k->pointGroups[c].pair, v.corners[c], sizeof v.corners[c]);
}

// Edits one keyframe at a time: the fields show the keyframe at selected_, and Store writes them
// back before another is shown, added or the dialog confirmed. node_ is a working copy owned by
// RunAnimation, so changes to keyframes and cels go straight into it and Cancel drops them
// together.
class CAnimationDlg : public CDialog {
 public:
  CAnimationDlg(const DialogTemplate& t, FilterNode* node, bool cels, const PreviewSource& source)
      : CDialog(t), node_(node), cels_(cels), source_(source) {
    for (int id : {kKeyPlace, kKeyEase}) MapCommand(id, EN_CHANGE, [this] { UpdatePreview(); });
    for (int i = 0; i < 10; ++i) MapCommand(kKeyTransform + i, EN_CHANGE, [this] { UpdatePreview(); });
    for (int i = 0; i < 8; ++i) MapCommand(kKeyCorner + i, EN_CHANGE, [this] { UpdatePreview(); });
    MapCommand(kKeyList, LBN_SELCHANGE, [this] { Select(GetListBox(kKeyList)->GetCurSel()); });
    MapCommand(kKeyAdd, BN_CLICKED, [this] { AddKeyframe(); });
    MapCommand(kKeyDelete, BN_CLICKED, [this] { DeleteKeyframe(); });
    MapCommand(kCelAdd, BN_CLICKED, [this] { AddCels(); });
    MapCommand(kCelRemove, BN_CLICKED, [this] { MoveCel(0); });
    MapCommand(kCelUp, BN_CLICKED, [this] { MoveCel(-1); });
    MapCommand(kCelDown, BN_CLICKED, [this] { MoveCel(+1); });
  }

  // The corner and cel blocks are optional. Other methods find out whether corner fields exist by
  // asking for the control, while the cel controls go by cels_.
  static DialogTemplate Template(bool cels, bool corners) {
    DialogTemplate t;
    t.id = cels ? kCelAnimationTemplate : kScreenAnimationTemplate;
    t.caption = cels ? "Cel Animation" : "Video Screen Animation";
    t.cx = cels ? 520 : 400;
    t.controls = {
        {kKeyList, ControlKind::ListBox, "", 6, 6, 110, 120, 0},
        {kKeyAdd, ControlKind::PushButton, "&Add", 6, 130, 52, 14, 0},
        {kKeyDelete, ControlKind::PushButton, "&Delete", 64, 130, 52, 14, 0},
        {-1, ControlKind::Text, "place %", 124, 8, 70, 8, 0},
        {kKeyPlace, ControlKind::Edit, "", 200, 6, 60, 12, 0},
        {-1, ControlKind::Text, "ease", 124, 22, 70, 8, 0},
        {kKeyEase, ControlKind::Edit, "", 200, 20, 60, 12, 0},
    };
    short y = 34;
    for (int i = 0; i < 10; ++i, y += 14) {
      t.controls.push_back({-1, ControlKind::Text, kTransformLabels[i], 124, static_cast<short>(y + 2), 70, 8, 0});
      t.controls.push_back({kKeyTransform + i, ControlKind::Edit, "", 200, y, 60, 12, 0});
    }
    if (corners) {
      for (int c = 0; c < 4; ++c, y += 14) {
        t.controls.push_back({-1, ControlKind::Text, "corner " + std::to_string(c + 1), 124, static_cast<short>(y + 2), 70, 8, 0});
        t.controls.push_back({kKeyCorner + 2 * c, ControlKind::Edit, "", 200, y, 34, 12, 0});
        t.controls.push_back({kKeyCorner + 2 * c + 1, ControlKind::Edit, "", 238, y, 34, 12, 0});
      }
    }
    if (cels) {
      t.controls.push_back({kCelList, ControlKind::ListBox, "", 280, 6, 114, 100, 0});
      t.controls.push_back({kCelAdd, ControlKind::PushButton, "Add...", 280, 110, 54, 14, 0});
      t.controls.push_back({kCelRemove, ControlKind::PushButton, "Remove", 340, 110, 54, 14, 0});
      t.controls.push_back({kCelUp, ControlKind::PushButton, "Up", 280, 128, 54, 14, 0});
      t.controls.push_back({kCelDown, ControlKind::PushButton, "Down", 340, 128, 54, 14, 0});
      t.controls.push_back({-1, ControlKind::Text, "cels per second", 280, 148, 60, 8, 0});
      t.controls.push_back({kCelRate, ControlKind::Edit, "", 344, 146, 50, 12, 0});
      t.controls.push_back({kCelTransparent, ControlKind::AutoCheckBox, "Top-left colour is transparent", 280, 162, 114, 12, 0});
      t.controls.push_back({kCelPlayOnce, ControlKind::AutoCheckBox, "Play once and hold", 280, 176, 114, 12, 0});
    }
    // The preview of the clip with the animation at the selected keyframe's place.
    t.controls.push_back({kAnimationPreview, ControlKind::Custom, "", static_cast<short>(t.cx - 118), 6, 112, 84, 0});
    // The buttons go below the longest column. The ten transform rows end at 34 + 10 x 14 = 174;
    // four corner rows bring that to 230, while the cel form takes 192 to clear its last check
    // box, which ends at 188.
    y = static_cast<short>(std::max<int>(y, cels ? 192 : 150));
    t.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", static_cast<short>(t.cx - 112), y, 50, 14, 0});
    t.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", static_cast<short>(t.cx - 56), y, 50, 14, 0});
    t.cy = static_cast<short>(y + 20);
    return t;
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // base_ has to be filled before FillKeyframes, whose last step draws the first preview and
    // does nothing while base_ is empty.
    if (source_.clip != nullptr) {
      PluginPreviewSize(source_.width, source_.height, &previewWidth_, &previewHeight_);
      base_.assign(PackedDibBytes(previewWidth_, previewHeight_), 0);
      GLOBALOUTPUTFX(source_.clip->time, base_.data(), source_.eventList, previewWidth_, previewHeight_,
                     source_.clip->trackNumber, source_.clip, source_.list, 0);
    }
    FillKeyframes(0);
    if (cels_) {
      // The header sits on the first keyframe. A stored node may lack one, in which case the rate
      // shows 0 and both boxes are clear.
      const KeyframeHeader* h = node_->keyframeList->header;
      SetDlgItemText(kCelRate, std::to_string(h != nullptr ? h->long1 : 0));
      CheckDlgButton(kCelTransparent, h != nullptr && h->short2 != 0 ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(kCelPlayOnce, h != nullptr && h->short4 != 0 ? BST_CHECKED : BST_UNCHECKED);
      FillCels(0);
    }
    return TRUE;
  }

  void OnOK() override {
    // The selected keyframe's fields have not been written back yet. A bad value there or in the
    // rate keeps the dialog open.
    if (!Store()) return;
    if (cels_) {
      long long rate = 0;
      if (!ReadInteger(kCelRate, 0, 1000, &rate)) return;
      KeyframeHeader* h = node_->keyframeList->header;
      if (h == nullptr) h = node_->keyframeList->header = new KeyframeHeader;
      h->long1 = static_cast<std::uint32_t>(rate);
      h->short2 = IsDlgButtonChecked(kCelTransparent) == BST_CHECKED ? 1 : 0;
      h->short4 = IsDlgButtonChecked(kCelPlayOnce) == BST_CHECKED ? 1 : 0;
    }
    EndDialog(IDOK);
  }

 private:
  // Null past the end of the list. A negative index gives the first keyframe, because the loop
  // then makes no step.
  KeyframeNode* At(int index) const {
    KeyframeNode* k = node_->keyframeList;
    for (int i = 0; k != nullptr && i < index; ++i) k = k->next;
    return k;
  }

  // Builds the whole list again, since storing a keyframe may have changed the place in its line
  // and adding or deleting one changes the numbers. The fields are then loaded without being
  // stored first, so callers store beforehand if the values matter.
  void FillKeyframes(int select) {
    CListBox* list = GetListBox(kKeyList);
    list->ResetContent();
    int n = 1;
    for (const KeyframeNode* k = node_->keyframeList; k != nullptr; k = k->next, ++n)
      list->AddString("Keyframe " + std::to_string(n) + ": " + std::to_string(k->keyValues[0]) + " %");
    list->SetCurSel(select);
    Show(select);
  }

  void Show(int index) {
    const KeyframeNode* k = At(index);
    // Set before the texts, so that a change handler they set off already works with the new
    // keyframe. The call at the end draws the preview from the complete set of fields.
    selected_ = index;
    if (k == nullptr) return;
    SetDlgItemText(kKeyPlace, std::to_string(k->keyValues[0]));
    SetDlgItemText(kKeyEase, std::to_string(k->keyValues[1]));
    for (int i = 0; i < 10; ++i) SetDlgItemText(kKeyTransform + i, FormatFloat(k->transform->transformValues[i]));
    for (int c = 0; c < 4; ++c)
      for (int j = 0; j < 2; ++j)
        if (GetDlgItem(kKeyCorner + 2 * c + j) != nullptr)
          SetDlgItemText(kKeyCorner + 2 * c + j, std::to_string(k->pointGroups[c].pair[j]));
    UpdatePreview();
  }

 public:
  const std::vector<BYTE>& Preview() const { return preview_; }

 private:

  static std::string FormatFloat(float v) {
    char text[32];
    // Writes up to six significant digits without trailing zeros: 1.0 shows as 1 and 0.25 as 0.25.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
  }

  bool ReadInteger(int id, long long low, long long high, long long* out, bool quiet = false) {
    const std::string text = GetDlgItemText(id);
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // No errno test is needed: on overflow strtoll returns its largest or smallest value, which
    // lies outside the ranges used in this dialog.
    if (!text.empty() && *end == '\0' && v >= low && v <= high) {
      *out = v;
      return true;
    }
    if (quiet) return false;
    char message[96];
    std::snprintf(message, sizeof message, "Enter a number from %lld to %lld.", low, high);
    AfxMessageBox(message);
    if (CWnd* field = GetDlgItem(id)) field->SetFocus();
    return false;
  }

  // The shown values; false (with the message unless quiet) on a bad value.
  bool ReadValues(KeyframeValues* v, bool quiet) {
    long long place = 0, ease = 0;
    if (!ReadInteger(kKeyPlace, 0, 100, &place, quiet) || !ReadInteger(kKeyEase, -100, 100, &ease, quiet)) return false;
    v->place = static_cast<std::int16_t>(place);
    v->ease = static_cast<std::int16_t>(ease);
    for (int i = 0; i < 10; ++i) {
      const std::string text = GetDlgItemText(kKeyTransform + i);
      char* end = nullptr;
      const float f = std::strtof(text.c_str(), &end);
      // strtof also accepts inf and nan, so finite values are asked for separately.
      if (text.empty() || *end != '\0' || !std::isfinite(f)) {
        if (quiet) return false;
        AfxMessageBox("Enter a number.");
        GetDlgItem(kKeyTransform + i)->SetFocus();
        return false;
      }
      v->transform[i] = f;
    }
    // The first corner field stands for all eight, as the template adds them together.
    v->hasCorners = GetDlgItem(kKeyCorner) != nullptr;
    for (int c = 0; c < 4 && v->hasCorners; ++c)
      for (int j = 0; j < 2; ++j) {
        long long n = 0;
        if (!ReadInteger(kKeyCorner + 2 * c + j, -400, 400, &n, quiet)) return false;
        v->corners[c][j] = static_cast<std::int16_t>(n);
      }
    return true;
  }

  // The shown values into the selected keyframe; false (with the message) on a bad value.
  bool Store() {
    KeyframeNode* k = At(selected_);
    // Having no keyframe to store counts as success, so it does not block the caller.
    if (k == nullptr) return true;
    KeyframeValues v;
    if (!ReadValues(&v, false)) return false;
    ApplyKeyframeValues(k, v);
    return true;
  }

  // The clip's picture with the effects before this one, then the animation with the values
  // shown, at the selected keyframe's place; drawn in the preview frame. The node is not touched.
  void UpdatePreview() {
    if (base_.empty() || At(selected_) == nullptr) return;
    KeyframeValues v;
    if (!ReadValues(&v, true)) return;
    FilterNode temp;
    CopyFilterNode(&temp, node_);
    temp.next = nullptr;
    KeyframeNode* k = temp.keyframeList;
    // Walks the copy to the same position that At finds in node_, so the trial values land in the
    // copy's keyframe.
    for (int i = 0; k != nullptr && i < selected_; ++i) k = k->next;
    if (k != nullptr && k->transform != nullptr) {
      ApplyKeyframeValues(k, v);
      preview_.assign(base_.size(), 0);
      // The place typed in the field is also the position passed on, so the picture shows this
      // keyframe's own moment.
      EFFECTSHELL(0, temp.id, static_cast<float>(v.place), base_.data(), nullptr, preview_.data(), nullptr, nullptr,
                  &temp, static_cast<float>(source_.fps), 1000, nullptr, nullptr);
      DrawDibIntoControl(*this, kAnimationPreview, preview_);
    }
    FreeFilterNodeContents(&temp);
  }

  void Select(int index) {
    if (index == selected_) return;
    if (!Store()) {
      // The fields still hold the refused values of the old keyframe, so the list goes back to it
      // to match.
      GetListBox(kKeyList)->SetCurSel(selected_);
      return;
    }
    FillKeyframes(index);
  }

  void AddKeyframe() {
    if (!Store()) return;
    KeyframeNode* k = At(selected_);
    if (k == nullptr) return;
    auto* added = new KeyframeNode;
    CopyKeyframeValues(added, k);
    std::memcpy(added->pointGroups, k->pointGroups, sizeof added->pointGroups);
    // A transform of its own, because DeleteKeyframe deletes one per keyframe and a shared record
    // would be freed twice.
    added->transform = new TransformRecord(*k->transform);
    const int nextPlace = k->next != nullptr ? k->next->keyValues[0] : 100;
    // Halfway to the next keyframe, or to 100 after the last: between 20 and 50 it gives 35, and
    // after a last keyframe at 20 it gives 60.
    added->keyValues[0] = static_cast<std::int16_t>((k->keyValues[0] + nextPlace) / 2);
    added->prev = k;
    // Takes over the old next pointer before k->next is changed, or the rest of the list would be
    // lost.
    added->next = k->next;
    if (k->next != nullptr) k->next->prev = added;
    k->next = added;
    FillKeyframes(selected_ + 1);
  }

  void DeleteKeyframe() {
    KeyframeNode* k = At(selected_);
    // The last remaining keyframe stays, since the form and the header need one. The test also
    // means that a first keyframe that gets past it has a next one.
    if (k == nullptr || (k->prev == nullptr && k->next == nullptr)) return;
    if (k->prev != nullptr) {
      k->prev->next = k->next;
    } else {
      node_->keyframeList = k->next;
      k->next->header = k->header;  // the header stays with the first keyframe
      // Cleared so that the delete below does not free the header just handed on.
      k->header = nullptr;
    }
    if (k->next != nullptr) k->next->prev = k->prev;
    const int select = std::max(0, selected_ - 1);
    delete k->header;
    delete k->transform;
    delete k;
    // The fields still show the deleted keyframe. They are filled again without Store, so its
    // values go nowhere.
    selected_ = -1;
    FillKeyframes(select);
  }

  void FillCels(int select) {
    CListBox* list = GetListBox(kCelList);
    list->ResetContent();
    for (const BitmapListEntry* e = node_->bitmapList; e != nullptr; e = e->next)
      list->AddString(FullPathOf(e->fullPath, e->path, kBitmapPathBytes));
    // Keeps the selection inside the list: after the last of three cels is removed at index 2, the
    // new last one, index 1, is selected.
    if (list->GetCount() > 0) list->SetCurSel(std::min(select, list->GetCount() - 1));
  }

  // Pointers to the node's own entries, not copies. Callers rearrange the vector and then make the
  // chain match it with Relink.
  std::vector<BitmapListEntry*> Cels() const {
    std::vector<BitmapListEntry*> v;
    for (BitmapListEntry* e = node_->bitmapList; e != nullptr; e = e->next) v.push_back(e);
    return v;
  }

  // Sets the head and both links of every entry from the vector's order. An entry missing from the
  // vector drops out of the chain but is not freed, which is left to the caller.
  void Relink(const std::vector<BitmapListEntry*>& cels) {
    node_->bitmapList = cels.empty() ? nullptr : cels.front();
    for (std::size_t i = 0; i < cels.size(); ++i) {
      cels[i]->prev = i > 0 ? cels[i - 1] : nullptr;
      cels[i]->next = i + 1 < cels.size() ? cels[i + 1] : nullptr;
    }
  }

  void AddCels() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT,
                       "Still Images|*.bmp;*.dib;*.tif;*.tga;*.pcx;*.gif;*.jpg;*.png||", this);
    if (dialog.DoModal() != IDOK) return;
    std::vector<BitmapListEntry*> cels = Cels();
    for (const std::string& path : dialog.GetPathNames()) {
      auto* e = new BitmapListEntry;
      if (path.size() < sizeof e->path)
        std::memcpy(e->path, path.data(), path.size());
      else
        e->fullPath = path;
      cels.push_back(e);
    }
    Relink(cels);
    FillCels(static_cast<int>(cels.size()) - 1);
  }

  // 0 removes the selected cel, -1 and +1 move it.
  void MoveCel(int step) {
    std::vector<BitmapListEntry*> cels = Cels();
    const int i = GetListBox(kCelList)->GetCurSel();
    if (i < 0 || i >= static_cast<int>(cels.size())) return;
    if (step == 0) {
      BitmapListEntry* e = cels[static_cast<std::size_t>(i)];
      cels.erase(cels.begin() + i);
      // Linked anew before the entry is freed, so that the chain no longer refers to it.
      Relink(cels);
      FreeBitmapListEntry(e, 1);
      FillCels(i);
      return;
    }
    const int j = i + step;
    // Moving the first cel up or the last one down does nothing.
    if (j < 0 || j >= static_cast<int>(cels.size())) return;
    std::swap(cels[static_cast<std::size_t>(i)], cels[static_cast<std::size_t>(j)]);
    Relink(cels);
    FillCels(j);
  }

  FilterNode* node_;
  bool cels_;
  int selected_ = -1;
  PreviewSource source_;
  int previewWidth_ = 0;
  int previewHeight_ = 0;
  std::vector<BYTE> base_;
  std::vector<BYTE> preview_;
};

int RunAnimation(FilterNode* node, bool cels, const PreviewSource& source) {
  if (node == nullptr) return 0;
  // The working copy is freed on every way out. On Cancel the caller's node is untouched, so it
  // does not gain the first keyframe made here either.
  std::unique_ptr<FilterNode, NodeFree> work(new FilterNode);
  CopyFilterNode(work.get(), node);
  work->next = nullptr;
  GiveFirstKeyframe(work.get());
  CAnimationDlg dialog(CAnimationDlg::Template(cels, !cels), work.get(), cels, source);
  if (dialog.DoModal() != IDOK) return 0;
  // Kept across the exchange, as the copy's own next is null; without it the node would lose the
  // effects that follow it.
  FilterNode* next = node->next;
  FreeFilterNodeContents(node);
  CopyFilterNode(node, work.get());
  node->next = next;
  return 1;
}

}  // namespace

// The animation dialogs preview at the size and rate movies are made at.
PreviewSource AnimationSource(TimelineEvent* eventList, TimelineEvent* clip, FilterNode* list) {
  // The animation calls take no size or rate, unlike INITWIDEDLG, so these come from the
  // application's movie settings.
  const OutputSettings& movie = App().makeMovie;
  return PreviewSource{eventList, clip, list, movie.VResWidth, movie.VResHeight, static_cast<int>(movie.VFramesPerSec)};
}

int INITANIM2D(TimelineEvent* eventList, TimelineEvent* clip, FilterNode* node, FilterNode* list) {
  return RunAnimation(node, false, AnimationSource(eventList, clip, list));
}

int INITANIMCELL(TimelineEvent* eventList, TimelineEvent* clip, FilterNode* node, FilterNode* list) {
  return RunAnimation(node, true, AnimationSource(eventList, clip, list));
}

// Works as WideOptionsPreview does, for the animation dialog: null for another kind of dialog, and
// a picture that lasts no longer than the dialog.
const std::vector<BYTE>* AnimationOptionsPreview(CDialog& dialog) {
  auto* animation = dynamic_cast<CAnimationDlg*>(&dialog);
  return animation != nullptr ? &animation->Preview() : nullptr;
}
