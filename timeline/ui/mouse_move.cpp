// The timeline view's mouse moves: the status text of the region under the cursor, the hover
// cursors, and the feedback of the drags the press started.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/gallery_drag.h"
#include "model/gallery_entry.h"
#include "model/media_types.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "platform/framework/cursors.h"
#include "platform/framework/messages.h"
#include "platform/framework/system_metrics.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "timeline/draw/bitmap_blit.h"
#include "timeline/draw/drag_feedback.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/place_clip.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/track_operations.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/time_tips.h"

namespace {

constexpr UINT kRulerCursor = 182;
constexpr UINT kMovieRangeCursor = 286;
constexpr UINT kIntermediateCursor = 287;
constexpr UINT kGapCursor = 290;
constexpr UINT kRazorCursor = 241;
constexpr UINT kVolumeCursor = 236;
constexpr UINT kSpeedCursor = 181;
constexpr UINT kTrimEndCursor = 251;
constexpr UINT kTrimStartCursor = 252;
constexpr UINT kIndexCursor = 315;
constexpr UINT kPasteCursor = 168;
constexpr UINT kMoveCursor = 114;
constexpr UINT kOverlapCursor = 170;
constexpr UINT kAdjacentCursor = 118;
constexpr COLORREF kMovieRangeColor = RGB(255, 255, 0);
constexpr COLORREF kIntermediateRangeColor = RGB(125, 255, 255);

// Where the handler looks: the track area's left end, the right end of what is drawn, the
// ruler band and the bottom of the track rows on the view.
struct MoveGeometry {
  LONG left = 0;
  LONG right = 0;
  LONG rulerTop = 0;
  LONG rulerBottom = 0;
  LONG trackBottom = 0;
  LONG lineBottom = 0;
  RECT client{0, 0, 0, 0};
};

MoveGeometry GeometryOf(CTLEView* view, const CTestDoc* doc) {
  RECT client;
  view->GetClientRect(&client);
  MoveGeometry g;
  g.left = TrackAreaLeft(doc);
  g.right = static_cast<LONG>(
      std::min<std::int64_t>(client.right, static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset));
  g.rulerTop = doc->margin + 3 * doc->barHeight;
  g.rulerBottom = g.rulerTop + doc->rulerHeight;
  const std::int64_t lineBottom =
      static_cast<std::int64_t>(g.rulerBottom) + GetTracksHeight(view) - view->vPixelOffset;
  g.trackBottom = static_cast<LONG>(std::min<std::int64_t>(lineBottom, client.bottom));
  g.lineBottom = static_cast<LONG>(std::clamp<std::int64_t>(lineBottom, -32768, 32767));
  g.client = client;
  return g;
}

void SetViewCursor(CTLEView* view, UINT id) {
  if (HCURSOR c = view->Cursor(id)) SetCursor(c);
}

// A line from the ruler's top to the track bottom in an inverting pen of the colour (the
// current-time line of a time-marker drag, the gap tool's line).
void ToggleRulerLine(CTLEView* view, const MoveGeometry& g, LONG x, COLORREF color) {
  CDC* dc = view->GetDC();
  if (dc == nullptr) return;
  CPen red;
  red.CreatePen(PS_SOLID, 1, color);
  CPen* oldPen = dc->SelectObject(&red);
  const int oldRop = dc->SetROP2(R2_NOTXORPEN);
  dc->MoveTo(x, g.rulerTop);
  dc->LineTo(x, g.trackBottom);
  dc->SetROP2(oldRop);
  dc->SelectObject(oldPen);
  view->ReleaseDC(dc);
}

// An inverted vertical line in the default pen.
void InvertLine(CDC* dc, LONG x, LONG top, LONG bottom) {
  const int oldRop = dc->SetROP2(R2_NOT);
  dc->MoveTo(x, top);
  dc->LineTo(x, bottom);
  dc->SetROP2(oldRop);
}

std::int16_t Word16(LONG v) { return static_cast<std::int16_t>(std::clamp<LONG>(v, -32768, 32767)); }

// The scale thumb follows the cursor inside the header column.
void MoveScaleThumb(CTLEView* view, const CTestDoc* doc, const MoveGeometry& g, POINT point) {
  SmallRect& r = view->drag.DragRect;
  const SIZE size = view->bitmaps[kBmpScaleThumb].GetSize();
  const SmallRect old = r;
  const LONG width = r.right - r.left;
  LONG left = std::max<LONG>(point.x - view->drag.GrabOffset[0], doc->margin + 1);
  LONG right = left + width;
  if (right > g.left) {
    right = g.left;
    left = g.left - 9;
  }
  r.left = Word16(left);
  r.right = Word16(right);
  CDC* dc = view->GetDC();
  if (dc == nullptr) return;
  CBrush grey;
  grey.CreateSolidBrush(RGB(192, 192, 192));
  CBrush* oldBrush = dc->SelectObject(&grey);
  dc->PatBlt(old.left, old.top, size.cx, size.cy, PATCOPY);
  dc->SelectObject(oldBrush);
  BlitBitmap(dc, r.left, r.top, view->bitmaps[kBmpScaleThumb]);
  view->ReleaseDC(dc);
}

// The snapshot mark, 5 pixels wide, kept between its limits, with its line down the tracks.
void MoveSnapshotMark(CTLEView* view, const CTestDoc* doc, const MoveGeometry& g, POINT point) {
  TimelineDragData& d = view->drag;
  const SmallRect old = d.DragRect;
  LONG left = point.x - d.GrabOffset[0];
  LONG right = left + 5;
  if (left < d.DragLimitLeft + 1) {
    left = d.DragLimitLeft + 1;
    right = left + 5;
  }
  if (right > d.DragLimitRight - 5) {
    right = d.DragLimitRight - 5;
    left = right - 5;
  }
  d.DragRect.left = Word16(left);
  d.DragRect.right = Word16(right);
  CDC* dc = view->GetDC();
  if (dc == nullptr) return;
  dc->PatBlt(old.left, old.top, old.right - old.left, old.bottom - old.top, WHITENESS);
  BlitBitmap(dc, d.DragRect.left, d.DragRect.top, view->bitmaps[kBmpSnapshotMark]);
  const LONG top = doc->margin + doc->barHeight;
  if (d.FirstFeedback != 0) {
    d.FirstFeedback = 0;
  } else {
    InvertLine(dc, old.right - 1, top, g.lineBottom);
  }
  InvertLine(dc, d.DragRect.right - 1, top, g.lineBottom);
  view->ReleaseDC(dc);
}

// The floating tip at a view point, in text mode; skipped without the toolbar's tip window.
void ShowTextTip(CTLEView* view, POINT at, const char* text) {
  const TimelineDrawHooks& hooks = DrawHooks();
  if (hooks.showTipWindow == nullptr) return;
  InvalidateTipWindowArea(view);
  view->ClientToScreen(&at);
  hooks.showTipWindow(at, text, 0);
  if (hooks.invalidateTipWindow != nullptr) hooks.invalidateTipWindow();
  if (hooks.updateTipWindow != nullptr) hooks.updateTipWindow();
}

std::string TimeTipText(const CTestDoc* doc, const char* label, LONG viewX) {
  char code[kTimeCodeTextBytes];
  MsToTimeCodeText(static_cast<std::int32_t>(doc->XToTime(viewX + doc->scrollOffset)),
                   static_cast<std::int16_t>(doc->timeBase), code);
  return std::string(label) + code;
}

// How a mark of one of the bars is drawn: the colour inside its range, its bitmap and the top of
// the line that follows it down the tracks.
struct BarMarkStyle {
  COLORREF rangeColor;
  int bitmap;
  LONG lineTop;
};

// A range mark moved along its bar: the strip it uncovered gets the colour of what lies there,
// the mark's bitmap goes to its new place and its line follows down the tracks.
void MoveBarMark(CTLEView* view, const MoveGeometry& g, const SmallRect& old, bool startMark,
                 const BarMarkStyle& style) {
  TimelineDragData& d = view->drag;
  if (old.left <= g.left || d.DragRect.left <= g.left) return;
  CDC* dc = view->GetDC();
  if (dc == nullptr) return;
  const bool movedRight = d.DragRect.left > old.left;
  // Outside the range the bar is white, inside it the range colour.
  const bool inside = startMark ? !movedRight : movedRight;
  const LONG from = movedRight ? old.left : std::max<LONG>(d.DragRect.right, old.left);
  const LONG to = movedRight ? std::min<LONG>(d.DragRect.left, old.right) : old.right;
  if (to > from) {
    if (inside) {
      CBrush brush;
      brush.CreateSolidBrush(style.rangeColor);
      CBrush* oldBrush = dc->SelectObject(&brush);
      dc->PatBlt(from, old.top, to - from, old.bottom - old.top, PATCOPY);
      dc->SelectObject(oldBrush);
    } else {
      dc->PatBlt(from, old.top, to - from, old.bottom - old.top, WHITENESS);
    }
  }
  BlitBitmap(dc, d.DragRect.left, d.DragRect.top, view->bitmaps[style.bitmap]);
  const LONG oldX = startMark ? old.left : old.right - 1;
  const LONG newX = startMark ? d.DragRect.left : d.DragRect.right - 1;
  if (d.FirstFeedback != 0) {
    d.FirstFeedback = 0;
  } else {
    InvertLine(dc, oldX, style.lineTop, g.lineBottom);
  }
  InvertLine(dc, newX, style.lineTop, g.lineBottom);
  view->ReleaseDC(dc);
}

void MoveMovieMark(CTLEView* view, const CTestDoc* doc, const MoveGeometry& g, const SmallRect& old, bool startMark) {
  MoveBarMark(view, g, old, startMark,
              BarMarkStyle{kMovieRangeColor, startMark ? kBmpPlayIn : kBmpPlayOut, doc->margin + 3 * doc->barHeight});
}

void DragMovieStart(CTLEView* view, const CTestDoc* doc, const MoveGeometry& g, POINT point) {
  TimelineDragData& d = view->drag;
  const SmallRect old = d.DragRect;
  const LONG width = old.right - old.left;
  LONG left = std::min<LONG>(point.x - d.GrabOffset[0], doc->TimeToX(doc->playOut) - 10);
  left = std::max<LONG>(left, g.left);
  d.DragRect.left = Word16(left);
  d.DragRect.right = Word16(left + width);
  MoveMovieMark(view, doc, g, old, true);
  const std::string tip = TimeTipText(doc, "Starting Time: ", d.DragRect.left);
  ShowTextTip(view, POINT{point.x, doc->margin + doc->barHeight - 16}, tip.c_str());
}

void DragMovieEnd(CTLEView* view, const CTestDoc* doc, const MoveGeometry& g, POINT point) {
  TimelineDragData& d = view->drag;
  const SmallRect old = d.DragRect;
  const LONG width = old.right - old.left;
  LONG left = std::max<LONG>(point.x - d.GrabOffset[0], doc->TimeToX(doc->playIn) + 5);
  left = std::max<LONG>(left, g.left);
  LONG right = left + width;
  const LONG end = static_cast<LONG>(
      std::min<std::int64_t>(32767, static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset));
  if (right > end) {
    right = end;
    left = right - 5;
  }
  d.DragRect.left = Word16(left);
  d.DragRect.right = Word16(right);
  MoveMovieMark(view, doc, g, old, false);
  const std::string tip = TimeTipText(doc, "Ending Time: ", d.DragRect.right);
  ShowTextTip(view, POINT{point.x, doc->margin + 2 * (doc->barHeight - 8)}, tip.c_str());
}

// The outline of the intermediate clip being drawn along its row.
void DragIntermediateClip(CTLEView* view, const CTestDoc* doc, POINT point) {
  TimelineDragData& d = view->drag;
  const LONG x = static_cast<LONG>(std::min<std::int64_t>(
      {static_cast<std::int64_t>(point.x), static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset, 32767}));
  CDC* dc = view->GetDC();
  if (dc == nullptr) return;
  const int oldRop = dc->SetROP2(R2_NOT);
  HGDIOBJ oldBrush = dc->SelectObject(GetStockObject(NULL_BRUSH));
  dc->Rectangle(d.AnchorX, d.IntermediateRowTop + 2, d.IntermediateCurrentX, d.IntermediateRowBottom - 1);
  dc->Rectangle(d.AnchorX, d.IntermediateRowTop + 2, x, d.IntermediateRowBottom - 1);
  d.IntermediateCurrentX = Word16(x);
  dc->SelectObject(oldBrush);
  dc->SetROP2(oldRop);
  view->ReleaseDC(dc);
}

// The razor over the selected clip shows the frame it would cut at; true when it did.
bool RazorHover(CTLEView* view, CTestDoc* doc, POINT point) {
  TimelineEvent* clip = nullptr;
  if (ClipAtPoint(view, point, &clip) == 0 || doc->selection == nullptr || clip != doc->selection->clip) return false;
  if (clip->movieRange != nullptr || (clip->trackType != kTrackVideo && clip->trackType != kTrackAudio)) return false;
  SetViewCursor(view, kRazorCursor);
  InvalidateTipWindowArea(view);
  if (view->keyStepMode != 0) return true;
  view->drag.GrabOffset[0] = Word16(point.x);
  view->drag.GrabOffset[1] = Word16(point.y);
  const SmallRect r = GetClipRect(clip, view);
  const LONG x = std::clamp<LONG>(point.x, r.left, std::max<LONG>(r.left, r.right));
  ShowTimeAtPoint(view, POINT{x, point.y}, clip);
  return true;
}

// "Current Speed: n%" for a speed drag at time t; empty where the edge meets the other end (no
// duration to divide by).
std::string SpeedTipText(const TimelineEvent* clip, bool startEdge, std::int64_t t) {
  const TimelineEvent* end = ClipEndOf(clip);
  const std::int64_t clipEnd = end != nullptr ? end->time : clip->time;
  const std::int64_t length = startEdge ? clipEnd - t : t - clip->time;
  if (length == 0) return {};
  const std::int64_t speed = (static_cast<std::int64_t>(clip->playOut) - clip->playIn) * 100 / length;
  return "Current Speed: " + std::to_string(speed) + "%";
}

// The band of a trimmed or speed-changed edge follows the cursor within the edge's limits.
void DragEdge(CTLEView* view, CTestDoc* doc, POINT point) {
  TimelineDragData& d = view->drag;
  TimelineEvent* clip = d.EdgeClip;
  if (clip == nullptr) return;
  const bool speed = view->drags.SpeedInDrag != 0 || view->drags.SpeedOutDrag != 0;
  const bool startEdge = view->drags.SpeedInDrag != 0 || view->drags.TrimInDrag != 0;
  const std::int32_t t = std::max<std::int32_t>(0, static_cast<std::int32_t>(doc->XToTime(point.x + doc->scrollOffset)));
  if (EdgeTimeWithinLimits(t, clip, startEdge ? 1 : 0, view) == 0) return;
  DrawTrimFeedback(view);
  const SmallRect r = GetClipRect(clip, view);
  LONG x = point.x;
  if (startEdge) {
    x = std::min<LONG>(x, r.right - 1);
  } else {
    x = std::max<LONG>(x, r.left + 1);
  }
  d.FeedbackPrevX = d.FeedbackX;
  d.FeedbackX = Word16(x);
  d.EdgeFeedbackRect.left = std::min(d.FeedbackPrevX, d.FeedbackX);
  d.EdgeFeedbackRect.right = std::max<std::int16_t>(std::max(d.FeedbackPrevX, d.FeedbackX),
                                                    static_cast<std::int16_t>(d.EdgeFeedbackRect.left + 1));
  SetViewCursor(view, speed ? kSpeedCursor : (startEdge ? kTrimStartCursor : kTrimEndCursor));
  if (speed) {
    const std::string tip = SpeedTipText(clip, startEdge, t);
    if (!tip.empty()) ShowTextTip(view, POINT{point.x, r.top - 16}, tip.c_str());
  } else {
    ShowTimeAtPoint(view, point, clip);
  }
  DrawTrimFeedback(view);
}

// The pointer on a clip's edge: the trim (or, with the speed tool, the speed) cursor, and the
// edge band prepared for the press. False when no edge is under the point or the move must end.
bool TrimHover(CTLEView* view, CTestDoc* doc, POINT point) {
  TimelineEvent* clip = nullptr;
  int startEdge = 0;
  if (HitClipEdge(view, point, &clip, &startEdge) == 0 || clip == nullptr || clip->movieRange != nullptr) return false;
  if (FindTrackHead(doc->eventList, clip->trackNumber) == nullptr) {
    AfxMessageBox("wrong in OnMouse 3", MB_OK);
    return true;
  }
  TimelineDragData& d = view->drag;
  d.EdgeClip = clip;
  const SmallRect r = GetClipRect(clip, view);
  const std::int16_t edge = startEdge != 0 ? r.left : r.right;
  d.EdgeFeedbackRect = SmallRect{edge, static_cast<std::int16_t>(r.top + 2), edge, static_cast<std::int16_t>(r.bottom - 2)};
  d.AnchorX = d.FeedbackPrevX = d.FeedbackX = edge;
  const bool speedable = clip->trackType == kTrackAudio || IsVideoMediaType(clip->mediaType) || clip->mediaType == 501;
  SetViewCursor(view, view->tools.SpeedTool != 0 && speedable ? kSpeedCursor
                                                              : (startEdge != 0 ? kTrimStartCursor : kTrimEndCursor));
  return true;
}

// A volume point dragged up and down its row; above or below the row it keeps the level of the
// last position inside the row but one.
void DragVolumePoint(CTLEView* view, POINT point) {
  TimelineDragData& d = view->drag;
  const int row = view->drags.EnvelopePointDrag[0] != 0 ? -1 : 1;
  SetViewCursor(view, kVolumeCursor);
  DrawEditLineDrag(view, row, d.EnvelopeClip);
  const SmallRect& r = d.EnvelopeRowRect;
  if (point.y >= r.top && point.y <= r.bottom) {
    d.EnvelopeY[1] = d.EnvelopeY[0];
    d.EnvelopeY[0] = Word16(point.y);
  } else {
    d.EnvelopeY[0] = d.EnvelopeY[1];
  }
  const int height = r.bottom - r.top;
  if (height > 0) {
    const double level = static_cast<double>(r.bottom - d.EnvelopeY[0]) / height * 20000 + 0.5;
    d.EnvelopePoint->level = static_cast<std::int16_t>(std::clamp(level, 0.0, 20000.0));
  }
  DrawEditLineDrag(view, row, d.EnvelopeClip);
  char text[64];
  std::snprintf(text, sizeof text, "Current Vol Pct: %03d%%", d.EnvelopePoint->level / 100);
  DrawTimeTip(view, text, POINT{d.GrabOffset[0], d.GrabOffset[1]}, 1);
}

bool GalleryDragInProgress() {
  const GalleryDragSource* source = CurrentGalleryDragSource();
  return source != nullptr && source->IsDragArmed();
}

// ---- moving times with the pointer ----

bool FrameScale(const CTestDoc* doc) { return doc->timeScale <= kLastFrameScale; }

// A pixel distance as time: truncated toward zero.
std::int32_t PixelsToTime(const CTestDoc* doc, LONG dx) {
  if (doc->unitWidth == 0) return 0;
  return static_cast<std::int32_t>(static_cast<double>(dx) / doc->unitWidth * doc->UnitLengthMs());
}
LONG TimeToPixels(const CTestDoc* doc, std::int32_t dt) {
  const double unit = doc->UnitLengthMs();
  if (unit <= 0) return 0;
  return static_cast<LONG>(static_cast<double>(dt) * doc->unitWidth / unit);
}

// On the frame scales a move goes by whole ticks of the ruler: the time's nearest tick (half away
// from zero), its pixels, and the time of those pixels.
void RoundToTicks(const CTestDoc* doc, LONG* dx, std::int32_t* dt) {
  const double unit = doc->UnitLengthMs();
  if (doc->ticksPerUnit == 0 || unit <= 0) return;
  const double ticks = std::round(static_cast<double>(*dt) * doc->ticksPerUnit / unit);
  *dx = static_cast<LONG>(ticks * (static_cast<double>(doc->unitWidth) / doc->ticksPerUnit));
  *dt = PixelsToTime(doc, *dx);
}

// The content x (scroll offset included) of a time.
LONG ContentX(const CTestDoc* doc, std::int32_t t) { return doc->TimeToX(t) + doc->scrollOffset; }

// Every selection entry, and the dragged span, moved by dx pixels and dt ms.
void ShiftSelection(CTLEView* view, LONG dx, std::int32_t dt) {
  for (SelectedClip* e = view->GetDocument()->selection; e != nullptr; e = e->next) {
    e->rect.left = Word16(e->rect.left + dx);
    e->rect.right = Word16(e->rect.right + dx);
    e->startTime += dt;
    e->endTime += dt;
  }
  view->drag.DragEarliest += dt;
  view->drag.DragLatest += dt;
}

// The dragged rectangle (and the split clip's middle) moved with the selection.
void ShiftDragRect(CTLEView* view, LONG dx) {
  TimelineDragData& d = view->drag;
  d.DragRect.left = Word16(d.DragRect.left + dx);
  d.DragRect.right = Word16(d.DragRect.right + dx);
  if (d.SplitPartnerDrag != 0) d.SplitMiddleX += dx;
}

// The outlines of the dragged clips are erased before they move, except on the first move of a
// drag, which has drawn none yet.
void EraseOutlines(CTLEView* view) {
  if (view->drag.FirstFeedback != 0) {
    view->drag.FirstFeedback = 0;
  } else {
    DrawDragOutline(view);
  }
}

// The clips behind a gap follow the pointer; to the left they stop where the nearest one meets
// the clip in front of it.
void DragGap(CTLEView* view, CTestDoc* doc, const MoveGeometry& g, POINT point) {
  TimelineDragData& d = view->drag;
  SetViewCursor(view, kGapCursor);
  LONG dx = point.x - d.BandX;
  EraseOutlines(view);
  if (dx < 0) dx = std::max<LONG>(dx, g.left - ContentX(doc, d.DragEarliest));
  if (dx > 0) dx = std::min<LONG>(dx, doc->timelineWidth - ContentX(doc, d.DragLatest));
  std::int32_t dt = PixelsToTime(doc, dx);
  if (dt < 0 && d.GapNearestEntry != nullptr && d.GapNearestEntry->startTime + dt < d.DropLength) {
    dt = d.DropLength - d.GapNearestEntry->startTime;
    dx = TimeToPixels(doc, dt);
  }
  if (FrameScale(doc)) RoundToTicks(doc, &dx, &dt);
  ShiftSelection(view, dx, dt);
  DrawDragOutline(view);
  const std::int16_t to = Word16(d.BandX + dx);
  d.BandRect.left = std::min(d.BandX, to);
  d.BandRect.right = std::max(d.BandX, to);
  DrawBandFeedback(view);
  d.BandX = to;
  char code[kTimeCodeTextBytes];
  const std::int64_t gap = std::abs(static_cast<std::int64_t>(doc->XToTime(d.BandX + doc->scrollOffset)) -
                                    doc->XToTime(d.BandAnchorX + doc->scrollOffset));
  MsToTimeCodeText(static_cast<std::int32_t>(std::min<std::int64_t>(gap, INT32_MAX)),
                   static_cast<std::int16_t>(doc->timeBase), code);
  const std::string tip = std::string("Time Gap: ") + code;
  DrawTimeTip(view, tip.c_str(), POINT{d.GrabOffset[0], d.GrabOffset[1]}, 0);
}

// The lines at both ends of a moved range, from the top down the tracks, each only right of the
// track area's left end.
void MoveRangeLines(CTLEView* view, const MoveGeometry& g, const SmallRect& old, LONG top) {
  TimelineDragData& d = view->drag;
  CDC* dc = view->GetDC();
  if (dc == nullptr) return;
  auto line = [&](LONG x) {
    if (x > g.left) InvertLine(dc, x, top, g.lineBottom);
  };
  if (d.FirstFeedback != 0) {
    d.FirstFeedback = 0;
  } else {
    line(old.left);
    line(old.right);
  }
  line(d.DragRect.left);
  line(d.DragRect.right);
  view->ReleaseDC(dc);
}

// A whole range (the dragged rectangle) moved to the left x, stopped at the timeline's end, with
// its two lines from the top of the bars below the snapshot bar.
void MoveWholeRange(CTLEView* view, const CTestDoc* doc, const MoveGeometry& g, LONG left) {
  TimelineDragData& d = view->drag;
  const SmallRect old = d.DragRect;
  const LONG width = old.right - old.left;
  LONG right = left + width;
  const LONG end = static_cast<LONG>(
      std::min<std::int64_t>(32767, static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset));
  if (right > end) {
    right = end;
    left = right - width;
  }
  d.DragRect.left = Word16(left);
  d.DragRect.right = Word16(right);
  MoveRangeLines(view, g, old, doc->margin + 2 * doc->barHeight);
}

std::string TimeCodeAt(const CTestDoc* doc, LONG viewX) {
  char code[kTimeCodeTextBytes];
  MsToTimeCodeText(static_cast<std::int32_t>(doc->XToTime(viewX + doc->scrollOffset)),
                   static_cast<std::int16_t>(doc->timeBase), code);
  return code;
}

// The start, end or whole of the current intermediate range dragged along its bar.
void DragIntermediateRange(CTLEView* view, const CTestDoc* doc, const MoveGeometry& g, POINT point) {
  TimelineDragData& d = view->drag;
  SetViewCursor(view, kIntermediateCursor);
  const SmallRect old = d.DragRect;
  const LONG width = old.right - old.left;
  LONG left = point.x - d.GrabOffset[0];
  std::string tip;
  const BarMarkStyle startStyle{kIntermediateRangeColor, kBmpRangeStart, doc->margin + 2 * doc->barHeight};
  const BarMarkStyle endStyle{kIntermediateRangeColor, kBmpRangeEnd, doc->margin + 2 * doc->barHeight};
  if (view->drags.IntermediateStartDrag != 0) {
    left = std::min<LONG>(std::max<LONG>(left, d.DragLimitLeft), d.DragLimitRight - 10);
    d.DragRect.left = Word16(left);
    d.DragRect.right = Word16(left + width);
    MoveBarMark(view, g, old, true, startStyle);
    tip = "Starting Time: " + TimeCodeAt(doc, point.x);
  } else if (view->drags.IntermediateEndDrag != 0) {
    left = std::max<LONG>(left, d.DragLimitLeft + 5);
    if (left + 5 > d.DragLimitRight) left = d.DragLimitRight - 5;
    d.DragRect.left = Word16(left);
    d.DragRect.right = Word16(left + width);
    MoveBarMark(view, g, old, false, endStyle);
    tip = "Ending Time: " + TimeCodeAt(doc, d.DragRect.right);
  } else {
    MoveWholeRange(view, doc, g, left);
    tip = TimeCodeAt(doc, d.DragRect.left) + "    " + TimeCodeAt(doc, d.DragRect.right) + ": ";
  }
  ShowTextTip(view, POINT{point.x, doc->margin + doc->barHeight - 15}, tip.c_str());
}

// The whole movie range moved along its bar; it stops at the timeline's end.
void DragMovieRange(CTLEView* view, const CTestDoc* doc, const MoveGeometry& g, POINT point) {
  TimelineDragData& d = view->drag;
  MoveWholeRange(view, doc, g, std::max<LONG>(point.x - d.GrabOffset[0], g.left));
  const std::int32_t start = static_cast<std::int32_t>(doc->XToTime(d.DragRect.left + doc->scrollOffset));
  char a[kTimeCodeTextBytes], b[kTimeCodeTextBytes];
  MsToTimeCodeText(start, static_cast<std::int16_t>(doc->timeBase), a);
  MsToTimeCodeText(static_cast<std::int32_t>(std::min<std::int64_t>(
                       static_cast<std::int64_t>(start) + doc->playOut - doc->playIn, INT32_MAX)),
                   static_cast<std::int16_t>(doc->timeBase), b);
  const std::string tip = std::string(a) + "   " + b;
  ShowTextTip(view, POINT{point.x, doc->margin + 2 * (doc->barHeight - 8)}, tip.c_str());
}

// A timeline index entry or a clip index mark dragged: the time under it in the tip. True when
// the move ends here without the final step (a timeline entry).
bool DragIndexMark(CTLEView* view, CTestDoc* doc, const MoveGeometry& g, POINT point) {
  SetViewCursor(view, kIndexCursor);
  if (doc->currentIndexEntry != nullptr) {
    view->drag.GrabOffset[0] = Word16(point.x);
    view->drag.GrabOffset[1] = Word16(point.y);
    const LONG x = std::clamp<LONG>(point.x, g.left, std::max(g.left, g.right));
    const std::string tip = TimeTipText(doc, "Current Time: ", x);
    ShowTextTip(view, POINT{x, doc->margin + 3 * doc->barHeight - 16}, tip.c_str());
    return true;
  }
  if (doc->currentMark == nullptr || doc->selection == nullptr || doc->selection->clip == nullptr) return false;
  InvalidateTipWindowArea(view);
  TimelineEvent* clip = doc->selection->clip;
  const SmallRect r = GetClipRect(clip, view);
  const LONG x = std::clamp<LONG>(point.x, r.left, std::max<LONG>(r.left, r.right));
  if (clip->mediaType != kMediaWav) {
    ShowTimeAtPoint(view, POINT{x, point.y}, clip);
    return false;
  }
  // The moment of the source under x, as the mark's commit stores it.
  const std::int64_t speed = clip->speed > 0 ? clip->speed : 100;
  const std::int64_t t = doc->XToTime(x + doc->scrollOffset);
  const std::int64_t position =
      std::clamp<std::int64_t>(clip->playIn + (t - clip->time) * speed / 100, clip->playIn,
                               std::max(clip->playIn, clip->playOut));
  char code[kTimeCodeTextBytes];
  MsToTimeCodeText(static_cast<std::int32_t>(position), static_cast<std::int16_t>(doc->timeBase), code);
  const std::string tip = std::string("Current Time: ") + code;
  ShowTextTip(view, POINT{x, r.top - 16}, tip.c_str());
  return false;
}

// With the clip-index tool the frame under the pointer on the selected clip, or the time.
void ClipIndexHover(CTLEView* view, CTestDoc* doc, POINT point) {
  SetViewCursor(view, kIndexCursor);
  InvalidateTipWindowArea(view);
  TimelineEvent* clip = doc->selection != nullptr ? doc->selection->clip : nullptr;
  if (clip != nullptr && clip->trackType != kTrackTransition && clip->movieRange == nullptr) {
    int count = 0;
    if (doc->GetClipIndexMarks(clip->fileInfo.path, clip->time, clip->trackNumber, &count) != nullptr ||
        view->keyStepMode != 0) {
      return;
    }
    view->drag.GrabOffset[0] = Word16(point.x);
    view->drag.GrabOffset[1] = Word16(point.y);
    const SmallRect r = GetClipRect(clip, view);
    ShowTimeAtPoint(view, POINT{std::clamp<LONG>(point.x, r.left, std::max<LONG>(r.left, r.right)), point.y}, clip);
    return;
  }
  const std::string tip = TimeTipText(doc, "Current Time: ", point.x);
  ShowTextTip(view, POINT{point.x, doc->margin + 3 * doc->barHeight - 16}, tip.c_str());
}

// The intermediate-movie tool over empty space of an unlocked video track.
bool IntermediateToolHover(CTLEView* view, const CTestDoc* doc, POINT point) {
  const TimelineEvent* head = TrackHeaderAt(view, point);
  char kind = 0;
  int number = 0;
  TimelineEvent* clip = nullptr;
  if (head == nullptr || head->mediaType != 0 || TrackAtY(view, point.y - TrackAreaTop(doc), &kind, &number) == 0 ||
      kind != kTrackVideo || ClipAtPoint(view, point, &clip) != 0) {
    return false;
  }
  SetViewCursor(view, kIntermediateCursor);
  return true;
}

// The volume edit line of the selected clip under the pointer.
bool VolumeLineHover(CTLEView* view, const MoveGeometry& g, POINT point) {
  TimelineEvent* clip = nullptr;
  if (ClipAtPoint(view, point, &clip) == 0 || clip == nullptr) return false;
  RECT row{0, 0, 0, 0};
  const int which = HitEditLineRow(view, point, clip, &row);
  if (which == 0) return false;
  view->drag.EnvelopeRowRect = SmallRect{Word16(row.left), Word16(row.top), Word16(row.right), Word16(row.bottom)};
  if (point.x <= g.left || HitEditLine(point, clip, which, view) == 0) return false;
  const SmallRect r = GetClipRect(clip, view);
  if (r.right - r.left <= 4) return false;
  SetViewCursor(view, kVolumeCursor);
  return true;
}

// With the paste tool, the outline of the clipboard clip where it would land.
void PasteHover(CTLEView* view, CTestDoc* doc, POINT point) {
  TimelineDragData& d = view->drag;
  CDC* dc = view->GetDC();
  if (dc == nullptr) return;
  const int oldRop = dc->SetROP2(R2_NOT);
  HGDIOBJ oldBrush = dc->SelectObject(GetStockObject(NULL_BRUSH));
  auto outline = [&](const SmallRect& r) { dc->Rectangle(r.left, r.top, r.right, r.bottom); };
  const TimelineEvent* head = TrackHeaderAt(view, point);
  char kind = 0;
  int number = 0;
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  const TimelineEvent* clip = doc->clipboardClip;
  const TimelineEvent* clipEnd = clip != nullptr ? ClipEndOf(clip) : nullptr;
  if (head != nullptr && head->mediaType == 0 && clipEnd != nullptr &&
      TrackAtY(view, point.y - TrackAreaTop(doc), &kind, &number) != 0 &&
      FindClipRoom(kind, number, static_cast<std::int32_t>(doc->XToTime(point.x + doc->scrollOffset)), &first, &second,
                   view) != kRoomRefused) {
    SetViewCursor(view, kPasteCursor);
    const LONG top = TrackYOffset(doc, number - 1) + TrackAreaTop(doc) - view->vPixelOffset;
    const TimelineEvent* target = FindTrackHead(doc->eventList, number);
    const LONG subRows = target != nullptr ? TrackSubRows(target) * (RowHeight(doc) + 1) : 0;
    const SmallRect old = d.DragRect;
    d.DragRect.left = Word16(point.x);
    d.DragRect.right = Word16(std::min<LONG>(point.x + TimeToPixels(doc, clipEnd->time - clip->time), 32767));
    d.DragRect.top = Word16(top + 2);
    d.DragRect.bottom = Word16(top + RowHeight(doc) + 1 + subRows - 2);
    if (d.FirstFeedback != 0) {
      d.FirstFeedback = 0;
    } else {
      outline(old);
    }
    outline(d.DragRect);
  } else if (d.DragRect.right != d.DragRect.left) {
    outline(d.DragRect);
    d.DragRect.right = d.DragRect.left;
  }
  dc->SelectObject(oldBrush);
  dc->SetROP2(oldRop);
  view->ReleaseDC(dc);
}

// The dragged clips follow the pointer by whole pixels (whole ticks on the frame scales) inside
// the timeline, and onto another track of their kind. False when the move must end (a track
// that should exist is missing).
bool MoveClips(CTLEView* view, CTestDoc* doc, const MoveGeometry& g, POINT point) {
  TimelineDragData& d = view->drag;
  EraseOutlines(view);
  LONG dx = point.x + d.GrabOffset[0] - d.DragRect.left;
  const LONG end = doc->timelineWidth - doc->scrollOffset;
  if (dx < 0) {
    dx = std::max<LONG>(dx, g.left - ContentX(doc, d.DragEarliest));
    for (const SelectedClip* e = doc->selection; e != nullptr; e = e->next) dx = std::max<LONG>(dx, g.left - e->rect.left);
  } else if (dx > 0) {
    dx = std::min<LONG>(dx, doc->timelineWidth - ContentX(doc, d.DragLatest));
    for (const SelectedClip* e = doc->selection; e != nullptr; e = e->next) dx = std::min<LONG>(dx, end - e->rect.right);
  }
  std::int32_t dt = PixelsToTime(doc, dx);
  if (FrameScale(doc)) RoundToTicks(doc, &dx, &dt);
  ShiftDragRect(view, dx);
  ShiftSelection(view, dx, dt);

  char kind = 0;
  int number = 0;
  if (TrackAtY(view, point.y - TrackAreaTop(doc), &kind, &number) != 0 && kind == d.TargetTrackKind &&
      number >= view->firstVisibleTrack && number != d.TargetTrackNumber) {
    const TimelineEvent* head = FindTrackHead(doc->eventList, number);
    if (head == nullptr) {
      AfxMessageBox("wrong in OnMouse 4", MB_OK);
      return false;
    }
    if (head->mediaType == 0) {
      const LONG top = TrackYOffset(doc, number - 1) + TrackAreaTop(doc) - view->vPixelOffset;
      d.DragRect.top = Word16(top);
      d.DragRect.bottom = Word16(top + (RowHeight(doc) + 1) * (1 + TrackSubRows(head)));
      d.TargetTrackNumber = static_cast<std::int16_t>(number);
      if (SelectedClip* first = doc->selection) {
        first->rect.top = d.DragRect.top;
        first->rect.bottom = d.DragRect.bottom;
      }
      d.TrackChanged = 1;
    }
  }
  return true;
}

// A snap correction applied as a move: the rectangle, the dragged span and every entry.
void ApplySnap(CTLEView* view, CTestDoc* doc, int pixels, std::int32_t time) {
  LONG dx = pixels;
  std::int32_t dt = time;
  if (FrameScale(doc)) RoundToTicks(doc, &dx, &dt);
  ShiftDragRect(view, dx);
  ShiftSelection(view, dx, dt);
  view->drag.SnapApplied = 1;
}

// After a clip move: snapping to edges and index marks, then whether the moved clips would
// overlap or span an adjacent pair where they are, with the cursor that tells it.
bool TestRoom(CTLEView* view, CTestDoc* doc, int direction) {
  TimelineDragData& d = view->drag;
  if (doc->selectedCount >= 1) {
    // A clip from a gallery is not in the list yet: a temporary clip of the dropped span stands
    // for it while the room is tested.
    TimelineEvent* dropped = nullptr;
    if (GalleryDragInProgress()) {
      if (FindTrackHead(doc->eventList, d.TargetTrackNumber) == nullptr) {
        AfxMessageBox("wrong in OnMouse 5", MB_OK);
        return false;
      }
      TimelineEvent* droppedEnd = nullptr;
      if (NewEvent(nullptr, nullptr, &dropped) == 0) return true;
      if (NewTrackEvent(dropped, &droppedEnd) == 0) {
        FreeEvent(dropped);
        return true;
      }
      dropped->kind = kEventClipStart;
      dropped->time = d.DragEarliest;
      dropped->trackType = d.TargetTrackKind;
      dropped->trackNumber = static_cast<std::int8_t>(d.TargetTrackNumber);
      droppedEnd->kind = kEventClipEnd;
      droppedEnd->time = d.DragLatest;
      droppedEnd->trackType = d.TargetTrackKind;
      droppedEnd->trackNumber = dropped->trackNumber;
      InvalidateSelectionMarks(view);
      doc->ClearSelection();
      if (SelectedClip* entry = NewSelectedClip(dropped)) {
        entry->markState = 0;
        doc->AddSelectedClip(entry);
      }
    }
    d.SnapApplied = 0;
    int pixels = 0;
    std::int32_t time = 0;
    if ((doc->snapToClipEdge != 0 || FrameScale(doc)) && SnapClipToEdges(view, direction, &pixels, &time) != 0) {
      ApplySnap(view, doc, pixels, time);
    }
    if ((doc->snapToIndex != 0 || FrameScale(doc)) && SnapSelectionToIndexMarks(view, direction, &pixels, &time) != 0) {
      ApplySnap(view, doc, pixels, time);
    }
    d.SpansAdjacent = 0;
    d.MoveOverlaps = 0;
    for (const SelectedClip* e = doc->selection; e != nullptr && d.SpansAdjacent == 0 && d.MoveOverlaps == 0;
         e = e->next) {
      if (e->clip == nullptr) continue;
      std::int32_t start = e->startTime;
      std::int32_t end = e->endTime;
      if (start < 0) {
        end -= start;
        start = 0;
      } else if (end > doc->duration) {
        end = doc->duration;
      }
      const char kind = d.TrackChanged != 0 ? d.TargetTrackKind : e->clip->trackType;
      const int number = d.TrackChanged != 0 ? d.TargetTrackNumber : e->clip->trackNumber;
      TimelineEvent* first = nullptr;
      TimelineEvent* second = nullptr;
      if (FindAdjacentPair(view, kind, number, start, end, &first, &second) != 0) {
        d.SpansAdjacent = 1;
        d.ClipBefore = first;
        d.ClipAfter = second;
      } else if (FindTrackOverlap(view, kind, number, start, end, &first, &second) != kTrackFree) {
        d.MoveOverlaps = 1;
      }
    }
    if (dropped != nullptr) {
      doc->ClearSelection();
      FreeClipEvents(dropped);
      doc->selectedCount = 1;
    }
  }
  DrawDragOutline(view);
  if (d.SpansAdjacent != 0) {
    SetViewCursor(view, kAdjacentCursor);
  } else if (d.MoveOverlaps != 0) {
    SetViewCursor(view, kOverlapCursor);
  } else if (doc->selectedCount == 1) {
    SetViewCursor(view, kMoveCursor);
  }
  return true;
}

// The length in ms of a gallery clip by its file's kind, from its header; 1000 for anything
// else or a header without a usable divisor.
std::int32_t GalleryClipLengthMs(const GalleryEntry* entry) {
  constexpr std::int32_t kDefault = 1000;
  std::string path;
  if (GetEntryPath(entry, &path) == 0) return kDefault;
  const std::string ext = PathExtension(path);
  std::int64_t ms = kDefault;
  if (IsVideoFile(ext)) {
    if (entry->mediaHeaderSize != sizeof(VideoFileHeader)) return kDefault;
    const auto* h = static_cast<const VideoFileHeader*>(entry->mediaHeader);
    if (h->video.rate == 0) return kDefault;
    ms = static_cast<std::int64_t>(static_cast<double>(h->video.length) * h->video.scale / h->video.rate * 1000);
  } else if (IsAudioFile(ext)) {
    if (entry->mediaHeaderSize != sizeof(WaveFileHeader)) return kDefault;
    const auto* h = static_cast<const WaveFileHeader*>(entry->mediaHeader);
    if (h->format.nAvgBytesPerSec == 0) return kDefault;
    ms = static_cast<std::int64_t>(static_cast<double>(h->dataSize) / h->format.nAvgBytesPerSec * 1000);
  } else if (entry->mediaHeaderSize == sizeof(ImageSequenceHeader)) {
    const auto* h = static_cast<const ImageSequenceHeader*>(entry->mediaHeader);
    if (h->framesPerSecond == 0) return kDefault;
    ms = static_cast<std::int64_t>(static_cast<double>(h->frameCount) / h->framesPerSecond * 1000);
  }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, INT32_MAX));
}

// A clip dragged in from a gallery becomes a clip move on the first visible track of its kind.
// False when the move must end (a track that should exist is missing).
bool EnterGalleryDrop(CTLEView* view, CTestDoc* doc, POINT point) {
  const GalleryDragSource* source = CurrentGalleryDragSource();
  const GalleryEntry* entry = source != nullptr ? source->DraggedClip() : nullptr;
  if (entry == nullptr) return true;
  TimelineDragData& d = view->drag;
  view->SetCapture();
  view->drags.GalleryDrop = 1;
  doc->selectedCount = 1;
  std::int32_t t = std::max<std::int32_t>(0, static_cast<std::int32_t>(doc->XToTime(point.x + doc->scrollOffset)));
  LONG dropX = point.x;
  if (FrameScale(doc) && doc->ticksPerUnit != 0) {
    const double tickMs = doc->UnitLengthMs() / doc->ticksPerUnit;
    const double tickPx = static_cast<double>(doc->unitWidth) / doc->ticksPerUnit;
    const auto tick = static_cast<std::int64_t>(std::floor(t / tickMs + 0.5));
    t = static_cast<std::int32_t>(tick * tickMs);
    dropX = static_cast<LONG>(TrackAreaLeft(doc) - doc->scrollOffset + tick * tickPx);
  }
  const std::int32_t length = GalleryClipLengthMs(entry);
  d.DropLength = length;
  d.DragEarliest = t;
  d.DragLatest = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(t) + length, INT32_MAX));
  view->drags.ClipMoveDrag = 1;
  const char kind = entry->mediaType == 301 || entry->mediaType == 302 ? kTrackAudio : kTrackVideo;
  d.TargetTrackKind = kind;
  d.TargetTrackNumber = static_cast<std::int16_t>(FirstVisibleTrackOfType(kind, view));
  RECT client;
  view->GetClientRect(&client);
  const LONG top = TrackYOffset(doc, d.TargetTrackNumber - 1) + TrackAreaTop(doc) - view->vPixelOffset;
  if (d.TargetTrackNumber == 0 || top < client.top || top >= client.bottom) {
    view->drags.ClipMoveDrag = 0;
    return true;
  }
  const TimelineEvent* head = FindTrackHead(doc->eventList, d.TargetTrackNumber);
  d.DragRect.left = Word16(dropX);
  d.DragRect.right = Word16(std::min<LONG>(dropX + TimeToPixels(doc, length), 32767));
  d.DragRect.top = Word16(top);
  d.DragRect.bottom = Word16(top + (RowHeight(doc) + 1) * (1 + (head != nullptr ? TrackSubRows(head) : 0)));
  if (head == nullptr) {
    AfxMessageBox("wrong in OnMouse 2", MB_OK);
    return false;
  }
  d.GrabbedClipStart = d.DragEarliest;
  d.GrabOffset[0] = 0;
  d.GrabOffset[1] = Word16(top - point.y);
  // The outline is drawn for the first time by this move.
  d.FirstFeedback = 0;
  return true;
}

// A clip dragged past the view's edges scrolls the view from its timer; back inside it stops.
void UpdateAutoScroll(CTLEView* view, CTestDoc* doc, const MoveGeometry& g, POINT point, bool buttonDown) {
  if (!buttonDown || view->drags.ClipMoveDrag == 0) return;
  const LONG rightEdge = g.client.right - GetSystemMetrics(SM_CXVSCROLL);
  if (doc->dragOutside == 0) {
    if (GalleryDragInProgress() || OtherView(view) != nullptr) return;
    if (point.x >= g.left && point.x <= rightEdge) return;
    doc->dragOutside = 1;
    view->AutoScrollTicks = 0;
    if (point.x < g.left + g.client.left) {
      view->AutoScrollDirection = -1;
    } else if (point.x > rightEdge) {
      view->AutoScrollDirection = 1;
    }
    return;
  }
  if (point.x <= g.left || point.x >= rightEdge) return;
  doc->dragOutside = 0;
  view->AutoScrollDirection = 0;
  if (SelectedClip* first = doc->selection) {
    first->startTime = view->drag.DragEarliest;
    first->endTime = view->drag.DragLatest;
  }
  if (view->drag.SplitPartnerDrag != 0) {
    const std::int64_t middle = (static_cast<std::int64_t>(view->drag.DragEarliest) + view->drag.DragLatest) / 2;
    view->drag.SplitMiddleX = doc->TimeToX(static_cast<LONG>(middle));
  }
}

}  // namespace

void CTLEView::OnMouseMove(UINT flags, POINT point) {
  CTestDoc* doc = GetDocument();
  if (doc == nullptr) {
    CView::OnMouseMove(flags, point);
    return;
  }
  if (tools.ZoomTool != 0 || tools.LockTrackTool != 0) return;
  const MoveGeometry g = GeometryOf(this, doc);
  GetRegionTipText(this, point);

  const bool buttonDown = (flags & MK_LBUTTON) != 0;
  const bool inRuler = point.x > g.left && point.x < g.right && point.y >= g.rulerTop && point.y < g.rulerBottom;
  if (inRuler && !buttonDown && doc->previewRangeOn == 0) {
    const LONG markX = doc->TimeToX(doc->currentTime);
    if (std::abs(markX - point.x) < 3) SetViewCursor(this, kRulerCursor);
  }
  if (inRuler && buttonDown && drags.ClipMoveDrag == 0) {
    if (drags.TimeMarkerDrag != 0) {
      SetViewCursor(this, kRulerCursor);
      ToggleRulerLine(this, g, drag.TimeMarkerX, RGB(255, 0, 0));
      const LONG maxX = static_cast<LONG>(
          std::min<std::int64_t>(32767, static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset + 1));
      drag.TimeMarkerX = static_cast<std::int16_t>(std::clamp<LONG>(point.x, g.left + 1, std::max(g.left + 1, maxX)));
      ToggleRulerLine(this, g, drag.TimeMarkerX, RGB(255, 0, 0));
      return;
    }
    if (drags.RangeSelectDrag != 0) {
      SetViewCursor(this, kRulerCursor);
      const std::int16_t x = static_cast<std::int16_t>(std::clamp<LONG>(point.x, -32768, 32767));
      drag.BandRect.left = std::min(drag.BandX, x);
      drag.BandRect.right = std::max(drag.BandX, x);
      DrawBandFeedback(this);
      drag.BandX = x;
      return;
    }
  }
  if (tools.GapTool != 0 && drags.ClipMoveDrag == 0) {
    SetViewCursor(this, kGapCursor);
    if (drag.FirstFeedback != 0) {
      drag.FirstFeedback = 0;
    } else {
      ToggleRulerLine(this, g, doc->gapTime, RGB(0, 0, 255));
    }
    ToggleRulerLine(this, g, point.x, RGB(0, 0, 255));
    doc->gapTime = point.x;
    return;
  }
  if (drags.GapDrag != 0 && buttonDown && drags.ClipMoveDrag == 0 && point.x > g.left && point.x < g.right) {
    DragGap(this, doc, g, point);
    return;
  }
  // Any later step concerns this view: it becomes the current one, and dragged entries lose
  // their crawling frames.
  App().currentTimelineView = this;
  for (SelectedClip* s = doc->selection; s != nullptr; s = s->next)
    if (s->markState != 0) s->markState = -1;

  const bool inTimeArea = point.x > g.left && point.x < g.right;
  int direction = 1;
  const bool inTrackArea = inTimeArea && point.y >= g.rulerBottom && point.y < g.trackBottom;
  if (drags.ScaleThumbDrag != 0 && buttonDown) {
    MoveScaleThumb(this, doc, g, point);
  } else if (drags.SnapshotDrag != 0 && buttonDown && inTimeArea) {
    MoveSnapshotMark(this, doc, g, point);
  } else if ((drags.IntermediateStartDrag != 0 || drags.IntermediateEndDrag != 0 || drags.IntermediateMoveDrag != 0) &&
             buttonDown && inTimeArea) {
    DragIntermediateRange(this, doc, g, point);
  } else if (drags.IndexMarkDrag != 0 && buttonDown) {
    if (DragIndexMark(this, doc, g, point)) return;
  } else if (tools.ClipIndexTool != 0) {
    ClipIndexHover(this, doc, point);
  } else if ((drags.MovieStartDrag != 0 || drags.MovieEndDrag != 0 || drags.MovieMoveDrag != 0) && buttonDown &&
             inTimeArea) {
    SetViewCursor(this, kMovieRangeCursor);
    if (drags.MovieStartDrag != 0) {
      DragMovieStart(this, doc, g, point);
    } else if (drags.MovieEndDrag != 0) {
      DragMovieEnd(this, doc, g, point);
    } else {
      DragMovieRange(this, doc, g, point);
    }
  } else if (tools.IntermediateMovieTool != 0 && !buttonDown && IntermediateToolHover(this, doc, point)) {
    // the intermediate cursor is set
  } else if (drags.IntermediateClipDrag != 0 && buttonDown) {
    SetViewCursor(this, kIntermediateCursor);
    DragIntermediateClip(this, doc, point);
  } else if (GalleryDragInProgress() && drags.ClipMoveDrag == 0 && inTrackArea) {
    if (!EnterGalleryDrop(this, doc, point)) return;
  } else if (drags.ClipMoveDrag == 0 && tools.RazorTool == 0 && tools.ClipIndexTool == 0 && !buttonDown &&
             VolumeLineHover(this, g, point)) {
    // the volume cursor is set
  } else if ((drags.EnvelopePointDrag[0] != 0 || drags.EnvelopePointDrag[1] != 0) && buttonDown &&
             drag.EnvelopeClip != nullptr && drag.EnvelopePoint != nullptr &&
             drag.EnvelopeRowRect.top == drag.EnvelopeRowTop && drag.EnvelopeRowRect.bottom == drag.EnvelopeRowBottom) {
    DragVolumePoint(this, point);
  } else if (tools.PasteTool != 0 && drags.ClipMoveDrag == 0 && !buttonDown && inTrackArea) {
    PasteHover(this, doc, point);
  } else if (drags.ClipMoveDrag == 0 && tools.RazorTool == 0 && tools.ClipIndexTool == 0 && !buttonDown &&
             TrimHover(this, doc, point)) {
    // the edge's cursor is set
  } else if (tools.RazorTool != 0 && drags.ClipMoveDrag == 0 && tools.ClipIndexTool == 0 && !buttonDown) {
    RazorHover(this, doc, point);
  } else if (drags.ClipMoveDrag == 0 && buttonDown &&
             (drags.SpeedInDrag != 0 || drags.SpeedOutDrag != 0 || drags.TrimInDrag != 0 || drags.TrimOutDrag != 0)) {
    DragEdge(this, doc, point);
  } else if (drags.ClipMoveDrag != 0 && buttonDown && doc->dragOutside == 0) {
    direction = point.x + drag.GrabOffset[0] < drag.DragRect.left ? -1 : 1;
    if (!MoveClips(this, doc, g, point)) return;
  }
  if (buttonDown && drags.ClipMoveDrag != 0 && doc->dragOutside == 0 && !TestRoom(this, doc, direction)) return;
  UpdateAutoScroll(this, doc, g, point, buttonDown);
  CView::OnMouseMove(flags, point);
}
