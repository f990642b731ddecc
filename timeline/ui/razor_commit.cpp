// The release of the razor: the selected clip cut in two at the frame under the cursor.
#include <algorithm>
#include <cstdint>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/undo_state.h"
#include "timeline/ui/commit_steps.h"
#include "timeline/ui/time_tips.h"

// Shortens the selected clip to the cut and links a copy of it behind as the second part. The
// place of the cut comes from the document's ClipFrame, not from the point passed in. Clips with a
// movieRange and tracks other than video and audio are left alone.
void CTLEView::CommitRazorCutDrag(POINT) {
  CTestDoc* doc = GetDocument();
  ClearDragInBothViews(DragWord::RazorCut);
  TimelineEvent* clip = doc->selection != nullptr ? doc->selection->clip : nullptr;
  if (clip == nullptr || clip->movieRange != nullptr || doc->eventList == nullptr ||
      (clip->trackType != kTrackVideo && clip->trackType != kTrackAudio)) {
    return;
  }
  TimelineEvent* end = ClipEndOf(clip);
  if (end == nullptr) return;
  const SmallRect s = GetClipRect(clip, this);
  // Taken before the edit, while the clip still has its full width, so the final repaint covers
  // both parts.
  RECT noted{s.left, s.top, s.right, s.bottom};
  ExtendRectToTrackRows(&noted, clip->trackNumber, this);
  // The rate is a divisor below and is therefore at least 1.
  const std::int64_t f = std::max<std::int16_t>(1, ClipFrameRate(clip, doc));
  const std::int64_t speed = clip->speed > 0 ? clip->speed : 100;
  // ClipFrame counts source frames, so speed and play-in must be taken out to get a timeline
  // position. At 30 fps frame 90 is 3000 ms; at speed 200 with playIn 1000 the cut falls at
  // clip->time + 1500 - 500. An image has no source offset and uses the frame time directly.
  const std::int64_t frameMs = static_cast<std::int64_t>(doc->ClipFrame) * 1000 / f;
  std::int64_t cut = IsImageMediaType(clip->mediaType)
                         ? clip->time + frameMs
                         : clip->time + frameMs * 100 / speed - static_cast<std::int64_t>(clip->playIn) * 100 / speed;
  cut = std::clamp<std::int64_t>(cut, 0, doc->duration);
  std::int32_t c = SnapMsToFrame(static_cast<std::int32_t>(cut), static_cast<std::int16_t>(doc->timeBase));

  TimelineEvent* second = nullptr;
  // Copied while the clip is still whole; if this fails, no event of the timeline has been
  // changed.
  if (CopyClipEvent(clip, &second) == 0) return;
  second->transitionId = 0;
  SaveUndoState(-1, this);
  // At least one frame on each side.
  const std::int32_t frame = static_cast<std::int32_t>(1000 / f);
  // At 30 fps a frame is 33 ms, so a clip from 0 to 1000 is cut between 33 and 967.
  c = std::max(c, clip->time + frame);
  c = std::min(c, end->time - frame);

  const std::int32_t oldEnd = end->time;
  const std::int32_t oldPlayOut = clip->playOut;
  // Negative, since the cut lies before the old end: 4000 - 5000 = -1000. At speed 200 this takes
  // 2000 off playOut below.
  const std::int32_t delta = c - oldEnd;
  MoveClipEdge(doc->eventList, delta, clip->trackNumber, oldEnd, kEventClipEnd, clip->trackType, clip->trackNumber);
  if (ValidateTimeline(doc->eventList) != 0) {
    // The copy is not linked yet, so it has to be freed here; on the later failure it is already
    // part of the list.
    FreeClipEvents(second);
    AbortEdit(this);
    return;
  }
  clip->playOut += static_cast<std::int32_t>(speed * delta / 100);
  RebuildClipBitmaps(this, clip);

  TimelineEvent* secondEnd = second->trackNext;
  second->time = c;
  // The second part continues in the source where the first now stops, so no frame is lost or
  // repeated. An image starts again at 0.
  second->playIn = IsImageMediaType(clip->mediaType) ? 0 : clip->playOut;
  second->playOut = std::min<std::int32_t>(
      static_cast<std::int32_t>(second->playIn + static_cast<std::int64_t>(oldEnd - c) * speed / 100), oldPlayOut);
  if (secondEnd != nullptr) secondEnd->time = oldEnd;
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timePrev = nullptr;
  // Searched after the first part's end has moved to the cut, so that the copy is placed behind
  // that end. The start is linked first because its end event is then hung on it.
  FindTrackInsertPos(doc->eventList, c, clip->trackType, clip->trackNumber, &trackPrev);
  FindTimeInsertPos(doc->eventList, c, clip->trackType, clip->trackNumber, &timePrev);
  LinkEvent(timePrev, trackPrev, second);
  if (secondEnd != nullptr) LinkTrackEvent(second, secondEnd);
  // The copy owns its texts already: nothing more to copy.
  if (ValidateTimeline(doc->eventList) != 0) {
    AbortEdit(this);
    return;
  }
  if (!RevalidateWithWarning(this)) return;
  RebuildClipBitmaps(this, second);
  doc->SetModifiedFlag(TRUE);
  RepaintBothViews(this, noted);
  SaveUndoState(0, this);
}
