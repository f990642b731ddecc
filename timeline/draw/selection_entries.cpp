/*
 * Creates and refreshes the timeline's selection entries and repaints the frames around selected
 * clips. An entry's rectangle starts as the clip's own row and is then lengthened by the sub-rows
 * of its track, so the frame encloses both. Repainting walks the document's selection list, so
 * marks must be invalidated before that list is cleared. Rectangles are in the pixels of one view
 * and have to be shifted for another.
 */
#include "timeline/draw/selection_entries.h"

#include <algorithm>

#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/view_services.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"

namespace {

// SmallRect takes 16-bit coordinates, so a value out of range stops at the limit instead of
// wrapping: 40000 becomes 32767.
std::int16_t Word16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

int SubRowPixels(const CTLEView* view, int trackNumber) {
  const CTestDoc* doc = view->GetDocument();
  const TimelineEvent* head = FindTrackHead(doc->eventList, trackNumber);
  return head == nullptr ? 0 : TrackSubRows(head) * (RowHeight(doc) + 1);
}

// The four strips of a selection frame around (l, t, r, b), kept right of the header column.
void InvalidateFrameStrips(CTLEView* view, int l, int t, int r, int b) {
  const int areaLeft = TrackAreaLeft(view->GetDocument());
  const RECT strips[4] = {
      {l - 2, t, l + 2, b},
      {l - 2, t - 2, r + 2, t + 2},
      {r - 2, t, r + 2, b},
      {l - 2, b - 2, r + 2, b},
  };
  // A strip wholly under the header column collapses to zero width and is skipped: with areaLeft
  // 70 and l = 50, the left strip 48..52 becomes 70..70.
  for (RECT s : strips) {
    s.left = std::max<LONG>(s.left, areaLeft);
    s.right = std::max<LONG>(s.right, areaLeft);
    if (s.right > s.left) view->InvalidateRect(&s, TRUE);
  }
}

}  // namespace

int AppendHintWord(CWordArray* array, WORD word) { return array->Add(word); }

int MakeSelectedClip(CTLEView* view, SelectedClip** out, TimelineEvent* clip) {
  SelectedClip* entry = NewSelectedClip(clip);
  if (entry == nullptr) return 0;
  CTestDoc* doc = view->GetDocument();
  CDC* dc = view->IsCreated() ? view->GetDC() : nullptr;
  SmallRect r = ComputeClipRectInView(doc, dc, clip, nullptr, nullptr);
  if (dc != nullptr) view->ReleaseDC(dc);
  r.top = Word16(r.top - view->vPixelOffset);
  r.bottom = Word16(r.bottom - view->vPixelOffset);
  // The clip stores only its own row; the sub-rows are added afterwards and go to the entry alone.
  clip->viewRect.top = r.top;
  clip->viewRect.bottom = r.bottom;
  r.bottom = Word16(r.bottom + SubRowPixels(view, clip->trackNumber));
  entry->rect = r;
  entry->markState = 1;
  *out = entry;
  return 1;
}

void RefreshSelectedClip(SelectedClip* entry, CTLEView* view) {
  TimelineEvent* clip = entry->clip;
  if (clip == nullptr) return;
  // Left and right come from the clip's stored rectangle, so they are only as fresh as its last
  // window computation.
  SmallRect r = GetClipRect(clip, view);
  entry->startTime = clip->time;
  if (const TimelineEvent* end = ClipEndOf(clip)) entry->endTime = end->time;
  r.bottom = Word16(r.bottom + SubRowPixels(view, clip->trackNumber));
  entry->rect = r;
}

void ExtendRectToTrackRows(RECT* rect, int trackNumber, CTLEView* view) {
  rect->bottom += SubRowPixels(view, trackNumber);
  rect->left -= 2;
  rect->top -= 2;
  rect->right += 2;
  rect->bottom += 2;
}

void InvalidateSelectionMarks(CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  CTLEView* other = OtherView(view);
  for (SelectedClip* e = doc->selection; e != nullptr; e = e->next) {
    e->markState = 0;
    if (e->clip == nullptr) continue;
    const SmallRect r = GetClipRect(e->clip, view);
    const int b = r.bottom + SubRowPixels(view, e->clip->trackNumber);
    if (view->IsCreated()) InvalidateFrameStrips(view, r.left, r.top, r.right, b);
    if (other != nullptr && other->IsCreated()) {
      // Each view draws a row at its unscrolled position minus its own offset, so the difference
      // converts between them: offsets 40 and 10 give dy = 30.
      const int dy = view->vPixelOffset - other->vPixelOffset;
      InvalidateFrameStrips(other, r.left, r.top + dy, r.right, b + dy);
    }
  }
}

void UpdateViewsRect(CTLEView* view, RECT rect) {
  CTestDoc* doc = view->GetDocument();
  if (doc == nullptr || doc->GetViews().size() < 2) return;
  RectHint hint;
  // A negative coordinate travels as its low 16 bits, -5 as 65531, so the receiver must read the
  // words as signed.
  AppendHintWord(&hint, static_cast<WORD>(rect.left));
  AppendHintWord(&hint, static_cast<WORD>(rect.top));
  AppendHintWord(&hint, static_cast<WORD>(rect.right));
  AppendHintWord(&hint, static_cast<WORD>(rect.bottom));
  doc->UpdateAllViews(view, 0, &hint);
}

void SelectOnlyClip(CTLEView* view, TimelineEvent* clip) {
  CTestDoc* doc = view->GetDocument();
  // The old frames are found through the entries, so this has to precede ClearSelection.
  InvalidateSelectionMarks(view);
  doc->ClearSelection();
  SelectedClip* selected = nullptr;
  if (MakeSelectedClip(view, &selected, clip)) {
    doc->AddSelectedClip(selected);
    doc->selectedCount = 1;
  }
}
