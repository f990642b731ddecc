// The timeline view's transition commands: the four families of transitions put on the selected
// FX clip through their pickers and the set-up dialog (ChangeTransition), and the effects of an
// effect transition (Ctrl+5).
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

class CTestDoc;
class CTLEView;
struct TimelineEvent;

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

// The clips of tracks 1 and 3 under the middle of an FX clip, the earlier one first (the track 3
// clip when both start together); false when either is missing.
bool TransitionClipsUnder(CTLEView& view, const TimelineEvent* fx, TimelineEvent** first, TimelineEvent** second);
// The picture and both texts of transition `id` put on the clip, all loaded before any is put;
// false after the message when one could not be loaded (the clip unchanged).
bool PutTransitionLook(TimelineEvent* fx, int id);
// The labels the set-up dialog shows: the earlier clip's track, the FX track, the later clip's.
constexpr int kTransitionLabelBytes = 8;
void FormatTransitionLabels(const TimelineEvent* first, const TimelineEvent* fx, const TimelineEvent* second,
                            char (&labels)[3][kTransitionLabelBytes]);
// The FX clip's rectangle computed again and the area around it repainted on both views.
void RepaintFxClip(CTLEView& view, CTestDoc& doc, TimelineEvent* fx);

void MapTransitionCommands(CTLEView* view);
bool TransitionCommandEnabled(UINT id, CTLEView& view);
void RunTransitionCommand(UINT id, CTLEView& view);
