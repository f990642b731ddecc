// Waveform cache files built from WAV sources written by the test, their checks and sharing, the
// reduction of samples to points and the bitmap drawn from them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "model/clip_file_info.h"
#include "model/event_store.h"
#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/global_memory.h"
#include "platform/win/settings.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/waveform_cache.h"

namespace fs = std::filesystem;

namespace {

// Appends the value with its lowest byte first, as RIFF files store numbers: 16 becomes the bytes
// 10 00 00 00 in hex.
void PutU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}

// A RIFF WAVE file with a LIST chunk before its data.
std::string WaveFile(int channels, int bits, int rate, const std::string& data, std::uint32_t claimedData) {
  std::string fmt;
  PutU16(fmt, 1);
  PutU16(fmt, static_cast<std::uint16_t>(channels));
  PutU32(fmt, static_cast<std::uint32_t>(rate));
  // Bytes per second, for example 44100 x 2 x 16 / 8 = 176400 for 16-bit stereo at 44100 Hz.
  PutU32(fmt, static_cast<std::uint32_t>(rate * channels * bits / 8));
  PutU16(fmt, static_cast<std::uint16_t>(channels * bits / 8));
  PutU16(fmt, static_cast<std::uint16_t>(bits));
  std::string body = "WAVEfmt ";
  PutU32(body, 16);
  body += fmt;
  // These 12 bytes move the first sample from offset 44 to offset 56, so a reader that assumes a
  // fixed 44-byte header picks up the wrong bytes.
  body += "LIST";
  PutU32(body, 4);
  body += "INFO";
  body += "data";
  // The chunk size is the caller's claim and may exceed the data that follows, which is how the
  // tests make a cut-off file. The RIFF size below is taken from the real length.
  PutU32(body, claimedData);
  body += data;
  std::string file = "RIFF";
  PutU32(file, static_cast<std::uint32_t>(body.size()));
  return file + body;
}

// Reads in binary so that the bytes arrive unchanged. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test an empty folder of its own as QNWIN_HOME. The caches then land in its "cache"
// subfolder, where a test can count every file that a build leaves behind.
class WaveformCacheTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    const char* old = std::getenv("QNWIN_HOME");
    // Copied into a string at once, because the later setenv may invalidate the pointer that
    // getenv returned.
    if (old != nullptr) oldHome = old;
    // The process id keeps test processes that run at the same time out of each other's folders.
    // Whatever an earlier process with the same id left there is removed next.
    home = fs::temp_directory_path() / ("wavecache-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("QNWIN_HOME", home.c_str(), 1);
    doc = MakeDoc("VXVA", 120000);
  }
  void TearDown() override {
    // An empty oldHome means that the variable was unset or empty before, and in both cases it is
    // unset again.
    if (oldHome.empty()) {
      ::unsetenv("QNWIN_HOME");
    } else {
      ::setenv("QNWIN_HOME", oldHome.c_str(), 1);
    }
    // Views and documents go before the folder that holds their clip files and caches.
    TimelineViewTest::TearDown();
    fs::remove_all(home);
  }
  // A WAV clip of the file on A1, its header as the gallery stores it.
  TimelineEvent* WavClip(const fs::path& file, int channels, int bits, int rate, std::uint32_t dataSize,
                         std::int32_t start = 1000) {
    // Track 4 is the A of "VXVA". The clip lasts 2000 ms whatever the length of its file.
    TimelineEvent* c = AddTestClip(doc->eventList, 4, start, start + 2000, file.c_str());
    c->mediaType = kMediaWav;
    auto* w = static_cast<WaveFileHeader*>(NewMediaHeader(c, sizeof(WaveFileHeader)));
    w->format.wFormatTag = 1;
    w->format.nChannels = static_cast<WORD>(channels);
    w->format.nSamplesPerSec = static_cast<DWORD>(rate);
    w->format.nAvgBytesPerSec = static_cast<DWORD>(rate * channels * bits / 8);
    w->format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    w->format.wBitsPerSample = static_cast<WORD>(bits);
    // Passed separately from the file, so a test can let the header and the real data disagree.
    w->dataSize = dataSize;
    c->speed = 100;
    c->playOut = 2000;
    FillClipFileInfo(&c->fileInfo, file.string());
    return c;
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path p = home / name;
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // A mono 8-bit ramp of `count` samples at 11025 Hz.
  fs::path Ramp(const std::string& name, std::uint32_t count, std::uint32_t claimed = 0) {
    std::string data;
    // Sample i holds the low byte of i, so a value shows which position it was read from, up to a
    // multiple of 256.
    for (std::uint32_t i = 0; i < count; ++i) data.push_back(static_cast<char>(i & 0xFF));
    return Write(name, WaveFile(1, 8, 11025, data, claimed != 0 ? claimed : count));
  }
  // Lists whatever is in the folder, not only finished caches, so a leftover partial file is
  // counted too. A folder that does not exist yet gives an empty list.
  std::vector<fs::path> CacheFiles() const {
    std::vector<fs::path> out;
    if (!fs::exists(home / "cache")) return out;
    for (const auto& e : fs::directory_iterator(home / "cache")) out.push_back(e.path());
    return out;
  }

  std::string oldHome;
  fs::path home;
  CTestDoc* doc = nullptr;
};

// Ten seconds are 300 frames. At scale 0 the three heights take 60, 40 and 24 points a frame, and
// scales 1 to 5 divide that by 2, 4, 30, 60 and 120. Height 2 at scale 3 is therefore 300 x 40 /
// 30 = 400.
TEST_F(WaveformCacheTest, PointCountsOfTheVersions) {
  // 10 s at 30 frames a second.
  const std::int64_t expected[3][6] = {
      {18000, 9000, 4500, 600, 300, 150},
      {12000, 6000, 3000, 400, 200, 100},
      {7200, 3600, 1800, 240, 120, 60},
  };
  for (int h = 1; h <= 3; ++h) {
    for (int s = 0; s <= 5; ++s) {
      EXPECT_EQ(WaveformPointCount(doc, h, s, 10000), expected[h - 1][s]) << "height " << h << " scale " << s;
    }
  }
  EXPECT_EQ(WaveformPointCount(doc, 0, 3, 10000), 0) << "no version at height 0";
  EXPECT_EQ(WaveformPointCount(doc, 1, 6, 10000), 0) << "no version above scale 5";
}

TEST_F(WaveformCacheTest, ReductionTakesPlainSamples) {
  // Mono 8 bit: n x S / N, with products past 32 bits.
  const fs::path file = Ramp("a.wav", 1);
  // The one-sample file only gives the clip a source. The reduction works on the samples passed to
  // it and takes the format from the clip's header.
  TimelineEvent* mono = WavClip(file, 1, 8, 11025, 100000);
  std::vector<std::uint8_t> samples(100000);
  // The values repeat only after 251 samples, so an index that is slightly off gives a different
  // value.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7 % 251);
  const std::vector<std::int16_t> points = ReduceWaveform(mono, 90000, samples);
  ASSERT_EQ(points.size(), 90000u);
  // The last point needs 89999 x 100000, about 9.0 billion, which does not fit in 32 bits. Divided
  // by 90000 it gives sample 99998.
  for (std::int64_t n : {0LL, 1LL, 45000LL, 89999LL}) {
    EXPECT_EQ(points[static_cast<std::size_t>(n)], samples[static_cast<std::size_t>(n * 100000 / 90000)]) << n;
  }
  // Stereo 16 bit: sample 2n x S / N of the interleaved words.
  TimelineEvent* stereo = WavClip(file, 2, 16, 44100, 400);
  std::vector<std::uint8_t> words(400);
  for (std::size_t i = 0; i < 200; ++i) {
    // The words run from -10000 to 9900, so negative samples are covered and a lost sign would
    // show.
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(i * 100 - 10000));
    words[2 * i] = static_cast<std::uint8_t>(v);
    words[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  const std::vector<std::int16_t> sp = ReduceWaveform(stereo, 30, words);
  ASSERT_EQ(sp.size(), 30u);
  for (std::size_t n = 0; n < 30; ++n) {
    // 400 bytes are 200 words, or 100 stereo pairs. Doubling comes before the division, so the
    // index may be odd: n = 2 gives 400 / 30 = 13, and word 13 holds -8700. The unsigned
    // arithmetic wraps below zero, and the cast to 16 bits brings the negative value back.
    EXPECT_EQ(sp[n], static_cast<std::int16_t>(2 * n * 100 / 30 * 100 - 10000)) << n;
  }
  EXPECT_TRUE(ReduceWaveform(mono, 10, {}).empty()) << "no samples";
}

TEST_F(WaveformCacheTest, ABuiltCacheHoldsEveryVersionInOrder) {
  const fs::path file = Ramp("ramp.wav", 22050);  // 2 s
  TimelineEvent* clip = WavClip(file, 1, 8, 11025, 22050);
  std::vector<std::uint8_t> samples;
  std::string error;
  ASSERT_TRUE(LoadAudioSamples(clip, &samples, &error)) << error;
  ASSERT_EQ(samples.size(), 22050u);
  // The expected value is 44. A reader that started 12 bytes early, at the usual offset 44, would
  // find 32 here.
  EXPECT_EQ(samples[300], 300 & 0xFF) << "the data chunk after the LIST chunk";

  ASSERT_TRUE(BuildWaveformCache(doc, clip, &error)) << error;
  const fs::path cache = clip->waveCacheInfo.path;
  EXPECT_EQ(cache.parent_path(), home / "cache");
  EXPECT_EQ(cache.filename().string().substr(0, 3), "brl");
  EXPECT_EQ(cache.extension(), ".tmp");
  // Three letters, five more characters and ".tmp" make 12.
  EXPECT_EQ(cache.filename().string().size(), 12u);
  struct stat st {};
  ASSERT_EQ(::stat((home / "cache").c_str(), &st), 0);
  // Only the owner may list, read or write in the cache folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(CacheFiles().size(), 1u) << "no partial file left";

  const std::string bytes = ReadAll(cache);
  // The file starts with a table of 8-byte entries, each holding an offset and a byte count. The
  // blocks follow the table without gaps, so each offset is the previous one plus the previous
  // length.
  std::uint32_t expectOffset = kWaveformTableBytes;
  for (int k = 0; k < kWaveformVersions; ++k) {
    // Puts four bytes together, lowest first. The step through uint8_t stops a char above 127 from
    // being sign-extended into the higher bytes.
    const auto u32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
    };
    // Version k stands for height k / 6 + 1 and scale k % 6. For these 2 seconds, k = 0 has 60 x
    // 60 = 3600 points and so 7200 bytes, and k = 17 has 60 x 24 / 120 = 12 points and 24 bytes. A
    // version holds at least one point, however short the source.
    const std::int64_t n = std::max<std::int64_t>(1, WaveformPointCount(doc, k / 6 + 1, k % 6, 2000));
    EXPECT_EQ(u32(8 * k), expectOffset) << k;
    EXPECT_EQ(u32(8 * k + 4), 2 * n) << k;
    expectOffset += static_cast<std::uint32_t>(2 * n);

    // ReadWaveformCache takes no version argument. It picks one from the document's current track
    // size and time scale, so the test steps through them.
    doc->trackSize = static_cast<WORD>(k / 6 + 1);
    doc->timeScale = static_cast<WORD>(k % 6);
    std::vector<std::int16_t> points;
    ASSERT_TRUE(ReadWaveformCache(doc, clip, &points, &error)) << k;
    EXPECT_EQ(points, ReduceWaveform(clip, n, samples)) << k;
  }
  // The last block ends exactly at the end of the file.
  EXPECT_EQ(bytes.size(), expectOffset);
}

TEST_F(WaveformCacheTest, ClipsOfOneSourceShareItsCacheAndAVanishedOneIsRebuilt) {
  const fs::path file = Ramp("shared.wav", 11025);
  TimelineEvent* a = WavClip(file, 1, 8, 11025, 11025, 1000);
  TimelineEvent* b = WavClip(file, 1, 8, 11025, 11025, 5000);
  std::string error;
  ASSERT_TRUE(BuildWaveformCache(doc, a, &error));
  // The second build must find the cache of the first clip and store its path, not write another
  // file.
  ASSERT_TRUE(BuildWaveformCache(doc, b, &error));
  EXPECT_EQ(a->waveCacheInfo.path, b->waveCacheInfo.path);
  EXPECT_EQ(CacheFiles().size(), 1u);

  const std::string old = a->waveCacheInfo.path;
  fs::remove(old);
  std::vector<std::int16_t> points;
  // Reading is enough to recover: the missing file is noticed, a new cache is built under a new
  // name, and the points still come back from the same call.
  ASSERT_TRUE(ReadWaveformCache(doc, a, &points, &error));
  EXPECT_FALSE(points.empty());
  EXPECT_NE(a->waveCacheInfo.path, old);
  EXPECT_TRUE(fs::exists(a->waveCacheInfo.path));
}

TEST_F(WaveformCacheTest, DamagedOrForeignCachesAreNeverTrustedNorTouched) {
  const fs::path file = Ramp("src.wav", 11025);
  const fs::path text = Write("notes.txt", "not a cache at all, just words\n");
  std::string truncated(200, '\0');
  // The file has room for the table of 18 x 8 = 144 bytes, and its first offset, 144, is the right
  // one. Only the length gives it away: 0xF0 is 240 bytes, and 144 + 240 = 384 lies beyond the 200
  // that exist.
  truncated[0] = static_cast<char>(144);
  truncated[4] = static_cast<char>(0xF0);  // a block far past the file's end
  const fs::path shortCache = Write("short.tmp", truncated);
  // The text file is too short even for the table, while the other one fails on its contents. Both
  // must be turned down.
  for (const fs::path& stored : {text, shortCache}) {
    const std::string before = ReadAll(stored);
    TimelineEvent* clip = WavClip(file, 1, 8, 11025, 11025);
    FillClipFileInfo(&clip->waveCacheInfo, stored.string());
    EXPECT_FALSE(IsWaveformCacheFile(stored.string()));
    std::vector<std::int16_t> points;
    std::string error;
    ASSERT_TRUE(ReadWaveformCache(doc, clip, &points, &error)) << stored;
    // The clip moves on to a cache of its own, and the file it named before keeps its bytes. A
    // stored path may name something that belongs to somebody else, so it must not be overwritten
    // or deleted.
    EXPECT_NE(clip->waveCacheInfo.path, stored.string());
    EXPECT_EQ(ReadAll(stored), before) << stored;
  }
}

TEST_F(WaveformCacheTest, FailedBuildsLeaveNoPathAndNoFile) {
  // The header claims more data than the file holds.
  const fs::path file = Ramp("cut.wav", 1000, 50000);
  // The clip's header repeats the 50000 of the file's chunk, so the two agree and only reading the
  // data reveals that 1000 bytes are there.
  TimelineEvent* clip = WavClip(file, 1, 8, 11025, 50000);
  std::string error;
  EXPECT_FALSE(BuildWaveformCache(doc, clip, &error));
  EXPECT_EQ(error, "Corrupted File");
  EXPECT_TRUE(clip->waveCacheInfo.path.empty());
  EXPECT_TRUE(CacheFiles().empty());

  // Headers that cannot be shown: no source length, no cache, nothing read.
  struct Case {
    const char* what;
    int channels, bits, rate;
    DWORD avg;
  };
  // Each row spoils one property of the 8-bit mono 11025 Hz header. Where the byte rate depends on
  // that property it is adjusted too, as in 11025 x 3 = 33075, so a refusal is not owed to a
  // mismatch between the fields.
  const Case cases[] = {
      {"channels 0", 0, 8, 11025, 11025},
      {"three channels", 3, 8, 11025, 33075},
      {"byte rate 0", 1, 8, 11025, 0},
      {"24 bits", 1, 24, 11025, 33075},
      {"8000 Hz", 1, 8, 8000, 8000},
  };
  const fs::path good = Ramp("good.wav", 11025);
  for (const Case& c : cases) {
    // Starts from a valid header and a good file, so the fields overwritten below are the only
    // reason to refuse.
    TimelineEvent* bad = WavClip(good, 1, 8, 11025, 11025);
    auto* w = MediaHeaderOf<WaveFileHeader>(bad);
    w->format.nChannels = static_cast<WORD>(c.channels);
    w->format.wBitsPerSample = static_cast<WORD>(c.bits);
    w->format.nSamplesPerSec = static_cast<DWORD>(c.rate);
    w->format.nAvgBytesPerSec = c.avg;
    EXPECT_EQ(WaveformSourceMs(bad), 0) << c.what;
    EXPECT_FALSE(BuildWaveformCache(doc, bad, &error)) << c.what;
    // The drawing entry point must refuse as well, and leave the bitmap slot empty.
    EXPECT_EQ(MakeClipWaveform(doc, nullptr, bad, 0), 0) << c.what;
    EXPECT_EQ(bad->leftWave, nullptr) << c.what;
  }
  EXPECT_TRUE(CacheFiles().empty());
}

// Every allocation of a build (the samples, then each version's points) failed in turn through the
// memory layer: no path, no partial or finished file, the Part's text for it; then a build works.
TEST_F(WaveformCacheTest, EachAllocationOfABuildMayFail) {
  const fs::path file = Ramp("mem.wav", 11025);
  TimelineEvent* clip = WavClip(file, 1, 8, 11025, 11025);
  std::string error;
  // A first build that succeeds measures how many allocations there are to fail. The loop then
  // covers each of them, even if the number changes later.
  const std::size_t before = memtest::AllocationCount();
  ASSERT_TRUE(BuildWaveformCache(doc, clip, &error)) << error;
  const std::size_t attempts = memtest::AllocationCount() - before;
  ASSERT_GE(attempts, 1u + kWaveformVersions) << "the samples and the 18 versions";
  // Takes away the measured build's file, so that the checks below see only what a failed build
  // leaves.
  fs::remove_all(home / "cache");
  for (std::size_t n = 1; n <= attempts; ++n) {
    SCOPED_TRACE(n);
    // Each round starts without a stored path, so the build cannot take up an earlier result.
    clip->waveCacheInfo = ClipFileInfo{};
    error.clear();
    memtest::FailNthAllocation(static_cast<unsigned>(n));
    const bool built = BuildWaveformCache(doc, clip, &error);
    // Switched off right after the build, so that only the build meets the failure and not the
    // checks.
    memtest::ResetFailures();
    if (built) {
      ADD_FAILURE() << "an allocation that was counted did not fail the build";
      // Clears the unexpected cache, so that one wrong round does not make the following ones fail
      // too.
      fs::remove_all(home / "cache");
      continue;
    }
    // The first allocation holds the samples and the later ones hold the points of a version, and
    // the two have different texts.
    EXPECT_EQ(error, n == 1 ? "Not Enough Memory" : "Not Enough MM");
    EXPECT_TRUE(clip->waveCacheInfo.path.empty());
    EXPECT_TRUE(CacheFiles().empty());
  }
  clip->waveCacheInfo = ClipFileInfo{};
  EXPECT_TRUE(BuildWaveformCache(doc, clip, &error));
  EXPECT_EQ(CacheFiles().size(), 1u);
}

// A failed build while painting shows its text after the paint, once however often it is painted.
TEST_F(WaveformCacheTest, AFailedBuildIsReportedOnceAfterThePaint) {
  // Puts the track into its audio-row mode. This test does not call MakeClipWaveform itself and
  // relies on the paints to try the build.
  FindTrackHead(doc->eventList, 4)->viewStatus = 2;
  WavClip(Ramp("cut.wav", 1000, 50000), 1, 8, 11025, 50000);
  ScriptedUser user;
  // Scripted before the view opens, because OpenView pumps the queue and the box may already
  // appear there.
  user.ExpectBox("Corrupted File");
  CTLEView* view = OpenView(doc);
  ASSERT_NE(view, nullptr);
  Repaint(view);
  Repaint(view);
  PumpWaitingMessages();
  // This paint comes after the queue was pumped, so a failure that was forgotten once reported
  // would open a second box here.
  Repaint(view);
  PumpWaitingMessages();
  EXPECT_EQ(user.messages().shown().size(), 1u);
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(WaveformCacheTest, AFilledSlotIsKeptAndReportedAfterThePaint) {
  TimelineEvent* clip = WavClip(Ramp("kept.wav", 11025), 1, 8, 11025, 11025);
  ScriptedUser user;
  user.ExpectBox("wrong, check it");
  CTLEView* view = OpenView(doc);
  ASSERT_NE(view, nullptr);
  // Stands for a bitmap that is already in the slot. The call must refuse with 0 and leave this
  // very object in place.
  auto kept = std::make_shared<CBitmap>();
  clip->leftWave = kept;
  EXPECT_EQ(MakeClipWaveform(doc, nullptr, clip, 0), 0);
  EXPECT_EQ(MakeClipWaveform(doc, nullptr, clip, 0), 0);
  EXPECT_EQ(clip->leftWave, kept);
  // Neither call opens a box by itself, and the two refusals end in a single box once the queue is
  // pumped.
  EXPECT_TRUE(user.messages().shown().empty());
  PumpWaitingMessages();
  EXPECT_EQ(user.messages().shown().size(), 1u);
}

// The view's hook reads the source and the cache under the wait cursor, which is gone afterwards,
// also after a build that failed.
TEST_F(WaveformCacheTest, TheHookReadsUnderTheWaitCursor) {
  ASSERT_NE(OpenView(doc), nullptr);
  ASSERT_EQ(WaitCursorCount(), 0);
  TimelineEvent* clip = WavClip(Ramp("hook.wav", 11025), 1, 8, 11025, 11025);
  std::vector<int> seen;
  // Notes how many wait cursors are active at each read, so the length of the list is also the
  // number of reads. The lambda refers to a local variable and must be removed before the test
  // ends.
  wavetest::SetReadObserver([&] { seen.push_back(WaitCursorCount()); });
  ScriptedUser user;
  user.ExpectBox("Not Enough MM");

  // The first allocation, for the samples, succeeds, and the second, for the points of the first
  // version, fails. The source has been read by then, but there is no cache to read from, so one
  // read is noted.
  memtest::FailNthAllocation(2);
  EXPECT_EQ(MakeClipWaveform(doc, nullptr, clip, 0), 0);
  memtest::ResetFailures();
  EXPECT_EQ(seen, std::vector<int>{1}) << "the samples";
  EXPECT_EQ(WaitCursorCount(), 0);

  seen.clear();
  EXPECT_EQ(MakeClipWaveform(doc, nullptr, clip, 0), 1);
  EXPECT_EQ(seen, (std::vector<int>{1, 1})) << "the samples, then the version";
  EXPECT_EQ(WaitCursorCount(), 0);

  // A filled slot would be refused, so it is emptied. The cache stays, and therefore the source is
  // not read again.
  clip->leftWave.reset();
  seen.clear();
  EXPECT_EQ(MakeClipWaveform(doc, nullptr, clip, 0), 1);
  EXPECT_EQ(seen, std::vector<int>{1}) << "the version of the cache built before";
  EXPECT_EQ(WaitCursorCount(), 0);
  wavetest::SetReadObserver(nullptr);
  // The text of the failed build has been waiting since the first call and is shown only now.
  PumpWaitingMessages();
  EXPECT_EQ(user.messages().shown().size(), 1u);
}

TEST_F(WaveformCacheTest, PolylineColumns) {
  const fs::path file = Ramp("poly.wav", 100);
  struct Case {
    const char* what;
    int bits;
    std::int16_t silence;
  };
  // Silence is the middle of the value range: 128 for unsigned 8-bit samples and 0 for signed
  // 16-bit ones. Both must draw the same flat line.
  const Case cases[] = {{"8 bit", 8, 128}, {"16 bit", 16, 0}};
  for (const Case& c : cases) {
    TimelineEvent* clip = WavClip(file, 1, c.bits, 11025, 100);
    clip->viewRect = SmallRect{0, 0, 40, 30};
    const std::vector<std::int16_t> points(40, c.silence);
    DrawWaveformPolyline(nullptr, clip, 0, 40, 40, points, 0);
    ASSERT_NE(clip->leftWave, nullptr) << c.what;
    const QImage* image = BitmapImage(static_cast<HBITMAP>(clip->leftWave->GetSafeHandle()));
    ASSERT_NE(image, nullptr);
    // Half of the clip's height of 30. The line is two rows thick, rows 14 and 15, and row 16
    // already shows the background.
    const int mid = 15;
    for (int j : {0, 20, 39}) {
      EXPECT_EQ(image->pixel(j, mid - 1), qRgb(0, 0, 255)) << c.what << " " << j;
      EXPECT_EQ(image->pixel(j, mid), qRgb(0, 0, 255)) << c.what << " " << j;
      EXPECT_EQ(image->pixel(j, mid + 1), qRgb(201, 254, 238)) << c.what << " " << j;
    }
    // A second bitmap for a filled slot is refused.
    const CBitmap* first = clip->leftWave.get();
    DrawWaveformPolyline(nullptr, clip, 0, 40, 40, points, 0);
    EXPECT_EQ(clip->leftWave.get(), first);
  }
  // Indices past the points are clamped; columns past i2 - i1 are flat.
  TimelineEvent* clip = WavClip(file, 1, 8, 11025, 100);
  clip->viewRect = SmallRect{0, 0, 40, 30};
  const std::vector<std::int16_t> loud(10, 255);
  // The range 5 to 500 is cut to the 10 points that exist, which leaves points 5 to 9 for columns
  // 0 to 4. Column 2 is therefore loud and reaches up to row 3, while column 30 stays on the
  // middle line. The last argument, 1, selects the right slot instead of the left.
  DrawWaveformPolyline(nullptr, clip, 5, 500, 40, loud, 1);
  ASSERT_NE(clip->rightWave, nullptr);
  const QImage* image = BitmapImage(static_cast<HBITMAP>(clip->rightWave->GetSafeHandle()));
  EXPECT_EQ(image->pixel(2, 3), qRgb(0, 0, 255)) << "a loud column";
  EXPECT_EQ(image->pixel(30, 3), qRgb(201, 254, 238)) << "past the points";
}

}  // namespace

namespace {

// True only if the command ran and ended with exit code 0. Its output is thrown away to keep the
// test log readable.
bool RunPeer(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Compares against external programs in a suite of its own. Its tests skip themselves where the
// programs are not installed.
class WaveformPeerTest : public WaveformCacheTest {};

// The samples of WAV files that sox writes and of AVI files that ffmpeg writes equal the raw
// sample bytes the peers give for them.
TEST_F(WaveformPeerTest, SamplesEqualThePeersRawOutput) {
  if (!RunPeer("command -v sox") || !RunPeer("command -v ffmpeg")) GTEST_SKIP() << "sox or ffmpeg missing";
  struct Case {
    const char* what;
    const char* make;     // writes %s (the source)
    const char* raw;      // writes the raw samples of %s to %s
    bool avi;
    int channels, bits, rate;
  };
  const Case cases[] = {
      {"sox u8 mono 11025", "sox -n -r 11025 -c 1 -b 8 -e unsigned-integer %s synth 0.5 sine 440",
       "sox %s -t raw %s", false, 1, 8, 11025},
      {"sox s16 stereo 44100", "sox -n -r 44100 -c 2 -b 16 -e signed-integer %s synth 0.3 sine 300 sine 500",
       "sox %s -t raw %s", false, 2, 16, 44100},
      {"ffmpeg wav with LIST", "ffmpeg -y -f lavfi -i sine=f=300:r=22050:d=0.4 -c:a pcm_s16le %s",
       "ffmpeg -y -i %s -f s16le %s", false, 1, 16, 22050},
      {"ffmpeg avi u8", "ffmpeg -y -f lavfi -i testsrc=s=64x48:r=10:d=1 -f lavfi -i sine=r=11025:d=1 -c:v rawvideo "
                        "-pix_fmt bgr24 -c:a pcm_u8 -shortest %s",
       "ffmpeg -y -i %s -vn -f u8 %s", true, 1, 8, 11025},
      {"ffmpeg avi s16", "ffmpeg -y -f lavfi -i testsrc=s=64x48:r=10:d=1 -f lavfi -i sine=r=22050:d=1 -c:v rawvideo "
                         "-pix_fmt bgr24 -c:a pcm_s16le -shortest %s",
       "ffmpeg -y -i %s -vn -f s16le %s", true, 1, 16, 22050},
  };
  int index = 0;
  for (const Case& c : cases) {
    const fs::path source = home / (std::to_string(index) + (c.avi ? ".avi" : ".wav"));
    // The index moves on only after both names are made, so a source and its raw file share a
    // number.
    const fs::path raw = home / (std::to_string(index++) + ".raw");
    char command[512];
    std::snprintf(command, sizeof(command), c.make, source.c_str());
    ASSERT_TRUE(RunPeer(command)) << c.what;
    // The raw command has two places to fill, first the source and then the output.
    std::snprintf(command, sizeof(command), c.raw, source.c_str(), raw.c_str());
    ASSERT_TRUE(RunPeer(command)) << c.what;
    const std::string expected = ReadAll(raw);
    TimelineEvent* clip = WavClip(source, c.channels, c.bits, c.rate, static_cast<std::uint32_t>(expected.size()));
    if (c.avi) {
      // Replaces the WAV header from WavClip with a video header, in which the sound format is
      // only one part.
      FreeMediaHeader(clip);
      clip->mediaType = kMediaAvi;
      auto* v = static_cast<VideoFileHeader*>(NewMediaHeader(clip, sizeof(VideoFileHeader)));
      v->audioFormat.wFormatTag = 1;
      v->audioFormat.nChannels = static_cast<WORD>(c.channels);
      v->audioFormat.nSamplesPerSec = static_cast<DWORD>(c.rate);
      v->audioFormat.wBitsPerSample = static_cast<WORD>(c.bits);
    }
    std::vector<std::uint8_t> samples;
    std::string error;
    ASSERT_TRUE(LoadAudioSamples(clip, &samples, &error)) << c.what << " " << error;
    // Compared as a plain true or false, so a mismatch prints the two sizes and not thousands of
    // raw bytes.
    EXPECT_EQ(std::string(samples.begin(), samples.end()) == expected, true)
        << c.what << ": " << samples.size() << " bytes, the peer gives " << expected.size();
  }
}

// An AVI in a folder whose name looks like a WAV still reads as an AVI.
TEST_F(WaveformPeerTest, TheMediaTypeChoosesTheReader) {
  if (!RunPeer("command -v ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  fs::create_directories(home / "sounds.wav");
  // The path contains ".wav" before its real extension, so a reader chosen by searching the path
  // for that text would be the wrong one.
  const fs::path source = home / "sounds.wav" / "clip.avi";
  ASSERT_TRUE(RunPeer("ffmpeg -y -f lavfi -i testsrc=s=64x48:r=10:d=1 -f lavfi -i sine=r=11025:d=1 -c:v rawvideo "
                  "-pix_fmt bgr24 -c:a pcm_u8 -shortest " + source.string()));
  TimelineEvent* clip = WavClip(source, 1, 8, 11025, 0);
  FreeMediaHeader(clip);
  clip->mediaType = kMediaAvi;
  auto* v = static_cast<VideoFileHeader*>(NewMediaHeader(clip, sizeof(VideoFileHeader)));
  v->audioFormat.wFormatTag = 1;
  v->audioFormat.nChannels = 1;
  v->audioFormat.nSamplesPerSec = 11025;
  v->audioFormat.wBitsPerSample = 8;
  std::vector<std::uint8_t> samples;
  std::string error;
  ASSERT_TRUE(LoadAudioSamples(clip, &samples, &error)) << error;
  // One second of 8-bit mono at 11025 Hz is about 11025 bytes. The bound is lower because
  // -shortest may end the sound a little early.
  EXPECT_GE(samples.size(), 10000u);
}

}  // namespace
