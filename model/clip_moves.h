// Time arithmetic and track checks shared by the clip operations.
#pragma once

#include <cstdint>

struct TimelineEvent;

// time + delta without overflow, at least 0.
std::int32_t ShiftedTime(std::int32_t time, std::int32_t delta);
// The first frame time after `time` at the rate.
std::int32_t NextFrameTime(std::int32_t time, std::int16_t fps);
// True when the list has track `trackNumber` and it is of that type.
bool HasTrack(TimelineEvent* list, char trackType, int trackNumber);
