// The timeline view's mouse moves: the status text of the region under the cursor, the hover
// cursors, and the feedback of the drags the press started.
#include <algorithm>
#include <cstdio>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/gallery_drag.h"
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
#include "timeline/draw/drag_feedback.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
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
constexpr COLORREF kMovieRangeColor = RGB(255, 255, 0);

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

// Copies a bitmap of the view's to the point.
void BlitBitmap(CDC* dc, int x, int y, const CBitmap& bitmap) {
  if (bitmap.GetSafeHandle() == 0) return;
  const SIZE size = bitmap.GetSize();
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  CBitmap* old = memory.SelectObject(const_cast<CBitmap*>(&bitmap));
  dc->BitBlt(x, y, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(old);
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

// A movie range mark moved along the third bar: the strip it uncovered gets the colour of what
// lies there, the mark's bitmap goes to its new place and its line follows down the tracks.
void MoveMovieMark(CTLEView* view, const CTestDoc* doc, const MoveGeometry& g, const SmallRect& old, bool startMark) {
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
      brush.CreateSolidBrush(kMovieRangeColor);
      CBrush* oldBrush = dc->SelectObject(&brush);
      dc->PatBlt(from, old.top, to - from, old.bottom - old.top, PATCOPY);
      dc->SelectObject(oldBrush);
    } else {
      dc->PatBlt(from, old.top, to - from, old.bottom - old.top, WHITENESS);
    }
  }
  BlitBitmap(dc, d.DragRect.left, d.DragRect.top, view->bitmaps[startMark ? kBmpPlayIn : kBmpPlayOut]);
  const LONG oldX = startMark ? old.left : old.right - 1;
  const LONG newX = startMark ? d.DragRect.left : d.DragRect.right - 1;
  const LONG top = doc->margin + 3 * doc->barHeight;
  if (d.FirstFeedback != 0) {
    d.FirstFeedback = 0;
  } else {
    InvertLine(dc, oldX, top, g.lineBottom);
  }
  InvertLine(dc, newX, top, g.lineBottom);
  view->ReleaseDC(dc);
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
  // Any later step concerns this view: it becomes the current one, and dragged entries lose
  // their crawling frames.
  App().currentTimelineView = this;
  for (SelectedClip* s = doc->selection; s != nullptr; s = s->next)
    if (s->markState != 0) s->markState = -1;

  const bool inTimeArea = point.x > g.left && point.x < g.right;
  if (drags.ScaleThumbDrag != 0 && buttonDown) {
    MoveScaleThumb(this, doc, g, point);
  } else if (drags.SnapshotDrag != 0 && buttonDown && inTimeArea) {
    MoveSnapshotMark(this, doc, g, point);
  } else if ((drags.MovieStartDrag != 0 || drags.MovieEndDrag != 0) && buttonDown && inTimeArea) {
    SetViewCursor(this, kMovieRangeCursor);
    if (drags.MovieStartDrag != 0) {
      DragMovieStart(this, doc, g, point);
    } else {
      DragMovieEnd(this, doc, g, point);
    }
  } else if (drags.IntermediateClipDrag != 0 && buttonDown) {
    SetViewCursor(this, kIntermediateCursor);
    DragIntermediateClip(this, doc, point);
  } else if ((drags.EnvelopePointDrag[0] != 0 || drags.EnvelopePointDrag[1] != 0) && buttonDown &&
             drag.EnvelopeClip != nullptr && drag.EnvelopePoint != nullptr &&
             drag.EnvelopeRowRect.top == drag.EnvelopeRowTop && drag.EnvelopeRowRect.bottom == drag.EnvelopeRowBottom) {
    DragVolumePoint(this, point);
  } else if (drags.ClipMoveDrag == 0 && tools.RazorTool == 0 && tools.ClipIndexTool == 0 && !buttonDown &&
             TrimHover(this, doc, point)) {
    // the edge's cursor is set
  } else if (tools.RazorTool != 0 && drags.ClipMoveDrag == 0 && tools.ClipIndexTool == 0 && !buttonDown) {
    RazorHover(this, doc, point);
  } else if (drags.ClipMoveDrag == 0 && buttonDown &&
             (drags.SpeedInDrag != 0 || drags.SpeedOutDrag != 0 || drags.TrimInDrag != 0 || drags.TrimOutDrag != 0)) {
    DragEdge(this, doc, point);
  }
  UpdateAutoScroll(this, doc, g, point, buttonDown);
  CView::OnMouseMove(flags, point);
}
