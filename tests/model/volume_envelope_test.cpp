/*
 * Checks how volume points enter and leave a clip's envelope, then the hit tests and the track
 * colours. The envelope tests build a clip on a new list, change its chain through the insert and
 * delete calls, and compare the whole chain as pairs. The geometry and colour tests need no clip
 * and call plain functions with fixed values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/model/clip_test_support.h"

namespace {

using Envelope = ClipListTest;
using PointList = std::vector<std::pair<int, int>>;

PointList Points(const VolumePoint* p) {
  PointList out;
  // The level comes first in each pair: {500, 3000} is level 500 at position 3000.
  for (; p != nullptr; p = p->next) out.emplace_back(p->level, p->position);
  return out;
}

TEST_F(Envelope, PointsGoInOrderAndNeverAfterTheLast) {
  struct Case {
    const char* what;
    std::int16_t position;
    PointList want;
  };
  // A new clip's chain already runs from {10000, 0} to {10000, 10000}. Level 500 makes the added
  // point stand out from a neighbour at the same position. Position 12000 is stored as given, so
  // positions need not ascend: that chain ends 5000, 12000, 10000.
  const Case cases[] = {
      {"inside", 3000, {{10000, 0}, {10000, 2000}, {500, 3000}, {10000, 5000}, {10000, 10000}}},
      {"at an existing point: after it", 2000, {{10000, 0}, {10000, 2000}, {500, 2000}, {10000, 5000}, {10000, 10000}}},
      {"at the first point: after it", 0, {{10000, 0}, {500, 0}, {10000, 2000}, {10000, 5000}, {10000, 10000}}},
      {"at the last point: before it", 10000, {{10000, 0}, {10000, 2000}, {10000, 5000}, {500, 10000}, {10000, 10000}}},
      {"beyond the last point: before it", 12000,
       {{10000, 0}, {10000, 2000}, {10000, 5000}, {500, 12000}, {10000, 10000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeList(30);
    TimelineEvent* clip = Insert(1, 0, 1000);
    VolumePoint* p = nullptr;
    ASSERT_EQ(InsertVolumePoint(clip, 10000, 2000, &p), 1);
    ASSERT_EQ(InsertVolumePoint(clip, 10000, 5000, &p), 1);
    VolumePoint* added = nullptr;
    ASSERT_EQ(InsertVolumePoint(clip, 500, c.position, &added), 1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Points(clip->leftVolume), c.want);
    bool linked = false;
    // Compares addresses, because the returned pointer must be the linked node itself and not a
    // copy with equal values.
    for (VolumePoint* q = clip->leftVolume; q != nullptr; q = q->next) linked |= q == added;
    EXPECT_TRUE(linked);
    EXPECT_EQ(Points(clip->rightVolume), (PointList{{10000, 0}, {10000, 10000}}));
    EXPECT_TRUE(CheckEventChains(list));
  }
}

TEST_F(Envelope, DeletingKeepsTheEndPoints) {
  MakeList(30);
  TimelineEvent* clip = Insert(1, 0, 1000);
  VolumePoint* middle = nullptr;
  ASSERT_EQ(InsertVolumePoint(clip, 3000, 5000, &middle), 1);
  // Levels other than 10000 at both ends make the reset visible: deleting an end point keeps its
  // node and position and puts only its level back to 10000.
  clip->leftVolume->level = 0;
  clip->leftVolume->next->next->level = 20000;
  DeleteVolumePoint(clip, clip->leftVolume->next->next);  // the last point
  EXPECT_EQ(Points(clip->leftVolume), (PointList{{0, 0}, {3000, 5000}, {10000, 10000}}));
  DeleteVolumePoint(clip, clip->leftVolume);  // the first point
  EXPECT_EQ(Points(clip->leftVolume), (PointList{{10000, 0}, {3000, 5000}, {10000, 10000}}));
  DeleteVolumePoint(clip, middle);
  EXPECT_EQ(Points(clip->leftVolume), (PointList{{10000, 0}, {10000, 10000}}));
  // Lives on the stack and outside the chain, so the delete must neither free it nor match it by
  // its values.
  VolumePoint stranger{1, 1, nullptr};
  DeleteVolumePoint(clip, &stranger);  // not a point of this envelope
  EXPECT_EQ(Points(clip->leftVolume), (PointList{{10000, 0}, {10000, 10000}}));
}

TEST_F(Envelope, AClipWithoutEnvelopeGetsNoPoint) {
  MakeList(30);
  TimelineEvent* clip = Insert(1, 0, 1000);
  FreeEnvelope(&clip->leftVolume);
  // Starts non-null, so a null afterwards proves that the refused insert wrote it.
  VolumePoint* p = reinterpret_cast<VolumePoint*>(1);
  EXPECT_EQ(InsertVolumePoint(clip, 1, 1, &p), 0);
  EXPECT_EQ(p, nullptr);
  DeleteVolumePoint(clip, nullptr);
}

// Nearness is measured along the axes, not as straight distance. (10, 10) and (13, 7) are about
// 4.2 apart yet pass with 3, while the point 4 off the diagonal fails although its perpendicular
// distance is about 2.8.
TEST(ClipGeometry, PointsNearAndNearSegments) {
  EXPECT_TRUE(PointsNear(10, 10, 13, 7, 3));
  EXPECT_FALSE(PointsNear(10, 10, 14, 10, 3));
  EXPECT_FALSE(PointsNear(10, 6, 10, 10, 3));
  EXPECT_TRUE(PointsNear(-5, 0, -5, 0, 0));
  struct Case {
    const char* what;
    int px, py, x1, y1, x2, y2;
    bool want;
  };
  const Case cases[] = {
      {"3 off a diagonal", 50, 53, 0, 0, 100, 100, true},
      {"4 off a diagonal", 50, 54, 0, 0, 100, 100, false},
      {"4 off, ends swapped", 50, 46, 100, 100, 0, 0, false},
      {"3 off, ends swapped", 50, 47, 100, 100, 0, 0, true},
      {"steep: off in x", 13, 50, 10, 0, 11, 100, true},
      {"outside the widened box", 104, 104, 0, 0, 100, 100, false},
      {"on a horizontal line's box", 200, 52, 0, 50, 200, 50, true},
      {"beyond a horizontal line", 204, 50, 0, 50, 200, 50, false},
      {"vertical", 12, 30, 10, 0, 10, 100, true},
      {"falling diagonal", 50, 48, 0, 100, 100, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointNearSegment(c.px, c.py, c.x1, c.y1, c.x2, c.y2, 3), c.want) << c.what;
  }
}

// The values are in COLORREF order, 0x00BBGGRR. Type letters are case-sensitive: 'v' gets the same
// white as 0.
TEST(ClipGeometry, TrackTypeColours) {
  EXPECT_EQ(TrackTypeColor('V'), 0x008000u);
  EXPECT_EQ(TrackTypeColor('A'), 0x80FFFFu);
  EXPECT_EQ(TrackTypeColor('S'), 0xFFFF00u);  // cyan
  EXPECT_EQ(TrackTypeColor('X'), 0x808080u);
  EXPECT_EQ(TrackTypeColor('v'), 0xFFFFFFu);
  EXPECT_EQ(TrackTypeColor(0), 0xFFFFFFu);
}

}  // namespace
