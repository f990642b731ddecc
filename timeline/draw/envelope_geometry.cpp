/*
 * Maps a clip's volume envelope to view pixels and tests the mouse against the result. The row
 * functions find the track's main row, derive the audio row's top and bottom from it, and add the
 * clip's x range. tle_TransForm places a point inside that rectangle, scaled over the whole
 * source, and HitEditLine uses the same transform, so what is hit matches what is drawn. A mouse
 * handler can ask HitEditLineRow for the row first and pass its answer to HitEditLine.
 */
#include "timeline/draw/envelope_geometry.h"

#include <algorithm>
#include <cstdlib>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr std::int64_t kPixelLimit = 32760;
constexpr int kHitTolerance = 3;

std::int32_t Limit(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, -kPixelLimit, kPixelLimit)); }

// Times worked out in 64 bits are cut to the 32-bit range instead of wrapping.
std::int32_t ClampTime(std::int64_t t) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(t, INT32_MIN, INT32_MAX));
}

// The main row of the clip's track: its top on the view and its height H (row height + 1).
struct MainRow {
  int top = 0;
  int height = 0;
  const TimelineEvent* head = nullptr;
};

bool MainRowOf(const TimelineEvent* clip, const CTLEView* view, MainRow* row) {
  const CTestDoc* doc = const_cast<CTLEView*>(view)->GetDocument();
  if (doc == nullptr || clip == nullptr) return false;
  row->head = FindTrackHead(doc->eventList, clip->trackNumber);
  if (row->head == nullptr) return false;
  // Track numbers count from 1 while the offset is asked for from 0. Scrolling down makes the top
  // smaller, even negative.
  row->top = TrackAreaTop(doc) - view->vPixelOffset + TrackYOffset(doc, clip->trackNumber - 1);
  row->height = RowHeight(doc) + 1;
  return true;
}

// The clip's x range: its edges on the view, or its stored rectangle when they do not fit.
void ClipXRange(const TimelineEvent* clip, const CTLEView* view, RECT* rect) {
  const CTestDoc* doc = const_cast<CTLEView*>(view)->GetDocument();
  const TimelineEvent* end = ClipEndOf(clip);
  const std::int64_t x0 = ClipEdgeX(doc, clip->time);
  // A clip without an end event gets zero width here.
  const std::int64_t x1 = ClipEdgeX(doc, end != nullptr ? end->time : clip->time);
  // The width is tested on its own because both edges can fit while their distance does not:
  // -20000 and 20000 are 40000 apart.
  if (x0 < -kPixelLimit || x0 > kPixelLimit || x1 < -kPixelLimit || x1 > kPixelLimit || x1 - x0 > kPixelLimit) {
    rect->left = clip->viewRect.left;
    rect->right = clip->viewRect.right;
  } else {
    rect->left = static_cast<LONG>(x0);
    rect->right = static_cast<LONG>(x1);
  }
}

// Left and top belong to the rectangle, right and bottom do not.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A speed of zero or less counts as 100 percent, which also keeps it usable as a divisor.
std::int16_t SpeedOf(const TimelineEvent* clip) { return clip->speed > 0 ? clip->speed : 100; }

}  // namespace

int EditLineRowRect(const TimelineEvent* clip, RECT* rect, const CTLEView* view) {
  MainRow row;
  if (!MainRowOf(clip, view, &row)) return 0;
  const int mainBottom = row.top + row.height;
  // With a main row at 100 and a height of 41, the row under a video track runs from 143 to 180,
  // and an audio track's own row from 102 to 139; both are 37 high.
  if (row.head->trackType == kTrackVideo && row.head->viewStatus != 0) {
    rect->top = mainBottom + 2;
    rect->bottom = rect->top + row.height - 4;
  } else if (row.head->trackType == kTrackAudio) {
    rect->top = row.top + 2;
    rect->bottom = mainBottom - 2;
  } else {
    return 0;
  }
  ClipXRange(clip, view, rect);
  return 1;
}

int EditLineSecondRowRect(const TimelineEvent* clip, RECT* rect, const CTLEView* view) {
  MainRow row;
  if (!MainRowOf(clip, view, &row) || row.head->viewStatus != 3) return 0;
  if (row.head->trackType == kTrackVideo) {
    // A video track has its main row and the first audio row above this one. With top 100 and
    // height 41 it starts at 184; on an audio track it would start at 143.
    rect->top = row.top + 2 * row.height + 2;
  } else if (row.head->trackType == kTrackAudio) {
    rect->top = row.top + row.height + 2;
  } else {
    return 0;
  }
  rect->bottom = rect->top + row.height - 4;
  ClipXRange(clip, view, rect);
  return 1;
}

std::int64_t EnvelopeSourceLengthMs(const TimelineEvent* clip) {
  if (clip->mediaType == kMediaAvi) {
    const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
    if (h == nullptr || h->video.rate == 0) return 0;
    // Scale over rate is the length of a frame in seconds: 1 / 25 with 250 frames gives 10000 ms.
    return static_cast<std::int64_t>(static_cast<double>(h->video.scale) / h->video.rate * h->video.length * 1000.0);
  }
  if (clip->mediaType == kMediaWav) {
    const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip);
    if (h == nullptr || h->format.nAvgBytesPerSec == 0) return 0;
    return static_cast<std::int64_t>(static_cast<double>(h->dataSize) / h->format.nAvgBytesPerSec * 1000.0);
  }
  return 0;
}

int tle_TransForm(POINT* out, const TimelineEvent* clip, const VolumePoint* point, int row, CTLEView* view) {
  // Cleared first, so each failing return leaves (0, 0).
  out->x = 0;
  out->y = 0;
  if (row != kFirstAudioRow && row != kSecondAudioRow) return 0;
  RECT rect{};
  const int has = row == kFirstAudioRow ? EditLineRowRect(clip, &rect, view) : EditLineSecondRowRect(clip, &rect, view);
  if (has == 0) {
    ReportAfterPaint(view, "wrong in tle_TransForm");
    return 0;
  }
  const std::int64_t length = EnvelopeSourceLengthMs(clip);
  if (length <= 0) return 0;
  const CTestDoc* doc = view->GetDocument();
  const std::int16_t speed = SpeedOf(clip);
  // z0 and z1 are where the whole source would start and end on the timeline. A clip at 5000 with
  // playIn 2000 and speed 200 puts the start at 4000; a source of 10000 ms then ends at 9000.
  const std::int64_t z0 = clip->time - static_cast<std::int64_t>(clip->playIn) * 100 / speed;
  const std::int64_t z1 = z0 + static_cast<std::int64_t>(static_cast<double>(length) / speed * 100.0);
  const std::int64_t x0 = ClipEdgeX(doc, ClampTime(z0));
  const std::int64_t x1 = ClipEdgeX(doc, ClampTime(z1));
  const std::int64_t height = rect.bottom - rect.top;
  // Positions are ten-thousandths of the source: 5000 between x0 = 100 and x1 = 500 gives 300.
  out->x = Limit(x0 + static_cast<std::int64_t>(static_cast<double>(x1 - x0) * point->position * 0.0001 + 0.5));
  // Level 20000 lies at the top of the row and 0 at the bottom. In a row 40 high, 10000 is 20
  // pixels down and 15000 is 10.
  out->y = Limit(rect.top + static_cast<std::int64_t>(static_cast<double>(height) * (20000 - point->level) * 0.00005 + 0.5));
  return 1;
}

int HitEditLine(POINT point, TimelineEvent* clip, int row, CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  SelectedClip* entry = nullptr;
  if (doc == nullptr || clip == nullptr || doc->FindSelectedClip(clip, &entry) == 0 || entry == nullptr) return 0;
  // Only OnSegment is reset. EnvelopePoint keeps its old value on a miss or a segment hit, so it
  // is meaningful only after a 1 with OnSegment at 0.
  view->drag.OnSegment = 0;
  VolumePoint* first = clip->leftVolume;
  if (first == nullptr) return 0;
  VolumePoint* last = first;
  while (last->next != nullptr) last = last->next;

  POINT f{};
  POINT l{};
  // Once these two succeed, the transforms below succeed too, as failure depends only on the clip
  // and the row; their results are therefore not tested.
  if (tle_TransForm(&f, clip, first, row, view) == 0 || tle_TransForm(&l, clip, last, row, view) == 0) return 0;
  const auto dy = [&](const POINT& p) { return std::abs(static_cast<std::int64_t>(point.y) - p.y); };
  if (point.x - f.x >= 0 && point.x - f.x <= kHitTolerance && dy(f) <= kHitTolerance) {
    view->drag.EnvelopePoint = first;
    return 1;
  }
  if (l.x - point.x >= 0 && l.x - point.x <= kHitTolerance && dy(l) <= kHitTolerance) {
    view->drag.EnvelopePoint = last;
    return 1;
  }
  // Inner points come before segments, since a point also lies on the segments that meet there.
  for (VolumePoint* p = first->next; p != nullptr && p != last; p = p->next) {
    POINT q{};
    tle_TransForm(&q, clip, p, row, view);
    if (PointsNear(point.x, point.y, q.x, q.y, kHitTolerance)) {
      view->drag.EnvelopePoint = p;
      return 1;
    }
  }
  POINT a = f;
  // Each segment's end is carried over as the start of the next, so a point is transformed once in
  // this walk.
  for (VolumePoint* p = first; p->next != nullptr; p = p->next) {
    POINT b{};
    tle_TransForm(&b, clip, p->next, row, view);
    if (PointNearSegment(point.x, point.y, a.x, a.y, b.x, b.y, kHitTolerance)) {
      view->drag.OnSegment = 1;
      return 1;
    }
    a = b;
  }
  return 0;
}

int HitEditLineRow(CTLEView* view, POINT point, TimelineEvent* clip, RECT* rowRect) {
  CTestDoc* doc = view->GetDocument();
  SelectedClip* entry = nullptr;
  if (doc == nullptr || clip == nullptr || doc->FindSelectedClip(clip, &entry) == 0 || entry == nullptr) return 0;
  const TimelineEvent* head = FindTrackHead(doc->eventList, clip->trackNumber);
  if (head == nullptr || head->mediaType != 0) return 0;
  const int mode = head->viewStatus;
  bool firstRow = false;
  bool secondRow = false;
  if (head->trackType == kTrackVideo && clip->mediaType == kMediaAvi) {
    const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
    // The file must have exactly two streams; a video without sound has no edit line to hit.
    if (h == nullptr || h->main.streams != 2) return 0;
    firstRow = mode >= 1 && mode <= 3;
    secondRow = mode == 3 && h->audioFormat.nChannels == 2;
  } else if (head->trackType == kTrackAudio && clip->mediaType == kMediaWav) {
    const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip);
    if (h == nullptr) return 0;
    firstRow = mode >= 1 && mode <= 3;
    secondRow = mode == 3 && h->format.nChannels == 2;
  } else {
    return 0;
  }
  RECT r{};
  // rowRect is written only on a hit and keeps the caller's value otherwise.
  if (firstRow && EditLineRowRect(clip, &r, view) != 0 && Inside(r, point)) {
    *rowRect = r;
    return kFirstAudioRow;
  }
  if (secondRow && EditLineSecondRowRect(clip, &r, view) != 0 && Inside(r, point)) {
    *rowRect = r;
    return kSecondAudioRow;
  }
  return 0;
}
