// The timeline view's Add Track(s) command (Ctrl+K): tracks of the type and number chosen in
// its dialog.
#pragma once

#include "platform/win/win_types.h"

class CTLEView;

constexpr UINT ID_ADD_TRACKS = 32812;

void MapTrackCommands(CTLEView* view);
void RunAddTracks(CTLEView& view);
