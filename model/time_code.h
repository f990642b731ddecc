// Time codes and frame snapping. Every document time is a signed 32-bit count of milliseconds;
// a timeline runs at 24, 25 or 30 frames per second.
#pragma once

#include <cstdint>

struct TimeCode {
  std::int16_t hours = 0;    // whole hours; never wraps
  std::int16_t minutes = 0;  // 0..59
  std::int16_t seconds = 0;  // 0..59
  std::int16_t frames = 0;   // 0..fps-1
};

// The text form hh:mm:ss:ff needs this many bytes; the text operations clear all of them first.
constexpr int kTimeCodeTextBytes = 16;

// Hours, minutes, seconds and the nearest frame of a time; a frame count that rounds up to the
// rate carries into the seconds (and on). Negative times keep their sign field by field.
TimeCode& MsToHmsf(std::int32_t ms, std::int16_t fps, TimeCode& tc);
// The nearest frame number; a time half-way between two frames goes to the later one.
std::int32_t MsToFrames(std::int32_t ms, std::int16_t fps);
// The time code of a frame number (exact frames field, nothing rounded). A negative frame
// number counts as 0.
TimeCode& FramesToHmsf(std::int32_t frame, std::int16_t fps, TimeCode& tc);
// hh:mm:ss:ff into a buffer of kTimeCodeTextBytes bytes. A negative time counts as 0.
char* MsToTimeCodeText(std::int32_t ms, std::int16_t fps, char* text);
char* FramesToTimeCodeText(std::int32_t frame, std::int16_t fps, char* text);
// The time of the nearest frame. At 24, 25 and 30 fps frames are counted in groups of a whole
// number of milliseconds (6 frames in 250 ms, 5 in 200, 3 in 100), spaced inside a group by the
// truncated frame length, so snapped times never drift. Any other positive rate snaps to
// round(n * 1000 / fps); a rate of 0 or less leaves the time as it is. A negative time gives 0.
std::int32_t SnapMsToFrame(std::int32_t ms, std::int16_t fps);
// The snapped time of frame n (n >= 0): the group times at 24, 25 and 30 fps, round(n * 1000 /
// fps) at another positive rate. SnapMsToFrame(t) is FrameStartMs(MsToFrames(t)).
std::int32_t FrameStartMs(std::int32_t frame, std::int16_t fps);
// ((hours * 60 + minutes) * 60 + seconds) * 1000 + frames * frameLengthMs, the last product in
// 16 bits as the stored time codes of older files expect.
std::int32_t HmsfToMs(std::int16_t hours, std::int16_t minutes, std::int16_t seconds, std::int16_t frames,
                      std::int16_t frameLengthMs);
