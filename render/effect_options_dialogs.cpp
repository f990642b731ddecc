#include "render/effect_options_dialogs.h"

#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "model/effect_records.h"
#include "platform/framework/color_dialog.h"
#include "platform/framework/dialog.h"
#include "platform/framework/messages.h"
#include "platform/maker/fx/effects.h"
#include "platform/win/message_box.h"
#include "render/effect_options.h"
#include "render/effect_table.h"

namespace {

constexpr EffectSlot kTrailingSlots[] = {
    {SlotKind::kShort, 9, 0, 3, 1, false, "style"},
    {SlotKind::kShort, 2, 1, 99, 10, false, "decay"},
    {SlotKind::kShort, 7, 0, 100, 50, false, "amount %"},
};
constexpr EffectSheet kTrailingSheet{kEffectTrailing, "Trailing Effects", EffectFamily::kCore, kTrailingSlots,
                                     static_cast<int>(std::size(kTrailingSlots))};

const EffectSheet* SheetOf(int code) { return code == kEffectTrailing ? &kTrailingSheet : FindEffectSheet(code); }

long long SlotValue(const FilterParam* p, const EffectSlot& s) {
  if (p == nullptr) return s.fallback;
  switch (s.kind) {
    case SlotKind::kShort: return p->shortValues[s.slot];
    case SlotKind::kLong: return p->longValues[s.slot];
    case SlotKind::kPoint: return p->pointSet != nullptr ? p->pointSet->values[s.slot] : s.fallback;
  }
  return s.fallback;
}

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

bool IsColour(const EffectSlot& s) { return s.kind == SlotKind::kLong; }

// The slots the dialog shows: every one but the on switch.
std::vector<const EffectSlot*> ShownSlots(const EffectSheet& sheet) {
  std::vector<const EffectSlot*> v;
  for (int i = 0; i < sheet.slotCount; ++i) {
    const EffectSlot& s = sheet.slots[i];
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

class CWideOptionsDlg : public CDialog {
 public:
  CWideOptionsDlg(const DialogTemplate& t, const EffectSheet& sheet, FilterNode* node)
      : CDialog(t), sheet_(sheet), slots_(ShownSlots(sheet)), node_(node) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const int row = static_cast<int>(i);
      MapCommand(kWideOptionsColour + row, BN_CLICKED, [this, row] { PickColour(row, 0); });
      MapCommand(kWideOptionsEndColour + row, BN_CLICKED, [this, row] { PickColour(row, 1); });
    }
    MapCommand(kWideOptionsVary, BN_CLICKED, [this] { ShowEndColumn(); });
  }

  static DialogTemplate Template(int code, const EffectSheet& sheet) {
    const auto slots = ShownSlots(sheet);
    bool varies = false;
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
      char range[64];
      std::snprintf(range, sizeof range, "%lld to %lld", s.low, s.high);
      t.controls.push_back({kWideOptionsStart + row, ControlKind::Edit, "", 100, y, 50, 14, 0});
      t.controls.push_back({-1, ControlKind::Text, range, 154, static_cast<short>(y + 2), 62, 8, 0});
      if (s.interpolated) t.controls.push_back({kWideOptionsEnd + row, ControlKind::Edit, "", 220, y, 50, 14, 0});
    }
    if (varies) {
      t.controls.push_back({kWideOptionsVary, ControlKind::AutoCheckBox, "Vary over the clip", 6, y, 120, 12, 0});
      y += 16;
    }
    t.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", 170, y, 50, 14, 0});
    t.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", 226, y, 50, 14, 0});
    t.cy = static_cast<short>(y + 20);
    return t;
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    const FilterParam* first = node_->paramList;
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
      SetDlgItemText(kWideOptionsStart + row, std::to_string(start));
      if (s.interpolated) SetDlgItemText(kWideOptionsEnd + row, std::to_string(end));
    }
    if (GetDlgItem(kWideOptionsVary) != nullptr) CheckDlgButton(kWideOptionsVary, second != nullptr ? BST_CHECKED : BST_UNCHECKED);
    ShowEndColumn();
    return TRUE;
  }

  void OnOK() override {
    const bool vary = GetDlgItem(kWideOptionsVary) != nullptr && IsDlgButtonChecked(kWideOptionsVary) == BST_CHECKED;
    std::vector<long long> start(slots_.size()), end(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const EffectSlot& s = *slots_[i];
      const int row = static_cast<int>(i);
      if (IsColour(s)) {
        start[i] = colours_[{row, 0}];
        end[i] = s.interpolated && vary ? colours_[{row, 1}] : start[i];
        continue;
      }
      if (!ReadNumber(kWideOptionsStart + row, s, &start[i])) return;
      end[i] = start[i];
      if (s.interpolated && vary && !ReadNumber(kWideOptionsEnd + row, s, &end[i])) return;
    }
    if (node_->paramList == nullptr) {
      node_->paramList = new FilterParam;
      WriteDefaults(node_->paramList);
    }
    FilterParam* first = node_->paramList;
    for (std::size_t i = 0; i < slots_.size(); ++i) SetSlot(first, *slots_[i], start[i]);
    first->shortValues[0] = 1;
    if (vary) {
      if (first->next == nullptr) {
        first->next = new FilterParam;
        CopyFilterParam(first->next, first);
        first->next->prev = first;
        first->next->next = nullptr;
      }
      for (std::size_t i = 0; i < slots_.size(); ++i) SetSlot(first->next, *slots_[i], end[i]);
      first->next->shortValues[0] = 1;
    } else if (first->next != nullptr) {
      FilterParam* rest = first->next;
      first->next = nullptr;
      while (rest != nullptr) {
        FilterParam* next = rest->next;
        FreeFilterParamContents(rest);
        delete rest;
        rest = next;
      }
    }
    EndDialog(IDOK);
  }

 private:
  void WriteDefaults(FilterParam* p) const {
    for (int i = 0; i < sheet_.slotCount; ++i) {
      const EffectSlot& s = sheet_.slots[i];
      if (s.kind != SlotKind::kPoint || s.fallback != 0) SetSlot(p, s, s.fallback);
    }
  }

  bool ReadNumber(int id, const EffectSlot& s, long long* value) {
    const std::string text = GetDlgItemText(id);
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    const bool ok = !text.empty() && end != nullptr && *end == '\0' && errno == 0 && v >= s.low && v <= s.high;
    if (ok) {
      *value = v;
      return true;
    }
    char message[96];
    std::snprintf(message, sizeof message, "Enter a number from %lld to %lld.", s.low, s.high);
    AfxMessageBox(message);
    if (CWnd* field = GetDlgItem(id)) field->SetFocus();
    return false;
  }

  void PickColour(int row, int column) {
    CColorDialog dialog(static_cast<COLORREF>(colours_[{row, column}]), CC_RGBINIT, this);
    if (dialog.DoModal() == IDOK) colours_[{row, column}] = dialog.GetColor();
  }

  void ShowEndColumn() {
    const bool vary = GetDlgItem(kWideOptionsVary) != nullptr && IsDlgButtonChecked(kWideOptionsVary) == BST_CHECKED;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const int row = static_cast<int>(i);
      for (int id : {kWideOptionsEnd + row, kWideOptionsEndColour + row})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(vary ? TRUE : FALSE);
    }
  }

  const EffectSheet& sheet_;
  std::vector<const EffectSlot*> slots_;
  FilterNode* node_;
  std::map<std::pair<int, int>, long long> colours_;
};

}  // namespace

const EffectSheet* TrailingEffectSheet() { return &kTrailingSheet; }

int INITWIDEDLG(TimelineEvent* /*eventList*/, TimelineEvent* /*clip*/, int code, FilterNode* node, WORD* result,
                FilterNode* /*list*/, int /*width*/, int /*height*/, int /*fps*/) {
  *result = 0;
  const EffectSheet* sheet = SheetOf(code);
  if (sheet == nullptr || node == nullptr) return 0;
  CWideOptionsDlg dialog(CWideOptionsDlg::Template(code, *sheet), *sheet, node);
  if (dialog.DoModal() == IDOK) *result = 1;
  return 0;
}
