/*
 * Converts between milliseconds, frame numbers and time code fields, and writes the fields as
 * text. Snapping takes two steps: MsToFrames picks the nearest frame number and FrameStartMs turns
 * it back into a time. The text functions clear the buffer, fill a TimeCode and append its fields
 * from hours to frames. No state is kept between calls.
 */
#include "model/time_code.h"

#include <cstdio>
#include <cstring>
#include <limits>

// All rounding is done in exact integers with 64-bit products: truncate(x / 1000 + 0.5) over
// the whole ten-hour range, without the half-frame errors a binary 0.001 factor makes.

TimeCode& MsToHmsf(std::int32_t ms, std::int16_t fps, TimeCode& tc) {
  const std::int32_t r1 = ms % 3600000;
  const std::int32_t r2 = r1 % 60000;
  const std::int32_t r3 = r2 % 1000;
  std::int32_t hours = ms / 3600000;
  std::int32_t minutes = r1 / 60000;
  std::int32_t seconds = r2 / 1000;
  // Adding 1000 before dividing by 2000 rounds to the nearest frame. At 25 fps a rest of 990 ms
  // gives 50500 / 2000 = 25, a full second that must carry.
  std::int32_t frames = static_cast<std::int32_t>((2 * static_cast<std::int64_t>(r3) * fps + 1000) / 2000);
  // A rate of 0 (a damaged file's time base) has no frames to carry.
  if (fps > 0 && frames == fps) {
    frames = 0;
    ++seconds;
  }
  // Carries run from the smallest field up, as each can fill the next: 3599990 ms at 25 fps
  // becomes 1:00:00:00.
  if (seconds == 60) {
    seconds = 0;
    ++minutes;
  }
  if (minutes == 60) {
    minutes = 0;
    ++hours;
  }
  tc.hours = static_cast<std::int16_t>(hours);
  tc.minutes = static_cast<std::int16_t>(minutes);
  tc.seconds = static_cast<std::int16_t>(seconds);
  tc.frames = static_cast<std::int16_t>(frames);
  return tc;
}

std::int32_t MsToFrames(std::int32_t ms, std::int16_t fps) {
  return static_cast<std::int32_t>((static_cast<std::int64_t>(ms) * fps + 500) / 1000);
}

TimeCode& FramesToHmsf(std::int32_t frame, std::int16_t fps, TimeCode& tc) {
  tc = TimeCode{};
  if (frame < 0) frame = 0;
  if (fps <= 0) return tc;
  const std::int64_t t = static_cast<std::int64_t>(frame) * 1000 / fps;
  tc.hours = static_cast<std::int16_t>(t / 3600000);
  tc.minutes = static_cast<std::int16_t>(t % 3600000 / 60000);
  tc.seconds = static_cast<std::int16_t>(t % 3600000 % 60000 / 1000);
  // Taken from the frame number, not from the truncated t: frame 29 at 25 fps is 1160 ms, so
  // second 1, frame 4.
  tc.frames = static_cast<std::int16_t>(frame % fps);
  return tc;
}

namespace {

void AppendField(char* text, int value, bool colon) {
  // Appends after the text already there, so the buffer must be cleared before the first field.
  // The room includes the terminator, and snprintf cuts off what does not fit.
  const std::size_t used = std::strlen(text);
  const std::size_t room = kTimeCodeTextBytes - used;
  if (room <= 1) return;
  const char* format = value < 10 ? (colon ? "0%d:" : "0%d") : (colon ? "%2d:" : "%2d");
  std::snprintf(text + used, room, format, value);
}

char* FormatTimeCode(const TimeCode& tc, char* text) {
  AppendField(text, tc.hours, true);
  AppendField(text, tc.minutes, true);
  AppendField(text, tc.seconds, true);
  AppendField(text, tc.frames, false);
  return text;
}

}  // namespace

char* MsToTimeCodeText(std::int32_t ms, std::int16_t fps, char* text) {
  std::memset(text, 0, kTimeCodeTextBytes);
  TimeCode tc;
  return FormatTimeCode(MsToHmsf(ms < 0 ? 0 : ms, fps, tc), text);
}

char* FramesToTimeCodeText(std::int32_t frame, std::int16_t fps, char* text) {
  std::memset(text, 0, kTimeCodeTextBytes);
  TimeCode tc;
  return FormatTimeCode(FramesToHmsf(frame, fps, tc), text);
}

std::int32_t FrameStartMs(std::int32_t frame, std::int16_t fps) {
  if (fps <= 0 || frame <= 0) return 0;
  std::int64_t perGroup = 0;
  std::int64_t groupMs = 0;
  switch (fps) {
    case 24: perGroup = 6; groupMs = 250; break;
    case 25: perGroup = 5; groupMs = 200; break;
    case 30: perGroup = 3; groupMs = 100; break;
    default: break;
  }
  auto startOf = [&](std::int64_t n) -> std::int64_t {
    if (perGroup == 0) return (n * 1000 * 2 + fps) / (2 * fps);
    // Whole groups are exact, so the truncated frame length is off only inside a group. Frame 7 at
    // 24 fps is 1 * 250 + 1 * 41 = 291 ms.
    return n / perGroup * groupMs + n % perGroup * (1000 / fps);
  };
  // The nearest frame of a time close to the largest one may lie past it: take the frame before.
  std::int64_t start = startOf(frame);
  if (start > std::numeric_limits<std::int32_t>::max()) start = startOf(static_cast<std::int64_t>(frame) - 1);
  return static_cast<std::int32_t>(start);
}

std::int32_t SnapMsToFrame(std::int32_t ms, std::int16_t fps) {
  if (fps <= 0) return ms;
  if (ms < 0) return 0;
  // At 24 fps, 300 ms is frame (7200 + 500) / 1000 = 7, which starts at 291 ms.
  return FrameStartMs(MsToFrames(ms, fps), fps);
}

std::int32_t HmsfToMs(std::int16_t hours, std::int16_t minutes, std::int16_t seconds, std::int16_t frames,
                      std::int16_t frameLengthMs) {
  // Keeps the low 16 bits: 900 frames of 40 ms make 36000, which becomes -29536 and lowers the sum
  // below.
  const std::int16_t frameMs = static_cast<std::int16_t>(frames * frameLengthMs);
  // Unsigned, so that large or negative fields wrap instead of overflowing a signed type.
  const std::uint32_t whole =
      ((static_cast<std::uint32_t>(hours) * 60u + static_cast<std::uint32_t>(minutes)) * 60u +
       static_cast<std::uint32_t>(seconds)) * 1000u;
  return static_cast<std::int32_t>(whole + static_cast<std::uint32_t>(static_cast<std::int32_t>(frameMs)));
}
