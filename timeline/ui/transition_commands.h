// The timeline view's transition commands: the four families of transitions put on the selected
// FX clip through their pickers and the set-up dialog (ChangeTransition), and the effects of an
// effect transition (Ctrl+5).
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

class CTLEView;

constexpr UINT ID_TRANSITION_SQUEEZE = 32827;      // Ctrl+1
constexpr UINT ID_TRANSITION_SIMPLE_WIPE = 32828;  // Ctrl+2
constexpr UINT ID_TRANSITION_SLIDE_WIPE = 32829;   // Ctrl+3
constexpr UINT ID_TRANSITION_PATTERN_WIPE = 32830; // Ctrl+4
constexpr UINT ID_TRANSITION_EFFECTS = 33048;      // Ctrl+5

constexpr std::int16_t kEffectTransitionId = 999;

// Puts transition `id` on the one selected FX clip after its set-up dialog: 0 done (also when not
// exactly one clip is selected: nothing changes), -1 refused or failed (after its message), -3 the
// dialog was cancelled. A failure changes nothing.
std::int16_t ChangeTransition(CTLEView* view, int id);

void MapTransitionCommands(CTLEView* view);
bool TransitionCommandEnabled(UINT id, CTLEView& view);
void RunTransitionCommand(UINT id, CTLEView& view);
