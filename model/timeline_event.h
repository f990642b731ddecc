// The event record of a timeline. A timeline document holds its whole timeline as one list: a
// list head and a list end, a head and an end for every track, a start and an end for every clip.
// Every event but a clip end sits in two doubly linked chains: its track's chain and one chain of
// all events sorted by time. Each event lives in its own zero-filled movable block that stays
// locked while the event exists (NewEvent, FreeEvent in model/event_store.h).
#pragma once

#include <cstdint>
#include <memory>

#include "model/clip_file_info.h"
#include "model/movie_ranges.h"
#include "platform/maker/effect_records.h"
#include "platform/maker/media_headers.h"
#include "platform/win/win_types.h"

class CBitmap;

// EventKind letters.
constexpr char kEventListHead = 'B';
constexpr char kEventListEnd = 'E';
constexpr char kEventTrackHead = 'b';
constexpr char kEventTrackEnd = 'e';
constexpr char kEventClipStart = 'f';
constexpr char kEventClipEnd = 'F';

// TrackType letters.
constexpr char kTrackVideo = 'V';
constexpr char kTrackAudio = 'A';
constexpr char kTrackTransition = 'X';
constexpr char kTrackSpecial = 'S';  // accepted everywhere, created by no command
constexpr char kTrackNone = '0';     // list head and list end

// MediaType codes of timeline clips.
constexpr std::int16_t kMediaAvi = 101;
constexpr std::int16_t kMediaFlc = 102;
constexpr std::int16_t kMediaFli = 103;
constexpr std::int16_t kMediaBmp = 201;
constexpr std::int16_t kMediaPsd = 215;
constexpr std::int16_t kMediaWav = 301;
constexpr std::int16_t kMediaSnd = 302;
constexpr std::int16_t kMediaMidi = 303;
constexpr std::int16_t kMediaImageSequence = 501;

// Times within this much of each other are "the same" when events are placed (17 ms or less).
constexpr std::int32_t kSameTimeMs = 17;
inline bool SameTime(std::int32_t a, std::int32_t b) { return a - b < kSameTimeMs + 1 && b - a < kSameTimeMs + 1; }

// One point of a clip's volume envelope (ordinary allocation; the clip start owns the chain).
struct VolumePoint {
  std::int16_t level = 10000;   // hundredths of a percent: 10000 the source level, at most 20000
  std::int16_t position = 0;    // hundredths of a percent along the clip: 0 its start, 10000 its end
  VolumePoint* next = nullptr;  // ascending position
};

struct TimelineEvent {
  TimelineEvent* trackNext = nullptr;
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timeNext = nullptr;
  TimelineEvent* timePrev = nullptr;
  FilterNode* filterList = nullptr;  // clip start: its effect chain, or a transition's record
  std::int32_t time = 0;             // ms
  // Clip start: 2 the frames may be copied as they are, 1 another video clip without effects,
  // 0 otherwise (set before every compile).
  std::int16_t renderMark = 0;
  // List head: the time base (24, 25 or 30 fps). Track head: audio view, 0 video only,
  // 1 no waveform, 2 mono, 3 stereo.
  std::int16_t viewStatus = 0;
  std::int32_t playIn = 0;   // clip start: source ms where it begins; list head: first preview frame
  std::int32_t playOut = 0;  // clip start: source ms where it stops; list head: last preview frame
  // Clip start: the clip's media header (VideoFileHeader, WaveFileHeader, ImageSequenceHeader or
  // ImageFileHeader by media type), owned, with its size in bytes; see MediaHeaderOf.
  void* mediaHeader = nullptr;
  std::uint32_t mediaHeaderSize = 0;
  ClipFileInfo fileInfo;               // clip start: the source file
  VolumePoint* leftVolume = nullptr;   // clip start: left-channel envelope
  VolumePoint* rightVolume = nullptr;  // clip start: right-channel envelope
  std::int16_t speed = 0;              // percent, 100 normal
  // Stored as "Play Reverse:"; the view sets it to 1 while the whole clip lies in its drawing
  // window and reads it with that meaning. Nothing plays a clip backwards.
  std::int16_t reverse = 0;
  std::int16_t sequenceInfo[2] = {};     // image sequence: field mode, frame count
  std::int8_t transitionTracks[2] = {};  // transition: the tracks of the left and right clip
  std::uint32_t sourceSize = 0;          // clip start: file size as the timeline file recorded it
  std::int16_t sequenceRate = 0;         // image sequence: frame rate
  // Transition: its id; the two parts of a split video clip: their shared link id.
  std::int16_t transitionId = 0;
  HGLOBAL handle = 0;  // the event's own block
  char kind = 0;       // EventKind
  char trackType = 0;  // TrackType of the event's track
  std::int8_t trackNumber = 0;  // counted from 1 over all tracks
  HGLOBAL description = 0;      // text blocks, or 0
  HGLOBAL extraText = 0;
  HGLOBAL title = 0;
  char clipName[20] = {};
  IntermediateMovieRange* movieRange = nullptr;  // the clip's private copy, when it plays one
  SmallRect viewRect;                            // kept by the view
  std::shared_ptr<CBitmap> filmStrip;            // pictures the view caches
  std::shared_ptr<CBitmap> iconBitmap;
  std::shared_ptr<CBitmap> leftWave;
  std::shared_ptr<CBitmap> rightWave;
  std::int16_t mediaType = 0;  // clip start: MediaType; track head: nonzero when locked
  ClipFileInfo waveCacheInfo;  // clip start: its waveform cache file
  void* firstThumbnail = nullptr;  // locked blocks of the first and last frame's miniature
  void* lastThumbnail = nullptr;
  // Set by the link calls and cleared by the unlink calls: an unlinked event keeps its own links,
  // so freeing it must not follow them.
  bool linked = false;
};

// Media headers: zero-filled blocks of the size of the clip's type (428 video, 44 WAV, 46 image
// sequence, 40 anything else).
std::uint32_t MediaHeaderSizeForType(std::int16_t mediaType);
// Replaces the clip's header by a zero-filled one of `size` bytes and returns it; nullptr when
// memory runs out (the clip keeps the header it had).
void* NewMediaHeader(TimelineEvent* clip, std::uint32_t size);
// Replaces the clip's header by a copy of `size` bytes (none when source is nullptr). 1, or 0
// when memory runs out (the clip keeps the header it had).
int SetMediaHeader(TimelineEvent* clip, const void* source, std::uint32_t size);
void FreeMediaHeader(TimelineEvent* clip);
// The header as its record, or nullptr when the clip has none of that size.
template <typename Header>
Header* MediaHeaderOf(const TimelineEvent* clip) {
  if (clip->mediaHeader == nullptr || clip->mediaHeaderSize != sizeof(Header)) return nullptr;
  return static_cast<Header*>(clip->mediaHeader);
}
