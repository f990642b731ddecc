#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "model/test_doc.h"
#include "model/time_code.h"

namespace {

void SetScale(CTestDoc& doc, int scale, int size) {
  doc.timeScale = static_cast<WORD>(scale);
  doc.trackSize = static_cast<WORD>(size);
  doc.UpdateLayoutValues();
}

TEST(TimeGeometry, KnownPositions) {
  CTestDoc doc;
  doc.duration = 36000000;
  SetScale(doc, 3, 0);
  EXPECT_EQ(doc.TimeToX(1000), 120 + 5 + 65);
  EXPECT_EQ(doc.XToTime(190), 1000);
  EXPECT_EQ(doc.TimeToX(20000000), 2400070);  // past 4 h 58 min a 32-bit product wraps
  EXPECT_EQ(doc.TimeToX(36000000), 4320070);
  EXPECT_EQ(doc.XToTime(4320070), 36000000);
  doc.scrollOffset = 100;
  EXPECT_EQ(doc.TimeToX(1000), 90);
  EXPECT_EQ(doc.XToTime(-50), 0);    // left of the track area
  EXPECT_EQ(doc.XToTime(69), 0);
  EXPECT_EQ(doc.XToTime(2147483647), 36000000);  // never beyond the duration

  // Frame scales give whole frame times: at 24 fps frame 5 is 205 ms (groups of 250 ms).
  doc.timeBase = 24;
  doc.scrollOffset = 0;
  SetScale(doc, 0, 0);
  EXPECT_EQ(doc.TimeToX(205), 70 + 5 * 120);
  EXPECT_EQ(doc.XToTime(70 + 5 * 120), 205);
  EXPECT_EQ(doc.XToTime(70 + 5 * 120 + 59), 205);  // the nearest tick
  EXPECT_EQ(doc.XToTime(70 + 5 * 120 + 60), 250);
}

TEST(TimeGeometry, RoundTripsOnEveryScaleAndTrackSize) {
  for (WORD fps : {24, 25, 30}) {
    for (int scale = 0; scale < kTimeScaleCount; ++scale) {
      for (int size = 0; size < kTrackSizeCount; ++size) {
        CTestDoc doc;
        doc.timeBase = fps;
        doc.duration = 36000000;
        SetScale(doc, scale, size);
        SCOPED_TRACE(testing::Message() << "fps " << fps << " scale " << scale << " size " << size);
        const LONG left = doc.margin + doc.headerWidth;
        const LONG tick = doc.unitWidth / doc.ticksPerUnit;
        const LONG lastX = doc.TimeToX(doc.duration);
        int failures = 0;
        // Every x of the first 3000 pixels and of the last 3000 before ten hours.
        for (LONG base : {left, std::max(left, lastX - 3000)}) {
          for (LONG x = base; x < base + 3000 && failures < 3; ++x) {
            const LONG t = doc.XToTime(x);
            LONG want = x;
            if (scale <= kLastFrameScale) want = left + (x - left + tick / 2) / tick * tick;
            if (t < doc.duration && doc.TimeToX(t) != want) {
              ADD_FAILURE() << "x " << x << " time " << t << " back to " << doc.TimeToX(t) << " not " << want;
              ++failures;
            }
          }
        }
        // Frame times come back exactly on the frame scales, within a pixel elsewhere.
        const double pixelMs = doc.UnitLengthMs() / doc.unitWidth;
        for (std::int32_t frame : {0, 1, 2, 5, 29, 1001, 1079999, 1080000 * fps / 30}) {
          const LONG t = FrameStartMs(frame, static_cast<std::int16_t>(fps));
          if (t > doc.duration) continue;
          const LONG back = doc.XToTime(doc.TimeToX(t));
          if (scale <= kLastFrameScale) {
            EXPECT_EQ(back, t) << "frame " << frame;
          } else {
            EXPECT_LE(std::abs(back - t), pixelMs) << "frame " << frame;
          }
        }
      }
    }
  }
}

}  // namespace
