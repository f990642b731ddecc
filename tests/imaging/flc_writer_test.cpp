/*
 * Tests the FLC writer by cutting its output into frames and chunks to compare bytes, and by
 * decoding whole animations with the FLIC reader or ffmpeg. Pictures become 8-bit DIB blocks, the
 * writer turns these into a file, and the file is read after closing. An animation with at least
 * one frame ends in an additional ring frame leading from the last picture back to the first, so N
 * written frames parse as N + 1 while the header stores N. The writer tests share one path in a
 * temporary folder, so a later write replaces the earlier file. The final test covers the DIB
 * block by itself.
 */
#include "imaging/flc_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/flic_reader.h"
#include "tests/imaging/flic_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using flicfix::Picture;

// An 8-bit DIB block holding the picture (line 0 at the top).
HGLOBAL FrameOf(const Picture& pic) {
  // Create puts the new block's handle into this variable through the DIB object, which is why it
  // can be returned below. The caller has to release it with GlobalFree.
  HGLOBAL handle = 0;
  CPalDib dib(handle);
  EXPECT_EQ(dib.Create(SIZE{pic.width, pic.height}), kDibOk);
  BYTE* bits = dib.GetBits();
  const DWORD stride = dib.GetStride();
  for (int y = 0; y < pic.height; ++y) {
    std::memcpy(bits + static_cast<std::size_t>(pic.height - 1 - y) * stride, &pic.pixels[static_cast<std::size_t>(y) * pic.width],
                static_cast<std::size_t>(pic.width));
  }
  dib.UnlockBits();
  return handle;
}

// Three bytes per entry in the order red, green, blue, each following its own formula so that
// swapped channels or shifted entries show up. Entry 10 with seed 0 is 10, 245, 70. The seed moves
// red alone, and values wrap at 256: blue of entry 40 is 280 - 256 = 24.
std::vector<BYTE> Palette(int seed = 0) {
  std::vector<BYTE> p(768);
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<BYTE>(i + seed);
    p[3 * i + 1] = static_cast<BYTE>(255 - i);
    p[3 * i + 2] = static_cast<BYTE>(i * 7);
  }
  return p;
}

// Writes the frames as the compiles do: byte run with the palette first, then deltas. A palette
// per frame may be given (null entries: none).
std::vector<BYTE> WriteFlc(const std::string& path, const std::vector<Picture>& frames,
                           const std::vector<const std::vector<BYTE>*>& palettes = {}, DWORD window = kFlcDefaultWindow,
                           int* closeResult = nullptr) {
  CFlcWriter w(window);
  EXPECT_EQ(w.Create(path, frames.front().width, frames.front().height, 66), 0);
  const std::vector<BYTE> first = Palette();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    HGLOBAL f = FrameOf(frames[i]);
    const BYTE* pal = nullptr;
    // An entry in the list decides for its frame, even when it is null. Beyond the end of the
    // list, frame 0 gets the default palette and later frames get none.
    if (i < palettes.size()) {
      pal = palettes[i] != nullptr ? palettes[i]->data() : nullptr;
    } else if (i == 0) {
      pal = first.data();
    }
    w.WriteFrame(f, i == 0 ? kFlcChunkByteRun : kFlcChunkDelta, pal);
    // The block is gone before the next delta is written, so the writer cannot depend on the
    // caller's handle for the previous picture.
    GlobalFree(f);
  }
  // Close has to come before the file is read: the tests expect a ring frame that no WriteFrame
  // call here asks for.
  const int r = w.Close(nullptr);
  if (closeResult != nullptr) *closeResult = r;
  const std::string bytes = ReadFileBytes(path);
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// Little-endian read; the caller must make sure that at + 3 is inside the vector. The top byte is
// cast before the shift, since 0x80 or more shifted by 24 does not fit a signed int.
DWORD U32(const std::vector<BYTE>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}
WORD U16(const std::vector<BYTE>& b, std::size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }

struct Chunk {
  WORD type;
  // The bytes after the chunk's 6-byte header of size and type.
  std::vector<BYTE> data;
};
struct Frame {
  // As stored in the file, including the 16-byte frame header, so a frame without chunks has size
  // 16.
  DWORD size;
  std::vector<Chunk> chunks;
};

// Walks the file from the end of the 128-byte header by the stored sizes. Two sums are checked on
// the way: the chunks must end exactly where their frame ends, and the last frame must end at the
// end of the file. A header-only file gives an empty list.
std::vector<Frame> FramesOf(const std::vector<BYTE>& file) {
  std::vector<Frame> out;
  std::size_t at = 128;
  while (at + 16 <= file.size()) {
    Frame f;
    f.size = U32(file, at);
    EXPECT_EQ(U16(file, at + 4), 0xF1FA);
    const int chunks = U16(file, at + 6);
    std::size_t c = at + 16;
    for (int i = 0; i < chunks; ++i) {
      const DWORD size = U32(file, c);
      // The stored size counts the chunk's own 6 header bytes: a chunk of size 16 at c has 10 data
      // bytes, from c + 6 up to c + 16.
      f.chunks.push_back({U16(file, c + 4), std::vector<BYTE>(file.begin() + static_cast<long>(c) + 6,
                                                              file.begin() + static_cast<long>(c + size))});
      c += size;
    }
    EXPECT_EQ(c, at + f.size);
    out.push_back(f);
    at += f.size;
  }
  EXPECT_EQ(at, file.size());
  return out;
}

Picture Solid(int w, int h, BYTE v) { return Picture(w, h, v); }

class FlcWriterTest : public ::testing::Test {
 protected:
  // Must be declared before path_, whose initialiser calls it.
  TempDir dir_;
  std::string path_ = dir_.file("anim.flc");
};

TEST_F(FlcWriterTest, OneFrameAnimationHasTheHeaderFrameOneAndAnEmptyRingFrame) {
  const auto file = WriteFlc(path_, {flicfix::Pattern(6, 4, 1)});
  ASSERT_GE(file.size(), 128u);
  EXPECT_EQ(U32(file, 0), file.size());
  EXPECT_EQ(U16(file, 4), 0xAF12);
  EXPECT_EQ(U16(file, 6), 1);
  EXPECT_EQ(U16(file, 8), 6);
  EXPECT_EQ(U16(file, 10), 4);
  EXPECT_EQ(U16(file, 12), 8);
  EXPECT_EQ(U16(file, 14), 3);
  EXPECT_EQ(U32(file, 16), 66u);
  EXPECT_EQ(std::memcmp(file.data() + 26, "KWZ*", 4), 0);
  EXPECT_EQ(std::memcmp(file.data() + 34, "KWZ*", 4), 0);
  EXPECT_EQ(U16(file, 38), 1);
  EXPECT_EQ(U16(file, 40), 1);
  EXPECT_EQ(U32(file, 80), 128u);
  const auto frames = FramesOf(file);
  ASSERT_EQ(frames.size(), 2u);
  // Offsets 80 and 84 hold the positions of the first and second frame. Here the second is the
  // ring frame, right behind frame one.
  EXPECT_EQ(U32(file, 84), 128 + frames[0].size);
  ASSERT_EQ(frames[0].chunks.size(), 2u);
  EXPECT_EQ(frames[0].chunks[0].type, kFlcChunkColour256);
  const auto& colour = frames[0].chunks[0].data;
  // A packet count of two bytes, one skip byte, one count byte, then 256 * 3 colour bytes. The
  // count byte is 0 for a full palette because 256 does not fit in it.
  ASSERT_EQ(colour.size(), 2u + 2u + 768u);
  EXPECT_EQ(U16(colour, 0), 1);
  EXPECT_EQ(colour[2], 0);
  EXPECT_EQ(colour[3], 0);
  EXPECT_EQ(std::vector<BYTE>(colour.begin() + 4, colour.end()), Palette());
  EXPECT_EQ(frames[0].chunks[1].type, kFlcChunkByteRun);
  // With a single picture the ring frame leads from that picture to itself, so nothing but its
  // header remains.
  EXPECT_EQ(frames[1].size, 16u);
  EXPECT_TRUE(frames[1].chunks.empty());
}

TEST_F(FlcWriterTest, ChunkBytesOfTheEncoders) {
  std::vector<BYTE> second = Palette();
  // Flips bits in the red byte of entries 5 to 7. Green and blue stay equal, yet the packet
  // expected below carries whole entries, 9 bytes in total.
  for (int i = 5; i <= 7; ++i) second[3 * i] ^= 0x55;
  Picture endChanged = flicfix::Pattern(8, 3, 2);
  Picture lastPixel = endChanged;
  lastPixel.at(7, 1) ^= 0xFF;
  Picture ramp(5, 1);
  const BYTE values[5] = {1, 2, 3, 3, 3};
  std::memcpy(ramp.pixels.data(), values, 5);

  // Identical frames: the second holds no chunk.
  auto frames = FramesOf(WriteFlc(path_, {Solid(4, 4, 9), Solid(4, 4, 9)}));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].size, 16u);

  // One changed pixel at the end of a line: one line, one packet of two pixels.
  frames = FramesOf(WriteFlc(path_, {endChanged, lastPixel}));
  ASSERT_EQ(frames[1].chunks.size(), 1u);
  const auto& delta = frames[1].chunks[0].data;
  EXPECT_EQ(frames[1].chunks[0].type, kFlcChunkDelta);
  const std::vector<BYTE> expected = {1, 0,                      // one line
                                      0xFF, 0xFF,                // skip one line
                                      1, 0,                      // one packet
                                      6, 1,                      // skip 6, one word
                                      endChanged.at(6, 1), lastPixel.at(7, 1)};
  EXPECT_EQ(delta, expected);

  // A line of 200 equal bytes: a run of 127 and one of 73.
  frames = FramesOf(WriteFlc(path_, {Solid(200, 1, 42)}));
  // The leading 2 is the line's packet count. A positive length repeats the next byte, and 127 is
  // the longest run a signed byte can hold, hence 127 + 73 = 200.
  EXPECT_EQ(frames[0].chunks[1].data, (std::vector<BYTE>{2, 127, 42, 73, 42}));
  // 1, 2, 3, 3, 3: a literal of two, then a run of three.
  frames = FramesOf(WriteFlc(path_, {ramp}));
  // 0xFE is -2 as a signed byte: a negative length announces that many literal bytes.
  EXPECT_EQ(frames[0].chunks[1].data, (std::vector<BYTE>{2, 0xFE, 1, 2, 3, 3}));

  // The palette with frame 1 only: one colour chunk in the whole file.
  frames = FramesOf(WriteFlc(path_, {flicfix::Pattern(8, 4, 3), flicfix::Pattern(8, 4, 4), flicfix::Pattern(8, 4, 5)}));
  int colourChunks = 0;
  for (const Frame& f : frames) {
    for (const Chunk& c : f.chunks) colourChunks += c.type == kFlcChunkColour256;
  }
  EXPECT_EQ(colourChunks, 1);

  // A second palette changing entries 5 to 7: one packet, skip 5, count 3; the ring frame turns
  // them back.
  const std::vector<BYTE> first = Palette();
  frames = FramesOf(WriteFlc(path_, {Solid(4, 2, 1), Solid(4, 2, 1)}, {&first, &second}));
  ASSERT_EQ(frames[1].chunks.size(), 1u);
  const auto& change = frames[1].chunks[0].data;
  ASSERT_EQ(change.size(), 4u + 9u);
  EXPECT_EQ(U16(change, 0), 1);
  EXPECT_EQ(change[2], 5);
  EXPECT_EQ(change[3], 3);
  // Entry 5 starts at byte 15 and entry 7 ends before byte 24.
  EXPECT_EQ(std::vector<BYTE>(change.begin() + 4, change.end()), std::vector<BYTE>(second.begin() + 15, second.begin() + 24));
  // Both pictures are equal, so returning to frame one takes a colour chunk and no pixel chunk.
  ASSERT_EQ(frames[2].chunks.size(), 1u);
  EXPECT_EQ(frames[2].chunks[0].type, kFlcChunkColour256);
}

// Frames that exercise every branch of the delta encoder: noise, two changes 300 columns apart and
// a run of 300 changed pixels.
std::vector<Picture> Sequence(int w, int h, int count) {
  std::vector<Picture> frames;
  Picture base = flicfix::Pattern(w, h, 7);
  for (int i = 0; i < count; ++i) {
    // Each picture starts from the base and not from its predecessor, so a delta must also undo
    // the previous change: frame 2 restores the pixels altered in frame 1 besides drawing its own
    // run.
    Picture p = base;
    switch (i % 4) {
      case 0:
        p = flicfix::Pattern(w, h, static_cast<unsigned>(i) + 11);
        break;
      case 1:
        p.at(1, h / 2) ^= static_cast<BYTE>(i + 1);
        // Narrow pictures skip this pixel because column 301 lies outside them. In wide ones,
        // restoring columns 1 and 301 in the next frame leaves 298 columns between the two pairs,
        // more than a one-byte skip can express.
        if (w > 301) p.at(301, h / 2) ^= static_cast<BYTE>(i + 3);
        p.at(w - 1, h - 1) ^= 0x10;
        break;
      case 2:
        // Columns 3 to 302 make 300 pixels; a width of 160 cuts the run at column 159.
        for (int x = 3; x < std::min(w, 303); ++x) p.at(x, i % h) = static_cast<BYTE>(x + i);
        break;
      default:
        break;  // back to the base picture
    }
    frames.push_back(p);
  }
  return frames;
}

TEST_F(FlcWriterTest, RoundTripsThroughTheReaderFrameForFrameWithTheRingFrameLast) {
  // Width 161 leaves the last column without a partner in the pairwise delta, and the sequence
  // changes that column's bottom pixel in every fourth frame.
  for (const auto& size : {std::pair{160, 120}, std::pair{161, 120}, std::pair{640, 480}}) {
    SCOPED_TRACE(size.first);
    const auto frames = Sequence(size.first, size.second, 40);
    WriteFlc(path_, frames);
    FlicReader reader;
    ASSERT_EQ(FlicOpen(&reader, path_.c_str()), 0);
    EXPECT_EQ(reader.header.frames, 40);
    // One read more than the header's 40 frames: the last one is the ring frame and must show
    // frame 0 again.
    for (std::size_t i = 0; i <= frames.size(); ++i) {
      ASSERT_EQ(FlicReadFrame(&reader), 0) << i;
      const Picture& want = frames[i < frames.size() ? i : 0];
      const BYTE* rows = FlicRows(&reader);
      const DWORD stride = FlicStride(&reader);
      // Mismatches are counted and asserted once per frame, so a broken picture gives one message
      // instead of up to 307200.
      int wrong = 0;
      for (int y = 0; y < want.height; ++y) {
        const BYTE* row = rows + static_cast<std::size_t>(y) * stride;  // the reader holds line 0 first
        for (int x = 0; x < want.width; ++x) wrong += row[x] != want.at(x, y);
      }
      ASSERT_EQ(wrong, 0) << "frame " << i;
    }
    // The palette came with the first frame alone, so it must have survived the deltas that
    // followed.
    const RGBQUAD* colours = FlicColors(&reader);
    EXPECT_EQ(colours[10].rgbRed, 10);
    EXPECT_EQ(colours[10].rgbGreen, 245);
    FlicClose(&reader);
  }
}

TEST_F(FlcWriterTest, TheWindowSizeChangesNoByte) {
  const auto frames = Sequence(640, 480, 12);
  const auto standard = WriteFlc(path_, frames);
  // Two extremes: 7 is less than the 16 bytes of a frame header, while 64u << 20 is 67108864, far
  // above the 3686400 pixels of the twelve pictures together.
  EXPECT_EQ(WriteFlc(path_, frames, {}, 7), standard);
  EXPECT_EQ(WriteFlc(path_, frames, {}, 64u << 20), standard);
}

TEST_F(FlcWriterTest, CloseGivesTheFirstFrameBackWithItsColours) {
  CFlcWriter w;
  ASSERT_EQ(w.Create(path_, 6, 3, 40), 0);
  const Picture pic = flicfix::Pattern(6, 3, 5);
  HGLOBAL f = FrameOf(pic);
  const std::vector<BYTE> pal = Palette(3);
  w.WriteFrame(f, kFlcChunkByteRun, pal.data());
  GlobalFree(f);
  HGLOBAL back = 0;
  ASSERT_EQ(w.Close(&back), 0);
  ASSERT_NE(back, 0);
  CPalDib dib(back);
  ASSERT_EQ(dib.IsValid(), kDibOk);
  const BYTE* block = static_cast<const BYTE*>(GlobalLock(back));
  const DWORD stride = dib.GetStride();
  for (int y = 0; y < 3; ++y) {
    // Pixels start at 1064, after a 40-byte header and 256 colours of 4 bytes. Rows are bottom-up,
    // so line y of three is row 2 - y.
    for (int x = 0; x < 6; ++x) EXPECT_EQ(block[1064 + (2 - y) * stride + x], pic.at(x, y));
  }
  // The DIB stores colours as blue, green, red, the palette as red, green, blue. Entry 9 starts at
  // palette byte 27, whose red is 9 + 3 = 12 with this seed and belongs at offset 2 of the DIB
  // entry.
  EXPECT_EQ(block[40 + 4 * 9 + 2], pal[27]);  // red of entry 9
  EXPECT_EQ(block[40 + 4 * 9 + 0], pal[29]);  // blue
  GlobalUnlock(back);
  GlobalFree(back);
}

TEST_F(FlcWriterTest, AnImageOfAnotherSizeWritesNoChunk) {
  CFlcWriter w;
  ASSERT_EQ(w.Create(path_, 8, 4, 40), 0);
  const std::vector<BYTE> pal = Palette();
  HGLOBAL wrong = FrameOf(flicfix::Pattern(6, 4, 1));
  // The picture is 6 wide and the animation 8. Each call reports -1 but still adds a frame, which
  // gives the three frames plus ring frame counted below.
  for (WORD type : {kFlcChunkByteRun, kFlcChunkCopy, kFlcChunkDelta}) EXPECT_EQ(w.WriteFrame(wrong, type, pal.data()), -1);
  GlobalFree(wrong);
  ASSERT_EQ(w.Close(nullptr), 0);
  // The frames written hold only the colour chunk they could write (the ring frame follows them),
  // and the file reads back.
  const std::string bytes = ReadFileBytes(path_);
  const auto frames = FramesOf(std::vector<BYTE>(bytes.begin(), bytes.end()));
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    for (const Chunk& c : frames[i].chunks) EXPECT_EQ(c.type, kFlcChunkColour256) << i;
  }
  FlicReader reader;
  ASSERT_EQ(FlicOpen(&reader, path_.c_str()), 0);
  EXPECT_EQ(FlicReadFrame(&reader), 0);
  FlicClose(&reader);
}

TEST_F(FlcWriterTest, CreateRefusesBadSizesAndUnwritablePaths) {
  CFlcWriter w;
  EXPECT_EQ(w.Create(path_, 0, 10, 40), -4);
  // 32768 is one more than the largest signed 16-bit value.
  EXPECT_EQ(w.Create(path_, 10, 32768, 40), -4);
  EXPECT_EQ(w.Create(dir_.file("no/such/folder/a.flc"), 10, 10, 40), -1);
  // Closing with no frame leaves a header-only animation.
  CFlcWriter empty;
  ASSERT_EQ(empty.Create(path_, 10, 10, 40), 0);
  EXPECT_EQ(empty.Close(nullptr), 0);
  const std::string bytes = ReadFileBytes(path_);
  ASSERT_EQ(bytes.size(), 128u);
  const std::vector<BYTE> b(bytes.begin(), bytes.end());
  EXPECT_EQ(U16(b, 6), 0);
  EXPECT_EQ(U32(b, 80), 128u);
  // With no frames, the position of the second frame is the end of the header too, which is also
  // the end of the file.
  EXPECT_EQ(U32(b, 84), 128u);
}

TEST_F(FlcWriterTest, AFullDiskIsReportedByClose) {
  const auto frames = Sequence(640, 480, 40);
  // Flushed before the fork so that the child does not inherit pending output that could be
  // printed twice.
  fflush(nullptr);
  // The file size limit and the ignored signal apply to a whole process, so they are set in a
  // child and leave the other tests unaffected.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
    // the write fails with an error that the writer can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{200000, 200000};
    setrlimit(RLIMIT_FSIZE, &limit);
    CFlcWriter w;
    if (w.Create(path_, 640, 480, 40) != 0) _exit(2);
    const std::vector<BYTE> pal = Palette();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      HGLOBAL f = FrameOf(frames[i]);
      w.WriteFrame(f, i == 0 ? kFlcChunkByteRun : kFlcChunkDelta, i == 0 ? pal.data() : nullptr);
      GlobalFree(f);
    }
    // Read before Close, so the failure must already be known from writing the frames.
    const bool failed = w.Failed();
    // Exit code 0 means both reports came, 1 that one was absent, 2 that Create failed. _exit runs
    // no destructors, so the child leaves the fixture's folder to the parent.
    _exit(w.Close(nullptr) == -1 && failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FlcWriterTest, FfmpegDecodesTheAnimationThroughThePalette) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  const auto frames = Sequence(160, 120, 6);
  WriteFlc(path_, frames);
  const std::string raw = dir_.file("out.rgb");
  const std::string cmd = "ffmpeg -v error -y -i '" + path_ + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string rgb = ReadFileBytes(raw);
  const std::size_t frameBytes = 160 * 120 * 3;
  // Raw output has no headers: 57600 bytes per picture, and the ring frame is decoded as a
  // seventh, giving 403200.
  ASSERT_EQ(rgb.size(), frameBytes * (frames.size() + 1));
  const std::vector<BYTE> pal = Palette();
  for (std::size_t i = 0; i <= frames.size(); ++i) {
    const Picture& want = frames[i < frames.size() ? i : 0];
    int wrong = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 160; ++x) {
        // Rows are unpadded with the top line first. Frame 1, y 2, x 3 is at 57600 + (320 + 3) * 3
        // = 58569.
        const std::size_t at = i * frameBytes + (static_cast<std::size_t>(y) * 160 + x) * 3;
        const BYTE v = want.at(x, y);
        wrong += static_cast<BYTE>(rgb[at]) != pal[3 * v] || static_cast<BYTE>(rgb[at + 1]) != pal[3 * v + 1] ||
                 static_cast<BYTE>(rgb[at + 2]) != pal[3 * v + 2];
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << i;
  }
}

TEST(PalDibTest, LayoutFillCopyAndRefusals) {
  HGLOBAL a = 0, b = 0;
  CPalDib dib(a);
  ASSERT_EQ(dib.Create(SIZE{5, 3}), kDibOk);
  EXPECT_EQ(dib.GetBitsOffset(), 1064u);
  // Rows are padded to a multiple of four bytes: 5 pixels take 8, and three rows take 24.
  EXPECT_EQ(dib.GetStride(), 8u);
  EXPECT_EQ(GlobalSize(a), 1064u + 24u);
  // Row 2 times stride 8, plus column 3. The offset counts from the start of the pixels and does
  // not flip the row.
  EXPECT_EQ(dib.PixelOffset(POINT{3, 2}), 19u);
  {
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(a));
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, 40);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biSizeImage, 24u);
    EXPECT_EQ(h.biXPelsPerMeter, 3780);
    // Zero stands for the full table of 256 colours in an 8-bit DIB.
    EXPECT_EQ(h.biClrUsed, 0u);
    GlobalUnlock(a);
  }
  ASSERT_EQ(dib.Fill(7), kDibOk);
  CPalDib other(b);
  ASSERT_EQ(other.Create(SIZE{5, 3}), kDibOk);
  const HGLOBAL before = b;
  ASSERT_EQ(other.Copy(dib), kDibOk);
  EXPECT_EQ(b, before) << "same size: copied in place";
  // Byte 23 is the last one of the block, in the padding of row 2, so fill and copy must cover
  // whole rows and not just the 5 visible pixels.
  EXPECT_EQ(static_cast<const BYTE*>(GlobalLock(b))[1064 + 23], 7);
  GlobalUnlock(b);
  // Shrinks the target first, so that the next Copy meets a different size and has to take over
  // the source's dimensions.
  ASSERT_EQ(other.Create(SIZE{2, 2}), kDibOk);
  ASSERT_EQ(other.Copy(dib), kDibOk);
  EXPECT_EQ(other.GetSize().cx, 5);
  EXPECT_EQ(dib.Create(SIZE{0, 3}), kDibBadSize);
  EXPECT_EQ(dib.Create(SIZE{32768, 1}), kDibBadSize);
  // A 24-bit block is not an 8-bit picture.
  HGLOBAL c = 0;
  CRgbDib rgb(c);
  ASSERT_EQ(rgb.Create(SIZE{4, 4}), kDibOk);
  CPalDib wrong(c);
  EXPECT_EQ(wrong.IsValid(), kDibBadSize);
  GlobalFree(a);
  GlobalFree(b);
  GlobalFree(c);
}

}  // namespace
