/*
 * Paints the temporary marks of a mouse drag over a timeline that is already on screen, and the
 * volume line that the normal paint shares with them. The drag routines open a FeedbackDC, which
 * confines drawing to one client rectangle, and take what to draw from the view's drag flags and
 * stored rectangles. Marks made by inversion vanish only when drawn again with the same data, so a
 * caller must repeat the call before it changes those rectangles. The trim band and the grey line
 * of a split partner overwrite pixels instead.
 */
#include "timeline/draw/drag_feedback.h"

#include <algorithm>
#include <cstdint>

#include "model/event_store.h"
#include "model/gallery_drag.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/track_operations.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr COLORREF kAudioBody = RGB(201, 254, 238);
constexpr COLORREF kVideoBody = RGB(254, 253, 221);
constexpr COLORREF kFxBody = RGB(184, 254, 210);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGapYellow = RGB(255, 255, 0);
constexpr COLORREF kPartnerGrey = RGB(192, 192, 192);
// Keeps handle coordinates inside the signed 16-bit range even after the 3 pixel radius is added
// or taken away.
constexpr int kPixelLimit = 32760;

// The top of the line feedback: the ruler's top.
int LinesTop(const CTestDoc* doc) { return doc->margin + 3 * doc->barHeight; }
int TracksBottom(const CTLEView* view) {
  const CTestDoc* doc = const_cast<CTLEView*>(view)->GetDocument();
  return TrackAreaTop(doc) - view->vPixelOffset + GetTracksHeight(view);
}
int TimelineRightEnd(const CTestDoc* doc) { return static_cast<int>(doc->timelineWidth - doc->scrollOffset); }

// Stays an empty rectangle while the view has no window.
RECT ClientOf(const CTLEView* view) {
  RECT r{0, 0, 0, 0};
  if (view->IsCreated()) view->GetClientRect(&r);
  return r;
}

// The view's own device context with a clip region, both released on leaving.
class FeedbackDC {
 public:
  // The region is in client coordinates. Without a window dc_ stays null, so callers test get()
  // before they draw.
  FeedbackDC(CTLEView* view, int left, int top, int right, int bottom)
      : view_(view), dc_(view->IsCreated() ? view->GetDC() : nullptr) {
    if (dc_ == nullptr) return;
    region_.CreateRectRgn(left, top, right, bottom);
    dc_->SelectClipRgn(&region_);
  }
  // The region is deselected before the context goes back; region_ itself is destroyed only after
  // this body has run.
  ~FeedbackDC() {
    if (dc_ == nullptr) return;
    dc_->SelectClipRgn(static_cast<CRgn*>(nullptr));
    view_->ReleaseDC(dc_);
  }
  // A copy would release the same device context twice.
  FeedbackDC(const FeedbackDC&) = delete;
  FeedbackDC& operator=(const FeedbackDC&) = delete;
  CDC* get() const { return dc_; }

 private:
  CTLEView* view_;
  CDC* dc_;
  CRgn region_;
};

// An inverted rectangle kept right of the header column and left of the timeline's end.
void InvertOutline(CDC* dc, SmallRect r, int rightEnd) {
  // Column 71 is the first one right of the headers, matching the x > 70 tests below. A rectangle
  // from 40 to 200 with the timeline ending at 150 is drawn from 71 to 150.
  const int left = std::max<int>(r.left, 71);
  const int right = std::min<int>(r.right, rightEnd);
  if (right > left) dc->Rectangle(left, r.top, right, r.bottom);
}

// LineTo leaves out its end point, so the line covers top to bottom - 1.
void VerticalLine(CDC* dc, int x, int top, int bottom) {
  dc->MoveTo(x, top);
  dc->LineTo(x, bottom);
}

bool AtRowEdge(int y, int edge) { return y == edge; }

// The edit line of one row; `limits` gives the row's top and bottom for the flat-line tests
// and the handles' vertical extent.
void DrawEnvelope(CDC* dc, CTLEView* view, TimelineEvent* clip, int row, const RECT& limits) {
  for (const VolumePoint* p = clip->leftVolume; p != nullptr && p->next != nullptr; p = p->next) {
    const VolumePoint* q = p->next;
    // Segments that run along the row's upper or lower border, or straight up at the source's
    // start or end, are left out together with the handle of their second point.
    if ((p->level == 20000 && q->level == 20000) || (p->level == 0 && q->level == 0) ||
        (p->position == 10000 && q->position == 10000) || (p->position == 0 && q->position == 0)) {
      continue;
    }
    POINT a{};
    POINT b{};
    // A failed transform depends on the clip and row, not on the point, so the other points would
    // fail as well.
    if (tle_TransForm(&a, clip, p, row, view) == 0 || tle_TransForm(&b, clip, q, row, view) == 0) return;
    // A segment at level 10000 throughout lies on the middle of the row and gets no line, but its
    // handle below is still drawn.
    const bool flat = p->level == 10000 && q->level == 10000;
    const bool onTop = AtRowEdge(a.y, limits.top) && AtRowEdge(b.y, limits.top);
    const bool onBottom = AtRowEdge(a.y, limits.bottom - 1) && AtRowEdge(b.y, limits.bottom - 1);
    if (!flat && !onTop && !onBottom) {
      dc->MoveTo(a);
      dc->LineTo(b);
    }
    // A handle belongs to the segment that ends at it, so a point shared by two segments is
    // inverted once. With R2_NOT a second ellipse would erase the first.
    if (q->position != 0 && q->position != 10000 && q->level != 0 && q->level != 20000) {
      const auto cx = [](LONG x) { return std::clamp<LONG>(x, -kPixelLimit, kPixelLimit); };
      const auto cy = [&](LONG y) { return std::clamp<LONG>(y, limits.top, limits.bottom); };
      dc->Ellipse(cx(b.x - 3), cy(b.y - 3), cx(b.x + 3), cy(b.y + 3));
    }
  }
}

// Any row value other than kFirstAudioRow is taken as the second row.
int EnvelopeRow(const TimelineEvent* clip, int row, RECT* rect, const CTLEView* view) {
  return row == kFirstAudioRow ? EditLineRowRect(clip, rect, view) : EditLineSecondRowRect(clip, rect, view);
}

}  // namespace

COLORREF ClipKindColor(char trackType) {
  switch (trackType) {
    case kTrackAudio: return kAudioBody;
    case kTrackVideo: return kVideoBody;
    case kTrackTransition: return kFxBody;
    default: return kWhite;
  }
}

void DispAudioEditLine(CDC* dc, CTLEView* view, TimelineEvent* clip, int row) {
  CTestDoc* doc = view->GetDocument();
  if (FindTrackHead(doc->eventList, clip->trackNumber) == nullptr) {
    ReportAfterPaint(view, "wrong in DispAudioEditLine");
    return;
  }
  RECT rect{};
  if (clip->leftVolume == nullptr || EnvelopeRow(clip, row, &rect, view) == 0) return;
  // Saving the context lets one RestoreDC bring back both the painter's clip region and its
  // drawing mode.
  const int saved = dc->SaveDC();
  // Intersecting narrows the clip the painter has already set instead of replacing it, so nothing
  // outside the area being painted is inverted.
  dc->IntersectClipRect(std::max<LONG>(rect.left, TrackAreaLeft(doc)), rect.top,
                        std::min<LONG>(rect.right, TimelineRightEnd(doc)), rect.bottom);
  dc->SetROP2(R2_NOT);
  DrawEnvelope(dc, view, clip, row, rect);
  dc->RestoreDC(saved);
}

void DrawEditLineDrag(CTLEView* view, int row, TimelineEvent* clip) {
  RECT rect{};
  if (clip == nullptr || clip->leftVolume == nullptr || EnvelopeRow(clip, row, &rect, view) == 0) return;
  const CTestDoc* doc = view->GetDocument();
  FeedbackDC dc(view, std::max<LONG>(rect.left, 71), rect.top, std::min<LONG>(rect.right, TimelineRightEnd(doc)),
                rect.bottom);
  if (dc.get() == nullptr) return;
  // The clip region above follows the clip's present rectangle, while the flat-line tests and
  // handles use the rectangle stored for the dragged row.
  const SmallRect& stored = view->drag.EnvelopeRowRect;
  const RECT limits{stored.left, stored.top, stored.right, stored.bottom};
  const int oldRop = dc.get()->SetROP2(R2_NOT);
  DrawEnvelope(dc.get(), view, clip, row, limits);
  dc.get()->SetROP2(oldRop);
}

void DrawDragOutline(CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  const RECT client = ClientOf(view);
  // The region starts at the ruler's top because the range lines cross the ruler as well as the
  // tracks.
  FeedbackDC holder(view, 71, LinesTop(doc), client.right, client.bottom);
  CDC* dc = holder.get();
  if (dc == nullptr) return;
  const int oldRop = dc->SetROP2(R2_NOT);
  const int rightEnd = TimelineRightEnd(doc);
  const TimelineDrags& d = view->drags;
  TimelineDragData& data = view->drag;
  const GalleryDragSource* gallery = CurrentGalleryDragSource();
  const bool galleryDrag = gallery != nullptr && gallery->IsDragArmed();
  // A gap drag has its own outlines below, one for each selected clip; otherwise a single DragRect
  // stands for what is dragged.
  if (galleryDrag || (d.ClipMoveDrag != 0 && d.GapDrag == 0)) InvertOutline(dc, data.DragRect, rightEnd);
  if (d.GapDrag != 0) {
    for (const SelectedClip* e = doc->selection; e != nullptr; e = e->next) InvertOutline(dc, e->rect, rightEnd);
  }
  const int top = LinesTop(doc);
  const int bottom = TracksBottom(view);
  const auto done = [&] { dc->SetROP2(oldRop); };
  // With a selection present, the call that finds FirstFeedback set stops after the outlines and
  // clears the flag. The lines start with the following call.
  if (doc->selection != nullptr && data.FirstFeedback != 0) {
    data.FirstFeedback = 0;
    return done();
  }
  if (d.GapDrag != 0) return done();

  const auto rangeLine = [&](int x) {
    if (x > 70 && x < rightEnd) VerticalLine(dc, x, top, bottom);
  };
  rangeLine(data.DragRect.left);
  // At zero width both edges share one column, and inverting it twice would make the line
  // disappear.
  if (data.DragRect.right - data.DragRect.left >= 1) rangeLine(data.DragRect.right);

  if (data.SplitPartnerDrag != 0 && doc->selection != nullptr) {
    const TimelineEvent* c = doc->selection->clip;
    const TimelineEvent* p = c != nullptr ? FindSplitPartner(c, view) : nullptr;
    if (p != nullptr) {
      const TimelineEvent* cEnd = ClipEndOf(c);
      const std::int64_t cSpeed = c->speed > 0 ? c->speed : 100;
      const std::int64_t pSpeed = p->speed > 0 ? p->speed : 100;
      const std::int64_t cEndTime = cEnd != nullptr ? cEnd->time : c->time;
      // Finds where the partner shows the source moment at the middle of this clip. With speeds of
      // 100, a clip at 4000 to 6000 with playIn 1000 has source time 2000 at its middle; a partner
      // at 9000 with playIn 500 reaches it at 9000 + 1000 + 1000 - 500 = 10500.
      const std::int64_t t = std::clamp<std::int64_t>(
          p->time + ((static_cast<std::int64_t>(c->time) + cEndTime) / 2 - c->time) +
              static_cast<std::int64_t>(c->playIn) * 100 / cSpeed - static_cast<std::int64_t>(p->playIn) * 100 / pSpeed,
          0, doc->duration);
      const int limit = std::min<int>(rightEnd, client.right);
      CPen dotted(PS_DOT, 1, kPartnerGrey);
      CPen* oldPen = dc->SelectObject(&dotted);
      const LONG x = doc->TimeToX(static_cast<LONG>(t));
      if (x > 70 && x < limit) {
        // This mode writes the grey itself, so a second drawing does not remove the line. The
        // strip around it is stored in EdgeFeedbackRect.
        dc->SetROP2(R2_COPYPEN);
        VerticalLine(dc, x, top, bottom);
        data.EdgeFeedbackRect = SmallRect{static_cast<std::int16_t>(x - 1), static_cast<std::int16_t>(top),
                                          static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(bottom)};
      }
      if (data.SplitMiddleX > 70 && data.SplitMiddleX < limit) {
        // In this mode drawing the same line twice restores the pixels.
        dc->SetROP2(R2_NOTXORPEN);
        VerticalLine(dc, data.SplitMiddleX, top, bottom);
      }
      // The pen must leave the context before its destructor deletes it at the end of this block.
      dc->SelectObject(oldPen);
    }
  }
  done();
}

void DrawTrimFeedback(CTLEView* view) {
  const CTestDoc* doc = view->GetDocument();
  const RECT client = ClientOf(view);
  FeedbackDC holder(view, TrackAreaLeft(doc), TrackAreaTop(doc), client.right, client.bottom);
  CDC* dc = holder.get();
  if (dc == nullptr) return;
  const TimelineDrags& d = view->drags;
  const TimelineDragData& data = view->drag;
  const COLORREF kind = data.EdgeClip != nullptr ? ClipKindColor(data.EdgeClip->trackType) : kWhite;
  COLORREF colour = kWhite;
  // Picks white where the clip shrank and its body colour where it grew. An end edge going from
  // 300 to 280 gives white, from 300 to 320 the body colour; a start edge works the other way
  // round. No movement gives white.
  if (d.TrimOutDrag != 0 || d.SpeedOutDrag != 0) {
    colour = data.FeedbackPrevX >= data.FeedbackX ? kWhite : kind;
  } else if (d.TrimInDrag != 0 || d.SpeedInDrag != 0) {
    colour = data.FeedbackPrevX <= data.FeedbackX ? kWhite : kind;
  }
  CBrush brush(colour);
  CBrush* oldBrush = dc->SelectObject(&brush);
  const SmallRect& r = data.EdgeFeedbackRect;
  // PATCOPY replaces the pixels, so drawing this band again does not bring the old ones back.
  dc->PatBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  dc->SelectObject(oldBrush);
}

void DrawBandFeedback(CTLEView* view) {
  const CTestDoc* doc = view->GetDocument();
  const RECT client = ClientOf(view);
  FeedbackDC holder(view, TrackAreaLeft(doc), LinesTop(doc), std::min<int>(client.right, TimelineRightEnd(doc)),
                    client.bottom);
  CDC* dc = holder.get();
  if (dc == nullptr) return;
  const SmallRect& r = view->drag.BandRect;
  if (view->drags.GapDrag != 0) {
    CBrush yellow(kGapYellow);
    CBrush* oldBrush = dc->SelectObject(&yellow);
    // XOR with yellow flips red and green and leaves blue alone: white turns blue, and a second
    // pass makes it white again.
    dc->PatBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT);
    dc->SelectObject(oldBrush);
  } else {
    dc->PatBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, DSTINVERT);
  }
}
