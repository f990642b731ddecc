// The timeline view's Go To and Find Clip commands: a time or a clip from their dialogs, and
// the view scrolled to it.
#pragma once

#include "platform/win/win_types.h"

class CTLEView;

constexpr UINT ID_EDIT_GOTO = 33025;
constexpr UINT ID_EDIT_FIND_CLIP = 57636;

void MapTimeCommands(CTLEView* view);
void RunTimeCommand(UINT id, CTLEView& view);
