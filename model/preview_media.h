// The single-frame preview of a timeline document: one clip's source kept open at a time, so
// that the timeline view can show single frames of it while a clip is trimmed or stepped
// through. By kind (CTestDoc::previewKind): an AVI video stream with a frame getter, an FLI/FLC
// reader, an image sequence (nothing held open), or a still image of the imaging library.
//
// While a preview is open the list head of the event list holds its first frame number in
// playIn and its last in playOut, and CTestDoc::previewFrame the current frame (the first when
// opened).
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

class CTestDoc;
struct FlicReader;
struct TimelineEvent;

// Frames per second of a source whose frames last scale / rate seconds: rate / scale rounded
// to the nearest whole number (30000 / 1001 gives 30). 0 when no usable rate follows (a scale
// or rate of 0, fewer than half a frame per second, or more than 32767).
std::int16_t PreviewFramesPerSecond(DWORD rate, DWORD scale);

struct PreviewFrameRange {
  LONG first = 0;
  LONG last = 0;
};
// The frames of a play range (ms) that the preview may show, for a source of frameCount frames
// numbered from streamStart: the play-in frame, at least streamStart and (for a source with
// frames) at most its last frame; the frame before the play-out frame, at most the frame before
// the last frame of the source and never before first.
PreviewFrameRange ComputePreviewFrameRange(LONG playInMs, LONG playOutMs, std::int16_t fps, LONG streamStart,
                                           LONG frameCount);

// Opens the clip's source for single-frame preview. Whatever an earlier preview held (of any
// kind, and even when the view has set previewKind back to 0) is closed first. On success the
// kind, the list head's frame range and previewFrame are set; an FLI/FLC reader then holds
// frame previewFrame (see SeekFlicFrame). On failure (no usable header or rate, a source that
// cannot be opened or decoded) nothing stays open, previewKind is 0 and false is returned.
bool OpenPreviewMedia(TimelineEvent* clip, CTestDoc* doc);

// Closes the preview: the drawing context, the frame getter, the FLI/FLC reader and the still
// image, whichever are held; previewImage becomes -1, previewKind 0 and previewPath empty.
void ClosePreviewMedia(CTestDoc* doc);

// Makes an open FLI/FLC reader hold frame `frame` (from 0; cut to the animation's last frame):
// reads on from its present frame, or from the first frame when the wanted one lies before it.
// 0 when the reader holds the frame; the first negative reader result otherwise (the reader then
// holds the frame before it, framesRead - 1); -1 when the reader holds no file.
int SeekFlicFrame(FlicReader* reader, LONG frame);

// The drawing context that the view draws preview frames with lives in the windowing layer;
// the view installs how it is opened and closed at start-up. Without hooks the document keeps
// no drawing context (drawDib stays null).
using PreviewDrawOpenHook = void* (*)();
using PreviewDrawCloseHook = void (*)(void* context);
void SetPreviewDrawHooks(PreviewDrawOpenHook open, PreviewDrawCloseHook close);
