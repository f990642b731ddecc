// Frames read at a steady step are decoded ahead on the getter's own thread: the pictures handed
// out must be those a getter that reads each frame on its own gives, whatever the order of the
// calls, and the picture handed out must stay as it is while the next one is decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/vfw/avifile.h"
#include "platform/vfw/vcm.h"
#include "platform/win/global_memory.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vfwtest;

class FrameReadAheadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(avitest::LiveFiles(), 0u);
    EXPECT_EQ(avitest::LiveFrameGetters(), 0u);
  }

  std::string Movie(const char* code, int frames, int keyEvery) {
    MovieSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = frames;
    spec.keyEvery = keyEvery;
    spec.compressor = code == nullptr ? 0 : mmioFOURCC(code[0], code[1], code[2], code[3]);
    const std::string path = dir.file(std::string(code == nullptr ? "raw" : code) + std::to_string(++made) + ".avi");
    EXPECT_EQ(WriteMovie(path, spec), "");
    return path;
  }

  TempDir dir;
  int made = 0;
};

// The bytes of frame k (header and rows), or empty when the getter gives none.
std::vector<BYTE> FrameBytes(PGETFRAME g, LONG k) {
  const auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(g, k));
  if (dib == nullptr) return {};
  const BITMAPINFOHEADER h = HeaderOf(dib);
  return std::vector<BYTE>(dib, dib + 40 + h.biClrUsed * 4 + h.biSizeImage);
}

// Frame k as a copy the caller owns (freed here), or empty; `peek` reads the frame first, as a
// caller that looks at it before asking for its copy does.
std::vector<BYTE> CopiedFrameBytes(PGETFRAME g, LONG k, bool peek) {
  const void* seen = peek ? AVIStreamGetFrame(g, k) : nullptr;
  auto* copy = static_cast<BYTE*>(AVIStreamGetFrameCopy(g, k));
  if (copy == nullptr) return {};
  const HGLOBAL block = GlobalHandle(copy);
  std::vector<BYTE> bytes(copy, copy + GlobalSize(block));
  EXPECT_NE(copy, seen) << "a copy is a block of its own";
  GlobalUnlock(block);
  GlobalFree(block);
  return bytes;
}

// Frame k as a getter opened for it alone decodes it.
std::vector<BYTE> AloneFrame(PAVISTREAM s, LONG k) {
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  if (g == nullptr) return {};
  std::vector<BYTE> bytes = FrameBytes(g, k);
  AVIStreamGetFrameClose(g);
  return bytes;
}

// Spoils the stored bytes of sample k of the movie's video stream (its middle half made zero).
void Spoil(const std::string& path, LONG k) {
  PAVISTREAM s = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  LONG bytes = 0;
  ASSERT_EQ(AVIStreamRead(s, k, 1, nullptr, 0, &bytes, nullptr), AVIERR_OK);
  std::vector<BYTE> sample(static_cast<std::size_t>(bytes));
  ASSERT_EQ(AVIStreamRead(s, k, 1, sample.data(), bytes, nullptr, nullptr), AVIERR_OK);
  AVIStreamRelease(s);
  std::vector<BYTE> file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto at = std::search(file.begin(), file.end(), sample.begin(), sample.end());
  ASSERT_NE(at, file.end());
  std::fill(at + bytes / 4, at + 3 * bytes / 4, BYTE{0});
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// How a test asks for its frames: as the getter's own, as copies, or looked at and then copied.
struct Way {
  const char* name;
  bool copies;
  bool peek;
};
constexpr Way kWays[] = {{"frames", false, false}, {"copies", true, false}, {"frames, then their copies", true, true}};

TEST_F(FrameReadAheadTest, PicturesAreThoseOfFramesReadAloneInEveryOrder) {
  struct Order {
    const char* name;
    std::vector<LONG> frames;
  };
  const Order orders[] = {
      {"in order", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"every second frame", {1, 3, 5, 7, 9, 11}},
      {"in order, then back and on again", {2, 3, 4, 5, 6, 1, 2, 3, 9, 10, 11}},
      {"in order with repeats", {0, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6}},
      {"steady, then a jump past the next key frame", {0, 1, 2, 9, 10, 11, 12}},
      {"steady up to the end", {8, 9, 10, 11, 12, 12}},
  };
  struct Movie {
    const char* code;
    int keyEvery;
    LONG spoiled;  // a sample whose stored bytes are spoiled, or -1
  };
  const Movie movies[] = {
      {nullptr, 1, -1}, {"MJPG", 1, -1}, {"MJPG", 1, 6}, {"MSVC", 4, -1},
      {"CRAM", 4, 5},   {"cvid", 4, -1}, {"XVID", 4, -1},
  };
  for (const Movie& m : movies) {
    const std::string path = this->Movie(m.code, 13, m.keyEvery);
    if (m.spoiled >= 0) Spoil(path, m.spoiled);
    PAVISTREAM s = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    std::vector<std::vector<BYTE>> alone;
    for (LONG k = 0; k < 13; ++k) alone.push_back(AloneFrame(s, k));
    const std::size_t blocks = memtest::LiveBlocks();
    for (const Order& o : orders) {
      for (const Way& w : kWays) {
        SCOPED_TRACE(testing::Message() << (m.code ? m.code : "uncompressed") << ", spoiled " << m.spoiled << ", "
                                        << o.name << ", " << w.name);
        PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
        ASSERT_NE(g, nullptr);
        for (const LONG k : o.frames) {
          const std::vector<BYTE> got = w.copies ? CopiedFrameBytes(g, k, w.peek) : FrameBytes(g, k);
          EXPECT_EQ(got, alone[static_cast<std::size_t>(k)]) << "frame " << k;
        }
        // Past the end: nothing, however the calls before moved.
        EXPECT_EQ(AVIStreamGetFrame(g, 13), nullptr);
        EXPECT_EQ(AVIStreamGetFrameClose(g), AVIERR_OK);
        EXPECT_EQ(memtest::LiveBlocks(), blocks) << "the getter's blocks go with it";
      }
    }
    AVIStreamRelease(s);
  }
}

TEST_F(FrameReadAheadTest, TheFrameHandedOutStaysWhileTheNextIsDecoded) {
  const std::string path = Movie("MJPG", 8, 1);
  PAVISTREAM s = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  ASSERT_NE(g, nullptr);
  for (LONG k = 0; k < 8; ++k) {
    const auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(g, k));
    ASSERT_NE(dib, nullptr);
    const std::vector<BYTE> seen(dib, dib + GlobalSize(GlobalHandle(dib)));
    // Time for the frame after it to be decoded ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, std::memcmp(dib, seen.data(), seen.size())) << "frame " << k;
  }
  EXPECT_EQ(AVIStreamGetFrameClose(g), AVIERR_OK);
  AVIStreamRelease(s);
}

TEST_F(FrameReadAheadTest, AGetterOrItsStreamMayGoWhileAFrameIsDecodedAhead) {
  const std::string path = Movie("MJPG", 8, 1);
  for (const bool streamFirst : {false, true}) {
    SCOPED_TRACE(streamFirst ? "the stream released too often first" : "the getter closed");
    PAVISTREAM s = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    for (LONG k = 0; k < 3; ++k) ASSERT_NE(AVIStreamGetFrame(g, k), nullptr);
    if (streamFirst) {
      // The stream and its file end under the getter (a caller's fault): the frame being decoded
      // ahead is waited for, and the getter gives nothing more.
      AVIStreamRelease(s);
      AVIStreamRelease(s);
      EXPECT_EQ(AVIStreamGetFrame(g, 3), nullptr);
      EXPECT_EQ(AVIStreamGetFrameClose(g), AVIERR_OK);
    } else {
      EXPECT_EQ(AVIStreamGetFrameClose(g), AVIERR_OK);
      AVIStreamRelease(s);
    }
  }
}

}  // namespace
