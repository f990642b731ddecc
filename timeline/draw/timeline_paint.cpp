// Painting of the timeline view: bars, ruler, scale corner, header column, row grid, the
// current-time line or preview range, and the white space around the timeline. Every paint
// draws the whole client; nothing is kept between paints.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/preview_media.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/time_code.h"
#include "model/timeline_index.h"
#include "model/tle_file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw_dib.h"
#include "platform/win/message_box.h"
#include "platform/win/string_table.h"
#include "timeline/draw/bitmap_blit.h"
#include "timeline/draw/clip_painters.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"

namespace {

constexpr UINT kTimelineTooLongText = 61430;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kRangeBar = RGB(125, 255, 255);
constexpr COLORREF kMovieBar = RGB(255, 255, 0);

// Indexed by timeScale, so the order must match the scale numbers.
constexpr const char* kScaleNames[kTimeScaleCount] = {
    "one frame",   "two frames",  "four frames", "one second", "two seconds", "four seconds",
    "ten seconds", "twenty secs", "one minute",  "two minutes", "four minutes", "ten minutes"};

// Lines and white areas reach this far right of the track area's left end: 2000 pixels, or the
// client's width when it is wider.
int RightExtent(const CTLEView* view) {
  RECT client;
  view->GetClientRect(&client);
  // 70 is the x of the track area's left end, so a line drawn to 70 plus this value reaches at
  // least the client's right edge.
  return std::max<int>(2000, client.right - 70);
}

// LineTo leaves out the end point, so a line from y 5 to 52 covers rows 5 to 51.
void Line(CDC* dc, int x1, int y1, int x2, int y2) {
  dc->MoveTo(x1, y1);
  dc->LineTo(x2, y2);
}

// The limit is applied in 64 bits, before the value is narrowed to int.
int Clamp(std::int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi)); }

// One range bar: the fill, its two handles and its label, written red and clipped between the
// handles, the timeline's end and the client's right edge.
void DrawRangeBar(CTLEView* view, CDC* dc, LONG start, LONG end, int top, const CBitmap& startMark,
                  const CBitmap& endMark, const char* label) {
  const CTestDoc* doc = view->GetDocument();
  // A bar that starts left of the view is drawn from x 0, across the header column; DrawTimeRuler
  // paints the scale corner over that part afterwards.
  const int x1 = Clamp(doc->TimeToX(start), 0, 32767);
  int x2 = Clamp(doc->TimeToX(end), 0, 32767);
  // Reached when the bar spans the full clamped range from 0 to 32767; it keeps the width below
  // 32767.
  if (x2 - x1 >= 32767) x2 = x1 + 32766;
  dc->Rectangle(x1, top, x2, top + 10);
  BlitBitmap(dc, x1, top, startMark);
  BlitBitmap(dc, x2 - 4, top, endMark);
  RECT client;
  view->GetClientRect(&client);
  const std::int64_t timelineRight = static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset;
  // The start mark's width is used for both handles, with 5 pixels when the bitmap is not loaded.
  const int handle = startMark.GetSafeHandle() != 0 ? static_cast<int>(startMark.GetSize().cx) : 5;
  if (x1 < timelineRight && x1 < client.right && x2 > 70) {
    RECT r;
    // The label is centred on the visible part of the bar, not on the whole bar. For x1 = 20, x2 =
    // 300, handles of 5 and no nearer right limit, the box runs from 70 to 295 and the text is
    // centred at 182.
    r.left = std::max(x1 + handle, 70);
    r.right = Clamp(std::min<std::int64_t>({x2 - handle, timelineRight, client.right}), -32768, 32767);
    r.top = top;
    r.bottom = top + 11;
    const UINT oldAlign = dc->SetTextAlign(TA_BOTTOM | TA_CENTER);
    const COLORREF oldColor = dc->SetTextColor(kRed);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->ExtTextOut((r.left + r.right) / 2, top + 11, ETO_CLIPPED, &r, label);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColor);
    dc->SetTextAlign(oldAlign);
  }
}

// The texts already shown, by document, which is how a message appears once per document. The key
// is a bare address, so ForgetPaintReports has to drop the entry before another document can reuse
// that address.
std::map<const void*, std::set<std::string>>& ShownReports() {
  static std::map<const void*, std::set<std::string>> shown;
  return shown;
}
// The texts waiting for the end of a paint, by view. ShowReportsAfterPaint empties an entry,
// ForgetPendingReports discards it.
std::map<CTLEView*, std::vector<std::string>>& PendingReports() {
  static std::map<CTLEView*, std::vector<std::string>> pending;
  return pending;
}

}  // namespace

// The one shared set of callbacks. An entry may be null, so callers test it before the call.
TimelineDrawHooks& DrawHooks() {
  static TimelineDrawHooks hooks;
  return hooks;
}

CTestDoc* CTLEView::GetDocument() const { return static_cast<CTestDoc*>(m_pDocument); }

// kCursorIds and cursors run in parallel: the position of the id in the first is the index into
// the second. An unknown id gives null.
HCURSOR CTLEView::Cursor(UINT id) const {
  for (int i = 0; i < 16; ++i) {
    if (kCursorIds[i] == id) return cursors[i];
  }
  return nullptr;
}

// Paints the strip above the tracks from top to bottom: snapshot marks, range bars, movie bar,
// ruler and index marks. The scale corner comes last because bars, ticks and centred labels may
// reach left of x 70 and are covered there. The strip is cleared first, so the order of the calls
// decides what stays visible.
void CTLEView::DrawTimeRuler(CDC* dc) {
  CTestDoc* doc = GetDocument();
  RECT client;
  GetClientRect(&client);
  const int e = RightExtent(this);
  dc->PatBlt(0, 0, 70 + e, 52, WHITENESS);
  Line(dc, 5, 5, 70 + e, 5);
  Line(dc, 70, 5, 70, 52);

  for (const SnapshotRecord* s = doc->snapshots; s != nullptr; s = s->next) {
    const int x = Clamp(static_cast<std::int64_t>(doc->TimeToX(s->time)) - 4, -32768, 32767);
    BlitBitmap(dc, x, 6, bitmaps[kBmpSnapshotMark]);
  }

  Line(dc, 70, 15, 70 + e, 15);
  // With a null pen, Rectangle fills one pixel less in width and height. A bar from y 16 to 26
  // therefore fills rows 16 to 24 and leaves row 25 for the separator line.
  CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
  {
    // The inner block makes the brush outlive its selection: the old brush is selected again
    // before this one is destroyed.
    CBrush brush(kRangeBar);
    CBrush* oldBrush = dc->SelectObject(&brush);
    for (const IntermediateMovieRange* r = doc->movieRanges; r != nullptr; r = r->next) {
      // The name may fill its array without a terminating zero, so its length is bounded by the
      // array size.
      const std::string name(r->name, strnlen(r->name, sizeof r->name));
      DrawRangeBar(this, dc, r->start, r->end, 16, bitmaps[kBmpRangeStart], bitmaps[kBmpRangeEnd], name.c_str());
    }
    dc->SelectObject(oldBrush);
  }
  dc->SelectObject(oldPen);
  Line(dc, 70, 25, 70 + e, 25);
  oldPen = dc->SelectStockObject(NULL_PEN);
  {
    CBrush brush(kMovieBar);
    CBrush* oldBrush = dc->SelectObject(&brush);
    DrawRangeBar(this, dc, doc->playIn, doc->playOut, 26, bitmaps[kBmpPlayIn], bitmaps[kBmpPlayOut], "Movie");
    dc->SelectObject(oldBrush);
  }
  dc->SelectObject(oldPen);
  Line(dc, 70, 35, 70 + e, 35);

  // The ruler: only the units within the drawn extent.
  const int uw = std::max<int>(1, doc->unitWidth);
  const int ticks = std::max<int>(1, doc->ticksPerUnit);
  const int labelEvery = doc->trackSize == 3 ? 4 : 2;
  // The first unit at or right of -2000, rounded up: offset 5000 and unit width 50 give 3049 / 50
  // = 60, which lies exactly at -2000. This bounds the loop by the drawn extent, however long the
  // timeline is.
  const std::int64_t firstUnit = std::max<std::int64_t>(0, (static_cast<std::int64_t>(doc->scrollOffset) - 2000 + uw - 1) / uw);
  const std::int64_t lastUnit = std::min<std::int64_t>(doc->unitCount, (static_cast<std::int64_t>(doc->scrollOffset) + e) / uw);
  dc->SetTextColor(kBlack);
  dc->SetBkMode(TRANSPARENT);
  for (std::int64_t i = firstUnit; i <= lastUnit; ++i) {
    // The position is computed and tested in 64 bits, so the cast to int below sees only values
    // near the view.
    const std::int64_t x = i * uw - doc->scrollOffset;
    if (x < -2000 || x > e) continue;
    const int ux = static_cast<int>(70 + x);
    Line(dc, ux, 36, ux, 36 + doc->majorTick);
    if (i % labelEvery == 0) {
      TimeCode tc;
      MsToHmsf(RulerUnitTime(doc, static_cast<std::int32_t>(i)), static_cast<std::int16_t>(doc->timeBase), tc);
      char text[32];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", tc.hours, tc.minutes, tc.seconds, tc.frames);
      dc->SetTextAlign(TA_BOTTOM | TA_CENTER);
      dc->TextOut(ux, 53, text);
    }
    for (int j = 1; j < ticks; ++j) {
      // Ticks stand a whole number of pixels apart, and the remainder falls after the last one. A
      // unit of 50 pixels with 4 ticks has them at 12, 24 and 36, which leaves 14 to the next
      // unit.
      const int tx = ux + (uw / ticks) * j;
      Line(dc, tx, 36, tx, 36 + doc->minorTick);
    }
  }

  if (doc->timelineIndex != nullptr) {
    CBrush yellow(kMovieBar);
    CBrush* oldBrush = dc->SelectObject(&yellow);
    CFont small;
    small.CreateFont(11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    // If the font cannot be created, the numbers are written in the font already selected.
    CFont* oldFont = small.GetSafeHandle() != 0 ? dc->SelectObject(&small) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_BOTTOM | TA_CENTER);
    dc->SetTextColor(kRed);
    const std::int64_t limit = std::min<std::int64_t>(static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset, client.right);
    for (const IndexEntry* entry = doc->timelineIndex; entry != nullptr; entry = entry->next) {
      const int x = Clamp(doc->TimeToX(entry->time), -32760, 32760);
      // Marks over the header column or past the end of the timeline are skipped whole, not cut.
      if (x < 70 || x > limit) continue;
      const POINT corners[3] = {{x - 4, 46}, {x, 51}, {x + 4, 46}};
      dc->Polygon(corners, 3);
      const std::string number = TextBlockString(entry->number);
      if (!number.empty()) {
        RECT box{x - 8, 36, x + 8, 46};
        // Clears the ruler's ticks and digits behind the number, which would otherwise show
        // through the transparent text.
        dc->PatBlt(box.left, box.top, box.right - box.left, box.bottom - box.top, WHITENESS);
        dc->ExtTextOut(x, 46, ETO_CLIPPED, &box, number);
      }
    }
    // Both objects are deselected before the end of this block destroys them.
    if (oldFont != nullptr) dc->SelectObject(oldFont);
    dc->SelectObject(oldBrush);
  }

  // The scale corner.
  Line(dc, 5, 5, 5, 35);
  Line(dc, 70, 5, 70, 42);
  Line(dc, 5, 35, 70, 35);
  oldPen = dc->SelectStockObject(NULL_PEN);
  {
    CBrush grey(kGrey);
    CBrush* oldBrush = dc->SelectObject(&grey);
    // Drawn with the null pen, this fills columns 6 to 69 and rows 6 to 34, so the corner's line
    // at y 35 survives.
    dc->Rectangle(6, 6, 71, 36);
    dc->SelectObject(oldBrush);
  }
  dc->SelectObject(oldPen);
  for (int d : {10, 19, 27, 33, 38, 43, 47, 51, 54, 57, 60, 63}) Line(dc, 5 + d, 5, 5 + d, 12);
  // The thumb moves in even steps of 5 pixels, from x 6 on scale 0 to x 61 on scale 11.
  BlitBitmap(dc, 6 + 5 * std::clamp<int>(doc->timeScale, 0, kTimeScaleCount - 1), 13, bitmaps[kBmpScaleThumb]);

  dc->PatBlt(0, 5, 5, 42, WHITENESS);
  // Wipes ticks and halves of centred labels that the ruler drew left of x 70, before the scale
  // name is written there.
  dc->PatBlt(0, 36, 70, 17, WHITENESS);

  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(kBlack);
  dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  RECT scaleBox{20, 23, 56, 36};
  dc->ExtTextOut(25, 36, ETO_CLIPPED, &scaleBox, "Scale");
  RECT nameBox{6, 36, 70, 52};
  dc->ExtTextOut(7, 51, ETO_CLIPPED, &nameBox, kScaleNames[std::clamp<int>(doc->timeScale, 0, kTimeScaleCount - 1)]);
}

void CTLEView::DrawTrackHeaders(CDC* dc) {
  CTestDoc* doc = GetDocument();
  const int rh = RowHeight(doc);
  const int size = std::clamp<int>(doc->trackSize, 0, kTrackSizeCount - 1);
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventTrackHead) continue;
    char label[8] = {};
    if (e->trackType == kTrackTransition) {
      std::snprintf(label, sizeof label, "FX");
    } else {
      const int n = TrackIndexInType(e);
      if (n < 10) {
        std::snprintf(label, sizeof label, "%c%c", e->trackType, '0' + n);
      } else {
        // Digits are formed one by one and limited to two, so the label fits its buffer: track 12
        // of a type gets its letter and "12".
        std::snprintf(label, sizeof label, "%c%c%c", e->trackType, '0' + (n / 10) % 10, '0' + n % 10);
      }
    }
    const int rows = 1 + TrackSubRows(e);
    // Track numbers start at 1 here; the offset of the track before gives the rows above this one.
    const int y = TrackAreaTop(doc) + TrackYOffset(doc, e->trackNumber - 1) - vPixelOffset;
    const int height = (rh + 1) * rows;
    // The grid lines start far left of the view and cross the margin, while the header bitmap
    // starts at x 6, so the margin is whitened separately.
    dc->PatBlt(0, y, 5, height, WHITENESS);
    // A header whose top is scrolled above the track area is left out, since it would be drawn
    // over the ruler strip.
    if (y < TrackAreaTop(doc)) continue;
    int set = -1;
    if (e->trackType == kTrackVideo) set = kHeaderVideo;
    if (e->trackType == kTrackTransition) set = kHeaderTransition;
    if (e->trackType == kTrackAudio) set = kHeaderAudio;
    if (set < 0) continue;
    BlitBitmap(dc, 6, y + 1, headerBitmaps[set][size], 65, rh * rows);
    // The hollow brush makes Rectangle draw just the frame, so the header bitmap under it stays.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(5, y, 71, y + height);
    dc->SelectObject(oldBrush);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kBlack);
    dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc->TextOut(70, y + height / 2 + 8, label);
    // The lock appears when the head's mediaType is not zero. It is centred over all rows of the
    // track: a height of 41 puts its top at y + 13.
    if (e->mediaType != 0 && lockIcon != nullptr) dc->DrawIcon(42, y + (height - 16) / 2 + 1, lockIcon);
  }
}

// Checks and repairs the event list first, then paints in layers: clips, grid and ruler during one
// walk of the list, then headers, then the time line or preview range, then white over whatever
// ran past the timeline. Later layers cover overdraw of earlier ones, so their order matters.
void CTLEView::OnDraw(CDC* dc) {
  CTestDoc* doc = GetDocument();
  if (doc == nullptr) return;
  // Every return after this point has to close the handle, as the early exit for an empty list
  // does.
  HDRAWDIB drawDib = DrawDibOpen();
  // The clip check may free clips; while a drag holds pointers into the list it waits for the
  // first paint after the release.
  if (GetCapture() != this && !drags.Any()) {
    std::vector<std::string> removed;
    CheckClipsAfterLoad(doc, &removed);
    // Queued, not shown at once: a message box runs its own message loop and could start another
    // paint inside this one.
    if (!removed.empty()) ReportAfterPaint(this, RemovedClipsText(removed));
  }
  // An emptied list gets its snapshot back; a list that fails validation is abandoned (the
  // message waits for the end of the paint).
  if (doc->eventList == nullptr && doc->undoList != nullptr) {
    tle_copy_tle_list(doc->undoList, &doc->eventList, this);
  } else if (doc->eventList != nullptr) {
    bool tooLong = false;
    if (ValidateTimelineQuietly(doc->eventList, &tooLong) != 0) {
      if (tooLong) ReportAfterPaint(this, LoadStringText(kTimelineTooLongText));
      AbortEdit(this);
    }
  }
  // Tested again because the copy may have produced nothing and AbortEdit may have changed the
  // list.
  if (doc->eventList == nullptr) {
    DrawDibClose(drawDib);
    return;
  }
  CFont font;
  font.CreateFont(14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  CFont* oldFont = font.GetSafeHandle() != 0 ? dc->SelectObject(&font) : nullptr;

  RECT client;
  GetClientRect(&client);
  const int e = RightExtent(this);
  const int areaTop = TrackAreaTop(doc);
  const int rh = RowHeight(doc);
  // The y under the last track row with the scroll offset applied; the time line, the preview
  // range and the white area below all end or start here.
  const int tracksBottom = areaTop - vPixelOffset + GetTracksHeight(this);
  CPen grey(PS_SOLID, 1, kGrey);
  ClipPaintResources clipPaint(drawDib, StillPicturesMarkerPresent());
  for (TimelineEvent* ev = doc->eventList; ev != nullptr; ev = ev->timeNext) {
    if (ev->kind == kEventClipStart) {
      display_rect(this, ev, dc, clipPaint);
      continue;
    }
    if (ev->kind != kEventTrackHead) continue;
    const int y0 = areaTop + TrackYOffset(doc, ev->trackNumber - 1) - vPixelOffset;
    int y = y0;
    const int subRows = TrackSubRows(ev);
    if (subRows > 0) {
      CPen* oldPen = dc->SelectObject(&grey);
      for (int k = 0; k < subRows; ++k) {
        // Lines that would fall above the track area are skipped, as they belong to rows scrolled
        // up behind the ruler.
        if (y + rh >= areaTop) Line(dc, 70 - 2000, y + rh, 70 + e, y + rh);
        y += rh + 1;
      }
      dc->SelectObject(oldPen);
    }
    if (y + rh >= areaTop) Line(dc, 70 - 2000, y + rh, 70 + e, y + rh);
    if (ev->trackNumber == 1) {
      // The ruler is painted when the walk reaches the head of track 1, over anything already
      // drawn in its strip. A list without that head gets no ruler.
      DrawTimeRuler(dc);
      // The top border and the side lines start at track 1, so they are drawn only while its top
      // is not scrolled behind the ruler.
      if (y0 >= areaTop) {
        Line(dc, 70 - 2000, y0, 70 + e, y0);
        Line(dc, 70, y0, 70, y0 + GetTracksHeight(this));
        Line(dc, 70 + e, y0, 70 + e, y0 + GetTracksHeight(this));
      }
    }
  }
  DrawTrackHeaders(dc);

  if (doc->previewRangeOn != 0) {
    // The start is held at 71 to keep the header column from being inverted. The range is shown by
    // inverting pixels, which relies on the tracks having been freshly painted beneath it; a
    // second inversion would make it vanish.
    const int x1 = std::max<LONG>(doc->TimeToX(doc->previewRangeStart), 71);
    const int x2 = doc->TimeToX(doc->previewRangeEnd);
    if (x2 - x1 >= 0) dc->PatBlt(x1, 35, x2 - x1, tracksBottom - 35, DSTINVERT);
  } else {
    const LONG x = doc->TimeToX(doc->currentTime);
    if (x > 70) {
      CPen red(PS_SOLID, 1, kRed);
      // With this mode the line is red on white and takes another colour on dark pixels, so it
      // stays visible over clips. Drawing the same line again restores what was there.
      const int oldRop = dc->SetROP2(R2_NOTXORPEN);
      CPen* oldPen = dc->SelectObject(&red);
      Line(dc, x, 35, x, tracksBottom);
      dc->SelectObject(oldPen);
      dc->SetROP2(oldRop);
    }
  }

  // The timeline's right end on the view: width 1070 with offset 300 gives 770. Grid lines run
  // beyond it to the drawn extent, and the fill below removes that part.
  const std::int64_t r = static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset;
  if (r < client.right) {
    // Never left of 70, so the header column survives when the timeline's end is scrolled out to
    // the left.
    const int x = static_cast<int>(std::max<std::int64_t>(r, 70));
    dc->PatBlt(x, client.top, client.right - x, client.bottom, WHITENESS);
    Line(dc, x, 5, x, tracksBottom);
  }
  if (tracksBottom < client.bottom) {
    dc->PatBlt(5, tracksBottom + 1, client.right - 5, client.bottom - tracksBottom - 1, WHITENESS);
  }
  // The font is a local object, so it must leave the device context before the function ends.
  if (oldFont != nullptr) dc->SelectObject(oldFont);
  DrawDibClose(drawDib);
}

LRESULT CTLEView::OnPaletteChanged(WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(WM_PALETTECHANGED, wParam, lParam);
}
LRESULT CTLEView::OnQueryNewPalette(WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(WM_QUERYNEWPALETTE, wParam, lParam);
}

void InvalidateTipWindowArea(CTLEView* view) {
  const TimelineDrawHooks& hooks = DrawHooks();
  if (hooks.tipWindowScreenRect == nullptr || !view->IsCreated()) return;
  RECT r = hooks.tipWindowScreenRect();
  // The hook reports screen coordinates, while InvalidateRect expects client coordinates.
  view->ScreenToClient(&r);
  view->InvalidateRect(&r, TRUE);
  view->UpdateWindow();
}

// Ends the tip window, the time tip, the hover state and the media preview, in that order. Each
// part is skipped when inactive, so a call with nothing on display just resets fields.
void EndTransientFeedback(CTLEView* view) {
  const TimelineDrawHooks& hooks = DrawHooks();
  if (hooks.tipWindowVisible != nullptr && hooks.tipWindowVisible()) {
    if (hooks.tipWindowScreenRect != nullptr && view->IsCreated()) {
      RECT r = hooks.tipWindowScreenRect();
      view->ScreenToClient(&r);
      view->InvalidateRect(&r, TRUE);
    }
    // The rectangle is read before the window is hidden and the repaint forced after it, so the
    // uncovered area is painted without the tip on top.
    if (hooks.hideTipWindow != nullptr) hooks.hideTipWindow();
    if (view->IsCreated()) view->UpdateWindow();
  }
  view->drag.NudgeTarget = 0;
  view->keyStepMode = 0;
  // An empty rectangle means no time tip is on the view. It is reset to that state below, after
  // its area has been invalidated.
  if (view->TimeTip.right > view->TimeTip.left && view->TimeTip.bottom > view->TimeTip.top) {
    if (view->IsCreated()) {
      view->InvalidateRect(&view->TimeTip, TRUE);
      view->UpdateWindow();
    }
  }
  view->TimeTip = RECT{0, 0, 0, 0};
  view->hoverClip = nullptr;
  view->hoverPoint = nullptr;
  CTestDoc* doc = view->GetDocument();
  if (doc == nullptr) return;
  // Any one of these shows that preview media is open or an image is displayed; if none holds,
  // there is nothing to close or repaint.
  const bool held = doc->previewKind != kPreviewNone || doc->frameGetter != nullptr || doc->drawDib != nullptr ||
                    doc->flicReader.file != HFILE_ERROR || doc->previewImage >= 0 || !doc->previewPath.empty();
  if (!held) return;
  ClosePreviewMedia(doc);
  RECT r = doc->previewRect;
  // One pixel more on each side takes in the edge around the picture. The rectangle is kept
  // without the vertical offset, which is subtracted below.
  r.left -= 1;
  r.top -= 1;
  r.right += 1;
  r.bottom += 1;
  r.top -= view->vPixelOffset;
  r.bottom -= view->vPixelOffset;
  if (view->IsCreated()) view->InvalidateRect(&r, TRUE);
  if (CTLEView* other = OtherView(view); other != nullptr && other->IsCreated()) other->InvalidateRect(&r, TRUE);
}

// Collects texts during a paint and posts one message for the batch: only the first text in an
// empty queue posts, later ones wait for the same message.
void ReportAfterPaint(CTLEView* view, const std::string& text) {
  if (text.empty()) return;
  auto& pending = PendingReports()[view];
  const bool first = pending.empty();
  pending.push_back(text);
  if (first && view->IsCreated()) view->PostMessage(kShowPaintReportsMessage);
}

void ShowReportsAfterPaint(CTLEView* view) {
  auto it = PendingReports().find(view);
  if (it == PendingReports().end()) return;
  // The texts are moved out and the entry erased before any box opens. Paints that run while a box
  // is open can then queue new texts and post again without disturbing this loop.
  std::vector<std::string> texts = std::move(it->second);
  PendingReports().erase(it);
  auto& shown = ShownReports()[view->GetDocument()];
  for (const std::string& text : texts) {
    // insert reports true just for a text not yet in the set, so repeats from earlier paints and
    // within this batch are dropped.
    if (shown.insert(text).second) AfxMessageBox(text);
  }
}

// Shows the text at once instead of queueing it, but shares the record with the paint reports, so
// a text shown by one path is not shown again by the other. Repeats go to the trace log.
void ShowOncePerDocument(const void* doc, const std::string& text) {
  if (text.empty()) return;
  if (ShownReports()[doc].insert(text).second) {
    AfxMessageBox(text);
  } else {
    LogTrace(text.c_str(), 0);
  }
}

// After this the same texts can be shown again for this address.
void ForgetPaintReports(const void* doc) { ShownReports().erase(doc); }

void ForgetPendingReports(CTLEView* view) { PendingReports().erase(view); }
