/*
 * Builds and tears down the document and works out its timeline layout from the scale, track size,
 * duration and time base. UpdateLayoutValues drives the layout: it fills the row heights and unit
 * width, from these the timeline width, and from that the scroll range. Whoever changes an input
 * has to call it again, as the derived fields are plain stored values.
 */
#include "model/test_doc.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/gallery_entry.h"
#include "platform/win/files.h"
#include "model/movie_ranges.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"

namespace {

constexpr LONG kMaxScrollRange = 32000;

// Truncates toward zero, saturating at the ends of the 32-bit range.
LONG TruncToLong(double v) {
  // Only NaN differs from itself; converting it to an integer would be undefined.
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  if (v <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

WORD ClampWord(LONG v) { return static_cast<WORD>(std::clamp<LONG>(v, 0, 0xFFFF)); }

}  // namespace

CDocument* CTestDoc::CreateObject() { return new CTestDoc; }

CTestDoc::CTestDoc() {
  movieRanges = NewMovieRange(1000, 3000, "IM1");
  snapshots = NewSnapshot(3000);
  // The derived fields start at 0 and depend on the member defaults, so they are filled here.
  UpdateLayoutValues();
}

CTestDoc::~CTestDoc() {
  ClosePreviewMedia(this);
  // What the document still owns (DeleteContents frees it when the document closes).
  FreeEventList(&eventList);
  FreeEventList(&undoList);
  FreeSelectionList(selection);
  selection = nullptr;
  FreeClipEvents(clipboardClip);
  clipboardClip = nullptr;
  FreeGalleryTree(&galleryRoot);
  FreeMovieRangeList(&movieRanges);
  FreeMovieRangeList(&cyclePath);
  cyclePathEnd = nullptr;
  FreeSnapshotList(&snapshots);
  FreeStoryboardTimes(&storyboardTimes);
  // Closed without writing the gallery index; DeleteContents does that while the entries still
  // exist.
  if (galleryFile != nullptr) {
    galleryFile->Close();
    delete galleryFile;
    galleryFile = nullptr;
  }
  // A document that opened a timeline and never got a frame must not block the next one.
  if (setTimelineOpen_) App().timelineOpen = 0;
}

bool CTestDoc::IsGalleryDocument() const {
  // Without the null test, a document with no template would match an application template that is
  // still null.
  return m_pDocTemplate != nullptr && m_pDocTemplate == App().galleryTemplate;
}

bool CTestDoc::IsTimelineDocument() const {
  return m_pDocTemplate != nullptr && m_pDocTemplate == App().timelineTemplate;
}

// The scale is unsigned, so only the upper end needs a limit.
int CTestDoc::ScaleIndex() const { return std::min<int>(timeScale, kTimeScaleCount - 1); }

int CTestDoc::SizeIndex() const { return std::min<int>(trackSize, kTrackSizeCount - 1); }

double CTestDoc::UnitLengthMs(int scale) const {
  scale = std::clamp(scale, 0, kTimeScaleCount - 1);
  if (scale > kLastFrameScale) return static_cast<double>(scaleUnits[scale]);
  // Frames to ms in floating point; a time base of 0 (never stored by this program) counts as
  // the default 30.
  const double fps = timeBase == 0 ? 30.0 : static_cast<double>(timeBase);
  // Scale 1 at a time base of 30 is 2 * 1000 / 30, about 66.7 ms.
  return scaleUnits[scale] * 1000.0 / fps;
}

LONG CTestDoc::WidthForDuration(LONG durationMs) const {
  const double length = UnitLengthMs();
  // With the defaults, 40 pixels per 1000 ms over 1200000 ms make 48000, and header and margin
  // bring it to 48070. The 0.5 rounds to the nearest pixel.
  const double pixels = length > 0 ? unitWidth / length * durationMs + 0.5 : 0.0;
  return TruncToLong(pixels) + headerWidth + margin;
}

void CTestDoc::UpdateLayoutValues() {
  for (int i = 0; i < kTrackSizeCount; ++i) {
    // Track size 2 gives 0 + 30 + 4 = 34 pixels with the default border of 1.
    rowHeights[i] = static_cast<WORD>(labelHeights[i] + (3 * unitWidths[i]) / 4 + 2 * (border + 1));
  }
  const int size = SizeIndex();
  // Must precede WidthForDuration, which reads unitWidth; the scroll range in turn needs the new
  // timelineWidth.
  unitWidth = unitWidths[size];
  ticksPerUnit = tickTable[size][ScaleIndex()];
  tracksHeight = static_cast<WORD>(rowHeights[size] * trackCount);
  timelineWidth = WidthForDuration(duration);
  const double length = UnitLengthMs();
  unitCount = length > 0 ? TruncToLong(duration / length + 0.5) : 0;
  scrollRange = CalcHScrollRange();
}

WORD CTestDoc::CalcHScrollRange() {
  const LONG step = ScaleIndex() > kLastFrameScale ? 120 : 240;
  const LONG r = timelineWidth / step;
  LONG range = 0;
  // A timeline narrower than one step scrolls by single pixels.
  if (r <= 0) {
    scrollStep = 1;
    range = timelineWidth;
  } else if (r <= kMaxScrollRange) {
    scrollStep = static_cast<WORD>(step);
    range = r;
  } else {
    // The smallest multiple of the step that keeps the range within 32000.
    const std::int64_t block = static_cast<std::int64_t>(step) * kMaxScrollRange;
    // A width of 5000000 at step 120 needs two blocks of 3840000, so one scroll step becomes 240
    // pixels and the range 20833.
    const std::int64_t c = (timelineWidth + block - 1) / block * step;
    scrollStep = static_cast<WORD>(std::min<std::int64_t>(c, 0xFFFF));
    range = static_cast<LONG>(timelineWidth / c);
  }
  scrollUnitWidth = unitWidth;
  return ClampWord(range);
}
