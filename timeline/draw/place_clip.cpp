// Placing a clip between two adjacent clips, the room test of the clipboard clip and the paste
// at a time.
#include "timeline/draw/place_clip.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/gallery_drag.h"
#include "model/gallery_entry.h"
#include "model/media_types.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/tle_tracks.h"
#include "model/view_services.h"
#include "platform/framework/mdi.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"

namespace {

// Bytes of a gallery file's image slot.
constexpr std::uint32_t kGallerySlotBytes = 24880;

// Speeds are percentages. A stored speed of 0 or less counts as 100, so the scaling below never
// works with a zero or negative speed.
std::int32_t SpeedOf(const TimelineEvent* clip) { return clip->speed > 0 ? clip->speed : 100; }

// t x s / 100, truncated toward zero, without overflowing at ten hours.
std::int32_t Scaled(std::int32_t t, std::int32_t s) {
  // The product is formed in 64 bits because ten hours are 36,000,000 ms, and that times 100 no
  // longer fits in 32 bits.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(t) * s / 100);
}

// The speed at which `played` ms of source fill `room` ms of timeline.
std::int16_t FitSpeed(std::int32_t played, std::int32_t room) {
  // A room of 0 or less gives the normal speed instead of a division by zero. Otherwise 3000 ms of
  // source in 1500 ms of room gives 200. The clamp keeps the result within 16 bits and above 0,
  // which SpeedOf would read as 100.
  if (room <= 0) return 100;
  const std::int64_t s = static_cast<std::int64_t>(played) * 100 / room;
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(s, 1, 32767));
}

TimelineEvent* NextClipOnTrack(const TimelineEvent* clip) {
  // The next clip is reached through the end event, since a clip's own end lies between its start
  // and the following start. The last clip of a track, a clip without an end and a null clip all
  // give nullptr.
  const TimelineEvent* end = clip != nullptr ? ClipEndOf(clip) : nullptr;
  TimelineEvent* next = end != nullptr ? end->trackNext : nullptr;
  return next != nullptr && next->kind == kEventClipStart ? next : nullptr;
}

// The first clip of the track other than `except`, or nullptr.
TimelineEvent* FirstClipOfTrack(TimelineEvent* list, int trackNumber, const TimelineEvent* except) {
  // A track number without a head gives nullptr, the same answer as an empty track.
  TimelineEvent* head = FindTrackHead(list, trackNumber);
  for (TimelineEvent* e = head != nullptr ? head->trackNext : nullptr; e != nullptr && e->kind != kEventTrackEnd;
       e = e->trackNext) {
    if (e->kind == kEventClipStart && e != except) return e;
  }
  return nullptr;
}

// The clip's rectangle on the view again (its top and bottom less the vertical offset).
void StoreClipRect(CTLEView* view, TimelineEvent* clip) {
  if (clip == nullptr) return;
  CDC* dc = view->IsCreated() ? view->GetDC() : nullptr;
  ComputeClipRectInView(view->GetDocument(), dc, clip, nullptr, nullptr);
  if (dc != nullptr) view->ReleaseDC(dc);
  // The offset comes off values that were computed just above. Subtracting it again without a new
  // computation would move the rectangle twice.
  clip->viewRect.top = static_cast<std::int16_t>(clip->viewRect.top - view->vPixelOffset);
  clip->viewRect.bottom = static_cast<std::int16_t>(clip->viewRect.bottom - view->vPixelOffset);
}

// What the option makes of the placed clip.
struct Placement {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t playIn = 0;
  std::int32_t playOut = 0;
  std::int16_t speed = 100;
};

// The dropped interval between P and Q.
struct Room {
  // P is the earlier clip and Q the later one; d0 and d1 are the wanted start and end. need() is
  // how far the pair must move apart: 500 ms in a gap of 300 needs 200, and a gap larger than the
  // interval makes it negative.
  TimelineEvent* p = nullptr;
  TimelineEvent* q = nullptr;
  std::int32_t pEnd = 0;
  std::int32_t qStart = 0;
  std::int32_t gap = 0;   // Q start - P end
  std::int32_t d0 = 0;
  std::int32_t d1 = 0;
  std::int32_t need() const { return (d1 - d0) - gap; }
};

// Start and end of the placed clip of length L.
void PlaceTimes(int option, const Room& r, std::int32_t length, Placement* out) {
  // With P ending at 1000, Q starting at 1300 and a drop of 900 to 1400, trimming the earlier clip
  // gives 900 to 1300, trimming the following one 1000 to 1400, and trimming both the whole drop.
  // Shifting earlier clips gives 800 to 1300, shifting later ones 1000 to 1500. The remaining
  // options fill the gap, 1000 to 1300.
  switch (option) {
    case kPlaceTrimEarlier: out->start = r.d0; out->end = r.qStart; break;
    case kPlaceTrimFollowing: out->start = r.pEnd; out->end = r.d1; break;
    case kPlaceTrimBoth: out->start = r.d0; out->end = r.d1; break;
    case kPlaceShiftEarlier: out->start = r.qStart - length; out->end = r.qStart; break;
    case kPlaceShiftFollowing:
    case kPlaceInsertGap: out->start = r.pEnd; out->end = r.pEnd + length; break;
    default: out->start = r.pEnd; out->end = r.qStart; break;
  }
}

// The play range of a moved clip (its own range and speed s).
void MovedPlayRange(int option, const Room& r, std::int32_t s, Placement* out) {
  // The caller must have put the clip's own play range in *out, because the cases adjust it in
  // place. Timeline time becomes source time through the speed: at 200, a gap of 300 ms uses 600
  // ms of source. Options that keep the clip's full length leave the range whole.
  switch (option) {
    case kPlaceTrimIn: out->playIn = out->playOut - Scaled(r.gap, s); break;
    case kPlaceTrimOut: out->playOut = out->playIn + Scaled(r.gap, s); break;
    case kPlaceTrimInOut:
      // The play-in moves first, past the part that would lie under P, and the play-out is then
      // measured from the new play-in.
      out->playIn += Scaled(r.pEnd - r.d0, s);
      out->playOut = out->playIn + Scaled(r.gap, s);
      break;
    case kPlaceTrimEarlier: out->playOut = out->playIn + Scaled(r.qStart - r.d0, s); break;
    case kPlaceTrimFollowing: out->playIn = out->playOut - Scaled(r.d1 - r.pEnd, s); break;
    // The played part fills the gap.
    case kPlaceFitSpeed: out->speed = FitSpeed(out->playOut - out->playIn, r.gap); break;
    default: break;
  }
}

// The play range of a new clip of length L as times of its own, from 0.
void NewPlayRange(int option, const Room& r, std::int32_t length, std::int32_t* in, std::int32_t* out) {
  *in = 0;
  *out = length;
  // The results are offsets in timeline time, which PlaceNewClip converts for a pasted clip. For a
  // length of 500 with P ending at 1000, Q starting at 1300 and a drop at 900, trimming the start
  // gives 200 to 500, the end 0 to 300, and both 100 to 400.
  switch (option) {
    case kPlaceTrimIn: *in = length - r.gap; break;
    case kPlaceTrimOut: *out = r.gap; break;
    case kPlaceTrimInOut: *in = r.pEnd - r.d0; *out = r.qStart - r.d0; break;
    case kPlaceTrimEarlier: *out = r.qStart - r.d0; break;
    case kPlaceTrimFollowing: *in = length - (r.d1 - r.pEnd); break;
    default: break;
  }
}

// P ends at D0: its play-out and its clip end follow.
void TrimEarlier(TimelineEvent* list, const Room& r) {
  // The play-out loses source time, not timeline time: cutting 100 ms from a clip at speed 200
  // takes 200 ms off it. The edge is then named by its old time, pEnd, with a negative difference.
  r.p->playOut -= Scaled(r.pEnd - r.d0, SpeedOf(r.p));
  MoveClipEdge(list, r.d0 - r.pEnd, r.p->trackNumber, r.pEnd, kEventClipEnd, r.p->trackType, r.p->trackNumber);
}

// Q starts at D1: its play-in, its start and its index record follow.
void TrimFollowing(CTestDoc* doc, const Room& r) {
  // The play-in advances by the covered part in source time. The edge moves before the index
  // record does, because the record's call passes both the old start, kept in qStart, and the new
  // one, read back from the clip.
  r.q->playIn += Scaled(r.d1 - r.qStart, SpeedOf(r.q));
  const std::int8_t track = r.q->trackNumber;
  MoveClipEdge(doc->eventList, r.d1 - r.qStart, track, r.qStart, kEventClipStart, r.q->trackType, track);
  doc->MoveClipIndexRecord(r.q, r.qStart, track, r.q->time, track);
}

// The neighbours' part of the option: trims, or the shift. 0 when a shift failed.
int MakeRoom(CTLEView* view, int option, const Room& r) {
  CTestDoc* doc = view->GetDocument();
  switch (option) {
    case kPlaceTrimEarlier: TrimEarlier(doc->eventList, r); return 1;
    case kPlaceTrimFollowing: TrimFollowing(doc, r); return 1;
    case kPlaceTrimBoth:
      TrimEarlier(doc->eventList, r);
      TrimFollowing(doc, r);
      return 1;
    // The shifts have opposite signs: earlier clips move back by the needed time and later clips
    // move forward by it. Options that fit the placed clip into the gap fall to the default, where
    // the neighbours stay as they are.
    case kPlaceShiftEarlier: return ShiftTrackClips(r.p, -r.need(), view);
    case kPlaceShiftFollowing: return ShiftTrackClips(r.q, r.need(), view);
    case kPlaceInsertGap: return ShiftAllTracks(r.pEnd, r.need(), view);
    default: return 1;
  }
}

// The pair and interval from the view's drag state; false when they do not make a pair.
bool ReadRoom(CTLEView* view, Room* r) {
  // The fields are filled as the tests go, so the room may be half filled when the result is false
  // and must not be used then.
  r->p = view->drag.ClipBefore;
  r->q = view->drag.ClipAfter;
  if (r->p == nullptr || r->q == nullptr) return false;
  const TimelineEvent* pEnd = ClipEndOf(r->p);
  if (pEnd == nullptr) return false;
  r->pEnd = pEnd->time;
  r->qStart = r->q->time;
  r->gap = r->qStart - r->pEnd;
  r->d0 = view->drag.DragEarliest;
  r->d1 = view->drag.DragLatest;
  return true;
}

// Options that cannot be done at all: speed without a gap, and a shift of the earlier clips past
// the timeline's start (the first clip would be shortened).
bool OptionPossible(CTLEView* view, int option, const Room& r, const TimelineEvent* moved) {
  // This range test relies on the placement options being numbered without a break from the first
  // to the last.
  if (option < kPlaceTrimIn || option > kPlaceInsertGap) return false;
  // The clip goes onto a track of its own kind, and never between itself and a neighbour.
  const TimelineEvent* target = FindTrackHead(view->GetDocument()->eventList, view->drag.TargetTrackNumber);
  if (target == nullptr || target->trackType != view->drag.TargetTrackKind) return false;
  if (moved != nullptr && (moved == r.p || moved == r.q || moved->trackType != target->trackType)) return false;
  if (option == kPlaceFitSpeed && r.gap <= 0) return false;
  // Shifting back by 200 is refused when the track's first clip starts at 100. The moved clip is
  // left out of this test because it is unlinked before the shift takes place.
  if (option == kPlaceShiftEarlier && r.need() > 0) {
    const TimelineEvent* first = FirstClipOfTrack(view->GetDocument()->eventList, r.p->trackNumber, moved);
    if (first != nullptr && first->time < r.need()) return false;
  }
  return true;
}

void RefreshPair(CTLEView* view, const Room& r) {
  // Trims and shifts change where both neighbours lie, so their stored rectangles must be computed
  // again.
  StoreClipRect(view, r.p);
  StoreClipRect(view, r.q);
}

// Refits the FX track with the moving flag on; 1 when it is consistent.
int RefitWhileMoving(CTLEView* view) {
  view->moving = 1;
  const int result = RevalidateTransitions(view);
  // The flag goes off before the result is looked at, so a failed refit does not leave it set.
  view->moving = 0;
  return result;
}

// Moves the first selected clip into the room. The clip is taken out of the lists, the neighbours
// make way, and it is linked in again with its new times; the list is then validated and the
// transitions refitted. The caller must have checked that there is a selection.
int PlaceMovedClip(CTLEView* view, int option, const Room& r, TimelineEvent** placed) {
  CTestDoc* doc = view->GetDocument();
  TimelineEvent* clip = doc->selection->clip;
  TimelineEvent* clipEnd = clip != nullptr ? ClipEndOf(clip) : nullptr;
  if (clipEnd == nullptr || !OptionPossible(view, option, r, clip)) return 0;
  // No event has changed yet, so a failed save can simply return. Once the clip is unlinked,
  // failures go through AbortEdit.
  if (!SaveUndoState(-1, view)) return 0;
  SaveUndoState(0, view);
  // Length, start and track are read before the clip is changed; the index record is later found
  // by the old start and track.
  const std::int32_t length = clipEnd->time - clip->time;
  const std::int32_t oldStart = clip->time;
  const std::int8_t oldTrack = clip->trackNumber;
  doc->rangeStart = oldStart;  // the refit carries the clip's transition over from here

  // The clip leaves the chains before room is made, so that a shift of its own track cannot carry
  // it along.
  UnlinkClipStart(clip, clipEnd);
  Placement p;
  p.playIn = clip->playIn;
  p.playOut = clip->playOut;
  p.speed = static_cast<std::int16_t>(SpeedOf(clip));
  PlaceTimes(option, r, length, &p);
  MovedPlayRange(option, r, SpeedOf(clip), &p);
  if (!MakeRoom(view, option, r)) {
    InvalidateSelectionMarks(view);
    // The selection still points at the clip, so it is cleared before the clip's events are freed.
    doc->ClearSelection();
    // The clip is in no chain now: it goes with the edit.
    FreeClipEvents(clip);
    AbortEdit(view);
    return 0;
  }

  TimelineEvent* list = doc->eventList;
  // The new time and track are set before the insert positions are looked up, as both searches use
  // them. The neighbours have already moved by now, so the positions match the final order.
  clip->time = p.start;
  clip->playIn = p.playIn;
  clip->playOut = p.playOut;
  clip->speed = p.speed;
  clip->trackNumber = static_cast<std::int8_t>(view->drag.TargetTrackNumber);
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timePrev = nullptr;
  FindTrackInsertPos(list, clip->time, clip->trackType, clip->trackNumber, &trackPrev);
  FindTimeInsertPos(list, clip->time, clip->trackType, clip->trackNumber, &timePrev);
  LinkEvent(timePrev, trackPrev, clip);
  // The end event follows once the start is linked, because the start is the event it is attached
  // to.
  clipEnd->time = p.end;
  clipEnd->trackNumber = clip->trackNumber;
  LinkTrackEvent(clip, clipEnd);

  if (ValidateTimeline(list) != 0) {
    AbortEdit(view);
    return 0;
  }
  doc->MoveClipIndexRecord(clip, oldStart, oldTrack, clip->time, clip->trackNumber);

  // The count is taken before the refit so that the warning can tell whether transitions were lost
  // in it.
  const int before = CountTransitionClips(doc);
  if (RefitWhileMoving(view) != 1) {
    AbortEdit(view);
    return 0;
  }
  WarnIfTransitionsDeleted(view, before);
  // The option may have changed the play range or the speed, which makes the old bitmaps stale.
  RebuildClipBitmaps(view, clip);
  StoreClipRect(view, clip);
  if (SelectedClip* entry = doc->selection; entry != nullptr && entry->clip == clip) RefreshSelectedClip(entry, view);
  doc->SetModifiedFlag();
  RefreshPair(view, r);
  if (placed != nullptr) *placed = clip;
  return 1;
}

// The gallery file that holds the entry: the path its gallery node records.
std::string GalleryPathOf(const GalleryEntry* entry) {
  // Walks back from the entry to the nearest gallery node before it. Without one the path is
  // empty, which the caller treats as no picture.
  const GalleryEntry* node = entry;
  while (node != nullptr && node->kind != kGalleryNode) node = node->previous;
  return node != nullptr ? node->galleryPath : std::string();
}

// Whether the bytes are already the timeline's miniature: a 24-bit 60 x 45 bitmap of 8140 bytes.
bool IsTimelineThumbnail(const std::vector<unsigned char>& bytes) {
  // The size is tested first, so the header copy cannot read past a short buffer. A top-down
  // bitmap has a negative height, fails the test below and is converted instead.
  if (bytes.size() != kThumbnailBytes) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes.data(), sizeof h);
  return h.biSize == sizeof h && h.biWidth == kThumbnailWidth && h.biHeight == kThumbnailHeight && h.biBitCount == 24 &&
         h.biCompression == 0;
}

}  // namespace

// The still's miniature from image slot 1 of its gallery file (as many bytes as the entry
// records, never past the slot or the file), converted unless it already is the timeline's form.
void* ReadGalleryStillThumbnail(const GalleryEntry* entry) {
  const std::string path = GalleryPathOf(entry);
  // A size of zero or one larger than the slot is refused before the file is opened.
  if (path.empty() || entry->thumbnailSize == 0 || entry->thumbnailSize > kGallerySlotBytes) return nullptr;
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return nullptr;
  const long long length = file.GetLength();
  // The sum is taken in 64 bits, so a large offset cannot wrap round and pass as lying inside the
  // file.
  if (length < 0 || static_cast<long long>(entry->slot1Offset) + entry->thumbnailSize > length) return nullptr;
  std::vector<unsigned char> bytes(entry->thumbnailSize);
  if (file.Seek(entry->slot1Offset, CFile::begin) != entry->slot1Offset ||
      file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size()) {
    return nullptr;
  }
  if (IsTimelineThumbnail(bytes)) {
    // The result is the locked memory of a movable block, which passes to the caller. If the lock
    // fails the handle is freed here, since nobody else would know of it.
    const HGLOBAL h = GlobalAlloc(GHND, kThumbnailBytes);
    void* block = h != 0 ? GlobalLock(h) : nullptr;
    if (block == nullptr) {
      if (h != 0) GlobalFree(h);
      return nullptr;
    }
    std::memcpy(block, bytes.data(), kThumbnailBytes);
    return block;
  }
  // Other forms go through the image library. The temporary image is freed whether or not a block
  // could be made from it.
  const IMGHANDLE image = ImgFromDib(bytes.data(), bytes.size());
  if (image < 0) return nullptr;
  void* block = MakeThumbnailBlock(image);
  ImgFree(image);
  return block;
}

namespace {

// A gallery drop or a paste: the new clip's values by the option.
int PlaceNewClip(CTLEView* view, int option, const Room& r, GalleryDragSource* gallery, TimelineEvent** placed) {
  CTestDoc* doc = view->GetDocument();
  GalleryEntry* entry = nullptr;
  const TimelineEvent* pasted = nullptr;
  if (gallery != nullptr) {
    // The drag is disarmed before anything can fail, so that an error does not leave it armed.
    gallery->DisarmDrag();
    entry = gallery->DraggedClip();
    if (entry == nullptr) return 0;
    if (entry->notAccessible != 0) {
      AfxMessageBox("Corrupted File");
      return 0;
    }
  } else {
    pasted = doc->clipboardClip;
    if (pasted == nullptr) return 0;
  }
  // There is no moved clip to compare here, which leaves the tests of the track and the room.
  if (!OptionPossible(view, option, r, nullptr)) return 0;
  if (!SaveUndoState(-1, view)) return 0;
  SaveUndoState(0, view);

  const std::int32_t length = view->drag.DropLength;
  Placement p;
  PlaceTimes(option, r, length, &p);
  std::int32_t in = 0;
  std::int32_t out = 0;
  NewPlayRange(option, r, length, &in, &out);
  if (pasted == nullptr) {
    // A gallery clip plays from its beginning at speed 100, so the timeline offsets serve directly
    // as source times.
    p.playIn = in;
    p.playOut = out;
    p.speed = option == kPlaceFitSpeed ? FitSpeed(length, r.gap) : 100;
  } else {
    // Times of the clipboard clip's own play range at its speed, never past its play-out.
    const std::int32_t s = SpeedOf(pasted);
    p.speed = static_cast<std::int16_t>(s);
    if (option == kPlaceFitSpeed) {
      // The whole played part is kept and the speed is worked out from its source length, not from
      // its length on the timeline.
      p.playIn = pasted->playIn;
      p.playOut = pasted->playOut;
      p.speed = FitSpeed(pasted->playOut - pasted->playIn, r.gap);
    } else {
      // The offsets are scaled to source time and added to the clipboard clip's play-in. With a
      // play range of 1000 to 2000 at speed 200, offsets 200 to 500 become 1400 to 2000.
      p.playIn = std::min(pasted->playIn + Scaled(in, s), pasted->playOut);
      p.playOut = std::min(pasted->playIn + Scaled(out, s), pasted->playOut);
    }
  }
  // The new clip does not exist yet, so unlike in PlaceMovedClip there is nothing to free when
  // this fails.
  if (!MakeRoom(view, option, r)) {
    InvalidateSelectionMarks(view);
    doc->ClearSelection();
    AbortEdit(view);
    return 0;
  }
  if (RefitWhileMoving(view) != 1) {
    AbortEdit(view);
    return 0;
  }

  TimelineEvent* clip = nullptr;
  const char kind = view->drag.TargetTrackKind;
  const int track = view->drag.TargetTrackNumber;
  int made = 0;
  if (pasted != nullptr) {
    IntermediateMovieRange* range = nullptr;
    // The new clip gets its own copy of the movie range. The neighbours have already made room, so
    // a failed copy has to undo the edit.
    if (pasted->movieRange != nullptr && (range = CopyMovieRange(pasted->movieRange)) == nullptr) {
      AbortEdit(view);
      return 0;
    }
    made = InsertClip(doc->eventList, p.start, kind, track, p.playIn, p.playOut, pasted->mediaType, p.speed,
                      pasted->reverse, pasted->clipName, pasted->fileInfo, pasted->mediaHeader, pasted->mediaHeaderSize,
                      p.end, pasted->leftVolume, pasted->rightVolume, pasted->filterList, range, &clip);
    if (!made) {
      // A failed insertion does not take over the range copy, so it is released here.
      FreeMovieRange(range);
    } else {
      clip->waveCacheInfo = pasted->waveCacheInfo;
    }
  } else {
    // An entry without file information passes an empty record instead of a null pointer.
    const ClipFileInfo info = entry->fileInfo != nullptr ? *entry->fileInfo : ClipFileInfo{};
    made = InsertClip(doc->eventList, p.start, kind, track, p.playIn, p.playOut, entry->mediaType, p.speed, 0, "", info,
                      entry->mediaHeader, entry->mediaHeaderSize, p.end, nullptr, nullptr, nullptr, nullptr, &clip);
  }
  if (!made) {
    AbortEdit(view);
    return 0;
  }

  if (entry != nullptr) {
    // This check covers the gallery drop; PasteClipAtTime runs the same one itself after PlaceClip
    // returns.
    if (ValidateTimeline(doc->eventList) != 0) {
      AbortEdit(view);
      return 0;
    }
    clip->title = DuplicateTextHandle(entry->title);
    clip->description = DuplicateTextHandle(entry->description);
    clip->extraText = DuplicateTextHandle(entry->extraText);
    // A still on a video track takes its miniature from the gallery file. If that cannot be read
    // the clip stays without one and the drop still succeeds.
    if (IsImageMediaType(entry->mediaType) && kind == kTrackVideo) {
      if (clip->firstThumbnail == nullptr) clip->firstThumbnail = ReadGalleryStillThumbnail(entry);
      StoreClipRect(view, clip);
    } else {
      BuildClipBitmaps(view, clip);
    }
    if (auto* child = dynamic_cast<CMDIChildWnd*>(view->IsCreated() ? view->GetParentFrame() : nullptr)) {
      child->MDIActivate();
    }
    SelectOnlyClip(view, clip);
  }
  // The earlier refit ran before the clip was inserted, so the transitions are checked again now
  // that it is in place.
  if (clip->trackNumber == 1 || clip->trackNumber == 3) {
    if (RevalidateTransitionsAt(view, clip) != 1) {
      AbortEdit(view);
      return 0;
    }
  }
  RefreshPair(view, r);
  if (placed != nullptr) *placed = clip;
  return 1;
}

}  // namespace

// Chooses the source of the clip: an armed gallery drag comes first, then a paste, and otherwise
// the selected clip is moved.
int PlaceClip(CTLEView* view, int option, TimelineEvent** placed) {
  CTestDoc* doc = view->GetDocument();
  if (doc == nullptr) return 0;
  Room r;
  const bool pair = ReadRoom(view, &r);
  GalleryDragSource* gallery = CurrentGalleryDragSource();
  if (gallery != nullptr && !gallery->IsDragArmed()) gallery = nullptr;
  if (gallery == nullptr && view->drags.PastePlaceDrag == 0) {
    // With nothing to move the call counts as done, but *placed is left untouched.
    if (doc->selection == nullptr) {
      if (pair) RefreshPair(view, r);
      return 1;
    }
    return pair ? PlaceMovedClip(view, option, r, placed) : 0;
  }
  if (!pair) {
    // The drag ends even when there is no pair to drop between.
    if (gallery != nullptr) gallery->DisarmDrag();
    return 0;
  }
  // On a paste the gallery pointer is null, which tells PlaceNewClip to take the clipboard clip.
  return PlaceNewClip(view, option, r, gallery, placed);
}

int PasteClipAtTime(CTLEView* view, int roomCode, int trackNumber, char trackKind, std::int32_t time,
                    TimelineEvent* before) {
  CTestDoc* doc = view->GetDocument();
  const TimelineEvent* pasted = doc != nullptr ? doc->clipboardClip : nullptr;
  if (pasted == nullptr || (roomCode != kRoomBetweenPair && roomCode != kRoomFree)) return 0;
  const TimelineEvent* pastedEnd = ClipEndOf(pasted);
  const std::int32_t length = pastedEnd != nullptr ? pastedEnd->time - pasted->time : 0;
  // PlaceClip takes its interval and target from the drag fields, so the paste fills them as if
  // the clip had been dropped at this time.
  view->drag.TargetTrackKind = trackKind;
  view->drag.TargetTrackNumber = static_cast<std::int16_t>(trackNumber);
  view->drag.DropLength = length;
  view->drag.DragEarliest = time;
  view->drag.DragLatest = time + length;
  const std::int32_t oldDuration = doc->duration;

  TimelineEvent* clip = nullptr;
  bool asked = false;
  if (roomCode == kRoomBetweenPair) {
    TimelineEvent* p = before != nullptr ? before : view->drag.ClipBefore;
    TimelineEvent* q = NextClipOnTrack(p);
    if (p == nullptr || q == nullptr) return 0;
    view->drag.ClipBefore = p;
    view->drag.ClipAfter = q;
    // P is known to have an end event here, because NextClipOnTrack found Q through it.
    const std::int32_t gap = q->time - ClipEndOf(p)->time;
    const WORD trim = gap != 0 ? 1 : 0;
    WORD speed = 0;
    if (gap > 0 && (trackKind != kTrackVideo || IsVideoFile(PathExtension(pasted->fileInfo.path)))) {
      // Fitting the speed is offered when the result lies between 50 and 200: 3000 ms of source in
      // a gap of 2000 gives 150 and is offered, in a gap of 1000 it gives 300 and is not.
      const std::int32_t fit = FitSpeed(pasted->playOut - pasted->playIn, gap);
      speed = fit >= 50 && fit <= 200 ? 1 : 0;
    }
    const std::int32_t need = length - gap;
    const TimelineEvent* head = FindTrackHead(doc->eventList, trackNumber);
    const TimelineEvent* first = head != nullptr ? head->trackNext : nullptr;
    // This is the limit OptionPossible applies too, so a shift that it would refuse for lack of
    // time is not offered.
    const WORD shiftEarlier = first != nullptr && first->kind == kEventClipStart && first->time < need ? 0 : 1;
    const auto choose = DrawHooks().chooseInsertOption;
    // Without a chooser the option is -1, which ends the paste like a negative choice, before any
    // event has changed.
    const int option = choose != nullptr ? choose(view, 1, 0, trim, speed, shiftEarlier) : -1;
    if (option < 0) return 0;
    asked = true;
    const std::int16_t placing = view->drags.PastePlaceDrag;
    // The flag makes PlaceClip use the clipboard clip and not the selection. Its earlier value is
    // put back on failure as well.
    view->drags.PastePlaceDrag = 1;
    const int placedOk = PlaceClip(view, option, &clip);
    view->drags.PastePlaceDrag = placing;
    if (!placedOk) return 0;
  } else {
    IntermediateMovieRange* range = nullptr;
    if (pasted->movieRange != nullptr && (range = CopyMovieRange(pasted->movieRange)) == nullptr) return 0;
    // The timeline length is converted to source time and capped at the clipboard clip's own
    // play-out.
    const std::int32_t playOut = std::min(pasted->playIn + Scaled(length, SpeedOf(pasted)), pasted->playOut);
    if (!InsertClip(doc->eventList, time, trackKind, trackNumber, pasted->playIn, playOut, pasted->mediaType,
                    pasted->speed, pasted->reverse, pasted->clipName, pasted->fileInfo, pasted->mediaHeader,
                    pasted->mediaHeaderSize, time + length, pasted->leftVolume, pasted->rightVolume,
                    pasted->filterList, range, &clip)) {
      FreeMovieRange(range);
      return 0;
    }
    clip->waveCacheInfo = pasted->waveCacheInfo;
  }

  if (ValidateTimeline(doc->eventList) != 0) {
    AbortEdit(view);
    return 0;
  }
  if (clip->movieRange != nullptr) {
    // A pasted movie range could lead back into itself. The path of the search is released before
    // the result is acted on, so both outcomes free it.
    const int loop = doc->check_cycle(clip);
    doc->FreeCyclePath();
    if (loop != 0) {
      AfxMessageBox(LoadStringText(kPastedMovieLoopString));
      AbortEdit(view);
      return 0;
    }
  }
  if ((clip->trackNumber == 1 || clip->trackNumber == 3) && RevalidateTransitions(view) != 1) {
    AbortEdit(view);
    return 0;
  }
  // Texts that are still empty are duplicated, so that the new clip and the clipboard do not share
  // handles.
  if (clip->title == 0) clip->title = DuplicateTextHandle(pasted->title);
  if (clip->description == 0) clip->description = DuplicateTextHandle(pasted->description);
  if (clip->extraText == 0) clip->extraText = DuplicateTextHandle(pasted->extraText);
  if (clip->firstThumbnail == nullptr && pasted->firstThumbnail != nullptr) {
    const HGLOBAL h = GlobalAlloc(GHND, kThumbnailBytes);
    void* block = h != 0 ? GlobalLock(h) : nullptr;
    if (block != nullptr) {
      // The copy is limited by the size of the source block as well. If that is smaller, the rest
      // stays zero from the allocation. Without memory the clip goes without a miniature and the
      // paste carries on.
      std::memcpy(block, pasted->firstThumbnail, std::min<std::size_t>(kThumbnailBytes, GlobalSize(GlobalHandle(pasted->firstThumbnail))));
      clip->firstThumbnail = block;
    } else if (h != 0) {
      GlobalFree(h);
    }
  }
  BuildClipBitmaps(view, clip);
  FitTimelineLength(view);

  RECT rect;
  // This test comes after the timeline length has been fitted, which can change the duration. If
  // it is unchanged and no option was asked for, repainting the rows of the clip's track is
  // enough. Placing between a pair can move other clips, so everything right of the track headers
  // is repainted.
  if (doc->duration == oldDuration && !asked) {
    const SmallRect r = GetClipRect(clip, view);
    rect = {r.left, r.top, r.right, r.bottom};
    ExtendRectToTrackRows(&rect, clip->trackNumber, view);
    if (view->IsCreated()) view->InvalidateRect(&rect, TRUE);
  } else {
    RECT client{0, 0, 0, 0};
    if (view->IsCreated()) view->GetClientRect(&client);
    rect = {TrackAreaLeft(doc), 0, client.right, client.bottom};
    if (view->IsCreated()) {
      view->InvalidateRect(&rect, TRUE);
      view->UpdateWindow();
    }
  }
  // The other views are given the same rectangle that was invalidated here.
  UpdateViewsRect(view, rect);
  doc->SetModifiedFlag();
  return 1;
}
