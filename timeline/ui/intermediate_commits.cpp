// The release of the intermediate-movie bar's drags (a range's start, end or whole range) and
// of the placing of a clip that plays a range. No change may let a movie contain itself.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "platform/win/message_box.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/track_operations.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/commit_steps.h"
#include "timeline/ui/mark_dialogs.h"

namespace {

constexpr UINT kMovieLoopString = 61288;
constexpr UINT kNoRangeString = 61292;
constexpr UINT kClipLoopString = 61293;
constexpr UINT kOverlapString = 61294;
// A range dragged by fewer pixels than this stays where it was.
constexpr int kMovePixels = 3;

std::int32_t SnapX(CTLEView* view, LONG x) {
  CTestDoc* doc = view->GetDocument();
  return SnapMsToFrame(doc->XToTime(x + view->hDrawOffset), static_cast<std::int16_t>(doc->timeBase));
}

// One frame of the time base in whole ms: the shortest a range or a clip may be.
std::int32_t OneFrame(const CTestDoc* doc) { return 1000 / std::max<int>(1, doc->timeBase); }

// Puts a range of the list back in start order after its times changed.
void ReSortRange(CTestDoc* doc, IntermediateMovieRange* range) {
  // Walking the links instead of the nodes lets the first range and a later one be unhooked by the
  // same assignment.
  for (IntermediateMovieRange** link = &doc->movieRanges; *link != nullptr; link = &(*link)->next) {
    if (*link == range) {
      *link = range->next;
      break;
    }
  }
  doc->InsertIntermediateMovieRange(range);
}

// After an edit of the ranges: a movie that now contains itself undoes the edit. setBack puts
// the range's times back; the event list comes back from the undo copy. True when it did.
template <typename SetBack>
bool RefusedForLoop(CTLEView* view, SetBack setBack) {
  CTestDoc* doc = view->GetDocument();
  if (doc->HasIntermediateMovieCycle() == 0) return false;
  setBack();
  AfxMessageBox(kMovieLoopString, MB_OK);
  // Selection entries point at clips of the event list that AbortEdit replaces, so they go first.
  doc->ClearSelection();
  AbortEdit(view);
  return true;
}

// The handle's column on the bar and down the tracks.
void RepaintHandle(CTLEView* view, const SmallRect& dragged) {
  CTestDoc* doc = view->GetDocument();
  RECT client;
  view->GetClientRect(&client);
  // This view repaints just the dragged column, one pixel wider on both sides, while the rectangle
  // passed to UpdateViewsRect covers the full width of the tracks.
  RECT r{dragged.left - 1, 2 * doc->barHeight + doc->margin, dragged.right + 1, client.bottom};
  view->InvalidateRect(&r, TRUE);
  view->UpdateWindow();
  UpdateViewsRect(view, RECT{doc->margin + doc->headerWidth, r.top, client.right, r.bottom});
}

// The end of a range's resize: clips that play it shortened, the loop test, the repaint.
void FinishResize(CTLEView* view, IntermediateMovieRange* range, std::int32_t oldLength, bool startHandle,
                  DragWord word) {
  CTestDoc* doc = view->GetDocument();
  RepaintHandle(view, view->drag.DragRect);
  // The range already has its new times here, but no clip has been changed yet. The undo copy
  // therefore brings back the clips, and the range's times must be put back by hand after a loop.
  SaveUndoState(-1, view);
  bool changed = false;
  bool abandoned = false;
  // Clips need refreshing only when the range became shorter than before; after a longer one they
  // stay as they are.
  if (range->end - range->start < oldLength) {
    changed = RefreshIntermediateClips(view, range) != 0;
    // A failed revalidation has already ended the edit, so the loop test below is skipped.
    if (changed) abandoned = !RevalidateWithWarning(view);
  }
  if (!abandoned) {
    RefusedForLoop(view, [&] {
      // The edge that was not dragged still stands, so the old length measured from it restores
      // the other one. With 2000 to 5000 and the start dragged to 3000, 5000 - 3000 gives 2000
      // again.
      if (startHandle) {
        range->start = range->end - oldLength;
      } else {
        range->end = range->start + oldLength;
      }
      ReSortRange(doc, range);
    });
  }
  RECT client;
  view->GetClientRect(&client);
  // Changed clips call for a repaint down to the bottom of the window; otherwise the strip of the
  // range bar is enough.
  RepaintBothViews(view, RECT{doc->margin + doc->headerWidth, doc->margin + doc->barHeight, client.right,
                              changed ? client.bottom : 2 * doc->barHeight + doc->margin});
  doc->SetModifiedFlag(TRUE);
  view->ClearDragInBothViews(word);
  SaveUndoState(0, view);
}

}  // namespace

void CTLEView::CommitIntermediateStartDrag(POINT) {
  CTestDoc* doc = GetDocument();
  IntermediateMovieRange* range = doc->currentRange;
  EndTransientFeedback(this);
  if (range == nullptr) {
    ClearDragInBothViews(DragWord::IntermediateStart);
    return;
  }
  const std::int32_t oldLength = range->end - range->start;
  // The start stays at least one frame before the end: with a time base of 30 a frame is 33 ms, so
  // an end of 5000 allows a start up to 4967.
  range->start = std::min(SnapX(this, drag.DragRect.left), range->end - OneFrame(doc));
  range->start = std::max(range->start, 0);
  // The list is ordered by start, so a new start needs a re-sort, while the end drag below can do
  // without.
  ReSortRange(doc, range);
  FinishResize(this, range, oldLength, true, DragWord::IntermediateStart);
}

void CTLEView::CommitIntermediateEndDrag(POINT) {
  CTestDoc* doc = GetDocument();
  IntermediateMovieRange* range = doc->currentRange;
  EndTransientFeedback(this);
  if (range == nullptr) {
    ClearDragInBothViews(DragWord::IntermediateEnd);
    return;
  }
  const std::int32_t oldLength = range->end - range->start;
  // The handle's line is the dragged rectangle's last column.
  std::int32_t end = SnapX(this, drag.DragRect.right - 1);
  end = std::max(end, range->start + OneFrame(doc));
  // The document's length is applied last and so wins over the one-frame minimum above it.
  range->end = std::min<std::int32_t>(end, doc->duration);
  FinishResize(this, range, oldLength, false, DragWord::IntermediateEnd);
}

void CTLEView::CommitIntermediateMoveDrag(POINT) {
  CTestDoc* doc = GetDocument();
  IntermediateMovieRange* range = doc->currentRange;
  EndTransientFeedback(this);
  if (range != nullptr) {
    const std::int32_t oldStart = range->start;
    const std::int32_t oldEnd = range->end;
    std::int32_t start = SnapX(this, drag.DragRect.left);
    // A range moved against the timeline's end is shortened. With 2000 to 5000 moved to start at
    // 8000 in a document of 10000 ms, the end is min(11000, 10000) and the range keeps 2000 ms.
    const std::int32_t end = std::min<std::int32_t>(oldEnd + start - oldStart, doc->duration);
    start = std::min(start, end - OneFrame(doc));
    // Both tests come before any change, so a move that fails them needs nothing undone.
    if (doc->IntermediateMovieOverlaps(start, end) == 0 && std::abs(SnapPixels(doc, start - oldStart)) >= kMovePixels) {
      // The undo copy before the clips' copies change, so that a refused move gets them back.
      SaveUndoState(-1, this);
      // The move is made on a copy, because the old range's name and note are still read in the
      // loop over the clips.
      IntermediateMovieRange* moved = CopyMovieRange(range);
      if (moved != nullptr) {
        moved->start = start;
        moved->end = end;
        for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
          // Clips hold their own copies of the range, recognised by name, so the new times must be
          // written into each matching copy.
          if (e->movieRange == nullptr || std::strncmp(e->movieRange->name, range->name, kMovieRangeNameBytes) != 0) {
            continue;
          }
          e->movieRange->start = start;
          e->movieRange->end = end;
          // The clip's copy owns its note: the old one is freed and a duplicate put in, so no two
          // ranges share a text block.
          FreeTextBlock(e->movieRange->note);
          e->movieRange->note = DuplicateTextHandle(range->note);
        }
        // The old range can go now that the loop has finished with it. currentRange pointed at it
        // and must be moved on to the new one.
        doc->DeleteIntermediateMovieRange(range);
        doc->InsertIntermediateMovieRange(moved);
        doc->currentRange = moved;
        RefusedForLoop(this, [&] {
          // The original range no longer exists, so the old times go into its replacement; the
          // clips' copies return with the event list.
          moved->start = oldStart;
          moved->end = oldEnd;
          ReSortRange(doc, moved);
        });
      }
    }
  }
  RECT r;
  GetTimelineRect(this, &r);
  r.left = doc->margin + doc->headerWidth - 1;
  r.top = doc->margin + doc->barHeight;
  RepaintBothViews(this, r);
  doc->SetModifiedFlag(TRUE);
  ClearDragInBothViews(DragWord::IntermediateMove);
  SaveUndoState(2, this);
}

void CTLEView::CommitIntermediateClipDrag(POINT point) {
  CTestDoc* doc = GetDocument();
  TimelineDragData& d = drag;
  if (doc->movieRanges == nullptr) {
    AfxMessageBox(kNoRangeString, MB_OK);
    ClearDragInBothViews(DragWord::IntermediateClip);
    return;
  }
  // A press without horizontal movement, or an empty timeline, places nothing and brings up no
  // dialog.
  if (point.x == d.AnchorX || doc->eventList == nullptr) {
    ClearDragInBothViews(DragWord::IntermediateClip);
    return;
  }
  // The drag may run to the left or to the right, so its two ends are put in order first.
  const LONG x0 = std::min<LONG>(point.x, d.AnchorX);
  const LONG x1 = std::max<LONG>(point.x, d.AnchorX);
  std::int32_t start = std::max<std::int32_t>(0, doc->XToTime(x0 + hDrawOffset));
  std::int32_t end = std::min<std::int32_t>(doc->duration, doc->XToTime(x1 + hDrawOffset));
  bool grew = false;
  TimelineEvent* placed = nullptr;
  if (d.TargetTrackKind == kTrackVideo) {
    TimelineEvent* at = nullptr;
    FindTrackInsertPos(doc->eventList, start, d.TargetTrackKind, d.TargetTrackNumber, &at);
    CAttachIntMovieDlg dlg(this);
    dlg.ranges = doc->movieRanges;
    if (dlg.DoModal() == IDOK && dlg.chosen != nullptr) {
      const IntermediateMovieRange* chosen = dlg.chosen;
      // The undo copy is taken only after a range was chosen, so cancelling the dialog leaves the
      // previous one alone.
      SaveUndoState(-1, this);
      // The clip gets the shortest of three lengths: a drag of 4000 ms, a range of 3000 ms and a
      // next clip starting 2500 ms after the start give 2500.
      std::int32_t length = std::min(end - start, chosen->end - chosen->start);
      // No further than the next clip of the track.
      const TimelineEvent* next = at != nullptr ? at->trackNext : nullptr;
      while (next != nullptr && next->kind != kEventClipStart && next->kind != kEventTrackEnd) next = next->trackNext;
      if (next != nullptr && next->kind == kEventClipStart && next->time >= start) {
        length = std::min(length, next->time - start);
      }
      end = start + length;
      if (end > doc->duration) {
        end = doc->duration;
        start = end - length;
      }
      // A very narrow drag still yields a clip of one frame. Raising the length can push the end
      // into the next clip, which is why the overlap test comes after this step.
      if (length < OneFrame(doc)) {
        length = OneFrame(doc);
        end = start + length;
      }
      TimelineEvent* first = nullptr;
      TimelineEvent* second = nullptr;
      if (FindTrackOverlap(this, d.TargetTrackKind, d.TargetTrackNumber, start, end, &first, &second) != kTrackFree) {
        AfxMessageBox(kOverlapString, MB_OK);
      } else if (IntermediateMovieRange* copy = CopyMovieRange(chosen)) {
        if (InsertClip(doc->eventList, start, d.TargetTrackKind, d.TargetTrackNumber, 0, length, 0, 100, 0, "",
                       ClipFileInfo{}, nullptr, 0, end, nullptr, nullptr, nullptr, copy, &placed) == 0) {
          // The copy was made for the new clip; it is freed here only because no clip was inserted
          // to take it over.
          FreeMovieRange(copy);
          placed = nullptr;
        } else if (ValidateTimeline(doc->eventList) != 0) {
          AbortEdit(this);
          placed = nullptr;
        } else {
          // The result is kept first, so the path recorded by the check can be released whatever
          // the outcome.
          const int loop = doc->check_cycle(placed);
          doc->FreeCyclePath();
          if (loop != 0) {
            AfxMessageBox(kClipLoopString, MB_OK);
            // If the new clip has a selection entry, that must go before the clip's events are
            // freed, or it would point at freed memory.
            SelectedClip* entry = nullptr;
            if (doc->FindSelectedClip(placed, &entry) && entry != nullptr) {
              doc->RemoveSelectedClip(entry);
              FreeSelectedClip(entry);
            }
            FreeClipEvents(placed);
            placed = nullptr;
          } else if ((placed->trackNumber == 1 || placed->trackNumber == 3) && RevalidateTransitionsAt(this, placed) != 1) {
            // After AbortEdit the clip is gone with the edit, so placed is cleared to keep the
            // repaint below from reading it.
            AbortEdit(this);
            placed = nullptr;
          } else {
            CDC* dc = GetDC();
            ComputeClipRectInView(doc, dc, placed, nullptr, nullptr);
            ReleaseDC(dc);
            // The computed rectangle leaves out vertical scrolling, which is subtracted here to
            // get view coordinates.
            placed->viewRect.top = static_cast<std::int16_t>(placed->viewRect.top - vPixelOffset);
            placed->viewRect.bottom = static_cast<std::int16_t>(placed->viewRect.bottom - vPixelOffset);
            // The width from before tells whether fitting widened the timeline; if it did, a
            // repaint of the one row would not be enough.
            const LONG before = doc->timelineWidth;
            FitTimelineLengthOf(this);
            grew = doc->timelineWidth > before;
            doc->SetModifiedFlag(TRUE);
            SaveUndoState(0, this);
          }
        }
      }
    }
  }
  RECT r;
  GetTimelineRect(this, &r);
  if (grew) {
    r.left = doc->margin + doc->headerWidth - 1;
  } else {
    const int top = TrackAreaTop(doc) - vPixelOffset + TrackYOffset(doc, d.TargetTrackNumber - 1);
    r = RECT{x0, top, x1, top + RowHeight(doc) + 1};
    // The clip may reach past the dragged stretch, for instance when it was raised to one frame,
    // so its rectangle is joined in.
    if (placed != nullptr) {
      const SmallRect c = GetClipRect(placed, this);
      r.left = std::min<LONG>(r.left, c.left);
      r.right = std::max<LONG>(r.right, c.right);
    }
    r = RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
  }
  RepaintBothViews(this, r);
  ClearDragInBothViews(DragWord::IntermediateClip);
}
