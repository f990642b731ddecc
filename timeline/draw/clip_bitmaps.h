// The pictures each clip caches for painting (its waveform bitmaps), made for the clip's drawing
// window, dropped when the clip leaves the screen or its track stops showing the row, and made
// again after scale, size, scroll and edit changes. To drop a bitmap is to reset its slot.
#pragma once

#include <memory>

class CBitmap;
class CDC;
class CTestDoc;
class CTLEView;
class CWnd;
struct TimelineEvent;

// Kinds of a clip's source: an AVI (by media type or extension), an FLI/FLC; whether it has audio
// (an AVI's stored audio stream, a WAV); whether that audio has two channels (an AVI's audio
// format, a WAV's header).
bool IsAviClip(const TimelineEvent* clip);
bool IsFlicClip(const TimelineEvent* clip);
bool ClipHasAudio(const TimelineEvent* clip);
bool ClipHasTwoChannels(const TimelineEvent* clip);

// A clip lies on the screen: its truncated start x at most the client's right, its end x at
// least the track area's left end.
bool IsClipVisible(CTLEView* view, const TimelineEvent* clip);
// The drawing window of an AVI, FLI/FLC or image-sequence clip: 0 when its source path is set
// and no such file exists, else the rectangle is stored and 1.
int StripRect(CTestDoc* doc, CDC* dc, TimelineEvent* clip);

// For one visible clip: makes the bitmaps its track's audio-row mode shows and drops the others.
void EnsureClipBitmaps(CTLEView* view, TimelineEvent* clip);
// EnsureClipBitmaps for every clip of one track.
void BuildTrackBitmaps(CTLEView* view, int trackNumber);
// The clip's rectangle and bitmaps for its mode. A clip whose source is gone is left as it is
// (0): the track area is invalidated, and the next paint's clip check removes it outside any
// drag, after the caller is done with it.
int BuildClipBitmaps(CTLEView* view, TimelineEvent* clip);
// Drops what a video, sequence or audio clip caches and builds it again.
int RebuildClipBitmaps(CTLEView* view, TimelineEvent* clip);
// A horizontal scroll: moves stored rectangles (and selection entries) by dx.
void ShiftClipRect(CTLEView* view, int dx, TimelineEvent* clip);
void ShiftAllClipRects(CTLEView* view, int dx);
// After a scale or track-size change: the waveforms of visible clips made again, others dropped.
void rebuild_all_ddb(CTLEView* view, int flag);
// After a scroll or an undo: bitmaps of clips off the screen dropped, missing ones made.
void del_add_ddb(CTLEView* view);
// A new bitmap of the same size holding a copy of the pixels (none for none).
std::shared_ptr<CBitmap> DuplicateBitmapFor(CWnd* window, const std::shared_ptr<CBitmap>& bitmap);
