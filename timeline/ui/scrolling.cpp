// Scrolling a timeline view: in time (the axis shared by the document's views; the document
// keeps the values, every view its copies) and over its track rows (each view by itself).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "model/event_store.h"
#include "model/media_types.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/scroll_bars.h"
#include "platform/win/message_box.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/picture_rects.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr int kHeaderRight = 70;
// One pixel right of the header edge, so the edge column itself stays in place when the window
// scrolls.
constexpr int kScrollLeft = 71;  // the header column never scrolls

void ForEachView(CTLEView* view, void (*call)(CTLEView*)) {
  call(view);
  // The given view comes first; the other one is called only when it exists.
  if (CTLEView* other = OtherView(view)) call(other);
}

// A strip of the time area: never left of the header column.
void InvalidateStrip(CTLEView* view, LONG left, LONG right, LONG bottom) {
  RECT r{std::max<LONG>(left, kHeaderRight), 0, right, bottom};
  // A strip that lies wholly under the header becomes empty after the clamp and is dropped.
  if (r.right > r.left) view->InvalidateRect(&r, TRUE);
}

// A track's main row and its sub-rows.
int FullTrackHeight(const CTestDoc* doc, const TimelineEvent* head) {
  const int rh = RowHeight(doc);
  // Each sub-row adds a separating pixel: a row height of 20 with two sub-rows gives 20 + 2 * 21 =
  // 62.
  return rh + TrackSubRows(head) * (rh + 1);
}

// The clips whose cached entry rectangle scrolls with the rows: movies, animations, WAV files
// (by the extension written all in upper or all in lower case) and image sequences.
bool EntryFollowsRows(const TimelineEvent* clip) {
  if (clip == nullptr) return false;
  // Sequences are recognised by media type, before the file extension is looked at.
  if (IsImageSequenceMediaType(clip->mediaType)) return true;
  const std::string path = clip->fileInfo.path;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = path.substr(dot + 1);
  for (const char* known : {"avi", "flc", "fli", "wav"}) {
    std::string upper = known;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (ext == known || ext == upper) return true;
  }
  return false;
}

}  // namespace

// P is the logical position and D the drawing offset, both worked on as local copies. Each case
// moves them, shifts the cached clip rectangles, scrolls the pixels and sets the thumb; P is
// stored back at the end. S is the distance of one thumb unit and L that of one line.
void CTLEView::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  (void)bar;
  CTestDoc* doc = GetDocument();
  if (doc == nullptr) return;
  EndTransientFeedback(this);
  RECT c;
  GetClientRect(&c);
  const RECT scrollRect{kScrollLeft, 0, c.right, c.bottom};
  const LONG W = doc->timelineWidth;
  // S divides below and both are step sizes, so neither may be 0.
  const LONG S = std::max<LONG>(1, doc->scrollStep);
  const LONG L = std::max<LONG>(1, doc->scrollUnitWidth);
  const LONG R = doc->scrollRange;
  LONG P = hScrollPos;
  LONG D = hDrawOffset;
  // With two views the shared bar's message reaches each in turn: the document's thumb moves
  // with the first of them only.
  const bool leads = P == doc->scrollExtent;
  // A view that does not lead still shows the document's thumb value but does not change it. The
  // clamp keeps the value within a WORD.
  auto setThumb = [&](LONG thumb) {
    if (leads) doc->scrollPos = static_cast<WORD>(std::clamp<LONG>(thumb, 0, 0xFFFF));
    SetScrollPos(SB_HORZ, doc->scrollPos, TRUE);
  };
  // The document's offset follows D once; the cached clip rectangles move with it.
  auto applyD = [&](int shift) {
    // The rectangles are shared through the document. When the second view arrives at the same
    // offset it stops here, so they are not shifted twice.
    if (D == doc->scrollOffset) return;
    doc->scrollOffset = D;
    ShiftAllClipRects(this, shift);
    // While a drag is outside the window the flag is raised just for this call, then put back to
    // its former value.
    const std::int16_t building = filmStripBuilding;
    if (doc->dragOutside != 0) filmStripBuilding = 1;
    del_add_ddb(this);
    filmStripBuilding = building;
  };
  const bool autoScrolling = doc->dragOutside != 0;

  switch (code) {
    case SB_LINEUP:
      if (P < 1) break;
      {
        // The last step is cut to what is left: with P at 5 and L at 16 it moves 5 and ends at 0.
        const LONG d = P < L ? P : L;
        P -= d;
        // Called while the offsets are still the old ones, so the old places are marked for
        // repainting; the call after the scroll marks the new places.
        ForEachView(this, InvalidateMarksAndPictures);
        D = std::max<LONG>(0, D - d);
        hDrawOffset = D;
        applyD(static_cast<int>(d));
        ScrollWindow(static_cast<int>(d), 0, &scrollRect);
        // A line can be finer than a thumb unit, so the thumb moves when P lands on a multiple of
        // S or lies inside the first unit. With S 100 and L 20, going from 220 to 200 moves it and
        // from 200 to 180 does not.
        if ((P % S == 0 && P >= S) || P < S) {
          setThumb(doc->scrollPos != 0 ? doc->scrollPos - 1 : 0);
        }
        ForEachView(this, InvalidateClipPictures);
      }
      break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      if (P >= W) break;
      {
        const bool page = code == SB_PAGEDOWN;
        const LONG step = page ? S : L;
        LONG d = step;
        // Stops exactly at the end: with W 1000, P 950 and a step of 100, d becomes 50.
        if (P + step > W) {
          d = W - P;
          P = W;
        } else {
          P += step;
        }
        InvalidateStrip(this, c.right - d, c.right, c.bottom);
        // Paging during a drag outside the window leaves out both picture invalidations; a line
        // step keeps them.
        if (!page || !autoScrolling) ForEachView(this, InvalidateMarksAndPictures);
        D += d;
        hDrawOffset = D;
        // Going forward in time moves the contents left, hence the negative shift here and in
        // ScrollWindow.
        applyD(static_cast<int>(-d));
        ScrollWindow(static_cast<int>(-d), 0, &scrollRect);
        if (page) {
          // A page is one thumb unit, so the thumb moves by one and does not go past the range.
          if (doc->scrollPos + 1 <= R) setThumb(doc->scrollPos + 1);
        } else if (P > 0 && P % S == 0 && doc->scrollPos + 1 <= R) {
          setThumb(doc->scrollPos + 1);
        }
        if (!page || !autoScrolling) ForEachView(this, InvalidateClipPictures);
      }
      break;
    case SB_PAGEUP:
      if (P < 1) break;
      {
        const LONG d = P < S ? P : S;
        P -= d;
        // As in paging forward, the picture invalidations are left out while a drag is outside the
        // window.
        if (!autoScrolling) ForEachView(this, InvalidateMarksAndPictures);
        D = std::max<LONG>(0, D - d);
        hDrawOffset = D;
        applyD(static_cast<int>(d));
        ScrollWindow(static_cast<int>(d), 0, &scrollRect);
        if (doc->scrollPos >= 1) setThumb(doc->scrollPos - 1);
        if (!autoScrolling) ForEachView(this, InvalidateClipPictures);
      }
      break;
    case SB_THUMBPOSITION: {
      // The position is in thumb units: 7 with S 100 becomes 700, limited to the timeline width.
      // The result depends on the message alone, so each view may write the same values to the
      // document.
      const LONG n = static_cast<LONG>(pos & 0xFFFF);
      P = std::clamp<LONG>(n * S, 0, std::max<LONG>(0, W));
      doc->scrollExtent = P;
      doc->scrollPos = static_cast<WORD>(P / S);
      // The view's own position after its last message. The document's value was overwritten
      // above, so the distance has to come from here.
      const LONG Q = hPrevScrollPos;
      const LONG distance = std::labs(P - Q);
      // Beyond one window width no pixel on screen can be reused, so the bitmaps are rebuilt and
      // the area is repainted instead of scrolled.
      if (distance > c.right - c.left) {
        D += P - Q;
        hDrawOffset = D;
        // The rebuild runs for the view that changes the document's offset; one that finds it
        // already changed only repaints.
        if (D != doc->scrollOffset) {
          doc->scrollOffset = D;
          rebuild_all_ddb(this, 0);
        }
        RECT area{kHeaderRight, 5, c.right, c.bottom};
        InvalidateRect(&area, TRUE);
        SetScrollPos(SB_HORZ, doc->scrollPos, TRUE);
      } else {
        ForEachView(this, InvalidateMarksAndPictures);
        if (P > Q) {
          InvalidateStrip(this, c.right - distance, c.right, c.bottom);
          D += distance;
          hDrawOffset = D;
          applyD(static_cast<int>(-distance));
          ScrollWindow(static_cast<int>(-distance), 0, &scrollRect);
        } else {
          // D can be smaller than the distance, and limiting the shift to it keeps the offset from
          // going below 0.
          const LONG e = std::min(distance, D);
          InvalidateStrip(this, kHeaderRight, kScrollLeft + e, c.bottom);
          D = std::max<LONG>(0, D - e);
          hDrawOffset = D;
          applyD(static_cast<int>(e));
          ScrollWindow(static_cast<int>(e), 0, &scrollRect);
        }
        SetScrollPos(SB_HORZ, doc->scrollPos, TRUE);
        ForEachView(this, InvalidateClipPictures);
      }
      break;
    }
    default:
      break;
  }
  hScrollPos = P;
  // Once this is stored, a second view still at the old position no longer equals it and so does
  // not move the thumb again.
  if (P != doc->scrollExtent) doc->scrollExtent = P;
  UpdateWindow();
  hPrevScrollPos = P;
}

// Moves by whole tracks, so that a track's top edge stays at the top of the rows. Each case works
// out a track count and a pixel distance and hands both to scrollRows, which keeps the first
// visible track, the scroll position and the pixel offset in step.
void CTLEView::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  (void)bar;
  CTestDoc* doc = GetDocument();
  if (doc == nullptr || doc->eventList == nullptr) return;
  EndTransientFeedback(this);
  RECT c;
  GetClientRect(&c);
  const int top = TrackAreaTop(doc);
  const RECT rows{0, top, c.right, c.bottom};
  const int total = GetTracksHeight(this);
  const int trackCount = doc->trackCount;
  // Kept so that the selection's rectangles can be moved at the end by the real change, whichever
  // case ran.
  const std::int16_t offsetBefore = vPixelOffset;

  // Moves the rows by h pixels (positive: down, the earlier tracks come back) and the first
  // visible track by `tracks`.
  auto scrollRows = [&](int tracks, int h) {
    InvalidateMarksAndPictures(this);
    firstVisibleTrack = static_cast<std::int16_t>(firstVisibleTrack + tracks);
    // A positive h brings earlier rows back, so the offsets fall by it; h = -62 raises them by 62.
    vScrollPos = static_cast<std::int16_t>(vScrollPos - h);
    vPixelOffset = static_cast<std::int16_t>(vPixelOffset - h);
    ScrollWindow(0, h, &rows);
    // Only the band uncovered by the scroll needs painting: at the top when the rows move down, at
    // the bottom when they move up.
    if (h > 0) {
      RECT band{0, top, c.right, top + h + 1};
      InvalidateRect(&band, TRUE);
    } else if (c.bottom + h > top) {
      RECT band{0, c.bottom + h, c.right, c.bottom};
      InvalidateRect(&band, TRUE);
    }
    SetScrollPos(SB_VERT, vScrollPos, TRUE);
    InvalidateClipPictures(this);
    UpdateWindow();
  };
  // The summed heights of up to `most` tracks from `first` going by `direction`; 0 when a head
  // is missing (after its message).
  auto heights = [&](int first, int direction, int most, int* count, const char* failure) {
    int sum = 0;
    *count = 0;
    // Stops at the first or last track, so a page near either end may cover fewer than three. The
    // count tells the caller how many were summed.
    for (int n = first; *count < most && n >= 1 && n <= trackCount; n += direction) {
      const TimelineEvent* head = FindTrackHead(doc->eventList, n);
      if (head == nullptr) {
        AfxMessageBox(failure, MB_OK);
        // A negative sum fails the callers' sum > 0 test, so nothing scrolls after the message.
        return -1;
      }
      sum += FullTrackHeight(doc, head);
      ++*count;
    }
    return sum;
  };

  int count = 0;
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
      if (vScrollPos > 0 && firstVisibleTrack > 1) {
        // The track just above the first visible one is measured first, going up: one for a line,
        // up to three for a page.
        const int sum = heights(firstVisibleTrack - 1, -1, code == SB_LINEUP ? 1 : 3, &count, "wrong in OnVScroll 1");
        if (sum > 0 && vScrollPos - sum >= 0) scrollRows(-count, sum);
      }
      break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      if (vScrollPos >= 0 && firstVisibleTrack < trackCount) {
        const int sum = heights(firstVisibleTrack, 1, code == SB_LINEDOWN ? 1 : 3, &count, "wrong in OnVScroll 2");
        // A step that would reach the full height is refused, since no track would be left to
        // show.
        if (sum > 0 && vScrollPos + sum < total) scrollRows(count, -sum);
      }
      break;
    case SB_THUMBPOSITION: {
      const int n = static_cast<int>(pos & 0xFFFF);
      int chosen = 0;
      if (n >= total) {
        chosen = trackCount;
      } else {
        for (int i = 1; i <= trackCount; ++i) {
          // Each track covers its top offset but not the next one's. With offsets 0, 40 and 80, a
          // position of 50 chooses track 2.
          if (TrackYOffset(doc, i - 1) <= n && TrackYOffset(doc, i) > n) {
            chosen = i;
            break;
          }
        }
      }
      if (chosen >= 1) {
        const int newTop = TrackYOffset(doc, chosen - 1);
        // Snaps to the track's top instead of the exact thumb position: from 0 to track 2 at 40
        // gives one track and h = -40.
        if (newTop != vScrollPos) scrollRows(chosen - firstVisibleTrack, vScrollPos - newTop);
      }
      break;
    }
    default:
      break;
  }

  // Positive when the rows went up, so it is subtracted: a change of 40 takes an entry's top from
  // 100 to 60. The height stays the same because both edges move.
  const int moved = vPixelOffset - offsetBefore;
  if (moved != 0 && doc->clipDisplayMode == 0) {
    for (SelectedClip* e = doc->selection; e != nullptr; e = e->next) {
      if (!EntryFollowsRows(e->clip)) continue;
      e->rect.top = static_cast<std::int16_t>(e->rect.top - moved);
      e->rect.bottom = static_cast<std::int16_t>(e->rect.bottom - moved);
    }
  }
}
