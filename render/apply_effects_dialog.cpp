/*
 * Lets the user edit the effect list of a clip or transition in a dialog. OnInitDialog duplicates
 * clipEffects into workingEffects; the commands change that duplicate and the list box of selected
 * effects together, and OnOK puts a fresh duplicate back into clipEffects, while cancelling leaves
 * it as it was. The box may show just part of the working list, depending on which opener started
 * the dialog, so rows are turned into nodes by the list-position helpers. Effect macros are loaded
 * and saved through a file dialog that a hook can replace.
 */
#include "render/apply_effects_dialog.h"

#include <QWidget>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "platform/framework/controls.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/help.h"
#include "platform/framework/messages.h"
#include "platform/win/message_box.h"
#include "platform/win/string_table.h"
#include "render/effect_list_edit.h"
#include "render/effect_macro.h"
#include "render/effect_options.h"
#include "render/effect_table.h"
#include "render/plugin_host.h"

namespace {

constexpr UINT kApplyEffectsCaption = 61303;
constexpr UINT kTransitionWizardCaption = 61304;
constexpr UINT kSaveMacroTitle = 61220;
constexpr UINT kLoadMacroTitle = 61221;
constexpr UINT kCannotSaveMacro = 61413;
constexpr UINT kCannotLoadMacro = 61414;
constexpr UINT kCannotOpenMacro = 61419;
constexpr UINT kChangesLost = 61420;
constexpr UINT kNoTransparency = 61421;

// Built on first use, so a hook can be set before this file's other statics exist. An empty hook
// means the plain file dialog.
MacroFileDialogHook& MacroHook() {
  static MacroFileDialogHook hook;
  return hook;
}

// Opening demands an existing file, and saving asks before it overwrites one. This dialog has no
// field for a macro title, so macroTitle stays as constructed; a hook may fill it.
MacroFileChoice PlainMacroDialog(const MacroFileRequest& r, CWnd* parent) {
  CFileDialog dialog(r.open ? TRUE : FALSE, r.defaultExtension.c_str(), nullptr,
                     r.open ? OFN_HIDEREADONLY | OFN_FILEMUSTEXIST : OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     r.filter.c_str(), parent);
  dialog.m_title = r.title;
  MacroFileChoice choice;
  // A cancelled dialog returns the choice before confirmed is set, and both callers test that
  // before they use the path.
  if (dialog.DoModal() != IDOK) return choice;
  choice.confirmed = true;
  choice.path = dialog.GetPathName();
  return choice;
}

// Loading (mode 1) or saving (mode 2) a macro.
MacroFileChoice RunMacroDialog(bool open, CWnd* parent) {
  MacroFileRequest r;
  r.open = open;
  r.mode = open ? 1 : 2;
  r.title = LoadStringText(open ? kLoadMacroTitle : kSaveMacroTitle);
  r.filter = kEffectMacroFilter;
  r.defaultExtension = "flt";
  return MacroHook() ? MacroHook()(r, parent) : PlainMacroDialog(r, parent);
}

struct ButtonEffect {
  int button;
  std::int16_t code;
};
// Ties each effect button to an effect code. The constructor maps one command for each row, so a
// further button needs a row here and a control in the template.
constexpr ButtonEffect kButtonEffects[] = {
    {kApplyScreenAnimationButton, 1510}, {kApplyBorderButton, 1530}, {kApplyCelAnimationButton, 1520},
    {kApplyChromaKeyButton, 1550},       {kApplyTransparencyButton, 1500}, {kApplyTitleButton, 1552},
    {kApplyGradientButton, 4020},        {kApplyPageEffectButton, 4001},
};

// True as soon as one of the codes is in the list; false for an empty set of codes.
bool HoldsAny(const FilterNode* list, std::initializer_list<int> codes) {
  for (int code : codes)
    if (HoldsEffect(list, code)) return true;
  return false;
}

struct ListFree {
  // Frees the whole chain, not just the first node. A list handed on to another owner must be
  // released from its pointer first.
  void operator()(FilterNode* n) const { FreeFilterList(n); }
};
using OwnedList = std::unique_ptr<FilterNode, ListFree>;

}  // namespace

void RegisterApplyEffectsDialogTemplate() {
  // Each dialog constructor calls this, and the flag makes every call after the first do nothing.
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = kApplyEffectsTemplate;
  t.caption = "Apply Effects";
  t.cx = 275;
  t.cy = 222;
  // Ids 1 and 2 are the standard IDOK and IDCANCEL. The labels and the frame share -1 because no
  // code looks them up. Two effect buttons start hidden but still have commands and are enabled or
  // disabled with the rest.
  t.controls = {
      {-1, ControlKind::Text, "Filter Categories:", 6, 4, 120, 8, 0},
      {kApplyCategoryList, ControlKind::DropDownList, "", 6, 14, 120, 80, 0},
      {-1, ControlKind::Text, "Available Filters:", 6, 32, 120, 8, 0},
      {kApplyAvailableList, ControlKind::ListBox, "", 6, 42, 120, 78, 0},
      {kApplyOptionsButton, ControlKind::PushButton, "  O&ptions...", 132, 42, 60, 14, 0},
      {kApplyAddButton, ControlKind::PushButton, ">> &Add >>", 132, 60, 60, 14, 0},
      {kApplyDeleteButton, ControlKind::PushButton, "&Delete", 132, 78, 60, 14, 0},
      {-1, ControlKind::Text, "Effects Selected:", 198, 32, 72, 8, 0},
      {kApplySelectedList, ControlKind::ListBox, "", 198, 42, 72, 78, 0},
      {-1, ControlKind::GroupBox, "Effects Description", 6, 124, 264, 30, 0},
      {kApplyDescription, ControlKind::Text, "", 12, 134, 252, 16, 0},
      {kApplyScreenAnimationButton, ControlKind::PushButton, "&Video Screen Animation", 6, 158, 86, 14, 0},
      {kApplyTransparencyButton, ControlKind::PushButton, "&Transparency Assignment", 95, 158, 86, 14, 0},
      {kApplyChromaKeyButton, ControlKind::PushButton, "Chroma &Keying", 184, 158, 86, 14, 0},
      {kApplyBorderButton, ControlKind::PushButton, "&Border/Shadow Effect", 6, 176, 86, 14, 0},
      {kApplyGradientButton, ControlKind::PushButton, "Gradient &Wizard", 95, 176, 86, 14, 0},
      {kApplyTitleButton, ControlKind::PushButton, "Title &Generator", 184, 176, 86, 14, 0},
      {kApplyCelAnimationButton, ControlKind::PushButton, "&Cel Animation", 6, 194, 86, 14, kControlHidden},
      {kApplyPageEffectButton, ControlKind::PushButton, "Page &Effect", 95, 194, 86, 14, kControlHidden},
      {1, ControlKind::DefPushButton, "&OK", 132, 4, 44, 14, 0},
      {2, ControlKind::PushButton, "Ca&ncel", 180, 4, 44, 14, 0},
      {kApplyHelpButton, ControlKind::PushButton, "&Help", 228, 4, 42, 14, 0},
      {kApplyLoadButton, ControlKind::PushButton, "&Load FX Macro...", 132, 100, 66, 14, 0},
      {kApplySaveButton, ControlKind::PushButton, "&Save FX Macro...", 204, 124 - 20, 66, 14, 0},
  };
  RegisterDialogTemplate(t);
}

// Hands back the former hook, so a caller can install one for a while and then restore it.
MacroFileDialogHook SetMacroFileDialogHook(MacroFileDialogHook hook) {
  MacroFileDialogHook previous = std::move(MacroHook());
  MacroHook() = std::move(hook);
  return previous;
}

// The comma expression registers the template before the base class receives its id. The
// constructor body would be too late, as bases are built first.
CApplyEffectsDlg::CApplyEffectsDlg(CWnd* parent)
    : CDialog((RegisterApplyEffectsDialogTemplate(), kApplyEffectsTemplate), parent) {
  MapCommand(kApplyAddButton, BN_CLICKED, [this] { OnAdd(); });
  // A double click on a row does the same as the button beside it; the selected list does so for
  // Options.
  MapCommand(kApplyAvailableList, LBN_DBLCLK, [this] { OnAdd(); });
  MapCommand(kApplyDeleteButton, BN_CLICKED, [this] { OnDelete(); });
  MapCommand(kApplyOptionsButton, BN_CLICKED, [this] { OnOptions(); });
  MapCommand(kApplySelectedList, LBN_DBLCLK, [this] { OnOptions(); });
  MapCommand(kApplySaveButton, BN_CLICKED, [this] { SaveEffectMacro(); });
  MapCommand(kApplyLoadButton, BN_CLICKED, [this] { LoadEffectMacro(); });
  MapCommand(kApplyHelpButton, BN_CLICKED, [this] { OnHelp(); });
  MapCommand(kApplyAvailableList, LBN_SELCHANGE, [this] { OnAvailableChanged(); });
  MapCommand(kApplySelectedList, LBN_SELCHANGE, [this] { OnSelectedChanged(); });
  MapCommand(kApplyCategoryList, CBN_SELCHANGE, [this] { FillEffectCategory(); });
  for (const ButtonEffect& b : kButtonEffects) {
    // Copied so that each command keeps its own code after the loop has ended.
    const std::int16_t code = b.code;
    MapCommand(b.button, BN_CLICKED, [this, code] {
      // A code without a table row makes the button do nothing. The 1 tells the options step that
      // a button, not the list, asked for the effect.
      if (const EffectDesc* row = FindEffectByCode(code)) AddEffect(1, EffectName(*row));
    });
  }
}

// clipEffects is left alone because it carries the result to the opener. replacedEffects_ is the
// list OnOK took out of it, or nothing after a cancel.
CApplyEffectsDlg::~CApplyEffectsDlg() {
  FreeFilterList(workingEffects);
  FreeFilterList(replacedEffects_);
}

// Null when there is no document, no selection or no clip in it. Callers here then work with track
// number 0.
TimelineEvent* CApplyEffectsDlg::SelectedClip() const {
  CTestDoc* doc = CurrentTimelineDoc();
  return doc != nullptr && doc->selection != nullptr ? doc->selection->clip : nullptr;
}

int CApplyEffectsDlg::CategorySelection() const {
  CComboBox* box = GetComboBox(kApplyCategoryList);
  // No selection reads as -1 and becomes 0, the built-in category.
  return box != nullptr ? std::max(0, box->GetCurSel()) : 0;
}

std::uint64_t CApplyEffectsDlg::NativeWindowId() const {
  // Asking a Qt widget for its winId gives it a native window if it had none. Without a widget the
  // answer is 0.
  return GetWidget() != nullptr ? static_cast<std::uint64_t>(GetWidget()->winId()) : 0;
}

BOOL CApplyEffectsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(LoadStringText(opener == kOpenerTransitionWizard ? kTransitionWizardCaption : kApplyEffectsCaption));
  rowCount = static_cast<WORD>(EffectDescTable().size());
  CComboBox* categories = GetComboBox(kApplyCategoryList);
  categories->ResetContent();
  categories->AddString(kBuiltInEffectCategory);
  // Each plug-in category is listed once, in the order the plug-ins bring them. Index 0 has to
  // remain the built-in category, since FillEffectCategory tells the two sorts apart by it.
  std::vector<std::string> seen;
  for (const CFilterPlugin& p : App().filterPlugins) {
    if (std::find(seen.begin(), seen.end(), p.category) != seen.end()) continue;
    seen.push_back(p.category);
    categories->AddString(p.category);
  }
  categories->SetCurSel(0);
  FillEffectCategory();
  // All edits go to this duplicate, which must exist before the names are listed and the buttons
  // set from it.
  workingEffects = DuplicateFilterNodes(clipEffects);
  ListEffectNames();
  UpdateEffectButtons();
  // Nothing is selected yet in either list, so there is nothing to add, delete or edit.
  GetDlgItem(kApplyAddButton)->EnableWindow(FALSE);
  GetDlgItem(kApplyDeleteButton)->EnableWindow(FALSE);
  GetDlgItem(kApplyOptionsButton)->EnableWindow(FALSE);
  modified = 0;
  return TRUE;
}

void CApplyEffectsDlg::FillEffectCategory() {
  CListBox* list = GetListBox(kApplyAvailableList);
  list->ResetContent();
  const int category = CategorySelection();
  if (category == 0) {
    for (const EffectDesc& row : EffectDescTable())
      if (IsListedBuiltInEffect(row.code)) list->AddString(EffectName(row));
    return;
  }
  // Plug-ins are matched by the text of the category, so those sharing a name appear together
  // wherever they stand in the table.
  const std::string name = GetComboBox(kApplyCategoryList)->GetLBText(category);
  for (const CFilterPlugin& p : App().filterPlugins)
    if (p.category == name) list->AddString(p.menuName);
}

// Gives a name for every node, falling back to the word Effect and the number. Leaving out an
// unknown one would shift the rows below it, and OnOptions and OnDelete would then reach the wrong
// node.
std::string CApplyEffectsDlg::ListedName(const FilterNode& node) const {
  if (node.id == kEffectPlugin) return PluginNodeName(node);
  if (node.id <= kEffectTrailing) {
    if (const EffectDesc* row = FindEffectByCode(node.id)) return EffectName(*row);
  }
  return "Effect " + std::to_string(node.id);
}

void CApplyEffectsDlg::ListEffectNames() {
  CListBox* list = GetListBox(kApplySelectedList);
  list->ResetContent();
  // A trimmed copy is listed, with one row for each of its nodes; it is freed on return and the
  // working list is untouched.
  OwnedList shown(TrimForDisplay(workingEffects, opener));
  for (const FilterNode* n = shown.get(); n != nullptr; n = n->next) list->AddString(ListedName(*n));
  EnableSave();
}

// An empty list can't be saved as a macro. It counts the rows, so call it after the box has
// changed.
void CApplyEffectsDlg::EnableSave() {
  GetDlgItem(kApplySaveButton)->EnableWindow(GetListBox(kApplySelectedList)->GetCount() > 0 ? TRUE : FALSE);
}

// Starts from a fixed state and then applies the rules, so the result depends on the present list
// and not on earlier clicks. Call it after each change to the working list. The title button is
// not governed here.
void CApplyEffectsDlg::UpdateEffectButtons() {
  auto enable = [this](int id, bool on) { GetDlgItem(id)->EnableWindow(on ? TRUE : FALSE); };
  for (int id : {kApplyScreenAnimationButton, kApplyCelAnimationButton, kApplyTransparencyButton, kApplyChromaKeyButton,
                 kApplyPageEffectButton, kApplyGradientButton})
    enable(id, true);
  // The border effect stays off until the list holds one of the effects below that turn it on.
  enable(kApplyBorderButton, false);
  for (const FilterNode* n = workingEffects; n != nullptr; n = n->next) {
    if (n->id == 1510 || n->id == 1500) {
      enable(kApplyChromaKeyButton, false);
      enable(kApplyBorderButton, true);
    } else if (n->id == 1550) {
      // With effect 1550 in the list, a second one and the effects 1500 and 1510 can't be chosen
      // from the buttons.
      enable(kApplyChromaKeyButton, false);
      enable(kApplyTransparencyButton, false);
      enable(kApplyScreenAnimationButton, false);
    } else if (n->id == 4020 || n->id == 4001) {
      enable(kApplyBorderButton, true);
    }
  }
  const TimelineEvent* clip = SelectedClip();
  const int track = clip != nullptr ? clip->trackNumber : 0;
  // Comes last so that it overrides the effect rules. Track 2 is restricted just when the dialog
  // was opened for applying effects, so the transition wizard keeps these buttons there.
  if (track == 1 || track == 3 || (track == 2 && opener == kOpenerApplyEffects)) {
    for (int id : {kApplyTransparencyButton, kApplyScreenAnimationButton, kApplyPageEffectButton, kApplyGradientButton})
      enable(id, false);
  }
}

// Runs the effect's options on an empty temporary node and adds a copy of it only when the result
// is 1. `name` is the displayed name, of a built-in effect or a plug-in.
void CApplyEffectsDlg::AddEffect(int fromButton, const std::string& name) {
  FilterNode temp;
  // The options get a throwaway copy of the effects already chosen, so nothing done to it reaches
  // the working list.
  OwnedList copy(TrimForDialog(workingEffects, opener));
  // Alters just the copy passed to the options; the transition's own record keeps its value.
  if (copy != nullptr && copy->id == kLastTransitionId && opener == kOpenerTransitionWizard &&
      copy->paramList != nullptr)
    copy->paramList->shortValues[3] = -1;
  WORD result = 0;
  RunEffectOptions(name, SelectedClip(), &temp, &result, copy.get(), fromButton, this);
  if (result == 1) {
    auto* node = new FilterNode;
    CopyFilterNode(node, &temp);
    node->next = nullptr;
    CListBox* list = GetListBox(kApplySelectedList);
    // The row count before the new name is added is the position behind the last shown effect.
    // Adding the name first would put the node one place too far.
    InsertAtListPosition(&workingEffects, opener, list->GetCount(), node);
    UpdateEffectButtons();
    list->AddString(ListedName(*node));
    // Adding, deleting and loading each report how many nodes came or went, so the wizard's count
    // stays in step with the list.
    AdjustWizardCount(workingEffects, opener, +1);
    modified = 1;
  }
  // The temporary node is on the stack, so just its contents are freed, whether or not the effect
  // was accepted. The list's node holds its own copy.
  FreeFilterNodeContents(&temp);
  EnableSave();
}

void CApplyEffectsDlg::OnAdd() {
  CListBox* available = GetListBox(kApplyAvailableList);
  const int index = available->GetCurSel();
  // A double click can arrive with no row selected.
  if (index < 0) return;
  AddEffect(0, available->GetText(index));
}

void CApplyEffectsDlg::OnAvailableChanged() {
  CListBox* available = GetListBox(kApplyAvailableList);
  const int index = available->GetCurSel();
  if (index < 0) return;
  // Just built-in effects have a description in the table. For a plug-in the text is cleared, so
  // the previous one doesn't linger.
  const EffectDesc* row = CategorySelection() == 0 ? FindEffectByName(available->GetText(index)) : nullptr;
  SetDlgItemText(kApplyDescription, row != nullptr ? EffectDescription(*row) : std::string());
  GetDlgItem(kApplyAddButton)->EnableWindow(TRUE);
}

void CApplyEffectsDlg::OnSelectedChanged() {
  const bool any = GetListBox(kApplySelectedList)->GetCurSel() >= 0;
  GetDlgItem(kApplyDeleteButton)->EnableWindow(any ? TRUE : FALSE);
  GetDlgItem(kApplyOptionsButton)->EnableWindow(any ? TRUE : FALSE);
}

// Edits the selected effect through a temporary node, so cancelling its options leaves the working
// list as it was.
void CApplyEffectsDlg::OnOptions() {
  CListBox* list = GetListBox(kApplySelectedList);
  const int index = list->GetCurSel();
  if (index < 0) return;
  // A row number is not an index into the working list, since the box may hide nodes; the opener
  // decides how the two relate.
  const ListPosition at = FindListPosition(workingEffects, opener, index);
  if (at.node == nullptr) return;
  // Counts the nodes ahead of the edited one in the full list, hidden ones included: for the third
  // node it is 2.
  int before = 0;
  for (const FilterNode* n = workingEffects; n != nullptr && n != at.node; n = n->next) ++before;
  OwnedList cut(DuplicateFilterNodes(workingEffects, before));
  FilterNode temp;
  CopyFilterNode(&temp, at.node);
  // Cuts the temporary node off from the working list, so the options step can't run on into the
  // nodes behind it.
  temp.next = nullptr;
  WORD result = 0;
  RunEffectOptions(list->GetText(index), SelectedClip(), &temp, &result, cut.get(), 0, this);
  if (result == 1) {
    // The link is saved and put back around the replacement; otherwise the nodes behind this one
    // would be lost. The node keeps its address, so whatever points to it stays valid.
    FilterNode* next = at.node->next;
    FreeFilterNodeContents(at.node);
    CopyFilterNode(at.node, &temp);
    at.node->next = next;
  }
  FreeFilterNodeContents(&temp);
}

void CApplyEffectsDlg::OnDelete() {
  CListBox* list = GetListBox(kApplySelectedList);
  const int index = list->GetCurSel();
  if (index < 0) return;
  // Taken before the row goes, as the choice of the next selection below needs the old count.
  const int count = list->GetCount();
  list->DeleteString(index);
  RemoveAtListPosition(&workingEffects, opener, index);
  AdjustWizardCount(workingEffects, opener, -1);
  UpdateEffectButtons();
  // Keeps the selection at the same place, or moves it up when the last row went: of three rows,
  // deleting row 0 selects 0 and deleting row 2 selects 1.
  if (count > 1) list->SetCurSel(index < count - 1 ? index : index - 1);
  if (list->GetCurSel() < 0) {
    GetDlgItem(kApplyDeleteButton)->EnableWindow(FALSE);
    GetDlgItem(kApplyOptionsButton)->EnableWindow(FALSE);
  }
  EnableSave();
}

void CApplyEffectsDlg::OnHelp() {
  ::WinHelp(this, "qnwin.hlp>secwin", HELP_CONTEXT, opener == kOpenerTransitionWizard ? 501 : 500);
}

void CApplyEffectsDlg::SaveEffectMacro() {
  const MacroFileChoice choice = RunMacroDialog(false, this);
  if (!choice.confirmed) return;
  // Saves what the box shows, so nodes hidden for this opener don't end up in the macro.
  OwnedList shown(TrimForDisplay(workingEffects, opener));
  if (!SaveEffectMacroFile(choice.path, choice.macroTitle, shown.get())) AfxMessageBox(kCannotSaveMacro);
}

// Appends the macro's effects behind those already chosen; it doesn't replace them. The working
// list changes only after the file was read and the combination accepted.
void CApplyEffectsDlg::LoadEffectMacro() {
  const MacroFileChoice choice = RunMacroDialog(true, this);
  if (!choice.confirmed) return;
  FilterNode* loadedList = nullptr;
  switch (LoadEffectMacroFile(choice.path, &loadedList)) {
    case MacroLoad::kCannotOpen:
      AfxMessageBox(kCannotOpenMacro);
      return;
    case MacroLoad::kDamaged:
      AfxMessageBox(kCannotLoadMacro);
      return;
    case MacroLoad::kLoaded:
      break;
  }
  // Owned from here on, so the refusal path below frees the loaded nodes by returning.
  OwnedList loaded(loadedList);
  OwnedList shown(TrimForDisplay(workingEffects, opener));
  const TimelineEvent* clip = SelectedClip();
  // 0 means the macro may be added; another value is the string id of the message that says why
  // not.
  if (const UINT refusal = EffectMacroRefusal(loaded.get(), shown.get(), clip != nullptr ? clip->trackNumber : 0, opener)) {
    AfxMessageBox(refusal);
    return;
  }
  // Counted before the insertion, because afterwards the chain may run on into nodes of the
  // working list.
  int count = 0;
  for (const FilterNode* n = loaded.get(); n != nullptr; n = n->next) ++count;
  // Ownership passes to the working list. The box still has its old rows here, so their count is
  // the place to append; the rows are rebuilt afterwards.
  InsertAtListPosition(&workingEffects, opener, GetListBox(kApplySelectedList)->GetCount(), loaded.release());
  AdjustWizardCount(workingEffects, opener, count);
  ListEffectNames();
  UpdateEffectButtons();
  modified = 1;
}

void CApplyEffectsDlg::OnOK() {
  if (opener == kOpenerTransitionWizard) {
    OwnedList shown(TrimForDisplay(workingEffects, opener));
    // A transition normally needs an effect that lets the other picture show through. With none of
    // these five in the list the user is asked, and Cancel returns to the dialog with nothing
    // stored.
    if (!HoldsAny(shown.get(), {1550, 1500, 1510, 4020, 4001}) &&
        AfxMessageBox(kNoTransparency, MB_OKCANCEL) == IDCANCEL)
      return;
  }
  // The old list is put aside before the pointer is overwritten, and the destructor frees it. The
  // opener receives a separate duplicate, because workingEffects is freed together with the
  // dialog.
  replacedEffects_ = clipEffects;
  clipEffects = DuplicateFilterNodes(workingEffects);
  EndDialog(IDOK);
}

void CApplyEffectsDlg::OnCancel() {
  // Answering No keeps the dialog open with the edits in place.
  if (modified != 0 && AfxMessageBox(kChangesLost, MB_YESNO) == IDNO) return;
  EndDialog(IDCANCEL);
}
