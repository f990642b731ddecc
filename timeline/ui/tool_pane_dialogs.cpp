#include "timeline/ui/tool_pane_dialogs.h"

#include <algorithm>
#include <cmath>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "model/timeline_event.h"
#include "platform/maker/ui/settings_pane.h"
#include "render/effect_options_dialogs.h"

namespace {

constexpr std::int16_t kCutOutMaskId = kToolPaneCutOutMask;
constexpr std::int16_t kTrailingEffectId = 9000;

// While the options dialog runs, its preview shows the clip with the effects before `at` only:
// the chain is cut there for the time of the dialog.
class ChainCut {
 public:
  ChainCut(FilterNode* head, FilterNode* at) {
    if (head == at) return;
    shown_ = head;
    for (FilterNode* n = head; n != nullptr; n = n->next) {
      if (n->next == at) {
        before_ = n;
        n->next = nullptr;
        break;
      }
    }
    rest_ = at;
  }
  ~ChainCut() {
    if (before_ != nullptr) before_->next = rest_;
  }
  ChainCut(const ChainCut&) = delete;
  ChainCut& operator=(const ChainCut&) = delete;
  FilterNode* Shown() const { return shown_; }

 private:
  FilterNode* shown_ = nullptr;
  FilterNode* before_ = nullptr;
  FilterNode* rest_ = nullptr;
};

// Runs the options dialog on the node, with the effects before `at` in the preview.
WORD EditCutOut(const ToolPaneCall& call, FilterNode* node, FilterNode* at) {
  const int fps = std::max(1, static_cast<int>(std::lround(App().makeMovie.VFramesPerSec)));
  WORD result = 0;
  const ChainCut cut(*call.effects, at);
  INITWIDEDLG(static_cast<TimelineEvent*>(call.eventList), static_cast<TimelineEvent*>(call.clip), kCutOutMaskId,
              node, &result, cut.Shown(), call.width, call.height, fps);
  return result;
}

}  // namespace

void RunCutOutMaskOptions(const ToolPaneCall& call) {
  if (call.result == nullptr) return;
  *call.result = 0;
  if (call.effects == nullptr) return;
  FilterNode*& head = *call.effects;
  FilterNode* existing = head;
  while (existing != nullptr && existing->id != kCutOutMaskId) existing = existing->next;
  if (existing != nullptr) {
    *call.result = EditCutOut(call, existing, existing);
    return;
  }
  // A new record goes before a trailing effect that ends the list, else last.
  FilterNode* last = head;
  while (last != nullptr && last->next != nullptr) last = last->next;
  FilterNode* at = last != nullptr && last->id == kTrailingEffectId ? last : nullptr;
  auto* fresh = new FilterNode;
  InitFilterNode(fresh);
  fresh->id = kCutOutMaskId;
  if (EditCutOut(call, fresh, at) == 0) {
    FreeFilterNodeContents(fresh);
    delete fresh;
    return;
  }
  fresh->next = at;
  if (head == at) {
    head = fresh;
  } else {
    FilterNode* before = head;
    while (before->next != at) before = before->next;
    before->next = fresh;
  }
  *call.result = 1;
}

void RunToolPaneDialog(const ToolPaneCall& call) {
  switch (call.code) {
    case kToolPaneSettings: RunSettingsPane(call); break;
    case kToolPaneCutOutMask: RunCutOutMaskOptions(call); break;
    default: break;
  }
}

void InstallToolPaneDialogs() { SetToolPaneHandler(RunToolPaneDialog); }
