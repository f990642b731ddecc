/*
 * Drives video compression through the AVIFile and ICM calls and checks what comes out. Some tests
 * let WriteMovie make a whole movie and read it back through frame getters; others work a
 * compressor handle by hand, from ICOpen through the format and size queries, ICCompressBegin and
 * ICCompress to ICCompressEnd and ICClose. Pictures come from MakeFrame24, which gives the same
 * frame for the same number, so a test can rebuild what was written and compare. The tests share
 * nothing but the fixture's temporary directory, and whatever they open they must also close,
 * because the fixture counts live compressors and files at the end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/vfw/avifile.h"
#include "platform/vfw/vcm.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vfwtest;

class CompressorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A failed ASSERT leaves the test before its closing calls, so these counts can fail as a
    // consequence of an earlier failure.
    EXPECT_EQ(vcmtest::LiveCompressors(), 0u);
    EXPECT_EQ(avitest::LiveFiles(), 0u);
  }
  TempDir dir;
};

struct CodecCase {
  const char* code;
  double meanLimit;  // mean absolute pixel difference to the frames written
};

// Takes header, colour table and pixels out of the getter's memory, so the picture can be kept
// while the getter moves on. The length relies on biClrUsed and biSizeImage being filled in: a
// 64x48 frame at 24 bits gives 40 + 0 + 192 * 48 = 9256 bytes.
std::vector<BYTE> CopyFrame(const void* dib) {
  const BITMAPINFOHEADER h = HeaderOf(dib);
  const auto* p = static_cast<const BYTE*>(dib);
  return std::vector<BYTE>(p, p + 40 + h.biClrUsed * 4 + h.biSizeImage);
}

TEST_F(CompressorTest, CompressedMoviesReadBackAndSeekFromKeyFrames) {
  const CodecCase cases[] = {
      {"DIB ", 0.0}, {"MJPG", 5.0}, {"MSVC", 12.0}, {"CRAM", 12.0}, {"cvid", 12.0},
      {"HFYU", 3.0}, {"FFV1", 0.0}, {"XVID", 6.0},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.code);
    MovieSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 13;
    spec.keyEvery = 4;
    // The code needs exactly four characters, hence the trailing space in "DIB ".
    spec.compressor = mmioFOURCC(c.code[0], c.code[1], c.code[2], c.code[3]);
    // c is a reference into the array, so the pointer difference is its index: c0.avi, c1.avi and
    // so on. A copy of the element would break this.
    const std::string path = dir.file(std::string("c") + std::to_string(&c - cases) + ".avi");
    ASSERT_EQ(WriteMovie(path, spec), "");

    PAVISTREAM s = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    AVISTREAMINFO si;
    AVIStreamInfo(s, &si, sizeof si);
    EXPECT_EQ(si.fccHandler, spec.compressor);
    EXPECT_EQ(AVIStreamLength(s), 13);
    // With keyEvery 4 the key frames are 0, 4, 8 and 12. This holds for "DIB " too, whose frames
    // need no others, because the index written with the movie decides.
    for (int k = 0; k < 13; ++k) EXPECT_EQ(AVIStreamIsKeyFrame(s, k) != 0, k % 4 == 0) << k;

    // In order: every frame close to what was written.
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    std::vector<std::vector<BYTE>> inOrder;
    for (int k = 0; k < 13; ++k) {
      void* dib = AVIStreamGetFrame(g, k);
      ASSERT_NE(dib, nullptr) << k;
      const BITMAPINFOHEADER h = HeaderOf(dib);
      ASSERT_EQ(h.biBitCount, 24);
      ASSERT_EQ(h.biWidth, 64);
      ASSERT_EQ(h.biHeight, 48);
      inOrder.push_back(CopyFrame(dib));
      const std::vector<BYTE> want = MakeFrame24(64, 48, k);
      // Both buffers start with a 40-byte header and have no colour table, so the pixels begin at
      // byte 40. A limit of 0.0 demands identical pixels.
      EXPECT_LE(MeanPixelDifference(inOrder.back().data() + 40, want.data() + 40, 64, 48), c.meanLimit) << k;
    }
    AVIStreamGetFrameClose(g);

    // Out of order, through a new getter: the same pictures (decoding restarts at key frames).
    g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    // The order mixes jumps and steps: 9 needs key frame 8 first, 2 goes back before it, 3 simply
    // follows, 12 is itself a key frame, and 7 then 6 steps back by one. The comparison is exact
    // even for lossy codecs, since the same samples must decode to the same bytes.
    for (int k : {9, 2, 3, 12, 5, 0, 7, 6}) {
      void* dib = AVIStreamGetFrame(g, k);
      ASSERT_NE(dib, nullptr) << k;
      EXPECT_EQ(CopyFrame(dib), inOrder[static_cast<std::size_t>(k)]) << "frame " << k;
    }
    AVIStreamGetFrameClose(g);

    // A wanted size: the frame scaled.
    BITMAPINFOHEADER want;
    want.biSize = 40;
    want.biWidth = 40;
    want.biHeight = 30;
    want.biBitCount = 24;
    g = AVIStreamGetFrameOpen(s, &want);
    ASSERT_NE(g, nullptr);
    void* small = AVIStreamGetFrame(g, 1);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(HeaderOf(small).biWidth, 40);
    // A row of 40 pixels takes 120 bytes, already a multiple of four, and 30 rows make 3600.
    EXPECT_EQ(HeaderOf(small).biSizeImage, 3600u);
    AVIStreamGetFrameClose(g);
    AVIStreamRelease(s);
  }
}

TEST_F(CompressorTest, FormatsSizesAndRefusals) {
  std::vector<BYTE> frame = MakeFrame24(64, 48, 1);
  const BITMAPINFOHEADER in = HeaderOf(frame);

  struct FormatCase {
    DWORD code;
    // The depth expected of the compressed format, not of the input: MSVC and CRAM answer 16
    // although the frame given has 24.
    WORD bits;
  };
  for (const FormatCase& c : {FormatCase{mmioFOURCC('M', 'J', 'P', 'G'), 24}, FormatCase{mmioFOURCC('M', 'S', 'V', 'C'), 16},
                              FormatCase{mmioFOURCC('C', 'R', 'A', 'M'), 16}, FormatCase{mmioFOURCC('c', 'v', 'i', 'd'), 24},
                              FormatCase{kFourccDIB, 24}}) {
    SCOPED_TRACE(FourccText(c.code));
    HIC hic = ICOpen(ICTYPE_VIDEO, c.code, ICMODE_QUERY);
    ASSERT_NE(hic, nullptr);
    const LRESULT size = ICCompressGetFormatSize(hic, &in);
    // This has to stop the test, because the error codes are negative and would become a huge
    // vector size in the cast below.
    ASSERT_GE(size, 40);
    std::vector<BYTE> out(static_cast<std::size_t>(size));
    auto* of = reinterpret_cast<BITMAPINFOHEADER*>(out.data());
    ASSERT_EQ(ICCompressGetFormat(hic, &in, of), ICERR_OK);
    EXPECT_EQ(of->biWidth, 64);
    EXPECT_EQ(of->biHeight, 48);
    EXPECT_EQ(of->biBitCount, c.bits);
    // Uncompressed output is marked BI_RGB in the header; the 'DIB ' code serves only to open the
    // compressor.
    EXPECT_EQ(of->biCompression, c.code == kFourccDIB ? BI_RGB : c.code);
    // The output buffer is allocated from this answer, so it must not be smaller than the raw
    // picture, here 192 * 48 = 9216 bytes.
    EXPECT_GE(ICCompressGetSize(hic, &in, of), static_cast<LRESULT>(in.biSizeImage));
    // Without an output format the question is just whether the input can be compressed at all.
    EXPECT_EQ(ICCompressQuery(hic, &in, nullptr), ICERR_OK);
    ICClose(hic);
  }

  // Codes without an encoder here are refused, so the caller shows its own message.
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, mmioFOURCC('I', 'V', '3', '2'), ICMODE_COMPRESS), nullptr);
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, mmioFOURCC('Q', 'Q', 'Q', 'Q'), ICMODE_COMPRESS), nullptr);
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, 0, ICMODE_COMPRESS), nullptr);
  EXPECT_FALSE(HasCompressor(mmioFOURCC('I', 'V', '3', '2')));
  // The decoder of IV32 exists even though its encoder does not.
  HIC dec = ICOpen(ICTYPE_VIDEO, mmioFOURCC('I', 'V', '3', '2'), ICMODE_DECOMPRESS);
  EXPECT_NE(dec, nullptr);
  // A handle opened for decompression is valid, yet it refuses the compression queries with an
  // error of its own, distinct from that of a bad handle.
  EXPECT_EQ(ICCompressGetFormatSize(dec, &in), ICERR_UNSUPPORTED);
  ICClose(dec);
  // The first close ended the handle, so a second one must report it as unknown.
  EXPECT_EQ(ICClose(dec), ICERR_BADHANDLE);

  // Bad input formats.
  HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('M', 'J', 'P', 'G'), ICMODE_COMPRESS);
  ASSERT_NE(hic, nullptr);
  BITMAPINFOHEADER bad = in;
  bad.biBitCount = 12;
  EXPECT_EQ(ICCompressGetFormatSize(hic, &bad), ICERR_BADFORMAT);
  // Starting again from the good header keeps it to one wrong field at a time: first the depth,
  // now the width.
  bad = in;
  bad.biWidth = 0;
  EXPECT_EQ(ICCompressBegin(hic, &bad, nullptr), ICERR_BADFORMAT);
  ICClose(hic);

  // The list of the settings dialogs.
  const std::vector<CompressorEntry> list = ListCompressors();
  // Five entries are the uncompressed one and the four looked up below; the check also guards the
  // list[0] and list[1] reads.
  ASSERT_GE(list.size(), 5u);
  EXPECT_EQ(list[0].fccHandler, kFourccDIB);
  for (const char* code : {"MJPG", "MSVC", "CRAM", "cvid"}) {
    bool found = false;
    for (const CompressorEntry& e : list) found = found || e.name == code;
    EXPECT_TRUE(found) << code;
  }
  ICINFO info;
  // ICInfo counts in the same order as the list, so index 1 is list[1] and the list's size is the
  // first index refused.
  EXPECT_TRUE(ICInfo(ICTYPE_VIDEO, 1, &info));
  EXPECT_EQ(info.fccHandler, list[1].fccHandler);
  EXPECT_FALSE(ICInfo(ICTYPE_VIDEO, static_cast<DWORD>(list.size()), &info));
}

// The compressed size of frame 1 of the fixture at a quality (and a data-rate limit).
LONG CompressedSize(DWORD code, DWORD quality, LONG dataRate, int frames = 1) {
  // Only the header of this frame is used, to set up the formats; the loop below compresses frames
  // 0 to frames - 1.
  std::vector<BYTE> frame = MakeFrame24(160, 120, 1);
  const BITMAPINFOHEADER in = HeaderOf(frame);
  HIC hic = ICOpen(ICTYPE_VIDEO, code, ICMODE_COMPRESS);
  // -1 stands for a missing compressor as well as a failed frame, so callers check for a positive
  // size before comparing.
  if (hic == nullptr) return -1;
  // A dataRate of 0 leaves the limit out altogether. With 4000 bytes a second at 15 / 1 frames a
  // second, about 266 bytes remain for a frame. The limit is sent before ICCompressBegin.
  if (dataRate > 0) {
    ICCOMPRESSFRAMES f;
    f.lDataRate = dataRate;
    f.dwRate = 15;
    f.dwScale = 1;
    f.lQuality = static_cast<LONG>(quality);
    ICCompressFramesInfo(hic, &f);
  }
  std::vector<BYTE> format(static_cast<std::size_t>(ICCompressGetFormatSize(hic, &in)));
  auto* of = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
  ICCompressGetFormat(hic, &in, of);
  std::vector<BYTE> out(static_cast<std::size_t>(ICCompressGetSize(hic, &in, of)));
  ICCompressBegin(hic, &in, of);
  LONG total = 0;
  for (int k = 0; k < frames; ++k) {
    std::vector<BYTE> f = MakeFrame24(160, 120, k);
    DWORD flags = 0;
    // Frame 0 is requested as a key frame and the later ones are not. No previous picture is
    // passed, so a compressor that needs one has to remember it between calls, which is why the
    // frames go through one handle in order.
    if (ICCompress(hic, k == 0 ? ICCOMPRESS_KEYFRAME : 0, of, out.data(), &in, f.data() + 40, nullptr, &flags, k, 0, quality,
                   nullptr, nullptr) != ICERR_OK) {
      total = -1;
      break;
    }
    if (k == 0) {
      EXPECT_EQ(flags, ICCOMPRESS_OUT_KEYFRAME);
    }
    // ICCompress reports the size of the frame it just made in the output header, so it must be
    // read before the next call overwrites it.
    total += static_cast<LONG>(of->biSizeImage);
  }
  ICCompressEnd(hic);
  ICClose(hic);
  return total;
}

TEST_F(CompressorTest, OnlyMotionJpegFramesStandAlone) {
  // Frames of these may be compressed on several compressors at once with the same bytes.
  const struct {
    DWORD code;
    UINT mode;
    bool standAlone;
  } cases[] = {
      {mmioFOURCC('M', 'J', 'P', 'G'), ICMODE_COMPRESS, true},
      {mmioFOURCC('M', 'S', 'V', 'C'), ICMODE_COMPRESS, false},
      {kFourccDIB, ICMODE_COMPRESS, false},
      {mmioFOURCC('M', 'J', 'P', 'G'), ICMODE_DECOMPRESS, false},
  };
  for (const auto& c : cases) {
    HIC hic = ICOpen(ICTYPE_VIDEO, c.code, c.mode);
    ASSERT_NE(hic, nullptr) << c.code;
    EXPECT_EQ(ICCompressFramesStandAlone(hic), c.standAlone) << c.code;
    ICClose(hic);
    // The old handle value is passed again after the close, and the answer must be false even for
    // Motion JPEG.
    EXPECT_FALSE(ICCompressFramesStandAlone(hic)) << "closed";
  }
  EXPECT_FALSE(ICCompressFramesStandAlone(nullptr));
}

TEST_F(CompressorTest, QualityAndDataRateChangeTheSize) {
  const DWORD mjpg = mmioFOURCC('M', 'J', 'P', 'G');
  // Quality runs from 0 to 10000, so these are 10 % and 95 %, each for a single frame without a
  // data rate.
  const LONG low = CompressedSize(mjpg, 1000, 0), high = CompressedSize(mjpg, 9500, 0);
  ASSERT_GT(low, 0);
  EXPECT_LT(low, high);
  for (DWORD code : {mjpg, mmioFOURCC('X', 'V', 'I', 'D')}) {
    SCOPED_TRACE(FourccText(code));
    // Fifteen frames at 15 a second make one second, so the limit of 4000 is roughly the budget of
    // the whole total. The test asks only that the limit makes the movie smaller, not that it is
    // met exactly.
    const LONG free = CompressedSize(code, 10000, 0, 15), limited = CompressedSize(code, 10000, 4000, 15);
    ASSERT_GT(limited, 0);
    EXPECT_LT(limited, free);
  }
}

TEST_F(CompressorTest, EightAndSixteenBitInput) {
  // An 8-bit frame with a grey colour table, compressed by Video-1.
  const LONG w = 32, h = 16;
  const DWORD row = RowBytes(w, 8);
  // Header, 256 colours of four bytes and the rows: 40 + 1024 + 32 * 16 = 1576 bytes, with the
  // pixels starting at 1064.
  std::vector<BYTE> dib(40 + 1024 + row * h);
  BITMAPINFOHEADER bih;
  bih.biSize = 40;
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = 8;
  bih.biSizeImage = row * h;
  bih.biClrUsed = 256;
  std::memcpy(dib.data(), &bih, 40);
  for (int i = 0; i < 256; ++i) {
    // Blue, green and red are set alike; the fourth byte of the entry keeps the zero the vector
    // started with.
    dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = static_cast<BYTE>(i);
  }
  for (LONG y = 0; y < h; ++y) {
    // A ramp from 0 to 31 * 8 = 248, which fits a byte. The rows are all the same, so their order
    // does not matter.
    for (LONG x = 0; x < w; ++x) dib[1064 + y * row + x] = static_cast<BYTE>(x * 8);
  }
  HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('M', 'S', 'V', 'C'), ICMODE_COMPRESS);
  ASSERT_NE(hic, nullptr);
  const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  std::vector<BYTE> format(static_cast<std::size_t>(ICCompressGetFormatSize(hic, in)));
  auto* of = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
  ASSERT_EQ(ICCompressGetFormat(hic, in, of), ICERR_OK);
  std::vector<BYTE> out(static_cast<std::size_t>(ICCompressGetSize(hic, in, of)));
  ASSERT_EQ(ICCompressBegin(hic, in, of), ICERR_OK);
  ASSERT_EQ(ICCompress(hic, ICCOMPRESS_KEYFRAME, of, out.data(), in, dib.data() + 1064, nullptr, nullptr, 0, 0, 7500, nullptr,
                       nullptr),
            ICERR_OK);
  EXPECT_GT(of->biSizeImage, 0u);
  ICCompressEnd(hic);
  ICClose(hic);

  // The uncompressed "compressor" keeps the 8-bit frame as it is, colour table and all.
  hic = ICOpen(ICTYPE_VIDEO, kFourccDIB, ICMODE_COMPRESS);
  ASSERT_NE(hic, nullptr);
  EXPECT_EQ(ICCompressGetFormatSize(hic, in), 1064);
  std::vector<BYTE> rawFormat(1064);
  ASSERT_EQ(ICCompressGetFormat(hic, in, reinterpret_cast<BITMAPINFOHEADER*>(rawFormat.data())), ICERR_OK);
  EXPECT_EQ(0, std::memcmp(rawFormat.data() + 40, dib.data() + 40, 1024));
  std::vector<BYTE> copy(row * h);
  DWORD flags = 0;
  // No key frame is requested, but the flag must still come back set, since an uncompressed frame
  // depends on no other.
  ASSERT_EQ(ICCompress(hic, 0, reinterpret_cast<BITMAPINFOHEADER*>(rawFormat.data()), copy.data(), in, dib.data() + 1064,
                       nullptr, &flags, 0, 0, 0, nullptr, nullptr),
            ICERR_OK);
  EXPECT_EQ(flags, ICCOMPRESS_OUT_KEYFRAME);
  EXPECT_EQ(0, std::memcmp(copy.data(), dib.data() + 1064, copy.size()));
  ICClose(hic);
}

}  // namespace

namespace {

// Without idx1, key frames come from the codec: all for intra-only codes, the I-pictures of
// MPEG-4, and else the first frame only. Pictures are the same either way.
TEST_F(CompressorTest, FilesWithoutAnIndexFindTheirKeyFrames) {
  struct Case {
    const char* code;
    int keys;  // 0: every frame; n: every n-th frame; -1: the first only
  };
  // "DIB " shows the difference an index makes: with it the fourth frames are key frames, without
  // it they all are. XVID finds 0, 4 and 8 by itself, while MSVC is left with frame 0.
  const Case cases[] = {{"MJPG", 0}, {"DIB ", 0}, {"XVID", 4}, {"MSVC", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    MovieSpec spec;
    spec.frames = 9;
    spec.keyEvery = 4;
    spec.compressor = mmioFOURCC(c.code[0], c.code[1], c.code[2], c.code[3]);
    const std::string path = dir.file("indexed.avi");
    ASSERT_EQ(WriteMovie(path, spec), "");
    std::string bytes = ReadFileBytes(path);
    // The index follows the frame data, so the search runs from the end; the same four bytes might
    // turn up earlier by chance.
    const std::size_t idx = bytes.rfind("idx1");
    ASSERT_NE(idx, std::string::npos);
    // The new name has the same length, so chunk sizes and offsets stay right, and RIFF readers
    // skip a JUNK chunk.
    bytes.replace(idx, 4, "JUNK");
    const std::string bare = dir.write("bare.avi", bytes);

    PAVISTREAM a = nullptr, b = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFile(&a, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIStreamOpenFromFile(&b, bare.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIStreamLength(b), 9);
    for (LONG k = 0; k < 9; ++k) {
      const bool want = c.keys == 0 || (c.keys > 0 && k % c.keys == 0) || k == 0;
      EXPECT_EQ(AVIStreamIsKeyFrame(b, k) != 0, want) << k;
    }
    PGETFRAME ga = AVIStreamGetFrameOpen(a, nullptr), gb = AVIStreamGetFrameOpen(b, nullptr);
    ASSERT_NE(ga, nullptr);
    ASSERT_NE(gb, nullptr);
    // Frame 6 of MSVC has key frame 4 before it in the indexed file but only frame 0 in the bare
    // one, and both routes must reach the same picture. Frame 1 then goes back, and 8 forward
    // again.
    for (LONG k : {6, 1, 8}) {
      void* fa = AVIStreamGetFrame(ga, k);
      void* fb = AVIStreamGetFrame(gb, k);
      ASSERT_NE(fa, nullptr);
      ASSERT_NE(fb, nullptr);
      EXPECT_EQ(CopyFrame(fa), CopyFrame(fb)) << k;
    }
    AVIStreamGetFrameClose(ga);
    AVIStreamGetFrameClose(gb);
    AVIStreamRelease(a);
    AVIStreamRelease(b);
  }
}

}  // namespace
