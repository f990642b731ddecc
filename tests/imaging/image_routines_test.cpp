/*
 * Feeds hand-built pixel rows to MaskFilter3x3 and synthesised bitmap files to LoadBmpFile, then
 * compares the resulting bytes with values worked out in the tests. On the filter side, a Rows
 * block goes through Filter, which changes it in place and hands back a separate work block, so a
 * test that needs the input later copies it first. On the loader side, a BmpSpec becomes bytes in
 * BmpBytes, and Load writes them to a temporary file and turns the returned memory block into a
 * string. An empty string there means that the loader gave no block.
 */
#include "imaging/image_routines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "tests/support/temp_dir.h"

namespace {

// 5 rows of 5 pixels (15 bytes).
constexpr int kRows = 5;
constexpr int kLen = 15;
const BYTE kKey[3] = {10, 20, 30};
const BYTE kMark[3] = {1, 2, 200};

struct Rows {
  std::vector<BYTE> bytes = std::vector<BYTE>(kRows * kLen, 0);
  // Offsets are in bytes while x counts pixels: px(2, 2) points at byte 2 x 15 + 3 x 2 = 36.
  BYTE* px(int r, int x) { return &bytes[static_cast<std::size_t>(r * kLen + 3 * x)]; }
  void set(int r, int x, BYTE b, BYTE g, BYTE rr) {
    px(r, x)[0] = b;
    px(r, x)[1] = g;
    px(r, x)[2] = rr;
  }
};

// Runs the filter with thresholds (t0, t1, t2); the work rows back.
std::vector<BYTE> Filter(Rows& rows, BYTE t0, BYTE t1, BYTE t2, int flag = 0) {
  // The 0xEE filling makes a work byte that the filter leaves unwritten fail the tests, which
  // expect 0 wherever no mark is set.
  std::vector<BYTE> work(kRows * kLen, 0xEE);
  // The thresholds of channels 0 and 1 share one WORD, channel 0 in the low byte; channel 2 has
  // its own argument.
  MaskFilter3x3(flag, kRows, kLen, static_cast<WORD>(t0 | (t1 << 8)), t2, kKey, kMark, rows.bytes.data(), work.data());
  return work;
}

// The neighbours of the middle pixel carry a value in channel 1 alone, so eight of 5 sum to 40
// there and to 0 in the other channels. With 255 as the threshold of channels 0 and 2, channel 1
// decides by itself, which also shows that one channel reaching its threshold is enough for a
// mark.
TEST(MaskFilter3x3, MarksKeyPixelsWhoseNeighboursReachAThreshold) {
  struct Case {
    const char* what;
    BYTE neighbour;  // channel 1 of each of the eight neighbours
    BYTE t1;
    bool marked;
  };
  const Case cases[] = {
      {"one below the threshold", 5, 41, false},
      {"at the threshold", 5, 40, true},
      {"sums wrap at 256: eight of 40 make 64", 40, 64, true},
      {"a wrapped sum below the threshold", 40, 65, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows;
    rows.set(2, 2, kKey[0], kKey[1], kKey[2]);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dy != 0 || dx != 0) rows.set(2 + dy, 2 + dx, 0, c.neighbour, 0);
      }
    }
    const Rows before = rows;
    const std::vector<BYTE> work = Filter(rows, 255, c.t1, 255);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(work[2 * kLen + 6 + i], c.marked ? kMark[i] : 0);
      // The mark is added to the source, modulo 256.
      EXPECT_EQ(rows.px(2, 2)[i], static_cast<BYTE>(kKey[i] + (c.marked ? kMark[i] : 0)));
    }
    // Nothing else changes.
    for (std::size_t i = 0; i < rows.bytes.size(); ++i) {
      // Bytes 36 to 38 are the middle pixel, checked above.
      if (i < 2 * kLen + 6 || i >= 2 * kLen + 9) {
        EXPECT_EQ(rows.bytes[i], before.bytes[i]) << i;
        EXPECT_EQ(work[i], 0) << i;
      }
    }
  }
}

TEST(MaskFilter3x3, EdgePixelsAndTheFlag) {
  Rows rows;
  // Key pixels on every edge, each with loud neighbours.
  for (int x = 0; x < 5; ++x) {
    rows.set(0, x, kKey[0], kKey[1], kKey[2]);
    rows.set(4, x, kKey[0], kKey[1], kKey[2]);
  }
  for (int r = 1; r < 4; ++r) {
    rows.set(r, 0, kKey[0], kKey[1], kKey[2]);
    rows.set(r, 4, kKey[0], kKey[1], kKey[2]);
  }
  // The filter works in place, so it gets a copy and rows stays as the reference. The sixteen
  // border pixels match the key but lack a full ring of eight neighbours, and must come out
  // unmarked.
  Rows edges = rows;
  std::vector<BYTE> work = Filter(edges, 1, 1, 1);
  EXPECT_EQ(edges.bytes, rows.bytes);
  EXPECT_EQ(work, std::vector<BYTE>(kRows * kLen, 0));

  rows.set(2, 2, kKey[0], kKey[1], kKey[2]);
  Rows flagged = rows;
  work = Filter(flagged, 1, 1, 1, 1);
  EXPECT_EQ(flagged.bytes, rows.bytes);
  EXPECT_EQ(work, std::vector<BYTE>(kRows * kLen, 0));
  // Without the flag the middle pixel is marked (a threshold of 0 is always reached).
  work = Filter(rows, 0, 255, 255);
  EXPECT_EQ(work[2 * kLen + 6], kMark[0]);
}

// A bitmap file: optional "BM" header, an information header of the size given, a colour table.
struct BmpSpec {
  bool fileHeader = true;
  std::uint32_t headerSize = 40;
  std::int32_t width = 5, height = 3;
  std::uint16_t bits = 4;
  // With 0 here the loader works out the size itself, as the 12 expected for the default picture
  // shows.
  std::uint32_t imageSize = 0;
  std::uint32_t coloursUsed = 0;
  // Counts the entries really written to the file, independently of coloursUsed, so that a header
  // can claim more colours than the file holds.
  int tableEntries = 16;
};

// Low byte first, n bytes: Le(2835, 4) gives 13 0B 00 00 in hexadecimal.
std::string Le(std::uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// A header size of 12 selects the core layout with 16-bit dimensions and 3-byte colour entries;
// other sizes get the 40-byte layout and 4-byte entries. The size field holds whatever the spec
// says, even when that disagrees with the bytes written.
std::string BmpBytes(const BmpSpec& b, std::string* tableOut = nullptr) {
  std::string info;
  if (b.headerSize == 12) {
    info = Le(12, 4) + Le(static_cast<std::uint32_t>(b.width), 2) + Le(static_cast<std::uint32_t>(b.height), 2) +
           Le(1, 2) + Le(b.bits, 2);
  } else {
    info = Le(b.headerSize, 4) + Le(static_cast<std::uint32_t>(b.width), 4) +
           Le(static_cast<std::uint32_t>(b.height), 4) + Le(1, 2) + Le(b.bits, 2) + Le(0, 4) + Le(b.imageSize, 4) +
           Le(2835, 4) + Le(2835, 4) + Le(b.coloursUsed, 4) + Le(7, 4);
    // The bound of 4096 keeps a claimed header size of 2^31 from building a file of that length.
    for (std::uint32_t i = 40; i < b.headerSize && i < 4096; ++i) info.push_back(static_cast<char>(0xA0 + i));
  }
  std::string table;
  const int entry = b.headerSize == 12 ? 3 : 4;
  // Steps of 5 repeat only after 256 bytes, so the 64 table bytes all differ and a shifted copy is
  // noticed.
  for (int i = 0; i < b.tableEntries * entry; ++i) table.push_back(static_cast<char>(i * 5 + 1));
  if (tableOut != nullptr) *tableOut = table;
  const std::string pixels(64, 'p');
  std::string file;
  if (b.fileHeader) {
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size() + table.size());
    file = "BM" + Le(offset + pixels.size(), 4) + Le(0, 4) + Le(offset, 4);
  }
  return file + info + table + pixels;
}

class LoadBmpFileTest : public ::testing::Test {
 protected:
  // The block for the file's bytes from offset; the file position afterwards in *pos.
  std::string Load(const std::string& bytes, LONG offset = 0, LONG* pos = nullptr) {
    const std::string path = dir.write("x.bmp", bytes);
    const HFILE f = _lopen(path.c_str(), OF_READ);
    EXPECT_NE(f, HFILE_ERROR);
    _llseek(f, offset, FILE_BEGIN);
    const HGLOBAL h = LoadBmpFile(f);
    // The position has to be read before the file is closed; callers use it to check that the
    // loader stops where the pixels begin.
    if (pos != nullptr) *pos = _llseek(f, 0, FILE_CURRENT);
    _lclose(f);
    if (h == 0) return {};
    std::string out(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
    GlobalUnlock(h);
    GlobalFree(h);
    return out;
  }
  static std::uint32_t U32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    // Without the cast to an unsigned byte, a stored byte of 0x80 or more could be sign-extended
    // and overwrite the higher bits.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
  }
  TempDir dir;
};

TEST_F(LoadBmpFileTest, InformationHeaderAndTableAsStored) {
  BmpSpec spec;
  std::string table;
  const std::string file = BmpBytes(spec, &table);
  LONG pos = 0;
  const std::string block = Load(file, 0, &pos);
  ASSERT_EQ(block.size(), 40u + 64u);
  EXPECT_EQ(block.substr(0, 20), file.substr(14, 20));
  EXPECT_EQ(U32(block, 20), 4u * 3u);  // ((5 x 4 + 31) / 32) x 4 x 3
  EXPECT_EQ(block.substr(24), file.substr(14 + 24, 16 + 64));
  EXPECT_EQ(pos, static_cast<LONG>(file.size() - 64));  // at the pixels

  // The same without "BM" inside a larger file, read from where the file stands.
  spec.fileHeader = false;
  // There is no file header to skip here, so the information header must be found at offset 100,
  // where Load puts the file position.
  const std::string bare = std::string(100, 'z') + BmpBytes(spec);
  EXPECT_EQ(Load(bare, 100), block);

  // A longer header keeps its extra bytes; cut inside them, nothing.
  spec.fileHeader = true;
  spec.headerSize = 108;
  const std::string v4 = BmpBytes(spec);
  const std::string longer = Load(v4);
  ASSERT_EQ(longer.size(), 108u + 64u);
  EXPECT_EQ(longer.substr(40, 68), v4.substr(14 + 40, 68));
  EXPECT_EQ(Load(v4.substr(0, 14 + 60)), "");
}

TEST_F(LoadBmpFileTest, CoreHeadersAreWidened) {
  BmpSpec spec;
  spec.headerSize = 12;
  std::string packed;
  const std::string file = BmpBytes(spec, &packed);
  LONG pos = 0;
  const std::string block = Load(file, 0, &pos);
  ASSERT_EQ(block.size(), 40u + 64u);
  EXPECT_EQ(U32(block, 0), 40u);
  EXPECT_EQ(U32(block, 4), 5u);
  EXPECT_EQ(U32(block, 8), 3u);
  // Two 16-bit fields read as one number: 1 plane in the low half, 4 bits a pixel in the high
  // half.
  EXPECT_EQ(U32(block, 12), 1u | (4u << 16));
  EXPECT_EQ(U32(block, 16), 0u);
  EXPECT_EQ(U32(block, 20), 12u);
  EXPECT_EQ(U32(block, 32), 16u);
  EXPECT_EQ(U32(block, 36), 16u);
  for (int i = 0; i < 16; ++i) {
    // Each 3-byte entry moves to a 4-byte slot: entry 2 goes from table byte 6 to block byte 48,
    // with a zero behind it.
    EXPECT_EQ(block.substr(40 + 4 * static_cast<std::size_t>(i), 3), packed.substr(3 * static_cast<std::size_t>(i), 3));
    EXPECT_EQ(block[40 + 4 * static_cast<std::size_t>(i) + 3], 0);
  }
  EXPECT_EQ(pos, static_cast<LONG>(file.size() - 64));
}

TEST_F(LoadBmpFileTest, GraphicsMagickCoreFile) {
  if (std::system("command -v gm >/dev/null 2>&1") != 0) GTEST_SKIP() << "the gm program is not installed";
  const std::string path = dir.file("gm.bmp");
  ASSERT_EQ(std::system(("gm convert -size 21x7 gradient:red-blue -colors 16 -type palette 'BMP2:" + path + "'").c_str()),
            0);
  const std::string file = ReadFileBytes(path);
  ASSERT_GE(file.size(), 26u);
  // The table offset of 26 used below is 14 + 12 and holds only for a core header, so other output
  // ends the test here.
  ASSERT_EQ(U32(file, 14), 12u) << "gm wrote no core header";
  const std::string block = Load(file);
  ASSERT_GE(block.size(), 40u);
  EXPECT_EQ(U32(block, 4), 21u);
  EXPECT_EQ(U32(block, 8), 7u);
  const std::uint32_t bits = U32(block, 12) >> 16;
  ASSERT_LE(bits, 8u);
  const std::uint32_t colours = U32(block, 32);
  EXPECT_EQ(colours, 1u << bits);
  EXPECT_EQ(block.size(), 40u + 4u * colours);
  // At 4 bits a row takes (84 + 31) / 32 = 3 units of 4 bytes, hence 12 x 7 = 84 bytes.
  EXPECT_EQ(U32(block, 20), (21u * bits + 31) / 32 * 4 * 7);
  for (std::uint32_t i = 0; i < colours; ++i) {
    EXPECT_EQ(block.substr(40 + 4 * i, 3), file.substr(26 + 3 * i, 3));
  }
}

TEST_F(LoadBmpFileTest, HostileFilesGiveNothing) {
  // Taken before the first load and compared at the end: a load that gives nothing must not leave
  // a block allocated.
  const std::size_t live = memtest::LiveBlocks();
  BmpSpec normal;
  // Header and table end at byte 14 + 40 + 64 = 118, so the longest cut tried, 117 bytes, lacks
  // just the last table byte.
  const std::string good = BmpBytes(normal);
  struct Case {
    const char* what;
    std::function<std::string()> make;
  };
  const Case cases[] = {
      {"colours used 2^30", [] { BmpSpec b; b.coloursUsed = 1u << 30; return BmpBytes(b); }},
      {"header size 2^31", [] { BmpSpec b; b.headerSize = 1u << 31; return BmpBytes(b).substr(0, 200); }},
      {"header size 20", [] { BmpSpec b; b.headerSize = 20; return BmpBytes(b); }},
      {"an image size past 32 bits", [] { BmpSpec b; b.width = 0x7FFFFFFF; b.height = 0x7FFFFFFF; b.bits = 32; b.tableEntries = 0; return BmpBytes(b); }},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.make()), "") << c.what;
  // Every cut of the file inside its header and table.
  for (std::size_t n = 0; n < 14 + 40 + 64; ++n) EXPECT_EQ(Load(good.substr(0, n)), "") << n;
  EXPECT_EQ(LoadBmpFile(HFILE_ERROR), 0u);
  EXPECT_EQ(memtest::LiveBlocks(), live);
}

}  // namespace
