// Where a clip's volume envelope lies on a timeline view: the rectangles of the clip's audio
// rows, envelope points turned into view pixels, and the hit test on the edit line that the
// mouse handlers share with the painter.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_defs.h"

class CTLEView;
struct TimelineEvent;
struct VolumePoint;

// Rows of a clip's edit line: the first audio row and the second (stereo) one.
constexpr int kFirstAudioRow = -1;
constexpr int kSecondAudioRow = 1;

// The first audio row of the clip, 2 pixels inside the row at top and bottom, over the clip's x
// range: a video track in audio-row modes 1 to 3 has it under the main row, an audio track in
// its main row. 1 and the rectangle, or 0 when the clip has no audio row.
int EditLineRowRect(const TimelineEvent* clip, RECT* rect, const CTLEView* view);
// The second audio row (audio-row mode 3 only). 1 and the rectangle, or 0.
int EditLineSecondRowRect(const TimelineEvent* clip, RECT* rect, const CTLEView* view);

// The length of the clip's whole source in ms from its stored header (a video clip's stream,
// a WAV's data size over its byte rate), or 0 when the header is missing or holds a zero
// divisor: such a clip shows no edit line.
std::int64_t EnvelopeSourceLengthMs(const TimelineEvent* clip);

// The envelope point in view pixels for row kFirstAudioRow or kSecondAudioRow. Positions are
// measured over the whole source laid on the timeline, so points outside the played part lie
// outside the clip. 1 and the point; 0 and (0, 0) for a row the clip does not have (queued as
// "wrong in tle_TransForm" for after the paint) or a source without a usable length.
int tle_TransForm(POINT* out, const TimelineEvent* clip, const VolumePoint* point, int row, CTLEView* view);

// 1 when the point lies on the selected clip's edit line in that row: within 3 pixels of a
// point (the first only from its right, the last only from its left; recorded in the view's
// EnvelopePoint) or of a segment (the view's OnSegment set). 0 otherwise.
int HitEditLine(POINT point, TimelineEvent* clip, int row, CTLEView* view);

// The audio row of the selected clip (an AVI with audio or a WAV on an unlocked track) that
// holds the point: kFirstAudioRow, kSecondAudioRow (a second channel in stereo mode) or 0, with
// the row's rectangle.
int HitEditLineRow(CTLEView* view, POINT point, TimelineEvent* clip, RECT* rowRect);
