// The timeline view's mouse moves: the status text of the region under the cursor, the hover
// cursors, and the feedback of the drags the press started.
#include <algorithm>

#include "model/app_state.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "platform/framework/cursors.h"
#include "platform/framework/messages.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "timeline/draw/drag_feedback.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/ui/time_tips.h"

namespace {

constexpr UINT kRulerCursor = 182;

// Where the handler looks: the track area's left end, the right end of what is drawn, the
// ruler band and the bottom of the track rows on the view.
struct MoveGeometry {
  LONG left = 0;
  LONG right = 0;
  LONG rulerTop = 0;
  LONG rulerBottom = 0;
  LONG trackBottom = 0;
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
  return g;
}

void SetViewCursor(CTLEView* view, UINT id) {
  if (HCURSOR c = view->Cursor(id)) SetCursor(c);
}

// The current-time line of a time-marker drag, drawn in an inverting pen.
void ToggleTimeMarkerLine(CTLEView* view, const MoveGeometry& g, LONG x) {
  CDC* dc = view->GetDC();
  if (dc == nullptr) return;
  CPen red;
  red.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  CPen* oldPen = dc->SelectObject(&red);
  const int oldRop = dc->SetROP2(R2_NOTXORPEN);
  dc->MoveTo(x, g.rulerTop);
  dc->LineTo(x, g.trackBottom);
  dc->SetROP2(oldRop);
  dc->SelectObject(oldPen);
  view->ReleaseDC(dc);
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
      ToggleTimeMarkerLine(this, g, drag.TimeMarkerX);
      const LONG maxX = static_cast<LONG>(
          std::min<std::int64_t>(32767, static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset + 1));
      drag.TimeMarkerX = static_cast<std::int16_t>(std::clamp<LONG>(point.x, g.left + 1, std::max(g.left + 1, maxX)));
      ToggleTimeMarkerLine(this, g, drag.TimeMarkerX);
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
  // Any later step concerns this view: it becomes the current one, and dragged entries lose
  // their crawling frames.
  App().currentTimelineView = this;
  for (SelectedClip* s = doc->selection; s != nullptr; s = s->next)
    if (s->markState != 0) s->markState = -1;
  CView::OnMouseMove(flags, point);
}
