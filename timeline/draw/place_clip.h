// Placing a clip where it does not fit: between two adjacent clips of a track, room is made the
// way the user chose (trimming the clip or its neighbours, changing its speed, shifting the
// clips of the track or opening a gap on every track). Also the paste of the clipboard clip at
// a time and the shifts of the clips of one or all tracks.
#pragma once

#include <cstdint>

class CTLEView;
struct GalleryEntry;
struct TimelineEvent;

// Ways of making room, as the Insert Clip Options question answers them.
enum PlaceOption : int {
  kPlaceTrimIn = 0,
  kPlaceTrimOut = 1,
  kPlaceTrimInOut = 2,
  kPlaceTrimEarlier = 3,
  kPlaceTrimFollowing = 4,
  kPlaceTrimBoth = 5,
  kPlaceFitSpeed = 6,
  kPlaceShiftEarlier = 7,
  kPlaceShiftFollowing = 8,
  kPlaceInsertGap = 9,
};

// Room codes of FindClipRoom.
constexpr int kRoomRefused = 0;
constexpr int kRoomBetweenPair = 1;
constexpr int kRoomFree = 4;

constexpr unsigned kPastedMovieLoopString = 61293;
constexpr unsigned kShiftMovieLoopString = 61297;

// One whole edit (its own undo snapshot): places the view's first selected clip (a move), the
// current gallery view's dragged clip (a gallery drop) or, while the paste placement is on, the
// document's clipboard clip, between the view's ClipBefore and ClipAfter with the option. The
// drag state gives the dropped interval (DragEarliest..DragLatest), the target track and, for a
// new clip, DropLength. 1 when placed (or a move with nothing selected), with the placed clip in
// *placed when given; 0 when refused or undone (the list as before, *placed untouched).
int PlaceClip(CTLEView* view, int option, TimelineEvent** placed = nullptr);

// Where the document's clipboard clip would land on the track at `start`: kRoomFree, or
// kRoomBetweenPair with the adjacent pair in *first/*second, or kRoomRefused (with the
// overlapping pair when it overlaps; the outputs untouched when the clip may not go there).
int FindClipRoom(char trackKind, int trackNumber, std::int32_t start, TimelineEvent** first, TimelineEvent** second,
                 CTLEView* view);

// Pastes a copy of the document's clipboard clip at `time` on the track. With kRoomBetweenPair
// the pair is `before` (or the view's ClipBefore when nullptr) and the next clip of its track,
// and the user is asked how to make room. The clipboard is never changed. 1 when pasted; 0 when
// there is no clipboard clip, the user cancels, or the edit was abandoned (restored from the
// snapshot the caller took).
int PasteClipAtTime(CTLEView* view, int roomCode, int trackNumber, char trackKind, std::int32_t time,
                    TimelineEvent* before = nullptr);

// Moves the clips of the clip's track by delta: a negative delta the clips up to and including
// the clip, a positive one (or 0) the clip and every clip after it. Index records and selection
// entries follow. 1, or 0 after 61297 when a moved clip's intermediate movie would contain
// itself (the clips moved so far stay moved: the caller restores its snapshot).
int ShiftTrackClips(TimelineEvent* clip, std::int32_t delta, CTLEView* view);
// Moves the first clip of the track that ends after the time and every clip after it; a
// negative delta is reduced so that no clip goes below 0. 1, or 0 after 61297.
int ShiftTrackClipsAfter(TimelineEvent* trackHead, std::int32_t time, std::int32_t delta, CTLEView* view);
// ShiftTrackClipsAfter on every unlocked track (the FX track only while tracks 1 and 3 are both
// unlocked), then the timeline length fitted. 1, or 0 at the first track that fails.
int ShiftAllTracks(std::int32_t time, std::int32_t delta, CTLEView* view);

// The timeline miniature of a gallery still: image slot 1 of its gallery file (the entry's
// thumbnail bytes, never past the slot or the file) as a 24-bit 60 x 45 bitmap of 8140 bytes,
// converted when the gallery keeps another form. A new locked block, or nullptr.
void* ReadGalleryStillThumbnail(const GalleryEntry* entry);
