// The view's 100 ms timer: the selection frames crawl, the selected clip's miniature plays in
// its row, and a clip dragged past an edge of the view scrolls the timeline.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/event_store.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/cursors.h"
#include "platform/framework/scroll_bars.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw_dib.h"
#include "platform/imagelib/imagelib.h"
#include "platform/vfw/avifile.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "timeline/draw/drag_feedback.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/picture_rects.h"
#include "timeline/draw/sequence_frames.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"

namespace {

// Each tick runs through OnTimer, which ends early if the time scale gives no positive unit length
// or the frames cannot be drawn. Otherwise it advances the miniature by one frame and, on every
// second tick of a drag outside the view, scrolls and moves the dragged span. Crawling frames and
// drag scrolling exclude each other through dragOutside. The steps share state kept in the view
// and document between ticks: the pattern phase, the preview frame, the drag data and two failure
// flags that stop message boxes from piling up.
constexpr int kTrackLeft = 70;

// A box of the timer: while it is open further ticks do nothing, and the same failure is not
// shown again until a tick gets through.
void TimerFailure(CTLEView* view, const char* text) {
  if (view->timerFailureShown != 0) return;
  view->timerFailureShown = 1;
  // A message box runs its own message loop, so timer messages still arrive while it is up;
  // OnTimer tests this flag to ignore them.
  view->timerBoxOpen = 1;
  AfxMessageBox(text, MB_OK);
  view->timerBoxOpen = 0;
}

// The x of a time for the visibility test of the crawling frames.
LONG FrameX(const CTestDoc* doc, std::int32_t time, double unitTime) {
  // Callers must pass a unitTime above zero; OnTimer checks this before any drawing starts.
  const double x = static_cast<double>(time - doc->viewOrigin) * doc->unitWidth / unitTime;
  return kTrackLeft + static_cast<LONG>(std::trunc(x)) - doc->scrollOffset;
}

// Draws the frames of the selected clips; false when the tick must end (after its message).
bool CrawlSelectionFrames(CTLEView* view, CTestDoc* doc, double unitTime) {
  RECT client;
  view->GetClientRect(&client);
  RECT area;
  GetTimelineRect(view, &area);
  area.left = kTrackLeft + 1;
  area.top = TrackAreaTop(doc);
  CDC* dc = view->GetDC();
  dc->IntersectClipRect(&area);
  CBrush pattern(&view->bitmaps[kBmpSelectionPattern]);
  // Moving the brush origin between 0 and 4 on alternate ticks makes the pattern appear to crawl.
  // The origin is set before the brush is selected, because it takes effect on selection.
  dc->SetBrushOrg(view->blinkPhase == 1 ? 4 : 0, 0);
  CBrush* old = dc->SelectObject(&pattern);
  view->blinkPhase = static_cast<std::int16_t>(view->blinkPhase == 1 ? 0 : 1);
  bool ok = true;
  const LONG rightLimit = std::min<LONG>(client.right, doc->timelineWidth - doc->scrollOffset);
  for (SelectedClip* e = doc->selection; e != nullptr; e = e->next) {
    if (e->markState == 0 || e->clip == nullptr) continue;
    const TimelineEvent* end = ClipEndOf(e->clip);
    const LONG startX = FrameX(doc, e->clip->time, unitTime);
    // A clip without an end event is treated as a single point at its start time.
    const LONG endX = FrameX(doc, end != nullptr ? end->time : e->clip->time, unitTime);
    if (endX < kTrackLeft || startX > rightLimit) continue;
    if (doc->eventList == nullptr) {
      ok = false;
      break;
    }
    const TimelineEvent* head = FindTrackHead(doc->eventList, e->clip->trackNumber);
    if (head == nullptr) {
      ok = false;
      break;
    }
    const SmallRect r = GetClipRect(e->clip, view);
    const int L = r.left;
    const int T = r.top;
    const int R = r.right;
    // The frame's bottom is extended over the sub-rows of the clip's track, which is why the track
    // head is needed.
    const int B = r.bottom + (RowHeight(doc) + 1) * TrackSubRows(head);
    dc->PatBlt(L - 1, T + 1, R - L - 1, 1, PATCOPY);
    dc->PatBlt(R, T, 1, B - T - 1, PATCOPY);
    dc->PatBlt(L + 1, B - 2, R - (L + 1), 1, PATCOPY);
    // The clip region starts at x = 71, so a left edge at L - 1 = 69 or 70 would be invisible; it
    // is drawn at 71 instead.
    dc->PatBlt(L == 70 || L == 71 ? 71 : L - 1, T, 1, B - 2 - T, PATCOPY);
  }
  dc->SelectObject(old);
  view->ReleaseDC(dc);
  // The box opens only after the brush is restored and the DC released, so neither is held while
  // it waits for the user.
  if (!ok) TimerFailure(view, doc->eventList == nullptr ? "wrong in OnTimer 2" : "wrong in OnTimer 1");
  return ok;
}

// One step of the scroll while a clip is dragged past an edge.
void AutoScrollStep(CTLEView* view, CTestDoc* doc, double unitTime) {
  TimelineDragData& d = view->drag;
  DrawDragOutline(view);
  LONG step = 0;
  if (view->AutoScrollDirection < 0) {
    step = -static_cast<LONG>(doc->scrollStep);
    // SendMessage returns after the scroll has been handled, so the positions computed below use
    // the new scroll offset.
    view->SendMessage(WM_HSCROLL, MAKELONG(SB_PAGEUP, 0), 0);
  } else if (view->AutoScrollDirection > 0) {
    step = doc->scrollStep;
    view->SendMessage(WM_HSCROLL, MAKELONG(SB_PAGEDOWN, 0), 0);
  }
  // The dragged span stays inside the timeline.
  const LONG latestX = doc->TimeToX(d.DragLatest);
  const LONG earliestX = doc->TimeToX(d.DragEarliest);
  // The step is cut to the space left. With a width of 1000, an offset of 400, latestX at 580 and
  // a step of 50, the end would reach 1030, so the step becomes 20.
  if (step > 0 && latestX + step + doc->scrollOffset > doc->timelineWidth) {
    step = doc->timelineWidth - doc->scrollOffset - latestX;
  } else if (step < 0 && earliestX + step + doc->scrollOffset < kTrackLeft) {
    step = kTrackLeft - doc->scrollOffset - earliestX;
  }
  double dt = std::trunc(step * unitTime / std::max<int>(1, doc->unitWidth));
  if (doc->timeScale <= kLastFrameScale) {
    const double ticks = std::max<int>(1, doc->ticksPerUnit);
    // On frame scales the move is rounded to whole ticks, half away from zero. With 1000 ms and
    // 100 pixels per unit, 10 ticks and a step of 24, dt is 240, n is 2 and the move becomes 200
    // ms.
    const double n = std::trunc(dt * ticks / unitTime + (step > 0 ? 0.5 : -0.5));
    const double tickWidth = doc->unitWidth / std::max<int>(1, doc->ticksPerUnit);
    dt = std::trunc(n * tickWidth / std::max<int>(1, doc->unitWidth) * unitTime);
  }
  auto move = static_cast<std::int32_t>(dt);
  if (SelectedClip* first = doc->selection) {
    // The first selected clip must stay between 0 and the duration. A start of 120 with a move of
    // -200 gives -120, and the drag span below takes the same reduced move to stay in step.
    if (first->startTime + move < 0) move = -first->startTime;
    if (first->endTime + move > doc->duration) move = doc->duration - first->endTime;
    first->startTime += move;
    first->endTime += move;
  }
  d.DragEarliest += move;
  d.DragLatest += move;
  const int width = d.DragRect.right - d.DragRect.left;
  // The rectangle holds 16-bit values, so far positions are clamped; unclamped, 40000 would wrap
  // to a negative x. The right edge follows from the old width.
  d.DragRect.left = static_cast<std::int16_t>(std::clamp<LONG>(doc->TimeToX(d.DragEarliest), -32768, 32767));
  d.DragRect.right = static_cast<std::int16_t>(std::clamp<LONG>(d.DragRect.left + width, -32768, 32767));
  if (d.SplitPartnerDrag != 0) d.SplitMiddleX = (d.DragRect.left + d.DragRect.right) / 2;
  DrawDragOutline(view);
  TimelineEvent* firstClip = nullptr;
  TimelineEvent* secondClip = nullptr;
  // Overlap is tested again at the new position, since the clip moved without any mouse movement;
  // the result also picks the cursor.
  d.MoveOverlaps = static_cast<std::int16_t>(FindTrackOverlap(view, d.TargetTrackKind, d.TargetTrackNumber,
                                                              d.DragEarliest, d.DragLatest, &firstClip, &secondClip));
  SetCursor(view->Cursor(d.MoveOverlaps != 0 ? 170 : 114));
}


// The animation's frame n with its rows in the order a bitmap keeps them, in a new block.
HGLOBAL FlicFramePicture(FlicReader* reader, LONG n) {
  if (SeekFlicFrame(reader, n) != 0 || reader->image == nullptr) return 0;
  const BITMAPINFOHEADER* info = FlicInfo(reader);
  const DWORD stride = FlicStride(reader);
  const LONG rows = info->biHeight < 0 ? -info->biHeight : info->biHeight;
  // Room is kept for a full 256-entry color table, so the pixels start at a fixed offset.
  constexpr DWORD kHead = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kHead + stride * static_cast<DWORD>(rows));
  auto* out = static_cast<BYTE*>(GlobalLock(block));
  if (out == nullptr) {
    if (block != 0) GlobalFree(block);
    return 0;
  }
  std::memcpy(out, reader->image, kHead);
  const BYTE* in = FlicRows(reader);
  // Rows are copied in reverse: of 200 rows, output row 0 comes from input row 199.
  for (LONG y = 0; y < rows; ++y) std::memcpy(out + kHead + stride * y, in + stride * (rows - 1 - y), stride);
  GlobalUnlock(block);
  return block;
}

// The selected clip's next preview frame, drawn into its picture place in the row.
void PlayLiveMiniature(CTLEView* view, CTestDoc* doc) {
  SelectedClip* first = doc->selection;
  TimelineEvent* head = doc->eventList;
  if (first == nullptr || first->clip == nullptr || head == nullptr || doc->previewKind == kPreviewNone) return;
  // Returning here also holds the preview frame, so playback resumes where it stopped.
  if (view->drag.NudgeTarget != 0 || view->tools.ClipIndexTool != 0 || view->drags.IndexMarkDrag != 0 ||
      view->tools.RazorTool != 0) {
    return;
  }
  LONG n = doc->previewFrame;
  const void* picture = nullptr;
  HGLOBAL owned = 0;
  switch (doc->previewKind) {
    case kPreviewAvi:
      // This picture belongs to the frame getter; owned stays 0 so that it is not freed below.
      if (doc->frameGetter != nullptr) picture = AVIStreamGetFrame(static_cast<PGETFRAME>(doc->frameGetter), n);
      break;
    case kPreviewFlic:
      owned = FlicFramePicture(&doc->flicReader, n);
      break;
    case kPreviewSequence:
      owned = LoadSequenceFrameDib(first->clip, n);
      break;
    case kPreviewStill:
      if (doc->previewImage >= 0) owned = ImgGetDib(doc->previewImage, nullptr, nullptr, nullptr);
      break;
    default:
      break;
  }
  if (owned != 0) picture = GlobalLock(owned);

  RECT client;
  view->GetClientRect(&client);
  const int areaTop = TrackAreaTop(doc);
  const LONG top = TrackYOffset(doc, first->clip->trackNumber - 1) + areaTop - view->vPixelOffset;
  const bool meets = first->rect.right > kTrackLeft && first->rect.left < client.right;
  RECT place{};
  // A row whose top is scrolled above the track area is skipped, even if its lower part still
  // shows.
  if (top >= areaTop && top < client.bottom && meets && GetClipPictureRect(first->clip, &place, view)) {
    // The vertical scroll is added back, so the stored rectangle is independent of the scroll
    // position.
    doc->previewRect = RECT{place.left, place.top + view->vPixelOffset, place.right, place.bottom + view->vPixelOffset};
    const int w = place.right - place.left;
    const int h = place.bottom - place.top;
    if (picture != nullptr && w >= 4 && h >= 3 && doc->drawDib != nullptr) {
      CDC* dc = view->GetDC();
      DrawDibDraw(static_cast<HDRAWDIB>(doc->drawDib), dc, place.left, place.top, w, h,
                  static_cast<const BITMAPINFOHEADER*>(picture), nullptr, 0, 0, -1, -1, DDF_HALFTONE);
      view->ReleaseDC(dc);
    }
  }
  if (owned != 0) {
    GlobalUnlock(owned);
    GlobalFree(owned);
  }
  // The play range again and again; an animation is read from its start by the next seek.
  ++n;
  // With a range of 10 to 40, frame 40 is followed by 10. The count advances even when nothing was
  // drawn.
  if (n > head->playOut) n = head->playIn;
  doc->previewFrame = n;
}

}  // namespace

void CTLEView::OnTimer(UINT id) {
  CTestDoc* doc = GetDocument();
  if (doc != nullptr && timerBoxOpen == 0) {
    const double unitTime = doc->UnitLengthMs();
    bool go = unitTime > 0;
    if (go && doc->dragOutside == 0) go = CrawlSelectionFrames(this, doc, unitTime);
    if (go) {
      // Reaching this point re-arms the failure message, so a later failure is shown again.
      timerFailureShown = 0;
      PlayLiveMiniature(this, doc);
      if (doc->dragOutside != 0 && filmStripBuilding == 0) {
        // Only even counts scroll, so the timeline moves at half the timer's rate.
        const bool even = AutoScrollTicks % 2 == 0;
        ++AutoScrollTicks;
        if (even) AutoScrollStep(this, doc, unitTime);
      }
    }
  }
  CView::OnTimer(id);
}
