/*
 * Turns a cursor position in the timeline view into text. RegionTipText names the running drag or
 * the region under the cursor, and GetRegionTipText hands that to the status text hook.
 * DrawTimeTip paints a text box straight onto the view, while ShowTimeAtPoint works out the frame
 * of a clip under a cut or trim, stores it in the document's ClipFrame and shows it through the
 * tip window hooks. View x positions need the document's scroll offset added before XToTime can
 * convert them.
 */
#include "timeline/ui/time_tips.h"

#include <algorithm>
#include <cstdio>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr COLORREF kTimeTipColor = RGB(255, 255, 128);

// The offset turns a view x into a timeline x; the time is then split at the document's time base.
TimeCode CodeAtX(const CTestDoc* doc, LONG viewX) {
  TimeCode tc;
  MsToHmsf(static_cast<std::int32_t>(doc->XToTime(viewX + doc->scrollOffset)), static_cast<std::int16_t>(doc->timeBase), tc);
  return tc;
}

TimeCode CodeOf(const CTestDoc* doc, std::int32_t ms) {
  TimeCode tc;
  MsToHmsf(ms, static_cast<std::int16_t>(doc->timeBase), tc);
  return tc;
}

std::string OneTime(const char* format, const TimeCode& a) {
  char text[128] = {};
  std::snprintf(text, sizeof text, format, a.hours, a.minutes, a.seconds, a.frames);
  return text;
}

std::string TwoTimes(const char* format, const TimeCode& a, const TimeCode& b) {
  char text[128] = {};
  std::snprintf(text, sizeof text, format, a.hours, a.minutes, a.seconds, a.frames, b.hours, b.minutes, b.seconds,
                b.frames);
  return text;
}

// The times of a drag that names them; false without such a drag.
bool DragText(CTLEView* view, const CTestDoc* doc, std::string* text) {
  const TimelineDrags& d = view->drags;
  const SmallRect& r = view->drag.DragRect;
  constexpr const char* kRange = "Starting Time:(%02d:%02d:%02d:%02d), Ending Time:(%02d:%02d:%02d:%02d)";
  // The flags are tested in order and the first one set decides the text. Most texts convert an
  // edge of the drag rectangle, but a clip move already has its two times in DragEarliest and
  // DragLatest and needs no conversion from x.
  if (d.SnapshotDrag != 0) {
    *text = OneTime("Snapshot Time:(%02d:%02d:%02d:%02d)", CodeAtX(doc, r.right));
  } else if (d.IntermediateStartDrag != 0) {
    *text = OneTime("Current Starting Time of this Intermediate Movie:(%02d:%02d:%02d:%02d)", CodeAtX(doc, r.left));
  } else if (d.IntermediateEndDrag != 0) {
    *text = OneTime("Current Ending Time of this Intermediate Movie:(%02d:%02d:%02d:%02d)", CodeAtX(doc, r.right));
  } else if (d.IntermediateMoveDrag != 0 || d.MovieMoveDrag != 0) {
    *text = TwoTimes(kRange, CodeAtX(doc, r.left), CodeAtX(doc, r.right));
  } else if (d.MovieStartDrag != 0) {
    *text = OneTime("Current Starting Time of Movie:(%02d:%02d:%02d:%02d)", CodeAtX(doc, r.left));
  } else if (d.MovieEndDrag != 0) {
    *text = OneTime("Current Ending Time of Movie:(%02d:%02d:%02d:%02d)", CodeAtX(doc, r.right));
  } else if (d.ClipMoveDrag != 0) {
    *text = TwoTimes("Starting Time:(%02d:%02d:%02d:%02d); Ending Time:(%02d:%02d:%02d:%02d)",
                     CodeOf(doc, view->drag.DragEarliest), CodeOf(doc, view->drag.DragLatest));
  } else {
    return false;
  }
  return true;
}

// An edge far outside the view is held at the signed 16-bit limits, where it is still on the same
// side of the points on screen.
LONG ClampedX(LONG x) { return std::clamp<LONG>(x, -32768, 32767); }

// Left and top count as inside, right and bottom do not, so a point on the border of two adjoining
// bands belongs to just one of them.
bool Inside(POINT p, LONG left, LONG top, LONG right, LONG bottom) {
  return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

}  // namespace

std::string RegionTipText(CTLEView* view, POINT p) {
  CTestDoc* doc = view->GetDocument();
  if (doc == nullptr) return {};
  std::string text;
  // A drag that has a text of its own wins over whatever region lies under the cursor.
  if (DragText(view, doc, &text)) return text;

  RECT client;
  view->GetClientRect(&client);
  const LONG m = doc->margin;
  const LONG bar = doc->barHeight;
  const LONG left = TrackAreaLeft(doc);
  // The timeline ends at its own width or at the client edge, whichever comes first. The
  // difference is taken in 64 bits and narrowed after the minimum.
  const LONG right = static_cast<LONG>(
      std::min<std::int64_t>(client.right, static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset));
  const LONG tracksTop = TrackAreaTop(doc);
  const LONG trackBottom = static_cast<LONG>(
      std::min<std::int64_t>(static_cast<std::int64_t>(tracksTop) + GetTracksHeight(view) - view->vPixelOffset, client.bottom));

  if (Inside(p, m, m, left, m + 3 * bar)) {
    // The thumb moves 5 pixels for each step of timeScale. With margin 2, bar height 16 and
    // timeScale 3 it covers x 18 to 27 and y 16 to 25, which overlaps the Zoom In box, so the
    // thumb has to be tested first.
    const LONG thumbX = m + 1 + 5 * static_cast<LONG>(doc->timeScale);
    const LONG thumbY = m + bar - 2;
    if (Inside(p, thumbX, thumbY, thumbX + 10, thumbY + 10)) return "Drag this to change time scale";
    if (Inside(p, 7, 23, 20, 34)) return "Zoom In";
    if (Inside(p, 56, 23, 69, 34)) return "Zoom Out";
    return {};
  }
  if (Inside(p, left, m, right, m + bar)) {
    return doc->HitSnapshotMark(p.x) != 0 ? "Snapshot for Storyboard, DbClick to delete this"
                                          : "DbClick to create a new Snapshot for Storyboard";
  }
  if (Inside(p, left, m + bar, right, m + 2 * bar)) {
    return doc->HitIntermediateMovieInside(p.x) != 0 ? "Intermediate Movie Range" : "";
  }
  if (Inside(p, left, m + 2 * bar, right, m + 3 * bar)) {
    const LONG in = ClampedX(doc->TimeToX(doc->playIn));
    const LONG out = ClampedX(doc->TimeToX(doc->playOut));
    // The hit area stops one pixel above the bottom of the band; that last row gives an empty
    // text.
    return Inside(p, in, m + 2 * bar, out, m + 3 * bar - 1) ? "Movie Range" : "";
  }
  char kind = 0;
  int number = 0;
  if (Inside(p, m, tracksTop, left, trackBottom)) {
    // TrackAtY takes y from the top of the track area and fills in kind and number; a result of 0
    // means there is no track to name.
    if (TrackAtY(view, p.y - tracksTop, &kind, &number) == 0) return {};
    switch (kind) {
      case kTrackVideo: return "Video Track, Double Click for Audio Options";
      case kTrackAudio: return "Audio Track, Double Click for Options";
      case kTrackTransition: return "Transition FX Track";
      default: return {};
    }
  }
  // The top is given as m, but the three bands above have returned by now, so only points below
  // them get here.
  if (Inside(p, left, m, right, trackBottom)) {
    // Positions left of the timeline's start read as time 0.
    const std::int32_t t = std::max<std::int32_t>(0, static_cast<std::int32_t>(doc->XToTime(p.x + doc->scrollOffset)));
    const TimeCode tc = CodeOf(doc, t);
    char out[128] = {};
    if (TrackAtY(view, p.y - tracksTop, &kind, &number) != 0) {
      const int n = TrackIndexInType(FindTrackHead(doc->eventList, number));
      // The digits are written one by one after the track's kind letter: index 12 gives '1' and
      // '2'. Below 10 one digit is enough, and a negative index shows as '0'.
      if (n >= 10) {
        std::snprintf(out, sizeof out, "Time at Cursor Position: (%02d:%02d:%02d:%02d, %c%c%c)", tc.hours, tc.minutes,
                      tc.seconds, tc.frames, kind, static_cast<char>('0' + (n / 10) % 10), static_cast<char>('0' + n % 10));
      } else {
        std::snprintf(out, sizeof out, "Time at Cursor Position: (%02d:%02d:%02d:%02d, %c%c)", tc.hours, tc.minutes,
                      tc.seconds, tc.frames, kind, static_cast<char>('0' + std::max(n, 0)));
      }
    } else {
      std::snprintf(out, sizeof out, "Time at Cursor Position: (%02d:%02d:%02d:%02d)", tc.hours, tc.minutes, tc.seconds,
                    tc.frames);
    }
    return out;
  }
  return {};
}

void GetRegionTipText(CTLEView* view, POINT point) {
  auto* setStatus = App().hooks.setStatusText;
  // Without a hook the text isn't worked out at all. With one, an empty text is passed on as well.
  if (setStatus == nullptr) return;
  setStatus(RegionTipText(view, point));
}

void DrawTimeTip(CTLEView* view, const char* text, POINT point, long remember) {
  CTestDoc* doc = view->GetDocument();
  if (doc == nullptr || text == nullptr) return;
  RECT client;
  view->GetClientRect(&client);
  CDC* dc = view->GetDC();
  if (dc == nullptr) return;
  HBRUSH brush = CreateSolidBrush(kTimeTipColor);
  HGDIOBJ oldBrush = dc->SelectObject(static_cast<HGDIOBJ>(brush));
  const TimelineDrawHooks& hooks = DrawHooks();
  const HFONT font = hooks.tipWindowFont != nullptr ? hooks.tipWindowFont() : HFONT{0};
  // The font must be selected before the text is measured, or the box would be sized for another
  // font. It comes from the hook and is not deleted here.
  HGDIOBJ oldFont = font != 0 ? dc->SelectObject(static_cast<HGDIOBJ>(font)) : HGDIOBJ{0};
  const CSize extent = dc->GetTextExtent(text);
  const LONG width = extent.cx + 5;
  const LONG height = extent.cy + 5;
  const LONG limit = static_cast<LONG>(
      std::min<std::int64_t>(static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset, client.right));
  // Centres the box on the cursor, then moves it left if it would reach the limit. A box 100 wide
  // at x 480 with a limit of 500 would start at 430 and end at 530, so it starts at 400 instead.
  LONG left = point.x - width / 2;
  if (left + width >= limit) left = limit - width;
  const RECT box{left, point.y, left + width, point.y + height};
  dc->Rectangle(&box);
  // Keeps the box in the view when asked to; otherwise an empty rectangle replaces any earlier
  // one.
  view->TimeTip = remember != 0 ? box : RECT{0, 0, 0, 0};
  dc->SetBkMode(TRANSPARENT);
  dc->TextOut(left + 1, point.y + 1, text);
  if (oldFont != 0) dc->SelectObject(oldFont);
  // The brush has to be out of the device context before it is deleted, as GDI does not delete a
  // selected object.
  dc->SelectObject(oldBrush);
  DeleteObject(brush);
  view->ReleaseDC(dc);
}

namespace {

// The result includes the dot. A dot in a folder name doesn't count: "a.b/clip" has no extension.
std::string ExtensionOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// The clip's frames per second: a video's stream rate over its scale, a sequence's own rate, else
// the time base; a zero from the file gives the time base.
std::int16_t ClipFrameRate(const TimelineEvent* clip, const CTestDoc* doc) {
  const auto base = static_cast<std::int16_t>(doc->timeBase);
  if (clip->mediaType >= 101 && clip->mediaType <= 103) {
    const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
    if (h == nullptr || h->video.scale == 0) return base;
    // Adding half the scale rounds to the nearest whole rate: 30000 over 1001 gives 61001 / 2002,
    // which is 30.
    const std::int64_t f = (2 * static_cast<std::int64_t>(h->video.rate) + h->video.scale) / (2 * h->video.scale);
    return f > 0 && f <= INT16_MAX ? static_cast<std::int16_t>(f) : base;
  }
  if (clip->mediaType == 501) {
    const ImageSequenceHeader* h = MediaHeaderOf<ImageSequenceHeader>(clip);
    const WORD f = h != nullptr ? h->framesPerSecond : 0;
    return f > 0 && f <= INT16_MAX ? static_cast<std::int16_t>(f) : base;
  }
  return base;
}

void ShowTimeAtPoint(CTLEView* view, POINT point, TimelineEvent* clip) {
  CTestDoc* doc = view->GetDocument();
  if (doc == nullptr || clip == nullptr) return;
  // Cutting takes priority when a trim flag is set too, and with neither the function leaves
  // ClipFrame and the tip as they are.
  const bool cutting = view->tools.RazorTool != 0 || view->tools.ClipIndexTool != 0 || view->drags.IndexMarkDrag != 0;
  const bool trimIn = view->drags.TrimInDrag != 0;
  const bool trimOut = view->drags.TrimOutDrag != 0;
  if (!cutting && !trimIn && !trimOut) return;
  const bool trimming = !cutting;
  const std::int64_t t = doc->XToTime(point.x + doc->scrollOffset);
  // A clip's end time is held by a separate event; without one the clip is treated as having no
  // length.
  const TimelineEvent* end = ClipEndOf(clip);
  const std::int64_t start = clip->time;
  const std::int64_t clipEnd = end != nullptr ? end->time : clip->time;
  // Products in 64 bits: a long clip at a high speed overflows 32.
  std::int64_t pos;
  if (cutting) {
    // Time on the track becomes time in the source through the speed in percent. For a clip at
    // 10000 with an in point of 2000 and speed 200, a cursor at 11500 gives 2000 + 1500 * 200 /
    // 100 = 5000.
    pos = clip->playIn + (t - start) * clip->speed / 100;
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    pos = std::clamp<std::int64_t>(pos, clip->playIn, std::max(clip->playIn, clip->playOut));
  } else if (trimIn) {
    pos = clip->playIn + (t - start) * clip->speed / 100;
  } else {
    // An out trim is measured back or forth from the clip's end, so the out point moves with the
    // cursor at the clip's speed.
    pos = clip->playOut + (t - clipEnd) * clip->speed / 100;
  }
  const std::int16_t f = ClipFrameRate(clip, doc);
  const std::string ext = ExtensionOf(clip->fileInfo.path);
  std::int32_t first, last;
  // first and last bound the cut further down. For an image they count from the clip's start,
  // matching the frame number worked out for it in the last branch below.
  if (IsImageFile(ext)) {
    first = 0;
    last = MsToFrames(Clamp32(clipEnd - start), f);
  } else {
    first = MsToFrames(clip->playIn, f);
    last = MsToFrames(clip->playOut, f);
  }
  auto frameAt = [&](std::int64_t limit) {
    // The out point is exclusive, so an out trim shows the frame before it: 150 becomes 149. A
    // limit above 0 is a frame count, and 100 would hold the result at 99; a limit of 0 sets no
    // cap.
    std::int64_t n = static_cast<std::int64_t>(MsToFrames(Clamp32(pos), f)) - (trimOut ? 1 : 0);
    if (limit > 0) n = std::min(n, limit - 1);
    return static_cast<std::int32_t>(std::max<std::int64_t>(n, 0));
  };
  enum { kVideo, kAudio, kSequence, kOther } form;
  std::int32_t n;
  if (IsVideoFile(ext) && clip->trackType == kTrackVideo) {
    form = kVideo;
    const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
    n = frameAt(h != nullptr ? h->video.length : 0);
  } else if (clip->trackType == kTrackAudio) {
    form = kAudio;
    std::int64_t limit = 0;
    if (clip->mediaType == 101) {
      if (const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip)) limit = h->video.length;
    } else if (const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip); h != nullptr && h->format.nAvgBytesPerSec != 0) {
      // Bytes over bytes per second, times the frame rate, rounded to nearest: 441000 bytes at
      // 176400 per second and 30 frames give 75.
      limit = (2 * static_cast<std::int64_t>(h->dataSize) * f + h->format.nAvgBytesPerSec) / (2 * h->format.nAvgBytesPerSec);
    }
    n = frameAt(limit);
  } else if (clip->mediaType == 501) {
    form = kSequence;
    const ImageSequenceHeader* h = MediaHeaderOf<ImageSequenceHeader>(clip);
    n = frameAt(h != nullptr ? h->frameCount : 0);
  } else {
    form = kOther;
    // A trim shows the time on the timeline itself, a cut the time since the clip's start.
    const std::int64_t d = std::max<std::int64_t>(0, trimming ? t : t - start);
    n = MsToFrames(Clamp32(d), f);
  }
  // Stored before the hooks are looked at, so the document has the frame even when no tip window
  // is available. For a cut it is then held between the bounds: 60 and 150 allow 61 to 149.
  doc->ClipFrame = n;
  // The razor and the clip index cut strictly inside the clip.
  if (cutting) doc->ClipFrame = std::max(first + 1, std::min(doc->ClipFrame, last - 1));
  char code[kTimeCodeTextBytes];
  FramesToTimeCodeText(doc->ClipFrame, f, code);
  std::string text = code;
  if ((form == kAudio || form == kOther) && trimming) text = std::string("Current Time: ") + code;

  const LONG clipTop = GetClipRect(clip, view).top;
  const bool miniature = form != kAudio && doc->showMiniatures != 0;
  POINT at{point.x, clipTop - 16};
  if (miniature) {
    const LONG bars = 3 * doc->barHeight + doc->margin;
    // The shift left is half the width of a 4:3 picture bars + 1 high. With bar height 16 and
    // margin 2, bars is 50 and the shift is 51 * 4 / 6 = 34 pixels.
    at = POINT{point.x - (bars + 1) * 4 / 6, clipTop - doc->rulerHeight - bars + 3};
  }
  const TimelineDrawHooks& hooks = DrawHooks();
  if (hooks.showTipWindow == nullptr) return;
  // The point is converted from view to screen coordinates before the hook gets it.
  view->ClientToScreen(&at);
  // A media type of 0 goes to the hook when no miniature is wanted.
  hooks.showTipWindow(at, text.c_str(), miniature ? static_cast<WORD>(clip->mediaType) : WORD{0});
  if (hooks.invalidateTipWindow != nullptr) hooks.invalidateTipWindow();
  if (hooks.updateTipWindow != nullptr) hooks.updateTipWindow();
}
