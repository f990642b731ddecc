/*
 * Opens a clip's media for preview and keeps the open source in the document. OpenPreviewMedia
 * closes the earlier source, stores the path and chooses an opener by media type; the openers read
 * that path and set previewKind only on success. For AVI, FLIC and sequence clips, the play times
 * are turned into a frame range kept in the event list's head. The draw context outlives a change
 * of source and is released by ClosePreviewMedia. FLIC frames are reached by SeekFlicFrame, which
 * decodes forward.
 */
#include "model/preview_media.h"

#include <algorithm>
#include <cmath>

#include "imaging/flic_reader.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/media_headers.h"
#include "platform/vfw/avifile.h"
#include "platform/win/files.h"

namespace {

// Both hooks may be null, and each use tests for that; without an open hook a preview runs with no
// draw context.
PreviewDrawOpenHook g_drawOpen = nullptr;
PreviewDrawCloseHook g_drawClose = nullptr;

constexpr DWORD kCodeDPSC = mmioFOURCC('D', 'P', 'S', 'C');

void CloseDrawContext(CTestDoc* doc) {
  if (doc->drawDib != nullptr && g_drawClose != nullptr) g_drawClose(doc->drawDib);
  doc->drawDib = nullptr;
}

// Closes every source an earlier preview holds, whatever previewKind says.
void CloseSources(CTestDoc* doc) {
  // The getter and the image are reset after release, so a second call does not release them
  // again. Image handles count from 0, which is why -1 means none.
  if (doc->frameGetter != nullptr) AVIStreamGetFrameClose(static_cast<PGETFRAME>(doc->frameGetter));
  doc->frameGetter = nullptr;
  FlicClose(&doc->flicReader);
  if (doc->previewImage >= 0) ImgFree(doc->previewImage);
  doc->previewImage = -1;
  doc->previewKind = kPreviewNone;
}

// Header lengths are unsigned; a plain cast would turn 0xFFFFFFFF into -1, while this gives
// 2147483647.
LONG ClampToLong(DWORD value) { return static_cast<LONG>(std::min<DWORD>(value, 0x7FFFFFFF)); }

// Stores the range in the list head and makes its first frame the current one.
void SetRange(CTestDoc* doc, const PreviewFrameRange& range) {
  if (doc->eventList != nullptr) {
    // In the list head these two fields hold frame numbers, whereas in a clip they hold
    // milliseconds.
    doc->eventList->playIn = range.first;
    doc->eventList->playOut = range.last;
  }
  doc->previewFrame = range.first;
}

PreviewFrameRange ClipRange(const TimelineEvent* clip, std::int16_t fps, LONG start, LONG count) {
  return ComputePreviewFrameRange(clip->playIn, clip->playOut, fps, start, count);
}

bool OpenAvi(TimelineEvent* clip, CTestDoc* doc) {
  const VideoFileHeader* header = MediaHeaderOf<VideoFileHeader>(clip);
  if (header == nullptr) return false;
  // A rate that cannot be used gives 0 and is refused before any stream is opened.
  const std::int16_t fps = PreviewFramesPerSecond(header->main.rate, header->main.scale);
  if (fps == 0) return false;
  PAVISTREAM stream = nullptr;
  if (AVIStreamOpenFromFile(&stream, doc->previewPath.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK)
    return false;
  PGETFRAME getter = nullptr;
  if (header->video.handler == kCodeDPSC) {
    // Small 24-bit frames of these streams decode much faster than full ones.
    BITMAPINFOHEADER wanted;
    wanted.biSize = 40;
    wanted.biWidth = 40;
    wanted.biHeight = 30;
    wanted.biPlanes = 1;
    wanted.biBitCount = 24;
    // 40 pixels of 3 bytes make 120 bytes per row, already a multiple of four, and 30 rows make
    // 3600.
    wanted.biSizeImage = 3600;
    getter = AVIStreamGetFrameOpen(stream, &wanted);
  }
  // Reached for other codecs and also when the small format was refused, so the decoder's own
  // format is the fallback.
  if (getter == nullptr) getter = AVIStreamGetFrameOpen(stream, nullptr);
  if (getter == nullptr) {
    AVIStreamRelease(stream);
    return false;
  }
  // Read while the stream pointer is still held. A negative start counts as 0, so the range never
  // begins below frame 0.
  const LONG start = std::max<LONG>(AVIStreamStart(stream), 0);
  AVIStreamRelease(stream);  // the frame getter keeps the stream open
  doc->frameGetter = getter;
  doc->previewKind = kPreviewAvi;
  SetRange(doc, ClipRange(clip, fps, start, ClampToLong(header->main.length)));
  return true;
}

bool OpenFlic(TimelineEvent* clip, CTestDoc* doc) {
  const VideoFileHeader* header = MediaHeaderOf<VideoFileHeader>(clip);
  if (header == nullptr) return false;
  const std::int16_t fps = PreviewFramesPerSecond(header->main.rate, header->main.scale);
  if (fps == 0) return false;
  const PreviewFrameRange range = ClipRange(clip, fps, 0, ClampToLong(header->main.length));
  // The first frame of the range is decoded at once, so a file that opens but cannot be read that
  // far is refused as well. The reader is closed on either failure.
  if (FlicOpen(&doc->flicReader, doc->previewPath.c_str()) != 0 || SeekFlicFrame(&doc->flicReader, range.first) != 0) {
    FlicClose(&doc->flicReader);
    return false;
  }
  doc->previewKind = kPreviewFlic;
  SetRange(doc, range);
  return true;
}

bool OpenSequence(TimelineEvent* clip, CTestDoc* doc) {
  const ImageSequenceHeader* header = MediaHeaderOf<ImageSequenceHeader>(clip);
  if (header == nullptr) return false;
  const WORD rate = header->framesPerSecond;
  // The range calculation takes a signed 16-bit rate, so larger values are refused rather than
  // wrapped to negative ones.
  if (rate == 0 || rate > 0x7FFF) return false;
  // No file is opened here; a sequence only needs its kind and its frame range.
  doc->previewKind = kPreviewSequence;
  SetRange(doc, ClipRange(clip, static_cast<std::int16_t>(rate), 0, header->frameCount));
  return true;
}

bool OpenStill(TimelineEvent* clip, CTestDoc* doc) {
  // A clip's first thumbnail is preferred, and the file is loaded only when there is none.
  const IMGHANDLE image =
      clip->firstThumbnail != nullptr ? ImgFromDib(clip->firstThumbnail) : ImgLoad(doc->previewPath);
  if (image < 0) return false;
  doc->previewImage = image;
  doc->previewKind = kPreviewStill;
  // A still has one frame and leaves the play range in the list head untouched.
  doc->previewFrame = 0;
  return true;
}

}  // namespace

std::int16_t PreviewFramesPerSecond(DWORD rate, DWORD scale) {
  if (rate == 0 || scale == 0) return 0;
  // Rounds to the nearest whole rate: 2997 / 100 gives 30, and 1 / 3 gives 0, which the next test
  // rejects.
  const double fps = std::floor(static_cast<double>(rate) / static_cast<double>(scale) + 0.5);
  if (fps < 1.0 || fps > 32767.0) return 0;
  return static_cast<std::int16_t>(fps);
}

PreviewFrameRange ComputePreviewFrameRange(LONG playInMs, LONG playOutMs, std::int16_t fps, LONG streamStart,
                                           LONG frameCount) {
  // Computed in 64 bits because start plus count can exceed a LONG.
  const std::int64_t lastOfSource = static_cast<std::int64_t>(streamStart) + frameCount - 1;
  std::int64_t first = std::max<std::int64_t>(MsToFrames(playInMs, fps), streamStart);
  // A play-in past the end of the source shows its last frame.
  if (frameCount > 0) first = std::min(first, lastOfSource);
  // The play-out frame itself is not shown: frames 15 and 45 in a source of 100 give the range 15
  // to 44.
  std::int64_t last = std::min<std::int64_t>(MsToFrames(playOutMs, fps), lastOfSource) - 1;
  // Keeps at least one frame in the range. With 10 frames and a play-in beyond them, first is 9
  // and last comes out as 8, so it is raised to 9.
  if (last < first) last = first;
  return {static_cast<LONG>(first), static_cast<LONG>(std::min<std::int64_t>(last, 0x7FFFFFFF))};
}

bool OpenPreviewMedia(TimelineEvent* clip, CTestDoc* doc) {
  if (clip == nullptr || doc == nullptr) return false;
  // Must be read before CloseSources, which resets previewKind. An open preview keeps its draw
  // context for the next clip; otherwise a new one is requested.
  const bool wasOpen = doc->previewKind != kPreviewNone;
  CloseSources(doc);
  // Set before the switch because the openers take the path from the document, not from the clip.
  doc->previewPath = clip->fileInfo.path;
  if (!wasOpen) {
    CloseDrawContext(doc);
    if (g_drawOpen != nullptr) doc->drawDib = g_drawOpen();
  }
  switch (clip->mediaType) {
    case kMediaAvi: return OpenAvi(clip, doc);
    case kMediaFlc:
    case kMediaFli: return OpenFlic(clip, doc);
    case kMediaImageSequence: return OpenSequence(clip, doc);
    default: return OpenStill(clip, doc);
  }
}

void ClosePreviewMedia(CTestDoc* doc) {
  if (doc == nullptr) return;
  CloseDrawContext(doc);
  CloseSources(doc);
  doc->previewPath.clear();
}

int SeekFlicFrame(FlicReader* reader, LONG frame) {
  if (reader == nullptr || reader->file == HFILE_ERROR || reader->image == nullptr) return kFlicUnspecified;
  if (reader->header.frames > 0) frame = std::min<LONG>(frame, reader->header.frames - 1);
  frame = std::max<LONG>(frame, 0);
  // framesRead counts decoded frames, so the one now in the image is one less, and -1 means none
  // yet.
  LONG current = static_cast<LONG>(reader->framesRead) - 1;
  // FLIC frames after the first store changes to the one before, so going back means starting
  // again at the first frame. With frame 5 current, a request for 8 decodes three more, while a
  // request for 2 rewinds and decodes 0, 1 and 2.
  if (current > frame || current >= static_cast<LONG>(reader->header.frames)) {
    const LONG offset = static_cast<LONG>(reader->header.frame1Offset);
    if (_llseek(reader->file, offset, FILE_BEGIN) != offset) return kFlicUnspecified;
    reader->framesRead = 0;
    current = -1;
  }
  while (current < frame) {
    const int result = FlicReadFrame(reader);
    // A failed read leaves the image at the last frame reached, and the reader's code is passed on
    // to the caller.
    if (result < 0) return result;
    ++current;
  }
  return 0;
}

// Set both hooks as a pair and before a preview opens, since a context is closed by whichever
// close hook is current at that time.
void SetPreviewDrawHooks(PreviewDrawOpenHook open, PreviewDrawCloseHook close) {
  g_drawOpen = open;
  g_drawClose = close;
}
