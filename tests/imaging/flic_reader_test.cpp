/*
 * Tests the FLIC reader by opening files made with the flicfix encoder and comparing the decoded
 * image, colour table, result codes and frame count with what was encoded. Most tests write a file
 * into the temporary directory, open it with FlicOpen, step with FlicReadFrame or FlicSkipFrames,
 * and look at the result through Held or Snapshot. Bad input gets special attention: a refused
 * frame must leave the whole image block as it was and still be counted. Allocation failures and
 * the cancel check are set through global hooks, which the fixture resets after each test. A
 * second fixture compares the frames with those of the ffmpeg program.
 */
#include "imaging/flic_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "tests/imaging/flic_fixture.h"
#include "tests/support/temp_dir.h"

using namespace flicfix;

namespace {

// The picture the reader holds, without row padding.
Picture Held(const FlicReader& r) {
  Picture p(r.header.width, r.header.height);
  const BYTE* rows = FlicRows(&r);
  const DWORD stride = FlicStride(&r);
  // Rows are copied one by one because the reader pads them: a width of 5 has a stride of 8, and
  // the 3 extra bytes must not end up in the picture.
  for (int y = 0; y < p.height; ++y) std::memcpy(&p.at(0, y), rows + y * stride, static_cast<std::size_t>(p.width));
  return p;
}

// The whole image block, header, colours and padding included.
std::vector<BYTE> Snapshot(const FlicReader& r) {
  // The size comes from the allocation itself, so a comparison of two snapshots also notices a
  // stray write into the header, the colours or the padding.
  const DWORD size = GlobalSize(r.imageHandle);
  return std::vector<BYTE>(r.image, r.image + size);
}

std::vector<Rgb> Gray(int n, int from = 0) {
  std::vector<Rgb> v;
  // Red rises while green falls and blue stays fixed, so a decoder that swaps channels or shifts
  // entries gives different colours. Entry 10 of Gray(256) is (10, 245, 7).
  for (int i = 0; i < n; ++i) v.push_back({static_cast<BYTE>(from + i), static_cast<BYTE>(255 - from - i), 7});
  return v;
}

// Entries of a 64-level palette (values 0..63).
std::vector<Rgb> Levels64(int n, int from = 0) {
  std::vector<Rgb> v;
  // The remainder keeps values within 0..63 for any n, so a full table of 256 entries repeats the
  // ramp four times.
  for (int i = 0; i < n; ++i) v.push_back({static_cast<BYTE>((from + i) % 64), static_cast<BYTE>(63 - (from + i) % 64), 21});
  return v;
}

// Common base of the reader tests: it owns the temporary directory and restores the global hooks.
// The reset sits in TearDown because that also runs when an ASSERT leaves the test early;
// otherwise a planned allocation failure or a cancel check would reach the next test.
class FlicReaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    memtest::ResetFailures();
    SetFlicCancelCheck(nullptr);
  }
  std::string Write(const std::string& name, const Bytes& bytes) { return dir_.write(name, AsString(bytes)); }
  TempDir dir_;
};

// Each case changes one property of the header and checks the value the reader settles on. The FLI
// speed of 5 becomes 5 * 1000 / 70 = 71 ms, rounded down. Strides are widths rounded up to a
// multiple of 4, so 322 gives 324 and 7 gives 8. The frame offset 148 is the 128-byte header plus
// the 20-byte prefix.
TEST_F(FlicReaderTest, OpenFillsHeaderAndFrameImage) {
  struct Case {
    const char* name;
    WORD type;
    int width;
    WORD depth;
    DWORD speed;
    DWORD wantSpeed;
    DWORD wantStride;
    bool zeroOffset;  // an FLC whose frame offset points into the header
    DWORD wantOffset;
  };
  const Case cases[] = {
      {"FLI speed in 1/70 s becomes ms", kFliFileType, 320, 8, 5, 71, 320, false, 128},
      {"FLC speed is kept", kFlcFileType, 320, 8, 5, 5, 320, false, 148},
      {"depth 0 is taken as 8", kFlcFileType, 7, 0, 40, 40, 8, false, 148},
      {"depth 16 is read as 8 bits", kFlcFileType, 322, 16, 40, 40, 324, false, 148},
      {"FLC frame offset 0", kFlcFileType, 5, 8, 40, 40, 8, true, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileSpec spec;
    spec.type = c.type;
    spec.width = c.width;
    spec.height = 3;
    spec.depth = c.depth;
    spec.speed = c.speed;
    // The prefix moves the first frame away from the end of the header, so a reader that ignored
    // the stored offset would read 0xEE bytes as a frame. The case with offset 0 has no prefix,
    // because there the frame has to be found at 128.
    spec.prefix = c.type == kFlcFileType && !c.zeroOffset ? Bytes(20, 0xEE) : Bytes{};
    Bytes file = FlicFile(spec, {Frame({CopyChunk(Pattern(c.width, 3, 1))})});
    // Clears the first frame offset that FlicFile stored in the finished header.
    if (c.zeroOffset) std::memset(&file[80], 0, 4);
    const std::string path = Write("a.flc", file);

    // Counted before the open, so that the same number after FlicClose proves that every block was
    // given back.
    const std::size_t blocks = memtest::LiveBlocks();
    FlicReader r;
    ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
    EXPECT_EQ(r.header.speed, c.wantSpeed);
    EXPECT_EQ(r.header.depth, 8);
    EXPECT_EQ(r.header.frame1Offset, c.wantOffset);
    EXPECT_EQ(r.framesRead, 0);
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(FlicStride(&r), c.wantStride);
    const BITMAPINFOHEADER* info = FlicInfo(&r);
    EXPECT_EQ(info->biSize, 40u);
    EXPECT_EQ(info->biWidth, c.width);
    EXPECT_EQ(info->biHeight, 3);
    EXPECT_EQ(info->biPlanes, 1);
    EXPECT_EQ(info->biBitCount, 8);
    EXPECT_EQ(info->biCompression, 0u);
    EXPECT_EQ(info->biSizeImage, c.wantStride * 3);
    EXPECT_EQ(info->biClrUsed, 256u);
    // 1064 is the 40-byte bitmap header plus 256 colours of 4 bytes; the padded rows follow.
    EXPECT_EQ(GlobalSize(r.imageHandle), 1064 + c.wantStride * 3);
    // The file is at the first frame (past the FLC's prefix).
    ASSERT_EQ(FlicReadFrame(&r), 0);
    EXPECT_EQ(Held(r).pixels, Pattern(c.width, 3, 1).pixels);
    FlicClose(&r);
    EXPECT_EQ(memtest::LiveBlocks(), blocks);
    EXPECT_EQ(r.file, HFILE_ERROR);
    EXPECT_EQ(r.image, nullptr);
  }
}

// Checks the result code of each way an open can fail, and the state the reader is left in. A
// missing file gives -1, a header that cannot be used -3 and a failed image allocation -2. After
// -3 the file is still open until FlicClose, whereas after -2 it is already closed; callers
// therefore have to close a reader even when the open failed.
TEST_F(FlicReaderTest, OpenFailures) {
  FileSpec good;
  good.width = 4;
  good.height = 2;
  Bytes wrongType = FlicFile(good, {});
  // Byte 4 is the low half of the type field, so the type becomes 0xAF34.
  wrongType[4] = 0x34;
  FileSpec zero = good;
  zero.width = 0;
  const std::string missing = dir_.file("missing.flc");
  const std::string wrong = Write("wrong.flc", wrongType);
  const Bytes whole = FlicFile(good, {});
  // Only 60 of the 128 header bytes are written.
  const std::string shortFile = Write("short.flc", Bytes(whole.begin(), whole.begin() + 60));
  const std::string empty = Write("empty.flc", FlicFile(zero, {}));
  const std::string fine = Write("fine.flc", FlicFile(good, {}));
  // A 163-byte FLI claiming 65535 x 65535 pixels would cost a 4 GiB frame.
  FileSpec huge = good;
  huge.type = 0xAF11;
  huge.width = huge.height = 65535;
  const std::string hugeFile = Write("huge.fli", FlicFile(huge, {Frame({BlackChunk()})}));

  struct Case {
    const char* name;
    std::string path;
    int failAllocation;
    int want;
    // Whether the reader still has its file open after the failed FlicOpen.
    bool holdsFile;
  };
  const Case cases[] = {
      {"missing file", missing, 0, -1, false},
      {"type neither FLI nor FLC", wrong, 0, -3, true},
      {"file shorter than a header", shortFile, 0, -3, true},
      {"zero-sized picture", empty, 0, -3, true},
      {"picture beyond the movie frame limit", hugeFile, 0, -3, true},
      {"no memory for the image", fine, 1, -2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t blocks = memtest::LiveBlocks();
    FlicReader r;
    if (c.failAllocation) memtest::FailNthAllocation(1);
    EXPECT_EQ(FlicOpen(&r, c.path.c_str()), c.want);
    // Reset at once, so that the planned failure cannot hit an allocation made by the checks
    // below.
    memtest::ResetFailures();
    EXPECT_EQ(r.file != HFILE_ERROR, c.holdsFile);
    EXPECT_EQ(r.image, nullptr);
    EXPECT_EQ(FlicReadFrame(&r), -1) << "a reader without an image decodes nothing";
    FlicClose(&r);
    EXPECT_EQ(r.file, HFILE_ERROR);
    FlicClose(&r);  // twice is harmless
    EXPECT_EQ(memtest::LiveBlocks(), blocks);
  }
}

// The counterpart of the refused 65535 x 65535 picture: 4096 x 4096 has to stay within the limit.
// The black chunk has no body, so the file is tiny although the image takes 16 MiB.
TEST_F(FlicReaderTest, TheLargestFrameStillOpens) {
  FileSpec spec;
  spec.width = spec.height = 4096;
  const std::string path = Write("big.flc", FlicFile(spec, {Frame({BlackChunk()})}));
  FlicReader r;
  ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
  EXPECT_EQ(FlicReadFrame(&r), 0);
  // The width is already a multiple of 4, so rows have no padding and this index is the last pixel
  // of the last line.
  EXPECT_EQ(FlicRows(&r)[4096 * 4096 - 1], 0);
  FlicClose(&r);
}

TEST_F(FlicReaderTest, ReaderKeepsItsOwnPathAndReopens) {
  FileSpec spec;
  spec.width = 4;
  spec.height = 2;
  const std::string a = Write("a.flc", FlicFile(spec, {Frame({CopyChunk(Picture(4, 2, 1))})}));
  const std::string b = Write("b.flc", FlicFile(spec, {Frame({CopyChunk(Picture(4, 2, 2))})}));
  const std::size_t blocks = memtest::LiveBlocks();
  {
    FlicReader r;
    // The path is passed in a buffer that is overwritten after the open; r.path would change with
    // it if the reader had kept only the pointer.
    std::vector<char> buffer(a.begin(), a.end());
    buffer.push_back('\0');
    ASSERT_EQ(FlicOpen(&r, buffer.data()), 0);
    std::memset(buffer.data(), 'x', a.size());
    EXPECT_EQ(r.path, a);
    // Opening again releases what the reader held.
    ASSERT_EQ(FlicOpen(&r, b.c_str()), 0);
    // One block more than at the start means that the second open freed the first image; a leak
    // would show as two.
    EXPECT_EQ(memtest::LiveBlocks(), blocks + 1);
    ASSERT_EQ(FlicReadFrame(&r), 0);
    EXPECT_EQ(Held(r).at(0, 0), 2);
  }
  EXPECT_EQ(memtest::LiveBlocks(), blocks) << "the destructor closes the reader";
}

// Each chunk kind, written by the test encoder, decodes to the picture encoded.
TEST_F(FlicReaderTest, ChunksDecodeToThePicturesEncoded) {
  const int w = 23;  // odd: the word delta needs its last-pixel opcode
  const int h = 9;
  const Picture a = Pattern(w, h, 1);
  Picture b = a;  // a few changes, unchanged lines between, a changed last pixel
  for (int x = 3; x < 17; ++x) b.at(x, 2) = 200;
  b.at(w - 1, 5) = 201;
  b.at(0, 8) = 9;
  b.at(11, 8) = 10;
  const Picture c = Pattern(w, h, 2);
  const Picture black(w, h, 0);

  struct Case {
    const char* name;
    WORD type;
    std::vector<Bytes> frames;
    // The expected picture after each frame, in order.
    std::vector<const Picture*> want;
  };
  // Each delta is encoded against the picture of the frame before it, since the reader applies it
  // to what it already holds; reordering the frames of a case would break it. The step from c to c
  // gives the delta with no lines. In the last case the unknown chunks stand on both sides of the
  // copy, and the one with 3 body bytes also tests that the pad byte is skipped.
  const Case cases[] = {
      {"copy", kFlcFileType, {Frame({CopyChunk(a)}), Frame({CopyChunk(c)})}, {&a, &c}},
      {"byte run", kFliFileType, {Frame({ByteRunChunk(a)}), Frame({ByteRunChunk(c)})}, {&a, &c}},
      {"black", kFlcFileType, {Frame({CopyChunk(a)}), Frame({BlackChunk()})}, {&a, &black}},
      {"line delta", kFliFileType,
       {Frame({ByteRunChunk(a)}), Frame({DeltaFliChunk(a, b)}), Frame({DeltaFliChunk(b, c)}),
        Frame({DeltaFliChunk(c, c)})},
       {&a, &b, &c, &c}},
      {"word delta with skips and last pixels", kFlcFileType,
       {Frame({ByteRunChunk(a)}), Frame({DeltaFlcChunk(a, b)}), Frame({DeltaFlcChunk(b, c)}),
        Frame({DeltaFlcChunk(c, a)})},
       {&a, &b, &c, &a}},
      {"unknown chunks are skipped", kFlcFileType,
       {Frame({Chunk(18, Bytes(40, 0xFF)), CopyChunk(a), Chunk(99, Bytes(3, 1))})},
       {&a}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    FileSpec spec;
    spec.type = cs.type;
    spec.width = w;
    spec.height = h;
    const std::string path = Write("c.flc", FlicFile(spec, cs.frames));
    FlicReader r;
    ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
    for (std::size_t i = 0; i < cs.want.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(FlicReadFrame(&r), 0);
      EXPECT_EQ(Held(r).pixels, cs.want[i]->pixels);
      // i counts from 0 while framesRead counts finished reads, so it is 1 after the first frame.
      EXPECT_EQ(r.framesRead, i + 1);
    }
    EXPECT_EQ(FlicReadFrame(&r), -1) << "past the last frame";
    // Padding bytes of the rows stay zero.
    const BYTE* rows = FlicRows(&r);
    // With a width of 23 the stride is 24, which leaves column 23 as the single padding byte of
    // each row.
    for (int y = 0; y < h; ++y) EXPECT_EQ(rows[y * FlicStride(&r) + w], 0);
  }
}

// Decodes packets written out by hand, so a mistake made in the same way by the test encoder and
// the reader cannot hide here.
TEST_F(FlicReaderTest, SpecificPacketsDecodeAsDocumented) {
  struct Case {
    const char* name;
    int width;
    int height;
    Bytes chunk;
    std::vector<BYTE> want;  // the picture after a frame of zeros and then the chunk
  };
  // A byte-run line: packet count, then 3 x 7, a literal of 1, 2.
  const Bytes run = Chunk(kFlicByteRun, {2, 3, 7, static_cast<BYTE>(-2), 1, 2});
  // Line delta: from line 1, one line, two packets: skip 1 copy {5, 6}; skip 1 repeat 9 x 2.
  const Bytes lineDelta = Chunk(kFlicDeltaFli, {1, 0, 1, 0, 2, 1, 2, 5, 6, 1, static_cast<BYTE>(-2), 9});
  // Word delta: 2 lines; skip 1 line; last pixel 4 and one packet repeating {1, 2} twice; then a
  // line with one literal word {7, 8} after a skip of 2.
  const Bytes wordDelta = Chunk(kFlicDeltaFlc, {2, 0, 0xFF, 0xFF, 4, 0x80, 1, 0, 0, static_cast<BYTE>(-2), 1, 2,
                                                 1, 0, 2, 1, 7, 8});
  const Case cases[] = {
      {"byte run 3,7,-2,1,2", 5, 1, run, {7, 7, 7, 1, 2}},
      {"line delta packets", 6, 3, lineDelta, {0, 0, 0, 0, 0, 0, 0, 5, 6, 0, 9, 9, 0, 0, 0, 0, 0, 0}},
      {"word delta skip, last pixel, runs", 5, 3, wordDelta, {0, 0, 0, 0, 0, 1, 2, 1, 2, 4, 0, 0, 7, 8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    const std::string path =
        Write("p.flc", FlicFile(spec, {Frame({CopyChunk(Picture(c.width, c.height))}), Frame({c.chunk})}));
    FlicReader r;
    ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
    // The argument is the index of the last frame to decode, so 1 decodes both the zero frame and
    // the chunk under test.
    ASSERT_EQ(FlicSkipFrames(&r, 1), 0);
    EXPECT_EQ(Held(r).pixels, c.want);
  }
}

// Reads three palette frames in turn and checks that each changes only the entries it names. The
// table persists between frames, so the expected values build on those of the frame before.
TEST_F(FlicReaderTest, ColourChunksSetTheTable) {
  FileSpec spec;
  spec.width = 2;
  spec.height = 2;
  std::vector<Rgb> all = Gray(256);
  // Frame 1: all 256 entries (count 0). Frame 2: 64-level entries 10..19 = (63, 0, 0), and
  // (32, 16, 63) at 30. Frame 3: 256-level packets running past entry 255, with skips.
  const Bytes frames[] = {
      Frame({ColorChunk(kFlicColor256, {{0, all}})}),
      Frame({ColorChunk(kFlicColor64, {{10, std::vector<Rgb>(10, Rgb{63, 0, 0})}, {10, {{32, 16, 63}}}})}),
      Frame({ColorChunk(kFlicColor256, {{1, {{1, 2, 3}}}, {248, std::vector<Rgb>(12, Rgb{9, 8, 7})}})}),
  };
  const std::string path = Write("pal.flc", FlicFile(spec, {frames[0], frames[1], frames[2]}));
  FlicReader r;
  ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
  ASSERT_EQ(FlicReadFrame(&r), 0);
  // The pointer is taken once and used after the later reads too, which works because frames
  // change the table in place.
  const RGBQUAD* t = FlicColors(&r);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(t[i].rgbRed, all[i].r);
    EXPECT_EQ(t[i].rgbGreen, all[i].g);
    EXPECT_EQ(t[i].rgbBlue, all[i].b);
    EXPECT_EQ(t[i].rgbReserved, 0);
  }
  ASSERT_EQ(FlicReadFrame(&r), 0);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    if (i >= 10 && i < 20) {
      EXPECT_EQ(t[i].rgbRed, 255);
      EXPECT_EQ(t[i].rgbGreen, 0);
      EXPECT_EQ(t[i].rgbBlue, 0);
    } else if (i == 30) {
      // 64-level values are scaled by 255 / 63 with integer division: 32 gives 8160 / 63 = 129, 16
      // gives 64 and 63 gives exactly 255.
      EXPECT_EQ(t[i].rgbRed, 32 * 255 / 63);
      EXPECT_EQ(t[i].rgbGreen, 16 * 255 / 63);
      EXPECT_EQ(t[i].rgbBlue, 255);
    } else {
      EXPECT_EQ(t[i].rgbRed, all[i].r) << "entries the chunk did not set stay";
    }
  }
  ASSERT_EQ(FlicReadFrame(&r), 0);
  EXPECT_EQ(t[1].rgbRed, 1);
  EXPECT_EQ(t[1].rgbBlue, 3);
  EXPECT_EQ(t[2].rgbRed, all[2].r);
  // The second packet starts at 2 + 248 = 250, so six of its twelve entries fit and the others are
  // dropped without failing the frame.
  for (int i = 250; i < 256; ++i) EXPECT_EQ(t[i].rgbRed, 9) << i;
  EXPECT_EQ(t[249].rgbRed, all[249].r);
}

// Separates two records of just 16 bytes: one with the frame type, which succeeds and changes
// nothing, and one with another type, which gives -1.
TEST_F(FlicReaderTest, EmptyFramesAndRecordsThatAreNotFrames) {
  FileSpec spec;
  spec.width = 4;
  spec.height = 2;
  const Picture a(4, 2, 5);
  const std::string path = Write("e.flc", FlicFile(spec, {Frame({CopyChunk(a)}), Frame({}), Frame({}, 0, 0xF100),
                                                          Frame({CopyChunk(Picture(4, 2, 6))})}));
  FlicReader r;
  ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
  ASSERT_EQ(FlicReadFrame(&r), 0);
  const std::vector<BYTE> before = Snapshot(r);
  EXPECT_EQ(FlicReadFrame(&r), 0) << "a frame of 16 bytes is empty";
  EXPECT_EQ(Snapshot(r), before);
  EXPECT_EQ(FlicReadFrame(&r), -1) << "not a frame";
  // The refused record is counted like the two frames before it, so framesRead follows the
  // position in the file and not the number of pictures decoded.
  EXPECT_EQ(r.framesRead, 3);
  // The 16 bytes of the record were consumed: the next frame follows.
  EXPECT_EQ(FlicReadFrame(&r), 0);
  EXPECT_EQ(Held(r).at(3, 1), 6);
}

// Checks how many frames FlicSkipFrames decodes for a given index, how the cancel check stops it
// and what it returns when a frame is bad.
TEST_F(FlicReaderTest, SkipFramesCountsAndStopsOnEscape) {
  FileSpec spec;
  spec.width = 4;
  spec.height = 2;
  std::vector<Bytes> frames;
  for (int i = 0; i < 4; ++i) frames.push_back(Frame({CopyChunk(Picture(4, 2, static_cast<BYTE>(i + 1)))}));
  const std::string path = Write("s.flc", FlicFile(spec, frames));
  FileSpec none = spec;
  // The header claims no frames although four follow, which shows that the limit comes from the
  // header and not from the data.
  none.frameCount = 0;
  const std::string noFrames = Write("n.flc", FlicFile(none, frames));

  // Static, so that the lambda given to SetFlicCancelCheck can use them without a capture.
  static int checks;
  static int escapeAt;
  struct Case {
    const char* name;
    std::string path;
    LONG n;
    int escape;  // 0 never, k: the k-th check sees ESC
    int want;
    int wantRead;
    // Frame i is filled with i + 1, so the pixel tells which frame was decoded last; 0 means the
    // image was never painted.
    BYTE wantPixel;
  };
  // The index counts from 0 and is included, so 0 reads one frame, and 10 is cut to the last of
  // the four. The check runs ahead of each frame: when the third check sees ESC, two frames have
  // been read and the pixel is 2. Stopping this way still returns 0, so framesRead is what tells a
  // caller how far it got.
  const Case cases[] = {
      {"first frame", path, 0, 0, 0, 1, 1},
      {"count cut to the frames there are", path, 10, 0, 0, 4, 4},
      {"negative count reads nothing", path, -1, 0, -1, 0, 0},
      {"no frames in the header", noFrames, 0, 0, -1, 0, 0},
      {"escape before the first frame", path, 3, 1, 0, 0, 0},
      {"escape before the third frame", path, 3, 3, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    checks = 0;
    escapeAt = c.escape;
    // The counter is raised before the comparison and so starts at 1, which is why an escapeAt of
    // 0 never matches.
    SetFlicCancelCheck([] { return ++checks == escapeAt; });
    FlicReader r;
    ASSERT_EQ(FlicOpen(&r, c.path.c_str()), 0);
    EXPECT_EQ(FlicSkipFrames(&r, c.n), c.want);
    EXPECT_EQ(r.framesRead, c.wantRead);
    EXPECT_EQ(Held(r).at(0, 0), c.wantPixel);
  }
  // A bad frame ends the loop with its result.
  SetFlicCancelCheck(nullptr);
  // Three bytes, padded to four, cannot fill the 8 pixels of the picture.
  frames[1] = Frame({Chunk(kFlicCopy, Bytes(3, 1))});
  const std::string bad = Write("b.flc", FlicFile(spec, frames));
  FlicReader r;
  ASSERT_EQ(FlicOpen(&r, bad.c_str()), 0);
  EXPECT_EQ(FlicSkipFrames(&r, 3), -4);
  // The good first frame and the bad second one are both counted; the third is not tried.
  EXPECT_EQ(r.framesRead, 2);
  // Going back: seek to the first frame and reset the count, as the users do.
  ASSERT_EQ(_llseek(r.file, static_cast<LONG>(r.header.frame1Offset), FILE_BEGIN),
            static_cast<LONG>(r.header.frame1Offset));
  // _llseek moves only the file position, so the count has to be set back by hand to agree with
  // it.
  r.framesRead = 0;
  FlicNextFrame(&r);
  EXPECT_EQ(r.framesRead, 1);
  EXPECT_EQ(Held(r).at(0, 0), 1);
}

// Frames whose sizes, counts or skips reach outside their chunk, their frame or the picture are
// bad frames: -4, nothing in the image block changes, and the reader goes on with the next frame.
TEST_F(FlicReaderTest, BadFramesChangeNothing) {
  const int w = 6;
  const int h = 3;
  // Unlike Chunk, this writes whatever size it is given, so the size can contradict the body.
  auto chunkWithSize = [](DWORD size, WORD type, const Bytes& body) {
    Bytes c = {static_cast<BYTE>(size), static_cast<BYTE>(size >> 8), static_cast<BYTE>(size >> 16),
               static_cast<BYTE>(size >> 24), static_cast<BYTE>(type), static_cast<BYTE>(type >> 8)};
    c.insert(c.end(), body.begin(), body.end());
    return c;
  };
  const BYTE m1 = static_cast<BYTE>(-1);
  const BYTE m3 = static_cast<BYTE>(-3);
  // A first chunk that paints, so a decoder that wrote before failing would show.
  const Bytes paint = ColorChunk(kFlicColor256, {{0, {{9, 9, 9}}}});
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    int chunkCount;
  };
  // Sizes are chosen against a picture 6 wide and 3 high. A skip of 4 and a repeat of 3 end at
  // column 7, one too far. In the word deltas, a skip of 4 and two words end at 8, and the line
  // word 0xFFFD skips 3 lines, which is already below the picture. The 64-level colour count of 0
  // stands for 256 entries, far more than the 3 bytes given. The short copy has an even size, so
  // no pad byte makes it longer.
  const Case cases[] = {
      {"chunk size below 6", {paint, chunkWithSize(5, kFlicBlack, {0, 0})}, -1},
      {"chunk size past the frame", {paint, chunkWithSize(100, kFlicBlack, Bytes(8, 0))}, -1},
      {"more chunks than the frame holds", {paint, BlackChunk()}, 3},
      {"copy shorter than the picture", {paint, Chunk(kFlicCopy, Bytes(w * h - 2, 1))}, -1},
      {"byte run past the line end", {paint, Chunk(kFlicByteRun, {1, 7, 1, 0, 0})}, -1},
      {"byte run literal past the line end", {paint, Chunk(kFlicByteRun, {1, static_cast<BYTE>(-7), 1, 2, 3, 4, 5, 6, 7})}, -1},
      {"byte run data ends early", {paint, Chunk(kFlicByteRun, {1, 3, 1})}, -1},
      {"line delta past the last line", {paint, Chunk(kFlicDeltaFli, {2, 0, 2, 0, 0, 0})}, -1},
      {"line delta skip past the line end", {paint, Chunk(kFlicDeltaFli, {0, 0, 1, 0, 1, 7, 1, 5})}, -1},
      {"line delta repeat past the line end", {paint, Chunk(kFlicDeltaFli, {0, 0, 1, 0, 1, 4, m3, 5})}, -1},
      {"line delta literal past its chunk", {paint, Chunk(kFlicDeltaFli, {0, 0, 1, 0, 1, 0, 5, 1})}, -1},
      {"line delta with more packets than data", {paint, Chunk(kFlicDeltaFli, {0, 0, 1, 0, 9, 0, 1, 1})}, -1},
      {"word delta lines skipped past the picture", {paint, Chunk(kFlicDeltaFlc, {1, 0, 0xFD, 0xFF, 1, 0, 0, 1, 4, 4})}, -1},
      {"word delta run past the line end", {paint, Chunk(kFlicDeltaFlc, {1, 0, 1, 0, 4, static_cast<BYTE>(-2), 1, 1})}, -1},
      {"word delta literal past the line end", {paint, Chunk(kFlicDeltaFlc, {1, 0, 1, 0, 0, 4, 1, 1, 1, 1, 1, 1, 1, 1})}, -1},
      {"word delta last pixel below the picture", {paint, Chunk(kFlicDeltaFlc, {1, 0, 0xFD, 0xFF, 5, 0x80, 0, 0})}, -1},
      {"word delta lines missing", {paint, Chunk(kFlicDeltaFlc, {3, 0, 0, 0, 0, 0})}, -1},
      {"word delta huge line skip", {paint, Chunk(kFlicDeltaFlc, {1, 0, 0x00, 0xC0, 1, 0, 0, 1, 4, 4})}, -1},
      {"colour packet past its chunk", {paint, Chunk(kFlicColor256, {1, 0, 0, 2, 1, 2, 3})}, -1},
      {"64-level colour count past its chunk", {paint, Chunk(kFlicColor64, {1, 0, 0, 0, 1, 2, 3})}, -1},
      {"word delta count past its chunk", {paint, Chunk(kFlicDeltaFlc, {1, 0, 1, 0, 0, m1})}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileSpec spec;
    spec.width = w;
    spec.height = h;
    // The seeds differ so that the picture before the bad frame cannot pass for the one after it.
    const Picture a = Pattern(w, h, 3);
    const Picture b = Pattern(w, h, 4);
    const std::string path = Write(
        "bad.flc", FlicFile(spec, {Frame({CopyChunk(a)}), Frame(c.chunks, c.chunkCount), Frame({CopyChunk(b)})}));
    FlicReader r;
    ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
    ASSERT_EQ(FlicReadFrame(&r), 0);
    const std::vector<BYTE> before = Snapshot(r);
    EXPECT_EQ(FlicReadFrame(&r), -4);
    // Covers the colour table as well, where the paint chunk would have left its mark had it been
    // applied before the later chunk failed.
    EXPECT_EQ(Snapshot(r), before);
    // The refused frame counts as read.
    EXPECT_EQ(r.framesRead, 2);
    EXPECT_EQ(FlicReadFrame(&r), 0) << "the next frame is read";
    EXPECT_EQ(Held(r).pixels, b.pixels);
  }
}

// Covers frames that claim more bytes than the file still has, once by a little and once by almost
// the whole 32-bit range.
TEST_F(FlicReaderTest, FrameLargerThanTheRestOfTheFile) {
  FileSpec spec;
  spec.width = 4;
  spec.height = 2;
  Bytes file = FlicFile(spec, {Frame({CopyChunk(Picture(4, 2, 1))}), Frame({CopyChunk(Picture(4, 2, 2))})});
  file.resize(file.size() - 3);  // the second frame is cut short
  const std::string cut = Write("cut.flc", file);
  Bytes huge = FlicFile(spec, {Frame({CopyChunk(Picture(4, 2, 1))})});
  // The size field is 0xFFFFFFF0, low byte first, followed by the frame type 0xF1FA and a count of
  // one chunk. Adding 16 to such a size wraps to 0 in 32 bits, so a bounds check that adds before
  // comparing would let it through.
  const Bytes hugeFrame = {0xF0, 0xFF, 0xFF, 0xFF, 0xFA, 0xF1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  huge.insert(huge.end(), hugeFrame.begin(), hugeFrame.end());
  const std::string big = Write("big.flc", huge);
  for (const std::string& path : {cut, big}) {
    SCOPED_TRACE(path);
    FlicReader r;
    ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
    ASSERT_EQ(FlicReadFrame(&r), 0);
    const std::vector<BYTE> before = Snapshot(r);
    EXPECT_EQ(FlicReadFrame(&r), -4);
    EXPECT_EQ(Snapshot(r), before);
    EXPECT_EQ(FlicReadFrame(&r), -1) << "nothing follows";
    // All three calls are counted, including the one that found nothing.
    EXPECT_EQ(r.framesRead, 3);
  }
}

TEST_F(FlicReaderTest, NoMemoryForAFrameSkipsIt) {
  FileSpec spec;
  spec.width = 4;
  spec.height = 2;
  const std::string path = Write("m.flc", FlicFile(spec, {Frame({CopyChunk(Picture(4, 2, 1))}),
                                                          Frame({CopyChunk(Picture(4, 2, 2))})}));
  const std::size_t blocks = memtest::LiveBlocks();
  FlicReader r;
  ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
  // Set after FlicOpen, so the allocation that fails is one made for reading the frame and not the
  // one for the image.
  memtest::FailNthAllocation(1);
  EXPECT_EQ(FlicReadFrame(&r), -2);
  memtest::ResetFailures();
  // The image is still all zero, because the first frame was passed over without being decoded.
  EXPECT_EQ(Held(r).at(0, 0), 0);
  EXPECT_EQ(FlicReadFrame(&r), 0);
  // The file has moved past the lost frame, so this read gives the second picture rather than the
  // first one again.
  EXPECT_EQ(Held(r).at(0, 0), 2);
  EXPECT_EQ(r.framesRead, 2);
  FlicClose(&r);
  EXPECT_EQ(memtest::LiveBlocks(), blocks);
}

// Random damage to good files never takes a read outside the buffers (the sanitizer build
// checks) and never crashes; each damaged frame is decoded or refused whole.
TEST_F(FlicReaderTest, DamagedFilesAreReadSafely) {
  const int w = 13;
  const int h = 7;
  const Picture a = Pattern(w, h, 5);
  const Picture b = Pattern(w, h, 6);
  FileSpec spec;
  spec.width = w;
  spec.height = h;
  spec.type = kFlcFileType;
  // Together the two files contain every chunk kind the fixture can write, so the damage reaches
  // each of the decoders.
  const Bytes flc = FlicFile(spec, {Frame({ColorChunk(kFlicColor256, {{0, Gray(256)}}), ByteRunChunk(a)}),
                                    Frame({DeltaFlcChunk(a, b)}), Frame({DeltaFlcChunk(b, a)})});
  spec.type = kFliFileType;
  const Bytes fli = FlicFile(spec, {Frame({ColorChunk(kFlicColor64, {{0, Levels64(64)}}), ByteRunChunk(a)}),
                                    Frame({DeltaFliChunk(a, b)}), Frame({CopyChunk(a)}), Frame({BlackChunk()})});
  // The seed is fixed, so every run makes the same damage and a failure can be repeated.
  unsigned seed = 1;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after a few steps, so only the upper half is
    // used.
    return seed >> 16;
  };
  for (const Bytes* good : {&flc, &fli}) {
    for (int round = 0; round < 300; ++round) {
      Bytes bad = *good;
      const int hits = 1 + static_cast<int>(next() % 4);
      for (int i = 0; i < hits; ++i) {
        // Damage starts behind the file header, which is why FlicOpen must still succeed for every
        // file. One to four bytes are hit, and these can be sizes, types, counts or pixels.
        const std::size_t at = kFlicHeaderBytes + next() % (bad.size() - kFlicHeaderBytes);
        bad[at] = static_cast<BYTE>(next());
      }
      const std::string path = Write("fuzz.flc", bad);
      FlicReader r;
      ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
      // Six reads are more than the three or four frames written, so reading at the end of the
      // file is tried too.
      for (int f = 0; f < 6; ++f) {
        const int result = FlicReadFrame(&r);
        // Any of these codes is acceptable, as the damage decides which one applies; the test is
        // that nothing else comes back.
        EXPECT_TRUE(result == 0 || result == -1 || result == -2 || result == -4) << result;
      }
    }
  }
}

// The ffmpeg program's decoder, as an independent reading of the same files.
class FlicAgainstFfmpeg : public FlicReaderTest {
 protected:
  void SetUp() override {
    // Without the program the tests are skipped, not failed. The TearDown of the base class still
    // applies.
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the ffmpeg program is not installed";
  }
  // Decodes path into pal8 frames: w * h indices, then the 256 colours as B, G, R, A.
  std::string Decode(const std::string& path) {
    const std::string out = dir_.file("out.raw");
    // Passthrough keeps one output picture for each input frame, where ffmpeg might otherwise
    // repeat or drop some to hold a rate, and the empty standard input keeps it from reading the
    // terminal.
    const std::string cmd = "ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt pal8 -fps_mode passthrough '" +
                            out + "' </dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFileBytes(out);
  }
  // Reads the same file with both decoders and compares them frame by frame. Indices have to match
  // exactly; colours may differ by up to paletteTolerance in each channel.
  void Compare(const std::string& path, int frames, int paletteTolerance) {
    const std::string theirs = Decode(path);
    FlicReader r;
    ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
    const int w = r.header.width;
    const int h = r.header.height;
    const std::size_t frameBytes = static_cast<std::size_t>(w * h) + 1024;
    // Has to stop the test when it fails, because the loop below indexes theirs by frame without
    // further checks.
    ASSERT_EQ(theirs.size(), frameBytes * static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
      SCOPED_TRACE(f);
      ASSERT_EQ(FlicReadFrame(&r), 0);
      const char* p = theirs.data() + frameBytes * static_cast<std::size_t>(f);
      const Picture ours = Held(r);
      // Differences are counted and reported once for each frame with the first position, instead
      // of once for each pixel.
      int differ = 0;
      int first = -1;
      for (int i = 0; i < w * h; ++i) {
        if (ours.pixels[static_cast<std::size_t>(i)] != static_cast<BYTE>(p[i])) {
          if (first < 0) first = i;
          ++differ;
        }
      }
      EXPECT_EQ(differ, 0) << "first at x " << first % w << ", y " << first / w;
      const BYTE* pal = reinterpret_cast<const BYTE*>(p + w * h);
      const RGBQUAD* t = FlicColors(&r);
      int worst = 0;
      for (int i = 0; i < 256; ++i) {
        // The fourth byte of each colour is alpha and is left out of the comparison.
        worst = std::max({worst, std::abs(t[i].rgbBlue - pal[4 * i]), std::abs(t[i].rgbGreen - pal[4 * i + 1]),
                          std::abs(t[i].rgbRed - pal[4 * i + 2])});
      }
      EXPECT_LE(worst, paletteTolerance);
    }
  }
};

TEST_F(FlicAgainstFfmpeg, FliFramesAgree) {
  const int w = 64;
  const int h = 24;
  const Picture a = Pattern(w, h, 7);
  Picture b = a;
  for (int x = 0; x < 40; ++x) b.at(x + 10, 5) = static_cast<BYTE>(x);
  for (int y = 12; y < 20; ++y) b.at(3, y) = 77;
  const Picture c = Pattern(w, h, 8);
  FileSpec spec;
  spec.type = kFliFileType;
  spec.width = w;
  spec.height = h;
  spec.speed = 5;
  // The third frame changes colours 100 to 119 together with the picture, so the palette has to
  // carry over from frame to frame in both decoders.
  const std::string path = Write("a.fli", FlicFile(spec, {Frame({ColorChunk(kFlicColor64, {{0, Levels64(64)}}), ByteRunChunk(a)}),
                                                          Frame({DeltaFliChunk(a, b)}),
                                                          Frame({ColorChunk(kFlicColor64, {{100, Levels64(20, 40)}}),
                                                                 DeltaFliChunk(b, c)}),
                                                          Frame({BlackChunk()}), Frame({CopyChunk(a)})}));
  // 64-level colours are widened by scaling here and by bit replication there.
  Compare(path, 5, 2);
}

TEST_F(FlicAgainstFfmpeg, FlcFramesAgree) {
  // An even width: the other decoder puts the last-pixel opcode's pixel at the end of its padded
  // row and skips an uncompressed chunk whose size was padded to even.
  const int w = 64;
  const int h = 24;
  const Picture a = Pattern(w, h, 9);
  Picture b = a;
  for (int x = 0; x < 30; ++x) b.at(x + 2, 7) = static_cast<BYTE>(x * 3);
  // At an even width the last pixel belongs to the last word, so this change travels in an
  // ordinary packet.
  b.at(w - 1, 15) = 250;
  const Picture c = Pattern(w, h, 10);
  FileSpec spec;
  spec.type = kFlcFileType;
  spec.width = w;
  spec.height = h;
  spec.speed = 40;
  const std::string path = Write("a.flc", FlicFile(spec, {Frame({ColorChunk(kFlicColor256, {{0, Gray(256)}}), ByteRunChunk(a)}),
                                                          Frame({DeltaFlcChunk(a, b)}), Frame({DeltaFlcChunk(b, c)}),
                                                          Frame({ColorChunk(kFlicColor256, {{5, Gray(9, 90)}}), CopyChunk(b)}),
                                                          Frame({BlackChunk()})}));
  // 256-level colours are stored unscaled, so no difference is allowed.
  Compare(path, 5, 0);
}

}  // namespace

namespace {

// Checks that FlicFrameBlock makes a separate block with the reader's header and colours, but with
// the lines in reverse order.
TEST_F(FlicReaderTest, FrameBlockHoldsTheFrameBottomUp) {
  FileSpec spec;
  spec.type = kFlcFileType;
  spec.width = 5;  // rows padded to 8 bytes
  spec.height = 3;
  const Picture pic = Pattern(5, 3, 7);
  const std::string path = Write("dib.flc", FlicFile(spec, {Frame({ColorChunk(kFlicColor64, {{0, Levels64(256)}}), CopyChunk(pic)})}));
  FlicReader r;
  EXPECT_EQ(FlicFrameBlock(&r), static_cast<HGLOBAL>(0)) << "no image before a file is open";
  ASSERT_EQ(FlicOpen(&r, path.c_str()), 0);
  ASSERT_EQ(FlicReadFrame(&r), 0);
  HGLOBAL block = FlicFrameBlock(&r);
  ASSERT_NE(block, static_cast<HGLOBAL>(0));
  // 1064 bytes of header and colours and three rows of 8 bytes: 1088.
  EXPECT_EQ(GlobalSize(block), 1064u + 8 * 3);
  const auto* dib = static_cast<const BYTE*>(GlobalLock(block));
  EXPECT_EQ(std::memcmp(dib, r.image, 1064), 0) << "header and colours as the reader holds them";
  for (int line = 0; line < 3; ++line) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dib[1064 + (2 - line) * 8 + x], pic.at(x, line)) << line << "," << x;
  }
  GlobalUnlock(block);
  // The block belongs to the caller, who has to free it; FlicClose releases only the reader's own
  // image.
  GlobalFree(block);
  FlicClose(&r);
}

}  // namespace
