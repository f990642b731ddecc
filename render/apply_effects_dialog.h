// The Apply Effects dialog: edits the effect list of the selected clip (or, as the transition
// wizard, the effects of a 999 transition): effects are added from a category of available
// filters with their options, deleted, and saved to or loaded from effect macro files.
#pragma once

#include <functional>
#include <string>

#include "model/timeline_event.h"
#include "platform/framework/dialog.h"
#include "platform/maker/effect_records.h"

constexpr UINT kApplyEffectsTemplate = 176;
constexpr int kApplyCategoryList = 376;
constexpr int kApplyAvailableList = 278;
constexpr int kApplyOptionsButton = 256;
constexpr int kApplyAddButton = 280;
constexpr int kApplySelectedList = 281;
constexpr int kApplyDeleteButton = 279;
constexpr int kApplyHelpButton = 282;
constexpr int kApplyLoadButton = 284;
constexpr int kApplySaveButton = 283;
constexpr int kApplyScreenAnimationButton = 305;
constexpr int kApplyTransparencyButton = 306;
constexpr int kApplyChromaKeyButton = 307;
constexpr int kApplyBorderButton = 308;
constexpr int kApplyGradientButton = 311;
constexpr int kApplyTitleButton = 310;
constexpr int kApplyDescription = 309;
constexpr int kApplyCelAnimationButton = 304;
constexpr int kApplyPageEffectButton = 312;

// The category item every list starts with: the built-in effects.
constexpr char kBuiltInEffectCategory[] = "Clipwright Orlo Filters";
constexpr char kEffectMacroFilter[] = "Filter Macro Files (.FLT)|*.flt||";

void RegisterApplyEffectsDialogTemplate();

// The file dialog of the macro commands. mode 1 opens (the dialog shows a macro's title), mode 2
// saves (the user types the title).
struct MacroFileRequest {
  bool open = true;
  int mode = 1;
  std::string title;
  std::string filter;
  std::string defaultExtension;
};
struct MacroFileChoice {
  bool confirmed = false;
  std::string path;
  std::string macroTitle;  // mode 2
};
using MacroFileDialogHook = std::function<MacroFileChoice(const MacroFileRequest&, CWnd* parent)>;
// The application installs the gallery's file dialog; unfilled, the plain file dialog runs (with
// an empty macro title). Returns the hook installed before.
MacroFileDialogHook SetMacroFileDialogHook(MacroFileDialogHook hook);

class CApplyEffectsDlg : public CDialog {
 public:
  explicit CApplyEffectsDlg(CWnd* parent = nullptr);
  ~CApplyEffectsDlg() override;

  WORD rowCount = 0;
  // In: the clip's list (not owned). Out after OK: a new copy of the working list for the caller
  // to store in the clip; the clip's old nodes stay valid until the dialog is destroyed.
  FilterNode* clipEffects = nullptr;
  FilterNode* workingEffects = nullptr;  // owned
  WORD modified = 0;
  WORD movieWidth = 0;
  WORD movieHeight = 0;
  WORD movieFps = 0;
  WORD opener = 0;  // 0 Apply Effects, 1 Transition Wizard

  void FillEffectCategory();
  void ListEffectNames();
  void UpdateEffectButtons();
  void AddEffect(int fromButton, const std::string& name);
  void SaveEffectMacro();
  void LoadEffectMacro();

  // The first clip of the current timeline's selection, or null.
  TimelineEvent* SelectedClip() const;
  int CategorySelection() const;
  std::uint64_t NativeWindowId() const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnAdd();
  void OnDelete();
  void OnOptions();
  void OnHelp();
  void OnAvailableChanged();
  void OnSelectedChanged();
  void EnableSave();
  std::string ListedName(const FilterNode& node) const;

  FilterNode* replacedEffects_ = nullptr;  // the clip's old list after OK
};
