/*
 * Puts a transition on the selected FX clip, or edits the effects inside one. A command that
 * passes the enabled test goes either to a picker, whose id ChangeTransition takes through the
 * set-up dialog, or to the Apply Effects dialog. Both ways need clips on tracks 1 and 3 under the
 * middle of the FX clip, and both load the new icon and texts before the old ones go. The clip's
 * filterList starts with its transition record; for an effect transition that record also holds
 * the number of effect records behind it.
 */
#include "timeline/ui/transition_commands.h"

#include <memory>
#include <string>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/output_settings.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/timeline_event.h"
#include "platform/framework/menu.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/maker/fx/transition_dialogs.h"
#include "platform/win/message_box.h"
#include "render/apply_effects_dialog.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transition_library.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/settings_commands.h"

namespace {

constexpr const char* kIconFailed = "Error: Could NOT load transiton icon bitmap";
constexpr const char* kTextFailed = "wrong in OnLB up";
constexpr const char* kNoClipsUnder = "wrong in changing transition";
constexpr int kEffectCountSlot = 2;  // of an effect transition's first record: its effect records

TimelineEvent* FirstSelected(const CTestDoc& doc) { return doc.selection != nullptr ? doc.selection->clip : nullptr; }

// Looks at the first selected clip only; ChangeTransition makes its own test that exactly one is
// selected.
bool FxSelected(const CTestDoc& doc) {
  const TimelineEvent* clip = FirstSelected(doc);
  return clip != nullptr && clip->trackType == kTrackTransition;
}

// The icon and both texts of a transition, loaded before any of them is put on a clip.
struct TransitionLook {
  std::shared_ptr<CBitmap> icon;
  HGLOBAL title = 0;
  HGLOBAL description = 0;
  ~TransitionLook() {
    FreeTextBlock(title);
    FreeTextBlock(description);
  }
};

// 0 when loaded; else the message to show.
const char* LoadTransitionLook(int id, TransitionLook* look) {
  const TransitionIconRow* row = FindTransitionIconRow(id);
  // An id without a row gives a null image and leaves at the test below, so row can be used for
  // the texts without another check.
  const QImage image = row != nullptr ? TransitionLibraryIcon(row->bitmap) : QImage();
  auto icon = std::make_shared<CBitmap>();
  if (image.isNull() || !icon->Attach(CreateBitmapFromImage(image))) return kIconFailed;
  look->icon = std::move(icon);
  std::string title, description;
  TransitionLibraryText(row->nameString, &title);
  TransitionLibraryText(row->descriptionString, &description);
  look->title = MakeTextBlock(title);
  // An empty text may go without a block; only a text with characters and no block counts as a
  // failure.
  if (!title.empty() && look->title == 0) return kTextFailed;
  look->description = MakeTextBlock(description);
  if (!description.empty() && look->description == 0) return kTextFailed;
  return nullptr;
}

// The clip takes over the icon and both text blocks, and its old texts are freed before their
// handles are overwritten.
void PutLook(TimelineEvent* fx, TransitionLook& look) {
  fx->iconBitmap = std::move(look.icon);
  FreeTextBlock(fx->title);
  FreeTextBlock(fx->description);
  fx->title = look.title;
  fx->description = look.description;
  // Without this the destructor of look would free the blocks that the clip now holds.
  look.title = look.description = 0;
}

}  // namespace

void RepaintFxClip(CTLEView& view, CTestDoc& doc, TimelineEvent* fx) {
  ComputeClipRectInView(&doc, nullptr, fx, nullptr, nullptr);
  const SmallRect r = GetClipRect(fx, &view);
  // The area is 2 larger on each side: a clip from 100 to 180 is repainted from 98 to 182.
  RECT area{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
  view.InvalidateRect(&area, TRUE);
  view.UpdateWindow();
  UpdateViewsRect(&view, area);
}

bool TransitionClipsUnder(CTLEView& view, const TimelineEvent* fx, TimelineEvent** first, TimelineEvent** second) {
  const TimelineEvent* fxEnd = ClipEndOf(fx);
  if (fxEnd == nullptr) return false;
  // The clips are looked up at the mean of start and end, so an FX clip from 100 to 160 is tested
  // at 130. The outputs are written only when both clips are found.
  const std::int32_t mid = (fx->time + fxEnd->time) / 2;
  TimelineEvent* one = ClipAtTime(&view, 1, mid);
  TimelineEvent* three = ClipAtTime(&view, 3, mid);
  if (one == nullptr || three == nullptr) return false;
  const bool threeFirst = three->time <= one->time;
  *first = threeFirst ? three : one;
  *second = threeFirst ? one : three;
  return true;
}

bool PutTransitionLook(TimelineEvent* fx, int id) {
  // On failure this object frees what was already made, for example the title when the description
  // could not be stored.
  TransitionLook look;
  if (const char* failure = LoadTransitionLook(id, &look)) {
    AfxMessageBox(failure, MB_OK);
    return false;
  }
  PutLook(fx, look);
  return true;
}

void FormatTransitionLabels(const TimelineEvent* first, const TimelineEvent* fx, const TimelineEvent* second,
                            char (&labels)[3][kTransitionLabelBytes]) {
  FormatTrackLabel(labels[0], kTransitionLabelBytes, first);
  FormatTrackLabel(labels[1], kTransitionLabelBytes, fx);
  FormatTrackLabel(labels[2], kTransitionLabelBytes, second);
}

namespace {

void FreeNode(FilterNode* node) {
  FreeFilterNodeContents(node);
  delete node;
}

// The clip's transition record (and, for an effect transition, the effect records it counts, up to
// the end of the chain) make way for a copy of the prepared one.
void ReplaceTransitionRecord(TimelineEvent* fx, const FilterNode& prepared, int id) {
  FilterNode* old = fx->filterList;
  FilterNode* rest = nullptr;
  if (old != nullptr) {
    rest = old->next;
    if (old->id == kEffectTransitionId && old->paramList != nullptr) {
      // The loop stops at the count or at the end of the chain, whichever comes first. With a
      // count of 2 and three records behind, two are freed and the third is kept as rest.
      for (int n = old->paramList->shortValues[kEffectCountSlot]; n > 0 && rest != nullptr; --n) {
        // The link has to be read before the record that holds it is freed.
        FilterNode* next = rest->next;
        FreeNode(rest);
        rest = next;
      }
    }
    FreeNode(old);
  }
  auto* fresh = new FilterNode;
  InitFilterNode(fresh);
  CopyFilterNode(fresh, &prepared);
  // Set after the copy, so the record carries the chosen id whatever the prepared one held.
  fresh->id = static_cast<std::int16_t>(id);
  FilterParam* begin = fresh->paramList;
  // The record needs a begin and an end parameter set. When the copy has only one, it is doubled
  // and linked both ways, and the code below can then use begin->next without a test.
  if (begin != nullptr && begin->next == nullptr) {
    auto* end = new FilterParam;
    CopyFilterParam(end, begin);
    begin->next = end;
    end->prev = begin;
  }
  if (begin != nullptr) {
    // Values 8 and 9 of the prepared extra block go to slot 1 of the begin and the end set.
    // Without that block slot 1 is left as it is.
    const FilterParamExtra* extra = prepared.paramList != nullptr ? prepared.paramList->extra : nullptr;
    begin->shortValues[0] = 1;
    begin->next->shortValues[0] = 1;
    if (extra != nullptr) {
      begin->shortValues[1] = extra->values[8];
      begin->next->shortValues[1] = extra->values[9];
    }
  }
  // Records that did not belong to the old transition stay on the clip, behind the new one.
  fresh->next = rest;
  fx->filterList = fresh;
}

// Ties the contents of a node to a scope, so they are freed on each way out. Whoever wants to keep
// them must copy them first.
struct PreparedNode {
  FilterNode node;
  PreparedNode() { InitFilterNode(&node); }
  ~PreparedNode() { FreeFilterNodeContents(&node); }
};

void PickTransition(UINT command, CTLEView& view) {
  // A picker that chooses nothing leaves -1 here, and ChangeTransition turns that away without a
  // message.
  short id = -1;
  view.UpdateWindow();
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr || !FxSelected(*doc)) return;
  switch (command) {
    case ID_TRANSITION_SQUEEZE: INITTRANSITIONA(&id); break;
    case ID_TRANSITION_SIMPLE_WIPE: INITTRANSITION(&id); break;
    case ID_TRANSITION_SLIDE_WIPE: INITTRANSITIONC(&id); break;
    case ID_TRANSITION_PATTERN_WIPE: INITTRANSITIOND(&id); break;
    default: return;
  }
  ChangeTransition(&view, id);
}

// Ctrl+5: the FX clip becomes an effect transition whose effects the Apply Effects dialog edits.
void RunTransitionEffects(CTLEView& view, CTestDoc& doc) {
  EndTransientFeedback(&view);
  TimelineEvent* fx = FirstSelected(doc);
  // Only an FX clip with its transition record: the command has no menu item to keep it off others.
  if (fx == nullptr || fx->trackType != kTrackTransition || fx->filterList == nullptr) return;
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  if (!TransitionClipsUnder(view, fx, &first, &second)) return;
  FilterNode* record = fx->filterList;
  // Filled only when the record is about to become an effect transition, so that a cancel can turn
  // it back. For a record that already is one it stays null, and no contents are restored here.
  std::unique_ptr<PreparedNode> before;
  if (record->id != kEffectTransitionId) {
    before = std::make_unique<PreparedNode>();
    CopyFilterNode(&before->node, record);
    record->id = kEffectTransitionId;
    // With a count of 0, records already in the chain are not taken for effects of this
    // transition.
    if (record->paramList != nullptr) record->paramList->shortValues[kEffectCountSlot] = 0;
  }
  CApplyEffectsDlg dlg(&view);
  dlg.clipEffects = fx->filterList;
  dlg.movieWidth = App().makeMovie.VResWidth;
  dlg.movieHeight = App().makeMovie.VResHeight;
  dlg.movieFps = doc.timeBase;
  dlg.opener = 1;
  const auto result = dlg.DoModal();
  // Taken back before the result is looked at, so the clip holds the dialog's chain after a cancel
  // too.
  fx->filterList = dlg.clipEffects;
  if (result != IDOK) {
    // The old contents go back into the same node, and only while that node still heads the chain.
    // Its link is saved across the reset, so the records behind it stay attached.
    if (before != nullptr && fx->filterList == record) {
      FilterNode* next = record->next;
      FreeFilterNodeContents(record);
      InitFilterNode(record);
      CopyFilterNode(record, &before->node);
      record->next = next;
    }
    return;
  }
  // The list is the dialog's now, whatever becomes of the picture.
  doc.SetModifiedFlag(TRUE);
  if (!PutTransitionLook(fx, kEffectTransitionId)) return;
  // Reached only with the new icon and texts in place, so the id never runs ahead of the picture.
  fx->transitionId = kEffectTransitionId;
  RepaintFxClip(view, doc, fx);
}

}  // namespace

std::int16_t ChangeTransition(CTLEView* view, int id) {
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr) return -1;
  EndTransientFeedback(view);
  // The highest id accepted, 999, is the effect transition itself.
  if (id < 1 || id > 999) return -1;
  PreparedNode prepared;
  if (doc->selectedCount != 1 || FirstSelected(*doc) == nullptr) return 0;
  TimelineEvent* fx = FirstSelected(*doc);
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  if (!TransitionClipsUnder(*view, fx, &first, &second)) {
    AfxMessageBox(kNoClipsUnder, MB_OK);
    return -1;
  }
  char labels[3][kTransitionLabelBytes] = {};
  FormatTransitionLabels(first, fx, second, labels);
  WORD confirmed = 0;
  // The dialog fills the separate prepared node, and the clip's own record is replaced only after
  // confirmation. ClipEndOf(fx) can be used directly, because TransitionClipsUnder has already
  // turned away a clip without an end.
  INITWIPEDLG(static_cast<short>(id), 0, &prepared.node, doc->eventList, fx, &confirmed,
              static_cast<short>(doc->timeBase), App().makeMovie.VResWidth, App().makeMovie.VResHeight, fx->time,
              ClipEndOf(fx)->time, labels[0], labels[1], labels[2]);
  if (confirmed != 1) return -3;
  // Picture and texts first: a failure leaves the clip as it was.
  if (!PutTransitionLook(fx, id)) return -1;
  fx->transitionId = static_cast<std::int16_t>(id);
  // The prepared node is copied, not handed over, so its contents are still freed when this
  // function returns.
  ReplaceTransitionRecord(fx, prepared.node, id);
  doc->SetModifiedFlag(TRUE);
  RepaintFxClip(*view, *doc, fx);
  return 0;
}

bool TransitionCommandEnabled(UINT id, CTLEView& view) {
  const CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return false;
  // The effects command works on the record at the head of filterList, so it also needs that list
  // to exist. FxSelected comes first because it rules out a null clip.
  if (id == ID_TRANSITION_EFFECTS) return FxSelected(*doc) && FirstSelected(*doc)->filterList != nullptr;
  return FxSelected(*doc);
}

void RunTransitionCommand(UINT id, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  // The test that greys the menu item is repeated, so a command that arrives by another way meets
  // the same conditions.
  if (doc == nullptr || !TransitionCommandEnabled(id, view)) return;
  if (id == ID_TRANSITION_EFFECTS) {
    RunTransitionEffects(view, *doc);
  } else {
    PickTransition(id, view);
  }
}

void MapTransitionCommands(CTLEView* view) {
  for (UINT id : {ID_TRANSITION_SQUEEZE, ID_TRANSITION_SIMPLE_WIPE, ID_TRANSITION_SLIDE_WIPE, ID_TRANSITION_PATTERN_WIPE,
                  ID_TRANSITION_EFFECTS}) {
    // The handlers keep the view as a plain pointer, so it must live as long as they do.
    view->MapCommand(id, [view, id] { RunTransitionCommand(id, *view); });
    view->MapUpdateCommandUI(id, [view, id](CCmdUI* ui) { ui->Enable(TransitionCommandEnabled(id, *view) ? TRUE : FALSE); });
  }
}
