// The timeline view's commands that take a time from a dialog: Go To and Find Clip scroll the
// view to a time or a clip, Trim Clip sets the selected clip's in and out points and Move
// Selected Clip To moves it to a start time on its track.
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

class CTLEView;
class CTestDoc;
struct TimelineEvent;

constexpr UINT ID_EDIT_GOTO = 33025;
constexpr UINT ID_EDIT_FIND_CLIP = 57636;
constexpr UINT ID_EDIT_TRIM_CLIP = 33034;
constexpr UINT ID_EDIT_MOVE_CLIP_TO = 33036;

void MapTimeCommands(CTLEView* view);
// A clip's new span on its track and the play range it then plays.
struct ClipSpanEdit {
  std::int32_t start = 0, end = 0;
  std::int32_t playIn = 0, playOut = 0;
};
// The span for a new play range of a source clip at its speed: a start that would fall below 0
// is 0 with the in point pulled back to match, an end past the duration is cut there with the
// out point.
ClipSpanEdit SpanForPlayRange(const TimelineEvent* clip, const CTestDoc& doc, std::int32_t newIn, std::int32_t newOut);
// Gives the clip the span (snapped to the time base) and play range as one undoable edit, with
// its index record, the timeline length and the transitions following. Refused with "Clips are
// overlapping !" when the span overlaps another clip of the track by more than 17 ms; false when
// refused or abandoned.
bool CommitClipSpan(CTLEView& view, CTestDoc& doc, TimelineEvent* clip, const ClipSpanEdit& edit);

bool TimeCommandEnabled(UINT id, const CTestDoc& doc);
void RunTimeCommand(UINT id, CTLEView& view);
