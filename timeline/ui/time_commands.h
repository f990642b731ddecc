// The timeline view's commands that take a time from a dialog: Go To and Find Clip scroll the
// view to a time or a clip, Trim Clip sets the selected clip's in and out points and Move
// Selected Clip To moves it to a start time on its track.
#pragma once

#include "platform/win/win_types.h"

class CTLEView;
class CTestDoc;

constexpr UINT ID_EDIT_GOTO = 33025;
constexpr UINT ID_EDIT_FIND_CLIP = 57636;
constexpr UINT ID_EDIT_TRIM_CLIP = 33034;
constexpr UINT ID_EDIT_MOVE_CLIP_TO = 33036;

void MapTimeCommands(CTLEView* view);
bool TimeCommandEnabled(UINT id, const CTestDoc& doc);
void RunTimeCommand(UINT id, CTLEView& view);
