/*
 * Edits copies of the document's preferences in a modal dialog and writes them back only after OK.
 * RunPreferences fills the dialog's members, the check boxes toggle them, and OnOK reads the time
 * base and may apply the field defaults before the dialog closes. Back in RunPreferences, plain
 * values are stored directly, while a new time base goes through ChangeTimeBase, which can fail
 * and restore the old one. The document is marked modified when one of these steps really changed
 * something.
 */
#include "app/preferences_dlg.h"

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/field_handling.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/help.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"

namespace {

// The order must match the combo box strings in OnInitDialog, because the selected index is used
// directly in this table.
constexpr std::int16_t kTimeBases[3] = {30, 25, 24};

void RegisterPreferencesTemplate() {
  // The static's initializer runs once, so later dialogs reuse the template registered by the
  // first.
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kPreferencesTemplate;
    t.caption = "Preferences";
    t.cx = 230;
    t.cy = 148;
    t.controls = {
        {kPrefSnapToEdge, ControlKind::CheckBox, "Snap to clip edge when moving clips", 10, 8, 160, 10, kControlGroup},
        {kPrefSnapToIndex, ControlKind::CheckBox, "Snap to Timeline/Clip index when moving clips", 10, 22, 170, 10, 0},
        {kPrefSaveBeforeMovie, ControlKind::CheckBox, "Save timeline before making movie", 10, 36, 160, 10, 0},
        {kPrefWarnTransitions, ControlKind::CheckBox, "Show warning when deleting transitions", 10, 50, 160, 10, 0},
        {kPrefShowMiniatures, ControlKind::CheckBox, "Show minatures when editing", 10, 64, 160, 10, 0},
        {kPrefFieldDefaults, ControlKind::CheckBox, "Use Field Handling Defaults for AVI", 10, 78, 160, 10,
         kControlHidden},
        {-1, ControlKind::Text, "Time Base:", 10, 96, 40, 8, 0},
        {kPrefTimeBase, ControlKind::DropDownList, "", 52, 94, 100, 50, 0},
        {kPrefFieldSettings, ControlKind::PushButton, "AVI Field Settings...", 10, 126, 80, 14, kControlHidden},
        {IDOK, ControlKind::DefPushButton, "OK", 182, 8, 40, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 182, 26, 40, 14, 0},
        {kPrefHelp, ControlKind::PushButton, "&Help...", 182, 44, 40, 14, 0},
    };
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

// The two rules differ for values other than 0 and 1: a member of 2 shows checked with
// checkedWhenNonzero and unchecked without it.
bool Shown(std::int16_t member, bool checkedWhenNonzero) { return checkedWhenNonzero ? member != 0 : member == 1; }

// Every clip start of the time chain, in order.
template <class F>
void ForEachClip(TimelineEvent* list, F f) {
  for (TimelineEvent* e = list; e != nullptr; e = e->timeNext)
    if (e->kind == kEventClipStart) f(e);
}

// Snaps every clip's start, end, play in and play out to frames of the rate.
void RetimeClips(TimelineEvent* list, std::int16_t rate) {
  // The first event of the list carries the rate in viewStatus, so it has to follow the document's
  // timeBase; ChangeTimeBase puts both back on failure.
  if (list != nullptr) list->viewStatus = rate;
  ForEachClip(list, [rate](TimelineEvent* clip) {
    clip->time = SnapMsToFrame(clip->time, rate);
    // A clip start may have no end event, in which case only its own times are snapped.
    if (TimelineEvent* end = ClipEndOf(clip)) end->time = SnapMsToFrame(end->time, rate);
    clip->playIn = SnapMsToFrame(clip->playIn, rate);
    clip->playOut = SnapMsToFrame(clip->playOut, rate);
  });
}

// The new time base as one edit: snapshot, re-timing, validation. false when it was abandoned
// (the old time base is back).
bool ChangeTimeBase(CTLEView* view, CTestDoc* doc, std::int16_t rate) {
  const WORD old = doc->timeBase;
  // The snapshot has to come before the first change, since AbortEdit below relies on it. Without
  // one nothing has been touched yet and the old time base simply stays.
  if (SaveUndoState(-1, view) == 0) return false;
  doc->timeBase = static_cast<WORD>(rate);
  // Counted before the re-timing, because revalidation may drop transitions and
  // WarnIfTransitionsDeleted needs the earlier number.
  const int transitions = CountTransitionClips(doc);
  RetimeClips(doc->eventList, rate);
  // Snapped clips may overlap differently: the transitions are fitted to them again.
  if (ValidateTimeline(doc->eventList) != 0 || RevalidateTransitions(view) != 1) {
    // The list is read again after AbortEdit, so the old rate goes to the head of whichever list
    // the document then holds.
    AbortEdit(view);
    doc->timeBase = old;
    if (doc->eventList != nullptr) doc->eventList->viewStatus = static_cast<std::int16_t>(old);
    return false;
  }
  WarnIfTransitionsDeleted(view, transitions);
  // The undo copy holds clips of the old frame grid: Undo is off across the change.
  SaveUndoState(2, view);
  RECT r;
  GetTimelineRect(view, &r);
  // Repaints from the last column of the track headers rightwards: a margin of 5 and a header
  // width of 80 give a left edge of 84.
  r.left = doc->margin + doc->headerWidth - 1;
  r.top = doc->margin;
  view->InvalidateRect(&r, TRUE);
  UpdateViewsRect(view, r);
  return true;
}

}  // namespace

// The comma expression registers the template before the base constructor receives its id; a call
// in the constructor body would come too late for that.
CPreferencesDlg::CPreferencesDlg(CWnd* parent) : CDialog((RegisterPreferencesTemplate(), kPreferencesTemplate), parent) {
  MapCommand(kPrefSnapToEdge, BN_CLICKED, [this] { Toggle(kPrefSnapToEdge, snapToClipEdge, true); });
  MapCommand(kPrefSnapToIndex, BN_CLICKED, [this] { Toggle(kPrefSnapToIndex, snapToIndex, true); });
  MapCommand(kPrefSaveBeforeMovie, BN_CLICKED, [this] { Toggle(kPrefSaveBeforeMovie, saveBeforeMovie, false); });
  MapCommand(kPrefWarnTransitions, BN_CLICKED, [this] { Toggle(kPrefWarnTransitions, warnTransitionDelete, false); });
  MapCommand(kPrefShowMiniatures, BN_CLICKED, [this] { Toggle(kPrefShowMiniatures, showMiniatures, true); });
  MapCommand(kPrefFieldDefaults, BN_CLICKED, [this] { Toggle(kPrefFieldDefaults, useFieldDefaults, false); });
  MapCommand(kPrefHelp, BN_CLICKED,
             [this] { ::WinHelp(this, "qnwin.hlp>secwin", HELP_CONTEXT, kPreferencesHelpContext); });
}

// A non-zero member becomes 0 and 0 becomes 1. After the first click only these two values occur,
// and for them both display rules agree.
void CPreferencesDlg::Toggle(int id, std::int16_t& member, bool checkedWhenNonzero) {
  member = member == 0 ? 1 : 0;
  CheckDlgButton(id, Shown(member, checkedWhenNonzero) ? 1 : 0);
}

BOOL CPreferencesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Ctl3dSubclassDlg(this, CTL3D_ALL);
  CheckDlgButton(kPrefSnapToEdge, Shown(snapToClipEdge, true) ? 1 : 0);
  CheckDlgButton(kPrefSnapToIndex, Shown(snapToIndex, true) ? 1 : 0);
  CheckDlgButton(kPrefShowMiniatures, Shown(showMiniatures, true) ? 1 : 0);
  CheckDlgButton(kPrefSaveBeforeMovie, Shown(saveBeforeMovie, false) ? 1 : 0);
  CheckDlgButton(kPrefWarnTransitions, Shown(warnTransitionDelete, false) ? 1 : 0);
  CheckDlgButton(kPrefFieldDefaults, Shown(useFieldDefaults, false) ? 1 : 0);
  if (CComboBox* combo = GetComboBox(kPrefTimeBase)) {
    combo->ResetContent();
    for (const char* text : {"30 Frames Per Second", "25 Frames Per Second", "24 Frames Per Second"}) combo->AddString(text);
    // A time base outside the table leaves -1, so the combo box shows no selection.
    int selection = -1;
    for (int i = 0; i < 3; ++i)
      if (timeBase == kTimeBases[i]) selection = i;
    combo->SetCurSel(selection);
  }
  CenterWindow();
  return TRUE;
}

void CPreferencesDlg::OnOK() {
  if (CComboBox* combo = GetComboBox(kPrefTimeBase)) {
    const int selection = combo->GetCurSel();
    // Without a selection timeBase keeps the value it came with, so RunPreferences sees no change.
    if (selection >= 0 && selection < 3) timeBase = kTimeBases[selection];
  }
  // Done before the base class closes the dialog. The count tells RunPreferences that clips were
  // changed even if no preference was.
  if (useFieldDefaults != 0) fieldModesChanged = ApplyAviFieldDefaults();
  CDialog::OnOK();
}

// Works on the application's current timeline view, not on the dialog's parent, and returns 0
// without a view or document.
int ApplyAviFieldDefaults() {
  CTLEView* view = App().currentTimelineView;
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr) return 0;
  int changed = 0;
  ForEachClip(doc->eventList, [&changed](TimelineEvent* clip) {
    if (clip->trackType != kTrackVideo || clip->mediaType != kMediaAvi) return;
    auto* header = MediaHeaderOf<VideoFileHeader>(clip);
    // The option is read before the lookup so that the two can be compared. A clip without a media
    // header is still looked up but never counted.
    const DWORD before = header != nullptr ? header->main.fieldOption : 0;
    LookupFieldHandling(clip);
    if (header != nullptr && header->main.fieldOption != before) ++changed;
  });
  return changed;
}

// Does nothing without a view or its document. Cancel leaves the document and the movie settings
// as they were, because the dialog works on its own members.
void RunPreferences(CTLEView* view) {
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr) return;
  EndTransientFeedback(view);
  OutputSettings& movie = App().makeMovie;
  CPreferencesDlg dialog(view);
  dialog.snapToClipEdge = static_cast<std::int16_t>(doc->snapToClipEdge);
  dialog.snapToIndex = static_cast<std::int16_t>(doc->snapToIndex);
  dialog.saveBeforeMovie = static_cast<std::int16_t>(doc->saveBeforeMovie);
  dialog.warnTransitionDelete = static_cast<std::int16_t>(doc->warnTransitionDelete);
  dialog.showMiniatures = static_cast<std::int16_t>(doc->showMiniatures);
  dialog.useFieldDefaults = static_cast<std::int16_t>(movie.UseAviFieldDefaults);
  dialog.timeBase = static_cast<std::int16_t>(doc->timeBase);
  if (dialog.DoModal() != IDOK) return;

  // The field defaults were already applied to the clips inside OnOK, so their count is the
  // starting value here.
  bool modified = dialog.fieldModesChanged > 0;
  // Compares as WORD, the type of the stored fields: 0xFFFF enters the dialog as -1 and converts
  // back to 0xFFFF, so an untouched value is not taken for a change.
  auto store = [&modified](WORD& field, std::int16_t value) {
    if (field != static_cast<WORD>(value)) modified = true;
    field = static_cast<WORD>(value);
  };
  store(doc->snapToClipEdge, dialog.snapToClipEdge);
  store(doc->snapToIndex, dialog.snapToIndex);
  store(doc->saveBeforeMovie, dialog.saveBeforeMovie);
  store(doc->warnTransitionDelete, dialog.warnTransitionDelete);
  store(doc->showMiniatures, dialog.showMiniatures);
  store(movie.UseAviFieldDefaults, dialog.useFieldDefaults);
  // Comes last and bypasses store, since ChangeTimeBase writes doc->timeBase itself. If it gives
  // up, the preferences stored above stay and the time base alone does not set modified.
  if (dialog.timeBase != static_cast<std::int16_t>(doc->timeBase) && ChangeTimeBase(view, doc, dialog.timeBase))
    modified = true;
  if (modified) doc->SetModifiedFlag(TRUE);
}

// With no current timeline view the null pointer is passed on and RunPreferences returns at once.
void OnPreferenceCommand() { RunPreferences(App().currentTimelineView); }
