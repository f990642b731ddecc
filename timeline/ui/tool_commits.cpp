// The release of the tool drags: a gap opened or closed on every track, a clip or timeline
// index mark placed, and the clipboard clip pasted.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "platform/win/message_box.h"
#include "timeline/draw/place_clip.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/commit_steps.h"
#include "timeline/ui/mark_dialogs.h"
#include "timeline/ui/time_tips.h"

namespace {

// A band dragged this far or less is taken as a plain click, which clears the selection and shifts
// nothing.
constexpr int kGapPixels = 5;
constexpr UINT kTimelineTooLongString = 61430;

std::int32_t Snap(const CTestDoc* doc, std::int32_t ms) {
  return SnapMsToFrame(ms, static_cast<std::int16_t>(doc->timeBase));
}

// A clip that ends after ten hours; the message is shown.
bool PassesTenHours(const TimelineEvent* list) {
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    const TimelineEvent* end = e->kind == kEventClipStart ? ClipEndOf(e) : nullptr;
    if (end != nullptr && end->time > kMaxTimelineMs) {
      AfxMessageBox(kTimelineTooLongString, MB_OK);
      return true;
    }
  }
  return false;
}

// The bottom of a RECT is exclusive, so the extra pixel brings the row at the tracks' lower edge
// into the repaint.
LONG TracksBottom(CTLEView* view) {
  return TrackAreaTop(view->GetDocument()) - view->vPixelOffset + GetTracksHeight(view) + 1;
}

}  // namespace

// The release point is ignored; the distance comes from the band positions the drag left. The
// state is saved before the shift so that a refused edit can be rolled back.
void CTLEView::CommitGapDrag(POINT) {
  CTestDoc* doc = GetDocument();
  TimelineDragData& d = drag;
  if (std::abs(d.BandX - d.BandAnchorX) <= kGapPixels || doc->eventList == nullptr) {
    InvalidateSelectionMarks(this);
    doc->ClearSelection();
  } else {
    SaveUndoState(-1, this);
    // The band positions are client pixels, so the scroll offset is added before they become
    // times.
    const std::int32_t at = doc->XToTime(d.BandAnchorX + hDrawOffset);
    const std::int32_t gap = Snap(doc, at);
    const std::int32_t raw = doc->XToTime(d.BandX + hDrawOffset) - at;
    // The size is snapped and the sign put back, so dragging left by 90 ms shifts by as much as
    // dragging right by 90 ms, whichever way the snapping rounds.
    const std::int32_t shift = raw >= 0 ? Snap(doc, raw) : -Snap(doc, -raw);
    // The marks are invalidated while the selection still exists; once it is cleared, nothing
    // tells where they were drawn.
    InvalidateSelectionMarks(this);
    doc->ClearSelection();
    // Counted before the shift, since the warning at the end compares against the number there
    // was.
    const int transitions = CountTransitionClips(doc);
    // A shift that pushes clips past ten hours does not validate: the snapshot comes back.
    if (ShiftAllTracks(gap, shift, this) == 1 && !PassesTenHours(doc->eventList) &&
        ValidateTimeline(doc->eventList) == 0) {
      doc->SetModifiedFlag(TRUE);
      SaveUndoState(0, this);
      // The flag is up only while the transitions are refitted and has to drop again before either
      // outcome is handled.
      moving = 1;
      const int refit = RevalidateTransitions(this);
      moving = 0;
      if (refit != 1) {
        AbortEdit(this);
      } else {
        WarnIfTransitionsDeleted(this, transitions);
      }
    } else {
      AbortEdit(this);
      SaveUndoState(2, this);
    }
    RECT client;
    GetClientRect(&client);
    const LONG right = std::min<LONG>(client.right, doc->timelineWidth - hDrawOffset);
    const LONG rulerBottom = doc->margin + 3 * doc->barHeight + doc->rulerHeight;
    RECT upper{0, doc->margin, right, rulerBottom};
    RECT rows{doc->margin + doc->headerWidth, rulerBottom, right, TracksBottom(this)};
    InvalidateRect(&upper, TRUE);
    InvalidateRect(&rows, TRUE);
    UpdateWindow();
    // The rows are repainted in the other views too, since the shift changed every track.
    UpdateViewsRect(this, rows);
  }
  ClearDragInBothViews(DragWord::Gap);
  d.GapNearestEntry = nullptr;
}

// Places a mark on the selected clip, or on the timeline when no suitable clip is selected. The
// drag flag is cleared before the dialog opens, because a modal dialog keeps dispatching messages
// and the view must not go on dragging meanwhile.
void CTLEView::CommitClipIndexPlaceDrag(POINT point) {
  CTestDoc* doc = GetDocument();
  ClearDragInBothViews(DragWord::ClipIndexPlace);
  CClipIndexDlg dlg(this);
  dlg.document = doc;
  dlg.mode = 0;
  const SelectedClip* first = doc->selection;
  TimelineEvent* clip = first != nullptr ? first->clip : nullptr;
  const bool clipMode = clip != nullptr && clip->trackType != kTrackTransition && clip->movieRange == nullptr;
  char number[24];
  if (clipMode) {
    const std::string& path = clip->fileInfo.path;
    int count = 0;
    dlg.clipMarks = doc->GetClipIndexMarks(path, clip->time, clip->trackNumber, &count);
    // At least 1, since the rate divides the next line.
    const std::int16_t f = std::max<std::int16_t>(1, ClipFrameRate(clip, doc));
    // The frame becomes source time: frame 75 at 25 frames a second is 3000 ms. The product is
    // formed in 64 bits because a frame number above about 2.1 million times 1000 no longer fits
    // in 32.
    std::int64_t t = static_cast<std::int64_t>(doc->ClipFrame) * 1000 / f;
    const TimelineEvent* end = ClipEndOf(clip);
    if (IsImageMediaType(clip->mediaType)) {
      t = std::clamp<std::int64_t>(t, 0, end != nullptr ? end->time - clip->time : 0);
    } else {
      // The upper bound is never below the lower one, even if the out point lies before the in
      // point; std::clamp is undefined for reversed bounds.
      t = std::clamp<std::int64_t>(t, clip->playIn, std::max(clip->playIn, clip->playOut));
    }
    dlg.time = Snap(doc, static_cast<std::int32_t>(t));
    dlg.frameRate = static_cast<WORD>(f);
    if (dlg.DoModal() == IDOK) {
      // The undo state is saved only after OK, so cancelling leaves no undo step.
      SaveUndoState(-1, this);
      std::snprintf(number, sizeof number, "%d", dlg.number);
      doc->AddClipIndexMark(path, clip->time, clip->trackNumber, number, dlg.time, dlg.notes);
      doc->SetModifiedFlag(TRUE);
      SaveUndoState(0, this);
    }
  } else {
    dlg.timelineFlag = 1;
    // A timeline mark takes its time straight from the release point, while a clip mark uses the
    // frame last shown under the cursor.
    dlg.time = doc->XToTime(point.x + hDrawOffset);
    dlg.frameRate = doc->timeBase;
    if (dlg.DoModal() == IDOK) {
      SaveUndoState(-1, this);
      std::snprintf(number, sizeof number, "%d", dlg.number);
      doc->AddTimelineIndexEntry(dlg.time, number, dlg.notes);
      doc->SetModifiedFlag(TRUE);
      SaveUndoState(0, this);
    }
  }
  EndTransientFeedback(this);
  const LONG rulerTop = doc->margin + 3 * doc->barHeight;
  // Three pixels wide: the feedback line with one pixel on each side, from the ruler down through
  // the tracks.
  RECT column{drag.FeedbackX - 1, rulerTop, drag.FeedbackX + 2, TracksBottom(this)};
  InvalidateRect(&column, TRUE);
  RECT client;
  GetClientRect(&client);
  if (clipMode) {
    const SmallRect c = GetClipRect(clip, this);
    RECT row{c.left, c.top, c.right, c.top + RowHeight(doc) + 1};
    InvalidateRect(&row, TRUE);
  } else {
    RECT ruler{doc->margin + doc->headerWidth, rulerTop, client.right, rulerTop + doc->rulerHeight};
    InvalidateRect(&ruler, TRUE);
  }
  UpdateWindow();
}

void CTLEView::CommitPastePlaceDrag(POINT point) {
  CTestDoc* doc = GetDocument();
  TimelineDragData& d = drag;
  // The header is looked up just inside the left margin at the release height, so the row decides
  // the track and the x only the time.
  const TimelineEvent* head = TrackHeaderAt(this, POINT{doc->margin + 1, point.y});
  char kind = 0;
  int number = 0;
  if (point.x >= doc->margin + doc->headerWidth + 1 && point.y <= TracksBottom(this) && head != nullptr &&
      head->mediaType == 0 && TrackAtY(this, point.y - TrackAreaTop(doc), &kind, &number) != 0) {
    const std::int32_t t = doc->XToTime(point.x + hDrawOffset);
    // Also fills in the neighbouring clips, of which the paste needs the one before. A refusal
    // changes nothing and saves no undo state.
    const int room = FindClipRoom(kind, number, t, &d.ClipBefore, &d.ClipAfter, this);
    if (room != kRoomRefused) {
      // The whole snapshot (both index lists too), so that Undo takes back the paste alone.
      SaveUndoState(-1, this);
      SaveUndoState(0, this);
      PasteClipAtTime(this, room, number, kind, t, d.ClipBefore);
    }
  }
  // Reached on every path, so a release outside the tracks ends the paste drag as well.
  ClearDragInBothViews(DragWord::PastePlace);
}
