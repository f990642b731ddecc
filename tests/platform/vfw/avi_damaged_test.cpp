// Damaged and hostile files: each fails with an error result or reads what is really there; none
// reads or writes outside its buffers (the sanitizer build runs these too).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "platform/vfw/avifile.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vfwtest;

// Stores v with the lowest byte first, the order RIFF files use: 1000 becomes E8 03 00 00. All
// four bytes must already exist in s.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Goes from the highest byte down. The cast to BYTE keeps a char of 0x80 or more from being
// sign-extended over the bits already gathered.
std::uint32_t Get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<BYTE>(s[at + static_cast<std::size_t>(i)]);
  return v;
}
// The position of a chunk's id (its n-th occurrence).
std::size_t Find(const std::string& s, const char* id, int n = 0) {
  // Counts from 0, so n = 1 finds the second occurrence, and gives npos when there are too few.
  // Callers add offsets to the result, so the id has to be present.
  std::size_t at = s.find(id);
  while (n-- > 0 && at != std::string::npos) at = s.find(id, at + 1);
  return at;
}

// Opens a file and reads everything it offers: every sample, every frame through a getter, the
// audio. Returns the open result; fills frames with the number of frames the getter delivered.
LONG ReadEverything(const std::string& path, int* frames = nullptr, LONG* length = nullptr) {
  if (frames) *frames = 0;
  // Stays -1 when the open fails or the file has no video stream, which keeps those cases apart
  // from a video of length 0.
  if (length) *length = -1;
  PAVIFILE file = nullptr;
  const LONG rc = AVIFileOpen(&file, path.c_str(), OF_READ, nullptr);
  if (rc != AVIERR_OK) {
    EXPECT_EQ(file, nullptr);
    return rc;
  }
  AVIFILEINFO fi;
  AVIFileInfo(file, &fi, sizeof fi);
  // Type 0 matches any stream, so n counts through video and audio alike until the file has no
  // more.
  for (LONG n = 0;; ++n) {
    PAVISTREAM s = nullptr;
    if (AVIFileGetStream(file, &s, 0, n) != AVIERR_OK) break;
    AVISTREAMINFO si;
    AVIStreamInfo(s, &si, sizeof si);
    const LONG len = AVIStreamLength(s);
    LONG fsize = 0;
    // The first call has no buffer and only asks for the size; the second one fills the vector.
    AVIStreamReadFormat(s, 0, nullptr, &fsize);
    std::vector<BYTE> format(static_cast<std::size_t>(fsize));
    AVIStreamReadFormat(s, 0, format.data(), &fsize);
    std::vector<BYTE> buf(1 << 16);
    // Video has no fixed sample size and is read at each position. Audio goes in steps of 997
    // samples, which keeps the number of reads small. The read results are ignored because a
    // damaged sample may fail.
    for (LONG k = AVIStreamStart(s); k < AVIStreamEnd(s); k += si.dwSampleSize ? 997 : 1) {
      LONG bytes = 0, got = 0;
      AVIStreamRead(s, k, 1, buf.data(), static_cast<LONG>(buf.size()), &bytes, &got);
      AVIStreamFindSample(s, k, FIND_PREV | FIND_KEY);
    }
    if (si.fccType == streamtypeVIDEO) {
      if (length) *length = len;
      PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
      if (g != nullptr) {
        for (LONG k = 0; k < len; ++k) {
          if (AVIStreamGetFrame(g, k) != nullptr && frames) ++*frames;
        }
        // After the run in order this jumps back, from frame 7 to frame 4 in a movie of 8, so the
        // getter also has to seek in damaged data.
        AVIStreamGetFrame(g, len / 2);
        AVIStreamGetFrameClose(g);
      }
    }
    AVIStreamRelease(s);
  }
  AVIFileRelease(file);
  return AVIERR_OK;
}

class AviDamagedTest : public ::testing::Test {
 protected:
  // Writes one sound movie uncompressed and the same one as MJPG, and keeps the bytes of both.
  // Tests damage copies of these strings, so each case starts from a good file.
  void SetUp() override {
    MovieSpec spec;
    spec.width = 32;
    spec.height = 24;
    spec.frames = 8;
    spec.audio = true;
    ASSERT_EQ(WriteMovie(dir.file("raw.avi"), spec), "");
    raw = ReadFileBytes(dir.file("raw.avi"));
    spec.compressor = mmioFOURCC('M', 'J', 'P', 'G');
    ASSERT_EQ(WriteMovie(dir.file("mjpg.avi"), spec), "");
    mjpg = ReadFileBytes(dir.file("mjpg.avi"));
  }
  // Failed opens and reads must release what they took as well, so nothing may be alive after any
  // of the damage.
  void TearDown() override {
    EXPECT_EQ(avitest::LiveFiles(), 0u);
    EXPECT_EQ(avitest::LiveStreams(), 0u);
  }
  TempDir dir;
  std::string raw, mjpg;
};

TEST_F(AviDamagedTest, HeaderDamageIsRefused) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  // A chunk is a 4-byte id, a 4-byte size and then its data, so +4 from an id is the size and +8
  // the first data byte. A list has its size just before its type, hence "hdrl" - 4. In strh the
  // scale is at 20, the rate at 24 and the start at 28; the second strh belongs to the audio.
  const Case cases[] = {
      {"avih size past the end", [](std::string& s) { Put32(s, Find(s, "avih") + 4, 0x7FFFFFF0); }},
      {"avih too short", [](std::string& s) { Put32(s, Find(s, "avih") + 4, 20); }},
      {"hdrl size past the end", [](std::string& s) { Put32(s, Find(s, "hdrl") - 4, 0xFFFFFFF0); }},
      {"stream count 1000", [](std::string& s) { Put32(s, Find(s, "avih") + 8 + 24, 1000); }},
      {"zero video rate", [](std::string& s) { Put32(s, Find(s, "strh") + 8 + 24, 0); }},
      {"zero video scale", [](std::string& s) { Put32(s, Find(s, "strh") + 8 + 20, 0); }},
      {"zero audio rate", [](std::string& s) { Put32(s, Find(s, "strh", 1) + 8 + 24, 0); }},
      {"video start at the end of the positions", [](std::string& s) { Put32(s, Find(s, "strh") + 8 + 28, 0x7FFFFFFF); }},
      {"audio start past the end of the positions",
       [](std::string& s) { Put32(s, Find(s, "strh", 1) + 8 + 28, 0xFFFFFF00); }},
      {"format longer than its chunk", [](std::string& s) { Put32(s, Find(s, "strf") + 8, 1000); }},
      {"format chunk past its list", [](std::string& s) { Put32(s, Find(s, "strf") + 4, 5000); }},
      {"video format too short", [](std::string& s) { Put32(s, Find(s, "strf") + 4, 16); }},
      {"strh too short", [](std::string& s) { Put32(s, Find(s, "strh") + 4, 12); }},
      {"not RIFF", [](std::string& s) { s[0] = 'X'; }},
      {"not AVI", [](std::string& s) { s[8] = 'W'; }},
      {"no streams", [](std::string& s) {
         // The replacement has the same length and no longer matches, so starting each search from
         // the beginning still comes to an end.
         for (std::size_t at = Find(s, "strl"); at != std::string::npos; at = Find(s, "strl")) s.replace(at, 4, "junk");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = raw;
    c.damage(bytes);
    const std::string path = dir.write("bad.avi", bytes);
    const LONG rc = ReadEverything(path);
    EXPECT_LT(rc, 0);
  }
}

TEST_F(AviDamagedTest, BadIndexesFallBackToTheChunks) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  // An idx1 entry is 16 bytes: id, flags, offset and size. Entry k starts at idx + 8 + 16 * k,
  // with its offset at +8 and its size at +12, so the offset of entry 3 lies 64 bytes after the
  // idx1 id.
  const Case cases[] = {
      {"offsets past the end",
       [](std::string& s) {
         const std::size_t idx = Find(s, "idx1");
         Put32(s, idx + 8 + 16 * 3 + 8, 0x7FFFFFF0);
       }},
      {"sizes past the end",
       [](std::string& s) {
         const std::size_t idx = Find(s, "idx1");
         Put32(s, idx + 8 + 16 * 2 + 12, 0x40000000);
       }},
      {"entries naming other chunks",
       [](std::string& s) {
         const std::size_t idx = Find(s, "idx1");
         const std::uint32_t n = Get32(s, idx + 4) / 16;
         // Two bytes further on, an offset no longer points at the start of a chunk's id, although
         // it still lies near the right place.
         for (std::uint32_t k = 0; k < n; ++k) Put32(s, idx + 8 + 16 * k + 8, Get32(s, idx + 8 + 16 * k + 8) + 2);
       }},
      {"idx1 size past the end", [](std::string& s) { Put32(s, Find(s, "idx1") + 4, 0xFFFFFFF0); }},
      {"no idx1", [](std::string& s) { s.replace(Find(s, "idx1"), 4, "JUNK"); }},
      {"super indexes with hostile entries", [](std::string& s) {
         // Turn the reserved space of both streams into OpenDML super indexes that point far outside.
         for (int stream = 0; stream < 2; ++stream) {
           // Once the first JUNK has been renamed, the same search finds the one of the next
           // stream.
           const std::size_t at = Find(s, "JUNK");
           s.replace(at, 4, "indx");
           Put32(s, at + 8, 0x00000004);  // 4 longs per entry, an index of indexes
           Put32(s, at + 12, 200);        // entries in use
           // The entries follow a 24-byte index header. Each is 16 bytes and begins with a 64-bit
           // file offset, whose low half is set here.
           for (std::size_t k = 0; k < 200; ++k) Put32(s, at + 8 + 24 + 16 * k, 0x7FFFFF00u);
         }
       }},
  };
  for (const char* which : {"raw", "mjpg"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(which) + ": " + c.name);
      std::string bytes = std::strcmp(which, "raw") == 0 ? raw : mjpg;
      c.damage(bytes);
      const std::string path = dir.write("bad.avi", bytes);
      int frames = 0;
      LONG length = 0;
      ASSERT_EQ(ReadEverything(path, &frames, &length), AVIERR_OK);
      // The scan of the movi list finds every frame.
      EXPECT_EQ(length, 8);
      EXPECT_EQ(frames, 8);
    }
  }
}

TEST_F(AviDamagedTest, TruncatedFilesFailOrReadWhatIsThere) {
  for (const std::string* source : {&raw, &mjpg}) {
    const std::size_t movi = Find(*source, "movi");
    // Small steps through the headers, where a cut can hit any field, and larger ones through the
    // frame data to keep the number of files down. The first cut, at 0, gives an empty file.
    for (std::size_t cut = 0; cut < source->size(); cut += (cut < movi ? 41 : 173)) {
      SCOPED_TRACE(cut);
      const std::string path = dir.write("cut.avi", source->substr(0, cut));
      int frames = 0;
      LONG length = 0;
      const LONG rc = ReadEverything(path, &frames, &length);
      // A cut at movi itself still leaves out the list's type, so equality belongs to the refused
      // cases.
      if (cut <= movi) {
        EXPECT_LT(rc, 0) << "no movi list: nothing to read";
      } else if (rc == AVIERR_OK) {
        // Frames whose bytes are there; never more than were written.
        EXPECT_LE(length, 8);
        // A frame that was cut in half must not be counted in the length, because the getter could
        // not deliver it.
        EXPECT_EQ(frames, length);
      }
    }
  }
}

TEST_F(AviDamagedTest, ChunkSizesPastTheEndInsideMovi) {
  // The third video chunk claims more bytes than the file holds, and idx1 is gone.
  std::string bytes = mjpg;
  bytes.replace(Find(bytes, "idx1"), 4, "JUNK");
  const std::size_t third = Find(bytes, "00dc", 2);
  ASSERT_NE(third, std::string::npos);
  // Close to the largest signed 32-bit value, so adding the chunk's own position to this size
  // would overflow a LONG.
  Put32(bytes, third + 4, 0x7FFFFFF0);
  int frames = 0;
  LONG length = 0;
  ASSERT_EQ(ReadEverything(dir.write("bad.avi", bytes), &frames, &length), AVIERR_OK);
  EXPECT_EQ(length, 2) << "the scan stops at the chunk that runs past the end";
  EXPECT_EQ(frames, 2);
}

TEST_F(AviDamagedTest, DamagedFrameDataFailsThatFrameOnly) {
  // Garbage in the middle of every MJPG frame: decoding may fail, but never overruns.
  std::string bytes = mjpg;
  for (int n = 0; n < 8; ++n) {
    const std::size_t at = Find(bytes, "00dc", n);
    const std::uint32_t size = Get32(bytes, at + 4);
    // Overwrites at most 40 bytes from a third of the way in: a frame of 900 bytes loses bytes 300
    // to 339. The second condition keeps very small frames from spilling into the next chunk.
    for (std::uint32_t k = size / 3; k < size / 3 + 40 && k < size; ++k) bytes[at + 8 + k] = static_cast<char>(0xFF ^ k);
  }
  EXPECT_EQ(ReadEverything(dir.write("bad.avi", bytes)), AVIERR_OK);

  // Uncompressed frames shorter than their picture are refused, not read past.
  std::string shortRaw = raw;
  const std::size_t first = Find(shortRaw, "00db");
  // A 32 x 24 picture of 24 bits needs 2304 bytes, and the chunk now claims 100. The idx1 chunk
  // holds sizes of its own, so it is renamed to leave the chunk header as the source.
  Put32(shortRaw, first + 4, 100);
  shortRaw.replace(Find(shortRaw, "idx1"), 4, "JUNK");
  int frames = 0;
  LONG length = 0;
  ASSERT_EQ(ReadEverything(dir.write("short.avi", shortRaw), &frames, &length), AVIERR_OK);
  EXPECT_LT(frames, length);
}

TEST_F(AviDamagedTest, RandomByteDamage) {
  // The fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 random(1234);
  for (const std::string* source : {&raw, &mjpg}) {
    for (int round = 0; round < 100; ++round) {
      std::string bytes = *source;
      // One to eight bytes are overwritten; a random value may happen to equal the old one.
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int f = 0; f < flips; ++f) {
        // Mostly in the headers and the index, where the sizes and offsets are.
        std::size_t at;
        if (random() % 2 == 0) at = random() % std::min<std::size_t>(bytes.size(), 600);
        else at = bytes.size() - 1 - random() % std::min<std::size_t>(bytes.size(), 300);
        bytes[at] = static_cast<char>(random());
      }
      // The result is not checked, since the file may open or be refused. What counts is that
      // nothing crashes and that the fixture finds no live handles afterwards.
      ReadEverything(dir.write("fuzz.avi", bytes));
    }
  }
}

}  // namespace
