// The undo copy of a timeline: one snapshot of the event list and both index lists, taken
// before every edit, restored when an edit is abandoned and exchanged by Undo and Cancel Undo.
#pragma once

class CTLEView;
struct TimelineEvent;

constexpr unsigned kNoUndoMemoryString = 62040;

// A deep copy of a whole event list into a new head: 1 and *target set, or 0 when memory ran out
// (what was built is freed and *target is left as it was). A null source stores nothing (1).
int tle_copy_tle_list(const TimelineEvent* source, TimelineEvent** target, CTLEView* view);

// -1: a snapshot of the event list and both index lists; the three undo copies are replaced only
//     when all three copies were made. 1, or 0 with nothing changed after the out-of-memory text.
//  0: can undo, 1: can redo, 2: neither; on this view and the other view. 1.
int SaveUndoState(int mode, CTLEView* view);

// Exchanges the live list and its undo copy; the selection is emptied.
void SwapUndoLists(TimelineEvent** live, TimelineEvent** undo, CTLEView* view);

// Abandons the edit: the live list becomes a copy of the snapshot (which stays, so an edit can
// be abandoned again), the timeline length follows it and the track area is repainted on both
// views. Without a snapshot the live list stays and the failure is logged. Pointers of both views
// into the freed list are cleared. 1 when the snapshot was restored.
int AbortEdit(CTLEView* view);
