// The double click of the timeline view: the editor of what lies under the pointer (a snapshot, an
// intermediate movie, a timeline index entry, a track's options, a transition, a volume point, a
// clip index mark), or the player on any other clip, whose new play range the clip then takes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/output_settings.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/timeline_event.h"
#include "platform/maker/fx/transition_dialogs.h"
#include "platform/maker/ui/play_pane.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/mark_dialogs.h"
#include "timeline/ui/time_commands.h"
#include "timeline/ui/track_dialogs.h"
#include "timeline/ui/transition_commands.h"
#include "timeline/ui/view_commands.h"

namespace {

constexpr UINT kDeleteMovieQuestion = 61299;
constexpr UINT kPlayRangeEmpty = 61300;
constexpr const char* kNoTrackHead = "wrong in OnLBDblClk 1";
constexpr const char* kNoClipsUnder = "wrong in changing transition";
// With this many snapshots a double click on an empty spot opens nothing; those already there can
// still be edited.
constexpr int kMostSnapshots = 4;
constexpr int kMarkReach = 4;  // pixels either side of an index mark
// Upper limits for the player's picture; PlayClip cuts width and height to them separately.
constexpr int kMostPlayerWidth = 320;
constexpr int kMostPlayerHeight = 240;

// UpdateWindow paints this view at once, before the same area is handed to UpdateViewsRect.
void Repaint(CTLEView& view, RECT area) {
  view.InvalidateRect(&area, TRUE);
  view.UpdateWindow();
  UpdateViewsRect(&view, area);
}

// The end of the scrolled timeline or the window's edge, whichever comes first: from 100, with
// width 2000 and scroll offset 500, the timeline ends at 1600, and a client width of 1200 makes
// the result 1200.
LONG TimelineRight(const CTLEView& view, const CTestDoc& doc, LONG from) {
  RECT client;
  view.GetClientRect(&client);
  return std::min<LONG>(from + doc.timelineWidth - doc.scrollOffset, client.right);
}

// ---- the bars above the ruler ----

void EditSnapshot(CTLEView& view, CTestDoc& doc, POINT point) {
  const int left = TrackAreaLeft(&doc);
  SnapshotRecord* hit = nullptr;
  int count = 0;
  for (SnapshotRecord* s = doc.snapshots; s != nullptr; s = s->next, ++count) {
    const LONG x = doc.TimeToX(s->time);
    // The mark reaches further left than right of its position: at x 200 it answers to 193 through
    // 201. Where marks overlap the first in the list wins, and the loop runs on because count must
    // cover the whole list.
    if (hit == nullptr && x - 7 <= point.x && point.x < x + 2 && point.y >= doc.margin + 1 &&
        point.y < doc.margin + doc.barHeight) {
      hit = s;
    }
  }
  if (hit == nullptr && count >= kMostSnapshots) return;
  CEditSnapshotDlg dlg(&view);
  dlg.snapshot = hit;
  // XToTime is given a position that includes the scrolled-off part, so the scroll offset is added
  // to the pointer's x.
  dlg.time = hit != nullptr ? hit->time : doc.XToTime(point.x + doc.scrollOffset);
  dlg.frameRate = doc.timeBase;
  dlg.document = &doc;
  dlg.DoModal();
  Repaint(view, RECT{left, doc.margin, TimelineRight(view, doc, left), doc.margin + doc.barHeight});
}

// Renames or deletes the movie range under the pointer. Clips carry their own copy of the range's
// name and note, so a rename has to go through the event list as well.
void EditIntermediateMovie(CTLEView& view, CTestDoc& doc, POINT point) {
  IntermediateMovieRange* range = nullptr;
  if (doc.HitIntermediateMovieInside(point.x, &range) == 0 || range == nullptr) return;
  CIntermediateMovieDlg dlg(&view);
  dlg.range = range;
  dlg.deleteFlag = 0;
  dlg.frameRate = doc.timeBase;
  dlg.document = &doc;
  if (dlg.DoModal() != IDOK) return;
  // Without an undo step nothing is changed, though the dialog was confirmed.
  if (SaveUndoState(-1, &view) == 0) return;
  SaveUndoState(0, &view);
  // Taken before the name is overwritten, as the clips that belong to this range are found by the
  // old name. strnlen stops at the field's size if the name fills it without a terminator.
  const std::string oldName(range->name, strnlen(range->name, kMovieRangeNameBytes));
  const int left = TrackAreaLeft(&doc) - 1;
  RECT timeline;
  GetTimelineRect(&view, &timeline);
  if (dlg.deleteFlag != 0) {
    if (AfxMessageBox(kDeleteMovieQuestion, MB_YESNO) == IDYES) {
      // The selection goes first, so that no entry is left pointing at a clip that the next call
      // deletes.
      InvalidateSelectionMarks(&view);
      doc.ClearSelection();
      // The clips are deleted by means of the range, so the range record itself goes last, once
      // the transitions have been refitted.
      DeleteIntermediateMovieClips(doc.eventList, range);
      const int before = CountTransitionClips(&doc);
      if (RevalidateTransitions(&view) != 1) {
        AbortEdit(&view);
        return;
      }
      WarnIfTransitionsDeleted(&view, before);
      doc.DeleteIntermediateMovieRange(range);
      Repaint(view, RECT{left, timeline.top, timeline.right, timeline.bottom});
      doc.SetModifiedFlag(TRUE);
    }
  } else {
    // The field is zeroed and at most its size less one is copied, so a longer name is cut and the
    // last byte stays a terminator.
    std::memset(range->name, 0, sizeof range->name);
    std::memcpy(range->name, dlg.name.data(), std::min(dlg.name.size(), sizeof range->name - 1));
    const std::string note = TextBlockString(range->note);
    for (TimelineEvent* e = doc.eventList; e != nullptr; e = e->timeNext) {
      IntermediateMovieRange* copy = e->movieRange;
      // Just the start event of a clip is looked at, and clips without a movie range are passed
      // over.
      if (e->kind != kEventClipStart || copy == nullptr) continue;
      if (oldName != std::string(copy->name, strnlen(copy->name, kMovieRangeNameBytes))) continue;
      std::memcpy(copy->name, range->name, sizeof copy->name);
      // The copy's old block is freed before a new one is made from the same text; each clip thus
      // holds a block of its own instead of sharing the range's.
      FreeTextBlock(copy->note);
      copy->note = MakeTextBlock(note);
    }
    doc.SetModifiedFlag(TRUE);
  }
  const LONG barTop = doc.margin + doc.barHeight;
  Repaint(view, RECT{left, barTop, timeline.right, barTop + doc.barHeight});
  Repaint(view, RECT{left, TrackAreaTop(&doc), timeline.right, timeline.bottom});
}

// The number a mark's text stands for, within the dialog's range.
WORD MarkNumber(HGLOBAL text) {
  return static_cast<WORD>(std::clamp(std::atoi(TextBlockString(text).c_str()), 1, CClipIndexDlg::kMaxNumber));
}

// The number and note of a mark replaced by the dialog's.
void SetMarkTexts(HGLOBAL& number, HGLOBAL& note, const CClipIndexDlg& dlg) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", dlg.number);
  FreeTextBlock(number);
  number = MakeTextBlock(text);
  FreeTextBlock(note);
  note = MakeTextBlock(dlg.notes);
}

void EditTimelineIndex(CTLEView& view, CTestDoc& doc, POINT point) {
  // The search takes the first entry in list order within four pixels of the pointer, which need
  // not be the nearest one.
  IndexEntry* entry = doc.timelineIndex;
  while (entry != nullptr && std::abs(doc.TimeToX(entry->time) - point.x) > kMarkReach) entry = entry->next;
  if (entry == nullptr) return;
  doc.currentIndexEntry = entry;
  CClipIndexDlg dlg(&view);
  dlg.timelineFlag = 1;
  dlg.mode = 1;
  // Starts as 1, which keeps the entry and takes over its texts; the dialog answers 2 to have it
  // deleted.
  dlg.result = 1;
  dlg.frameRate = doc.timeBase;
  dlg.time = entry->time;
  dlg.number = MarkNumber(entry->number);
  dlg.notes = TextBlockString(entry->note);
  dlg.document = &doc;
  if (dlg.DoModal() != IDOK) return;
  if (SaveUndoState(-1, &view) == 0) return;
  if (dlg.result == 2) {
    // After this call entry must not be used again; the repaint below works from the document's
    // measures alone.
    doc.DeleteTimelineIndexEntry(entry);
  } else {
    SetMarkTexts(entry->number, entry->note, dlg);
  }
  SaveUndoState(0, &view);
  const int left = TrackAreaLeft(&doc);
  const LONG top = doc.margin + 3 * doc.barHeight;
  Repaint(view, RECT{left, top, TimelineRight(view, doc, 0), top + doc.rulerHeight});
  doc.SetModifiedFlag(TRUE);
}

// ---- the track headers ----

void EditTrackOptions(CTLEView& view, CTestDoc& doc, POINT point) {
  char kind = 0;
  int number = 0;
  // TrackAtY counts from the top of the track area, so the height of the bars and ruler is taken
  // off first.
  if (TrackAtY(&view, point.y - TrackAreaTop(&doc), &kind, &number) == 0) return;
  if (kind != kTrackVideo && kind != kTrackAudio) return;
  if (SaveUndoState(-1, &view) == 0) return;
  TimelineEvent* head = FindTrackHead(doc.eventList, number);
  if (head == nullptr) {
    AfxMessageBox(kNoTrackHead, MB_OK);
    return;
  }
  WORD mode = 0;
  if (kind == kTrackVideo) {
    CVideoTrackOptDlg dlg(&view);
    dlg.mode = static_cast<WORD>(head->viewStatus);
    if (dlg.DoModal() != IDOK) return;
    mode = dlg.mode;
  } else {
    CAudioTrackOptDlg dlg(&view);
    dlg.mode = static_cast<WORD>(head->viewStatus);
    if (dlg.DoModal() != IDOK) return;
    mode = dlg.mode;
  }
  // Choosing the same mode again ends here and spares the rebuild; the document is not marked as
  // changed.
  if (mode == head->viewStatus) return;
  head->viewStatus = static_cast<std::int16_t>(mode);
  // Entries on this track hold rectangles from before the change and are refreshed from their
  // clips.
  for (SelectedClip* e = doc.selection; e != nullptr; e = e->next) {
    if (e->clip != nullptr && e->clip->trackNumber == number) RefreshSelectedClip(e, &view);
  }
  const int total = GetTracksHeight(&view);
  doc.tracksHeight = static_cast<WORD>(total);
  view.SetScrollRange(SB_VERT, 0, total, TRUE);
  BuildTrackBitmaps(&view, number);
  RECT client;
  view.GetClientRect(&client);
  // Everything below the margin is painted again, since the tracks under a resized one shift up or
  // down.
  client.top = doc.margin;
  view.InvalidateRect(&client, TRUE);
  view.UpdateWindow();
  ShareVerticalScroll(view, total);
  SaveUndoState(0, &view);
  // Passing this view as the sender leaves it out of the update; it was painted just above.
  doc.UpdateAllViews(&view, 0, nullptr);
  doc.SetModifiedFlag(TRUE);
}

// ---- the clips ----

// The set-up of the transition the FX clip plays, as one undoable edit.
void EditTransition(CTLEView& view, CTestDoc& doc, TimelineEvent* fx) {
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  if (!TransitionClipsUnder(view, fx, &first, &second)) {
    AfxMessageBox(kNoClipsUnder, MB_OK);
    return;
  }
  // The set-up dialog works on the transition's node, so a clip that has none yet gets one for its
  // current transition first.
  if (fx->filterList == nullptr) fx->filterList = NewTransitionNode(fx->transitionId);
  char labels[3][kTransitionLabelBytes] = {};
  FormatTransitionLabels(first, fx, second, labels);
  if (SaveUndoState(-1, &view) == 0) return;
  // Remembered because the dialog can put another transition into the node; the comparison below
  // detects that.
  const std::int16_t idBefore = fx->transitionId;
  WORD confirmed = 0;
  INITWIPEDLG(fx->transitionId, 0, fx->filterList, doc.eventList, fx, &confirmed, static_cast<short>(doc.timeBase),
              App().makeMovie.VResWidth, App().makeMovie.VResHeight, fx->time, ClipEndOf(fx)->time, labels[0],
              labels[1], labels[2]);
  // Any value other than 1 means the dialog was not confirmed, and the document is then not marked
  // as changed.
  if (confirmed != 1) return;
  SaveUndoState(0, &view);
  doc.SetModifiedFlag(TRUE);
  const std::int16_t id = fx->filterList != nullptr ? fx->filterList->id : idBefore;
  // The clip takes the new id just when PutTransitionLook accepts it; otherwise it keeps the one
  // it had.
  if (id != idBefore && PutTransitionLook(fx, id)) fx->transitionId = id;
  RepaintFxClip(view, doc, fx);
}

// True means the double click is used up, also when no undo step could be saved. False lets
// EditClip go on to the index marks and then the player.
bool DeleteVolumePointAt(CTLEView& view, CTestDoc& doc, TimelineEvent* clip, POINT point) {
  const SmallRect r = GetClipRect(clip, &view);
  // On a clip four pixels wide or less a point cannot be told from the clip's edges, so the click
  // goes on to the other tests.
  if (r.right - r.left <= 4) return false;
  RECT row;
  const int which = HitEditLineRow(&view, point, clip, &row);
  // Cleared before the hit test, so that a point left from an earlier drag cannot be taken for the
  // one under the pointer and deleted.
  view.drag.EnvelopePoint = nullptr;
  if (which == 0 || HitEditLine(point, clip, which, &view) == 0 || view.drag.EnvelopePoint == nullptr) return false;
  if (SaveUndoState(-1, &view) == 0) return true;
  SaveUndoState(0, &view);
  DeleteVolumePoint(clip, view.drag.EnvelopePoint);
  // The pointer names the point just deleted and must not outlive it in the drag data.
  view.drag.EnvelopePoint = nullptr;
  EndTransientFeedback(&view);
  const int rh = RowHeight(&doc);
  // The area reaches two rows below the clip: with a row height of 20 it ends 1 + 2 * 21 = 43
  // pixels under the clip's bottom.
  Repaint(view, RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1 + 2 * (rh + 1)});
  doc.SetModifiedFlag(TRUE);
  return true;
}

// Rate over scale, rounded to a whole number: 30000 / 1001 gives 30. A rate under one half would
// round to 0 and is raised to 1. A missing header or a zero field falls back to the document's
// time base.
int SourceFrameRate(const TimelineEvent* clip, const CTestDoc& doc) {
  if (IsVideoFile(PathExtension(clip->fileInfo.path))) {
    const auto* h = MediaHeaderOf<VideoFileHeader>(clip);
    if (h != nullptr && h->main.scale != 0 && h->main.rate != 0) {
      return std::max(1, static_cast<int>(static_cast<double>(h->main.rate) / h->main.scale + 0.5));
    }
  } else if (clip->mediaType == kMediaImageSequence) {
    const auto* h = MediaHeaderOf<ImageSequenceHeader>(clip);
    if (h != nullptr && h->framesPerSecond != 0) return h->framesPerSecond;
  }
  return doc.timeBase;
}

// A clip index mark near the pointer: 1 when one was found (its dialog ran), else 0.
bool EditClipIndexMark(CTLEView& view, CTestDoc& doc, TimelineEvent* clip, POINT point) {
  int count = 0;
  MarkRecord* marks = doc.GetClipIndexMarks(clip->fileInfo.path, clip->time, clip->trackNumber, &count);
  if (marks == nullptr || count <= 0) return false;
  // The clip becomes the sole selection as soon as it has index marks, even when none of them
  // turns out to be near the pointer.
  doc.ClearSelection();
  doc.AddSelectedClip(NewSelectedClip(clip));
  doc.selectedCount = 1;
  // A speed of 0 is read as 100, which also keeps the divisions below from dividing by zero.
  const double speed = clip->speed != 0 ? clip->speed : 100;
  MarkRecord* mark = marks;
  for (; mark != nullptr; mark = mark->next) {
    if (mark->time < clip->playIn || mark->time > clip->playOut) continue;
    // Turns the mark's time in the source into timeline time. A clip at 10000 with playIn 2000 and
    // speed 200 puts a mark at 3000 at 10000 - 1000 + 1500 = 10500. Marks outside the played part
    // were passed over above, as they have no place on the clip.
    const auto t = static_cast<LONG>(clip->time - clip->playIn * 100 / speed + mark->time * 100 / speed);
    if (std::abs(doc.TimeToX(t) - point.x) <= kMarkReach) break;
  }
  if (mark == nullptr) return false;
  doc.currentMark = mark;
  CClipIndexDlg dlg(&view);
  dlg.timelineFlag = 0;
  dlg.mode = 1;
  dlg.result = 1;
  // The mark's time counts in the source, so the dialog gets the source's frame rate and not the
  // timeline's.
  dlg.frameRate = static_cast<WORD>(SourceFrameRate(clip, doc));
  dlg.time = mark->time;
  dlg.number = MarkNumber(mark->number);
  dlg.notes = TextBlockString(mark->note);
  dlg.clipMarks = marks;
  dlg.document = &doc;
  // A cancelled dialog still counts as handled; otherwise the player would open right after it.
  if (dlg.DoModal() != IDOK) return true;
  if (SaveUndoState(-1, &view) == 0) return true;
  if (dlg.result == 2) {
    doc.DeleteClipIndexMark(clip->fileInfo.path, clip->time, clip->trackNumber, mark->time);
  } else {
    SetMarkTexts(mark->number, mark->note, dlg);
  }
  SaveUndoState(0, &view);
  const SmallRect r = GetClipRect(clip, &view);
  Repaint(view, RECT{r.left, r.top, r.right, r.bottom});
  doc.SetModifiedFlag(TRUE);
  return true;
}

// The player on the clip's source; a changed play range moves and trims the clip to match.
void PlayClip(CTLEView& view, CTestDoc& doc, TimelineEvent* clip) {
  EndTransientFeedback(&view);
  const std::string path = clip->fileInfo.path;
  const std::string ext = PathExtension(path);
  int fps = doc.timeBase;
  int width = kMostPlayerWidth, height = kMostPlayerHeight;
  const ImageSequenceHeader* sequence = nullptr;
  if (IsVideoFile(ext)) {
    fps = SourceFrameRate(clip, doc);
    if (const auto* h = MediaHeaderOf<VideoFileHeader>(clip)) {
      width = static_cast<int>(h->main.width);
      height = static_cast<int>(h->main.height);
    }
  } else if (clip->mediaType == kMediaImageSequence) {
    sequence = MediaHeaderOf<ImageSequenceHeader>(clip);
    if (sequence != nullptr) {
      fps = sequence->framesPerSecond != 0 ? sequence->framesPerSecond : doc.timeBase;
      width = sequence->bitmapInfo.biWidth;
      // A bitmap height is negative when its rows run from top to bottom, so the absolute value is
      // used.
      height = std::abs(sequence->bitmapInfo.biHeight);
    }
  } else if (!IsAudioFile(ext)) {
    if (const auto* h = MediaHeaderOf<ImageFileHeader>(clip)) {
      width = h->biWidth;
      height = std::abs(h->biHeight);
    }
  }
  // The two sides are cut on their own, so the proportions may change: 720 by 576 becomes 320 by
  // 240, while 160 by 120 stays. Zero is raised to 1.
  width = std::clamp(width, 1, kMostPlayerWidth);
  height = std::clamp(height, 1, kMostPlayerHeight);
  // The views are brought up to date before the player opens, because the code waits there until
  // it closes.
  view.Invalidate(TRUE);
  view.UpdateWindow();
  doc.UpdateAllViews(nullptr, 0, nullptr);
  LONG in = clip->playIn;
  LONG out = clip->playOut;
  if (INITPLAYPANE(path, &in, &out, RECT{0, 0, width, height}, fps, sequence, true) != IDOK) return;
  // The player writes its range back into in and out; if both still equal the clip's own, there is
  // nothing to commit.
  if (in == clip->playIn && out == clip->playOut) return;
  const ClipSpanEdit edit = SpanForPlayRange(clip, doc, in, out);
  // A range that ends at or before its start would leave a clip of no length, so it is refused
  // before anything changes.
  if (edit.playOut <= edit.playIn) {
    AfxMessageBox(kPlayRangeEmpty, MB_OK);
    return;
  }
  CommitClipSpan(view, doc, clip, edit);
}

// Tries the finer targets first: transition, volume point, index mark, and the player for what is
// left. Putting the player earlier would hide the others, as it takes a click anywhere on the
// clip.
void EditClip(CTLEView& view, CTestDoc& doc, POINT point) {
  char kind = 0;
  int number = 0;
  if (TrackAtY(&view, point.y - TrackAreaTop(&doc), &kind, &number) == 0) return;
  TimelineEvent* clip = nullptr;
  // Clips that show an intermediate movie are passed over here; their range is edited from its bar
  // above the ruler.
  if (ClipAtPoint(&view, point, &clip) == 0 || clip == nullptr || clip->movieRange != nullptr) return;
  if (clip->trackType == kTrackTransition) {
    EditTransition(view, doc, clip);
    return;
  }
  if (DeleteVolumePointAt(view, doc, clip, point)) return;
  if (EditClipIndexMark(view, doc, clip, point)) return;
  PlayClip(view, doc, clip);
}

}  // namespace

// Chooses the editor by the band the pointer is in. With a margin of 5 and bars of 20, y 5 to 24
// is the snapshots, 25 to 44 the movies, 45 to 65 opens nothing, and the ruler begins at 66.
void CTLEView::OnLButtonDblClk(UINT, POINT point) {
  CTestDoc* doc = GetDocument();
  if (doc == nullptr) return;
  RECT client;
  GetClientRect(&client);
  const int left = TrackAreaLeft(doc);
  const LONG barTop = doc->margin;
  const LONG rulerTop = doc->margin + 3 * doc->barHeight;
  const LONG tracksTop = TrackAreaTop(doc);
  // The tracks' full height less what is scrolled away above, so a click in the empty space under
  // the last track opens nothing.
  const LONG tracksBottom = tracksTop + GetTracksHeight(this) - vPixelOffset;
  const bool inTime = point.x >= left && point.x <= client.right;
  if (inTime && point.y >= barTop && point.y < barTop + doc->barHeight) {
    EditSnapshot(*this, *doc, point);
  } else if (inTime && point.y >= barTop + doc->barHeight && point.y < barTop + 2 * doc->barHeight) {
    EditIntermediateMovie(*this, *doc, point);
  } else if (point.x > left && point.y > rulerTop && point.y < rulerTop + doc->rulerHeight) {
    EditTimelineIndex(*this, *doc, point);
  } else if (point.x > doc->margin && point.x < left && point.y > tracksTop && point.y < tracksBottom) {
    EditTrackOptions(*this, *doc, point);
  } else if (point.x > doc->margin && point.x < client.right && point.y > tracksTop && point.y < tracksBottom) {
    EditClip(*this, *doc, point);
  }
}
