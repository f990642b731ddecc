/*
 * Runs the Edit menu's commands on the timeline and decides when each is enabled, with one test
 * serving both the menu and the command itself. Cut, delete and split take a snapshot before
 * touching the document's event list, then check the result, repaint and set the modified flag; a
 * failed step ends the command before the last two. Undo and Cancel Undo exchange the live lists
 * with their saved counterparts and rebuild what depends on them. Copy and cut fill a clipboard of
 * one clip, while paste only arms both views for a later press. Splitting and rejoining are one
 * command, told apart by the track of the first selected clip.
 */
#include "timeline/ui/edit_commands.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/cursors.h"
#include "platform/framework/menu.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/track_operations.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"

namespace {

// A command needs its id here to be connected at all, and also a case in EditCommandEnabled, whose
// default refuses it, and in RunEditCommand.
constexpr UINT kEditCommands[] = {ID_EDIT_UNDO, ID_EDIT_CANCEL_UNDO, ID_EDIT_CUT,         ID_EDIT_COPY,
                                  ID_EDIT_PASTE, ID_EDIT_DELETE_CLIP, ID_SPLIT_AUDIO_VIDEO};

// Looks at the head of the selection list and not at selectedCount, so commands that use it
// directly also accept a selection of several clips.
TimelineEvent* FirstSelected(const CTestDoc& doc) { return doc.selection != nullptr ? doc.selection->clip : nullptr; }

bool IsFxClip(const TimelineEvent* clip) { return clip->trackType == kTrackTransition; }

// A clip the clipboard commands take: not on the transition track and playing no intermediate
// movie.
bool PlainClip(const TimelineEvent* clip) { return clip != nullptr && !IsFxClip(clip) && clip->movieRange == nullptr; }

// One clip chosen, with its entry (during a gallery drag the count is 1 without one).
TimelineEvent* OnlySelected(const CTestDoc& doc) { return doc.selectedCount == 1 ? FirstSelected(doc) : nullptr; }

// Null when the chain runs out without an end event; ExchangeUndo then leaves the timeline length
// as it is.
TimelineEvent* ListEnd(TimelineEvent* list) {
  TimelineEvent* e = list;
  while (e != nullptr && e->kind != kEventListEnd) e = e->timeNext;
  return e;
}

// The track heads of the time chain before its first track end.
int CountTracks(const TimelineEvent* list) {
  int count = 0;
  for (const TimelineEvent* e = list; e != nullptr && e->kind != kEventTrackEnd; e = e->timeNext) {
    if (e->kind == kEventTrackHead) ++count;
  }
  return count;
}

// An AVI clip on an audio track qualifies for rejoining if its partner is found. One on a video
// track qualifies for splitting if its header reports audio and an audio track is free for its
// whole span; track 0 means none is.
bool SplitCandidate(const TimelineEvent* clip, CTLEView& view) {
  if (clip == nullptr || clip->mediaType != kMediaAvi) return false;
  if (clip->trackType == kTrackAudio) return FindSplitPartner(clip, &view) != nullptr;
  if (clip->trackType != kTrackVideo) return false;
  const auto* header = MediaHeaderOf<VideoFileHeader>(clip);
  const TimelineEvent* end = ClipEndOf(clip);
  return header != nullptr && header->audio.hasAudio != 0 && end != nullptr &&
         FindFreeAudioTrack(clip->time, end->time, &view) != 0;
}

void RepaintTimeline(CTLEView& view, RECT area) {
  view.InvalidateRect(&area, TRUE);
  view.UpdateWindow();
  UpdateViewsRect(&view, area);
}

// Undo and Cancel Undo: the live list and its copy change places, with both index lists.
void ExchangeUndo(CTLEView& view, bool undo) {
  CTestDoc* doc = view.GetDocument();
  EndTransientFeedback(&view);
  // Selection entries point at clips of the live list, so they must go before that list becomes
  // the undo copy.
  doc->ClearSelection();
  SwapUndoLists(&doc->eventList, &doc->undoList, &view);
  // The index lists change places together with the events, otherwise they would describe the list
  // that was just put away.
  doc->SwapClipIndexLists(doc->clipIndex, doc->clipIndexUndo);
  doc->SwapTimelineIndexLists(doc->timelineIndex, doc->timelineIndexUndo);
  // The ranges the clips of the list play come back on the ruler.
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    const IntermediateMovieRange* copy = e->movieRange;
    if (copy == nullptr) continue;
    // Ranges are matched by name. If the ruler has a range at 0 to 5000 and the clip's copy says
    // 1000 to 4000, the ruler's becomes 1000 to 4000; a name not found is inserted as a fresh
    // copy, so the clip keeps its own.
    IntermediateMovieRange* range = doc->movieRanges;
    while (range != nullptr && std::strncmp(range->name, copy->name, kMovieRangeNameBytes) != 0) range = range->next;
    if (range != nullptr) {
      range->start = copy->start;
      range->end = copy->end;
    } else if (IntermediateMovieRange* fresh = CopyMovieRange(copy)) {
      fresh->next = nullptr;
      doc->InsertIntermediateMovieRange(fresh);
    }
  }
  del_add_ddb(&view);
  // Both ways the length is the restored list's own.
  if (const TimelineEvent* end = ListEnd(doc->eventList)) SetTimelineLength(&view, end->time);
  // The exchanged list may hold a different number of tracks, so count and height are derived
  // again before the scroll bars use them.
  doc->trackCount = static_cast<WORD>(CountTracks(doc->eventList));
  const int total = GetTracksHeight(&view);
  doc->tracksHeight = static_cast<WORD>(total);
  for (CTLEView* v : {&view, OtherView(&view)}) {
    if (v == nullptr) continue;
    // With 3 tracks left and track 5 first in view, the view returns to track 1 and both scroll
    // values go to zero; with track 3 first it stays put.
    if (doc->trackCount < v->firstVisibleTrack) {
      v->firstVisibleTrack = 1;
      v->vScrollPos = 0;
      v->vPixelOffset = 0;
    }
    if (v->IsCreated()) {
      // The range is set without redrawing because the position call that follows redraws the bar.
      v->SetScrollRange(SB_VERT, 0, total, FALSE);
      v->SetScrollPos(SB_VERT, v->vScrollPos, TRUE);
    }
  }
  RECT area;
  GetTimelineRect(&view, &area);
  RepaintTimeline(view, area);
  doc->SetModifiedFlag(TRUE);
  // Undo reports 1 here; Cancel Undo reports 0, the same value the ordinary edits pass.
  SaveUndoState(undo ? 1 : 0, &view);
}

// The clipboard takes a copy of the clip (and, when asked, of the movie it plays).
void PutOnClipboard(CTestDoc& doc, const TimelineEvent* clip, bool withMovie) {
  TimelineEvent* copy = nullptr;
  // The copy is made before the old clipboard clip is freed, so a failed copy leaves the clipboard
  // as it was.
  if (CopyClipEvent(clip, &copy) == 0 || copy == nullptr) return;
  if (withMovie && clip->movieRange != nullptr) copy->movieRange = CopyMovieRange(clip->movieRange);
  FreeClipEvents(doc.clipboardClip);
  doc.clipboardClip = copy;
}

void RunCopy(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  EndTransientFeedback(&view);
  const TimelineEvent* clip = OnlySelected(*doc);
  if (!PlainClip(clip)) return;
  PutOnClipboard(*doc, clip, true);
}

// Frees every selected clip; the selection is empty afterwards.
void FreeSelectedClips(CTestDoc& doc) {
  // Takes the head each time round, so the loop relies on RemoveSelectedClip unlinking the entry.
  while (SelectedClip* entry = doc.selection) {
    FreeClipEvents(entry->clip);
    doc.RemoveSelectedClip(entry);
  }
  doc.selectedCount = 0;
}

void RunCut(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  EndTransientFeedback(&view);
  const TimelineEvent* clip = OnlySelected(*doc);
  if (!PlainClip(clip)) return;
  // Comes before the clipboard is touched: without a snapshot the cut stops with clipboard and
  // timeline unchanged.
  if (SaveUndoState(-1, &view) == 0) return;
  SaveUndoState(0, &view);
  PutOnClipboard(*doc, clip, false);
  // The rectangle and track number are read now because the clip is gone after FreeSelectedClips.
  RECT area{clip->viewRect.left, clip->viewRect.top, clip->viewRect.right, clip->viewRect.bottom};
  ExtendRectToTrackRows(&area, clip->trackNumber, &view);
  // Counted before the removal for comparison afterwards: 3 before and 2 after widens the repaint
  // to the whole timeline.
  const int transitions = CountTransitionClips(doc);
  FreeSelectedClips(*doc);
  if (FinishEdit(&view) == 0) return;
  // Transitions that went with the clip lie on their own track.
  if (CountTransitionClips(doc) != transitions) GetTimelineRect(&view, &area);
  RepaintTimeline(view, area);
  doc->SetModifiedFlag(TRUE);
}

// Unlike cut, this removes the entire selection and leaves the clipboard alone.
void RunDelete(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  EndTransientFeedback(&view);
  if (FirstSelected(*doc) == nullptr) return;
  // The whole snapshot, so that Undo brings the index lists back too.
  if (SaveUndoState(-1, &view) == 0) return;
  SaveUndoState(0, &view);
  FreeSelectedClips(*doc);
  if (FinishEdit(&view) == 0) return;
  RECT area;
  GetTimelineRect(&view, &area);
  area.left = TrackAreaLeft(doc) - 1;
  area.top = TrackAreaTop(doc);
  RepaintTimeline(view, area);
  doc->SetModifiedFlag(TRUE);
}

void RunPaste(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  EndTransientFeedback(&view);
  if (!PlainClip(doc->clipboardClip)) return;
  // Done while the selection entries still exist, since the next call clears them.
  InvalidateSelectionMarks(&view);
  doc->ClearSelection();
  view.tools.PasteTool = 1;
  view.drag.FirstFeedback = 1;
  // The cursor stays over the tracks until the press that places the clip.
  RECT client;
  view.GetClientRect(&client);
  RECT area{TrackAreaLeft(doc) + 1, TrackAreaTop(doc), 0, 0};
  // The cursor may not pass the end of the timeline: with a width of 1200 scrolled by 900 in a
  // client area 800 wide, the limit is 300.
  area.right = std::min<LONG>(client.right, doc->timelineWidth - doc->scrollOffset);
  area.bottom = TrackAreaTop(doc) + GetTracksHeight(&view) - view.vPixelOffset;
  // ClipCursor takes screen coordinates, while the area was worked out in client ones.
  view.ClientToScreen(&area);
  ClipCursor(&area);
  // Gives the drag rectangle zero width, so no earlier extent is left in it.
  view.drag.DragRect.left = view.drag.DragRect.right;
  if (CTLEView* other = OtherView(&view)) other->tools.PasteTool = 1;
}

// Splitting: the audio of the AVI clip goes to a clip of its own on the first free audio track.
bool SplitOff(CTLEView& view, CTestDoc& doc, TimelineEvent* video) {
  auto* header = MediaHeaderOf<VideoFileHeader>(video);
  const TimelineEvent* videoEnd = ClipEndOf(video);
  if (header == nullptr || videoEnd == nullptr) return false;
  const int track = FindFreeAudioTrack(video->time, videoEnd->time, &view);
  if (track == 0) return false;
  if (SaveUndoState(-1, &view) == 0) return false;
  SaveUndoState(0, &view);
  TimelineEvent* audio = nullptr;
  // The new clip keeps the AVI media type although it lies on an audio track, which is how
  // SplitCandidate later recognises it for rejoining. The header must be passed before its audio
  // fields are reset below, because Rejoin reads them back from the audio clip.
  if (InsertClip(doc.eventList, video->time, kTrackAudio, track, video->playIn, video->playOut, video->mediaType,
                 video->speed, video->reverse, video->clipName, video->fileInfo, header, sizeof *header,
                 videoEnd->time, video->leftVolume, video->rightVolume, nullptr, nullptr, &audio) == 0 ||
      audio == nullptr) {
    return false;
  }
  audio->waveCacheInfo = video->waveCacheInfo;
  header->audio = AudioStreamInfo{};
  header->audioFormat = PCMWAVEFORMAT{};
  const std::int16_t link = NewSplitLinkId(doc.eventList);
  // The shared id is what ties the two halves together.
  video->transitionId = link;
  audio->transitionId = link;
  if (ValidateTimeline(doc.eventList) != 0) {
    AbortEdit(&view);
    return false;
  }
  const TimelineEvent* head = FindTrackHead(doc.eventList, track);
  // With a viewStatus of 1 on the audio track's head the video clip's waves are dropped; otherwise
  // they move to the audio clip, leaving the video clip without any.
  if (head != nullptr && head->viewStatus == 1) {
    video->leftWave.reset();
    video->rightWave.reset();
  } else if (video->leftWave != nullptr) {
    audio->leftWave = std::move(video->leftWave);
    audio->rightWave = std::move(video->rightWave);
  }
  BuildClipBitmaps(&view, audio);
  return true;
}

// Rejoining: the audio clip's sound goes back into its video partner and the audio clip goes.
bool Rejoin(CTLEView& view, CTestDoc& doc, TimelineEvent* audio) {
  TimelineEvent* video = FindSplitPartner(audio, &view);
  if (video == nullptr) return false;
  if (SaveUndoState(-1, &view) == 0) return false;
  SaveUndoState(0, &view);
  video->waveCacheInfo = audio->waveCacheInfo;
  // Both parts of the header the split cleared come back.
  const auto* from = MediaHeaderOf<VideoFileHeader>(audio);
  if (auto* to = MediaHeaderOf<VideoFileHeader>(video); to != nullptr && from != nullptr) {
    to->audio = from->audio;
    to->audioFormat = from->audioFormat;
  }
  // The video clip's own envelopes are released before their pointers are overwritten, or they
  // would leak.
  FreeEnvelope(&video->leftVolume);
  FreeEnvelope(&video->rightVolume);
  video->leftVolume = audio->leftVolume;
  video->rightVolume = audio->rightVolume;
  // Ownership has passed to the video clip, so the audio clip must let go of the envelopes before
  // FreeClipEvents runs on it.
  audio->leftVolume = nullptr;
  audio->rightVolume = nullptr;
  // Ends the link, and lets NewSplitLinkId hand the id out again.
  video->transitionId = 0;
  const TimelineEvent* head = FindTrackHead(doc.eventList, video->trackNumber);
  if (head != nullptr && head->viewStatus != 0) RebuildClipBitmaps(&view, video);
  // Only the audio part goes: other selected clips stay where they are.
  doc.ClearSelection();
  FreeClipEvents(audio);
  if (ValidateTimeline(doc.eventList) != 0) {
    AbortEdit(&view);
    return false;
  }
  return true;
}

void RunSplit(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  EndTransientFeedback(&view);
  TimelineEvent* clip = FirstSelected(*doc);
  if (!SplitCandidate(clip, view)) return;
  // SplitCandidate has let through just video and audio tracks, so anything not video is a rejoin.
  const bool done = clip->trackType == kTrackVideo ? SplitOff(view, *doc, clip) : Rejoin(view, *doc, clip);
  if (!done) return;
  RECT area;
  GetTimelineRect(&view, &area);
  area.left = TrackAreaLeft(doc);
  area.top = TrackAreaTop(doc);
  RepaintTimeline(view, area);
  doc->SetModifiedFlag(TRUE);
}

}  // namespace

// Returns the lowest id not in use, counting from kFirstSplitLinkId. If the first, second and
// fourth ids are taken, the result is the third, so gaps left by rejoined clips are filled.
std::int16_t NewSplitLinkId(const TimelineEvent* list) {
  std::set<int> taken;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    // Clips also carry smaller values in transitionId; those are no split links and are skipped.
    if (e->kind == kEventClipStart && e->transitionId >= kFirstSplitLinkId) taken.insert(e->transitionId);
  }
  int id = kFirstSplitLinkId;
  while (taken.count(id) != 0) ++id;
  return static_cast<std::int16_t>(id);
}

bool EditCommandEnabled(UINT id, CTLEView& view) {
  const CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return false;
  switch (id) {
    case ID_EDIT_UNDO: return view.canUndo != 0;
    case ID_EDIT_CANCEL_UNDO: return view.canRedo != 0;
    case ID_EDIT_CUT:
    case ID_EDIT_COPY: return PlainClip(OnlySelected(*doc));
    case ID_EDIT_PASTE: return PlainClip(doc->clipboardClip);
    // Deleting is allowed for a clip that plays an intermediate movie, which cut and copy refuse
    // through PlainClip. Just the first selected clip is tested for the transition track.
    case ID_EDIT_DELETE_CLIP: return FirstSelected(*doc) != nullptr && !IsFxClip(FirstSelected(*doc));
    case ID_SPLIT_AUDIO_VIDEO: return SplitCandidate(FirstSelected(*doc), view);
    default: return false;
  }
}

void RunEditCommand(UINT id, CTLEView& view) {
  if (view.GetDocument() == nullptr) return;
  // A command the menu would refuse does nothing, also from its accelerator.
  if (!EditCommandEnabled(id, view)) {
    // Even a refused command ends the transient feedback, as the accepted ones do when they start.
    EndTransientFeedback(&view);
    return;
  }
  switch (id) {
    case ID_EDIT_UNDO: ExchangeUndo(view, true); break;
    case ID_EDIT_CANCEL_UNDO: ExchangeUndo(view, false); break;
    case ID_EDIT_CUT: RunCut(view); break;
    case ID_EDIT_COPY: RunCopy(view); break;
    case ID_EDIT_DELETE_CLIP: RunDelete(view); break;
    case ID_EDIT_PASTE: RunPaste(view); break;
    case ID_SPLIT_AUDIO_VIDEO: RunSplit(view); break;
    default: break;
  }
}

void MapEditCommands(CTLEView* view) {
  for (UINT id : kEditCommands) {
    // The handlers hold the bare view pointer and use it when the command arrives, so the view
    // must outlive them.
    view->MapCommand(id, [view, id] { RunEditCommand(id, *view); });
    view->MapUpdateCommandUI(id, [view, id](CCmdUI* ui) { ui->Enable(EditCommandEnabled(id, *view) ? TRUE : FALSE); });
  }
}
