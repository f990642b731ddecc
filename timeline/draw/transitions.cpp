/*
 * Keeps the transitions on track 2 in step with the overlaps between clips of video tracks 1 and
 * 3. An edit ends in FinishEdit, which validates the events, has RevalidateTransitions refit or
 * delete the old transitions and create the missing ones, and aborts the edit if a step fails.
 * RevalidateTransitionsAt only adds transitions for a single clip. ClipOverlap supplies the time
 * span in all these cases, and the icon table links a transition id to its picture and texts in
 * the transition library. Apart from the table, the state lives in the document and its events.
 */
#include "timeline/draw/transitions.h"

#include <memory>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/message_box.h"
#include "platform/win/string_table.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transition_library.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"

const TransitionIconRow TransitionIconTable[kTransitionIconRowCount] = {
    {72, 0, 87, 5, 335},      {71, 0, 88, 6, 334},      {103, 2, 89, 7, 329},     {107, 4, 90, 8, 106},
    {115, 4, 91, 9, 107},     {127, 0, 92, 10, 108},    {128, 0, 93, 11, 109},    {129, 0, 94, 12, 110},
    {133, 4, 95, 13, 111},    {203, 4, 96, 14, 112},    {207, 4, 97, 15, 113},    {215, 4, 98, 16, 114},
    {227, 0, 99, 17, 115},    {228, 0, 100, 18, 116},   {229, 0, 101, 19, 117},   {301, 20, 102, 20, 145},
    {302, 10, 103, 21, 146},  {303, 30, 104, 22, 118},  {304, 20, 105, 23, 147},  {305, 10, 106, 24, 148},
    {306, 30, 107, 25, 119},  {376, 48, 108, 26, 149},  {378, 48, 109, 27, 150},  {381, 42, 110, 28, 151},
    {382, 42, 111, 29, 152},  {405, 2, 112, 30, 120},   {413, 8, 113, 31, 121},   {419, 8, 114, 32, 122},
    {501, 52, 115, 33, 123},  {509, 52, 116, 34, 124},  {517, 55, 117, 35, 125},  {530, 60, 118, 36, 153},
    {531, 50, 119, 37, 154},  {535, 50, 120, 38, 155},  {536, 57, 121, 39, 156},  {537, 57, 122, 40, 157},
    {561, 80, 123, 41, 126},  {562, 80, 124, 42, 127},  {564, 80, 125, 43, 158},  {571, 80, 126, 44, 128},
    {601, 1, 127, 45, 129},   {605, 5, 128, 46, 130},   {609, 1, 129, 47, 131},   {613, 6, 130, 48, 132},
    {617, 0, 131, 49, 133},   {619, 8, 132, 50, 134},   {623, 0, 133, 51, 135},   {625, 8, 134, 52, 136},
    {627, 2, 135, 53, 137},   {629, 2, 136, 54, 138},   {633, 1, 137, 55, 139},   {661, 8, 138, 56, 140},
    {665, 7, 139, 57, 141},   {669, 0, 140, 58, 142},   {691, 0, 141, 59, 143},   {693, 0, 142, 60, 144},
    {860, 0, 143, 61, 159},   {861, 8, 144, 62, 160},   {863, 8, 145, 63, 161},   {865, 8, 146, 64, 162},
    {881, 78, 147, 65, 163},  {883, 72, 148, 66, 164},  {887, 78, 149, 67, 165},  {889, 78, 150, 68, 164},
    {891, 72, 151, 69, 166},  {895, 72, 152, 70, 167},  {899, 81, 153, 71, 168},  {911, 0, 154, 72, 169},
    {912, 0, 155, 73, 170},   {913, 0, 156, 74, 171},   {930, 0, 157, 75, 172},   {931, 0, 158, 76, 173},
    {932, 0, 159, 77, 174},   {935, 0, 160, 78, 339},   {936, 0, 161, 79, 331},   {937, 0, 162, 80, 177},
    {938, 0, 163, 81, 178},   {939, 0, 172, 171, 179},  {951, 0, 164, 82, 180},   {952, 0, 165, 83, 182},
    {953, 0, 166, 84, 184},   {954, 0, 167, 85, 183},   {971, 0, 168, 86, 181},   {999, 0, 174, 173, 340},
    {1, 0, 169, 170, 338},
};

// The rows are not sorted by id (72 stands before 71, and 1 comes last), so the search is linear.
// Callers must handle nullptr for an id without a row.
const TransitionIconRow* FindTransitionIconRow(int id) {
  for (const TransitionIconRow& row : TransitionIconTable) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

namespace {

constexpr int kFxTrack = 2;
constexpr const char* kTextAllocationFailed = "wrong in OnLB up";

// A clip without an end event counts as having no length.
std::int32_t EndTime(const TimelineEvent* clip) {
  const TimelineEvent* end = ClipEndOf(clip);
  return end != nullptr ? end->time : clip->time;
}

// The clip starts of a track chain, in track order.
std::vector<TimelineEvent*> TrackClips(const TimelineEvent* head) {
  std::vector<TimelineEvent*> clips;
  for (TimelineEvent* e = head != nullptr ? head->trackNext : nullptr; e != nullptr && e->kind != kEventTrackEnd;
       e = e->trackNext) {
    if (e->kind == kEventClipStart) clips.push_back(e);
  }
  return clips;
}

// Tracks 1, 2 and 3 as video, FX and video; nullptr heads otherwise.
struct FxTracks {
  TimelineEvent* first = nullptr;
  TimelineEvent* fx = nullptr;
  TimelineEvent* third = nullptr;
  bool Usable() const { return first != nullptr && fx != nullptr && third != nullptr; }
};

FxTracks FindFxTracks(const CTestDoc* doc) {
  FxTracks t;
  TimelineEvent* first = FindTrackHead(doc->eventList, 1);
  TimelineEvent* fx = FindTrackHead(doc->eventList, kFxTrack);
  TimelineEvent* third = FindTrackHead(doc->eventList, 3);
  if (first == nullptr || fx == nullptr || third == nullptr) return t;
  // Heads are handed out only when all three types fit, so the result is either complete or empty.
  if (first->trackType != kTrackVideo || fx->trackType != kTrackTransition || third->trackType != kTrackVideo) return t;
  t.first = first;
  t.fx = fx;
  t.third = third;
  return t;
}

// The left track of a transition between a clip of track 1 and a clip of track 3: the track of
// the clip that starts first, track 3's when both start together.
void SetTransitionTracks(TimelineEvent* fx, const TimelineEvent* trackOneClip, const TimelineEvent* trackThreeClip) {
  const bool oneFirst = trackOneClip->time < trackThreeClip->time;
  const TimelineEvent* left = oneFirst ? trackOneClip : trackThreeClip;
  const TimelineEvent* right = oneFirst ? trackThreeClip : trackOneClip;
  fx->transitionTracks[0] = left->trackNumber;
  fx->transitionTracks[1] = right->trackNumber;
}

// The stored rectangle with the view's vertical offset taken off, and the selection entry's times.
void RefreshClipPlace(CTLEView* view, TimelineEvent* clip) {
  CTestDoc* doc = view->GetDocument();
  // Without a window there is no device context, and the rectangle is computed with a null one.
  CDC* dc = view->IsCreated() ? view->GetDC() : nullptr;
  ComputeClipRectInView(doc, dc, clip, nullptr, nullptr);
  if (dc != nullptr) view->ReleaseDC(dc);
  clip->viewRect.top = static_cast<std::int16_t>(clip->viewRect.top - view->vPixelOffset);
  clip->viewRect.bottom = static_cast<std::int16_t>(clip->viewRect.bottom - view->vPixelOffset);
  SelectedClip* entry = nullptr;
  // A selection entry holds its own copies of the clip's times, which would go stale after a move.
  if (doc->FindSelectedClip(clip, &entry) && entry != nullptr) {
    entry->startTime = clip->time;
    entry->endTime = EndTime(clip);
  }
}

// The FX track's row, widened by 2 pixels, repainted on this view and the other view.
void InvalidateFxRow(CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  RECT client{0, 0, 0, 0};
  if (view->IsCreated()) view->GetClientRect(&client);
  // The row reaches from the offset for index 1 to the offset for index 2, both moved up by the
  // view's scrolled pixels.
  const int top = TrackAreaTop(doc) + TrackYOffset(doc, kFxTrack - 1) - view->vPixelOffset;
  const int bottom = TrackAreaTop(doc) + TrackYOffset(doc, kFxTrack) - view->vPixelOffset;
  RECT r{TrackAreaLeft(doc) - 2, top - 2, client.right + 2, bottom + 2};
  if (view->IsCreated()) view->InvalidateRect(&r, TRUE);
  UpdateViewsRect(view, r);
}

// The transition the edited clip had before the edit: its effect list in the undo copy, found
// through the clip of the edited clip's track that covered its old start and that clip's overlap
// with the other clip of the pair. nullptr when any of them is missing.
const FilterNode* CarriedOverEffects(CTLEView* view, const TimelineEvent* a, const TimelineEvent* b) {
  CTestDoc* doc = view->GetDocument();
  // Effects are carried over only while a clip is being moved and an undo copy exists to look in.
  if (view->moving == 0 || doc->selection == nullptr || doc->undoList == nullptr) return nullptr;
  const TimelineEvent* edited = doc->selection->clip;
  if (edited != a && edited != b) return nullptr;
  const TimelineEvent* other = edited == a ? b : a;
  TimelineEvent* before = nullptr;
  if (!FindClipAtTime(doc->undoList, doc->rangeStart, kTrackVideo, edited->trackNumber, &before)) return nullptr;
  std::int32_t start = 0;
  std::int32_t end = 0;
  // The overlap is taken between the old clip from the undo copy and the other clip as it is now.
  // If the old clip ran 0..5000 and the other runs 4000..9000, the old transition is looked up at
  // 4000.
  if (ClipOverlap(before, other, &start, &end) == 0) return nullptr;
  TimelineEvent* fx = nullptr;
  if (!FindClipAtTime(doc->undoList, start, kTrackTransition, kFxTrack, &fx)) return nullptr;
  // The list still belongs to the undo copy; the caller has to copy it, not keep it.
  return fx->filterList;
}

// The icon, name and description of the clip's id from the library. An id without a row gets
// none of them. 0 when a text block could not be allocated (after the message).
int LoadTransitionTexts(TimelineEvent* fx) {
  const TransitionIconRow* row = FindTransitionIconRow(fx->transitionId);
  if (row == nullptr) return 1;
  const QImage icon = TransitionLibraryIcon(row->bitmap);
  if (!icon.isNull()) {
    auto bitmap = std::make_shared<CBitmap>();
    // The old icon is replaced only once the new bitmap holds a picture.
    if (bitmap->Attach(CreateBitmapFromImage(icon))) fx->iconBitmap = std::move(bitmap);
  }
  for (auto [id, slot] : {std::pair{row->nameString, &fx->title}, std::pair{row->descriptionString, &fx->description}}) {
    std::string text;
    // A missing or empty text is no failure: the slot keeps what it had and the other text is
    // still tried.
    if (!TransitionLibraryText(id, &text) || text.empty()) continue;
    const HGLOBAL block = MakeTextBlock(text);
    if (block == 0) {
      AfxMessageBox(kTextAllocationFailed);
      return 0;
    }
    // The old block is freed only after the new one exists, so a failed allocation leaves the slot
    // with a valid text.
    FreeTextBlock(*slot);
    *slot = block;
  }
  return 1;
}

// A new transition over start..end between a clip of track 1 and one of track 3. 1, 0 after a
// failed validation or allocation of the events, -1 after a failed text allocation.
int CreateTransition(CTLEView* view, const TimelineEvent* trackOneClip, const TimelineEvent* trackThreeClip,
                     std::int32_t start, std::int32_t end, const FilterNode* carried) {
  CTestDoc* doc = view->GetDocument();
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timePrev = nullptr;
  // A clip start hangs in both the track chain and the time chain, so a predecessor is needed in
  // each.
  FindTrackInsertPos(doc->eventList, start, kTrackTransition, kFxTrack, &trackPrev);
  FindTimeInsertPos(doc->eventList, start, kTrackTransition, kFxTrack, &timePrev);
  TimelineEvent* fx = nullptr;
  if (!NewEvent(timePrev, trackPrev, &fx)) return 0;
  fx->kind = kEventClipStart;
  fx->trackType = kTrackTransition;
  fx->trackNumber = kFxTrack;
  fx->time = start;
  fx->playIn = 0;
  // At speed 100 the play range equals the length on the timeline: 4000..5000 gives play-out 1000.
  fx->playOut = end - start;
  fx->speed = 100;
  SetTransitionTracks(fx, trackOneClip, trackThreeClip);
  TimelineEvent* fxEnd = nullptr;
  // The end is attached behind the start; if it cannot be made, the start is taken out again so
  // that no half clip remains.
  if (!NewTrackEvent(fx, &fxEnd)) {
    FreeEvent(fx);
    return 0;
  }
  fxEnd->kind = kEventClipEnd;
  fxEnd->trackType = kTrackTransition;
  fxEnd->trackNumber = kFxTrack;
  fxEnd->time = end;
  // The new events stay linked on this path; FinishEdit answers the 0 with AbortEdit.
  if (ValidateTimeline(doc->eventList) != 0) return 0;

  // The id and the effect node come first, so the clip is whole whatever the texts do.
  if (carried != nullptr) {
    auto* node = new FilterNode;
    InitFilterNode(node);
    CopyFilterList(node, carried);
    fx->filterList = node;
    // The id is read after the copy, so the clip and its effect node name the same transition.
    fx->transitionId = node->id;
  } else {
    fx->transitionId = kDefaultTransitionId;
    fx->filterList = NewTransitionNode(kDefaultTransitionId);
  }
  // The clip already has its id and effect here, but its rectangle has not been computed yet.
  if (!LoadTransitionTexts(fx)) return -1;
  RefreshClipPlace(view, fx);
  return 1;
}

// Whether the FX track is free over start..end.
bool FxTrackFree(CTLEView* view, std::int32_t start, std::int32_t end) {
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  return FindTrackOverlap(view, kTrackTransition, kFxTrack, start, end, &first, &second) == kTrackFree;
}

// A span of exactly the shortest length is accepted.
bool LongEnough(std::int32_t start, std::int32_t end) { return end - start >= kShortestTransitionMs; }

// Step 1 of the refit: every transition follows its overlap, or goes. 1, or 0 after a failed
// validation; *changed when anything moved or went.
int RefitExistingTransitions(CTLEView* view, const FxTracks& tracks, bool* changed) {
  // For each transition this looks for a clip of track 1 and a clip of track 3 that overlap both
  // the transition and each other. The first such pair with a long enough overlap decides the new
  // place; a transition without one is deleted.
  CTestDoc* doc = view->GetDocument();
  // The refit relinks and frees FX clips: each clip that was there is visited once.
  for (TimelineEvent* x : TrackClips(tracks.fx)) {
    bool kept = false;
    for (TimelineEvent* a : TrackClips(tracks.first)) {
      std::int32_t s = 0;
      std::int32_t e = 0;
      if (ClipOverlap(x, a, &s, &e) == 0) continue;
      for (TimelineEvent* b : TrackClips(tracks.third)) {
        // The order of the calls matters: the last one leaves the overlap of the two video clips
        // in s and e, and the code below works with that span.
        if (ClipOverlap(x, b, &s, &e) == 0 || ClipOverlap(a, b, &s, &e) == 0) continue;
        TimelineEvent* xEnd = ClipEndOf(x);
        // A transition that already fills the overlap exactly is left alone, even when it is
        // shorter than the minimum.
        if (xEnd != nullptr && x->time == s && xEnd->time == e) {
          kept = true;
          break;
        }
        if (!LongEnough(s, e) || xEnd == nullptr) continue;
        // The clip leaves the chains before its new place is searched, so it cannot be found as
        // its own predecessor. The start is then linked in both chains and the end behind it. If a
        // transition at 4000..5000 now has an overlap of 4000..5500, its end moves to 5500 and its
        // play-out becomes 1500.
        UnlinkClipStart(x, xEnd);
        x->time = s;
        TimelineEvent* trackPrev = nullptr;
        TimelineEvent* timePrev = nullptr;
        FindTrackInsertPos(doc->eventList, s, kTrackTransition, kFxTrack, &trackPrev);
        FindTimeInsertPos(doc->eventList, s, kTrackTransition, kFxTrack, &timePrev);
        LinkEvent(timePrev, trackPrev, x);
        LinkTrackEvent(x, xEnd);
        xEnd->time = e;
        if (ValidateTimeline(doc->eventList) != 0) return 0;
        x->playIn = 0;
        x->playOut = e - s;
        SetTransitionTracks(x, a, b);
        RefreshClipPlace(view, x);
        *changed = true;
        kept = true;
        break;
      }
      if (kept) break;
    }
    if (kept) continue;
    SelectedClip* entry = nullptr;
    // The selection entry goes before the events are freed, or it would keep pointing at a deleted
    // clip.
    if (doc->FindSelectedClip(x, &entry) && entry != nullptr && doc->RemoveSelectedClip(entry) &&
        doc->selection != nullptr && doc->selectedCount > 0) {
      --doc->selectedCount;
    }
    FreeClipEvents(x);
    *changed = true;
    if (ValidateTimeline(doc->eventList) != 0) return 0;
  }
  return 1;
}

}  // namespace

int ClipOverlap(const TimelineEvent* first, const TimelineEvent* second, std::int32_t* start, std::int32_t* end) {
  const std::int32_t a0 = first->time;
  const std::int32_t a1 = EndTime(first);
  const std::int32_t b0 = second->time;
  const std::int32_t b1 = EndTime(second);
  int kind = 0;
  if (a0 < b0 && b0 < a1 && a1 < b1) {
    kind = 1;
    *start = b0;
    *end = a1;
  } else if (b0 < a0 && a0 < b1 && b1 < a1) {
    kind = 2;
    *start = a0;
    *end = b1;
  } else if (a0 <= b0 && b1 <= a1) {
    kind = 3;
    *start = b0;
    *end = b1;
  } else if (b0 <= a0 && a1 <= b1) {
    kind = 4;
    *start = a0;
    *end = a1;
  } else {
    *start = -1;
    *end = -1;
  }
  return kind;
}

int RevalidateTransitions(CTLEView* view) {
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr) return 0;
  const FxTracks tracks = FindFxTracks(doc);
  // Without the video, FX, video layout there is nothing to keep in step, which counts as success.
  if (!tracks.Usable()) return 1;
  bool changed = false;
  // The refit runs first, so that the search for free places below sees the old transitions where
  // they finally lie.
  int result = RefitExistingTransitions(view, tracks, &changed);
  if (result == 1) {
    for (TimelineEvent* a : TrackClips(tracks.first)) {
      for (TimelineEvent* b : TrackClips(tracks.third)) {
        std::int32_t s = 0;
        std::int32_t e = 0;
        // An overlap that already has its transition fails the free test, so no second one is laid
        // over it.
        if (ClipOverlap(a, b, &s, &e) == 0 || !LongEnough(s, e) || !FxTrackFree(view, s, e)) continue;
        result = CreateTransition(view, a, b, s, e, CarriedOverEffects(view, a, b));
        changed = true;
        if (result != 1) break;
      }
      if (result != 1) break;
    }
  }
  // The row is repainted after a failure too, since transitions may have moved before it.
  if (changed) InvalidateFxRow(view);
  return result;
}

int RevalidateTransitionsAt(CTLEView* view, TimelineEvent* clip) {
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr || clip == nullptr) return 0;
  const FxTracks tracks = FindFxTracks(doc);
  // Clips on other tracks take no part in transitions and succeed without a change.
  if (!tracks.Usable() || (clip->trackNumber != 1 && clip->trackNumber != 3)) return 1;
  const bool onFirst = clip->trackNumber == 1;
  bool created = false;
  int result = 1;
  for (TimelineEvent* other : TrackClips(onFirst ? tracks.third : tracks.first)) {
    std::int32_t s = 0;
    std::int32_t e = 0;
    if (ClipOverlap(clip, other, &s, &e) == 0 || !LongEnough(s, e) || !FxTrackFree(view, s, e)) continue;
    // CreateTransition expects the clip of track 1 first, whichever of the two was passed in. No
    // effects are carried over here, so the new transition gets the default one.
    result = onFirst ? CreateTransition(view, clip, other, s, e, nullptr) : CreateTransition(view, other, clip, s, e, nullptr);
    created = true;
    if (result != 1) break;
  }
  if (created) {
    // This path marks the document as modified itself, and does so even when the last creation
    // failed.
    doc->SetModifiedFlag();
    InvalidateFxRow(view);
  }
  return result;
}

// Returns 0 only for a clip that plays an intermediate movie, else 1, even when the icon could not
// be loaded. The clip's rectangle is computed in each case where document and clip are given.
int LoadTransitionIconOf(CTestDoc* doc, CDC* dc, TimelineEvent* clip) {
  if (doc == nullptr || clip == nullptr) return 1;
  ComputeClipRectInView(doc, dc, clip, nullptr, nullptr);
  if (clip->movieRange != nullptr) return 0;
  if (clip->trackType != kTrackTransition) return 1;
  const TransitionIconRow* row = FindTransitionIconRow(clip->transitionId);
  const QImage icon = row != nullptr ? TransitionLibraryIcon(row->bitmap) : QImage();
  auto bitmap = std::make_shared<CBitmap>();
  if (!icon.isNull() && bitmap->Attach(CreateBitmapFromImage(icon))) {
    clip->iconBitmap = std::move(bitmap);
  } else {
    // An id without a row ends here just like a missing picture, and the clip keeps the icon it
    // had.
    ShowOncePerDocument(doc, LoadStringText(kTransitionIconFailedString));
  }
  return 1;
}

int CountTransitionClips(const CTestDoc* doc) {
  if (doc == nullptr) return 0;
  const TimelineEvent* fx = FindTrackHead(doc->eventList, kFxTrack);
  if (fx == nullptr || fx->trackType != kTrackTransition) return 0;
  return static_cast<int>(TrackClips(fx).size());
}

void WarnIfTransitionsDeleted(CTLEView* view, int countBefore) {
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr || doc->warnTransitionDelete == 0) return;
  // Totals are compared, so only a net loss brings up the message.
  if (CountTransitionClips(doc) < countBefore) AfxMessageBox(LoadStringText(kTransitionsDeletedString));
}

int FinishEdit(CTLEView* view) {
  CTestDoc* doc = view != nullptr ? view->GetDocument() : nullptr;
  if (doc == nullptr) return 0;
  // The links are checked first because the transition pass walks and changes the same chains.
  if (ValidateTimeline(doc->eventList) != 0) {
    AbortEdit(view);
    return 0;
  }
  // The count has to be taken before the pass that may delete transitions.
  const int before = CountTransitionClips(doc);
  // Both failure results, 0 and -1, abort the edit.
  if (RevalidateTransitions(view) != 1) {
    AbortEdit(view);
    return 0;
  }
  WarnIfTransitionsDeleted(view, before);
  return 1;
}
