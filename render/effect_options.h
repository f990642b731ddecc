// The options of one effect of a clip's effect list: a built-in effect's options dialog, or a
// filter plug-in's own parameters run over a preview of the clip.
#pragma once

#include <functional>
#include <string>

#include "model/timeline_event.h"
#include "platform/maker/effect_records.h"

class CApplyEffectsDlg;

// The options dialogs RunEffectOptions calls. wide fills the node's records and *result (1 =
// confirmed); the animation dialogs return the result.
struct EffectOptionsCalls {
  std::function<int(TimelineEvent* eventList, TimelineEvent* clip, int code, FilterNode* node, WORD* result,
                    FilterNode* list, int width, int height, int fps)>
      wide;
  std::function<int(TimelineEvent* eventList, TimelineEvent* clip, FilterNode* node, FilterNode* list)> screenAnimation;
  std::function<int(TimelineEvent* eventList, TimelineEvent* clip, FilterNode* node, FilterNode* list)> celAnimation;
};
// Installs the calls (tests install recording fakes); returns the ones installed before. At start
// they are INITWIDEDLG, INITANIM2D and INITANIMCELL; empty calls leave the effect unconfirmed.
EffectOptionsCalls SetEffectOptionsCalls(EffectOptionsCalls calls);

// Runs the options of `node` (id 0 for a new effect), listed as `name`, with the effects before
// it in `list`. *result is 1 when the user confirmed. Returns 0, or -1 after "No Clip Selected.".
// A plug-in runs only when it is in the application's plug-in list.
int RunEffectOptions(const std::string& name, TimelineEvent* clip, FilterNode* node, WORD* result, FilterNode* list,
                     int fromButton, CApplyEffectsDlg* dialog);
