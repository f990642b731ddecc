// The keys of a timeline view: the arrows nudge the selected clip or its trimmed edge by a frame
// and step the razor and clip-index tools, Enter commits those tools, Up and Down change the
// volume point under the mouse, Delete deletes the selection, and two Shift sequences and F9
// switch the debugging aids.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "model/view_services.h"
#include "platform/framework/cursors.h"
#include "platform/framework/messages.h"
#include "platform/framework/window_dc.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/track_operations.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/time_tips.h"

namespace {

// The markers make two-step keys: Shift+4 stores this one and only then does F7 ask about the log,
// and Shift with the plus key does the same for F8. A key that reaches the last branch of
// OnKeyDown sets the word to 0 and disarms both.
constexpr std::int16_t kLogMarker = 8642;
constexpr std::int16_t kFreeMemoryMarker = -8642;
constexpr unsigned kMovieLoopString = 61297;

// The debug word of the make-movie settings (1: the compile writes its trace log).
std::int16_t DebugWord() { return static_cast<std::int16_t>(App().makeMovie.ACompressionType); }
void SetDebugWord(std::int16_t value) { App().makeMovie.ACompressionType = static_cast<WORD>(value); }

// GetKeyState sets the high bit while a key is down, which makes the SHORT negative.
bool ShiftDown() { return GetKeyState(VK_SHIFT) < 0; }

RECT ToRect(const SmallRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

const VideoFileHeader* VideoHeader(const TimelineEvent* clip) { return MediaHeaderOf<VideoFileHeader>(clip); }
const ImageSequenceHeader* SequenceHeader(const TimelineEvent* clip) {
  return clip->mediaType == kMediaImageSequence ? MediaHeaderOf<ImageSequenceHeader>(clip) : nullptr;
}
const WaveFileHeader* WaveHeader(const TimelineEvent* clip) {
  return clip->mediaType == kMediaWav ? MediaHeaderOf<WaveFileHeader>(clip) : nullptr;
}
bool IsVideoClip(const TimelineEvent* clip) { return IsVideoFile(PathExtension(clip->fileInfo.path)); }

// The clip's frame rate: a video file's rounded rate, an image sequence's own, else the time base.
std::int16_t ClipRate(const CTestDoc* doc, const TimelineEvent* clip) {
  const auto timeBase = static_cast<std::int16_t>(doc->timeBase > 0 ? doc->timeBase : 30);
  if (IsVideoClip(clip)) {
    const VideoFileHeader* h = VideoHeader(clip);
    if (h == nullptr || h->main.scale == 0) return timeBase;
    // 30000 over 1001 is 29.97 and rounds to 30. A rate that rounds to 0 or below gives way to the
    // time base, so callers can divide 1000 by the result.
    const auto f = static_cast<std::int16_t>(std::lround(static_cast<double>(h->main.rate) / h->main.scale));
    return f > 0 ? f : timeBase;
  }
  if (const ImageSequenceHeader* h = SequenceHeader(clip); h != nullptr && h->framesPerSecond > 0)
    return static_cast<std::int16_t>(h->framesPerSecond);
  return timeBase;
}

// The frame count of a video file or an image sequence, when the clip is one.
std::optional<std::int32_t> SourceFrameCount(const TimelineEvent* clip) {
  if (IsVideoClip(clip)) {
    if (const VideoFileHeader* h = VideoHeader(clip)) return static_cast<std::int32_t>(h->video.length);
  }
  if (const ImageSequenceHeader* h = SequenceHeader(clip)) return h->frameCount;
  return std::nullopt;
}

// A WAV clip's length in frames at the rate (rounded); none without a byte rate.
std::optional<std::int32_t> WaveFrames(const TimelineEvent* clip, std::int16_t f) {
  const WaveFileHeader* h = WaveHeader(clip);
  if (h == nullptr || h->format.nAvgBytesPerSec == 0) return std::nullopt;
  // Bytes over bytes per second give seconds: 441000 bytes at 176400 are 2.5 s, or 75 frames at a
  // rate of 30.
  return static_cast<std::int32_t>(static_cast<double>(h->dataSize) / h->format.nAvgBytesPerSec * f + 0.5);
}

// The source's length in ms; none where a header value it divides by is 0.
std::optional<std::int32_t> SourceLengthMs(const TimelineEvent* clip) {
  if (const ImageSequenceHeader* h = SequenceHeader(clip)) {
    if (h->framesPerSecond == 0) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<double>(h->frameCount) / h->framesPerSecond * 1000);
  }
  if (clip->mediaType == kMediaWav && clip->trackType == kTrackAudio) {
    const WaveFileHeader* h = WaveHeader(clip);
    if (h == nullptr || h->format.nAvgBytesPerSec == 0) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<double>(h->dataSize) / h->format.nAvgBytesPerSec * 1000);
  }
  const VideoFileHeader* h = VideoHeader(clip);
  if (h == nullptr || h->main.rate == 0) return std::nullopt;
  // Rate over scale is the frame rate, so the length is frames times scale over rate: 300 frames
  // with scale 1 and rate 25 last 12000 ms.
  return static_cast<std::int32_t>(static_cast<double>(h->video.length) * h->main.scale / h->main.rate * 1000);
}

std::string MsCode(std::int32_t ms, std::int16_t fps) {
  char text[kTimeCodeTextBytes];
  return MsToTimeCodeText(ms, fps, text);
}
std::string FramesCode(std::int32_t frame, std::int16_t fps) {
  char text[kTimeCodeTextBytes];
  return FramesToTimeCodeText(frame, fps, text);
}

// The toolbar's tip window at the view point.
void ShowTip(CTLEView& view, POINT point, const std::string& text, WORD mode) {
  const TimelineDrawHooks& hooks = DrawHooks();
  // The point came by value, so converting it to screen coordinates leaves the caller's alone. The
  // hooks are optional; without them no tip appears.
  view.ClientToScreen(&point);
  if (hooks.showTipWindow != nullptr) hooks.showTipWindow(point, text.c_str(), mode);
  if (hooks.invalidateTipWindow != nullptr) hooks.invalidateTipWindow();
  if (hooks.updateTipWindow != nullptr) hooks.updateTipWindow();
}

// Pixels of the sub-rows under the clip's track row.
int SubRowPixels(const CTestDoc* doc, const TimelineEvent* clip) {
  // A sub-row takes one pixel more than RowHeight, and a track without a head event adds nothing.
  const TimelineEvent* head = FindTrackHead(doc->eventList, clip->trackNumber);
  return head != nullptr ? TrackSubRows(head) * (RowHeight(doc) + 1) : 0;
}

// The top of the clip's track row in the view.
int TrackRowTop(const CTLEView& view, const CTestDoc* doc, const TimelineEvent* clip) {
  // Track numbers start at 1 while the offset takes an index from 0. Subtracting the scroll offset
  // turns the result into a view coordinate.
  return TrackAreaTop(doc) + TrackYOffset(doc, clip->trackNumber - 1) - view.vPixelOffset;
}

// What the nudges of one key share.
struct Nudge {
  CTLEView& view;
  CTestDoc& doc;
  TimelineEvent* clip;
  TimelineEvent* clipEnd;
  int sign;  // -1 Left, +1 Right
  // Derived layout values: L, h, w of the tip placements.
  int left() const { return TrackAreaLeft(&doc); }
  int h() const { return doc.margin + 3 * doc.barHeight; }
  int w() const { return 4 * h() / 3; }
  // Converts timeline ms into source ms at the clip's speed in percent: at 200, a step of 40 on
  // the timeline passes 80 of the source. The nudges go the other way with * 100 / sp.
  std::int32_t Delta(std::int32_t dt) const { return static_cast<std::int32_t>(Speed() * dt * 0.01); }
  // A speed of 0 or less counts as 100, so the divisions by it are defined.
  std::int32_t Speed() const { return clip->speed > 0 ? clip->speed : 100; }
  bool miniatures() const { return doc.showMiniatures != 0; }
};

// The repaint that ends every nudge: the whole track area when the timeline grew, else the
// clip's rows.
void FinalRepaint(Nudge& n, RECT area, bool grew) {
  CTLEView& view = n.view;
  RECT r = area;
  // A wider timeline shifts more than this clip, so the rectangle passed in is used only when the
  // width did not grow.
  if (grew) {
    GetTimelineRect(&view, &r);
    r.left = n.left();
  } else {
    r.top = n.clip->viewRect.top;
    r.bottom = n.clip->viewRect.bottom + SubRowPixels(&n.doc, n.clip);
  }
  view.InvalidateRect(&r, TRUE);
  view.UpdateWindow();
  UpdateViewsRect(&view, r);
}

// Moves the whole clip by one frame of the time base, less if something is in the way. The undo
// copy is taken before the first change, and each later step that fails returns through AbortEdit,
// so false means that the timeline is as it was.
bool NudgeClip(Nudge& n) {
  CTestDoc& doc = n.doc;
  CTLEView& view = n.view;
  TimelineEvent* c = n.clip;
  if (SaveUndoState(-1, &view) == 0) return false;
  const std::int32_t t = 1000 / (doc.timeBase > 0 ? doc.timeBase : 30);
  std::int32_t dt = n.sign * t;
  const std::int32_t s = c->time;
  const std::int32_t e = n.clipEnd->time;
  const TimelineEvent* before = c->trackPrev;
  const TimelineEvent* after = n.clipEnd->trackNext;
  if (s + dt < 0) dt = -s;
  // The step is cut to what is free: if the previous clip ends at 1000 and this one starts at
  // 1010, a step of -33 becomes -10. The next clip and the end of the document limit it in the
  // same way below.
  if (before != nullptr && before->kind == kEventClipEnd && s + dt < before->time) dt = before->time - s;
  if (after != nullptr && after->kind == kEventClipStart && e + dt > after->time) dt = after->time - e;
  if (e + dt > doc.duration) dt = doc.duration - e;

  const RECT oldRect = ToRect(c->viewRect);
  // The split partner is looked up while the clip still has its old time; afterwards this function
  // just repaints it.
  TimelineEvent* partner = FindSplitPartner(c, &view);
  // The transition refit carries a moved clip's transition over from the start it had.
  doc.rangeStart = s;
  MoveClip(doc.eventList, dt, c->trackNumber, c, n.clipEnd, 0, c->trackType);
  // The index record is carried from the old start s to the new c->time, so this must follow
  // MoveClip.
  doc.MoveClipIndexRecord(c, s, c->trackNumber, c->time, c->trackNumber);
  if (ValidateTimeline(doc.eventList) != 0) {
    AbortEdit(&view);
    return false;
  }
  if (c->movieRange != nullptr) {
    // Moving a clip that plays a range can make a movie contain itself. The recorded path is
    // released before the check and again after it.
    doc.FreeCyclePath();
    const int loop = doc.check_cycle(c);
    doc.FreeCyclePath();
    if (loop != 0) {
      RECT client;
      view.GetClientRect(&client);
      // The rows are worked out before AbortEdit, because c belongs to the list that AbortEdit
      // replaces.
      RECT rows{n.left(), c->viewRect.top, client.right, c->viewRect.bottom + SubRowPixels(&doc, c)};
      InvalidateSelectionMarks(&view);
      doc.ClearSelection();
      AfxMessageBox(kMovieLoopString);
      // Back to the snapshot: the event list, both index lists and the length.
      AbortEdit(&view);
      view.InvalidateRect(&rows, TRUE);
      view.UpdateWindow();
      UpdateViewsRect(&view, rows);
      return false;
    }
  }
  // The count is taken before the refit so that the warning below can tell whether transitions
  // were lost.
  const int transitions = CountTransitionClips(&doc);
  view.moving = 1;
  const int refit = RevalidateTransitions(&view);
  // The flag covers just the refit and is cleared before the result is tested, so the failure path
  // cannot leave it set.
  view.moving = 0;
  if (refit != 1) {
    AbortEdit(&view);
    return false;
  }
  WarnIfTransitionsDeleted(&view, transitions);
  // If the clip ends past the document after the refit, it is pulled back at full length: at 7020
  // to 10020 in a document of 10000 ms the shift is 10000 - 3000 - 7020, or -20.
  if (n.clipEnd->time > doc.duration) {
    const std::int32_t length = n.clipEnd->time - c->time;
    MoveClip(doc.eventList, doc.duration - length - c->time, c->trackNumber, c, n.clipEnd, 0, c->trackType);
  }
  const LONG width = doc.timelineWidth;
  FitTimelineLength(&view);
  const bool grew = doc.timelineWidth > width;
  {
    CClientDC dc(&view);
    ClipRectInView(&doc, &dc, c);
  }
  // ClipRectInView leaves out vertical scrolling, so it is subtracted before the rectangle is used
  // for the tip and the repaint.
  c->viewRect.top = static_cast<std::int16_t>(c->viewRect.top - view.vPixelOffset);
  c->viewRect.bottom = static_cast<std::int16_t>(c->viewRect.bottom - view.vPixelOffset);

  const std::int16_t tb = static_cast<std::int16_t>(doc.timeBase);
  ShowTip(view, POINT{c->viewRect.left + (c->viewRect.right - c->viewRect.left) / 2, c->viewRect.top - 16},
          MsCode(c->time, tb) + "        " + MsCode(n.clipEnd->time, tb), 0);
  SaveUndoState(0, &view);
  doc.SetModifiedFlag(TRUE);

  // The old and the new place are repainted together, two pixels wider on both sides, so no trace
  // of the clip stays behind.
  RECT area = Union(oldRect, ToRect(c->viewRect));
  area.left -= 2;
  area.right += 2;
  if (partner != nullptr) {
    const RECT p = ToRect(partner->viewRect);
    view.InvalidateRect(&p, TRUE);
  }
  FinalRepaint(n, area, grew);
  return true;
}

// The kinds the edge nudges tell apart.
enum class EdgeKind { VideoOrSequence, Audio, Still, Other };

// The order of the tests matters: a video file on an audio track counts as Audio, and an image
// sequence on a video track is caught before the still-image test. Clips of kind Other keep their
// edges.
EdgeKind EdgeKindOf(const TimelineEvent* c) {
  if (c->trackType == kTrackVideo && (IsVideoClip(c) || c->mediaType == kMediaImageSequence)) return EdgeKind::VideoOrSequence;
  if (c->trackType == kTrackAudio) return EdgeKind::Audio;
  if (IsImageFile(PathExtension(c->fileInfo.path))) return EdgeKind::Still;
  return EdgeKind::Other;
}

// Steps 5 to 8 of both edge nudges: false when the edit was undone.
bool FinishEdgeNudge(Nudge& n, std::int32_t dt, RECT* area, bool* grew) {
  CTLEView& view = n.view;
  if (FinishEdit(&view) == 0) return false;
  *grew = false;
  // Only a step to the right can call for a longer timeline, so the fit is skipped for the others.
  if (dt > 0) {
    const LONG width = n.doc.timelineWidth;
    FitTimelineLength(&view);
    *grew = n.doc.timelineWidth > width;
  }
  const SmallRect old = n.clip->viewRect;
  RebuildClipBitmaps(&view, n.clip);
  // An edge nudge changes the clip's width alone, so top and bottom are put back after the bitmaps
  // are rebuilt.
  n.clip->viewRect.top = old.top;
  n.clip->viewRect.bottom = old.bottom;
  *area = Union(ToRect(old), ToRect(n.clip->viewRect));
  area->left -= 2;
  area->right += 2;
  n.doc.SetModifiedFlag(TRUE);
  SaveUndoState(0, &view);
  return true;
}

// The media type goes to the tip as its mode only while miniatures are shown; otherwise the mode
// is 0, as for plain text tips.
WORD TipMode(const Nudge& n, std::int16_t mediaType) { return n.miniatures() ? static_cast<WORD>(mediaType) : 0; }

bool NudgePlayIn(Nudge& n) {
  CTestDoc& doc = n.doc;
  TimelineEvent* c = n.clip;
  // The edge has to be visible to the right of the track headers; otherwise the key does nothing
  // and no undo copy is taken.
  if (!(c->viewRect.left > n.left())) return false;
  if (SaveUndoState(-1, &n.view) == 0) return false;
  const std::int16_t f = ClipRate(&doc, c);
  // The step is a frame of the clip's own rate, not of the time base: 40 ms at 25.
  const std::int32_t step = 1000 / f;
  const std::int32_t s = c->time, e = n.clipEnd->time, sp = n.Speed();
  std::int32_t dt = n.sign * step;
  const TimelineEvent* before = c->trackPrev;
  if (s + dt < 0) dt = -s;
  if (before != nullptr && before->kind == kEventClipEnd && s + dt < before->time) dt = before->time - s;
  // A reference, so assigning to it changes the clip at once, whereas out is a copy that stays
  // fixed during the trim.
  std::int32_t& in = c->playIn;
  const std::int32_t out = c->playOut;
  const EdgeKind kind = EdgeKindOf(c);
  switch (kind) {
    case EdgeKind::VideoOrSequence:
      // The source must not start before 0. At speed 200 with in 50, a step of -40 would reach
      // -30, so dt becomes 50 * -100 / 200 = -25, and Delta(-25) brings in to exactly 0.
      if (in + n.Delta(dt) < 0)
        dt = in * -100 / sp;
      else if (in + n.Delta(dt) > out - step)
        dt = (out - in - step) * 100 / sp;
      // At least one frame of the clip must remain on the timeline too. This may change dt again,
      // so in is computed afterwards from the final value.
      if (s + dt > e - step) dt = e - s - step;
      in = std::clamp(in + n.Delta(dt), 0, std::max(0, out - step));
      break;
    case EdgeKind::Audio:
      if (in + n.Delta(dt) < 0) {
        // The timeline step is derived from the old in, so it must be computed before in is set to
        // the limit.
        dt = in * -100 / sp;
        in = 0;
      } else if (in + n.Delta(dt) > out - step) {
        dt = (out - in - step) * 100 / sp;
        in = out - step;
      } else {
        in += n.Delta(dt);
      }
      break;
    case EdgeKind::Still:
      // A still has no source position to respect; its one limit is that a frame of length
      // remains.
      if (s + dt > e - step) dt = e - s - step;
      break;
    case EdgeKind::Other:
      break;
  }
  if (kind != EdgeKind::Other) {
    // The edge is found by its old time s, and the index record then needs the start that the clip
    // has after the move.
    MoveClipEdge(doc.eventList, dt, c->trackNumber, s, kEventClipStart, c->trackType, c->trackNumber);
    doc.MoveClipIndexRecord(c, s, c->trackNumber, c->time, c->trackNumber);
  }
  RECT area;
  bool grew = false;
  if (!FinishEdgeNudge(n, dt, &area, &grew)) return false;

  const SmallRect& r = c->viewRect;
  // The high place centres a miniature of width w on the edge and lifts it above the row, while
  // the low one is for text just above the clip.
  const POINT high{r.left - n.w() / 2, r.top - doc.rulerHeight - n.h() + 3};
  const POINT low{r.left, r.top - 16};
  switch (kind) {
    case EdgeKind::VideoOrSequence: {
      std::int32_t frame = std::max(0, MsToFrames(in, f));
      // The last frame has the number count - 1, and the inner max keeps an empty source at frame
      // 0.
      if (const auto count = SourceFrameCount(c)) frame = std::min(frame, std::max(0, *count - 1));
      doc.ClipFrame = frame;
      const TimelineEvent* edge = n.view.drag.EdgeClip;
      ShowTip(n.view, n.miniatures() ? high : low, MsCode(in, f), TipMode(n, edge != nullptr ? edge->mediaType : 0));
      break;
    }
    case EdgeKind::Audio:
      ShowTip(n.view, low, "Current Play In: " + MsCode(in, f), 0);
      break;
    case EdgeKind::Still:
      ShowTip(n.view, n.miniatures() ? high : low, MsCode(c->time, static_cast<std::int16_t>(doc.timeBase)),
              TipMode(n, c->mediaType));
      break;
    case EdgeKind::Other:
      break;
  }
  FinalRepaint(n, area, grew);
  return true;
}

bool NudgePlayOut(Nudge& n) {
  CTestDoc& doc = n.doc;
  TimelineEvent* c = n.clip;
  RECT client;
  n.view.GetClientRect(&client);
  // The right edge must lie inside both the window and the visible part of the timeline, or the
  // key does nothing.
  if (!(c->viewRect.right < std::min<LONG>(client.right, doc.timelineWidth - doc.scrollOffset))) return false;
  if (SaveUndoState(-1, &n.view) == 0) return false;
  const std::int16_t f = ClipRate(&doc, c);
  const std::int32_t step = 1000 / f;
  const std::int32_t s = c->time, e = n.clipEnd->time, sp = n.Speed();
  std::int32_t dt = n.sign * step;
  const TimelineEvent* after = n.clipEnd->trackNext;
  if (after != nullptr && after->kind == kEventClipStart && e + dt > after->time) dt = after->time - e;
  if (e + dt > doc.duration) dt = doc.duration - e;
  const std::int32_t in = c->playIn;
  std::int32_t& out = c->playOut;
  // Without a known source length the play out has no upper limit of its own, just the next clip
  // and the end of the document.
  const std::optional<std::int32_t> length = SourceLengthMs(c);
  const EdgeKind kind = EdgeKindOf(c);
  switch (kind) {
    case EdgeKind::VideoOrSequence:
    case EdgeKind::Audio: {
      // The step is cut where the source ends: at speed 50 with out 9990 of 10000, a step of 40
      // would add 20, so dt becomes 10 * 100 / 50 = 20 and out lands on 10000.
      if (length && out + n.Delta(dt) > *length)
        dt = (*length - out) * 100 / sp;
      else if (out + n.Delta(dt) < in + step)
        dt = (in - out + step) * 100 / sp;
      if (e + dt < s + step) dt = s - e + step;
      out += n.Delta(dt);
      // Rounding in the conversions may overshoot, so the limits are applied once more. The
      // one-frame minimum comes last and wins if the two conflict.
      if (length) out = std::min(out, *length);
      out = std::max(out, in + step);
      break;
    }
    case EdgeKind::Still:
      if (e + dt < s + step) dt = s - e + step;
      break;
    case EdgeKind::Other:
      break;
  }
  // The end is found by its old time e. The clip's start does not change, so no index record has
  // to move as it does for the play in.
  if (kind != EdgeKind::Other)
    MoveClipEdge(doc.eventList, dt, c->trackNumber, e, kEventClipEnd, c->trackType, c->trackNumber);
  RECT area;
  bool grew = false;
  if (!FinishEdgeNudge(n, dt, &area, &grew)) return false;

  const SmallRect& r = c->viewRect;
  const POINT high{r.right - 4 * (n.h() + 1) / 6, r.top - doc.rulerHeight - n.h() + 3};
  const POINT low{r.right, r.top - 16};
  switch (kind) {
    case EdgeKind::VideoOrSequence: {
      // Play out is the time at which the last frame ends, so that frame is one lower: 2000 ms at
      // 25 is frame 50, and the tip shows 49.
      std::int32_t frame = std::max(0, MsToFrames(out, f) - 1);
      if (const auto count = SourceFrameCount(c)) frame = std::min(frame, std::max(0, *count - 1));
      doc.ClipFrame = frame;
      const TimelineEvent* edge = n.view.drag.EdgeClip;
      ShowTip(n.view, n.miniatures() ? high : low, FramesCode(frame, f),
              TipMode(n, edge != nullptr ? edge->mediaType : 0));
      break;
    }
    case EdgeKind::Audio: {
      std::int32_t frame = std::max(0, MsToFrames(out, f) - 1);
      if (IsVideoClip(c)) {
        if (const auto count = SourceFrameCount(c)) frame = std::min(frame, std::max(0, *count - 1));
      } else if (const auto frames = WaveFrames(c, f)) {
        frame = std::min(frame, *frames);
      }
      ShowTip(n.view, low, "Current Play Out: " + FramesCode(frame, f), 0);
      break;
    }
    case EdgeKind::Still:
      ShowTip(n.view, n.miniatures() ? high : low, MsCode(n.clipEnd->time, static_cast<std::int16_t>(doc.timeBase)),
              TipMode(n, c->mediaType));
      break;
    case EdgeKind::Other:
      break;
  }
  FinalRepaint(n, area, grew);
  return true;
}

// Left or Right with the razor or clip-index tool armed: the frame under the tool and the
// pointer move by one frame of the clip.
void StepToolFrame(CTLEView& view, CTestDoc& doc, TimelineEvent* c, int sign) {
  TimelineEvent* clipEnd = ClipEndOf(c);
  if (clipEnd == nullptr) return;
  const std::int16_t f = ClipRate(&doc, c);
  std::int32_t first = 0, last = 0;
  // An image has no source position, so its frames are counted from the clip's start; other media
  // count from play in to play out.
  if (IsImageMediaType(c->mediaType)) {
    last = MsToFrames(clipEnd->time - c->time, f);
  } else {
    first = MsToFrames(c->playIn, f);
    last = MsToFrames(c->playOut, f);
  }
  int p = 1;
  const int scale = doc.timeScale;
  if (scale <= kLastFrameScale) {
    const int k = 1 << scale;
    // Pixels per clip frame at the finer scales: a unit width of 8 at scale 1 is 4 pixels per
    // frame of the time base, and a clip at 15 in a time base of 30 moves twice that, 8.
    p = static_cast<int>(static_cast<double>(doc.timeBase) / f * (doc.unitWidth / k));
  } else {
    const double unit = doc.UnitLengthMs();
    // The coarser scales give a unit's length in ms: 20 pixels for 1000 ms at a rate of 10 are 2
    // pixels per frame.
    if (unit > 0) p = static_cast<int>(1000.0 * doc.unitWidth / (unit * f));
  }
  // At a coarse scale a frame can be less than a pixel wide; the pointer still has to move.
  p = std::max(p, 1);

  std::int32_t frame = std::max(0, doc.ClipFrame + sign);
  // The frame is held strictly between the clip's first and last one, so the tool stays inside the
  // clip. The upper limit is applied last and wins in a clip too short for both.
  frame = std::min(std::max(frame, first + 1), last - 1);
  if (const auto count = SourceFrameCount(c)) frame = std::min(frame, *count - 1);
  if (c->mediaType == kMediaWav && c->trackType == kTrackAudio) {
    const WaveFileHeader* h = WaveHeader(c);
    if (h != nullptr && h->format.nAvgBytesPerSec != 0)
      frame = std::clamp(frame, 0, static_cast<std::int32_t>(static_cast<double>(h->dataSize) / h->format.nAvgBytesPerSec * f + 0.5));
  }
  doc.ClipFrame = frame;

  std::int16_t* grab = view.drag.GrabOffset;
  // GrabOffset holds the tool's x and y in the view. Enter later sends this point as the place of
  // the mouse release, so it has to follow the frame and stay within the clip.
  grab[0] = static_cast<std::int16_t>(std::clamp<int>(grab[0] + sign * p, c->viewRect.left, c->viewRect.right));
  POINT cursor{grab[0], grab[1]};
  view.ClientToScreen(&cursor);
  // The real pointer is moved along, so the mouse goes on from where the keys left the tool.
  SetCursorPos(cursor.x, cursor.y);

  const int L = TrackAreaLeft(&doc);
  const int h = doc.margin + 3 * doc.barHeight;
  const int w = 4 * h / 3;
  const std::string text = FramesCode(frame, f);
  if (c->trackType == kTrackVideo) {
    POINT at;
    WORD mode = 0;
    if (doc.showMiniatures != 0) {
      at.x = std::clamp<LONG>(grab[0] - 4 * (h + 1) / 6, c->viewRect.left - w / 2, c->viewRect.right - w / 2);
      at.y = TrackRowTop(view, &doc, c) - doc.rulerHeight - h + 5;
      mode = static_cast<WORD>(c->mediaType);
    } else {
      at = POINT{grab[0], c->viewRect.top - 16};
    }
    // The tip must not start over the track headers, even if the clip is scrolled partly under
    // them.
    at.x = std::max<LONG>(at.x, L);
    ShowTip(view, at, text, mode);
  } else if (c->trackType == kTrackAudio) {
    const LONG x = std::clamp<LONG>(std::max<LONG>(grab[0], L), c->viewRect.left, c->viewRect.right);
    ShowTip(view, POINT{x, c->viewRect.top - 16}, text, 0);
  }
}

void ChangeLevel(CTLEView& view, CTestDoc& doc, bool up) {
  VolumePoint* point = view.drag.EnvelopePoint;
  TimelineEvent* clip = view.drag.EnvelopeClip;
  // Levels are hundredths of a percent: one key press is 100, or 1 %, within 0 to 20000, or 200 %.
  // The caller has checked that the point and its clip are not null.
  point->level = static_cast<std::int16_t>(up ? std::min(point->level + 100, 20000) : std::max(point->level - 100, 0));
  char text[48];
  std::snprintf(text, sizeof text, "Current Vol Pct: %03d%%", point->level / 100);
  DrawTimeTip(&view, text, POINT{view.drag.GrabOffset[0], view.drag.GrabOffset[1]}, 1);
  const int top = TrackRowTop(view, &doc, clip);
  RECT r{clip->viewRect.left, top, clip->viewRect.right, top + RowHeight(&doc) + 1 + SubRowPixels(&doc, clip)};
  view.InvalidateRect(&r, TRUE);
  UpdateViewsRect(&view, r);
  view.UpdateWindow();
  doc.SetModifiedFlag(TRUE);
}

void DeleteSelection(CTLEView& view, CTestDoc& doc) {
  // Entries and areas are collected beforehand, because the loop below unlinks the entries and
  // frees the clips whose rectangles are needed for the repaint.
  std::vector<SelectedClip*> entries;
  std::vector<RECT> areas;
  for (SelectedClip* e = doc.selection; e != nullptr; e = e->next) {
    entries.push_back(e);
    RECT r = ToRect(e->clip->viewRect);
    ExtendRectToTrackRows(&r, e->clip->trackNumber, &view);
    areas.push_back(r);
  }
  if (SaveUndoState(-1, &view) == 0) return;
  SaveUndoState(0, &view);
  for (SelectedClip* entry : entries) {
    TimelineEvent* clip = entry->clip;
    // The end event is looked up through the start, so it has to be found and freed first.
    if (TimelineEvent* end = ClipEndOf(clip)) FreeEvent(end);
    FreeEvent(clip);
    doc.RemoveSelectedClip(entry);
    // The list is checked after each clip, and one failure abandons the whole deletion, including
    // the clips already removed.
    if (ValidateTimeline(doc.eventList) != 0) {
      AbortEdit(&view);
      return;
    }
  }
  doc.selection = nullptr;
  doc.selectedCount = 0;
  const int transitions = CountTransitionClips(&doc);
  if (RevalidateTransitions(&view) != 1) {
    AbortEdit(&view);
    return;
  }
  WarnIfTransitionsDeleted(&view, transitions);
  // The deleted clips' rows are marked first and painted in one go, and then the same areas are
  // passed on with UpdateViewsRect.
  for (const RECT& r : areas) view.InvalidateRect(&r, TRUE);
  view.UpdateWindow();
  for (const RECT& r : areas) UpdateViewsRect(&view, r);
  doc.SetModifiedFlag(TRUE);
}

// The hidden keys; true when the key was one of them.
bool DebugKey(UINT key) {
  switch (key) {
    case '4':
      // Without Shift the key is not a hidden one, and false lets OnKeyDown treat it like any
      // other key.
      if (!ShiftDown()) return false;
      SetDebugWord(kLogMarker);
      return true;
    case VK_F7:
      if (DebugWord() == kLogMarker && AfxMessageBox("Turn on log File", MB_OKCANCEL) == IDOK) SetDebugWord(1);
      // True even when the key was not armed or the question was declined, so F7 never reaches the
      // branch that clears the debug word. F8 does the same.
      return true;
    case VK_OEM_PLUS:
      if (!ShiftDown()) return false;
      SetDebugWord(kFreeMemoryMarker);
      return true;
    case VK_F8:
      if (DebugWord() == kFreeMemoryMarker && AfxMessageBox("Turn on showing free MM", MB_OKCANCEL) == IDOK) {
        SetDebugWord(0);
        if (DrawHooks().showFreeMemory != nullptr) DrawHooks().showFreeMemory();
      }
      return true;
    case VK_F9:
      SetDebugWord(-1);
      return true;
    default:
      return false;
  }
}

}  // namespace

// One branch handles the key, tried in this order: the hidden keys, an arrow that nudges the
// selection, an armed tool, the volume point, and everything else. Except after a refused nudge,
// the key then also goes to the base class.
void CTLEView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CTestDoc* doc = GetDocument();
  if (doc == nullptr) {
    CView::OnKeyDown(key, repeat, flags);
    return;
  }
  const TimelineDrawHooks& hooks = DrawHooks();
  if (hooks.tipWindowVisible != nullptr && hooks.tipWindowVisible()) {
    // The tip's place is read before it is hidden, so the part of the view that it covered can be
    // repainted.
    RECT r = hooks.tipWindowScreenRect != nullptr ? hooks.tipWindowScreenRect() : RECT{0, 0, 0, 0};
    ScreenToClient(&r);
    if (hooks.hideTipWindow != nullptr) hooks.hideTipWindow();
    InvalidateRect(&r, TRUE);
    UpdateWindow();
  }
  if (TimeTip.left < TimeTip.right && TimeTip.top < TimeTip.bottom) {
    InvalidateRect(&TimeTip, TRUE);
    UpdateWindow();
  }

  bool endFeedback = false;
  // Nudges and tool steps work on the first selected clip, while Delete takes the whole selection.
  TimelineEvent* c = doc->selection != nullptr ? doc->selection->clip : nullptr;
  const bool arrow = key == VK_LEFT || key == VK_RIGHT;
  if (DebugKey(key)) {
    endFeedback = true;
  } else if (arrow && tools.RazorTool == 0 && tools.ClipIndexTool == 0 && drags.IndexMarkDrag == 0 && c != nullptr &&
             c->trackType != kTrackTransition) {
    // A nudge forgets the volume point under the mouse, so a following Up or Down does not change
    // a point remembered from before.
    drag.EnvelopePoint = nullptr;
    drag.EnvelopeClip = nullptr;
    TimelineEvent* clipEnd = ClipEndOf(c);
    if (clipEnd == nullptr) return;
    Nudge n{*this, *doc, c, clipEnd, key == VK_LEFT ? -1 : 1};
    // A refused or abandoned nudge ends here, without the default processing.
    const bool done = drag.NudgeTarget == 1 ? NudgePlayIn(n) : drag.NudgeTarget == 2 ? NudgePlayOut(n) : NudgeClip(n);
    if (!done) return;
  } else if ((tools.RazorTool != 0 || tools.ClipIndexTool != 0) && c != nullptr) {
    keyStepMode = 1;
    // Enter swaps the armed tool for its matching drag and then sends a button release at the
    // tool's last position, so the mouse code carries out the cut or the placing.
    if (key == VK_RETURN) {
      if (tools.RazorTool != 0) {
        tools.RazorTool = 0;
        drags.RazorCutDrag = 1;
      } else {
        tools.ClipIndexTool = 0;
        drags.ClipIndexPlaceDrag = 1;
      }
      ClipCursor(nullptr);
      EndTransientFeedback(this);
      // The 16-bit casts keep a negative coordinate inside its own half of LPARAM: -1 becomes
      // 0xFFFF and does not spill from x into y.
      const auto x = static_cast<std::uint16_t>(drag.GrabOffset[0]);
      const auto y = static_cast<std::uint16_t>(drag.GrabOffset[1]);
      SendMessage(WM_LBUTTONUP, 0, static_cast<LPARAM>((static_cast<DWORD>(y) << 16) | x));
      CView::OnKeyDown(key, repeat, flags);
      return;
    }
    if (arrow) {
      StepToolFrame(*this, *doc, c, key == VK_LEFT ? -1 : 1);
    } else {
      // A key other than the arrows and Enter puts the tool away and frees the pointer without a
      // cut or a mark.
      endFeedback = true;
      ClipCursor(nullptr);
      if (tools.RazorTool != 0)
        tools.RazorTool = 0;
      else
        tools.ClipIndexTool = 0;
    }
  } else if ((key == VK_UP || key == VK_DOWN) && drag.EnvelopePoint != nullptr && drag.EnvelopeClip != nullptr) {
    ChangeLevel(*this, *doc, key == VK_UP);
  } else {
    endFeedback = true;
    SetDebugWord(0);
    if (key == VK_DELETE && c != nullptr && c->trackType != kTrackTransition) DeleteSelection(*this, *doc);
  }
  // Nudges, tool steps and volume changes do not set the flag, so the tip they have just shown
  // stays visible.
  if (endFeedback) EndTransientFeedback(this);
  CView::OnKeyDown(key, repeat, flags);
}
