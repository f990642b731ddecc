// The timeline's named intermediate-movie ranges, its snapshots and the storyboard time list.
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

struct TimelineEvent;

constexpr int kMovieRangeNameBytes = 128;  // 1 to 8 characters are used, no blanks, unique

// A named time range that clips on video tracks play as a nested movie. Lives in its own
// zero-filled movable block (NewMovieRange); the document's list is sorted by start. A clip that
// plays the movie holds a private copy, matched to the document's range by name.
struct IntermediateMovieRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
  char name[kMovieRangeNameBytes] = {};
  HGLOBAL note = 0;  // text block, or 0
  IntermediateMovieRange* next = nullptr;
};

// A storyboard snapshot time; in its own movable block (NewSnapshot); the list is sorted by time.
struct SnapshotRecord {
  std::int32_t time = 0;
  HGLOBAL note = 0;
  SnapshotRecord* next = nullptr;
};

constexpr std::int16_t kStoryboardFromClip = 0;
constexpr std::int16_t kStoryboardFromSnapshot = 1;

// One time of the storyboard list (ordinary allocation, sorted by time without duplicates).
struct StoryboardTime {
  std::int32_t time = 0;
  std::int16_t source = kStoryboardFromClip;
  TimelineEvent* clip = nullptr;  // source 0: the clip start the time came from
  StoryboardTime* next = nullptr;
};

// A new range (or snapshot) in a movable block that stays locked; nullptr when memory runs out.
IntermediateMovieRange* NewMovieRange(std::int32_t start, std::int32_t end, const char* name);
// A copy of a range in a block of its own, with a copy of its note; nullptr without memory.
IntermediateMovieRange* CopyMovieRange(const IntermediateMovieRange* range);
// Frees the note and the range's block (one range, not the chain); nullptr is allowed.
void FreeMovieRange(IntermediateMovieRange* range);
SnapshotRecord* NewSnapshot(std::int32_t time);
void FreeSnapshot(SnapshotRecord* snapshot);
// Whole chains.
void FreeMovieRangeList(IntermediateMovieRange** first);
void FreeSnapshotList(SnapshotRecord** first);
void FreeStoryboardTimes(StoryboardTime** first);
