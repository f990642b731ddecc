// The release of a clip move: the selected clip moved in time and to another track of its
// kind, a clip dropped from a gallery window inserted, or, across two adjacent clips, room made
// the way the user chooses. The event list changes here once.
#include <algorithm>
#include <cstdlib>

#include "model/clip_file_info.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/field_handling.h"
#include "model/gallery_drag.h"
#include "model/gallery_entry.h"
#include "model/media_types.h"
#include "model/overlay_effect.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/timeline_event.h"
#include "platform/framework/mdi.h"
#include "platform/win/message_box.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/drag_feedback.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/place_clip.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/ui/commit_steps.h"
#include "timeline/ui/insert_clip_options_dlg.h"
#include "timeline/ui/press_ranges.h"

namespace {

constexpr UINT kOverlapString = 61294;
constexpr UINT kFxMoveString = 61295;
constexpr UINT kOverlayMoveString = 61296;
constexpr UINT kMovedMovieLoopString = 61297;
// Upper limit for the end time of a clip dropped from the gallery; DropGalleryClip cuts the end to
// it before the timeline is lengthened.
constexpr std::int32_t kLongestTimeline = 36000000;
// A release less than this many pixels from the start, on the same track, counts as a click and
// leaves the clip where it was. A release after auto-scroll is not held to it.
constexpr int kMovePixels = 3;

// A non-null result is how both commits tell a gallery drop from the move of a clip already on the
// timeline, so a source that exists but is not armed is reported as null.
GalleryDragSource* ArmedGalleryDrag() {
  GalleryDragSource* source = CurrentGalleryDragSource();
  return source != nullptr && source->IsDragArmed() ? source : nullptr;
}

// The drag words exist in both views of the document, so both are reset together; OtherView may
// give null when there is no second view.
void ClearMoveWordsInBothViews(CTLEView* view) {
  for (CTLEView* v : {view, OtherView(view)}) {
    if (v == nullptr) continue;
    v->drags.ClipMoveDrag = 0;
    v->drag.MoveOverlaps = 0;
    v->drag.TrackChanged = 0;
  }
}

// The outlines the mouse move left are drawn once more (which takes them off) and the entries
// get their clips' real times and rectangles back. False after "wrong in OnLBup 1" when an
// entry's track has no head.
bool EraseMoveFeedback(CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  // FirstFeedback 0 means an outline is on the screen. It is set to 1 right after, because drawing
  // the outline a second time would put it back instead of taking it off.
  if (view->drag.FirstFeedback == 0) DrawDragOutline(view);
  view->drag.FirstFeedback = 1;
  for (SelectedClip* e = doc->selection; e != nullptr; e = e->next) {
    // An entry without a clip counts as the same error as a missing track head. Entries earlier in
    // the list have been refreshed by then, the later ones keep their dragged values.
    if (e->clip == nullptr || FindTrackHead(doc->eventList, e->clip->trackNumber) == nullptr) {
      AfxMessageBox("wrong in OnLBup 1", MB_OK);
      return false;
    }
    RefreshSelectedClip(e, view);
  }
  return true;
}

// Invalidates the two marks of the split partner, then resets them. SplitPartnerDrag goes to 0 at
// the end, so a second call returns at once.
void EraseSplitPartnerFeedback(CTLEView* view) {
  TimelineDragData& d = view->drag;
  if (d.SplitPartnerDrag == 0) return;
  CTestDoc* doc = view->GetDocument();
  RECT client;
  view->GetClientRect(&client);
  // Marks at or left of the header edge, or at or past the end of the timeline or window, are not
  // invalidated; their stored positions are reset all the same.
  const LONG left = doc->margin + doc->headerWidth;
  const LONG right = std::min<LONG>(client.right, doc->timelineWidth - view->hDrawOffset);
  const LONG rulerTop = doc->margin + 3 * doc->barHeight;
  if (d.SplitMiddleX > left && d.SplitMiddleX < right) {
    // Three pixels wide, since a RECT leaves out its right edge: a middle line at 200 invalidates
    // 199, 200 and 201.
    RECT column{d.SplitMiddleX - 1, rulerTop, d.SplitMiddleX + 2, client.bottom};
    view->InvalidateRect(&column, TRUE);
  }
  if (d.EdgeFeedbackRect.left > left && d.EdgeFeedbackRect.left < right) {
    RECT r{d.EdgeFeedbackRect.left, d.EdgeFeedbackRect.top, d.EdgeFeedbackRect.right, d.EdgeFeedbackRect.bottom};
    view->InvalidateRect(&r, TRUE);
  }
  d.SplitMiddleX = -1;
  d.EdgeFeedbackRect = SmallRect{};
  d.SplitPartnerDrag = 0;
}

// With fromMargin the area starts at the document's margin and so takes in the bars above the
// tracks; without it the top stays where GetTimelineRect put it.
void RepaintTimeline(CTLEView* view, bool fromMargin) {
  CTestDoc* doc = view->GetDocument();
  RECT r;
  GetTimelineRect(view, &r);
  r.left = doc->margin + doc->headerWidth - 1;
  if (fromMargin) r.top = doc->margin;
  RepaintBothViews(view, r);
}

// A video clip with an overlay effect may not leave the tracks from 4 on for tracks 1 to 3.
bool OverlayMoveRefused(const CTLEView* view, const TimelineEvent* clip) {
  // Both track numbers come from the drag, not from the clip, as the clip has not moved yet. A
  // null clip is not refused, which lets gallery drops through.
  return clip != nullptr && clip->trackType == kTrackVideo && HasOverlayEffect(clip->filterList) != 0 &&
         view->drag.GrabbedTrackNumber >= 4 && view->drag.TargetTrackNumber <= 3;
}

// The outline comes off before the message box opens, because the box holds up the code until the
// user answers.
void Refuse(CTLEView* view, UINT text) {
  EraseMoveFeedback(view);
  AfxMessageBox(text, MB_OK);
}

// A moved clip that shows an intermediate movie may not come to contain itself: the selection is
// dropped and the edit abandoned. True when it was refused.
bool RefusedForLoop(CTLEView* view, TimelineEvent* clip) {
  CTestDoc* doc = view->GetDocument();
  if (clip == nullptr || clip->movieRange == nullptr) return false;
  // The path left by the check is freed whatever the answer, so the early return below leaves
  // nothing behind.
  const int loop = doc->check_cycle(clip);
  doc->FreeCyclePath();
  if (loop == 0) return false;
  // The marks are invalidated while the selection still holds its entries; after ClearSelection
  // there would be nothing left to tell where they were.
  InvalidateSelectionMarks(view);
  doc->ClearSelection();
  AfxMessageBox(kMovedMovieLoopString, MB_OK);
  AbortEdit(view);
  return true;
}

// The required speed lies in 50..200 %.
WORD SpeedFits(std::int64_t length, std::int64_t room) {
  if (room <= 0) return 0;
  const std::int64_t speed = length * 100 / room;
  return speed >= 50 && speed <= 200 ? 1 : 0;
}

// The length a clip's source plays, for the fit-speed test (0 when the clip has none).
std::int64_t PlayedSourceLength(const TimelineEvent* clip) {
  if (!IsVideoMediaType(clip->mediaType) && !IsWaveMediaType(clip->mediaType) &&
      !IsImageSequenceMediaType(clip->mediaType)) {
    return 0;
  }
  return static_cast<std::int64_t>(clip->playOut) - clip->playIn;
}

// The plain move from the overlay test on; autoScroll skips the 3-pixel test. False when only
// the clip's frame was invalidated (no move).
bool MoveSelectedClip(CTLEView* view, bool autoScroll) {
  CTestDoc* doc = view->GetDocument();
  TimelineDragData& d = view->drag;
  SelectedClip* entry = doc->selection;
  TimelineEvent* clip = entry->clip;
  TimelineEvent* end = ClipEndOf(clip);
  if (clip == nullptr || end == nullptr) return true;
  const std::int32_t length = end->time - clip->time;
  // Must be read before EraseMoveFeedback, which puts the clip's real start back into the entry.
  // With a duration of 10000 and a length of 3000, a start dragged to 9000 becomes 7000. The inner
  // max keeps the upper bound from falling below 0 when the clip is longer than the timeline.
  const std::int32_t newStart = std::clamp<std::int32_t>(entry->startTime, 0, std::max(0, doc->duration - length));
  std::int32_t shift = newStart - clip->time;
  if (!EraseMoveFeedback(view)) return true;
  if (!autoScroll && d.TrackChanged == 0 && std::abs(SnapPixels(doc, shift)) < kMovePixels) {
    // The entry's rectangle is the clip's real one again here. It is widened to the track's rows
    // and by four pixels on every side, and this small area replaces the full repaint.
    RECT frame{entry->rect.left, entry->rect.top, entry->rect.right, entry->rect.bottom};
    ExtendRectToTrackRows(&frame, clip->trackNumber, view);
    frame = RECT{frame.left - 4, frame.top - 4, frame.right + 4, frame.bottom + 4};
    view->InvalidateRect(&frame, TRUE);
    return false;
  }
  // Tested after the pixel threshold, so that a mere click on a transition brings up no message.
  if (clip->trackType == kTrackTransition) {
    AfxMessageBox(kFxMoveString, MB_OK);
    return true;
  }
  if (OverlayMoveRefused(view, clip)) {
    AfxMessageBox(kOverlayMoveString, MB_OK);
    return true;
  }
  // Compared after the refit: a different width means that the clip's pixel position has to be
  // computed anew.
  const LONG widthBefore = doc->timelineWidth;
  // From here on the event list changes. The refusals above return before this line and so leave
  // no undo step.
  SaveUndoState(-1, view);
  // Start, track and visibility are taken now because MoveClip overwrites them, and the index
  // record is looked up by the old start and track.
  const std::int32_t oldStart = clip->time;
  const std::int8_t oldTrack = clip->trackNumber;
  const int oldMode = TrackSubRows(FindTrackHead(doc->eventList, oldTrack));
  const bool wasVisible = IsClipVisible(view, clip);
  doc->rangeStart = oldStart;  // the refit finds the moved clip in the undo copy by it
  if (static_cast<std::int64_t>(end->time) + shift > doc->duration) shift = doc->duration - end->time;
  MoveClip(doc->eventList, shift, d.TargetTrackNumber, clip, end, kEventClipStart, clip->trackType);
  // The clip's index marks are filed by its start and track, so the record has to follow the clip
  // or it would no longer be found.
  doc->MoveClipIndexRecord(clip, oldStart, oldTrack, clip->time, clip->trackNumber);
  if (ValidateTimeline(doc->eventList) != 0) {
    AbortEdit(view);
    return true;
  }
  // The loop test needs the clip in its new place, hence after MoveClip. It comes before the refit
  // so that no transitions are worked on for an edit that is dropped.
  if (RefusedForLoop(view, clip)) return true;
  // The flag is up just for the refit and goes down before the result is looked at, so a failed
  // refit does not leave it set.
  view->moving = 1;
  const bool refitted = RevalidateWithWarning(view);
  view->moving = 0;
  if (!refitted) return true;
  // The end event is looked up again after the refit. If it lies past the duration, the clip
  // slides back with its length kept: duration 10000, length 3000 and end 10200 give 7000 to
  // 10000.
  end = ClipEndOf(clip);
  if (end->time > doc->duration) {
    end->time = doc->duration;
    clip->time = doc->duration - length;
  }
  FitTimelineLengthOf(view);
  if (doc->timelineWidth != widthBefore) {
    // The computed rectangle takes no account of vertical scrolling, so vPixelOffset is taken off
    // top and bottom afterwards.
    CDC* dc = view->GetDC();
    ComputeClipRectInView(doc, dc, clip, nullptr, nullptr);
    view->ReleaseDC(dc);
    clip->viewRect.top = static_cast<std::int16_t>(clip->viewRect.top - view->vPixelOffset);
    clip->viewRect.bottom = static_cast<std::int16_t>(clip->viewRect.bottom - view->vPixelOffset);
  } else {
    // With the width unchanged the clip keeps its pixel width and takes over the left edge of the
    // drag: 100 to 180 with DragRect.left at 240 becomes 240 to 320.
    const int width = clip->viewRect.right - clip->viewRect.left;
    clip->viewRect.left = d.DragRect.left;
    clip->viewRect.right = static_cast<std::int16_t>(d.DragRect.left + width);
  }
  const int newMode = TrackSubRows(FindTrackHead(doc->eventList, clip->trackNumber));
  // The bitmaps are rebuilt when the new track shows a different number of rows, or when the clip
  // was visible before the move or is now.
  if (oldMode != newMode || wasVisible || IsClipVisible(view, clip)) RebuildClipBitmaps(view, clip);
  RefreshSelectedClip(entry, view);
  SaveUndoState(0, view);
  doc->SetModifiedFlag(TRUE);
  return true;
}

void ClearSnapInBothViews(CTLEView* view) {
  for (CTLEView* v : {view, OtherView(view)}) {
    if (v == nullptr) continue;
    v->drag.SnapApplied = 0;
    v->drag.TrackChanged = 0;
  }
}

// The gallery's dragged clip inserted where the drag left it.
void DropGalleryClip(CTLEView* view, GalleryDragSource* source, POINT point) {
  CTestDoc* doc = view->GetDocument();
  TimelineDragData& d = view->drag;
  source->DisarmDrag();
  EraseMoveFeedback(view);
  // A snapped position wins over the raw drag position, and neither may start before 0.
  const std::int32_t start = std::max<std::int32_t>(0, d.SnapApplied != 0 ? d.SnappedStart : d.DragEarliest);
  const std::int32_t end = std::min<std::int32_t>(start + d.DropLength, kLongestTimeline);
  const GalleryEntry* entry = source->DraggedClip();
  bool changed = false;
  // The undo step only when the clip goes in: a release over the gallery window keeps the last one.
  if (entry != nullptr && entry->notAccessible == 0 && IsOutsideActiveChild(view, point) &&
      SaveUndoState(-1, view) == 1) {
    // The timeline grows before the insertion, so the new clip does not reach past the document's
    // duration when the list is validated.
    if (end > doc->duration) SetTimelineLength(view, end);
    SaveUndoState(0, view);
    const ClipFileInfo info = entry->fileInfo != nullptr ? *entry->fileInfo : ClipFileInfo{};
    TimelineEvent* clip = nullptr;
    if (InsertClip(doc->eventList, start, d.TargetTrackKind, d.TargetTrackNumber, 0, d.DropLength, entry->mediaType,
                   100, 0, "", info, entry->mediaHeader, entry->mediaHeaderSize, end, nullptr, nullptr, nullptr, nullptr,
                   &clip) == 0) {
      AbortEdit(view);
    } else {
      LookupFieldHandling(clip);
      if (ValidateTimeline(doc->eventList) != 0) {
        AbortEdit(view);
        clip = nullptr;
      } else {
        clip->title = DuplicateTextHandle(entry->title);
        clip->description = DuplicateTextHandle(entry->description);
        clip->extraText = DuplicateTextHandle(entry->extraText);
        // The transitions are refitted just for a clip on track 1 or 3; a drop on another track
        // skips this step.
        if ((clip->trackNumber == 1 || clip->trackNumber == 3) && RevalidateTransitionsAt(view, clip) != 1) {
          AbortEdit(view);
          clip = nullptr;
        }
      }
      if (clip != nullptr) {
        FitTimelineLengthOf(view);
        // A still on a video track gets its thumbnail from the gallery entry and needs no more
        // than its rectangle; other clips have their bitmaps built.
        if (IsImageMediaType(clip->mediaType) && clip->trackType == kTrackVideo) {
          if (clip->firstThumbnail == nullptr) clip->firstThumbnail = ReadGalleryStillThumbnail(entry);
          CDC* dc = view->GetDC();
          ComputeClipRectInView(doc, dc, clip, nullptr, nullptr);
          view->ReleaseDC(dc);
        } else {
          BuildClipBitmaps(view, clip);
        }
        // The drag began in another child window, so the timeline's window is brought to the front
        // before the new clip is selected.
        if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) child->MDIActivate();
        SelectOnlyClip(view, clip);
        changed = true;
      }
    }
  }
  ClearSnapInBothViews(view);
  RepaintTimeline(view, true);
  if (changed) doc->SetModifiedFlag(TRUE);
}

}  // namespace

// Handles a release across two neighbouring clips, for a moved clip and for a gallery clip alike.
// It measures the gap, switches off the dialog choices that cannot work there, and leaves the
// placing to PlaceClip.
void CTLEView::CommitAdjacentDrop(POINT point) {
  CTestDoc* doc = GetDocument();
  TimelineDragData& d = drag;
  doc->dragOutside = 0;
  // Read before the loop below clears ClipMoveDrag in both views; afterwards a move could not be
  // told apart. For a gallery drop clip stays null.
  const bool move = drags.ClipMoveDrag != 0;
  TimelineEvent* clip = move && doc->selection != nullptr ? doc->selection->clip : nullptr;
  for (CTLEView* v : {this, OtherView(this)}) {
    if (v == nullptr) continue;
    v->drag.SpansAdjacent = 0;
    v->drags.ClipMoveDrag = 0;
    v->drag.TrackChanged = 0;
  }
  EraseSplitPartnerFeedback(this);
  GalleryDragSource* gallery = ArmedGalleryDrag();
  if (OverlayMoveRefused(this, clip)) {
    Refuse(this, kOverlayMoveString);
    RepaintTimeline(this, true);
    return;
  }
  CInsertClipOptDlg dlg(this);
  dlg.pasteFlag = 0;
  dlg.pasteMode = 0;
  const TimelineEvent* beforeEnd = d.ClipBefore != nullptr ? ClipEndOf(d.ClipBefore) : nullptr;
  // The gap between the two neighbours: an end at 4000 and a start at 6000 give 2000. Neighbours
  // that touch, or a missing one, give 0, and trimming is then not offered.
  const std::int64_t room =
      beforeEnd != nullptr && d.ClipAfter != nullptr ? static_cast<std::int64_t>(d.ClipAfter->time) - beforeEnd->time : 0;
  dlg.trimAllowed = room > 0 ? 1 : 0;
  bool ask = false;
  if (gallery == nullptr) {
    ask = clip != nullptr;
    // A clip on a video track whose media is not video cannot be fitted by speed. Without a gap
    // speedAllowed keeps the value the dialog was built with.
    if (clip != nullptr && clip->trackType == kTrackVideo && !IsVideoMediaType(clip->mediaType)) {
      dlg.speedAllowed = 0;
    } else if (room > 0 && clip != nullptr) {
      dlg.speedAllowed = SpeedFits(PlayedSourceLength(clip), room);
    }
  } else if (IsOutsideActiveChild(this, point)) {
    ask = true;
    const GalleryEntry* entry = gallery->DraggedClip();
    if (entry != nullptr && entry->notAccessible == 0 && IsImageMediaType(entry->mediaType)) {
      dlg.speedAllowed = 0;
    } else if (room > 0) {
      dlg.speedAllowed = SpeedFits(d.DropLength, room);
    }
  }
  // The earlier clips must be able to move back by the missing room.
  if (beforeEnd != nullptr && d.ClipAfter != nullptr) {
    const TimelineEvent* head = FindTrackHead(doc->eventList, d.TargetTrackNumber);
    const TimelineEvent* first = head != nullptr ? head->trackNext : nullptr;
    // This is the length of the drop less the gap. With the neighbours at 4000 and 6000 and a drag
    // from 3000 to 8000 it is 5000 - 2000 = 3000; a first clip starting at 1000 has too little
    // before it, so shifting earlier is switched off.
    const std::int64_t missing = static_cast<std::int64_t>(beforeEnd->time) - d.ClipAfter->time - d.DragEarliest + d.DragLatest;
    if (first != nullptr && first->kind == kEventClipStart && first->time < missing) dlg.shiftEarlierAllowed = 0;
  }
  if (ask) {
    EraseMoveFeedback(this);
    if (dlg.DoModal() == IDOK) {
      TimelineEvent* placed = nullptr;
      // The loop check follows a successful placing of a moved clip that shows an intermediate
      // movie; gallery drops skip it.
      if (PlaceClip(this, dlg.result, &placed) == 1 && gallery == nullptr && placed != nullptr &&
          placed->movieRange != nullptr) {
        const int loop = doc->check_cycle(placed);
        doc->FreeCyclePath();
        if (loop != 0) {
          InvalidateSelectionMarks(this);
          doc->ClearSelection();
          AfxMessageBox(kMovedMovieLoopString, MB_OK);
          AbortEdit(this);
        }
      }
      doc->SetModifiedFlag(TRUE);
    }
  }
  RepaintTimeline(this, true);
}

// Sorts the release into three cases: an overlap is refused, an armed gallery drag is inserted,
// and otherwise the selected clip is moved. The drag words of both views are cleared on each path.
void CTLEView::CommitClipMoveDrag(POINT point) {
  CTestDoc* doc = GetDocument();
  TimelineDragData& d = drag;
  // Kept in a local because dragOutside is reset next, while the later steps still need to know
  // that the release ended an auto-scroll.
  const bool autoScroll = doc->dragOutside != 0;
  if (autoScroll) {
    doc->dragOutside = 0;
    AutoScrollDirection = 0;
  }
  if (d.MoveOverlaps != 0) {
    Refuse(this, kOverlapString);
    // A refused drop also ends the gallery drag; left armed, the next release would be taken for a
    // gallery drop.
    if (GalleryDragSource* gallery = ArmedGalleryDrag()) gallery->DisarmDrag();
    ClearMoveWordsInBothViews(this);
    EraseSplitPartnerFeedback(this);
    return;
  }
  if (!autoScroll) {
    if (GalleryDragSource* gallery = ArmedGalleryDrag()) {
      ClearDragInBothViews(DragWord::ClipMove);
      DropGalleryClip(this, gallery, point);
      return;
    }
  }
  ClearDragInBothViews(DragWord::ClipMove);
  EraseSplitPartnerFeedback(this);
  if (doc->selection == nullptr) return;
  const bool repaint = MoveSelectedClip(this, autoScroll);
  // The selection is tested again because a move refused for a loop clears it.
  if (autoScroll && doc->selection != nullptr) d.DragRect = doc->selection->rect;
  if (repaint) RepaintTimeline(this, false);
  ClearSnapInBothViews(this);
}
