#include "model/time_code.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Text(std::int32_t ms, std::int16_t fps) {
  char buf[kTimeCodeTextBytes];
  return MsToTimeCodeText(ms, fps, buf);
}

TEST(TimeCode, MsToHmsfRoundsAndCarries) {
  struct Case {
    std::int32_t ms;
    std::int16_t fps;
    const char* text;
  } cases[] = {
      {990, 30, "00:00:01:00"},      // 29.7 frames round to 30 and carry a second
      {3600000 - 10, 30, "01:00:00:00"},  // carries through every field
      {1234567, 25, "00:20:34:14"},
      {3723000 + 4 * 1000 / 30 + 1, 30, "01:02:03:04"},
      {36000000 + 333, 30, "10:00:00:10"},
      {0, 24, "00:00:00:00"},
      {-5000, 30, "00:00:00:00"},  // a negative time is written as 0
      {994, 100, "00:00:00:99"},   // rate 100 counts hundredths
      {990, 0, "00:00:00:00"},     // no rate: no frame carries into the seconds
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.ms, c.fps), c.text) << c.ms << " at " << c.fps;

  TimeCode tc;
  MsToHmsf(-1001, 30, tc);  // the gallery's "no time" keeps its sign
  EXPECT_EQ(tc.seconds, -1);
  EXPECT_EQ(tc.frames, 0);
}

TEST(TimeCode, TextNeverOverrunsItsBuffer) {
  char buf[kTimeCodeTextBytes + 4];
  std::memset(buf, 'x', sizeof buf);
  MsToTimeCodeText(INT32_MAX, 30, buf);
  EXPECT_EQ(std::string(buf), "596:31:23:19");
  for (int i = kTimeCodeTextBytes; i < kTimeCodeTextBytes + 4; ++i) EXPECT_EQ(buf[i], 'x');
  MsToTimeCodeText(INT32_MIN, 30, buf);
  EXPECT_EQ(std::string(buf), "00:00:00:00");
  for (int i = kTimeCodeTextBytes; i < kTimeCodeTextBytes + 4; ++i) EXPECT_EQ(buf[i], 'x');
}

TEST(TimeCode, FramesToHmsfIsExact) {
  TimeCode tc;
  FramesToHmsf(30 * 3723 + 29, 30, tc);
  EXPECT_EQ(tc.hours, 1);
  EXPECT_EQ(tc.minutes, 2);
  EXPECT_EQ(tc.seconds, 3);
  EXPECT_EQ(tc.frames, 29);
  char buf[kTimeCodeTextBytes];
  EXPECT_STREQ(FramesToTimeCodeText(25 * 61 + 3, 25, buf), "00:01:01:03");
  EXPECT_STREQ(FramesToTimeCodeText(-7, 25, buf), "00:00:00:00");
  EXPECT_STREQ(FramesToTimeCodeText(24 * 36000, 24, buf), "10:00:00:00");
}

TEST(TimeCode, MsToFramesRoundsHalfUpExactly) {
  // 250 ms at 30 fps is exactly 7.5 frames; a binary 0.001 factor makes it 7.4999...
  EXPECT_EQ(MsToFrames(250, 30), 8);
  EXPECT_EQ(MsToFrames(20, 25), 1);
  EXPECT_EQ(MsToFrames(36000000, 30), 1080000);
  EXPECT_EQ(MsToFrames(-1001, 30), -29);
}

TEST(TimeCode, SnapMsToFrameTable) {
  struct Case {
    std::int32_t ms;
    std::int16_t fps;
    std::int32_t snapped;
  } cases[] = {
      {49, 30, 33},   {50, 30, 66},    {1000, 30, 1000}, {250, 30, 266},
      {20, 25, 40},   {1000, 25, 1000}, {1000, 24, 1000}, {300, 24, 291},
      {-1, 30, 0},    {-36000000, 24, 0},
      {36000000, 30, 36000000},
      {100, 15, 133},  // another rate: round(n * 1000 / fps)
      {50, 60, 50},
      {1234, 0, 1234},  // no rate: unchanged
      // The nearest frame of the largest time lies past it (2147483664 at 24 fps): the frame
      // before it is taken, never a wrapped negative time.
      {INT32_MAX, 24, 2147483623},
      {INT32_MAX, 30, 2147483633},
      {INT32_MAX, 25, 2147483640},
      {INT32_MAX, 7, 2147483571},
  };
  for (const Case& c : cases) EXPECT_EQ(SnapMsToFrame(c.ms, c.fps), c.snapped) << c.ms << " at " << c.fps;
  for (std::int16_t fps : {24, 25, 30, 7}) {
    for (std::int32_t ms = INT32_MAX - 100; ms < INT32_MAX; ++ms) {
      const std::int32_t s = SnapMsToFrame(ms, fps);
      ASSERT_GE(s, ms - 1000 / fps) << ms << " at " << fps;
      ASSERT_EQ(SnapMsToFrame(s, fps), s) << ms << " at " << fps;
    }
  }
}

TEST(TimeCode, SnapIsIdempotentAndWithinHalfAFrameOverTenHours) {
  // Half a frame, plus what the truncated frame length inside a group adds (up to 3.3 ms at 24
  // fps, 0.7 ms at 30, none at 25); in units of ms * fps.
  struct Rate {
    std::int16_t fps;
    long long bound;
  } rates[] = {{24, 500 + 5 * 16}, {25, 500}, {30, 500 + 2 * 10}};
  for (const Rate& r : rates) {
    const std::int16_t fps = r.fps;
    int failures = 0;
    for (std::int32_t t = 0; t <= 36000000 && failures < 5; ++t) {
      const std::int32_t s = SnapMsToFrame(t, fps);
      const bool near = std::llabs((static_cast<long long>(s) - t) * fps) <= r.bound;
      if (SnapMsToFrame(s, fps) != s || !near) {
        ADD_FAILURE() << "fps " << fps << " t " << t << " snapped " << s;
        ++failures;
      }
    }
  }
}

TEST(TimeCode, HmsfToMs) {
  EXPECT_EQ(HmsfToMs(1, 2, 3, 4, 33), 3723000 + 132);
  EXPECT_EQ(HmsfToMs(10, 0, 0, 0, 40), 36000000);
  EXPECT_EQ(HmsfToMs(0, 0, 0, 1000, 40), static_cast<std::int16_t>(40000));  // 16-bit product
}

}  // namespace
