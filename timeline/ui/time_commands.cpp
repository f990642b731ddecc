/*
 * Moves around the timeline by time or by clip, and trims or moves the selected clip to entered
 * times. RunTimeCommand checks that the command is available and passes it to one handler, which
 * asks the user through a dialog and then acts. Trimming turns the entered times into a
 * ClipSpanEdit and applies it through CommitClipSpan, while moving keeps the clip's length and
 * shifts both ends. Both edits refuse an overlap first, save the undo state next, and only then
 * touch the linked events. Afterwards the selection, clip bitmaps and views are refreshed.
 */
#include "timeline/ui/time_commands.h"

#include <algorithm>
#include <string>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"
#include "model/time_code.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/menu.h"
#include "platform/framework/messages.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/picture_rects.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/find_clip_dlg.h"
#include "timeline/ui/time_entry_dlg.h"

namespace {

constexpr UINT kNoClips = 61302;
constexpr UINT kClipsOverlap = 61294;

// Scrolls the view's time axis to the thumb position of a time.
void ScrollToTime(CTLEView& view, const CTestDoc& doc, LONG time) {
  // An empty timeline has nothing to scroll to, and its duration would be the divisor below.
  if (doc.duration <= 0) return;
  // Scales the time to the scroll range in floating point: with a range of 1000 and a duration of
  // 60000 ms, 15000 ms gives position 250.
  const auto thumb = static_cast<LONG>(static_cast<double>(doc.scrollRange) / doc.duration * time);
  view.SendMessage(WM_HSCROLL, MakeCommandParam(SB_THUMBPOSITION, static_cast<UINT>(thumb)), 0);
}

// The scroll fields are set even when the view has no window yet, so it will open at the right
// track. Only the scroll bar and the repaint need a created window.
void PutTrackOnTop(CTLEView& target, int track, int offset) {
  target.firstVisibleTrack = static_cast<std::int16_t>(track);
  target.vScrollPos = static_cast<std::int16_t>(offset);
  target.vPixelOffset = static_cast<std::int16_t>(offset);
  if (!target.IsCreated()) return;
  target.SetScrollPos(SB_VERT, offset, TRUE);
  RECT area;
  GetTimelineRect(&target, &area);
  area.top = TrackAreaTop(target.GetDocument());
  target.InvalidateRect(&area, TRUE);
  target.UpdateWindow();
}

void GoTo(CTLEView& view, CTestDoc& doc) {
  EndTransientFeedback(&view);
  CGoToDlg dlg(&view);
  // The dialog opens with the time now at the left edge of the track area.
  dlg.time = doc.XToTime(doc.scrollOffset + TrackAreaLeft(&doc));
  dlg.frameRate = static_cast<WORD>(doc.timeBase);
  dlg.upperLimit = doc.duration;
  dlg.moveFlag = 0;
  if (dlg.DoModal() != IDOK) return;
  ScrollToTime(view, doc, dlg.time);
}

void FindClip(CTLEView& view, CTestDoc& doc) {
  EndTransientFeedback(&view);
  bool any = false;
  for (const TimelineEvent* e = doc.eventList; e != nullptr && !any; e = e->timeNext) any = e->kind == kEventClipStart;
  if (!any) {
    AfxMessageBox(kNoClips, MB_OK);
    return;
  }
  CFindClipDlg dlg(&view);
  dlg.eventList = doc.eventList;
  // The dialog can be confirmed without having found a clip, so both conditions are needed.
  if (dlg.DoModal() != IDOK || dlg.foundClip == nullptr) return;
  // A repaint may drop clips whose files went missing: take what is needed of the clip first.
  const LONG start = dlg.foundClip->time;
  const int track = dlg.foundClip->trackNumber;
  ScrollToTime(view, doc, start);
  // With the clip's track already first in this view, neither view is scrolled vertically.
  if (track == view.firstVisibleTrack) return;
  const int offset = TrackYOffset(&doc, track - 1);
  PutTrackOnTop(view, track, offset);
  if (CTLEView* other = OtherView(&view)) PutTrackOnTop(*other, track, offset);
}

TimelineEvent* FirstSelected(const CTestDoc& doc) { return doc.selection != nullptr ? doc.selection->clip : nullptr; }

// A clip these commands move: not on the transition track, playing no intermediate movie.
bool MovableClip(const TimelineEvent* clip) {
  return clip != nullptr && clip->trackType != kTrackTransition && clip->movieRange == nullptr;
}

// Whether [start, end] on the clip's track overlaps another clip of the track by more than the
// 17 ms that count as touching.
bool OverlapsOnTrack(const TimelineEvent* clip, std::int32_t start, std::int32_t end) {
  // The clip may sit anywhere in its track's chain, so the walk goes back to the head first and
  // then covers the whole track.
  const TimelineEvent* e = clip;
  while (e->trackPrev != nullptr && e->kind != kEventTrackHead) e = e->trackPrev;
  for (; e != nullptr && e->kind != kEventTrackEnd; e = e->trackNext) {
    // The clip itself is skipped, because its new span may well cover its old one.
    if (e->kind != kEventClipStart || e == clip) continue;
    const TimelineEvent* otherEnd = ClipEndOf(e);
    if (otherEnd == nullptr) continue;
    // The later start taken from the earlier end gives the shared length, which is negative for
    // separate clips. If another clip ends at 5000, a start at 4990 shares 10 ms and passes, while
    // 4980 shares 20 ms and is refused.
    if (std::min(end, otherEnd->time) - std::max(start, e->time) > kSameTimeMs) return true;
  }
  return false;
}

// What Trim Clip shows of a clip: its frame rate, the longest source time and whether it plays
// a source (video, sequence, WAV) rather than a still.
struct TrimSource {
  int rate = 30;
  std::int32_t limit = 0;
  bool media = false;
};

// The media flag is set before the header is examined, so a clip with an unusable header is still
// trimmed by its play range, using the defaults for rate and limit.
TrimSource TrimSourceOf(const TimelineEvent* clip, const CTestDoc& doc) {
  TrimSource t{doc.timeBase, doc.duration, false};
  const std::string ext = PathExtension(clip->fileInfo.path);
  // A header whose rate, scale or byte rate is 0 gives the time base and the whole duration.
  if (IsVideoFile(ext)) {
    t.media = true;
    const auto* h = MediaHeaderOf<VideoFileHeader>(clip);
    if (h != nullptr && h->video.rate != 0 && h->video.scale != 0) {
      // Rounds to whole frames per second: a rate of 30000 with a scale of 1001 gives 29.97 and
      // becomes 30. A rate that rounds to 0 leaves the time base in place.
      const int rate = static_cast<int>(static_cast<double>(h->video.rate) / h->video.scale + 0.5);
      if (rate > 0) t.rate = rate;
      // The length uses the exact ratio rather than the rounded rate, so fractional rates do not
      // drift. With rate 25, scale 1 and 250 frames the limit is 10000 ms.
      t.limit = static_cast<std::int32_t>(static_cast<double>(h->video.scale) / h->video.rate * h->video.length * 1000);
    }
  } else if (clip->mediaType == kMediaImageSequence) {
    t.media = true;
    const auto* h = MediaHeaderOf<ImageSequenceHeader>(clip);
    if (h != nullptr && h->framesPerSecond != 0) {
      t.rate = h->framesPerSecond;
      t.limit = static_cast<std::int32_t>(static_cast<double>(h->frameCount) / h->framesPerSecond * 1000);
    }
  } else if (IsAudioFile(ext)) {
    t.media = true;
    const auto* h = MediaHeaderOf<WaveFileHeader>(clip);
    // In a plain WAV file the RIFF size counts 36 header bytes besides the samples. Testing for at
    // least 36 keeps the subtraction from going below zero. A size of 176436 at 176400 bytes per
    // second gives 1000 ms.
    if (h != nullptr && h->format.nAvgBytesPerSec != 0 && h->riffSize >= 36) {
      t.limit = static_cast<std::int32_t>(static_cast<double>(h->riffSize - 36) / h->format.nAvgBytesPerSec * 1000);
    }
  }
  return t;
}

// Hours, minutes, seconds and frames of a time at the rate into the four fields of a row.
void SetTimeFields(std::int32_t ms, int rate, WORD& hours, WORD& minutes, WORD& seconds, WORD& frames) {
  TimeCode tc;
  MsToHmsf(ms, static_cast<std::int16_t>(rate), tc);
  hours = static_cast<WORD>(tc.hours);
  minutes = static_cast<WORD>(tc.minutes);
  seconds = static_cast<WORD>(tc.seconds);
  frames = static_cast<WORD>(tc.frames);
}

// After a trim or a move: the track area repainted on both views and the document changed.
void RepaintAfterClipEdit(CTLEView& view, CTestDoc& doc) {
  RECT area;
  GetTimelineRect(&view, &area);
  // Starts one pixel left of the track area, so an edge drawn on the border is repainted too.
  area.left = TrackAreaLeft(&doc) - 1;
  view.InvalidateRect(&area, TRUE);
  view.UpdateWindow();
  UpdateViewsRect(&view, area);
  doc.SetModifiedFlag(TRUE);
}

// Gives the clip its new span: the start relinked where it belongs, the clip end after it, the
// clip's index record along with it.
void RelinkClip(CTestDoc& doc, TimelineEvent* clip, std::int32_t start, std::int32_t end) {
  // The clip must have an end event, and it is looked up while the clip is still linked.
  TimelineEvent* clipEnd = ClipEndOf(clip);
  const std::int32_t oldStart = clip->time;
  // The clip leaves the chains before its time changes and before the insert positions are
  // searched, so the search cannot return the clip itself as its own neighbour.
  UnlinkClipStart(clip, clipEnd);
  clip->time = start;
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timePrev = nullptr;
  FindTrackInsertPos(doc.eventList, start, clip->trackType, clip->trackNumber, &trackPrev);
  FindTimeInsertPos(doc.eventList, start, clip->trackType, clip->trackNumber, &timePrev);
  LinkEvent(timePrev, trackPrev, clip);
  clipEnd->time = end;
  LinkTrackEvent(clip, clipEnd);
  // The index record is described by its old start as well as the new one, which is why the old
  // time was kept before the relinking.
  doc.MoveClipIndexRecord(clip, oldStart, clip->trackNumber, start, clip->trackNumber);
}

void TrimClip(CTLEView& view, CTestDoc& doc) {
  EndTransientFeedback(&view);
  TimelineEvent* clip = doc.selectedCount == 1 ? FirstSelected(doc) : nullptr;
  if (!MovableClip(clip)) return;
  const TimelineEvent* clipEnd = ClipEndOf(clip);
  if (clipEnd == nullptr) return;
  const TrimSource source = TrimSourceOf(clip, doc);
  CInOutTimeDlg dlg(&view);
  dlg.frameRate = static_cast<WORD>(source.rate);
  // A clip with a source shows the part of the source it plays. A still has no source time, so its
  // place on the timeline is shown and edited instead.
  SetTimeFields(source.media ? clip->playIn : clip->time, source.rate, dlg.inHours, dlg.inMinutes, dlg.inSeconds,
                dlg.inFrames);
  SetTimeFields(source.media ? clip->playOut : clipEnd->time, source.rate, dlg.outHours, dlg.outMinutes,
                dlg.outSeconds, dlg.outFrames);
  SetTimeFields(source.limit, source.rate, dlg.lengthHours, dlg.lengthMinutes, dlg.lengthSeconds, dlg.lengthFrames);
  dlg.length = source.limit;
  if (dlg.DoModal() != IDOK) return;
  // TimeRow takes its fields from the smallest unit up: frames, seconds, minutes, hours. They are
  // converted at the same rate that filled the dialog, otherwise the frame numbers would mean
  // other times.
  const std::int32_t in = TimeRowMs(TimeRow{{static_cast<std::int16_t>(dlg.inFrames), static_cast<std::int16_t>(dlg.inSeconds),
                                             static_cast<std::int16_t>(dlg.inMinutes), static_cast<std::int16_t>(dlg.inHours)}},
                                    source.rate);
  const std::int32_t out = TimeRowMs(TimeRow{{static_cast<std::int16_t>(dlg.outFrames), static_cast<std::int16_t>(dlg.outSeconds),
                                              static_cast<std::int16_t>(dlg.outMinutes), static_cast<std::int16_t>(dlg.outHours)}},
                                     source.rate);
  ClipSpanEdit edit;
  if (source.media) {
    edit = SpanForPlayRange(clip, doc, in, std::min(out, source.limit));
  } else {
    // For a still the entered times are the new span itself, kept between 0 and the end of the
    // document. From 2000 to 5000 it plays 0 to 3000.
    edit.start = std::max(in, 0);
    edit.end = std::min<std::int32_t>(out, doc.duration);
    edit.playIn = 0;
    edit.playOut = std::min(source.limit, edit.end - edit.start);
  }
  CommitClipSpan(view, doc, clip, edit);
}

void MoveClipTo(CTLEView& view, CTestDoc& doc) {
  EndTransientFeedback(&view);
  TimelineEvent* clip = FirstSelected(doc);
  if (!MovableClip(clip) || ClipEndOf(clip) == nullptr) return;
  // Taken before the dialog, because the move must keep this length.
  const std::int32_t length = ClipEndOf(clip)->time - clip->time;
  CGoToDlg dlg(&view);
  dlg.moveFlag = 1;
  dlg.time = clip->time;
  dlg.frameRate = static_cast<WORD>(doc.timeBase);
  dlg.upperLimit = doc.duration;
  if (dlg.DoModal() != IDOK) return;
  std::int32_t start = dlg.time;
  std::int32_t end = start + length;
  // A clip that would run past the end is pushed back whole instead of cut. With a duration of
  // 60000 and a length of 5000, a wanted start of 58000 becomes 55000.
  if (end > doc.duration) {
    end = doc.duration;
    start = doc.duration - length;
  }
  if (OverlapsOnTrack(clip, start, end)) {
    AfxMessageBox(kClipsOverlap, MB_OK);
    return;
  }
  // Both saves come before the first change to the clip. A 0 from the first one abandons the move
  // with the clip untouched.
  if (SaveUndoState(-1, &view) == 0) return;
  SaveUndoState(0, &view);
  const std::int32_t oldStart = clip->time;
  // MoveClip takes a distance, not a target time. The index record is then updated with the start
  // the clip really has after the move.
  MoveClip(doc.eventList, start - oldStart, clip->trackNumber, clip, ClipEndOf(clip), kEventClipStart, clip->trackType);
  doc.MoveClipIndexRecord(clip, oldStart, clip->trackNumber, clip->time, clip->trackNumber);
  if (FinishEdit(&view) == 0) return;
  if (doc.selection != nullptr) RefreshSelectedClip(doc.selection, &view);
  FitTimelineLengthOf(&view);
  RebuildClipBitmaps(&view, clip);
  RepaintAfterClipEdit(view, doc);
}

}  // namespace

// Turns a new play range into a new timeline span, with the speed in percent relating the two. A
// clip at 10000 to 14000 playing 2000 to 10000 at speed 200, given the range 4000 to 8000, moves
// to 11000 to 13000. The clip is only read here, and CommitClipSpan applies the result.
ClipSpanEdit SpanForPlayRange(const TimelineEvent* clip, const CTestDoc& doc, std::int32_t newIn, std::int32_t newOut) {
  const TimelineEvent* clipEnd = ClipEndOf(clip);
  const std::int32_t end = clipEnd != nullptr ? clipEnd->time : clip->time;
  // A speed of 0 is taken as normal speed, which also keeps it from being a divisor.
  const double speed = clip->speed != 0 ? clip->speed : 100;
  ClipSpanEdit e{0, 0, newIn, newOut};
  e.start = clip->time + static_cast<std::int32_t>((newIn - clip->playIn) / speed * 100);
  // A clip at 1000 with speed 200 and play-in 5000, asked for play-in 1000, would start at -1000.
  // It starts at 0 instead, and its play-in becomes 3000.
  if (e.start < 0) {
    // The in point goes back by as much source time as the start lies after 0.
    e.start = 0;
    e.playIn = clip->playIn - static_cast<std::int32_t>(clip->time * speed / 100);
  }
  e.end = end + static_cast<std::int32_t>((newOut - clip->playOut) / speed * 100);
  // The mirror case at the end of the document: a clip ending 1000 ms before it at speed 200 can
  // show only 2000 ms more of its source, however much was asked for.
  if (e.end > doc.duration) {
    e.end = doc.duration;
    e.playOut = clip->playOut + static_cast<std::int32_t>((doc.duration - end) * speed * 0.01);
  }
  return e;
}

// Applies a span to the clip, which must have an end event. It returns false when the span
// overlaps another clip, when the undo state cannot be saved, or when FinishEdit gives 0. In the
// last case the clip has already been changed.
bool CommitClipSpan(CTLEView& view, CTestDoc& doc, TimelineEvent* clip, const ClipSpanEdit& edit) {
  if (OverlapsOnTrack(clip, edit.start, edit.end)) {
    AfxMessageBox(kClipsOverlap, MB_OK);
    return false;
  }
  if (SaveUndoState(-1, &view) == 0) return false;
  SaveUndoState(0, &view);
  // The timeline ends are snapped to frames of the document's time base, while the play range
  // below is stored as it was given.
  RelinkClip(doc, clip, SnapMsToFrame(edit.start, static_cast<std::int16_t>(doc.timeBase)),
             SnapMsToFrame(edit.end, static_cast<std::int16_t>(doc.timeBase)));
  clip->playIn = edit.playIn;
  clip->playOut = edit.playOut;
  FitTimelineLengthOf(&view);
  if (FinishEdit(&view) == 0) return false;
  if (doc.selection != nullptr) RefreshSelectedClip(doc.selection, &view);
  RebuildClipBitmaps(&view, clip);
  RepaintAfterClipEdit(view, doc);
  RECT picture;
  // The preview media is opened again only for a clip on a video track for which a picture
  // rectangle is reported.
  if (clip->trackType == kTrackVideo && GetClipPictureRect(clip, &picture, &view) != 0) OpenPreviewMedia(clip, &doc);
  return true;
}

bool TimeCommandEnabled(UINT id, const CTestDoc& doc) {
  switch (id) {
    case ID_EDIT_GOTO:
    case ID_EDIT_FIND_CLIP: return true;
    // Trimming needs exactly one selected clip. Moving accepts a larger selection and then acts on
    // its first clip.
    case ID_EDIT_TRIM_CLIP: return doc.selectedCount == 1 && MovableClip(FirstSelected(doc));
    case ID_EDIT_MOVE_CLIP_TO: return MovableClip(FirstSelected(doc));
    default: return false;
  }
}

void RunTimeCommand(UINT id, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  // A command the menu would refuse does nothing, also from its accelerator.
  if (!TimeCommandEnabled(id, *doc)) {
    EndTransientFeedback(&view);
    return;
  }
  if (id == ID_EDIT_GOTO) GoTo(view, *doc);
  if (id == ID_EDIT_FIND_CLIP) FindClip(view, *doc);
  if (id == ID_EDIT_TRIM_CLIP) TrimClip(view, *doc);
  if (id == ID_EDIT_MOVE_CLIP_TO) MoveClipTo(view, *doc);
}

void MapTimeCommands(CTLEView* view) {
  // Menu state and execution both go through TimeCommandEnabled, so a new command has to be added
  // there and in RunTimeCommand as well as to this list.
  for (UINT id : {ID_EDIT_GOTO, ID_EDIT_FIND_CLIP, ID_EDIT_TRIM_CLIP, ID_EDIT_MOVE_CLIP_TO}) {
    view->MapCommand(id, [view, id] { RunTimeCommand(id, *view); });
    view->MapUpdateCommandUI(id, [view, id](CCmdUI* ui) {
      const CTestDoc* doc = view->GetDocument();
      ui->Enable(doc != nullptr && TimeCommandEnabled(id, *doc) ? TRUE : FALSE);
    });
  }
}
