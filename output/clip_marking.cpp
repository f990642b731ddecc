/*
 * Walks the document's whole event list and writes a mark into every event, so no mark of an
 * earlier compile survives. The view overload only finds the document and passes it on; the other
 * overload picks the settings block and time range by usePreview and lets MarkOf judge one event
 * at a time against them.
 */
#include "output/clip_marking.h"

#include <algorithm>
#include <cmath>

#include "model/app_state.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/win/paths.h"

namespace {

constexpr DWORD kUncompressedDib = mmioFOURCC('D', 'I', 'B', ' ');

// 0 and "DIB " both name uncompressed frames.
DWORD NormalCode(DWORD code) { return code == kUncompressedDib ? 0 : code; }

std::int16_t MarkOf(const TimelineEvent* e, const OutputSettings& block, WORD usePreview, LONG rangeStart,
                    LONG rangeEnd) {
  if (e->kind != kEventClipStart || e->trackType != kTrackVideo || e->filterList != nullptr) return 0;
  if (!HasExtension(e->fileInfo.path, ".avi") || e->speed != 100) return 1;
  const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(e);
  if (h == nullptr) return 1;
  const BITMAPINFOHEADER& f = h->videoFormat;
  if (f.biWidth != block.VResWidth || f.biHeight != block.VResHeight ||
      NormalCode(f.biCompression) != NormalCode(block.VCompressionType) || f.biBitCount != block.VBitsPerPixel ||
      block.VbRecompress != 0) {
    return 1;
  }
  // With Temporal on, a make-movie compile settles for 2 here without comparing frame rates or
  // range, so even a clip outside the range gets it.
  if (usePreview == 0 && App().Temporal != 0) return 2;

  // The clip's span: its start to its end (the clip end follows the start in its track chain).
  const LONG clipStart = e->time;
  // Without a clip end right after the start the span is empty, the overlap cannot be above zero
  // and the mark is 1.
  const LONG clipEnd = e->trackNext != nullptr && e->trackNext->kind == kEventClipEnd ? e->trackNext->time : e->time;
  const double overlap = static_cast<double>(std::min(clipEnd, rangeEnd)) - std::max(clipStart, rangeStart);
  const double n = std::trunc(static_cast<double>(block.VFramesPerSec));
  if (overlap <= 0.0 || n <= 0.0 || h->video.rate == 0 || h->video.scale == 0) return 1;
  const double d = static_cast<double>(h->video.rate) / h->video.scale;
  const double tolerance = n <= 8.0 ? 0.5 : 1.0;
  const double drift = std::fabs(n - d);
  // The rate difference adds up over the overlap. With n 30 and a source of 29.97 the drift is
  // 0.03: an overlap of 100000 ms gives about 100 and mark 2, one of 240000 ms about 240 and mark
  // 1.
  return tolerance > drift && overlap / n * drift < 200.0 ? 2 : 1;
}

}  // namespace

void MarkClipsForRender(WORD usePreview, CTestDoc& doc) {
  const OutputSettings& block = usePreview == 1 ? App().preview : App().makeMovie;
  const LONG start = usePreview == 1 ? doc.previewRangeStart : doc.playIn;
  const LONG end = usePreview == 1 ? doc.previewRangeEnd : doc.playOut;
  for (TimelineEvent* e = doc.eventList; e != nullptr; e = e->timeNext) {
    e->renderMark = MarkOf(e, block, usePreview, start, end);
  }
}

void MarkClipsForRender(WORD usePreview, CTLEView* view) {
  CTestDoc* doc = App().hooks.documentOfView != nullptr ? App().hooks.documentOfView(view) : nullptr;
  if (doc != nullptr) MarkClipsForRender(usePreview, *doc);
}
