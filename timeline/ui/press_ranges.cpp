/*
 * Builds the selection for a gap drag and tests a point against the active child window. The range
 * scan clears the document's selection, then walks the event list for track heads and each head's
 * track chain for clips, filling the selection and the view's drag limits in one pass. While doing
 * so it remembers the smallest gap in front of a track's first selected clip, from which the drop
 * length is worked out at the end.
 */
#include "timeline/ui/press_ranges.h"

#include <limits>

#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/application.h"
#include "platform/framework/mdi.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/tle_view.h"

namespace {

// In a track head mediaType is read as the lock state, with zero for unlocked. A missing head
// counts as locked.
bool Unlocked(const TimelineEvent* head) { return head != nullptr && head->mediaType == 0; }

}  // namespace

int ScanDragRange(CTLEView* view, std::int32_t t) {
  CTestDoc* doc = view->GetDocument();
  TimelineDragData& drag = view->drag;
  doc->ClearSelection();
  doc->selectedCount = 0;
  // These start at the opposite extremes so that the first clip narrows them through min and max;
  // with no clip selected they stay as set here.
  drag.DragEarliest = doc->duration;
  drag.DragLatest = 0;
  drag.DropLength = doc->duration;
  drag.GapNearestEntry = nullptr;
  const bool fxTakesPart = Unlocked(FindTrackHead(doc->eventList, 1)) && Unlocked(FindTrackHead(doc->eventList, 3));
  std::int64_t nearestGap = std::numeric_limits<std::int64_t>::max();
  for (TimelineEvent* head = doc->eventList; head != nullptr; head = head->timeNext) {
    if (head->kind != kEventTrackHead) continue;
    if (head->trackType == kTrackTransition ? !fxTakesPart : !Unlocked(head)) continue;
    bool first = true;
    for (TimelineEvent* e = head->trackNext; e != nullptr; e = e->trackNext) {
      if (e->kind != kEventClipStart) continue;
      const TimelineEvent* end = ClipEndOf(e);
      // A clip that spans t is taken whole, while one that ends exactly at t stays behind.
      if (end == nullptr || end->time <= t) continue;
      SelectedClip* entry = nullptr;
      if (MakeSelectedClip(view, &entry, e) == 0 || entry == nullptr) continue;
      doc->AddSelectedClip(entry);
      ++doc->selectedCount;
      drag.DragEarliest = std::min(drag.DragEarliest, e->time);
      drag.DragLatest = std::max(drag.DragLatest, end->time);
      // Only the first clip taken on a track can have an unshifted neighbour in front, so the gap
      // is measured once per track.
      if (first) {
        first = false;
        const TimelineEvent* before = e->trackPrev;
        if (before != nullptr && before->kind == kEventClipEnd && before->trackPrev != nullptr &&
            !doc->IsClipSelected(before->trackPrev)) {
          const std::int64_t gap = static_cast<std::int64_t>(e->time) - before->time;
          // On equal gaps the track whose head comes first in the list keeps the entry.
          if (gap < nearestGap) {
            nearestGap = gap;
            drag.GapNearestEntry = entry;
          }
        }
      }
    }
  }
  if (drag.GapNearestEntry != nullptr) {
    // Start minus gap is the end of the clip in front: a start of 5000 with a gap of 800 gives
    // 4200.
    drag.DropLength = static_cast<std::int32_t>(drag.GapNearestEntry->startTime - nearestGap);
  }
  return doc->selectedCount;
}

bool IsOutsideActiveChild(CTLEView* view, POINT point) {
  auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  CMDIChildWnd* child = frame != nullptr ? frame->MDIGetActive() : nullptr;
  if (child == nullptr) return true;
  // The point is a by-value copy, so converting it leaves the caller's point unchanged.
  if (view->IsCreated()) view->ClientToScreen(&point);
  RECT r{};
  child->GetWindowRect(&r);
  // The right and bottom edges are exclusive, so a point on them is outside.
  return !(point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom);
}
