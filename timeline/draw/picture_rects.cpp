/*
 * Works out pixel rectangles for clip pictures and timeline marks and hands them to the view for
 * repainting; nothing is drawn here. A picture starts from a nominal size, its row is cut to the
 * visible track area, and the size is then fitted and centred in what remains. One query returns
 * that rectangle for a single clip, while two invalidation passes walk the document's event list
 * in time order. Both passes leave at once without a document or a created window, and the
 * clip-picture pass also rewrites the stored view rectangles of the clips it measures.
 */
#include "timeline/draw/picture_rects.h"

#include <algorithm>

#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/timeline_index.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/message_box.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

// The placeholder pictures of video-track clips at track sizes 1 to 3.
constexpr int kPlaceholderWidth = 60;
constexpr int kPlaceholderHeight = 45;

// False means the clip has no picture of its own: a transition whose icon is absent or empty, a
// clip on another kind of track, or a video-track clip that holds a movie range. The sizes count
// only when the result is true.
bool PictureSize(const CTestDoc* doc, const TimelineEvent* clip, int* pw, int* ph) {
  if (clip->trackType == kTrackTransition) {
    if (clip->iconBitmap == nullptr || clip->iconBitmap->GetSafeHandle() == 0) return false;
    const SIZE s = clip->iconBitmap->GetSize();
    *pw = s.cx;
    *ph = s.cy;
    return *pw > 0 && *ph > 0;
  }
  if (clip->trackType != kTrackVideo || clip->movieRange != nullptr) return false;
  const bool large = doc->trackSize == 0;
  *pw = large ? 120 : kPlaceholderWidth;
  *ph = large ? 90 : kPlaceholderHeight;
  return true;
}

// The area of a picture inside its row, cut to the track area of the client.
bool PictureArea(CTLEView* view, int left, int right, int top, int bottom, RECT* area) {
  const CTestDoc* doc = view->GetDocument();
  RECT client{0, 0, 0, 0};
  // Before the window exists the client stays 0 by 0, which pulls the right and bottom limits down
  // to 0.
  if (view->IsCreated()) view->GetClientRect(&client);
  area->left = std::max(left, TrackAreaLeft(doc));
  area->right = std::min<LONG>(right, client.right);
  area->top = std::max(top, TrackAreaTop(doc));
  area->bottom = std::min<LONG>(bottom, client.bottom);
  return area->right > area->left && area->bottom > area->top;
}

void InvalidateRange(CTLEView* view, LONG start, LONG end, int top, int bottom) {
  const CTestDoc* doc = view->GetDocument();
  RECT client{0, 0, 0, 0};
  view->GetClientRect(&client);
  // Both ends are held to 70 or more, so a range scrolled wholly off to the left collapses to zero
  // width.
  const LONG x1 = std::clamp<LONG>(doc->TimeToX(start), 70, 32767);
  const LONG x2 = std::clamp<LONG>(doc->TimeToX(end), 70, 32767);
  // The bar stops at the client's edge or at the scrolled end of the timeline, whichever comes
  // first; the difference is taken in 64 bits so it cannot overflow.
  const LONG limit = static_cast<LONG>(std::min<std::int64_t>(client.right, static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset));
  RECT r{x1, top, std::min(x2, limit), bottom};
  view->InvalidateRect(&r, TRUE);
}

}  // namespace

int GetClipPictureRect(const TimelineEvent* clip, RECT* rect, CTLEView* view) {
  const CTestDoc* doc = view->GetDocument();
  int pw = 0;
  int ph = 0;
  if (!PictureSize(doc, clip, &pw, &ph)) return 0;
  const SmallRect row = GetClipRect(clip, view);
  RECT area;
  if (!PictureArea(view, row.left, row.right, row.top + 2, row.bottom - 2, &area)) return 0;
  const int aw = area.right - area.left;
  const int ah = area.bottom - area.top;
  int w = 0;
  int h = 0;
  if (pw < aw && ph < ah) {
    if (clip->trackType == kTrackTransition) {
      w = pw;
      h = ph;
    } else {
      w = aw > doc->unitWidth ? doc->unitWidth : aw;
      h = w * 3 / 4;
    }
  } else if (const int g = ah * pw / ph; g < aw) {
    // The picture scaled to the full height is narrow enough: 60 x 45 in an area of 50 x 30
    // becomes 40 x 30.
    w = g;
    h = ah;
  } else {
    // At full height it would be too wide, so the width decides: 60 x 45 in 30 x 30 becomes 30 x
    // 22.
    w = aw;
    h = aw * ph / pw;
  }
  rect->left = area.left + (aw - w) / 2;
  rect->top = area.top + (ah - h) / 2;
  rect->right = rect->left + w;
  rect->bottom = rect->top + h;
  return 1;
}

void InvalidateMarksAndPictures(CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  if (doc == nullptr || !view->IsCreated()) return;
  RECT p = doc->previewRect;
  if (p.right > p.left && p.bottom > p.top) {
    // The preview rectangle is stored without the vertical scroll, so the offset comes off here.
    RECT r{p.left - 3, p.top - view->vPixelOffset - 1, p.right + 3, p.bottom - view->vPixelOffset + 1};
    view->InvalidateRect(&r, TRUE);
  }
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    RECT r;
    if (e->kind == kEventClipStart && GetClipPictureRect(e, &r, view)) {
      r.left -= 2;
      r.right += 2;
      view->InvalidateRect(&r, TRUE);
    }
  }
  for (const IntermediateMovieRange* m = doc->movieRanges; m != nullptr; m = m->next) InvalidateRange(view, m->start, m->end, 15, 25);
  for (const IndexEntry* i = doc->timelineIndex; i != nullptr; i = i->next) {
    const LONG x = std::clamp<LONG>(doc->TimeToX(i->time), 70, 32760);
    RECT r{x - 8, 35, x + 8, 52};
    view->InvalidateRect(&r, TRUE);
  }
  InvalidateRange(view, doc->playIn, doc->playOut, 25, 35);
}

void InvalidateClipPictures(CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  if (doc == nullptr || !view->IsCreated()) return;
  CDC* dc = view->GetDC();
  const int rh = RowHeight(doc);
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart) continue;
    if (e->trackType != kTrackTransition && !(e->trackType == kTrackVideo && e->movieRange == nullptr)) continue;
    int pw = 0;
    int ph = 0;
    // The filter above leaves just transitions able to fail here.
    if (!PictureSize(doc, e, &pw, &ph)) {
      if (e->trackType == kTrackTransition) ShowOncePerDocument(doc, "Error in loading transition icon");
      continue;
    }
    ComputeClipRectInView(doc, dc, e, nullptr, nullptr);
    const int top = TrackAreaTop(doc) + TrackYOffset(doc, e->trackNumber - 1) - view->vPixelOffset;
    // The row's scrolled position replaces the computed top and bottom; left and right stay as
    // computed.
    e->viewRect.top = static_cast<std::int16_t>(top);
    e->viewRect.bottom = static_cast<std::int16_t>(top + rh + 1);
    RECT area;
    if (!PictureArea(view, e->viewRect.left, e->viewRect.right, top + 2, top + rh - 1, &area)) continue;
    const int aw = area.right - area.left;
    const int ah = area.bottom - area.top;
    RECT r = area;
    // The nominal size is kept here, without the unit width that GetClipPictureRect uses. In the
    // other two cases one side shrinks and the other keeps the area's full extent.
    if (aw > pw && ah > ph) {
      r.left = area.left + (aw - pw) / 2;
      r.top = area.top + (ah - ph) / 2;
      r.right = r.left + pw;
      r.bottom = r.top + ph;
    } else if (const int g = ah * pw / ph; aw > g) {
      r.left = area.left + (aw - g) / 2;
      r.right = r.left + g;
    } else {
      const int h = aw * ph / pw;
      r.top = area.top + (ah - h) / 2;
      r.bottom = r.top + h;
    }
    view->InvalidateRect(&r, TRUE);
  }
  view->ReleaseDC(dc);
}
