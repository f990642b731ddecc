#include "imaging/fields.h"

#include <gtest/gtest.h>

#include <vector>

#include "image_fixtures.h"

namespace {

using namespace imaging_test;

// Row y of a picture painted with RowMark(tag, y) in every pixel (padding bytes included, so that
// whole-row copies show).
void MarkRows(OwnedImage& img, BYTE tag) {
  BYTE* bits = img.image.GetBits();
  const SIZE s = img.image.GetSize();
  for (int y = 0; y < s.cy; ++y) {
    std::memset(bits + y * img.image.GetStride(), tag + y, img.image.GetStride());
  }
  img.image.UnlockBits();
}

// The mark of each row (its first byte), after checking the row is uniform.
std::vector<int> RowMarks(OwnedImage& img) {
  std::vector<int> marks;
  const BYTE* bits = img.image.GetBits();
  const SIZE s = img.image.GetSize();
  const DWORD stride = img.image.GetStride();
  for (int y = 0; y < s.cy; ++y) {
    const BYTE* row = bits + y * stride;
    for (DWORD i = 1; i < stride; ++i) EXPECT_EQ(row[i], row[0]) << "row " << y << " byte " << i;
    marks.push_back(row[0]);
  }
  img.image.UnlockBits();
  return marks;
}

struct Locked {
  HGLOBAL h;
  BYTE* p;
  explicit Locked(HGLOBAL handle) : h(handle), p(static_cast<BYTE*>(GlobalLock(handle))) {}
  ~Locked() { GlobalUnlock(h); }
};

constexpr BYTE kSrc = 10, kDst = 100;

TEST(Fields, CopyFieldLinesOfFiveRows) {
  struct Case {
    int type;
    std::vector<int> rows;  // the mark of each destination row afterwards
  };
  const Case cases[] = {
      {0, {100, 11, 102, 13, 104}},   // odd onto odd
      {1, {10, 101, 12, 103, 14}},    // even onto even
      {2, {11, 101, 13, 103, 104}},   // odd onto even: two lines
      {3, {100, 10, 102, 12, 104}},   // even onto odd: two lines
      {4, {10, 11, 12, 13, 14}},      // whole block
      {5, {100, 101, 102, 103, 104}}, // not a type: nothing
  };
  for (const Case& c : cases) {
    OwnedImage src(3, 5), dst(3, 5);
    MarkRows(src, kSrc);
    MarkRows(dst, kDst);
    {
      Locked s(src.handle), d(dst.handle);
      CopyFieldLines(d.p, s.p, c.type);
    }
    EXPECT_EQ(RowMarks(dst), c.rows) << "type " << c.type;
  }
}

TEST(Fields, ExtractFieldTakesEveryOtherRow) {
  struct Case {
    int srcRows, dstRows, even;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {4, 2, 1, {10, 12}},
      {4, 2, 0, {11, 13}},
      {5, 3, 1, {10, 12, 14}},
      {5, 3, 0, {11, 13, 102}},
      // Half of an odd height (5 / 2 rows) for the even field of three lines: the first two.
      {5, 2, 1, {10, 12}},
      {5, 1, 0, {11}},
  };
  for (const Case& c : cases) {
    OwnedImage src(2, c.srcRows), dst(2, c.dstRows);
    MarkRows(src, kSrc);
    MarkRows(dst, kDst);
    {
      Locked s(src.handle), d(dst.handle);
      ExtractField(d.p, s.p, c.even);
    }
    EXPECT_EQ(RowMarks(dst), c.rows) << c.srcRows << " rows, even " << c.even;
  }
}

TEST(Fields, SplitThenWeaveRestoresTheSource) {
  OwnedImage src(5, 6), a(5, 6), b(5, 6), woven(5, 6);
  MarkRows(src, kSrc);
  {
    Locked s(src.handle), pa(a.handle), pb(b.handle);
    SplitFields(pa.p, pb.p, s.p);
  }
  EXPECT_EQ(RowMarks(a), (std::vector<int>{10, 10, 12, 12, 14, 14}));
  EXPECT_EQ(RowMarks(b), (std::vector<int>{11, 11, 13, 13, 15, 15}));
  {
    Locked d(woven.handle), pa(a.handle), pb(b.handle);
    WeaveFields(d.p, pa.p, pb.p);
  }
  EXPECT_EQ(RowBytes(woven.handle), RowBytes(src.handle));
}

TEST(Fields, BlocksOfOtherSizesAreLeftAlone) {
  OwnedImage src(3, 5), dst(3, 4), other(4, 5);
  MarkRows(src, kSrc);
  MarkRows(dst, kDst);
  MarkRows(other, kDst);
  {
    Locked s(src.handle), d(dst.handle), o(other.handle);
    CopyFieldLines(d.p, s.p, 1);
    CopyFieldLines(d.p, s.p, 4);
    ExtractField(o.p, s.p, 1);  // another width
    SplitFields(d.p, o.p, s.p);
    BYTE notABlock[64] = {};
    CopyFieldLines(notABlock, s.p, 1);
  }
  EXPECT_EQ(RowMarks(dst), (std::vector<int>{100, 101, 102, 103}));
  EXPECT_EQ(RowMarks(other), (std::vector<int>{100, 101, 102, 103, 104}));
}

}  // namespace
