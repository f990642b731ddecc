/*
 * Builds small WAV, FLI/FLC and BMP inputs in a temporary directory and checks what the movie
 * access readers return for them. Sound and animation files are put together byte by byte from
 * little-endian helpers, so a test can damage one chosen field, while pictures go through the
 * imaging library. Header calls must fill their blocks on success and zero them on failure. Frame
 * calls hand over a locked global block, which TakeFrame checks, copies into a Frame and frees, so
 * the pixel checks work on the copy.
 */
#include "platform/maker/brlavi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/flic_reader.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi_internal.h"
#include "platform/win/global_memory.h"
#include "tests/platform/maker/header_checks.h"
#include "tests/support/temp_dir.h"

namespace {

// Low byte first: 22050 = 0x5622 becomes 22 56. The initializer list keeps zero bytes, which a C
// string would end at.
std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(unsigned v) { return U16(v & 0xFFFF) + U16(v >> 16); }
// The size field holds the body length without the pad byte. A 3-byte body is stored with size 3
// but takes 8 + 3 + 1 = 12 bytes, and a reader that skips only 11 loses the next chunk.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id + U32(static_cast<unsigned>(body.size())) + body;
  if (body.size() % 2) c += '\0';
  return c;
}
// The 16 bytes of a PCM format. For 2 channels, 22050 Hz and 16 bits, align is 4 and the byte rate
// 88200. The damaged cases below patch by position: channels are at byte 2, the byte rate at byte
// 8.
std::string PcmFormat(unsigned channels, unsigned rate, unsigned bits) {
  const unsigned align = channels * bits / 8;
  return U16(1) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
}
// The RIFF size counts the four letters WAVE and the chunks, but not its own 8-byte tag and size.
std::string Riff(const std::string& chunks) { return "RIFF" + U32(static_cast<unsigned>(chunks.size() + 4)) + "WAVE" + chunks; }

// The values repeat only every 256 bytes, so a read that starts a few bytes off is noticed.
std::string Samples(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

using namespace header_checks;

// ---- WAV -------------------------------------------------------------------------------------

TEST(BrlaviWave, ChunksAreWalkedToTheTrueFormatAndData) {
  TempDir dir;
  const std::string data = Samples(4000);  // stereo 16-bit: 1000 samples
  const std::string fmt = PcmFormat(2, 22050, 16);
  // The variants put chunks before, between and after the two that matter, give the format a
  // 2-byte extension, and use an odd-sized chunk that needs its pad byte skipped. All must give
  // the same format and the same 4000 data bytes.
  struct Case {
    const char* name;
    std::string bytes;
    DWORD dataSize;
  } cases[] = {
      {"canonical.wav", Riff(Chunk("fmt ", fmt) + Chunk("data", data)), 4000},
      {"list.wav", Riff(Chunk("fmt ", fmt) + Chunk("LIST", "INFOISFT" + U32(5) + "tool\0") + Chunk("data", data)), 4000},
      {"fact.WAV", Riff(Chunk("fmt ", fmt + U16(0)) + Chunk("fact", U32(1000)) + Chunk("odd ", "abc") + Chunk("data", data)), 4000},
      {"dataonfirst.wav", Riff(Chunk("LIST", "INFO") + Chunk("data", data) + Chunk("fmt ", fmt)), 4000},
      // A data chunk that claims more than the file holds is cut to the bytes present.
      {"short.wav", Riff(Chunk("fmt ", fmt)) + "data" + U32(100000) + data, 4000},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.bytes);
    WaveFileHeader w;
    Scribble(&w);
    ASSERT_EQ(BRL_AVIMAINHEADER(path.c_str(), &w), 1) << c.name;
    EXPECT_EQ(w.riffTag, mmioFOURCC('R', 'I', 'F', 'F')) << c.name;
    // The returned header describes a plain 44-byte WAV header, not the file's own layout: 44 - 8
    // = 36 bytes plus the data make 4036 even when the file carries further chunks.
    EXPECT_EQ(w.riffSize, c.dataSize + 36) << c.name;
    EXPECT_EQ(w.format.wFormatTag, 1) << c.name;
    EXPECT_EQ(w.format.nChannels, 2) << c.name;
    EXPECT_EQ(w.format.nSamplesPerSec, 22050u) << c.name;
    EXPECT_EQ(w.format.nAvgBytesPerSec, 88200u) << c.name;
    EXPECT_EQ(w.format.wBitsPerSample, 16) << c.name;
    EXPECT_EQ(w.dataSize, c.dataSize) << c.name;

    // The main-header block of a video header receives the same 44 bytes.
    VideoMainHeader m;
    Scribble(&m);
    ASSERT_EQ(BRL_AVIMAINHEADER(path.c_str(), &m), 1);
    const auto canonical = MediaHeaderBytes(w);
    EXPECT_EQ(std::memcmp(&m, canonical.data(), 44), 0) << c.name;
    // The video main header is larger than 44 bytes, and the rest of it must be cleared, not left
    // as it was.
    EXPECT_TRUE(std::all_of(reinterpret_cast<const std::uint8_t*>(&m) + 44,
                            reinterpret_cast<const std::uint8_t*>(&m) + sizeof m, [](std::uint8_t b) { return b == 0; }));

    AudioStreamInfo a;
    ASSERT_EQ(BRL_AVIAUDIOSTREAMINFO(path.c_str(), &a), 1);
    EXPECT_EQ(a.hasAudio, 1);
    EXPECT_EQ(a.length, 1000u);
    // Integer division: 1000 samples * 1000 / 22050 gives 45 ms.
    EXPECT_EQ(a.spanEndMs, 1000u * 1000 / 22050);
    PCMWAVEFORMAT f;
    ASSERT_EQ(BRL_AVIAUDIOSTREAMFORMAT(path.c_str(), &f), 1);
    EXPECT_EQ(f.nBlockAlign, 4);

    // Samples from the data chunk, whatever lies before it.
    std::string buf(64, '\0');
    // Sample 10 starts at byte 10 * 4 = 40. The 64-byte buffer holds 16 samples, so it is the
    // limit and not the 100 asked for.
    EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 10, buf.data(), 64, 100), 64) << c.name;
    EXPECT_EQ(buf, data.substr(40, 64)) << c.name;
    // From sample 995 only 5 samples are left, 5 * 4 = 20 bytes; the rest of the buffer is not
    // counted.
    EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 995, buf.data(), 64, 100), 20) << "cut at the end: " << c.name;
    EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 1000, buf.data(), 64, 100), 0) << c.name;
    EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 0, buf.data(), 64, 3), 12) << "sample count limits: " << c.name;

    // A WAV has no video.
    BITMAPINFOHEADER bi;
    Scribble(&bi);
    EXPECT_EQ(BRL_AVIVIDEOSTREAMFORMAT(path.c_str(), &bi), 0);
    EXPECT_TRUE(AllZero(bi));
  }
}

TEST(BrlaviWave, DamagedFilesFailWithZeroedBlocks) {
  TempDir dir;
  const std::string fmt = PcmFormat(1, 11025, 8);
  const std::string data = Samples(100);
  // Each case breaks one thing. cutfmt.wav ends after 24 bytes, which is 4 bytes into the format
  // body (12 for the RIFF header, 8 for the chunk header). In hugechunk.wav the LIST body starts
  // at 20, and 20 + 0xFFFFFFF0 would wrap to 4 in 32 bits, sending a careless walk back into the
  // file; it must fail instead.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.wav", ""},
      {"text.wav", "RIFX and some words that are not a wave file at all"},
      {"notwave.wav", "RIFF" + U32(100) + "AVI " + Chunk("fmt ", fmt) + Chunk("data", data)},
      {"nofmt.wav", Riff(Chunk("data", data))},
      {"nodata.wav", Riff(Chunk("fmt ", fmt))},
      {"shortfmt.wav", Riff(Chunk("fmt ", fmt.substr(0, 10)) + Chunk("data", data))},
      {"nochannels.wav", Riff(Chunk("fmt ", U16(1) + U16(0) + fmt.substr(4)) + Chunk("data", data))},
      {"nobytespersecond.wav", Riff(Chunk("fmt ", fmt.substr(0, 8) + U32(0) + fmt.substr(12)) + Chunk("data", data))},
      {"cutfmt.wav", Riff(Chunk("fmt ", fmt)).substr(0, 24)},
      {"hugechunk.wav", Riff("LIST" + U32(0xFFFFFFF0u) + "xx" + Chunk("fmt ", fmt) + Chunk("data", data))},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.bytes);
    WaveFileHeader w;
    Scribble(&w);
    EXPECT_EQ(BRL_AVIMAINHEADER(path.c_str(), &w), 0) << c.name;
    EXPECT_TRUE(AllZero(w)) << c.name;
    int results[5];
    const VideoFileHeader h = ReadAll(path, results);
    for (int r : results) EXPECT_EQ(r, 0) << c.name;
    EXPECT_TRUE(AllZero(h)) << c.name;
    char buf[16];
    // An unreadable file gives -1, while 0 is kept for a start at the end of good sound.
    EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 0, buf, 16, 16), -1) << c.name;
  }
  // Neither of these files is written. The blocks must be zeroed even when nothing can be opened
  // or the extension is unknown.
  int results[5];
  EXPECT_TRUE(AllZero(ReadAll(dir.file("missing.wav"), results)));
  EXPECT_TRUE(AllZero(ReadAll(dir.file("unknown.xyz"), results)));
  EXPECT_EQ(BRL_AVIVIDEOREADFRAME(dir.file("missing.avi").c_str(), 0, nullptr), nullptr);
}

// ---- FLI / FLC -------------------------------------------------------------------------------

// An animation of w x h with one frame per entry of `frames` (the pixel indexes, top line first);
// colour i of the palette is (i, 255 - i, 2i).
std::string MakeFlic(WORD type, int w, int h, DWORD speed, const std::vector<std::string>& frames) {
  FlicHeader fh;
  fh.type = type;
  fh.frames = static_cast<WORD>(frames.size());
  fh.width = static_cast<WORD>(w);
  fh.height = static_cast<WORD>(h);
  fh.depth = 8;
  fh.speed = speed;
  // The first frame follows the header directly, with no prefix chunk between.
  fh.frame1Offset = kFlicHeaderBytes;
  std::string body;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    std::string chunks;
    int count = 0;
    // Only the first frame carries the palette. A reader asked for a later frame must therefore
    // have taken the colours from frame 0.
    if (k == 0) {
      // One packet that skips 0 entries and has a count byte of 0, which in this format means all
      // 256 colours. The explicit length keeps both zero bytes.
      std::string colours = U16(1) + std::string("\0\0", 2);
      for (int i = 0; i < 256; ++i)
        colours += std::string{static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(2 * i)};
      chunks += U32(static_cast<unsigned>(6 + colours.size())) + U16(kFlicColor256) + colours;
      ++count;
    }
    // Chunk sizes include their own 6-byte header of size and type.
    chunks += U32(static_cast<unsigned>(6 + frames[k].size())) + U16(kFlicCopy) + frames[k];
    ++count;
    // The frame size likewise includes its 16-byte header: 4 for the size, 2 for the type, 2 for
    // the chunk count and 8 zero bytes.
    body += U32(static_cast<unsigned>(16 + chunks.size())) + U16(kFlicFrameType) + U16(count) + std::string(8, '\0') + chunks;
  }
  // The total is known only once all frames are built, so the header is encoded last and put in
  // front.
  fh.size = static_cast<DWORD>(kFlicHeaderBytes + body.size());
  BYTE head[kFlicHeaderBytes];
  EncodeFlicHeader(fh, head);
  return std::string(reinterpret_cast<const char*>(head), sizeof head) + body;
}

// Neighbouring pixels differ by 13 modulo 256, and the seed shifts the whole picture, so frames
// with different seeds can be told apart.
std::string Pixels(int w, int h, int seed) {
  std::string s(static_cast<std::size_t>(w * h), '\0');
  for (int i = 0; i < w * h; ++i) s[i] = static_cast<char>((i * 13 + seed) & 0xFF);
  return s;
}

TEST(BrlaviFlic, HeaderBlocksCarryTheAnimationsTiming) {
  TempDir dir;
  const int w = 6, h = 4;
  // An FLC speed is in milliseconds, so 40 becomes 40 / 1000, or 25 frames per second. An FLI
  // speed is in 1/70 second, so 5 becomes 5 / 70, or 14 per second. A speed of 0 becomes scale 1,
  // so that no caller divides by zero.
  struct Case {
    const char* name;
    WORD type;
    DWORD speed;
    DWORD scale, rate;
    const char* fileType;
  } cases[] = {{"a.flc", kFlcFileType, 40, 40, 1000, "FLC"}, {"b.FLI", kFliFileType, 5, 5, 70, "FLI"},
               {"c.flc", kFlcFileType, 0, 1, 1000, "FLC"}};
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, MakeFlic(c.type, w, h, c.speed, {Pixels(w, h, 1), Pixels(w, h, 2), Pixels(w, h, 3)}));
    int results[5];
    const VideoFileHeader v = ReadAll(path, results);
    EXPECT_EQ(results[0], 1) << c.name;
    EXPECT_EQ(results[1], 1) << c.name;
    EXPECT_EQ(results[2], 1) << c.name;
    EXPECT_EQ(results[3], 0) << c.name << ": no audio";
    EXPECT_EQ(results[4], 0) << c.name << ": no audio";
    EXPECT_EQ(At32(v, 12), 1u) << c.name;
    EXPECT_EQ(At32(v, 28), c.scale) << c.name;
    EXPECT_EQ(At32(v, 32), c.rate) << c.name;
    EXPECT_EQ(At32(v, 36), 3u) << c.name;
    EXPECT_EQ(At32(v, 40), 0u) << c.name;
    EXPECT_EQ(At32(v, 112), 0u) << c.name;
    EXPECT_EQ(At32(v, 128), c.scale) << c.name;
    EXPECT_EQ(At32(v, 132), c.rate) << c.name;
    EXPECT_EQ(At32(v, 140), 3u) << c.name;
    EXPECT_EQ(At16(v, 256), 0) << c.name;
    EXPECT_EQ(At32(v, 376), static_cast<DWORD>(w)) << c.name;
    EXPECT_EQ(At32(v, 380), static_cast<DWORD>(h)) << c.name;
    // The header reports the 8-bit depth of the file, although frames are delivered with 24 bits.
    EXPECT_EQ(At16(v, 386), 8) << c.name;
    EXPECT_EQ(At16(v, 426), 0) << c.name << ": bits 0 means no audio";
    EXPECT_STREQ(v.main.fileType, c.fileType);
    EXPECT_TRUE(AllZero(v.audio));
    EXPECT_TRUE(AllZero(v.audioFormat));
    // Every byte is determined: reading twice gives the same block.
    int again[5];
    const VideoFileHeader v2 = ReadAll(path, again);
    EXPECT_EQ(std::memcmp(&v, &v2, sizeof v), 0);
  }
}

// A frame block from the reader: checked as a packed 24-bit bitmap, then unlocked and freed.
struct Frame {
  // Both fields are copies made by TakeFrame, so a Frame stays valid after the global block is
  // freed.
  BITMAPINFOHEADER bi;
  std::vector<std::uint8_t> rows;
  // Blue, green, red of pixel (x, y), y from the top.
  std::uint32_t At(int x, int y) const {
    // Rows are stored bottom-up, so line y is memory row biHeight - 1 - y. The coordinates are not
    // checked and must lie inside the bitmap.
    const std::size_t stride = ((static_cast<std::size_t>(bi.biWidth) * 24 + 31) / 32) * 4;
    const std::uint8_t* p = rows.data() + stride * static_cast<std::size_t>(bi.biHeight - 1 - y) + 3 * x;
    // Blue ends in the low byte and red in bits 16 to 23, the same packing FlicColour uses.
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
  // The memory row `row` (bottom-up order) as it is stored.
  std::string Row(int row) const {
    const std::size_t stride = ((static_cast<std::size_t>(bi.biWidth) * 24 + 31) / 32) * 4;
    return std::string(reinterpret_cast<const char*>(rows.data()) + stride * row, stride);
  }
};

// Takes over the block at p and frees it, so p must not be used afterwards. A null p returns false
// with nothing to free. The checks are EXPECT and not ASSERT, so a mismatch still reaches the
// unlock and free.
bool TakeFrame(void* p, Frame* f) {
  if (p == nullptr) return false;
  const HGLOBAL h = GlobalHandle(p);
  EXPECT_NE(h, 0u) << "a frame comes in a global block";
  std::memcpy(&f->bi, p, sizeof f->bi);
  EXPECT_EQ(f->bi.biSize, 40u);
  EXPECT_EQ(f->bi.biBitCount, 24);
  EXPECT_EQ(f->bi.biCompression, BI_RGB);
  const std::size_t stride = ((static_cast<std::size_t>(f->bi.biWidth) * 24 + 31) / 32) * 4;
  EXPECT_EQ(f->bi.biSizeImage, stride * f->bi.biHeight);
  // The allocator may round a block up, so its size is only a lower bound.
  EXPECT_GE(GlobalSize(h), 40 + stride * f->bi.biHeight);
  const auto* b = static_cast<const std::uint8_t*>(p);
  // The rows are copied while the block is still locked; after the unlock and free the address is
  // no longer valid.
  f->rows.assign(b + 40, b + 40 + stride * f->bi.biHeight);
  GlobalUnlock(h);
  // GlobalFree returns 0 on success and the handle on failure.
  EXPECT_EQ(GlobalFree(h), 0u);
  return true;
}

// Colour i of MakeFlic's palette as blue-green-red.
std::uint32_t FlicColour(int i) {
  // Twice the index is cut to a byte just as in MakeFlic's palette: colour 200 has blue 400 & 0xFF
  // = 144.
  return static_cast<std::uint32_t>((2 * i) & 0xFF) | (static_cast<std::uint32_t>(255 - i) << 8) |
         (static_cast<std::uint32_t>(i) << 16);
}

TEST(BrlaviFlic, FramesComeAs24BitBitmaps) {
  TempDir dir;
  // Five pixels take 15 bytes, so each row has one padding byte and a reader that forgets it
  // shifts every row after the first.
  const int w = 5, h = 3;
  const std::vector<std::string> frames = {Pixels(w, h, 0), Pixels(w, h, 50), Pixels(w, h, 99)};
  const std::string path = dir.write("anim.flc", MakeFlic(kFlcFileType, w, h, 66, frames));
  const std::size_t blocks = memtest::LiveBlocks();
  for (int n = 0; n < 3; ++n) {
    Frame f;
    ASSERT_TRUE(TakeFrame(BRL_AVIVIDEOREADFRAME(path.c_str(), n, nullptr), &f)) << n;
    EXPECT_EQ(f.bi.biWidth, w);
    EXPECT_EQ(f.bi.biHeight, h);
    // The stored index is cast to uint8_t before the palette lookup because a plain char above 127
    // may be negative.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(f.At(x, y), FlicColour(static_cast<std::uint8_t>(frames[n][y * w + x]))) << n << ":" << x << "," << y;
  }
  // One past the last frame and a negative number are both refused, and neither may leave a block
  // allocated.
  EXPECT_EQ(BRL_AVIVIDEOREADFRAME(path.c_str(), 3, nullptr), nullptr);
  EXPECT_EQ(BRL_AVIVIDEOREADFRAME(path.c_str(), -1, nullptr), nullptr);
  EXPECT_EQ(memtest::LiveBlocks(), blocks);
}

TEST(BrlaviFlic, DamagedAnimationsFail) {
  TempDir dir;
  const std::string good = MakeFlic(kFlcFileType, 4, 4, 40, {Pixels(4, 4, 0), Pixels(4, 4, 1)});
  std::string wrongType = good;
  // Byte 4 is the low byte of the file type, right after the 4-byte file size.
  wrongType[4] = 0x34;
  std::string noSize = good;
  noSize[8] = noSize[9] = 0;  // width 0
  // A small file claiming 40000 x 40000 pixels: its 24-bit frame would pass 4 GiB.
  std::string huge = good;
  // 40000 is 0x9C40, stored low byte first in width (bytes 8 and 9) and height (10 and 11). The
  // frame would need 40000 * 3 * 40000 = 4.8 billion bytes, more than a 32-bit size can hold.
  huge[8] = huge[10] = '\x40';
  huge[9] = huge[11] = '\x9C';
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty.flc", ""},       {"head.flc", good.substr(0, 100)}, {"type.flc", wrongType},
               {"size.flc", noSize},    {"huge.flc", huge}};
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.bytes);
    int results[5];
    const VideoFileHeader v = ReadAll(path, results);
    for (int r : results) EXPECT_EQ(r, 0) << c.name;
    EXPECT_TRUE(AllZero(v)) << c.name;
    EXPECT_EQ(BRL_AVIVIDEOREADFRAME(path.c_str(), 0, nullptr), nullptr) << c.name;
  }
  // A frame cut short is refused while the frames before it still read.
  const std::string path = dir.write("cut.flc", good.substr(0, good.size() - 5));
  Frame f;
  EXPECT_TRUE(TakeFrame(BRL_AVIVIDEOREADFRAME(path.c_str(), 0, nullptr), &f));
  EXPECT_EQ(BRL_AVIVIDEOREADFRAME(path.c_str(), 1, nullptr), nullptr);
}

// ---- image sequences -------------------------------------------------------------------------

// A w x h BMP of one colour (red, green, blue), written through the imaging library.
void WriteSolidBmp(const std::string& path, int w, int h, int r, int g, int b) {
  const std::size_t stride = ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4;
  std::vector<std::uint8_t> dib(40 + stride * h, 0);
  BITMAPINFOHEADER bi;
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  std::memcpy(dib.data(), &bi, 40);
  // The picture has one colour, so the row order does not matter here.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = dib.data() + 40 + stride * y + 3 * x;
      p[0] = static_cast<std::uint8_t>(b);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(r);
    }
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(img, 0);
  ASSERT_EQ(ImgSave(img, path, kImgSaveBmpPlain), 0);
  ImgFree(img);
}

TEST(BrlaviSequence, FrameNIsFileN) {
  TempDir dir;
  // The red values 0, 10 and 20 tell which file a frame was read from.
  for (int k = 0; k < 3; ++k) WriteSolidBmp(dir.file("shot00" + std::to_string(7 + k) + ".bmp"), 4, 2, 10 * k, 0, 0);
  // shot007.bmp, shot008.bmp, shot009.bmp: the number keeps its width.
  ImageSequenceHeader seq;
  seq.fieldMode = 0;
  seq.frameCount = 3;
  seq.framesPerSecond = 25;
  // The reader takes the address of a pointer to the header. Because ref points at seq, the later
  // change of frameCount reaches the reader through the same ref.
  ImageSequenceHeader* ref = &seq;
  const std::string first = dir.file("shot007.bmp");
  struct Case {
    LONG frame;
    int red;
  } cases[] = {{0, 0}, {1, 10}, {2, 20}, {7, 20}};  // past the end: the last frame
  for (const Case& c : cases) {
    Frame f;
    ASSERT_TRUE(TakeFrame(BRL_AVIVIDEOREADFRAME(first.c_str(), c.frame, &ref), &f)) << c.frame;
    EXPECT_EQ(f.bi.biWidth, 4);
    EXPECT_EQ(f.bi.biHeight, 2);
    EXPECT_EQ(f.At(1, 1), static_cast<std::uint32_t>(c.red) << 16) << c.frame;
  }
  EXPECT_EQ(BRL_AVIVIDEOREADFRAME(first.c_str(), -1, &ref), nullptr);
  // Without a sequence header the file is a still picture.
  Frame still;
  // The frame number 5 has no effect on a still: shot008.bmp itself is read, with its red of 10.
  ASSERT_TRUE(TakeFrame(BRL_AVIVIDEOREADFRAME(dir.file("shot008.bmp").c_str(), 5, nullptr), &still));
  EXPECT_EQ(still.At(0, 0), 10u << 16);
  // A missing file of the sequence fails.
  seq.frameCount = 10;
  EXPECT_EQ(BRL_AVIVIDEOREADFRAME(first.c_str(), 4, &ref), nullptr);
}

TEST(BrlaviSequence, OneFieldPerFileWeavesTwoFiles) {
  TempDir dir;
  // Files 0..3 hold half-height fields; frame 1 is files 2 and 3.
  for (int k = 0; k < 4; ++k) WriteSolidBmp(dir.file("f" + std::to_string(k) + ".bmp"), 3, 2, 0, 40 * k + 10, 0);
  // The two field modes must give the same weave for these files. Their greens are 10, 50, 90 and
  // 130, and frame n uses files 2n and 2n + 1, so two files of height 2 make one frame of height
  // 4.
  for (WORD mode : {WORD{3}, WORD{4}}) {
    ImageSequenceHeader seq;
    seq.fieldMode = mode;
    seq.frameCount = 2;
    ImageSequenceHeader* ref = &seq;
    Frame f;
    ASSERT_TRUE(TakeFrame(BRL_AVIVIDEOREADFRAME(dir.file("f0.bmp").c_str(), 1, &ref), &f)) << mode;
    EXPECT_EQ(f.bi.biWidth, 3);
    EXPECT_EQ(f.bi.biHeight, 4);
    // Memory rows 0 and 2 from the second file of the pair, 1 and 3 from the first.
    for (int row = 0; row < 4; ++row) {
      // Byte 1 of a row is the green of its first pixel. The value 130 comes from file 3 and 90
      // from file 2.
      const std::uint8_t green = static_cast<std::uint8_t>(f.Row(row)[1]);
      EXPECT_EQ(green, row % 2 == 0 ? 130 : 90) << "mode " << mode << " row " << row;
    }
    // A header without a frame count and a frame number whose files cannot be numbered.
    seq.frameCount = 0;
    EXPECT_EQ(BRL_AVIVIDEOREADFRAME(dir.file("f0.bmp").c_str(), 0x7FFFFFFF, &ref), nullptr) << mode;
  }
}

TEST(BrlaviSequence, NumberedFiles) {
  // Leading zeros keep the number's width (0009 to 0010), and the number grows when it runs out of
  // digits (99 to 100). Digits in a directory name do not count, so /d/9x/p.bmp has no number to
  // advance, and a negative step is refused.
  struct Case {
    const char* first;
    LONG n;
    const char* want;  // null: no such name
  } cases[] = {{"/d/clip0009.bmp", 1, "/d/clip0010.bmp"}, {"/d/clip0009.bmp", 0, "/d/clip0009.bmp"},
               {"/d/clip0009.bmp", 2, "/d/clip0011.bmp"}, {"/d/a9.tga", 1, "/d/a10.tga"},
               {"/d/x99.bmp", 1, "/d/x100.bmp"},        {"/d/00.bmp", 3, "/d/03.bmp"},
               {"/d/9x/p.bmp", 1, nullptr},             {"/d/p5.bmp", -1, nullptr}};
  for (const Case& c : cases) {
    std::string out;
    // The output name is looked at only after success; on failure just the false result matters.
    const bool ok = brlavi::NumberedFile(c.first, c.n, &out);
    if (c.want == nullptr) {
      EXPECT_FALSE(ok) << c.first << " + " << c.n;
    } else {
      ASSERT_TRUE(ok) << c.first;
      EXPECT_EQ(out, c.want) << c.first << " + " << c.n;
    }
  }
}

}  // namespace
