// The normal compile into AVI files: frame counts and times, the movies peers read back, key
// frames, direct copy, ESC, failures and what they leave of the user's files.
#include "output/normal_compile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "output/palettes.h"
#include "platform/vfw/avifile.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "platform/win/temp_files.h"
#include "tests/output/compile_fixture.h"
#include "tests/platform/vfw/vfw_fixtures.h"

namespace {

using namespace compiletest;

TEST(CompileFrames, CountsAndTimesOfARange) {
  struct Case {
    LONG start, end, fps;
    LONG count;
    std::vector<LONG> firstTimes;
  };
  // A frame's time is start + k * 1000 / fps with the fraction cut off: at 15 frames per second
  // frame 1 is at 66 and frame 2 at 133. A range of 1 ms, and even an empty one, still gives one
  // frame.
  const Case cases[] = {
      {0, 1000, 15, 15, {0, 66, 133, 200, 266}},
      {500, 501, 15, 1, {500}},
      {0, 36000000, 30, 1080000, {0, 33, 66, 100}},
      {2000, 2000, 25, 1, {2000}},
      {1000, 2000, 24, 24, {1000, 1041, 1083, 1125}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompileFrameCount(c.start, c.end, c.fps), c.count) << c.end - c.start;
    for (std::size_t k = 0; k < c.firstTimes.size(); ++k) {
      EXPECT_EQ(CompileFrameTime(c.start, c.fps, static_cast<LONG>(k)), c.firstTimes[k]);
    }
  }
  // 1079999 * 1000 / 30 is 35999966.67, cut to 35999966. Each time is computed from the frame
  // index, so the fractions cut off do not add up over ten hours.
  EXPECT_EQ(CompileFrameTime(0, 30, 1079999), 35999966) << "the last frame of ten hours";
}

class NormalCompileTest : public CompileTest {};

TEST_F(NormalCompileTest, UncompressedMovieDecodesToTheRenderedFrames) {
  const std::string out = dir.file("movie.avi");
  ASSERT_EQ(Compile(0, 1000, out, kOutputAvi,
                    [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }),
            1);
  // The checks up to the skip need no external program, so they count even on a machine without
  // ffmpeg.
  EXPECT_EQ(stub.frameIndexes.size(), 15u);
  EXPECT_EQ(stub.times[1], 66);
  EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty()) << "no temporary file left";
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  std::string warnings;
  EXPECT_EQ(Probe(out, &warnings), "rawvideo,64,48,15/1,15");
  EXPECT_EQ(warnings, "");
  // The expected picture is computed from the times the stub renderer was really asked for, so a
  // frame stored in the wrong place or upside down shows as a difference.
  EXPECT_TRUE(DecodeRgb(out) == ExpectedRgb(stub.times, 64, 48));
}

}  // namespace

namespace {

using namespace compiletest;

double MeanDifference(const std::string& a, const std::string& b) {
  // Sizes that differ, or empty data, give a huge value so that a caller's upper bound fails.
  // Returning 0 would let a movie that did not decode pass as perfect.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  // The casts to BYTE come first because char may be signed: 0xFF would otherwise count as -1, and
  // its distance from 0 would be 1 instead of 255.
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(BYTE(a[i])) - int(BYTE(b[i])));
  return sum / static_cast<double>(a.size());
}

// The stored frames and the colour table of a movie we wrote, through our own reader.
struct StoredMovie {
  std::vector<std::string> chunks;
  std::vector<bool> keys;
  std::vector<RGBQUAD> table;
  explicit StoredMovie(const std::string& path) {
    PAVISTREAM s = nullptr;
    // A movie that cannot be opened leaves the vectors empty, so callers check the number of
    // chunks before they index.
    if (AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != 0) return;
    LONG size = 0;
    // The first call has no buffer and just fetches the size; the second one reads that many
    // bytes.
    AVIStreamReadFormat(s, 0, nullptr, &size);
    std::vector<BYTE> format(static_cast<std::size_t>(size));
    AVIStreamReadFormat(s, 0, format.data(), &size);
    // The colour table starts after the 40 bytes of the BITMAPINFOHEADER, four bytes an entry. A
    // format of 1064 bytes gives 256 entries, a plain 24-bit one of 40 bytes gives none.
    for (LONG i = 40; i + 4 <= size; i += 4) {
      table.push_back(RGBQUAD{format[i], format[i + 1], format[i + 2], format[i + 3]});
    }
    for (LONG k = AVIStreamStart(s); k < AVIStreamEnd(s); ++k) {
      LONG bytes = 0;
      AVIStreamRead(s, k, 1, nullptr, 0, &bytes, nullptr);
      std::string chunk(static_cast<std::size_t>(bytes), '\0');
      // An empty chunk is not read but is still added to the list, so that position k in chunks
      // and in keys stays frame k.
      if (bytes > 0) AVIStreamRead(s, k, 1, chunk.data(), bytes, nullptr, nullptr);
      chunks.push_back(chunk);
      keys.push_back(AVIStreamIsKeyFrame(s, k) != FALSE);
    }
    AVIStreamRelease(s);
  }
};

TEST_F(NormalCompileTest, PeersReadEveryCompressorsMovie) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    DWORD code;
    const char* probe;
    double meanError;
  };
  // Uncompressed output must match exactly, hence 0.0. The other codecs lose detail, so each has
  // its own bound on the mean difference per colour byte.
  const Case cases[] = {
      {0, "rawvideo,64,48,15/1,15", 0.0},
      {mmioFOURCC('M', 'J', 'P', 'G'), "mjpeg,64,48,15/1,15", 4.0},
      {mmioFOURCC('M', 'S', 'V', 'C'), "msvideo1,64,48,15/1,15", 8.0},
      {mmioFOURCC('c', 'v', 'i', 'd'), "cinepak,64,48,15/1,15", 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    app->makeMovie.VCompressionType = c.code;
    // A fresh stub for each round. Otherwise the times of earlier rounds would stay in the list
    // and the expected picture would have too many frames.
    stub = StubRenderer{};
    const std::string out = dir.file("peer.avi");
    ASSERT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }), 1);
    std::string warnings;
    EXPECT_EQ(Probe(out, &warnings), c.probe);
    // The Motion JPEG frames of the codec layer make ffprobe's first look warn (ffmpeg itself
    // decodes them without a word, below); the container adds nothing.
    if (c.code == mmioFOURCC('M', 'J', 'P', 'G')) {
      const std::string known = "EOI missing, emulating\n";
      if (warnings.size() >= known.size() && warnings.compare(warnings.size() - known.size(), known.size(), known) == 0) {
        warnings.clear();
      }
    }
    EXPECT_EQ(warnings, "");
    std::string errors;
    const std::string decoded = DecodeRgb(out, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_LE(MeanDifference(decoded, ExpectedRgb(stub.times, 64, 48)), c.meanError);
  }
}

TEST_F(NormalCompileTest, EightBitMoviesDecodeToTheirColourTables) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  // A palette file of 16 colours for kind 5.
  std::string data = std::string("\x00\x03\x10\x00", 4);
  // 16 entries of four bytes follow the 4 bytes of header, so data is 68 bytes long. The chunk
  // around it is 76 and the RIFF content 80, small enough for each length to fit the single low
  // byte written below.
  for (int i = 0; i < 16; ++i) data += std::string{char(i * 16), char(255 - i * 16), char(i * 8), 0};
  std::string chunk = "data" + std::string{char(data.size()), 0, 0, 0} + data;
  std::string riff = "PAL " + chunk;
  const std::string palFile = dir.write("colours.pal", "RIFF" + std::string{char(riff.size()), 0, 0, 0} + riff);
  app->makeMovie.PaletteFile = palFile;
  // Five 8-bit kinds, told apart by the setting's value. The last one, 84, takes its colours from
  // the palette file written above.
  for (WORD bits : {80, 81, 82, 83, 84}) {
    SCOPED_TRACE(bits);
    app->makeMovie.VBitsPerPixel = bits;
    stub = StubRenderer{};
    const std::string out = dir.file("eight.avi");
    ASSERT_EQ(Compile(0, 400, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(6, out)); }), 1);
    const StoredMovie movie(out);
    ASSERT_EQ(movie.chunks.size(), 6u);
    ASSERT_EQ(movie.table.size(), 256u);
    const std::string decoded = DecodeRgb(out);
    ASSERT_EQ(decoded.size(), 6u * 64 * 48 * 3);
    for (std::size_t k = 0; k < 6; ++k) {
      ASSERT_EQ(movie.chunks[k].size(), 64u * 48);
      for (LONG y = 0; y < 48; ++y) {
        for (LONG x = 0; x < 64; ++x) {
          // Rows in the stored frame run from the bottom up while the decoded picture runs from
          // the top down, hence 47 - y. At 64 bytes a row there is no padding to skip.
          const BYTE index = static_cast<BYTE>(movie.chunks[k][static_cast<std::size_t>((47 - y) * 64 + x)]);
          const RGBQUAD e = movie.table[index];
          // The decoded frames follow each other without gaps, three bytes a pixel. Frame k starts
          // at row k * 48, so frame 1, y = 2, x = 3 is byte ((48 + 2) * 64 + 3) * 3 = 9609.
          const char* px = decoded.data() + ((k * 48 + static_cast<std::size_t>(y)) * 64 + static_cast<std::size_t>(x)) * 3;
          ASSERT_TRUE(BYTE(px[0]) == e.rgbRed && BYTE(px[1]) == e.rgbGreen && BYTE(px[2]) == e.rgbBlue)
              << "frame " << k << " at " << x << "," << y;
        }
      }
    }
    if (bits == 84) {
      // The file holds 16 colours, so the entries after them must be filled with zeros and not
      // with leftover memory.
      for (int i = 16; i < 256; ++i) EXPECT_TRUE(movie.table[i].rgbRed == 0 && movie.table[i].rgbGreen == 0);
    }
  }
}

TEST_F(NormalCompileTest, FrameSizesAreCutToMultiplesOfFour) {
  // Each side is rounded down to a multiple of four: 642 gives 640 and 118 gives 116. The size
  // checked is the one handed to the renderer, so pictures are made at the final size and not
  // trimmed later.
  const std::pair<SIZE, SIZE> cases[] = {{{642, 482}, {640, 480}}, {{158, 118}, {156, 116}}};
  for (const auto& [asked, used] : cases) {
    app->makeMovie.VResWidth = static_cast<WORD>(asked.cx);
    app->makeMovie.VResHeight = static_cast<WORD>(asked.cy);
    stub = StubRenderer{};
    const std::string out = dir.file("size.avi");
    // A range of 1 ms makes a single frame, which is enough to see the size.
    ASSERT_EQ(Compile(0, 1, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(1, out)); }), 1);
    ASSERT_EQ(stub.sizes.size(), 1u);
    EXPECT_EQ(stub.sizes[0].cx, used.cx);
    EXPECT_EQ(stub.sizes[0].cy, used.cy);
  }
}

TEST_F(NormalCompileTest, KeyFramesEveryNthAndWhereTheRendererAsks) {
  struct Case {
    WORD every;
    std::vector<int> forced;
    std::vector<bool> keys;
  };
  // With a key frame each 4 frames and one forced at 6, the keys are 0, 4, 6, 8 and 12: the forced
  // one does not shift the regular ones. An interval of 0 leaves frame 0 as the single key frame.
  const Case cases[] = {
      {4, {6}, {1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0}},
      {0, {}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // Key frames can be told apart just with a compressor that makes delta frames, so the test does
  // not use uncompressed output.
  app->makeMovie.VCompressionType = mmioFOURCC('M', 'S', 'V', 'C');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.every);
    app->makeMovie.VKeyFrame = c.every;
    stub = StubRenderer{};
    stub.forceKeyAt = c.forced;
    const std::string out = dir.file("keys.avi");
    ASSERT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }), 1);
    const StoredMovie movie(out);
    EXPECT_EQ(movie.keys, c.keys);
    // The same pattern is read back by ffprobe, so the key flags are checked by a reader other
    // than our own.
    if (HavePeers()) {
      std::string flags;
      vfwtest::RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + out + "'",
                          &flags);
      std::string expected;
      for (bool k : c.keys) expected += k ? "K_\n" : "__\n";
      EXPECT_EQ(flags, expected);
    }
  }
}

}  // namespace

namespace {

using namespace compiletest;

constexpr const char* kPreviousMovie = "the user's earlier movie";

TEST_F(NormalCompileTest, EscapeKeepsTheFramesSoFarOrLeavesTheOldMovie) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "Yes" : "No");
    stub = StubRenderer{};
    const std::string out = dir.write("stopped.avi", kPreviousMovie);
    const int result = Compile(0, 2000, out, kOutputAvi, [&](ScriptedUser& u) {
      // ESC arrives at the tenth pump, when ten frames, 0 to 9, have been rendered. The messages
      // speak of frame 9, at 600 ms or 00:00:00:09, while the file holds ten chunks. Those two
      // numbers are meant to differ here.
      u.KeyAtPump(10, VK_ESCAPE);
      u.ExpectBox("Do you want to save output avi file?", keep ? IDYES : IDNO);
      if (keep) {
        u.ExpectBox("Compilation stopped at 00:00:00:09");
        u.ExpectBox(Completed(9, out));
      }
    });
    // Yes counts as a success and replaces the old movie by the frames so far. No gives -1 and
    // must leave the old bytes as they were.
    EXPECT_EQ(result, keep ? 1 : -1);
    EXPECT_EQ(stub.frameIndexes.size(), 10u);
    EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
    if (keep) {
      EXPECT_EQ(StoredMovie(out).chunks.size(), 10u);
    } else {
      EXPECT_EQ(ReadFileBytes(out), kPreviousMovie);
    }
  }
}

TEST_F(NormalCompileTest, FailureMidwayLeavesAnExistingMovieAndKeepsFramesOtherwise) {
  struct Case {
    const char* name;
    bool throws;
    const char* message;
  };
  const Case cases[] = {
      {"renderer fails", false, "Processing stopped due to low/fragmented memory. Exit and restart Windows!"},
      {"renderer throws", true, "Processing stopped due to low memory. Exit and restart Windows!"},
  };
  for (const Case& c : cases) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (existing ? ", over a movie" : ", new file"));
      stub = StubRenderer{};
      (c.throws ? stub.throwAtFrame : stub.failAtFrame) = 5;
      const std::string out = dir.file("failed.avi");
      // An earlier round may have left a file under this name; without the removal the case of a
      // new file would run over an existing one.
      std::filesystem::remove(out);
      if (existing) dir.write("failed.avi", kPreviousMovie);
      // Counts the global memory blocks in use before the compile. The same number afterwards
      // shows that the failure path, by return value or by exception, freed what it had allocated.
      const std::size_t live = memtest::LiveBlocks();
      EXPECT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(c.message); }), -1);
      EXPECT_EQ(boxes.at(0).flags & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
      EXPECT_EQ(memtest::LiveBlocks(), live);
      EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
      if (existing) {
        EXPECT_EQ(ReadFileBytes(out), kPreviousMovie);
      } else {
        // The renderer fails at frame 5, so frames 0 to 4 are complete. They are kept when there
        // is no older movie to protect.
        EXPECT_EQ(StoredMovie(out).chunks.size(), 5u);
        if (HavePeers()) {
          EXPECT_EQ(Probe(out), "rawvideo,64,48,15/1,5");
        }
      }
    }
  }
}

TEST_F(NormalCompileTest, DeltaFrameThatFailsIsWrittenAsAKeyFrame) {
  app->makeMovie.VCompressionType = mmioFOURCC('M', 'S', 'V', 'C');
  // An interval of 100 leaves frame 0 as the only regular key frame in this short movie, so a key
  // frame at 3 can come from the retry alone.
  app->makeMovie.VKeyFrame = 100;
  const std::string out = dir.file("retry.avi");
  // Frame 3's delta fails once: it is made again as a key frame.
  vcmtest::FailNthCompress(4, 1);
  ASSERT_EQ(Compile(0, 400, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(6, out)); }), 1);
  // The fourth compression is that of frame 3, as frame 0 is the first. The frames after it are
  // deltas again.
  EXPECT_EQ(StoredMovie(out).keys, (std::vector<bool>{true, false, false, true, false, false}));
  // Twice: the compile ends.
  vcmtest::FailNthCompress(4, 2);
  // Both the delta and its retry as a key frame fail, so there is nothing left to write for this
  // frame and the compile ends with -1.
  EXPECT_EQ(Compile(0, 400, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox("Fail to compress image!"); }), -1);
  EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
}

TEST_F(NormalCompileTest, RequestsRefusedBeforeAnyFrame) {
  struct Case {
    const char* name;
    float fps;
    const char* file;
    const char* message;
  };
  // A rate of 0.5 counts as zero in whole frames per second. The other two cases fail on the name:
  // an extension that is not AVI, and none at all.
  const Case cases[] = {
      {"half a frame per second", 0.5f, "slow.avi", "FrameRate equals zero!"},
      {"not an AVI name", 15.0f, "movie.txt", "Output format not supported!"},
      {"no extension", 15.0f, "movie", "Output format not supported!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->makeMovie.VFramesPerSec = c.fps;
    stub = StubRenderer{};
    const std::string out = dir.file(c.file);
    EXPECT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(c.message); }), -1);
    EXPECT_EQ(boxes.at(0).flags & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    // The refusal comes before the output file is created and before the renderer is asked for a
    // frame.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(stub.frameIndexes.empty());
  }
}

TEST_F(NormalCompileTest, DottedFoldersUpperCaseNamesAndOtherRecorderFilesAreFine) {
  const std::string folder = dir.file("my.project");
  std::filesystem::create_directory(folder);
  // Files called recorder.avi lie both in the current folder and beside the output. The compile
  // must neither use nor delete them, whichever of the two places it might write to.
  const std::string cwdRecorder = dir.write("recorder.avi", "not ours");
  const std::string besideRecorder = dir.write("my.project/recorder.avi", "not ours either");
  const std::string oldCwd = GetCurrentDir();
  SetCurrentDir(dir.path());
  // The folder name contains a dot, so the extension must be taken from the file name, and it must
  // be compared without regard to case.
  for (const char* name : {"/my.project/movie.avi", "/my.project/MOVIE.AVI"}) {
    const std::string out = dir.path() + name;
    stub = StubRenderer{};
    EXPECT_EQ(Compile(0, 200, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(3, out)); }), 1);
    EXPECT_EQ(StoredMovie(out).chunks.size(), 3u);
  }
  // The current folder belongs to the whole process, so it is put back before the temporary folder
  // goes away.
  SetCurrentDir(oldCwd);
  EXPECT_EQ(ReadFileBytes(cwdRecorder), "not ours");
  EXPECT_EQ(ReadFileBytes(besideRecorder), "not ours either");
}

TEST(PrivateTempFolder, MadeOnceWithModeSevenHundredAndRemovedByTheCleanUp) {
  const std::string folder = PrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  // A second call returns the same folder, so parts of the program that ask at different times
  // share it.
  EXPECT_EQ(PrivateTempFolder(), folder);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // Just the permission bits are compared: read, write and search for the owner, and nothing for
  // group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  { std::FILE* f = std::fopen((folder + "/recorder.avi").c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // The folder holds a file at this point, so the clean-up must delete the contents too; removing
  // a folder that is not empty would fail.
  RemovePrivateTempFolder();
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(NormalCompileTest, DisplayOnlyWritesItsScratchMovieInThePrivateFolder) {
  const std::string oldCwd = GetCurrentDir();
  SetCurrentDir(dir.path());
  const std::string recorder = dir.write("recorder.avi", "a user's file");
  std::string seen;
  CompileOutputs outputs;
  // The scratch movie exists only until the replay returns, so its frames are counted inside the
  // callback and its path is saved for the checks afterwards.
  outputs.replay = [&seen](NormalCompile& c) {
    seen = c.tempAviPath;
    EXPECT_EQ(StoredMovie(c.tempAviPath).chunks.size(), 5u);
    return 1;
  };
  SetCompileOutputs(outputs);
  EXPECT_EQ(Compile(0, 1000, PrivateTempFolder() + "/temp.avi", kOutputDisplayOnly), 1);
  SetCurrentDir(oldCwd);
  // The current folder holds a user's recorder.avi during the compile. The scratch movie of the
  // same name must go to the private folder instead.
  EXPECT_EQ(seen, PrivateTempFolder() + "/recorder.avi");
  EXPECT_FALSE(std::filesystem::exists(seen)) << "deleted after the replay";
  EXPECT_EQ(ReadFileBytes(recorder), "a user's file");

  // ESC: no question, nothing replayed, the scratch movie deleted.
  seen.clear();
  stub = StubRenderer{};
  EXPECT_EQ(Compile(0, 1000, PrivateTempFolder() + "/temp.avi", kOutputDisplayOnly,
                    [](ScriptedUser& u) { u.KeyAtPump(3, VK_ESCAPE); }),
            -1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(stub.frameIndexes.size(), 3u);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(std::filesystem::exists(PrivateTempFolder() + "/recorder.avi"));
}

TEST_F(NormalCompileTest, MemoryEstimateQuestionAndLowMemoryEnd) {
  CompileRenderer r;
  r.render = [this](const CompileFrame& f) { return stub(f); };
  // 3000000000 bytes appear in the question as 3000 MB, so a megabyte counts as 1000000 bytes
  // here. The value fits an unsigned 32-bit DWORD but not a signed one.
  r.memoryNeeded = [](const CompileFrame&) { return DWORD{3000000000u}; };
  SetCompileRenderer(r);
  // 100 million bytes free against 3 billion needed, which makes the question appear.
  SetCompileFreeMemory([] { return DWORD{100000000}; });
  const std::string out = dir.file("estimate.avi");
  const char* question =
      "Possibly not enough virtual memory. An estimated 3000 MB required to generate effect/output. Do you want to "
      "continue anyways?";
  // No ends the compile with -1 before a file is created or a frame is rendered.
  EXPECT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(question, IDNO); }), -1);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(stub.frameIndexes.empty());

  // Yes: one question, then the frames, until the free memory falls to 2 000 000 bytes.
  int calls = 0;
  // The first four queries answer 100000000 bytes and later ones 2000000. The compile then stops
  // but keeps its movie: four chunks, 0 to 3, with 3 as the number in the completion box.
  SetCompileFreeMemory([&calls] { return ++calls <= 4 ? DWORD{100000000} : DWORD{2000000}; });
  EXPECT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) {
              u.ExpectBox(question, IDYES);
              u.ExpectBox("Not enough memory to continue!");
              u.ExpectBox(Completed(3, out));
            }),
            1);
  EXPECT_EQ(StoredMovie(out).chunks.size(), 4u) << "frames 0 to 3 were written";
}

TEST_F(NormalCompileTest, EachSetUpAllocationThatFailsEndsWithItsMessageAndNoBlocks) {
  for (WORD bits : {24, 80}) {
    SCOPED_TRACE(bits);
    app->makeMovie.VBitsPerPixel = bits;
    app->makeMovie.VCompressionType = mmioFOURCC('M', 'S', 'V', 'C');
    const std::string out = dir.file("memory.avi");
    int failures = 0;
    // Fails the first allocation, then the second, and so on, until a compile gets through because
    // its failure point lies beyond what it allocates. The bound of 40 keeps the loop finite.
    for (unsigned n = 1; n < 40; ++n) {
      stub = StubRenderer{};
      std::filesystem::remove(out);
      const std::size_t live = memtest::LiveBlocks();
      ScriptedUser user;
      user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
      // The messages differ with the allocation that fails, so the boxes are all answered with OK
      // and their texts examined afterwards.
      user.messages().AnswerAll(IDOK);
      CMakeMovieDlg dlg;
      dlg.RangeStart = 0;
      dlg.RangeEnd = 200;
      dlg.OutputPath = out;
      // Armed directly before DoModal, so that the numbering starts with the compile and not with
      // the set-up of the test, and disarmed right after it.
      memtest::FailNthAllocation(n);
      const int result = dlg.DoModal();
      memtest::ResetFailures();
      EXPECT_EQ(memtest::LiveBlocks(), live) << n;
      ASSERT_FALSE(user.messages().shown().empty());
      const std::string first = user.messages().shown()[0].text;
      // The failing allocation was not reached, so the set-up has been covered. The box shown in
      // this round is not one of the error texts checked below.
      if (result == 1) break;
      ++failures;
      EXPECT_TRUE(first == "Not enough memory!" || first == "Not enough memeory!" ||
                  first == "Processing stopped due to low memory. Exit and restart Windows!")
          << n << ": " << first;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Guards against a loop that ends too early: if the failures were never triggered, the first
    // round would succeed and nothing would have been tested. The 8-bit case must show at least
    // one more than the 24-bit case.
    EXPECT_GE(failures, bits == 80 ? 4 : 3);
  }
}

}  // namespace

namespace {

using namespace compiletest;

TEST_F(NormalCompileTest, FullDiskEndsWithTheWriteMessageAndLeavesTheOldMovie) {
  // A frame of 160 x 120 takes 57600 bytes. Five fit under the limit of 307200 bytes set below and
  // the sixth does not, so the write fails in the middle of the movie.
  app->makeMovie.VResWidth = 160;
  app->makeMovie.VResHeight = 120;
  const std::string out = dir.write("full.avi", kPreviousMovie);
  // The file size limit holds for a whole process and, with its hard value lowered too, could not
  // be raised again. A child process takes it, and the parent does the checks on the folder.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    // Going over the limit raises SIGXFSZ, which ends a process by default. Ignored, it lets the
    // write return an error, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{300 * 1024, 300 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ScriptedUser user;
    user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
    user.messages().AnswerAll(IDOK);
    CMakeMovieDlg dlg;
    dlg.RangeStart = 0;
    dlg.RangeEnd = 3000;
    dlg.OutputPath = out;
    const int result = dlg.DoModal();
    const auto& shown = user.messages().shown();
    const bool ok = result == -1 && shown.size() == 1 &&
                    shown[0].text == "Error writing frames. You may have run out of disk space!";
    // The child leaves through _exit, which runs no destructors, so the folder stays for the
    // parent to inspect. It does not flush stdio either, hence the flush here.
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the child hangs, its alarm ends it with a signal after 60 seconds; that is not a normal
  // exit and fails here instead of blocking the test run.
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not finish";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the compile did not fail with the write message";
  EXPECT_EQ(ReadFileBytes(out), kPreviousMovie);
  // The old movie must be the one file in the folder, which also rules out a partly written
  // temporary movie.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string(), "full.avi") << "a file left behind";
  }
}

// The stored chunks and format of a movie ffmpeg wrote.
struct SourceMovie {
  std::vector<std::string> packets;
  // The whole format is kept, with whatever follows the 40-byte header, because the copied frames
  // must carry the same format in front of their data.
  std::vector<BYTE> format;
  explicit SourceMovie(const std::string& path) {
    PAVISTREAM s = nullptr;
    if (AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != 0) return;
    LONG size = 0;
    AVIStreamReadFormat(s, 0, nullptr, &size);
    format.resize(static_cast<std::size_t>(size));
    AVIStreamReadFormat(s, 0, format.data(), &size);
    for (LONG k = AVIStreamStart(s); k < AVIStreamEnd(s); ++k) {
      LONG bytes = 0;
      AVIStreamRead(s, k, 1, nullptr, 0, &bytes, nullptr);
      std::string p(static_cast<std::size_t>(bytes), '\0');
      if (bytes > 0) AVIStreamRead(s, k, 1, p.data(), bytes, nullptr, nullptr);
      packets.push_back(p);
    }
    AVIStreamRelease(s);
  }
};

TEST_F(NormalCompileTest, CopiedFramesAreTheSourcesPacketsAndTheNextComposedFrameIsAKeyFrame) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string source = dir.file("source.avi");
  ASSERT_EQ(vfwtest::RunCommand("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=15 -frames:v 10 -c:v msvideo1 "
                                "-g 5 -y '" + source + "'"),
            0);
  const SourceMovie src(source);
  ASSERT_EQ(src.packets.size(), 10u);
  BITMAPINFOHEADER sourceFormat;
  std::memcpy(&sourceFormat, src.format.data(), sizeof sourceFormat);
  // Compression and bit depth are taken from the source, so that its packets are valid in the
  // output stream without being coded again.
  app->makeMovie.VCompressionType = sourceFormat.biCompression;
  app->makeMovie.VBitsPerPixel = sourceFormat.biBitCount;
  // The interval is far longer than the movie, so the key frame expected at 5 cannot come from the
  // regular count.
  app->makeMovie.VKeyFrame = 100;
  // The renderer copies the source's frames 0 to 4 (a run that starts on the key frame), then
  // composes; a change of source forces a key frame each time.
  stub.forceKeyAt = {0, 5};
  stub.copyFrame = [&src](LONG k) -> HGLOBAL {
    // A zero handle means that there is nothing to copy and the frame has to be composed. That is
    // the case from frame 5 on.
    if (k >= 5) return 0;
    const std::string& p = src.packets[static_cast<std::size_t>(k)];
    // The block holds the format first and the packet directly after it. It is returned to the
    // caller and not freed here; the guard unlocks it when the function ends.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(src.format.size() + p.size()));
    GlobalLockGuard lock(block);
    std::memcpy(lock.get(), src.format.data(), src.format.size());
    // Compressed packets differ in length, so the size in the header is set for each packet; it
    // tells the receiver how many bytes follow the format.
    lock.as<BITMAPINFOHEADER>()->biSizeImage = static_cast<DWORD>(p.size());
    std::memcpy(lock.as<BYTE>() + src.format.size(), p.data(), p.size());
    return block;
  };
  const std::string out = dir.file("copied.avi");
  ASSERT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }), 1);
  const StoredMovie movie(out);
  ASSERT_EQ(movie.chunks.size(), 15u);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_TRUE(movie.chunks[k] == src.packets[k]) << "chunk " << k;
  EXPECT_TRUE(movie.keys[0]);
  // A delta here would build on a picture that the compressor has not coded itself, since frames 0
  // to 4 went past it.
  EXPECT_TRUE(movie.keys[5]) << "the first composed frame after the copies";
  EXPECT_FALSE(movie.keys[6]);
  std::string errors;
  const std::string decoded = DecodeRgb(out, &errors);
  EXPECT_EQ(errors, "");
  const std::size_t frameBytes = 64 * 48 * 3;
  ASSERT_EQ(decoded.size(), 15 * frameBytes);
  const std::string sourceDecoded = DecodeRgb(source);
  // The first five frames must decode to exactly the source's pictures. The ten composed ones
  // after them have passed a lossy compressor and are held to a mean bound.
  EXPECT_TRUE(decoded.compare(0, 5 * frameBytes, sourceDecoded, 0, 5 * frameBytes) == 0);
  // Takes the last ten times the stub recorded, those of frames 5 to 14, so the result does not
  // depend on whether calls were recorded for the copied frames too.
  std::vector<LONG> composedTimes(stub.times.end() - 10, stub.times.end());
  EXPECT_LE(MeanDifference(decoded.substr(5 * frameBytes), ExpectedRgb(composedTimes, 64, 48)), 8.0);
}

}  // namespace

#include "imaging/rgb_dib.h"
#include "platform/imagelib/imagelib.h"
#include "tests/model/event_chain_check.h"

namespace {

using namespace compiletest;


TEST_F(NormalCompileTest, TimelineOfStillsCompilesToItsColoursExactly) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  // The stub is replaced by the renderer that reads the timeline, so the stills pass through the
  // real path from picture file to movie.
  SetCompileRenderer(TimelineRenderer());
  const BYTE colours[3][3] = {{200, 30, 40}, {10, 220, 90}, {250, 250, 5}};
  for (int i = 0; i < 3; ++i) {
    const std::string still = SolidPicture(dir, "still" + std::to_string(i) + ".bmp", colours[i][0], colours[i][1],
                                           colours[i][2]);
    // Three stills of 400 ms follow each other without a gap, from 0 to 1200 ms, which makes 18
    // frames at 15 per second.
    ASSERT_NE(AddTestClip(doc.eventList, 1, i * 400, (i + 1) * 400, still.c_str()), nullptr);
  }
  for (WORD bits : {24, 83}) {
    SCOPED_TRACE(bits);
    app->makeMovie.VBitsPerPixel = bits;
    const std::string out = dir.file("stills.avi");
    ASSERT_EQ(Compile(0, 1200, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(18, out)); }), 1);
    const std::string decoded = DecodeRgb(out);
    ASSERT_EQ(decoded.size(), 18u * 64 * 48 * 3);
    for (std::size_t k = 0; k < 18; ++k) {
      const LONG t = CompileFrameTime(0, 15, static_cast<LONG>(k));
      // The still in view follows from the frame's time: frame 5 is at 333 ms and shows the first,
      // frame 6 is at exactly 400 and already shows the second.
      const BYTE* c = colours[t / 400];
      // One pixel in 97 is checked, 32 a frame. As 97 shares no factor with the width of 64, the
      // samples fall in changing columns.
      for (std::size_t p = 0; p < 64 * 48; p += 97) {
        const char* px = decoded.data() + (k * 64 * 48 + p) * 3;
        ASSERT_TRUE(BYTE(px[0]) == c[0] && BYTE(px[1]) == c[1] && BYTE(px[2]) == c[2]) << "frame " << k;
      }
    }
  }
}

}  // namespace

#include "tests/output/audio_fixtures.h"

namespace {

using namespace compiletest;

TEST_F(NormalCompileTest, MovieWithAudioCarriesTheMixedSamplesOfTheRange) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  CompileRenderer r = TimelineRenderer();  // its source cache, for the audio pass
  // Pictures come from the stub while the rest of the timeline renderer stays in place, so the
  // audio pass still finds the source cache it works with.
  r.render = [this](const CompileFrame& f) { return stub(f); };
  r.memoryNeeded = nullptr;
  SetCompileRenderer(r);
  SetCompileOutputs(MovieAudioOutputs());
  std::vector<int> samples;
  // One second of 8-bit samples; the remainder keeps them within 0 to 255, the range of unsigned
  // 8-bit sound.
  for (int i = 0; i < 11025; ++i) samples.push_back((i * 7) % 256);
  const std::string wav = WriteTestWav(dir, "tone.wav", 11025, 8, 1, samples);
  ASSERT_NE(AddAudioClip(doc.eventList, 2, 0, 1000, wav, 0, 1000), nullptr);
  app->makeMovie.IncludeAudio = 1;
  app->makeMovie.ABitsPerSample = 8;
  app->makeMovie.AChannels = 1;
  app->makeMovie.ASamplePerSec = 11025;
  const std::string out = dir.write("sound.avi", kPreviousMovie);
  ASSERT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }), 1);
  EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
  std::string streams;
  vfwtest::RunCommand("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + out + "'",
                      &streams);
  EXPECT_EQ(streams, "rawvideo,video\npcm_u8,audio\n");
  std::string fromMovie;
  // The audio is extracted as raw unsigned bytes without a header, so it can be compared directly
  // with the data part of a WAV output made from the same timeline, format and range.
  vfwtest::RunCommand("ffmpeg -v error -i '" + out + "' -map 0:a -f u8 - 2>/dev/null", &fromMovie);
  TestAudioHost host(30);
  const std::string same = dir.file("same.wav");
  ASSERT_EQ(CompileToWav(doc.eventList, same, 8, 1, 11025, 0, 1000, host), 0);
  EXPECT_TRUE(fromMovie == WavData(same)) << fromMovie.size() << " bytes";
}

}  // namespace
