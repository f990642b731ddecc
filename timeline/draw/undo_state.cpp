/*
 * Builds and exchanges the snapshot that lets an edit be taken back. SaveUndoState in mode -1
 * deep-copies the document's event list and both index lists into temporaries and installs them as
 * undo copies, while its other modes only set the undo flags of the views. SwapUndoLists trades
 * the live and undo list heads without copying, and AbortEdit overwrites the live lists from the
 * snapshot. Events are heap nodes linked by time and by track, so replacing a list also means
 * clearing the selection and the clip pointers held by both views.
 */
#include "timeline/draw/undo_state.h"

#include <array>

#include "model/app_state.h"
#include "model/clip_index.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_index.h"
#include "platform/win/message_box.h"
#include "platform/win/string_table.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"

namespace {

// Pointers a view keeps into the event list, cleared when the list is replaced.
void ForgetListPointers(CTLEView* view) {
  if (view == nullptr) return;
  view->drag.EdgeClip = nullptr;
  view->drag.ClipBefore = nullptr;
  view->drag.ClipAfter = nullptr;
  view->drag.EnvelopeClip = nullptr;
  view->drag.EnvelopePoint = nullptr;
  view->drag.GapNearestEntry = nullptr;
  view->hoverClip = nullptr;
  view->hoverPoint = nullptr;
}

// Each view of the document holds its own pair of flags, so both are set together. The given view
// must exist because OtherView reads its document; the second one may be missing.
void SetUndoFlags(CTLEView* view, std::int16_t canUndo, std::int16_t canRedo) {
  for (CTLEView* v : {view, OtherView(view)}) {
    if (v == nullptr) continue;
    v->canUndo = canUndo;
    v->canRedo = canRedo;
  }
}

}  // namespace

int tle_copy_tle_list(const TimelineEvent* source, TimelineEvent** target, CTLEView* /*view*/) {
  if (source == nullptr) return 1;
  TimelineEvent* head = nullptr;
  TimelineEvent* last = nullptr;
  // Indexed by the track number taken as an unsigned byte, so each possible value has a slot. A
  // null slot means that no head of that track has been copied yet.
  std::array<TimelineEvent*, 256> trackLast{};  // the last event of each track chain so far
  auto fail = [&head] {
    FreeEventList(&head);
    return 0;
  };
  for (const TimelineEvent* e = source; e != nullptr; e = e->timeNext) {
    const auto track = static_cast<std::uint8_t>(e->trackNumber);
    TimelineEvent* copy = nullptr;
    if (e->kind == kEventClipStart) {
      // A clip can only follow something on its track. With no head copied before it the source is
      // malformed, and the copy fails as it does when memory runs out.
      TimelineEvent* trackPrev = trackLast[track];
      if (trackPrev == nullptr || !CopyClipEvent(e, &copy)) return fail();
      TimelineEvent* end = ClipEndOf(copy);
      if (end == nullptr) {
        FreeClipEvents(copy);
        return fail();
      }
      if (e->movieRange != nullptr) {
        copy->movieRange = CopyMovieRange(e->movieRange);
        if (copy->movieRange == nullptr) {
          // The clip is not linked into the new list yet, so fail() would not reach it and it has
          // to be freed here.
          FreeClipEvents(copy);
          return fail();
        }
        // The range belongs to this copy alone and must not lead on to ranges of the source list.
        copy->movieRange->next = nullptr;
      }
      // Out of the copy's own little chain, into the new list.
      copy->trackNext = nullptr;
      end->trackPrev = nullptr;
      // The start goes into both the time order and its track; the end gets only a track link,
      // after its start. The next event in time therefore follows the start, while the next one on
      // the track follows the end.
      LinkEvent(last, trackPrev, copy);
      LinkTrackEvent(copy, end);
      trackLast[track] = end;
    } else {
      if (!NewEvent(last, nullptr, &copy)) return fail();
      copy->time = e->time;
      copy->kind = e->kind;
      copy->trackType = e->trackType;
      copy->trackNumber = e->trackNumber;
      copy->renderMark = e->renderMark;
      copy->viewStatus = e->viewStatus;
      copy->mediaType = e->mediaType;  // a track head's lock
      if (e->kind == kEventListHead) {
        copy->trackPrev = nullptr;
      } else if (e->kind == kEventListEnd) {
        // The list's own end hangs on the list head's track chain, apart from the chains of the
        // tracks.
        if (head != nullptr) LinkTrackEvent(head, copy);
      } else if (e->kind == kEventTrackHead) {
        copy->trackPrev = nullptr;
        trackLast[track] = copy;
      } else {
        if (trackLast[track] == nullptr) {
          // A track end without its head: not a list we can copy.
          if (head == nullptr) head = copy;
          return fail();
        }
        LinkTrackEvent(trackLast[track], copy);
        trackLast[track] = copy;
      }
    }
    if (head == nullptr) head = copy;
    last = copy;
  }
  *target = head;
  return 1;
}

int SaveUndoState(int mode, CTLEView* view) {
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr) return 0;
  switch (mode) {
    case -1: {
      TimelineEvent* events = nullptr;
      MarkerRecord* clipIndex = nullptr;
      IndexEntry* timelineIndex = nullptr;
      // The copies are made in order and stop at the first failure. Pointers not reached stay
      // null, and the old undo copies are untouched until all three succeed.
      const bool copied = tle_copy_tle_list(doc->eventList, &events, view) != 0 &&
                          CopyClipIndexList(doc->clipIndex, clipIndex) != 0 &&
                          CopyTimelineIndexList(doc->timelineIndex, timelineIndex) != 0;
      if (!copied) {
        FreeEventList(&events);
        FreeClipIndexList(clipIndex);
        FreeTimelineIndexList(timelineIndex);
        AfxMessageBox(LoadStringText(kNoUndoMemoryString));
        return 0;
      }
      FreeEventList(&doc->undoList);
      doc->undoList = events;
      FreeClipIndexList(doc->clipIndexUndo);
      doc->clipIndexUndo = clipIndex;
      FreeTimelineIndexList(doc->timelineIndexUndo);
      doc->timelineIndexUndo = timelineIndex;
      return 1;
    }
    case 0: SetUndoFlags(view, 1, 0); return 1;
    case 1: SetUndoFlags(view, 0, 1); return 1;
    case 2: SetUndoFlags(view, 0, 0); return 1;
    default: return 1;
  }
}

void SwapUndoLists(TimelineEvent** live, TimelineEvent** undo, CTLEView* view) {
  // Only the heads change places, so a second call restores the first state.
  std::swap(*live, *undo);
  if (CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr) {
    FreeSelectionList(doc->selection);
    doc->selection = nullptr;
    doc->selectedCount = 0;
  }
  ForgetListPointers(view);
  ForgetListPointers(OtherView(view));
}

int AbortEdit(CTLEView* view) {
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr) return 0;
  if (CWnd::GetCapture() == view) ReleaseCapture();
  if (doc->undoList == nullptr) {
    LogTrace("AbortEdit without an undo copy: the edit stays", 0);
    return 0;
  }
  // Selection and view pointers are dropped first, while the events they refer to still exist.
  doc->ClearSelection();
  ForgetListPointers(view);
  ForgetListPointers(OtherView(view));
  TimelineEvent* restored = nullptr;
  if (tle_copy_tle_list(doc->undoList, &restored, view)) {
    FreeEventList(&doc->eventList);
    doc->eventList = restored;
  } else {
    // No memory for a copy: the snapshot itself becomes the live list, and Undo is off.
    FreeEventList(&doc->eventList);
    doc->eventList = doc->undoList;
    doc->undoList = nullptr;
    SetUndoFlags(view, 0, 0);
  }
  // Skipped only when snapshot and live list are both empty; the same holds for the timeline index
  // below.
  if (doc->clipIndexUndo != nullptr || doc->clipIndex != nullptr) doc->CopyClipIndexList(doc->clipIndexUndo, doc->clipIndex);
  if (doc->timelineIndexUndo != nullptr || doc->timelineIndex != nullptr) {
    doc->CopyTimelineIndexList(doc->timelineIndexUndo, doc->timelineIndex);
  }
  // Both pointed into index lists that have just been replaced.
  doc->currentMark = nullptr;
  doc->currentIndexEntry = nullptr;
  // The length comes from the restored list's end event, with the present duration as fallback
  // when there is none.
  std::int32_t end = doc->duration;
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventListEnd) end = e->time;
  }
  SetTimelineLength(view, end);
  if (view->IsCreated()) {
    RECT client;
    view->GetClientRect(&client);
    // Starts one pixel left of the track area and below the margin, and reaches to the window's
    // far corner.
    RECT r{TrackAreaLeft(doc) - 1, doc->margin, client.right, client.bottom};
    view->InvalidateRect(&r, TRUE);
    view->UpdateWindow();
    UpdateViewsRect(view, r);
  }
  return 1;
}
