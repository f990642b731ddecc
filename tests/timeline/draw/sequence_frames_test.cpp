// Frames of image-sequence clips as packed 24-bit pictures, from sequences the test writes.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/clip_file_info.h"
#include "model/event_store.h"
#include "platform/win/global_memory.h"
#include "tests/model/event_chain_check.h"
#include "timeline/draw/sequence_frames.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder and a timeline with one clip that names seq0000.bmp. The order is
// the same throughout: write the files, fill the clip's file info from the first one, attach a
// header, then ask LoadSequenceFrameDib for a frame. The block that comes back belongs to the
// test, which frees it.
class SequenceFramesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; the folder is emptied
    // first in case an earlier run with the same id left files behind.
    folder = fs::temp_directory_path() / ("seqframes-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    list = MakeTestTimeline("V", 60000);
    clip = AddTestClip(list, 1, 0, 5000, (folder / "seq0000.bmp").c_str());
    clip->mediaType = kMediaImageSequence;
  }
  void TearDown() override {
    FreeEventList(&list);
    fs::remove_all(folder);
  }
  // File i is filled with colours[i], so the list needs at least as many entries as there are
  // files. A failed save ends only this helper, not the calling test.
  void Sequence(int files, QImage::Format format, const std::vector<QRgb>& colours) {
    for (int i = 0; i < files; ++i) {
      QImage image(8, 6, QImage::Format_RGB32);
      image.fill(colours[static_cast<std::size_t>(i)]);
      // Qt saves an RGB32 image as a 24-bit BMP and an Indexed8 image as an 8-bit one with a
      // palette, so the image format selects the file's depth.
      if (format == QImage::Format_Indexed8) image = image.convertToFormat(QImage::Format_Indexed8);
      char name[32];
      std::snprintf(name, sizeof(name), "seq%04d.bmp", i);
      ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string()), "BMP"));
    }
    FillClipFileInfo(&clip->fileInfo, (folder / "seq0000.bmp").string());
  }
  void Header(int mode, int frames) {
    auto* h = static_cast<ImageSequenceHeader*>(NewMediaHeader(clip, sizeof(ImageSequenceHeader)));
    h->fieldMode = static_cast<WORD>(mode);
    h->frameCount = static_cast<WORD>(frames);
    h->framesPerSecond = 10;
  }
  // The colour of memory row `row`, column 0, of a packed 24-bit block; checks its header.
  static QRgb RowColour(HGLOBAL block, int row, int* height) {
    const auto* p = static_cast<const BYTE*>(GlobalLock(block));
    BITMAPINFOHEADER info{};
    std::memcpy(&info, p, sizeof(info));
    *height = info.biHeight;
    EXPECT_EQ(info.biBitCount, 24);
    // Rows are padded to a multiple of 4 bytes: 8 pixels take 24 bytes and need no padding, while
    // 7 would take 21 and be padded to 24. The height may be negative for a top-down block, hence
    // the absolute value.
    EXPECT_EQ(info.biSizeImage, ((info.biWidth * 3 + 3) & ~3) * std::abs(info.biHeight));
    // The pixels follow the 40-byte header directly, as a 24-bit block has no palette here. Rows
    // count in memory order, so in a bottom-up block row 0 is the lowest line of the picture.
    const BYTE* px = p + 40 + ((info.biWidth * 3 + 3) & ~3) * row;
    // A pixel is stored as blue, green, red, the reverse of the order qRgb takes.
    const QRgb c = qRgb(px[2], px[1], px[0]);
    GlobalUnlock(block);
    return c;
  }

  fs::path folder;
  TimelineEvent* list = nullptr;
  TimelineEvent* clip = nullptr;
};

// The index is the file number, and the colours all differ, so a frame taken from the wrong file
// shows up as a wrong colour.
const std::vector<QRgb> kColours = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(255, 255, 0)};

TEST_F(SequenceFramesTest, OneFilePerFrameAt24And8Bits) {
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_Indexed8}) {
    Sequence(3, format, kColours);
    Header(0, 3);
    struct Case {
      int frame;
      QRgb colour;
    };
    // Frame 7 lies past the three files and is expected to show the last one, file 2, rather than
    // fail.
    for (const Case& c : {Case{0, kColours[0]}, Case{1, kColours[1]}, Case{2, kColours[2]}, Case{7, kColours[2]}}) {
      HGLOBAL block = LoadSequenceFrameDib(clip, c.frame);
      ASSERT_NE(block, static_cast<HGLOBAL>(0)) << c.frame;
      int height = 0;
      EXPECT_EQ(RowColour(block, 0, &height), c.colour) << "frame " << c.frame;
      // The height is compared with its sign: 6 means the block is bottom-up.
      EXPECT_EQ(height, 6);
      GlobalFree(block);
    }
  }
}

TEST_F(SequenceFramesTest, FieldFilesAreWovenIntoFramesOfDoubleHeight) {
  Sequence(4, QImage::Format_RGB32, kColours);
  // Both modes use two files per frame, so the same four files make two frames and both modes must
  // give the same rows.
  for (int mode : {3, 4}) {
    Header(mode, 2);
    struct Case {
      int frame;
      QRgb even, odd;  // memory rows 0 and 1: the frame's second file, then its first
    };
    // Frame n uses files 2n and 2n + 1: frame 1 has file 3 in row 0 and file 2 in row 1. Frame 5
    // is past the end and repeats frame 1.
    for (const Case& c : {Case{0, kColours[1], kColours[0]}, Case{1, kColours[3], kColours[2]},
                          Case{5, kColours[3], kColours[2]}}) {
      HGLOBAL block = LoadSequenceFrameDib(clip, c.frame);
      ASSERT_NE(block, static_cast<HGLOBAL>(0)) << mode << " " << c.frame;
      int height = 0;
      EXPECT_EQ(RowColour(block, 0, &height), c.even) << "mode " << mode << " frame " << c.frame;
      EXPECT_EQ(RowColour(block, 1, &height), c.odd) << "mode " << mode << " frame " << c.frame;
      // Two files of 6 rows give 12; either row direction is accepted here.
      EXPECT_EQ(std::abs(height), 12);
      GlobalFree(block);
    }
  }
}

TEST_F(SequenceFramesTest, A16BitFileGives24BitPixels) {
  // 8 x 2 pixels of 5-5-5 red, bottom-up, rows of 16 bytes.
  std::string bmp = "BM";
  // BMP fields are little-endian, so the low byte goes first: 54 becomes 54, 0, 0, 0.
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> (8 * i)));
  };
  const auto u16 = [&](std::uint16_t v) {
    bmp.push_back(static_cast<char>(v));
    bmp.push_back(static_cast<char>(v >> 8));
  };
  // The 14-byte file header starts with the total size, 86 bytes, and ends with the offset of the
  // pixels, 54.
  u32(14 + 40 + 32);
  u32(0);
  u32(14 + 40);
  // The 40-byte info header follows: width 8, height 2, one plane, 16 bits. Compression 0 at this
  // depth means 5-5-5 pixels without colour masks.
  u32(40);
  u32(8);
  u32(2);
  u16(1);
  u16(16);
  u32(0);
  u32(32);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  // 0x7C00 sets bits 10 to 14, the five red bits, and leaves green and blue at zero.
  for (int i = 0; i < 16; ++i) u16(0x7C00);
  {
    // The inner scope closes the stream, so the whole file is on disk before it is used below.
    std::ofstream out(folder / "seq0000.bmp", std::ios::binary);
    out << bmp;
  }
  FillClipFileInfo(&clip->fileInfo, (folder / "seq0000.bmp").string());
  Header(0, 1);
  HGLOBAL block = LoadSequenceFrameDib(clip, 0);
  ASSERT_NE(block, static_cast<HGLOBAL>(0));
  int height = 0;
  const QRgb c = RowColour(block, 0, &height);
  // Level 31 becomes 248 when shifted and 255 when scaled to the full range; the limit accepts
  // both.
  EXPECT_GE(qRed(c), 240) << "full 5-bit red";
  EXPECT_EQ(qGreen(c), 0);
  EXPECT_EQ(qBlue(c), 0);
  EXPECT_EQ(std::abs(height), 2);
  GlobalFree(block);
}

// gm's own decode of a 24-bit and an 8-bit gradient it wrote, and of a 16-bit 5-5-5 ramp written
// here: the frame's pixels, top row first, as red, green, blue.
TEST_F(SequenceFramesTest, PixelsEqualGmsDecode) {
  if (std::system("gm version > /dev/null 2>&1") != 0) GTEST_SKIP() << "gm is not installed";
  const std::string file = (folder / "seq0000.bmp").string();
  // Returns gm's raw bytes, or an empty string if gm cannot be started or writes nothing.
  const auto gmRgb = [&] {
    std::string out;
    if (std::FILE* p = ::popen(("gm convert '" + file + "' -depth 8 rgb:- 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
      ::pclose(p);
    }
    return out;
  };
  const auto ours = [&] {
    std::string out;
    HGLOBAL block = LoadSequenceFrameDib(clip, 0);
    if (block == 0) return out;
    const auto* p = static_cast<const BYTE*>(GlobalLock(block));
    BITMAPINFOHEADER info{};
    std::memcpy(&info, p, sizeof(info));
    const int stride = (info.biWidth * 3 + 3) & ~3;
    // Starting at the last memory row turns a bottom-up block into top-row-first order, and going
    // pixel by pixel leaves out the row padding, so the string can be compared with gm's.
    for (int y = std::abs(info.biHeight) - 1; y >= 0; --y) {
      for (int x = 0; x < info.biWidth; ++x) {
        const BYTE* px = p + 40 + stride * y + 3 * x;
        out += {static_cast<char>(px[2]), static_cast<char>(px[1]), static_cast<char>(px[0])};
      }
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return out;
  };
  const auto write555 = [&] {
    // 32 x 4: red, green and blue ramps over the 32 levels, and a grey one.
    std::string bmp = "BM";
    const auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> (8 * i)));
    };
    const auto u16 = [&](std::uint16_t v) {
      bmp.push_back(static_cast<char>(v));
      bmp.push_back(static_cast<char>(v >> 8));
    };
    // The file size is 310 bytes, with 256 for the pixels: 4 rows of 32 two-byte pixels, 64 bytes
    // a row with no padding.
    for (std::uint32_t v : {14u + 40u + 256u, 0u, 54u, 40u, 32u, 4u}) u32(v);
    u16(1);
    u16(16);
    for (std::uint32_t v : {0u, 256u, 0u, 0u, 0u, 0u}) u32(v);
    for (int row = 0; row < 4; ++row) {
      for (int x = 0; x < 32; ++x) {
        const auto level = static_cast<std::uint16_t>(x);
        // Row 0 is written first and is therefore the bottom line of the picture: red at the
        // bottom, then green, blue and grey at the top.
        const std::uint16_t shifts[4] = {static_cast<std::uint16_t>(level << 10), static_cast<std::uint16_t>(level << 5),
                                         level, static_cast<std::uint16_t>(level << 10 | level << 5 | level)};
        u16(shifts[row]);
      }
    }
    // The temporary stream closes at the end of the statement, before gm or the loader opens the
    // file.
    std::ofstream(file, std::ios::binary) << bmp;
    return true;
  };
  struct Case {
    const char* what;
    std::function<bool()> make;
  };
  // The cases overwrite the same file in turn, so the file info is filled again after each one is
  // made.
  const Case cases[] = {
      {"24 bits", [&] { return std::system(("gm convert -size 40x30 gradient:red-blue -type TrueColor 'BMP3:" + file + "'").c_str()) == 0; }},
      {"8 bits", [&] { return std::system(("gm convert -size 40x30 gradient:green-yellow -type Palette 'BMP3:" + file + "'").c_str()) == 0; }},
      {"16 bits 5-5-5", write555},
  };
  Header(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.make());
    FillClipFileInfo(&clip->fileInfo, file);
    const std::string want = gmRgb();
    // Without this check, two failed decodes would compare as equal empty strings.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(ours(), want);
  }
}

TEST_F(SequenceFramesTest, MissingFilesGiveNothing) {
  Sequence(2, QImage::Format_RGB32, kColours);
  Header(3, 2);  // needs four files
  // Frame 1 would need files 2 and 3, but only 0 and 1 were written.
  EXPECT_EQ(LoadSequenceFrameDib(clip, 1), static_cast<HGLOBAL>(0));
  FreeMediaHeader(clip);
  EXPECT_EQ(LoadSequenceFrameDib(clip, 0), static_cast<HGLOBAL>(0)) << "no header";
  Header(0, 2);
  // Frame 1 has its own file, seq0001.bmp, which is still there; the missing first file alone
  // makes the load fail.
  fs::remove(folder / "seq0000.bmp");
  EXPECT_EQ(LoadSequenceFrameDib(clip, 1), static_cast<HGLOBAL>(0)) << "first file gone";
}

}  // namespace
