// The timeline view's tool commands, which arm a tool for the next press (Lock/Unlock Track,
// razor, Create Clip Index, speed, gap, Add Intermediate Movie Clip), and Trailing Effects, which
// edits the trailing effect of a clip of the fourth or a later track.
#pragma once

#include "platform/win/win_types.h"

class CTLEView;
struct TimelineEvent;

constexpr UINT ID_LOCK_TRACK_TOOL = 33091;
constexpr UINT ID_RAZOR_TOOL = 120;
constexpr UINT ID_CLIP_INDEX_TOOL = 33087;
constexpr UINT ID_SPEED_TOOL_BUTTON = 121;
constexpr UINT ID_SPEED_TOOL = 33002;
constexpr UINT ID_GAP_TOOL = 32925;
constexpr UINT ID_INTERMEDIATE_MOVIE_TOOL = 32927;
constexpr UINT ID_TRAILING_EFFECTS = 33045;

// Whether a razor cut or a clip index mark fits in the clip: two frames or more between its
// first and last frame.
bool ClipHasRoomForCut(const TimelineEvent* clip, int timeBase);

void MapToolCommands(CTLEView* view);
bool ToolCommandEnabled(UINT id, CTLEView& view);
void RunToolCommand(UINT id, CTLEView& view);
