// Transitions live as clips on the FX track (track 2, between the video tracks 1 and 3): one
// wherever a clip of track 1 and a clip of track 3 overlap, spanning that overlap. After an edit
// the FX track is fitted to the overlaps again; each transition clip carries its icon, name and
// description from the transition picture library.
#pragma once

#include <cstdint>

class CDC;
class CTestDoc;
class CTLEView;
struct TimelineEvent;

// One row of the transition table: the transition id, its kind (carried, not used here), the
// library's string ids of its name and description, and the library's bitmap id of its icon.
struct TransitionIconRow {
  std::int16_t id;
  std::int16_t kind;
  std::int16_t nameString;
  std::int16_t descriptionString;
  std::int16_t bitmap;
};
constexpr int kTransitionIconRowCount = 85;
extern const TransitionIconRow TransitionIconTable[kTransitionIconRowCount];
// The first row of the id, or nullptr.
const TransitionIconRow* FindTransitionIconRow(int id);

// The id a new transition gets.
constexpr std::int16_t kDefaultTransitionId = 72;
// The shortest overlap that gets a transition.
constexpr std::int32_t kShortestTransitionMs = 18;
constexpr unsigned kTransitionIconFailedString = 61429;
constexpr unsigned kTransitionsDeletedString = 61285;

// How two clips overlap (a0..a1 the first, b0..b1 the second), tested in this order:
// 1 a0 < b0 < a1 < b1 (b0..a1), 2 b0 < a0 < b1 < a1 (a0..b1), 3 the second inside the first
// (b0..b1), 4 the first inside the second (a0..a1); 0 and both times -1 when they do not.
int ClipOverlap(const TimelineEvent* first, const TimelineEvent* second, std::int32_t* start, std::int32_t* end);

// Fits the FX track to the overlaps of tracks 1 and 3: transitions follow their overlap (keeping
// their id and effects), those without one are deleted, new overlaps get a new transition (with
// the moving flag set, the transition the edited clip had before the edit). 1 when consistent; 0
// when a validation failed; -1 when a text could not be allocated. Callers abandon the edit on
// anything but 1. A timeline whose tracks 1 to 3 are not video, FX, video has nothing to fit (1).
int RevalidateTransitions(CTLEView* view);
// New transitions (id 72) over the overlaps of one clip of track 1 or 3 with the clips of the
// other of those tracks where the FX track is free; existing ones stay as they are. Same results.
int RevalidateTransitionsAt(CTLEView* view, TimelineEvent* clip);

// The clip's stored rectangle and, for a transition, its icon (61429 once per document when the
// library has none for its id). 0 for a clip that plays an intermediate movie, else 1. Fills the
// model's loadTransitionIcon hook (InstallTimelineViewServices).
int LoadTransitionIconOf(CTestDoc* doc, CDC* dc, TimelineEvent* clip);

// The number of clips on the FX track (0 without one).
int CountTransitionClips(const CTestDoc* doc);
// 61285 when the document's "Show warning when deleting transitions" is on and the FX track
// holds fewer clips than countBefore.
void WarnIfTransitionsDeleted(CTLEView* view, int countBefore);

// Ends a keyboard edit: validates the list and refits the transitions, abandoning the edit
// (AbortEdit) when either fails (0); warns when transitions were deleted; 1 when accepted.
int FinishEdit(CTLEView* view);
