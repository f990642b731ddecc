// The timeline view's Edit commands on the clipboard and the undo copy: Undo, Cancel Undo, Cut,
// Copy, Paste (arms the paste tool), Delete Selected Clip and Split Audio/Video.
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

class CTLEView;
class CTestDoc;
struct TimelineEvent;

constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_CANCEL_UNDO = 57644;  // Alt+D
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_DELETE_CLIP = 32789;
constexpr UINT ID_SPLIT_AUDIO_VIDEO = 33092;

// The link ids of split pairs start here, above every transition id.
constexpr std::int16_t kFirstSplitLinkId = 1000;

void MapEditCommands(CTLEView* view);
bool EditCommandEnabled(UINT id, CTLEView& view);
void RunEditCommand(UINT id, CTLEView& view);

// The smallest link id from 1000 up that no clip start of the list carries.
std::int16_t NewSplitLinkId(const TimelineEvent* list);
