// The release of the drags on a clip's edge or volume line: trims of the play range, speed
// changes by stretching the clip, and the end of a volume point's drag.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "platform/maker/media_headers.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/commit_steps.h"

namespace {

constexpr int kEdgeThreshold = 6;

std::string LowerExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The length of the clip's source when its header gives one (a zero rate, scale or byte rate
// gives none).
bool SourceLengthOf(const TimelineEvent* clip, std::int32_t* length) {
  bool usable = false;
  if (IsVideoMediaType(clip->mediaType)) {
    const auto* h = MediaHeaderOf<VideoFileHeader>(clip);
    usable = h != nullptr && h->video.rate > 0 && h->video.scale > 0 && h->main.rate > 0 && h->main.scale > 0;
  } else if (IsWaveMediaType(clip->mediaType)) {
    const auto* h = MediaHeaderOf<WaveFileHeader>(clip);
    usable = h != nullptr && h->format.nAvgBytesPerSec > 0;
  } else if (IsImageSequenceMediaType(clip->mediaType)) {
    const auto* h = MediaHeaderOf<ImageSequenceHeader>(clip);
    usable = h != nullptr && h->framesPerSecond > 0;
  }
  if (usable) *length = ClipSourceLengthMs(clip);
  return usable;
}

bool IsStill(const TimelineEvent* clip) {
  return !IsVideoMediaType(clip->mediaType) && !IsWaveMediaType(clip->mediaType) &&
         !IsImageSequenceMediaType(clip->mediaType);
}

// The clip's rows on the view, widened as the repaint of an edit wants them.
RECT NotedRect(CTLEView* view, const TimelineEvent* clip) {
  const SmallRect s = GetClipRect(clip, view);
  RECT r{s.left, s.top, s.right, s.bottom};
  ExtendRectToTrackRows(&r, clip->trackNumber, view);
  return r;
}

// Moves the dragged edge to FeedbackX: the start with the clip's index record, the end no
// further than the duration. Delta in *moved; false when the timeline no longer validates (the
// edit is abandoned).
bool MoveDraggedEdge(CTLEView* view, TimelineEvent* clip, bool startEdge, std::int32_t* moved) {
  CTestDoc* doc = view->GetDocument();
  TimelineEvent* end = ClipEndOf(clip);
  const std::int32_t edgeTime = startEdge || end == nullptr ? clip->time : end->time;
  std::int32_t delta = doc->XToTime(view->drag.FeedbackX + view->hDrawOffset) - edgeTime;
  if (startEdge) {
    const std::int32_t oldStart = clip->time;
    MoveClipEdge(doc->eventList, delta, clip->trackNumber, clip->time, kEventClipStart, clip->trackType,
                 clip->trackNumber);
    doc->MoveClipIndexRecord(clip, oldStart, clip->trackNumber, clip->time, clip->trackNumber);
  } else if (end != nullptr) {
    if (static_cast<std::int64_t>(end->time) + delta > doc->duration) delta = doc->duration - end->time;
    MoveClipEdge(doc->eventList, delta, clip->trackNumber, end->time, kEventClipEnd, clip->trackType,
                 clip->trackNumber);
  }
  *moved = delta;
  if (ValidateTimeline(doc->eventList) != 0) {
    AbortEdit(view);
    return false;
  }
  return true;
}

// After a moved edge: the timeline grows to hold the clip; true when it became wider.
bool FitAfterMove(CTLEView* view, std::int32_t delta) {
  if (delta <= 0) return false;
  CTestDoc* doc = view->GetDocument();
  const LONG before = doc->timelineWidth;
  FitTimelineLengthOf(view);
  return doc->timelineWidth > before;
}

// The repaint after a trim or speed change: the whole time area when the timeline grew, else
// the clip's rows with the strip the edge line swept.
void RepaintEdgeCommit(CTLEView* view, const TimelineEvent* clip, RECT noted, bool startEdge, POINT release,
                       bool grew) {
  CTestDoc* doc = view->GetDocument();
  RECT r;
  GetTimelineRect(view, &r);
  if (grew) {
    r.left = doc->margin + doc->headerWidth - 1;
  } else {
    const SmallRect now = GetClipRect(clip, view);
    RECT swept = startEdge ? RECT{release.x - 10, now.top, now.right, now.bottom}
                           : RECT{now.left, now.top, release.x + 10, now.bottom};
    ExtendRectToTrackRows(&swept, clip->trackNumber, view);
    r = RECT{std::min(noted.left, swept.left), std::min(noted.top, swept.top), std::max(noted.right, swept.right),
             std::max(noted.bottom, swept.bottom)};
  }
  RepaintBothViews(view, r);
}

// The edit of a trim or speed drag: the undo snapshot, the edge moved, the clip adjusted by the
// moved delta, the transitions refitted, the timeline fitted and the clip's pictures made again.
// False when the edit was abandoned; *grew when the timeline became wider.
template <typename Adjust>
bool EditDraggedEdge(CTLEView* view, TimelineEvent* clip, bool startEdge, Adjust adjust, bool* grew) {
  SaveUndoState(-1, view);
  std::int32_t delta = 0;
  if (!MoveDraggedEdge(view, clip, startEdge, &delta)) return false;
  adjust(delta);
  if (!RevalidateWithWarning(view)) return false;
  *grew = FitAfterMove(view, delta);
  RebuildClipBitmaps(view, clip);
  view->GetDocument()->SetModifiedFlag(TRUE);
  SaveUndoState(0, view);
  return true;
}

}  // namespace

void CTLEView::CommitTrimDrag(POINT point) {
  CTestDoc* doc = GetDocument();
  TimelineEvent* clip = drag.EdgeClip;
  const bool startEdge = drags.TrimInDrag != 0;
  if (clip != nullptr && doc->eventList != nullptr) {
    if (IsVideoMediaType(clip->mediaType)) {
      const std::string ext = LowerExtension(clip->fileInfo.path);
      if (ext == ".avi") doc->previewKind = kPreviewAvi;
      if (ext == ".flc" || ext == ".fli") doc->previewKind = kPreviewFlic;
    }
    const RECT noted = NotedRect(this, clip);
    std::int32_t sourceLength = 0;
    const bool capped = !IsStill(clip) && SourceLengthOf(clip, &sourceLength);
    bool grew = false;
    bool abandoned = false;
    if (std::abs(drag.FeedbackX - drag.AnchorX) >= kEdgeThreshold) {
      abandoned = !EditDraggedEdge(
          this, clip, startEdge,
          [&](std::int32_t delta) {
            const std::int64_t speed = clip->speed > 0 ? clip->speed : 100;
            const auto scaled = static_cast<std::int32_t>(speed * delta / 100);
            if (startEdge) {
              if (!IsStill(clip)) clip->playIn = std::max<std::int32_t>(0, clip->playIn + scaled);
            } else if (IsStill(clip)) {
              clip->playOut += delta;
            } else {
              clip->playOut += scaled;
              if (capped) clip->playOut = std::min(clip->playOut, sourceLength);
            }
          },
          &grew);
    }
    if (!abandoned) {
      RepaintEdgeCommit(this, clip, noted, startEdge, point, grew);
      drag.NudgeTarget = static_cast<std::int16_t>(startEdge ? 1 : 2);
    }
  }
  ClearDragInBothViews(DragWord::TrimIn);
  ClearDragInBothViews(DragWord::TrimOut);
}

void CTLEView::CommitSpeedDrag(POINT point) {
  CTestDoc* doc = GetDocument();
  TimelineEvent* clip = drag.EdgeClip;
  const bool startEdge = drags.SpeedInDrag != 0;
  if (clip != nullptr && doc->eventList != nullptr) {
    const std::int64_t played = static_cast<std::int64_t>(clip->playOut) - clip->playIn;
    const RECT noted = NotedRect(this, clip);
    bool grew = false;
    bool abandoned = false;
    if (std::abs(drag.FeedbackX - drag.AnchorX) >= kEdgeThreshold) {
      abandoned = !EditDraggedEdge(
          this, clip, startEdge,
          [&](std::int32_t) {
            const TimelineEvent* end = ClipEndOf(clip);
            const std::int64_t length = end != nullptr ? static_cast<std::int64_t>(end->time) - clip->time : 0;
            const std::int64_t speed = length > 0 ? 100 * played / length : 200;
            clip->speed = static_cast<std::int16_t>(std::clamp<std::int64_t>(speed, 50, 200));
          },
          &grew);
    }
    if (!abandoned) RepaintEdgeCommit(this, clip, noted, startEdge, point, grew);
  }
  ClearDragInBothViews(DragWord::SpeedIn);
  ClearDragInBothViews(DragWord::SpeedOut);
  EndTransientFeedback(this);
}

void CTLEView::CommitEnvelopePointDrag(POINT) {
  CTestDoc* doc = GetDocument();
  ClearDragInBothViews(DragWord::EnvelopePointLeft);
  ClearDragInBothViews(DragWord::EnvelopePointRight);
  drag.OnSegment = 0;
  if (CTLEView* other = OtherView(this)) other->drag.OnSegment = 0;
  const TimelineEvent* clip = drag.EnvelopeClip;
  if (clip == nullptr) return;
  RECT client;
  GetClientRect(&client);
  const SmallRect c = GetClipRect(clip, this);
  const int rh = RowHeight(doc);
  const LONG left = std::max<LONG>(c.left - 1, doc->margin + doc->headerWidth);
  const LONG right = std::min<LONG>({static_cast<LONG>(c.right) + 1, doc->timelineWidth - hDrawOffset, client.right});
  RepaintBothViews(this, RECT{left, c.top - 1, right, c.bottom + 2 * rh + 3});
  doc->SetModifiedFlag(TRUE);
}
