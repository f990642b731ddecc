/*
 * Checks the image library through its handle functions: reading packed bitmaps, changing depth
 * and size, and saving and loading files in several formats. Inputs are built byte by byte from
 * small colour formulas, passed to ImgFromDib or written to a temporary folder for ImgLoad, and
 * read back with TakeDib for comparison with the same formula. Negative results mean failure. The
 * library's table of live images is shared, so the fixture compares its count before and after
 * each test and a handle left unfreed fails the test that made it. The JPEG quality is also shared
 * and is set back after use.
 */
#include "platform/imagelib/imagelib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "tests/support/temp_dir.h"

namespace {

struct Rgb {
  int r, g, b;
};

// Bytes per row, rounded up to whole 32-bit words: 7 pixels of 24 bits are 168 bits, (168 + 31) /
// 32 = 6 words, so 24 bytes.
std::size_t Stride(int width, int bits) { return ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4; }

// A packed bottom-up 24-bit bitmap whose pixel (x, y) (y from the top) is colour(x, y).
std::vector<std::uint8_t> MakeDib24(int w, int h, const std::function<Rgb(int, int)>& colour) {
  const std::size_t stride = Stride(w, 24);
  std::vector<std::uint8_t> dib(40 + stride * h, 0);
  BITMAPINFOHEADER bi;
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biSizeImage = static_cast<DWORD>(stride * h);
  std::memcpy(dib.data(), &bi, 40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = colour(x, y);
      // Rows are stored bottom first. With w = 7 and h = 5 the stride is 24, so pixel (0, 0)
      // starts at 40 + 24 * 4 = 136.
      std::uint8_t* p = dib.data() + 40 + stride * (h - 1 - y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(c.b);
      p[1] = static_cast<std::uint8_t>(c.g);
      p[2] = static_cast<std::uint8_t>(c.r);
    }
  return dib;
}

// An 8-bit bitmap with a 256-entry table (entry i = (i, 255 - i, i / 2)) and index(x, y).
std::vector<std::uint8_t> MakeDib8(int w, int h, const std::function<int(int, int)>& index) {
  const std::size_t stride = Stride(w, 8);
  // The parts follow each other without gaps: 40 bytes of header, 256 entries of 4 bytes, then the
  // rows from offset 1064. Zero filling also sets the row padding and the unused fourth byte of
  // the entries.
  std::vector<std::uint8_t> dib(40 + 1024 + stride * h, 0);
  BITMAPINFOHEADER bi;
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 8;
  bi.biSizeImage = static_cast<DWORD>(stride * h);
  std::memcpy(dib.data(), &bi, 40);
  for (int i = 0; i < 256; ++i) {
    // Table entries are stored blue, green, red, so i / 2 comes first. Entry 122 reads back as red
    // 122, green 133, blue 61.
    dib[40 + 4 * i] = static_cast<std::uint8_t>(i / 2);
    dib[40 + 4 * i + 1] = static_cast<std::uint8_t>(255 - i);
    dib[40 + 4 * i + 2] = static_cast<std::uint8_t>(i);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib[40 + 1024 + stride * (h - 1 - y) + x] = static_cast<std::uint8_t>(index(x, y));
  return dib;
}

// A decoded copy of an image's packed bitmap.
struct Dib {
  // The header is kept as found in the block, apart from the width, height and depth that
  // ImgGetDib reports, so that a test can check either.
  BITMAPINFOHEADER bi;
  LONG width = 0, height = 0;
  WORD bits = 0;
  // Holds 256 entries for an 8-bit image and is empty for other depths.
  std::vector<RGBQUAD> table;
  std::vector<std::uint8_t> rows;
  // Handles two layouts: 8-bit rows go through the table, and anything else is read as 24-bit
  // blue, green, red. Images of other depths have to be promoted before they are read this way.
  Rgb At(int x, int y) const {
    const std::size_t stride = Stride(width, bits);
    const std::uint8_t* row = rows.data() + stride * (height - 1 - y);
    if (bits == 8) {
      const RGBQUAD& q = table.at(row[x]);
      return {q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
    return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  }
  // Meaningful for 8-bit images alone, since it takes one byte per pixel.
  int IndexAt(int x, int y) const { return rows[Stride(width, 8) * (height - 1 - y) + x]; }
};

// ImgGetDib hands over a global block that the caller has to free. This copies the block into
// vectors and frees it, so the result stays valid after the image is changed or freed.
Dib TakeDib(IMGHANDLE image) {
  Dib d;
  const HGLOBAL h = ImgGetDib(image, &d.width, &d.height, &d.bits);
  EXPECT_NE(h, 0u);
  // ASSERT cannot be used in a function that returns a value, so a failure is recorded above and
  // an empty Dib is returned.
  if (h == 0) return d;
  GlobalLockGuard lock(h);
  const auto* base = lock.as<std::uint8_t>();
  std::memcpy(&d.bi, base, 40);
  const std::size_t colours = d.bits == 8 ? 256 : 0;
  d.table.resize(colours);
  if (colours) std::memcpy(d.table.data(), base + 40, colours * 4);
  const std::size_t stride = Stride(d.width, d.bits);
  // The size must match exactly: a 7 x 5 image of 24 bits needs 40 + 24 * 5 = 160 bytes.
  EXPECT_EQ(GlobalSize(h), 40 + colours * 4 + stride * d.height);
  d.rows.assign(base + 40 + colours * 4, base + 40 + colours * 4 + stride * d.height);
  GlobalUnlock(h);
  GlobalFree(h);
  return d;
}

// The three factors differ, so swapped channels, shifted pixels or upside-down rows show up as
// wrong colours.
Rgb Pattern(int x, int y) { return {(x * 37) % 256, (y * 53) % 256, ((x + y) * 71) % 256}; }

// The limit applies to each channel and is inclusive: 0 asks for equality, and 255 accepts any
// pair of byte colours.
bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Counts live images around each test, so a test has to free every handle it obtains, including
// those from loads it uses just for checking.
class ImageLibTest : public ::testing::Test {
 protected:
  void SetUp() override { live_ = ImgLiveImages(); }
  void TearDown() override { EXPECT_EQ(ImgLiveImages(), live_) << "an image was left in the table"; }
  TempDir dir_;
  int live_ = 0;
};

TEST_F(ImageLibTest, DibRoundTripKeepsSizeAndPixels) {
  const int w = 7, h = 5;  // odd width: rows are padded
  auto dib = MakeDib24(w, h, Pattern);
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(img, 0);
  const Dib out = TakeDib(img);
  EXPECT_EQ(out.width, w);
  EXPECT_EQ(out.height, h);
  EXPECT_EQ(out.bits, 24);
  EXPECT_EQ(out.bi.biSize, 40u);
  EXPECT_EQ(out.bi.biSizeImage, Stride(w, 24) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_TRUE(Near(out.At(x, y), Pattern(x, y), 0)) << x << "," << y;
  ImgFree(img);

  // A bitmap in a global block is checked against the block's size.
  const HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(dib.size() - 1));
  void* p = GlobalLock(block);
  std::memcpy(p, dib.data(), dib.size() - 1);
  EXPECT_LT(ImgFromDib(p), 0);
  GlobalUnlock(block);
  GlobalFree(block);
}

TEST_F(ImageLibTest, PaletteBitmapsKeepTheirColoursAndPromote) {
  const int w = 5, h = 3;
  // The index is different for each pixel, from 0 to 162; pixel (3, 2) has 3 * 40 + 2 = 122.
  auto dib = MakeDib8(w, h, [](int x, int y) { return x * 40 + y; });
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(img, 0);
  const Dib d8 = TakeDib(img);
  ASSERT_EQ(d8.bits, 8);
  EXPECT_EQ(d8.IndexAt(3, 2), 122);
  EXPECT_EQ(d8.At(3, 2).r, 122);
  EXPECT_EQ(d8.At(3, 2).g, 255 - 122);
  LOGPALETTE pal;
  ASSERT_EQ(ImgGetPalette(img, &pal), 0);
  EXPECT_EQ(pal.palNumEntries, 256);
  EXPECT_EQ(pal.palPalEntry[122].peRed, 122);
  EXPECT_EQ(pal.palPalEntry[122].peBlue, 61);

  ASSERT_EQ(ImgPromoteTo24(img), 0);
  const Dib d24 = TakeDib(img);
  EXPECT_EQ(d24.bits, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_TRUE(Near(d24.At(x, y), d8.At(x, y), 0));
  // A 24-bit image has no palette, so the call that worked before the promotion must now fail.
  EXPECT_LT(ImgGetPalette(img, &pal), 0);
  ImgFree(img);
}

TEST_F(ImageLibTest, OtherBitmapDepthsAreRead) {
  // Each case is a picture of two pixels. In the 1-bit row 0x40 is binary 01000000, so the indices
  // are 0 and 1; in the 4-bit row 0x12 gives 1 and 2. The 16-bit pixels are little-endian 5-5-5
  // values: 0x7C00 is full red and 0x001F full blue. Table entries and 32-bit pixels have blue
  // first.
  struct Case {
    WORD bits;
    std::vector<std::uint8_t> row;  // one row, padded to 4 bytes
    std::vector<RGBQUAD> table;
    Rgb first, second;
  } cases[] = {
      {1, {0x40, 0, 0, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}, {0, 0, 0}, {255, 255, 255}},
      {4, {0x12, 0, 0, 0}, {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}}, {255, 0, 0}, {0, 255, 0}},
      {16, {0x00, 0x7C, 0x1F, 0x00}, {}, {255, 0, 0}, {0, 0, 255}},
      {32, {10, 20, 30, 0, 40, 50, 60, 0}, {}, {30, 20, 10}, {60, 50, 40}},
  };
  for (const Case& c : cases) {
    BITMAPINFOHEADER bi;
    bi.biSize = 40;
    bi.biWidth = 2;
    bi.biHeight = 1;
    bi.biPlanes = 1;
    bi.biBitCount = c.bits;
    // The tables are shorter than the depth allows, for instance 3 entries instead of 16 at 4
    // bits. The reader has to use this count to find where the rows begin.
    bi.biClrUsed = static_cast<DWORD>(c.table.size());
    std::vector<std::uint8_t> dib(40);
    std::memcpy(dib.data(), &bi, 40);
    for (const RGBQUAD& q : c.table) dib.insert(dib.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    dib.insert(dib.end(), c.row.begin(), c.row.end());
    const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
    ASSERT_GE(img, 0) << c.bits;
    // Dib::At knows 8- and 24-bit rows only, so the image is brought to 24 bits before comparing.
    ImgPromoteTo24(img);
    const Dib d = TakeDib(img);
    EXPECT_TRUE(Near(d.At(0, 0), c.first, 0)) << c.bits;
    EXPECT_TRUE(Near(d.At(1, 0), c.second, 0)) << c.bits;
    ImgFree(img);
  }
}

TEST_F(ImageLibTest, BadBitmapsAreRefused) {
  auto good = MakeDib24(4, 4, Pattern);
  // Each case damages one thing in a good bitmap: spoil edits the header, and cut is the number of
  // bytes held back from the size passed in. The huge case asks for 2^20 x 2^20 pixels, a product
  // that does not fit in 32 bits.
  struct Case {
    const char* what;
    std::function<void(BITMAPINFOHEADER&)> spoil;
    std::size_t cut;
  } cases[] = {
      {"short pixel data", [](BITMAPINFOHEADER&) {}, 1},
      {"compressed", [](BITMAPINFOHEADER& b) { b.biCompression = BI_RLE8; }, 0},
      {"odd depth", [](BITMAPINFOHEADER& b) { b.biBitCount = 7; }, 0},
      {"zero width", [](BITMAPINFOHEADER& b) { b.biWidth = 0; }, 0},
      {"negative width", [](BITMAPINFOHEADER& b) { b.biWidth = -4; }, 0},
      {"huge", [](BITMAPINFOHEADER& b) { b.biWidth = 1 << 20; b.biHeight = 1 << 20; }, 0},
      {"small header", [](BITMAPINFOHEADER& b) { b.biSize = 12; }, 0},
      {"too many colours", [](BITMAPINFOHEADER& b) { b.biBitCount = 8; b.biClrUsed = 300; }, 0},
  };
  for (const Case& c : cases) {
    auto dib = good;
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, dib.data(), 40);
    c.spoil(bi);
    // Just the header changes; the pixel bytes remain those of the good 4 x 4 bitmap.
    std::memcpy(dib.data(), &bi, 40);
    EXPECT_LT(ImgFromDib(dib.data(), dib.size() - c.cut), 0) << c.what;
  }
  EXPECT_LT(ImgFromDib(nullptr), 0);
}

// A file is decoded only by the coder its name and first bytes chose: bytes that another of the
// library's formats claims (ILBM, whose coder runs an external program; JPEG XL) are a bad file, and
// no program runs.
TEST_F(ImageLibTest, OtherFormatsHiddenInAFileAreNotDecoded) {
  const std::string bin = dir_.file("bin");
  MakeDirectories(bin);
  const std::string marker = dir_.file("ran");
  const std::string tool = dir_.write("bin/ilbmtoppm", "#!/bin/sh\ntouch '" + marker + "'\nexit 1\n");
  ASSERT_EQ(std::system(("chmod +x '" + tool + "'").c_str()), 0);
  const char* oldPath = std::getenv("PATH");
  // The fake tool's folder goes first so that it is found before an installed one. The old path
  // stays behind it because the script itself needs touch.
  ScopedEnv path("PATH", bin + ":" + (oldPath != nullptr ? oldPath : "/usr/bin:/bin"));
  // The lengths are given because the bytes contain zeros, where a plain C string would end.
  const std::string ilbm("FORM\0\0\0\x40ILBMBMHD\0\0\0\x14\0\x10\0\x10\0\0\0\0\x01\0\0\0\0\0\0\0\x10\x10", 36);
  const std::string jxl("\xff\x0a\xfa\x7f\0\0\0\0\0\0\0\0", 12);
  for (const std::string& name : {std::string("a.tga"), std::string("b.pct"), std::string("c.lbm")}) {
    for (const std::string& bytes : {ilbm, jxl}) {
      SCOPED_TRACE(name);
      // The same bytes are tried under three extensions, since the name takes part in choosing the
      // coder. The zeros add length after the signature.
      EXPECT_LT(ImgLoad(dir_.write(name, bytes + std::string(64, '\0'))), 0);
    }
  }
  EXPECT_FALSE(FileExists(marker)) << "the ILBM coder ran its external program";
}

TEST_F(ImageLibTest, StaleAndUnknownHandlesFailCleanly) {
  auto dib = MakeDib24(2, 2, Pattern);
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(img, 0);
  ImgFree(img);
  ImgFree(img);  // a second free is ignored
  // A freed handle, a negative one, zero and a large unused number must be refused by each
  // operation, not just by the first one called.
  for (IMGHANDLE h : {img, IMGHANDLE{-1}, IMGHANDLE{0}, IMGHANDLE{30000}}) {
    EXPECT_EQ(ImgGetDib(h, nullptr, nullptr, nullptr), 0u);
    EXPECT_LT(ImgPromoteTo24(h), 0);
    EXPECT_LT(ImgResize(h, 4, 4), 0);
    EXPECT_LT(ImgReduceTo8(h, 8, 0, 0, 256), 0);
    EXPECT_LT(ImgSave(h, dir_.file("x.bmp"), -1), 0);
  }
  // A save that fails on its handle must not leave an empty file behind.
  EXPECT_FALSE(FileExists(dir_.file("x.bmp")));
}

// Every save format written by the library reads back with its size and pixels, from a 24-bit
// image and from the same image reduced to 8 bits (as 8-bit image sequences are saved).
TEST_F(ImageLibTest, EachSaveFormatReadsBack) {
  const int w = 9, h = 6;
  // Few colours, so that GIF's and the reduction's 256-colour limit keeps them exactly.
  const auto colour = [](int x, int y) { return Rgb{(x % 3) * 100, (y % 2) * 200, ((x + y) % 4) * 60}; };
  auto dib = MakeDib24(w, h, colour);
  // Code -1 leaves the format to the extension, in either letter case; 1 and 12 ask for plain and
  // run-length BMP, 0 and 9 for plain and LZW TIFF. The names without an extension depend on the
  // code. With a tolerance of 255 the JPEG case checks size and depth but not colours.
  struct Case {
    const char* name;
    int code;
    int tolerance;
  } cases[] = {{"plain.bmp", 1, 0},    {"rle.bmp", 12, 0},  {"any.BMP", -1, 0}, {"a.dib", -1, 0},
               {"plain.tif", 0, 0},    {"lzw.tif", 9, 0},   {"a.TIF", -1, 0},   {"a.gif", -1, 0},
               {"a.pcx", -1, 0},       {"a.tga", -1, 0},    {"a.pct", -1, 0},   {"a.jpg", -1, 255},  // lossy: see JpegQuality
               {"frame001", 1, 0},     {"frame002", 9, 0}};
  for (const bool reduced : {false, true}) {
    const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
    ASSERT_GE(img, 0);
    if (reduced) {
      // The formula gives at most 3 * 2 * 4 = 24 colours, so the reduction loses nothing and the
      // later comparison can stay exact.
      ASSERT_EQ(ImgReduceTo8(img, 8, 0, 0, 256), 0);
    }
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + (reduced ? " (8-bit)" : " (24-bit)");
      const std::string path = dir_.file(c.name);
      ASSERT_EQ(ImgSave(img, path, c.code), 0) << what;
      BITMAPINFOHEADER info;
      ASSERT_EQ(ImgFileInfo(path, &info), 0) << what;
      EXPECT_EQ(info.biWidth, w) << what;
      EXPECT_EQ(info.biHeight, h) << what;
      const IMGHANDLE back = ImgLoad(path);
      ASSERT_GE(back, 0) << what;
      const Dib d = TakeDib(back);
      EXPECT_EQ(d.width, w) << what;
      EXPECT_EQ(d.height, h) << what;
      // The depth read back may differ from the depth saved, so it is compared with what
      // ImgFileInfo says about the same file and not with a fixed number.
      EXPECT_EQ(d.bits, info.biBitCount) << what << ": file information and image disagree";
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += Near(d.At(x, y), colour(x, y), c.tolerance) ? 0 : 1;
      EXPECT_EQ(wrong, 0) << what;
      ImgFree(back);
    }
    // Without a known extension, the save code names the format.
    EXPECT_EQ(ReadFileBytes(dir_.file("frame001")).substr(0, 2), "BM");
    // "BM" starts a Windows bitmap and "II" a little-endian TIFF.
    EXPECT_EQ(ReadFileBytes(dir_.file("frame002")).substr(0, 2), "II");
    // With an unknown extension and code -1 nothing names a format, so the save must fail.
    EXPECT_LT(ImgSave(img, dir_.file("a.xyz"), -1), 0);
    ImgFree(img);
  }
}

TEST_F(ImageLibTest, CompressedFormsAreCompressed) {
  // Each row is 40 red pixels and then 40 black ones. Such long runs are what both LZW and
  // run-length coding shrink well, which makes the size limits below easy to meet.
  const auto flat = [](int x, int) { return Rgb{x < 40 ? 255 : 0, 0, 0}; };
  auto dib = MakeDib24(80, 60, flat);
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(img, 0);
  ASSERT_EQ(ImgSave(img, dir_.file("plain.tif"), 0), 0);
  ASSERT_EQ(ImgSave(img, dir_.file("lzw.tif"), 9), 0);
  EXPECT_LT(ReadFileBytes(dir_.file("lzw.tif")).size(), ReadFileBytes(dir_.file("plain.tif")).size() / 4);
  // RLE8 codes 8-bit pixels, so the image is reduced before the BMP half of the test.
  ASSERT_EQ(ImgReduceTo8(img, 8, 0, 0, 256), 0);
  ASSERT_EQ(ImgSave(img, dir_.file("plain.bmp"), 1), 0);
  ASSERT_EQ(ImgSave(img, dir_.file("rle.bmp"), 12), 0);
  const std::string rle = ReadFileBytes(dir_.file("rle.bmp"));
  EXPECT_LT(rle.size(), ReadFileBytes(dir_.file("plain.bmp")).size() / 2);
  // Byte 30 is the low byte of biCompression: 14 bytes of file header plus 16 into the information
  // header. It shows that the file is marked as compressed, apart from being smaller.
  EXPECT_EQ(static_cast<std::uint8_t>(rle.at(30)), BI_RLE8);
  const IMGHANDLE back = ImgLoad(dir_.file("rle.bmp"));
  ASSERT_GE(back, 0);
  const Dib d = TakeDib(back);
  EXPECT_TRUE(Near(d.At(10, 10), {255, 0, 0}, 0));
  EXPECT_TRUE(Near(d.At(70, 50), {0, 0, 0}, 0));
  ImgFree(back);
  ImgFree(img);
}

TEST_F(ImageLibTest, JpegQualityChangesTheFile) {
  auto dib = MakeDib24(64, 64, Pattern);
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(img, 0);
  ImgSetJpegQuality(10);
  ASSERT_EQ(ImgSave(img, dir_.file("low.jpg"), -1), 0);
  ImgSetJpegQuality(95);
  ASSERT_EQ(ImgSave(img, dir_.file("high.jpg"), -1), 0);
  // The quality applies to the library and not to one image, so it is set back to 75 before
  // anything else is saved.
  ImgSetJpegQuality(75);
  EXPECT_LT(ReadFileBytes(dir_.file("low.jpg")).size(), ReadFileBytes(dir_.file("high.jpg")).size());
  ImgFree(img);

  // A smooth picture survives a high-quality save closely.
  const auto smooth = [](int x, int y) { return Rgb{x * 3, y * 3, 128}; };
  auto sdib = MakeDib24(64, 64, smooth);
  const IMGHANDLE simg = ImgFromDib(sdib.data(), sdib.size());
  ImgSetJpegQuality(95);
  ASSERT_EQ(ImgSave(simg, dir_.file("smooth.jpg"), -1), 0);
  ImgSetJpegQuality(75);
  ImgFree(simg);
  const IMGHANDLE back = ImgLoad(dir_.file("smooth.jpg"));
  ASSERT_GE(back, 0);
  const Dib d = TakeDib(back);
  // JPEG works in blocks of 8 x 8. Steps of 9 and 7 share no factor with 8, so the samples fall on
  // different positions within the blocks, and in each direction all eight positions are reached.
  for (int y = 0; y < 64; y += 9)
    for (int x = 0; x < 64; x += 7) EXPECT_TRUE(Near(d.At(x, y), smooth(x, y), 8)) << x << "," << y;
  ImgFree(back);
}

TEST_F(ImageLibTest, ReductionGivesAtMost256ColoursAndAMatchingPalette) {
  const int w = 64, h = 48;
  const auto smooth = [](int x, int y) { return Rgb{x * 4, y * 5, (x + y) * 2}; };  // 3072 colours
  auto dib = MakeDib24(w, h, smooth);
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(img, 0);
  ASSERT_EQ(ImgReduceTo8(img, 8, 0, 0, 256), 0);
  const Dib d = TakeDib(img);
  ASSERT_EQ(d.bits, 8);
  LOGPALETTE pal;
  ASSERT_EQ(ImgGetPalette(img, &pal), 0);
  ASSERT_EQ(pal.palNumEntries, 256);
  // The palette call and the table inside the packed bitmap describe the same colours and must
  // agree entry by entry, or the indices would mean different colours to different callers.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(pal.palPalEntry[i].peRed, d.table[i].rgbRed);
    EXPECT_EQ(pal.palPalEntry[i].peGreen, d.table[i].rgbGreen);
    EXPECT_EQ(pal.palPalEntry[i].peBlue, d.table[i].rgbBlue);
  }
  // Counts the indices really used. More than 64 are expected, so that a palette wasting its
  // entries on a picture of 3072 colours is noticed.
  std::set<int> used;
  long long error = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      used.insert(d.IndexAt(x, y));
      const Rgb a = d.At(x, y), b = smooth(x, y);
      error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  EXPECT_LE(used.size(), 256u);
  EXPECT_GT(used.size(), 64u);
  // The error sums three channels, so an average below 24 per pixel means less than 8 per channel.
  EXPECT_LT(error / (w * h), 24) << "the palette does not follow the picture";
  // A target of 4 bits and a limit of 0 colours are both refused.
  EXPECT_LT(ImgReduceTo8(img, 4, 0, 0, 16), 0);
  EXPECT_LT(ImgReduceTo8(img, 8, 0, 0, 0), 0);

  // A picture of few colours keeps them exactly.
  auto few = MakeDib24(8, 8, [](int x, int) { return x < 4 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; });
  const IMGHANDLE img2 = ImgFromDib(few.data(), few.size());
  ASSERT_EQ(ImgReduceTo8(img2, 8, 0, 0, 256), 0);
  const Dib d2 = TakeDib(img2);
  EXPECT_TRUE(Near(d2.At(0, 0), {255, 0, 0}, 0));
  EXPECT_TRUE(Near(d2.At(7, 7), {0, 0, 255}, 0));
  ImgFree(img2);
  ImgFree(img);
}

TEST_F(ImageLibTest, ResizeGivesTheNewSize) {
  auto dib = MakeDib24(40, 30, [](int x, int) { return x < 20 ? Rgb{200, 10, 10} : Rgb{10, 10, 200}; });
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(img, 0);
  ASSERT_EQ(ImgResize(img, 60, 45), 0);
  Dib d = TakeDib(img);
  EXPECT_EQ(d.width, 60);
  EXPECT_EQ(d.height, 45);
  EXPECT_EQ(d.bits, 24);
  // At 60 pixels wide the colour edge moves from x = 20 to x = 30. The samples at 5 and 55 keep
  // clear of the blended zone, and the tolerance of 2 leaves room for rounding in the filter.
  EXPECT_TRUE(Near(d.At(5, 20), {200, 10, 10}, 2));
  EXPECT_TRUE(Near(d.At(55, 20), {10, 10, 200}, 2));
  ASSERT_EQ(ImgResize(img, 3, 200), 0);  // the aspect need not be kept
  d = TakeDib(img);
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 200);
  // A side of zero and one of 100000 are refused. The handle still belongs to the test afterwards
  // and has to be freed.
  EXPECT_LT(ImgResize(img, 0, 10), 0);
  EXPECT_LT(ImgResize(img, 100000, 10), 0);
  ImgFree(img);
}

// Gives the four bytes of v, lowest first, as BMP headers store them: 200000 is 0x00030D40 and
// becomes 40 0D 03 00.
std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

TEST_F(ImageLibTest, DamagedAndHostileFilesFail) {
  auto dib = MakeDib24(16, 16, Pattern);
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(img, 0);
  ASSERT_EQ(ImgSave(img, dir_.file("good.bmp"), 1), 0);
  ASSERT_EQ(ImgSave(img, dir_.file("good.gif"), -1), 0);
  ASSERT_EQ(ImgSave(img, dir_.file("good.tif"), 0), 0);
  ASSERT_EQ(ImgSave(img, dir_.file("good.jpg"), -1), 0);
  ImgFree(img);
  const std::string bmp = ReadFileBytes(dir_.file("good.bmp"));
  std::string huge = bmp;
  // Width and height sit next to each other at offset 18, after 14 bytes of file header and the 4
  // bytes of biSize. The rest of the file is left alone, so it claims far more pixels than it
  // holds.
  huge.replace(18, 8, Le32(200000) + Le32(200000));
  std::string big = bmp;  // within the side limit, far beyond the pixel limit
  big.replace(18, 8, Le32(30000) + Le32(30000));
  const std::string gif = ReadFileBytes(dir_.file("good.gif"));
  const std::string tif = ReadFileBytes(dir_.file("good.tif"));
  const std::string jpg = ReadFileBytes(dir_.file("good.jpg"));
  // The first 54 bytes of a BMP are its two headers, so the header-only case has a valid start and
  // no pixels. The other cut files end partway through their data, where a decoder could otherwise
  // return a half-filled image.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.bmp", ""},
      {"text.bmp", "this is not a picture at all, only some words in a file\n"},
      {"header-only.bmp", bmp.substr(0, 54)},
      {"truncated.bmp", bmp.substr(0, bmp.size() / 2)},
      {"huge.bmp", huge},
      {"big.bmp", big},
      {"truncated.gif", gif.substr(0, gif.size() / 2)},
      {"truncated.tif", tif.substr(0, tif.size() / 3)},
      {"truncated.jpg", jpg.substr(0, jpg.size() / 2)},
      {"noise.tga", std::string(7, '\x01')},
  };
  // Taken after the good image was freed, so the comparison at the end shows that no failed load
  // left an entry in the table.
  const int live = ImgLiveImages();
  for (const Case& c : cases) {
    const std::string path = dir_.write(c.name, c.bytes);
    EXPECT_LT(ImgLoad(path), 0) << c.name;
    BITMAPINFOHEADER info;
    info.biWidth = 77;
    // File information reads headers only: it must refuse what no header describes.
    if (c.bytes.size() < 60 || std::string(c.name).rfind("huge", 0) == 0) {
      // Short files are picked by length and the huge one by name. The remaining files are not
      // held to this, because their headers may still be readable.
      EXPECT_LT(ImgFileInfo(path, &info), 0) << c.name;
    }
  }
  EXPECT_LT(ImgLoad(dir_.file("missing.bmp")), 0);
  BITMAPINFOHEADER info;
  EXPECT_LT(ImgFileInfo(dir_.file("missing.bmp"), &info), 0);
  // A path that exists but is a folder must fail like a missing file.
  EXPECT_LT(ImgLoad(dir_.path()), 0);
  EXPECT_EQ(ImgLiveImages(), live);
}

// A WordPerfect graphic (read only: no program here writes one), made byte by byte: an 8-bit
// bitmap record of 4 x 3 pixels with a three-colour map, rows run-length coded as literals.
TEST_F(ImageLibTest, WordPerfectGraphicLoads) {
  const int w = 4, h = 3;
  // Two bytes, low byte first.
  auto u16 = [](unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  // A record is a type byte, a length byte and the body. One byte holds the length, so this form
  // suits short bodies; the bitmap record below has 10 + 15 = 25 bytes.
  auto record = [](int type, const std::string& body) {
    return std::string{static_cast<char>(type), static_cast<char>(body.size())} + body;
  };
  std::string file = std::string("\xFFWPC", 4) + u16(16) + u16(0) + "\x01\x16\x01\x00" + u16(0) + u16(0);
  file += record(0x0F, std::string("\x01\x00", 2) + u16(w) + u16(h));
  // The map starts at entry 0 and has three entries of red, green and blue: pure red, pure green
  // and pure blue.
  file += record(0x0E, u16(0) + u16(3) + std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 9));
  std::string rows;
  for (int y = 0; y < h; ++y) {
    // A count byte with its high bit clear announces that many literal bytes. A row is therefore 4
    // followed by its four indices, 5 bytes in all, and the top row comes first.
    rows += static_cast<char>(w);
    for (int x = 0; x < w; ++x) rows += static_cast<char>((x + y) % 3);
  }
  file += record(0x0B, u16(w) + u16(h) + u16(8) + u16(75) + u16(75) + rows);
  // The closing record takes two bytes, so the cut of 8 bytes made at the end of the test reaches
  // 6 bytes back into the rows.
  file += record(0x10, "");
  const std::string path = dir_.write("pic.WPG", file);
  BITMAPINFOHEADER info;
  ASSERT_EQ(ImgFileInfo(path, &info), 0);
  EXPECT_EQ(info.biWidth, w);
  EXPECT_EQ(info.biHeight, h);
  const IMGHANDLE img = ImgLoad(path);
  ASSERT_GE(img, 0);
  const Dib d = TakeDib(img);
  const Rgb colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_TRUE(Near(d.At(x, y), colours[(x + y) % 3], 0)) << x << "," << y;
  ImgFree(img);
  // Cut inside its bitmap record, the file is refused.
  EXPECT_LT(ImgLoad(dir_.write("cut.wpg", file.substr(0, file.size() - 8))), 0);
}

// Files written by the independent gm program, one per extension the program reads.
TEST_F(ImageLibTest, FilesWrittenByGmLoad) {
  // gm is a separate program that a machine may lack, so the test is skipped there and not failed.
  if (std::system("gm version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the gm program is not installed";
  // A 12 x 8 picture: left half red, right half blue.
  std::string ppm = "P6\n12 8\n255\n";
  // The length 3 is needed because the colours contain zero bytes, which would end a plain C
  // string.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) ppm += x < 6 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
  const std::string src = dir_.write("src.ppm", ppm);
  // The prefix in target tells gm which format to write, whatever the file is called. JPEG is
  // lossy and gets a tolerance of 40; the others must give the exact colours.
  struct Case {
    const char* name;
    const char* target;
    int tolerance;
  } cases[] = {{"gm.bmp", "BMP3:", 0}, {"gm4.bmp", "BMP:", 0}, {"gm.gif", "GIF:", 0},
               {"gm.jpg", "JPEG:", 40}, {"gm.pcx", "PCX:", 0}, {"gm.tga", "TGA:", 0},
               {"gm.tif", "TIFF:", 0},  {"gm.pct", "PICT:", 0}, {"gm8.bmp", "BMP3:", 0}};
  for (const Case& c : cases) {
    const std::string out = dir_.file(c.name);
    // Asks gm for a palette image, so that a BMP with a colour table is read as well.
    const std::string extra = std::string(c.name) == "gm8.bmp" ? " -type Palette" : "";
    const std::string cmd = "gm convert '" + src + "'" + extra + " '" + c.target + out + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    BITMAPINFOHEADER info;
    ASSERT_EQ(ImgFileInfo(out, &info), 0) << c.name;
    EXPECT_EQ(info.biWidth, 12) << c.name;
    EXPECT_EQ(info.biHeight, 8) << c.name;
    const IMGHANDLE img = ImgLoad(out);
    ASSERT_GE(img, 0) << c.name;
    const Dib d = TakeDib(img);
    // gm chooses the depth, so the test asks only that the header reading and the decoded image
    // agree.
    EXPECT_EQ(d.bits, info.biBitCount) << c.name;
    // The colour edge lies at x = 6; (1, 1) and (10, 6) are well inside the red and the blue half.
    EXPECT_TRUE(Near(d.At(1, 1), {255, 0, 0}, c.tolerance)) << c.name;
    EXPECT_TRUE(Near(d.At(10, 6), {0, 0, 255}, c.tolerance)) << c.name;
    ImgFree(img);
  }

  // Photo CD keeps its own base size (768 x 512) whatever the picture was.
  const std::string pcd = dir_.file("gm.pcd");
  // Kept out of the table above because its checks expect 12 x 8, which this format does not keep.
  const std::string cmd = "gm convert '" + src + "' 'PCD:" + pcd + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  BITMAPINFOHEADER info;
  ASSERT_EQ(ImgFileInfo(pcd, &info), 0);
  EXPECT_EQ(info.biWidth, 768);
  EXPECT_EQ(info.biHeight, 512);
  const IMGHANDLE img = ImgLoad(pcd);
  ASSERT_GE(img, 0);
  const Dib d = TakeDib(img);
  EXPECT_EQ(d.width, 768);
  EXPECT_EQ(d.height, 512);
  EXPECT_EQ(d.bits, 24);
  ImgFree(img);
}

}  // namespace
