// A clip's picture at its start time with a list of effects, as the options dialogs preview it.
#pragma once

#include <cstdint>

#include "model/timeline_event.h"
#include "platform/maker/effect_records.h"

// Renders the layer of `clip` (on `track`) at startMs into `picture`, a packed bottom-up 24-bit
// DIB of width x height with its header: the clip's source (an FX clip: its picture A), then the
// nodes of `list` with codes of 1000 and above. No clip, or a source that cannot be read: the
// pixels are zero. Returns 0, or -1 when nothing could be drawn.
int GLOBALOUTPUTFX(std::int32_t startMs, void* picture, TimelineEvent* eventList, int width, int height,
                   std::int16_t track, TimelineEvent* clip, const FilterNode* list, std::int32_t reserved);
