/*
 * Drives the trail compile dialog from set-up to finished movie with scripted answers, and checks
 * its results, boxes, files and memory blocks. The fixture runs one dialog at a time, and an
 * observer copies what the set-up chose into seen while the buffers still exist. Tests force
 * failures through process-wide hooks for allocation, stream writes, free disk space and the
 * effect engine, so hooks and call counters must be reset between runs. Output is read back by a
 * small RIFF walker, and by ffprobe and ffmpeg where the peers are installed.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "model/movie_ranges.h"
#include "imaging/flic_reader.h"
#include "output/file_outputs.h"
#include "output/make_movie_trail_dialog.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/fx/effects.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/disk_space.h"
#include "platform/win/global_memory.h"
#include "platform/win/temp_files.h"
#include "render/render_pictures.h"
#include "tests/model/event_chain_check.h"
#include "platform/vfw/avifile.h"
#include "platform/vfw/vcm.h"
#include "tests/output/audio_fixtures.h"
#include "tests/output/compile_fixture.h"
#include "tests/render/render_fixtures.h"

using namespace compiletest;

namespace {


// Read in binary so that no byte is changed. A path that cannot be opened gives an empty string,
// not an error.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The video stream's format chunk and its frame chunks ("00dc", "00db"; in file order) of an AVI,
// read from its RIFF chunks.
struct AviVideoChunks {
  std::string format;
  std::vector<std::string> frames;
};
// Walks the chunks between at and end and calls itself for lists. streamType is shared by the
// whole walk: strh leaves its stream's type there, and the strf after it is kept only if that was
// vids. Frames are recognised by the number 00, so the video has to be the file's first stream.
void WalkChunks(const std::string& s, std::size_t at, std::size_t end, std::string* streamType, AviVideoChunks* out) {
  const auto u32 = [&](std::size_t p) {
    std::uint32_t v = 0;
    // The number is stored low byte first, so the loop starts at the highest: the bytes 2C 01 00
    // 00 give 300. The cast to BYTE keeps a negative char from filling the upper bits.
    for (int i = 3; i >= 0; --i) v = v << 8 | BYTE(s[p + static_cast<std::size_t>(i)]);
    return std::size_t{v};
  };
  while (at + 8 <= end) {
    const std::string id = s.substr(at, 4);
    const std::size_t size = u32(at + 4);
    // A chunk that claims to reach past its parent ends the walk at this level; what was found
    // before it is kept.
    if (at + 8 + size > end) return;
    if (id == "RIFF" || id == "LIST") {
      // A list's size counts from offset 8, but its first four bytes there are the list's type, so
      // its chunks begin at offset 12.
      WalkChunks(s, at + 12, at + 8 + size, streamType, out);
    } else if (id == "strh") {
      *streamType = s.substr(at + 8, 4);
    } else if (id == "strf" && *streamType == "vids") {
      out->format = s.substr(at + 8, size);
    } else if (id == "00dc" || id == "00db") {
      out->frames.push_back(s.substr(at + 8, size));
    }
    // Chunks are padded to an even length and the size does not count the pad byte: 7 bytes of
    // data move on by 8 + 7 + 1 = 16.
    at += 8 + size + (size & 1);
  }
}
AviVideoChunks ReadAviVideoChunks(const std::string& path) {
  const std::string s = FileBytes(path);
  AviVideoChunks out;
  std::string type;
  WalkChunks(s, 0, s.size(), &type, &out);
  return out;
}

// What the set-up left in the dialog.
struct SetUpSeen {
  // Stays false when the dialog ends before its observer is called.
  bool seen = false;
  SHORT width = 0;
  SHORT height = 0;
  std::uint64_t imageSize = 0;
  std::uint64_t reserve = 0;
  DWORD blockSize = 0;
  BITMAPINFOHEADER header{};
  LONG fps = 0;
};

short StopAtFifthLayer(WORD c, short code, float p, void* in, void* out, void* m1, void* m2, void* u,
                       const BRL_FILTERS* chain, float fps, LONG time, const BRL_MEM_DISK_PARA* record,
                       const BRL_CALLBACK_PROCS* procs);
// Calls of the engine hooks so far, shared by both of them. A test sets it to 0 before each run
// that depends on it.
int g_calls = 0;
bool g_throw = false;
// The count is compared before it is raised, so five calls go through to the real engine and the
// sixth, numbered 5 from 0, fails by an exception or by kEffectStopped as g_throw says. With one
// effect on one clip that is frame 5.
short StopAtFifthLayer(WORD c, short code, float p, void* in, void* out, void* m1, void* m2, void* u,
                       const BRL_FILTERS* chain, float fps, LONG time, const BRL_MEM_DISK_PARA* record,
                       const BRL_CALLBACK_PROCS* procs) {
  if (g_calls++ == 5) {
    if (g_throw) throw std::bad_alloc();
    return kEffectStopped;
  }
  return EFFECTSHELLX(c, code, p, in, out, m1, m2, u, chain, fps, time, record, procs);
}

class TrailCompileTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    SetCompileRenderer(TimelineRenderer());  // what the dialog falls back on for small samples
    // The values are copied here because the dialog and its buffers are gone by the time
    // TrailCompile returns.
    CMakeMovieTrailDlg::SetBeginObserver([this](const CMakeMovieTrailDlg& d) {
      seen.seen = true;
      seen.width = d.OutputWidth;
      seen.height = d.OutputHeight;
      seen.imageSize = d.ImageSize;
      seen.reserve = d.SwapReserve;
      // GlobalHandle finds the block behind the pointer, so this is the size really allocated and
      // not one worked out from the picture.
      seen.blockSize = GlobalSize(GlobalHandle(d.Buffers.alphaOut));
      std::memcpy(&seen.header, d.Buffers.dibIn, sizeof seen.header);
      seen.fps = d.CompileFps;
    });
  }
  void TearDown() override {
    // The observer holds this fixture's address, so it is withdrawn before the fixture goes. The
    // hooks for disk space and engine calls would otherwise reach into the next test.
    CMakeMovieTrailDlg::SetBeginObserver(nullptr);
    SetFreeDiskBytesHook(nullptr);
    SetTrailEngineCalls(nullptr, nullptr);
    // Holds for each test of this fixture, whether its compile finished, failed or was stopped.
    EXPECT_TRUE(std::filesystem::is_empty(PrivateTempFolder())) << "a scratch file was left";
    CompileTest::TearDown();
  }
  // Runs one compile and returns the dialog's result. The script runs before the dialog opens, so
  // the boxes it expects are known in advance, and an expected box that never came fails the
  // calling test. seen is cleared first, so it cannot show values of an earlier run.
  int TrailCompile(LONG start, LONG end, const std::string& path, WORD kind = kOutputAvi,
                   const std::function<void(ScriptedUser&)>& script = {}) {
    seen = SetUpSeen{};
    ScriptedUser user;
    user.OnDialog(kMakeMovieTrailDialogTemplate, [](CDialog&) {});
    if (script) script(user);
    int result = 0;
    {
      // The dialog lives in a scope of its own, so what its destructor does is over before the
      // boxes are read and before a caller counts memory blocks.
      CMakeMovieTrailDlg dlg;
      dlg.OutputKind = kind;
      dlg.RangeStart = start;
      dlg.RangeEnd = end;
      dlg.OutputPath = path;
      result = dlg.DoModal();
    }
    boxes = user.messages().shown();
    EXPECT_EQ(user.messages().pending(), 0u) << "boxes expected but not shown";
    return result;
  }
  // Three plain pictures of 400 ms each fill track 1 from 0 to 1200 ms, which is 18 frames at 15 a
  // second. Tests that check colours repeat this table and find the row from the frame's time
  // divided by 400.
  void Stills() {
    const BYTE colours[3][3] = {{200, 30, 40}, {10, 220, 90}, {250, 250, 5}};
    for (int i = 0; i < 3; ++i) {
      const std::string still = SolidPicture(dir, "still" + std::to_string(i) + ".bmp", colours[i][0], colours[i][1],
                                           colours[i][2]);
      ASSERT_NE(AddTestClip(doc.eventList, 1, i * 400, (i + 1) * 400, still.c_str()), nullptr);
    }
  }
  SetUpSeen seen;
};

TEST_F(TrailCompileTest, SetUpSizesRatesAndBuffers) {
  struct Case {
    WORD width, height, doubleSize;
    float fps;
    // The range in milliseconds. At 15 frames a second 1000 gives 15 frames, and a range of 1
    // still gives one.
    LONG end;
    SHORT wantWidth, wantHeight;
    // The size of the alphaOut block. 320 x 240 needs 230400 bytes of pixels and 40 more; with
    // doubling it is 640 x 480, so 921600 + 40 = 921640.
    DWORD wantBlock;
    LONG wantFrames;
  };
  for (const Case& c : {Case{322, 242, 0, 15.0f, 1000, 320, 240, 230400 + 40, 15},
                        Case{322, 242, 1, 15.0f, 1, 320, 240, 921640, 1}, Case{2, 2, 0, 15.0f, 1, 4, 4, 1064 + 16, 1}}) {
    SCOPED_TRACE(c.width);
    app->makeMovie.VResWidth = c.width;
    app->makeMovie.VResHeight = c.height;
    app->makeMovie.Vb2xAA = c.doubleSize;
    app->makeMovie.VFramesPerSec = c.fps;
    const std::string out = dir.file("setup.avi");
    ASSERT_EQ(TrailCompile(0, c.end, out, kOutputAvi,
                           [&](ScriptedUser& u) { u.ExpectBox(Completed(c.wantFrames, out)); }),
              1);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.width, c.wantWidth);
    EXPECT_EQ(seen.height, c.wantHeight);
    // Rows of 24-bit pixels are padded to a multiple of four bytes: 320 pixels give (960 + 3) / 4
    // * 4 = 960, and 240 such rows give 230400.
    EXPECT_EQ(seen.imageSize, static_cast<std::uint64_t>((c.wantWidth * 3 + 3) / 4 * 4) * c.wantHeight);
    EXPECT_EQ(seen.blockSize, c.wantBlock);
    // Doubling enlarges the working pictures only. The output size and ImageSize stay as they are,
    // while the header has twice the width and height and so four times the bytes.
    const int scale = c.doubleSize != 0 ? 2 : 1;
    EXPECT_EQ(seen.header.biWidth, c.wantWidth * scale);
    EXPECT_EQ(seen.header.biHeight, c.wantHeight * scale);
    EXPECT_EQ(seen.header.biSizeImage, seen.imageSize * scale * scale);
    // The frame count is the last field of the probe's text, after its last comma.
    EXPECT_EQ(Probe(out).substr(Probe(out).rfind(',') + 1), std::to_string(c.wantFrames));
  }
  app->makeMovie.Vb2xAA = 0;
  // A rate of 0.5 is not zero as entered, yet the set-up must refuse it with the zero message and
  // a result of -1.
  app->makeMovie.VFramesPerSec = 0.5f;
  EXPECT_EQ(TrailCompile(0, 1000, dir.file("slow.avi"), kOutputAvi,
                         [](ScriptedUser& u) { u.ExpectBox("FrameRate equals zero!"); }),
            -1);
}

TEST_F(TrailCompileTest, SwapReserveAgainstTheFreeSpace) {
  app->makeMovie.VResWidth = 320;
  app->makeMovie.VResHeight = 240;
  // Frame 0 plays a range that plays another: two nested renders.
  TimelineEvent* outer = AddTestClip(doc.eventList, 1, 0, 100, "");
  ASSERT_NE(outer, nullptr);
  outer->movieRange = NewMovieRange(5000, 6000, "outer");
  TimelineEvent* inner = AddTestClip(doc.eventList, 1, 5000, 6000, "");
  inner->movieRange = NewMovieRange(8000, 9000, "inner");
  // Eight pictures of 320 x 240, 230400 bytes each, make 1843200 bytes for a frame with two nested
  // ranges.
  const std::uint64_t reserve = 8ull * 230400;
  const std::string temp = PrivateTempFolder();
  const std::string out = dir.file("swap.avi");
  // Free space equal to the reserve is enough only when the movie goes to another disk than the
  // scratch files. On a shared disk one byte more is needed.
  const bool sameDisk = SameFilesystem(dir.path(), temp);
  struct Case {
    std::uint64_t free;
    bool accepted;
  };
  for (const Case& c : {Case{reserve - 1, false}, Case{reserve, !sameDisk}, Case{reserve + 1, true}}) {
    // The same figure is reported for any path, so the real disks have no say in the outcome.
    SetFreeDiskBytesHook([&](const std::string&) { return c.free; });
    // 66 ms is just short of one frame's length at 15 a second, so an accepted run writes a single
    // frame.
    const int rc = TrailCompile(0, 66, out, kOutputAvi, [&](ScriptedUser& u) {
      if (c.accepted) {
        u.ExpectBox(Completed(1, out));
      } else {
        u.ExpectBox("Not enough disk space for swap file!");
      }
    });
    EXPECT_EQ(rc, c.accepted ? 1 : -1) << c.free;
    if (c.accepted) {
      EXPECT_EQ(seen.reserve, reserve);
    }
  }
}

TEST_F(TrailCompileTest, ExtensionsOfTheOutput) {
  for (const char* name : {"movie.avix", "movie.txt", "movie"}) {
    EXPECT_EQ(TrailCompile(0, 200, dir.file(name), kOutputAvi,
                           [](ScriptedUser& u) { u.ExpectBox("Output format not supported!"); }),
              -1)
        << name;
  }
  // A dot in a folder's name must not be taken for the start of the extension, and an extension in
  // capitals is accepted too.
  std::filesystem::create_directory(dir.file("my.dir"));
  for (const char* name : {"my.dir/movie.avi", "MOVIE.AVI"}) {
    const std::string out = dir.file(name);
    EXPECT_EQ(TrailCompile(0, 200, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(3, out)); }), 1)
        << name;
  }
}

// The test does not need to know which allocation belongs to which buffer. It fails allocation 1,
// 2, 3 and so on, one per run, and moves to the next text once the awaited one appears. A run that
// failed elsewhere must still give back its blocks. The bound of 40 ends the search if a text
// never comes, and the count of texts met then fails.
TEST_F(TrailCompileTest, EachBufferThatCannotBeHadEndsTheSetUp) {
  const std::vector<std::string> normal = {"Not enough memory. Code: lpDIBIn!", "Not enough memory. Code: lpDIBOut!",
                                           "Not enough memory. Code: lpAlphaIn!",
                                           "Not enough memory. Code: lpAlphaOut!"};
  const std::vector<std::string> doubled = {
      "Not enough memory for this operation. Please restart windows (Code: lpDIBIn)!",
      "Not enough memory for this operation. Please restart windows (Code: lpDIBOut)!",
      "Not enough memory for this operation. Please restart windows (Code: lpAlphaIn)!",
      "Not enough memory for this operation. Please restart windows (Code: lpAlphaOut)!"};
  for (WORD doubleSize : {0, 1}) {
    app->makeMovie.Vb2xAA = doubleSize;
    const std::vector<std::string>& texts = doubleSize != 0 ? doubled : normal;
    std::size_t next = 0;
    // Failing each allocation from the start in turn meets the four buffers in their order.
    for (unsigned n = 1; n < 40 && next < texts.size(); ++n) {
      const std::size_t live = memtest::LiveBlocks();
      ScriptedUser user;
      user.OnDialog(kMakeMovieTrailDialogTemplate, [](CDialog&) {});
      user.messages().AnswerAll(IDOK);
      int rc = 0;
      {
        CMakeMovieTrailDlg dlg;
        dlg.OutputKind = kOutputAvi;
        dlg.RangeEnd = 200;
        dlg.OutputPath = dir.file("memory.avi");
        memtest::FailNthAllocation(n);
        rc = dlg.DoModal();
        // Disarmed while the dialog still exists, so that its clean-up and the reading of the
        // boxes cannot run into the failure.
        memtest::ResetFailures();
      }
      const auto shown = user.messages().shown();
      // A run counts for a buffer only if that buffer's text came first, and then no other box may
      // follow it.
      if (!shown.empty() && shown.front().text == texts[next]) {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(shown.size(), 1u);
        ++next;
      }
      EXPECT_EQ(memtest::LiveBlocks(), live) << n;
    }
    EXPECT_EQ(next, texts.size()) << "double size " << doubleSize;
  }
}

TEST_F(TrailCompileTest, StillsCompileToTheirColoursExactly) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  Stills();
  for (WORD bits : {24, 83}) {
    SCOPED_TRACE(bits);
    app->makeMovie.VBitsPerPixel = bits;
    const std::string out = dir.file("stills.avi");
    ASSERT_EQ(TrailCompile(0, 1200, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(18, out)); }), 1);
    const std::string decoded = DecodeRgb(out);
    // 18 frames of 64 x 48 pixels with three bytes each, 165888 bytes.
    ASSERT_EQ(decoded.size(), 18u * 64 * 48 * 3);
    const BYTE colours[3][3] = {{200, 30, 40}, {10, 220, 90}, {250, 250, 5}};
    for (std::size_t k = 0; k < 18; ++k) {
      // The frame's time tells which still it shows: frame 6 at 15 a second lies at 400 ms, and
      // 400 / 400 picks the second colour.
      const BYTE* c = colours[CompileFrameTime(0, 15, static_cast<LONG>(k)) / 400];
      // A sample of the pixels is enough for plain pictures. 97 has no factor in common with the
      // width of 64, so the samples move across the columns.
      for (std::size_t p = 0; p < 64 * 48; p += 97) {
        const char* px = decoded.data() + (k * 64 * 48 + p) * 3;
        ASSERT_TRUE(BYTE(px[0]) == c[0] && BYTE(px[1]) == c[1] && BYTE(px[2]) == c[2]) << "frame " << k;
      }
    }
  }
}

TEST_F(TrailCompileTest, AFrameThatCannotBeRenderedKeepsTheOldMovie) {
  const std::string still = SolidPicture(dir, "s.bmp", 1, 2, 3);
  TimelineEvent* clip = AddTestClip(doc.eventList, 1, 0, 5000, still.c_str());
  ASSERT_NE(clip, nullptr);
  // The effect is what sends the clip's frames through the engine, where the hook can make one
  // fail.
  clip->filterList = rendertest::Effect(1207);
  SetTrailEngineCalls(StopAtFifthLayer, nullptr);
  const std::string out = dir.file("old.avi");
  // A stop reported by the engine and a std::bad_alloc thrown out of it must end alike: the same
  // box, -1 and the old movie untouched.
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    g_throw = throws;
    { std::ofstream(out, std::ios::binary) << "the user's movie"; }
    // Without this the count would already be past 5 in the second run and the failure would never
    // come.
    g_calls = 0;
    EXPECT_EQ(TrailCompile(0, 2000, out, kOutputAvi,
                           [](ScriptedUser& u) {
                             u.ExpectBox("Processing stopped due to low/fragmented memory. Exit and restart Windows!");
                           }),
              -1);
    EXPECT_EQ(FileBytes(out), "the user's movie");
  }
  // With no older movie to protect, the file of the failed compile stays and holds frames 0 to 4.
  std::filesystem::remove(out);
  g_calls = 0;
  g_throw = false;
  EXPECT_EQ(TrailCompile(0, 2000, out, kOutputAvi,
                         [](ScriptedUser& u) {
                           u.ExpectBox("Processing stopped due to low/fragmented memory. Exit and restart Windows!");
                         }),
            -1);
  if (HavePeers()) {
    EXPECT_EQ(Probe(out).substr(Probe(out).rfind(',') + 1), "5") << "the frames before the failure";
  }
}

// A compressed 8-bit frame that cannot be written ends the compile with this dialog's own text;
// the user's old movie stays.
TEST_F(TrailCompileTest, AnEightBitFrameThatCannotBeWrittenKeepsTheOldMovie) {
  Stills();
  app->makeMovie.VBitsPerPixel = 83;
  app->makeMovie.VCompressionType = mmioFOURCC('M', 'S', 'V', 'C');
  const std::string out = dir.file("old.avi");
  { std::ofstream(out, std::ios::binary) << "the user's movie"; }
  // The fourth stream write fails, so the output has been begun by then and the old movie's
  // survival is a real test. The 0 below disarms it.
  avitest::FailNthStreamWrite(4);
  // This dialog's text has no space after the full stop, unlike the one of the normal compile, and
  // is matched as it stands.
  EXPECT_EQ(TrailCompile(0, 1200, out, kOutputAvi,
                         [](ScriptedUser& u) { u.ExpectBox("Error writing frames.You may have run out of disk space!"); }),
            -1);
  avitest::FailNthStreamWrite(0);
  EXPECT_EQ(FileBytes(out), "the user's movie");
}

TEST_F(TrailCompileTest, AnimationsAndImageSequences) {
  SetCompileOutputs(WithFileOutputs(CompileOutputs{}));
  Stills();
  app->makeMovie.FResWidth = 64;
  app->makeMovie.FResHeight = 48;
  const std::string out = dir.file("stills.flc");
  ASSERT_EQ(TrailCompile(0, 1200, out, kOutputAnimation, [&](ScriptedUser& u) { u.ExpectBox(Completed(18, out)); }),
            1);
  FlicReader reader;
  ASSERT_EQ(FlicOpen(&reader, out.c_str()), 0);
  EXPECT_EQ(reader.header.frames, 18);
  // The length of a frame in whole milliseconds: 1000 / 15 gives 66.
  EXPECT_EQ(reader.header.speed, 66u);
  FlicClose(&reader);
  if (HavePeers()) {
    const std::string decoded = DecodeRgb(out);
    // One picture more than the 18 of the header: a FLIC file ends with a ring frame that leads
    // back to the first, and it is decoded as well.
    ASSERT_EQ(decoded.size(), 19u * 64 * 48 * 3);
    const BYTE colours[3][3] = {{200, 30, 40}, {10, 220, 90}, {250, 250, 5}};
    for (std::size_t k = 0; k < 18; ++k) {
      const BYTE* c = colours[CompileFrameTime(0, 15, static_cast<LONG>(k)) / 400];
      const char* px = decoded.data() + (k * 64 * 48 + 777) * 3;
      EXPECT_TRUE(BYTE(px[0]) == c[0] && BYTE(px[1]) == c[1] && BYTE(px[2]) == c[2]) << "frame " << k;
    }
  }
  // The extension is judged by the kind of output, so a name that suits a movie is refused for an
  // animation.
  EXPECT_EQ(TrailCompile(0, 1200, dir.file("movie.avi"), kOutputAnimation,
                         [](ScriptedUser& u) { u.ExpectBox("Output format not supported!"); }),
            -1);

  const std::string folder = dir.file("seq");
  std::filesystem::create_directory(folder);
  app->preview.ImageSequencePath = folder + "/SHOT";
  app->makeMovie.IFileType = 0;
  app->makeMovie.IFieldSequence = 1;
  // The path is the start of the file names. 667 ms at 15 frames a second gives 10 frames,
  // numbered from 0, so the last file is SHOT0009.BMP and the completion box names that one.
  ASSERT_EQ(TrailCompile(0, 667, folder + "/SHOT", kOutputImageSequence,
                         [&](ScriptedUser& u) { u.ExpectBox(Completed(10, folder + "/SHOT0009.BMP")); }),
            1);
  EXPECT_TRUE(std::filesystem::exists(folder + "/SHOT0009.BMP"));
}

// Stopping asks one question. Yes turns the frames so far into the movie and counts as success,
// while No gives -1 and leaves the user's file as it was; neither may leave a working file behind.
TEST_F(TrailCompileTest, EscapeKeepsTheFramesSoFarOrLeavesTheOldMovie) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "Yes" : "No");
    const std::string out = dir.file("stopped.avi");
    { std::ofstream(out, std::ios::binary) << "the user's movie"; }
    const int result = TrailCompile(0, 2000, out, kOutputAvi, [&](ScriptedUser& u) {
      u.KeyAtPump(10, VK_ESCAPE);
      u.ExpectBox("Do you want to save output avi file?", keep ? IDYES : IDNO);
      if (keep) {
        u.ExpectBox("Compilation stopped at 00:00:00:09");
        u.ExpectBox(Completed(9, out));
      }
    });
    EXPECT_EQ(result, keep ? 1 : -1);
    EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
    if (keep) {
      if (HavePeers()) {
        // The file holds frames 0 to 9, ten in all, while the boxes speak of 9.
        EXPECT_EQ(Probe(out).substr(Probe(out).rfind(',') + 1), "10");
      }
    } else {
      EXPECT_EQ(FileBytes(out), "the user's movie");
    }
  }
}

// Calls CreateTrailBuffers directly, without a compile, so the sizes the set-up would find are
// filled in by hand. Each buffer takes one allocation here, in the order of the texts, so failing
// number n names buffer n. The buffers made before the failure must be given back and their
// pointers cleared.
TEST_F(TrailCompileTest, RemakingTheBuffersNamesTheOneThatFailed) {
  const char* const texts[] = {"Not enough memory for lpDIBIn!", "Not enough memory for lpDIBOut!",
                               "Not enough memory for lpAlphaIn!", "Not enough memory for lpAlphaOut!"};
  CMakeMovieTrailDlg dlg;
  dlg.OutputWidth = 64;
  dlg.OutputHeight = 48;
  // A row of 64 * 3 = 192 bytes is already a multiple of four, so there is no padding to add.
  dlg.ImageSize = 64 * 3 * 48;
  for (unsigned n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const std::size_t live = memtest::LiveBlocks();
    ScriptedUser user;
    user.ExpectBox(texts[n - 1]);
    memtest::FailNthAllocation(n);
    EXPECT_FALSE(dlg.CreateTrailBuffers());
    memtest::ResetFailures();
    EXPECT_EQ(user.messages().pending(), 0u);
    EXPECT_EQ(memtest::LiveBlocks(), live);
    EXPECT_EQ(dlg.Buffers.dibIn, nullptr);
  }
  ASSERT_TRUE(dlg.CreateTrailBuffers());
  EXPECT_TRUE(std::filesystem::exists(TrailPictureFile()));
  dlg.EndCompile();
  // Ending twice must do no harm: the second call finds the buffers and files already gone.
  dlg.EndCompile();
  EXPECT_FALSE(std::filesystem::exists(TrailMaskFile()));
}

TEST_F(TrailCompileTest, TrailFilesThatCannotBeMadeEndTheSetUp) {
  const std::string real = PrivateTempFolder();
  // The trail files cannot be created in a folder that does not exist. The disk hook reports 2 to
  // the power of 40 bytes free, so that the set-up gets past its space check and reaches them.
  tempfilestest::SetPrivateTempFolder(dir.file("missing"));
  SetFreeDiskBytesHook([](const std::string&) { return std::uint64_t{1} << 40; });
  const std::size_t live = memtest::LiveBlocks();
  EXPECT_EQ(TrailCompile(0, 1000, dir.file("movie.avi"), kOutputAvi,
                         [](ScriptedUser& u) { u.ExpectBox("Fail to create trailing buffer file!"); }),
            -1);
  // Put back before TearDown, which looks into this folder and needs it to exist.
  tempfilestest::SetPrivateTempFolder(real);
  // The set-up ended before the point at which the observer is called.
  EXPECT_FALSE(seen.seen);
  EXPECT_EQ(memtest::LiveBlocks(), live);
  EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
}

// The engine stand-in of the paint test: at its fifth call (frame 5) it paints over the progress
// frame and asks for a paint; at the sixth it looks at what the paint through the pump restored.
CMakeMovieTrailDlg* g_dialog = nullptr;
// The progress picture as the sixth engine call found it; it stays null if that call never came.
QImage g_afterPaint;
short PaintWatchingEffect(WORD c, short code, float p, void* in, void* out, void* m1, void* m2, void* u,
                          const BRL_FILTERS* chain, float fps, LONG time, const BRL_MEM_DISK_PARA* record,
                          const BRL_CALLBACK_PROCS* procs) {
  ++g_calls;
  // The count has been raised already, so 5 is the fifth call, which draws frame 4 counted from 0.
  if (g_dialog != nullptr && g_calls == 5) {
    QImage* image = g_dialog->BackingImage();
    // The red covers all the points checked at the end of the test, so one that was not redrawn
    // would still be red.
    for (int y = 195; y < 230; ++y) {
      for (int x = 35; x < 271; ++x) image->setPixel(x, y, qRgb(255, 0, 0));
    }
    // This only marks the window for painting. The redraw happens when messages are pumped before
    // the next frame's engine call.
    g_dialog->Invalidate(FALSE);
  }
  // copy() makes an image of its own, because the dialog goes on drawing into its backing image.
  if (g_dialog != nullptr && g_calls == 6) g_afterPaint = g_dialog->BackingImage()->copy();
  return EFFECTSHELLX(c, code, p, in, out, m1, m2, u, chain, fps, time, record, procs);
}

TEST_F(TrailCompileTest, APaintDuringTheFramesRedrawsTheFrameAndTheBlueBar) {
  const std::string still = SolidPicture(dir, "s.bmp", 1, 2, 3);
  TimelineEvent* clip = AddTestClip(doc.eventList, 1, 0, 5000, still.c_str());
  ASSERT_NE(clip, nullptr);
  clip->filterList = rendertest::Effect(1207);
  // The observer is given a const dialog, but the hook has to paint on it, so the const is cast
  // away. This replaces the fixture's observer, so seen is not filled in this test.
  CMakeMovieTrailDlg::SetBeginObserver([](const CMakeMovieTrailDlg& d) { g_dialog = const_cast<CMakeMovieTrailDlg*>(&d); });
  SetTrailEngineCalls(PaintWatchingEffect, nullptr);
  g_calls = 0;
  g_afterPaint = QImage();
  const std::string out = dir.file("paint.avi");
  ASSERT_EQ(TrailCompile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }), 1);
  // The dialog was destroyed when TrailCompile returned, so the pointer must not outlast it.
  g_dialog = nullptr;
  ASSERT_FALSE(g_afterPaint.isNull());
  const auto at = [](int x, int y) { return PixelToColor(g_afterPaint.pixel(x, y)); };
  EXPECT_EQ(at(40, 200), RGB(255, 255, 255)) << "the frame's raised edge";
  EXPECT_EQ(at(44, 210), RGB(64, 64, 64)) << "its sunken edge";
  // Frame 4 of 15 was in progress: 266 ms of 1000, 26 %, 57 pixels of blue.
  EXPECT_EQ(at(45, 218), RGB(0, 0, 255));
  // The bar starts at 45, so its 57 blue pixels end at 45 + 56 = 101.
  EXPECT_EQ(at(45 + 56, 218), RGB(0, 0, 255));
  EXPECT_EQ(at(45 + 58, 218), RGB(255, 255, 255));
}

}  // namespace

// The normal compile stops at low free memory after a frame; this one renders on, and its optimized
// palette's pass gives the working buffers back and makes them again (the trail starting afresh).
TEST_F(TrailCompileTest, LowFreeMemoryDoesNotStopTheFrames) {
  Stills();
  SetCompileFreeMemory([] { return DWORD{2000000}; });
  for (WORD bits : {24, 83}) {
    SCOPED_TRACE(bits);
    app->makeMovie.VBitsPerPixel = bits;
    const std::string out = dir.file("low.avi");
    const std::size_t live = memtest::LiveBlocks();
    ASSERT_EQ(TrailCompile(0, 1200, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(18, out)); }), 1);
    // Working buffers that were given back and made again must not add up: as many blocks are live
    // after the compile as before it.
    EXPECT_EQ(memtest::LiveBlocks(), live);
    if (HavePeers()) {
      EXPECT_EQ(Probe(out).substr(Probe(out).rfind(',') + 1), "18");
    }
  }
}

// Every compressor's movie of this dialog, as ffprobe and ffmpeg read it: codec, size, rate,
// frame count, the key frames every VKeyFrame frames and the stills' colours.
TEST_F(TrailCompileTest, PeersReadEveryCompressorsMovie) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  Stills();
  struct Case {
    DWORD code;
    const char* probe;
    const char* keys;  // K for a key frame, in frame order
    // The largest difference allowed in a colour byte: none for the uncompressed movie, more for
    // the lossy codecs.
    int tolerance;
  };
  const Case cases[] = {
      {0, "rawvideo,64,48,15/1,18", "KKKKKKKKKKKKKKKKKK", 0},
      {mmioFOURCC('M', 'J', 'P', 'G'), "mjpeg,64,48,15/1,18", "KKKKKKKKKKKKKKKKKK", 12},
      {mmioFOURCC('M', 'S', 'V', 'C'), "msvideo1,64,48,15/1,18", "K...K...K...K...K.", 16},
      {mmioFOURCC('c', 'v', 'i', 'd'), "cinepak,64,48,15/1,18", "K...K...K...K...K.", 24},
  };
  // An interval of 4 puts key frames at 0, 4, 8, 12 and 16, which leaves two frames in the last
  // group. The raw and MJPG movies report each packet as a key frame all the same.
  app->makeMovie.VKeyFrame = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    app->makeMovie.VCompressionType = c.code;
    const std::string out = dir.file("peer.avi");
    ASSERT_EQ(TrailCompile(0, 1200, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(18, out)); }), 1);
    EXPECT_EQ(Probe(out), c.probe);
    std::string keys;
    const std::string lines = RunStdout("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" +
                                        out + "'");
    // There is one line for each packet, and K as its first character marks a key frame. The break
    // ends the loop when the last line has no line feed.
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      keys += lines[at] == 'K' ? 'K' : '.';
      if (end == std::string::npos) break;
      at = end + 1;
    }
    EXPECT_EQ(keys, c.keys);
    const std::string decoded = DecodeRgb(out);
    ASSERT_EQ(decoded.size(), 18u * 64 * 48 * 3);
    const BYTE colours[3][3] = {{200, 30, 40}, {10, 220, 90}, {250, 250, 5}};
    int worst = 0;
    for (std::size_t k = 0; k < 18; ++k) {
      const BYTE* colour = colours[CompileFrameTime(0, 15, static_cast<LONG>(k)) / 400];
      for (std::size_t p = 0; p < 64 * 48; p += 13) {
        for (int i = 0; i < 3; ++i) {
          // The cast to BYTE comes first because a plain char can be negative: a colour of 250
          // would be read as -6.
          worst = std::max(worst, std::abs(int(BYTE(decoded[(k * 64 * 48 + p) * 3 + i])) - int(colour[i])));
        }
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

namespace {

// A compressor of the test's own with a 56-byte output format: the movie's video format is that
// format byte for byte, and each frame chunk is the packet the compressor made for that frame.
TEST_F(TrailCompileTest, ACompressorsOwnFormatAndPacketsReachTheMovieIntact) {
  Stills();
  const DWORD code = mmioFOURCC('t', 's', 't', '5');
  struct Case {
    const char* what;
    DWORD headerSize;
    DWORD coloursUsed;
  };
  // All three describe the same 56 bytes: a header of 56, a header of 40 with four colours of 4
  // bytes, and a header of 40 with 16 bytes it does not mention. The last one can be copied whole
  // only by the size the compressor reports.
  const Case cases[] = {
      {"a header counting its 16 bytes of codec data", 56, 0},
      {"a header with four colours", 40, 4},
      {"16 bytes of codec data the header does not count", 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The callbacks take this lock before they touch made or packets, so they may run on several
    // threads. The checks read both without it because the compile is over by then.
    std::mutex lock;
    std::string made;
    std::map<LONG, std::string> packets;
    vcmtest::TestCompressor tc;
    tc.formatSize = 56;
    tc.makeFormat = [&](const BITMAPINFOHEADER& in, BYTE* format) {
      BITMAPINFOHEADER h;
      h.biSize = c.headerSize;
      h.biWidth = in.biWidth;
      // The height of a bitmap header is negative for a picture stored from the top down; the
      // compressed format always gets a positive one.
      h.biHeight = std::abs(in.biHeight);
      h.biPlanes = 1;
      h.biBitCount = 24;
      h.biCompression = code;
      h.biClrUsed = c.coloursUsed;
      std::memcpy(format, &h, 40);
      // The 16 bytes after the header run from 0xC8 to 0xD7, all different, so a shifted or cut
      // copy cannot match.
      for (int i = 40; i < 56; ++i) format[i] = static_cast<BYTE>(0xA0 + i);
      std::lock_guard<std::mutex> g(lock);
      made.assign(reinterpret_cast<const char*>(format), 56);
    };
    tc.compress = [&](LONG frame, const BITMAPINFOHEADER& in, const BYTE* bits, bool key) {
      // Odd and even sizes, the frame's number, its key flag and its first pixel.
      std::vector<BYTE> p = {'p', static_cast<BYTE>(frame), static_cast<BYTE>(key ? 'K' : 'D'), bits[0], bits[1], bits[2]};
      // The packets are 6, 7 and 8 bytes long in turn, so the odd ones also check that a pad byte
      // in the file does not become part of the frame.
      p.resize(6 + static_cast<std::size_t>(frame % 3), static_cast<BYTE>(in.biWidth));
      std::lock_guard<std::mutex> g(lock);
      // Stored under the frame's number, so the comparison does not depend on the order of the
      // calls, and a frame compressed again replaces its earlier packet.
      packets[frame].assign(p.begin(), p.end());
      return p;
    };
    vcmtest::RegisterTestCompressor(code, tc);
    app->makeMovie.VCompressionType = code;
    const std::string out = dir.file("own.avi");
    const int result = TrailCompile(0, 1200, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(18, out)); });
    // Removed before the first check that can leave the test, because the callbacks refer to
    // variables of this turn of the loop.
    vcmtest::RemoveTestCompressor(code);
    ASSERT_EQ(result, 1);
    const AviVideoChunks movie = ReadAviVideoChunks(out);
    EXPECT_EQ(movie.format.size(), 56u);
    EXPECT_EQ(movie.format, made);
    ASSERT_EQ(movie.frames.size(), 18u);
    ASSERT_EQ(packets.size(), 18u);
    for (LONG k = 0; k < 18; ++k) EXPECT_EQ(movie.frames[static_cast<std::size_t>(k)], packets[k]) << "frame " << k;
    // The third byte is the key flag the compressor was given: a movie has to begin with a key
    // frame.
    EXPECT_EQ(packets[0][2], 'K');
  }
  EXPECT_EQ(vcmtest::LiveCompressors(), 0u);
}

}  // namespace
