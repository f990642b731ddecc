/*
 * Checks the memory estimate for rendering one timeline position against totals counted in whole
 * 24-bit pictures. Effect lists go straight to EffectListMemory first; the later tests build a
 * small timeline and ask GetRenderMemory, and in places NestedRenderCount, about a given time.
 * Make has to lay out the tracks before clips are put on them.
 */
#include "render/render_memory.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/render/render_fixtures.h"

using namespace rendertest;

namespace {

// A row takes 480 bytes, already a multiple of 4, so no padding enters the 57,600 bytes.
constexpr std::uint64_t S = 160 * 3 * 120;  // one 160 x 120 picture

class RenderMemoryTest : public TimelineTest {};

TEST_F(RenderMemoryTest, EffectLists) {
  struct Case {
    const char* what;
    FilterNode* list;
    std::uint64_t bytes;
    bool trailing;
  };
  auto* bare1500 = new FilterNode;
  bare1500->id = 1500;
  FilterNode* keyed = Effect(1500);
  // With this value at 3 the effect costs a third picture, unless path1 starts with '*', which
  // brings it back to two.
  keyed->paramList->shortValues[7] = 3;
  FilterNode* starred = Effect(1500);
  starred->paramList->shortValues[7] = 3;
  starred->paramList->path1[0] = '*';
  FilterNode* displace = Effect(3173);
  displace->paramList->path2[0] = '*';
  FilterNode* wipe = NewTransitionNode(912);
  wipe->paramList->shortValues[9] = 3;
  Case cases[] = {
      {"Blur alone", Effect(1900), 100000, false},
      {"Blur then Page Effect", Effect(1900, Effect(4001)), 2 * S + 2 * (S + 130000), false},
      {"Transparency without parameters", bare1500, 2 * S, false},
      {"Transparency from a picture", keyed, 2 * S + S, false},
      {"Transparency from no picture", starred, 2 * S, false},
      {"Cut-out with a mask", Effect(1600, Effect(1552)), 2 * S + 3 * S, false},
      {"Cut-out alone", Effect(1600), 2 * S, false},
      {"Displacement with one map", displace, S, false},
      {"trailing", Effect(1207, Effect(kEffectTrailing)), 0, true},
      {"transition 912 of kind 3", wipe, 2 * S + S, false},
      {"transition 935 of kind 0", NewTransitionNode(935), 2 * S, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, because a flag left over from an earlier list would hide a missing one.
    // The trailing effect adds 0 bytes here and is reported only through this flag.
    std::int16_t trail = 0;
    EXPECT_EQ(EffectListMemory(0, 0.0f, c.list, 0.0f, 0, 160, 120, &trail), c.bytes);
    EXPECT_EQ(trail != 0, c.trailing);
    FreeFilterList(c.list);
  }
}

TEST_F(RenderMemoryTest, AviLayerWithVideoScreenAnimation) {
  Make("V");
  TimelineEvent* clip = Clip(1, 0, 1000, "/media/a.avi");
  SetAviHeader(clip, 15, 1, 15);
  clip->filterList = Effect(1510);
  EXPECT_EQ(GetRenderMemory(500, list, 500, 160, 120, 0, 0, nullptr), 7 * S);
  // The last number doubles both sides, so 80 x 60 needs as much as 160 x 120 without it.
  EXPECT_EQ(GetRenderMemory(500, list, 500, 80, 60, 0, 1, nullptr), 7 * S) << "double size";
  EXPECT_EQ(GetRenderMemory(2000, list, 2000, 160, 120, 0, 0, nullptr), 0u);
}

TEST_F(RenderMemoryTest, TrailingEffectAddsItsBuffers) {
  Make("V");
  Clip(1, 0, 1000, "/media/a.bmp")->filterList = Effect(1500, Effect(kEffectTrailing));
  EXPECT_EQ(GetRenderMemory(0, list, 0, 160, 120, 0, 0, nullptr), 2 * S + 2 * S + 2 * S);
}

TEST_F(RenderMemoryTest, NestedMovies) {
  Make("V");
  // Time 500 plays 5500, which lies in the inner clip and plays 8500, where the file is. Each of
  // the two nestings adds one picture.
  MovieClip(1, 0, 1000, 5000, 6000, "outer");
  MovieClip(1, 5000, 6000, 8000, 9000, "inner");
  TimelineEvent* file = Clip(1, 8000, 9000, "/media/a.avi");
  SetAviHeader(file, 15, 1, 15);
  EXPECT_EQ(NestedRenderCount(500, list, 500, 0, 0, nullptr), 2);
  EXPECT_EQ(GetRenderMemory(500, list, 500, 160, 120, 0, 0, nullptr), S + S + 2 * S);
}

TEST_F(RenderMemoryTest, UnfilledTransitionSlotOverTimeZero) {
  Make("VXV");
  Clip(1, 0, 1000, "/media/a.avi");
  Transition(2, 0, 1000, 1, 3);
  EXPECT_EQ(GetRenderMemory(0, list, 0, 160, 120, 0, 0, nullptr), 2 * S);
  EXPECT_EQ(NestedRenderCount(0, list, 0, 0, 0, nullptr), 0);
}

TEST_F(RenderMemoryTest, RangesThatPlayEachOtherStopAtTheNestingLimit) {
  Make("V");
  MovieClip(1, 0, 1000, 2000, 3000, "one");
  // Closes a circle with the clip above, so only the depth limit ends the descent.
  MovieClip(1, 2000, 3000, 0, 1000, "two");
  EXPECT_EQ(NestedRenderCount(0, list, 0, 0, 0, nullptr), kMaxRenderDepth);
  EXPECT_EQ(GetRenderMemory(0, list, 0, 160, 120, 0, 0, nullptr), (kMaxRenderDepth + 1) * S);
}

TEST_F(RenderMemoryTest, LargeTimelinesSaturate) {
  Make(std::string(100, 'V'));
  for (int track = 1; track <= 100; ++track) {
    TimelineEvent* clip = Clip(track, 0, 1000, "/media/a.avi");
    SetAviHeader(clip, 15, 1, 15);
    clip->filterList = Effect(1510);
  }
  // Doubled to 8192 x 8192, one picture is 201,326,592 bytes; 22 of them already pass 32 bits, and
  // the total must stop at the maximum instead of wrapping.
  EXPECT_EQ(GetRenderMemory(0, list, 0, 4096, 4096, 0, 1, nullptr), 0xFFFFFFFFu);
}

}  // namespace
