/*
 * Runs whole compiles through the shared compile fixture with the file outputs installed, then
 * judges them by what is on disk: image sequences, FLC animations and WAV files. A test sets the
 * format fields of the application's movie settings, fills the timeline if it needs clips, and
 * calls Compile with a time range, a target path, an output kind and a script of the user's keys
 * and expected message boxes. Expected pixels come either from the stub renderer, which records
 * the times it was asked for, or from solid stills drawn by the timeline renderer. Results are
 * read back with the project's own readers and, where the tools are installed, with outside ones.
 * Success, cancellation and failure are told apart by the return value, the boxes shown and the
 * files left behind.
 */
#include "output/file_outputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/flic_reader.h"
#include "output/audio_mix.h"
#include "tests/output/audio_fixtures.h"
#include "tests/model/event_chain_check.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/fx/effects.h"
#include "tests/render/render_fixtures.h"
#include "platform/win/global_memory.h"
#include "tests/output/compile_fixture.h"
#include "tests/platform/vfw/vfw_fixtures.h"

using namespace compiletest;

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rows of a picture file from the top, as red, green, blue.
std::vector<BYTE> TopDownRgb(const std::string& path, LONG* width, LONG* height) {
  const IMGHANDLE image = ImgLoad(path);
  EXPECT_GE(image, 0) << path;
  if (image < 0) return {};
  // Promotion to 24 bits lets one loop below read pictures of different depths, such as the 8-bit
  // BMP of the sequence tests.
  ImgPromoteTo24(image);
  WORD bits = 0;
  const HGLOBAL dib = ImgGetDib(image, width, height, &bits);
  ImgFree(image);
  std::vector<BYTE> rgb;
  {
    // The guard sits in a block of its own so that the memory is unlocked before GlobalFree
    // releases it.
    GlobalLockGuard lock(dib);
    const auto* rows = lock.as<BYTE>() + 40;
    // DIB rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes of pixels and
    // takes a stride of 32, while a width of 32 needs 96 and gets no padding.
    const std::size_t stride = (static_cast<std::size_t>(*width) * 3 + 3) / 4 * 4;
    for (LONG y = 0; y < *height; ++y) {
      // The DIB stores its bottom row first and each pixel as blue, green, red. With a height of
      // 16, output row 0 is read from stored row 15, and the three pushes below reverse the byte
      // order.
      const BYTE* row = rows + static_cast<std::size_t>(*height - 1 - y) * stride;
      for (LONG x = 0; x < *width; ++x) {
        rgb.push_back(row[3 * x + 2]);
        rgb.push_back(row[3 * x + 1]);
        rgb.push_back(row[3 * x]);
      }
    }
  }
  GlobalFree(dib);
  return rgb;
}

class FileOutputsTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    SetCompileOutputs(WithFileOutputs(CompileOutputs{}));
  }
  // Names that begin with a dot in the test folder count as temporary files of an unfinished
  // output. Tests expect none after a success, an ESC or an error.
  std::vector<std::string> Leftovers() { return FilesStartingWith(dir.path(), "."); }
  // Three solid colours over 0..2100 ms through the real renderer (few colours: the optimized
  // palette holds them exactly).
  void StillTimeline() {
    SetCompileRenderer(TimelineRenderer());
    for (int i = 0; i < 3; ++i) {
      const std::string still = SolidPicture(dir, "still" + std::to_string(i) + ".bmp", kColours[i][0],
                                             kColours[i][1], kColours[i][2]);
      // Still i covers 700 i to 700 (i + 1) ms, so dividing a frame time by 700 gives its index in
      // kColours; AnimationPlaysInBothReaders relies on that.
      ASSERT_NE(AddTestClip(doc.eventList, 1, i * 700, (i + 1) * 700, still.c_str()), nullptr);
    }
  }
  static constexpr BYTE kColours[3][3] = {{200, 30, 40}, {10, 220, 90}, {250, 250, 5}};
};

// The number is padded to at least four digits and grows beyond that instead of being cut, so
// 12345 keeps five. A type without a known extension, such as 9, yields a bare name. The prefix of
// 125 characters must come through whole.
TEST(ImageSequenceNamingTest, NamesAndSaveCodes) {
  EXPECT_EQ(ImageSequenceName("/seq/SHOT", 0, 5), "/seq/SHOT0000.JPG");
  EXPECT_EQ(ImageSequenceName("/seq/SHOT", 12345, 0), "/seq/SHOT12345.BMP");
  EXPECT_EQ(ImageSequenceName("/a/P", 7, 6), "/a/P0007.PCT");
  EXPECT_EQ(ImageSequenceName("/a/P", 7, 9), "/a/P0007");
  const std::string longPrefix = "/" + std::string(120, 'd') + "/PRE";
  EXPECT_EQ(ImageSequenceName(longPrefix, 3, 3), longPrefix + "0003.TGA");
  struct Case {
    WORD type, compression;
    int code;
  };
  // Types 0 and 4 have separate codes for compression 0 and 1, and type 0 with a compression of 2
  // yields -1. A -1 does not by itself stop an output: types 3 and 5 give it here, yet TGA and JPG
  // sequences are written in the gm test below.
  for (const Case& c : {Case{0, 0, kImgSaveBmpPlain}, Case{0, 1, kImgSaveBmpCompressed}, Case{0, 2, -1},
                        Case{4, 0, kImgSaveTifPlain}, Case{4, 1, kImgSaveTifCompressed}, Case{5, 0, -1},
                        Case{1, 1, -1}, Case{3, 0, -1}}) {
    EXPECT_EQ(ImageSaveCode(c.type, c.compression), c.code) << c.type << "/" << c.compression;
  }
}

// Modes 1 and 2 weave two rendered frames into one full-height file, so 20 frames give 10 files.
// Modes 3 and 4 write one field per file, so 20 frames give 20 files of half the height, 8 lines
// instead of 16.
TEST_F(FileOutputsTest, ImageSequenceFieldModes) {
  struct Case {
    WORD mode;
    LONG end;  // 20 frames: at 15 fps, or at 30 in the field modes
    int files;
    LONG height;
  };
  app->makeMovie.VFramesPerSec = 15.0f;
  app->makeMovie.IResWidth = 32;
  app->makeMovie.IResHeight = 16;
  app->makeMovie.IFileType = 0;
  // The ranges are chosen to give 20 frames after rounding: 1333 ms at 15 fps is 19.995 frames,
  // and 667 ms at 30 fps is 20.01.
  for (const Case& c : {Case{0, 1333, 20, 16}, Case{1, 667, 10, 16}, Case{2, 667, 10, 16}, Case{3, 667, 20, 8},
                        Case{4, 667, 20, 8}}) {
    SCOPED_TRACE(c.mode);
    const std::string folder = dir.file("mode" + std::to_string(c.mode));
    std::filesystem::create_directory(folder);
    app->makeMovie.IFieldSequence = c.mode;
    app->preview.ImageSequencePath = folder + "/SHOT";
    // A fresh stub for each mode makes times[0] and times[1] belong to this compile's first two
    // frames.
    stub = StubRenderer{};
    // Numbering starts at 0, so 20 files end with SHOT0019.BMP, the name the completion box must
    // show.
    const std::string last = ImageSequenceName(folder + "/SHOT", static_cast<unsigned long>(c.files - 1), 0);
    ASSERT_EQ(Compile(0, c.end, folder + "/SHOT", kOutputImageSequence,
                      [&](ScriptedUser& u) { u.ExpectBox(Completed(c.files, last)); }),
              1);
    // Counting the whole folder, dot files included, also catches surplus pictures and temporary
    // files, which a check of the expected names would miss.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
              c.files);
    LONG w = 0, h = 0;
    const std::vector<BYTE> file0 = TopDownRgb(ImageSequenceName(folder + "/SHOT", 0, 0), &w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, c.height);
    ASSERT_GE(stub.times.size(), 2u);
    // In the pair modes the first field's lines come from frame 0, the others from frame 1.
    for (LONG y = 0; y < h && !file0.empty(); ++y) {
      LONG t = stub.times[0];
      if (c.mode == 1) t = stub.times[y % 2];
      if (c.mode == 2) t = stub.times[1 - y % 2];
      const LONG sourceLine = c.mode == 3 ? 2 * y : c.mode == 4 ? 2 * y + 1 : y;
      BYTE rgb[3];
      PixelAt(t, 5, sourceLine, rgb);
      ASSERT_EQ(std::memcmp(&file0[(y * w + 5) * 3], rgb, 3), 0) << "line " << y;
    }
  }
}

// Each frame tells the renderer its field: the mode, the field to read from field-based sources,
// and the source time, which both fields of a pair share.
TEST_F(FileOutputsTest, ImageSequenceFieldsReachTheRenderer) {
  struct Case {
    WORD mode;
    SHORT parities[4];
    bool paired;  // frames 1 and 3 take the source times of frames 0 and 2
  };
  app->makeMovie.VFramesPerSec = 15.0f;
  app->makeMovie.IResWidth = 16;
  app->makeMovie.IResHeight = 8;
  app->makeMovie.IFileType = 0;
  // Modes 1 to 3 ask for parity 1 first and mode 4 for parity 0 first. Modes 1 and 2 get the same
  // parities, so what tells them apart for the renderer is the mode itself, passed as select.
  for (const Case& c : {Case{0, {0, 0, 0, 0}, false}, Case{1, {1, 0, 1, 0}, true}, Case{2, {1, 0, 1, 0}, true},
                        Case{3, {1, 0, 1, 0}, true}, Case{4, {0, 1, 0, 1}, true}}) {
    SCOPED_TRACE(c.mode);
    const std::string folder = dir.file("fields" + std::to_string(c.mode));
    std::filesystem::create_directory(folder);
    app->makeMovie.IFieldSequence = c.mode;
    app->preview.ImageSequencePath = folder + "/F";
    stub = StubRenderer{};
    ASSERT_EQ(Compile(0, 300, folder + "/F", kOutputImageSequence,
                      [&](ScriptedUser& u) { u.messages().ExpectAny(IDOK); }),
              1);
    ASSERT_GE(stub.fields.size(), 4u);
    const std::size_t first = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const StubRenderer::Field& f = stub.fields[first + i];
      EXPECT_EQ(f.select, c.mode == 0 ? 0 : static_cast<SHORT>(c.mode)) << "frame " << i;
      EXPECT_EQ(f.parity, c.parities[i]) << "frame " << i;
      const LONG own = stub.times[first + i];
      // In a paired mode, frame 1 is expected to carry the time of frame 0 and frame 3 that of
      // frame 2, although the renderer was called with a different time of its own for each.
      const LONG expected = c.paired && i % 2 == 1 ? stub.times[first + i - 1] : own;
      EXPECT_EQ(f.sourceTime, expected) << "frame " << i;
    }
  }
}

// What the effects log once (an unknown effect here) is logged again by the next compile.
TEST_F(FileOutputsTest, EachCompileLogsAnEffectProblemOnce) {
  std::vector<std::string> lines;
  // The hook's lambda has no captures, and a static local can be named without one, so this
  // pointer is its way to the test's vector.
  static std::vector<std::string>* captured = nullptr;
  captured = &lines;
  SetEffectLogHook([](const char* text, WORD) {
    if (captured != nullptr) captured->push_back(text);
  });
  SetCompileRenderer(TimelineRenderer());
  const std::string still = SolidPicture(dir, "s.bmp", 10, 20, 30);
  TimelineEvent* clip = AddTestClip(doc.eventList, 1, 0, 2000, still.c_str());
  ASSERT_NE(clip, nullptr);
  clip->filterList = rendertest::Effect(1999);
  app->makeMovie.IFieldSequence = 0;
  app->makeMovie.IFileType = 0;
  // The range of 1000 ms renders many frames with the faulty effect, yet each run may add just one
  // line. The vector is not cleared between runs, so the expected count equals the run number: 1,
  // then 2.
  for (int run = 1; run <= 2; ++run) {
    const std::string folder = dir.file("run" + std::to_string(run));
    std::filesystem::create_directory(folder);
    app->preview.ImageSequencePath = folder + "/F";
    ASSERT_EQ(Compile(0, 1000, folder + "/F", kOutputImageSequence,
                      [&](ScriptedUser& u) { u.messages().ExpectAny(IDOK); }),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unknown effect code 1999"), run) << "after compile " << run;
  }
  // The hook is removed and the pointer cleared before the vector it leads to goes out of scope.
  SetEffectLogHook(nullptr);
  captured = nullptr;
}

// Unlike an animation, a sequence has no single file to complete or discard: pictures written
// before an ESC stay. At 15 frames a second, 400 ms makes frames 0 to 5, and ESC at the fifth pump
// leaves SHOT0000 to SHOT0004. The result is -1 for the ESC as well as for the folder that does
// not exist, but only the latter shows a box.
TEST_F(FileOutputsTest, ImageSequenceFailuresKeepTheFilesSoFar) {
  app->makeMovie.IFieldSequence = 0;
  app->makeMovie.IFileType = 0;
  const std::string folder = dir.file("seq");
  std::filesystem::create_directory(folder);
  app->preview.ImageSequencePath = folder + "/SHOT";
  { std::ofstream(folder + "/SHOT0003.BMP") << "old"; }
  ASSERT_EQ(Compile(0, 400, folder + "/SHOT", kOutputImageSequence, [&](ScriptedUser& u) { u.KeyAtPump(5, VK_ESCAPE); }),
            -1);
  EXPECT_TRUE(std::filesystem::exists(folder + "/SHOT0004.BMP"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/SHOT0005.BMP"));
  EXPECT_NE(FileBytes(folder + "/SHOT0003.BMP"), "old") << "an existing file of a new name is replaced";
  app->preview.ImageSequencePath = dir.file("missing/SHOT");
  EXPECT_EQ(Compile(0, 400, dir.file("missing/SHOT"), kOutputImageSequence,
                    [](ScriptedUser& u) {
                      u.ExpectBox("Failed to save Image file! Make sure the drive you select is accessible.");
                    }),
            -1);
}

TEST_F(FileOutputsTest, AnimationPlaysInBothReaders) {
  StillTimeline();
  app->makeMovie.FResWidth = 64;
  app->makeMovie.FResHeight = 48;
  const std::string out = dir.file("MOVIE.FLC");
  ASSERT_EQ(Compile(0, 2000, out, kOutputAnimation, [&](ScriptedUser& u) { u.ExpectBox(Completed(30, out)); }), 1);
  FlicReader reader;
  ASSERT_EQ(FlicOpen(&reader, out.c_str()), 0);
  EXPECT_EQ(reader.header.frames, 30);
  // The header's speed is the frame time in whole milliseconds: 1000 / 15 is 66.67, cut to 66.
  EXPECT_EQ(reader.header.speed, 66u);
  EXPECT_EQ(reader.header.width, 64);
  // The header checks above run everywhere; decoding the pixels depends on outside tools being
  // present. The decoder is expected to give 31 pictures for 30 frames because it also returns the
  // ring frame that leads back to the start.
  if (HavePeers()) {
    std::string errors;
    const std::string decoded = DecodeRgb(out, &errors);
    ASSERT_EQ(decoded.size(), 31u * 64 * 48 * 3) << errors;
    // Every frame (and the ring frame, which repeats the first) in its colour.
    for (std::size_t k = 0; k < 31; ++k) {
      // Frame 11 lies at about 733 ms, and 733 / 700 picks the second colour. Index 30 is the ring
      // frame and is compared with the first colour. The frames are solid, so one pixel is enough:
      // offset 1000 is row 15, column 40 of a 64-pixel row.
      const BYTE* c = kColours[k == 30 ? 0 : CompileFrameTime(0, 15, static_cast<LONG>(k)) / 700];
      const char* px = decoded.data() + (k * 64 * 48 + 1000) * 3;
      EXPECT_TRUE(BYTE(px[0]) == c[0] && BYTE(px[1]) == c[1] && BYTE(px[2]) == c[2]) << "frame " << k;
    }
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FileOutputsTest, AnimationExtensionsAndLimits) {
  StillTimeline();
  std::filesystem::create_directory(dir.file("my.dir"));
  for (const char* name : {"movie.avi", "my.dir/movie"}) {
    EXPECT_EQ(Compile(0, 200, dir.file(name), kOutputAnimation,
                      [](ScriptedUser& u) { u.ExpectBox("Output format not supported!"); }),
              -1)
        << name;
  }
  const std::string dotted = dir.file("my.dir/movie.flc");
  EXPECT_EQ(Compile(0, 200, dotted, kOutputAnimation, [&](ScriptedUser& u) { u.ExpectBox(Completed(3, dotted)); }), 1);
  // 65536 frames at 15 fps are refused before anything is made.
  EXPECT_EQ(Compile(0, 4369034, dir.file("long.flc"), kOutputAnimation,
                    [](ScriptedUser& u) { u.ExpectBox("An FLI/FLC animation holds at most 65535 frames!"); }),
            -1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("long.flc")));
  EXPECT_TRUE(Leftovers().empty());
}

// What ESC leaves depends on whether the target existed. With no earlier file, the frames so far
// are closed into a playable animation; with one, the user's file must keep its exact bytes. Both
// runs return -1, so the difference shows only on disk.
TEST_F(FileOutputsTest, EscapeDuringAnAnimation) {
  StillTimeline();
  const std::string out = dir.file("stop.flc");
  EXPECT_EQ(Compile(0, 2000, out, kOutputAnimation, [](ScriptedUser& u) { u.KeyAtPump(10, VK_ESCAPE); }), -1);
  FlicReader reader;
  ASSERT_EQ(FlicOpen(&reader, out.c_str()), 0) << "a closed animation of the frames so far";
  EXPECT_GT(reader.header.frames, 1);
  EXPECT_LT(reader.header.frames, 30);
  // The reader lets go of the file before the same path is overwritten for the second half of the
  // test.
  FlicClose(&reader);
  { std::ofstream(out, std::ios::binary) << "the user's animation"; }
  EXPECT_EQ(Compile(0, 2000, out, kOutputAnimation, [](ScriptedUser& u) { u.KeyAtPump(10, VK_ESCAPE); }), -1);
  EXPECT_EQ(FileBytes(out), "the user's animation");
  EXPECT_TRUE(Leftovers().empty());
}

// ESC during a WAV output ends the compile as a success with a complete file of what was mixed.
TEST_F(FileOutputsTest, EscapeDuringAWavOutputKeepsAWholeFile) {
  AddAudioClip(doc.eventList, 2, 0, 4000,
               WriteTestWav(dir, "dc.wav", 11025, 8, 1, std::vector<int>(11025 * 4, 200)), 0, 4000);
  app->makeMovie.ABitsPerSample = 8;
  app->makeMovie.AChannels = 1;
  app->makeMovie.ASamplePerSec = 11025;
  const std::string out = dir.file("stopped.wav");
  ASSERT_EQ(Compile(0, 4000, out, kOutputWav, [](ScriptedUser& u) { u.KeyAtPump(5, VK_ESCAPE); }), 1);
  const std::string bytes = FileBytes(out);
  ASSERT_GT(bytes.size(), 44u);
  // Reads a little-endian 32-bit number from the header; the bytes 10 02 00 00 give 528. Each char
  // goes through BYTE first because a signed char of C8 would otherwise widen to FFFFFFC8 and
  // spoil the upper bytes.
  const auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<BYTE>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<BYTE>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<BYTE>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<BYTE>(bytes[at + 3])) << 24;
  };
  // The RIFF size at offset 4 leaves out the 8 bytes before its own content, and the data size at
  // offset 40 leaves out the 44-byte header. Both must match the shortened file, which shows that
  // the header was brought up to date after the ESC.
  EXPECT_EQ(le32(4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(le32(40), bytes.size() - 44);
  EXPECT_LT(bytes.size() - 44, AudioRangeBytes(8, 1, 11025, doc.timeBase, 0, 4000)) << "stopped early";
  // C8 is 200, the value of each sample in the source clip. Output and clip share rate, depth and
  // channel count, so the samples must arrive unchanged.
  EXPECT_EQ(bytes.substr(44), std::string(bytes.size() - 44, '\xC8')) << "the clip's samples";
  EXPECT_TRUE(Leftovers().empty());
}

// With no clips on the timeline the output still has its full length: one second at 22050 Hz with
// two 16-bit channels is nominally 88200 bytes after the header.
TEST_F(FileOutputsTest, WavOutput) {
  app->makeMovie.ABitsPerSample = 16;
  app->makeMovie.AChannels = 2;
  app->makeMovie.ASamplePerSec = 22050;
  const std::string out = dir.file("sound.wav");
  ASSERT_EQ(Compile(0, 1000, out, kOutputWav), 1) << "no completion box";
  const std::string bytes = FileBytes(out);
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.size(), 44u + AudioRangeBytes(16, 2, 22050, doc.timeBase, 0, 1000)) << "a second of silence";
  EXPECT_EQ(Compile(0, 1000, dir.file("missing/sound.wav"), kOutputWav,
                    [](ScriptedUser& u) {
                      u.ExpectBox("Error create WAV file! Make sure the drive you select is accessible.",
                                  IDOK);
                    }),
            -1);
  EXPECT_TRUE(Leftovers().empty());
}

// Another reader's view of the files: soxi's header figures of each WAV format, gm's pixels of each
// picture type of an image sequence.
TEST_F(FileOutputsTest, WavFormatsAsSoxiReadsThem) {
  SKIP_WITHOUT("soxi");
  struct Case {
    WORD bits, channels;
    DWORD rate;
  };
  for (const Case& c : {Case{8, 1, 11025}, Case{16, 2, 22050}, Case{16, 1, 44100}}) {
    SCOPED_TRACE(c.rate);
    app->makeMovie.ABitsPerSample = c.bits;
    app->makeMovie.AChannels = c.channels;
    app->makeMovie.ASamplePerSec = c.rate;
    const std::string out = dir.file("f" + std::to_string(c.rate) + ".wav");
    ASSERT_EQ(Compile(0, 1500, out, kOutputWav), 1);
    const std::string q = "'" + out + "'";
    EXPECT_EQ(std::stol(RunStdout("soxi -r " + q)), static_cast<long>(c.rate));
    EXPECT_EQ(std::stol(RunStdout("soxi -c " + q)), c.channels);
    EXPECT_EQ(std::stol(RunStdout("soxi -b " + q)), c.bits);
    // soxi counts samples per channel, so the byte count is divided by the size of one sample
    // across the channels: 2 * 2 = 4 bytes for 16-bit stereo, 2 for 16-bit mono.
    EXPECT_EQ(std::stoul(RunStdout("soxi -s " + q)),
              AudioRangeBytes(c.bits, c.channels, c.rate, doc.timeBase, 0, 1500) / (c.bits / 8u * c.channels));
  }
}

TEST_F(FileOutputsTest, ImageSequencePixelsAsGmReadsThem) {
  SKIP_WITHOUT("gm");
  struct Case {
    WORD type, bits, compression;
    const char* extension;
    int tolerance;  // JPEG loses a little
  };
  app->makeMovie.IResWidth = 32;
  app->makeMovie.IResHeight = 16;
  app->makeMovie.IFieldSequence = 0;
  // A tolerance of 0 asks for the rendered pixels exactly and 12 allows for JPEG loss. The -1
  // marks the 8-bit case, whose colours are reduced and can no longer be compared with the
  // renderer's.
  for (const Case& c : {Case{kImageBmp, 24, 0, "BMP", 0}, Case{kImageTif, 24, 0, "TIF", 0},
                        Case{kImageTif, 24, 1, "TIF", 0}, Case{kImagePcx, 24, 0, "PCX", 0},
                        Case{kImageTga, 24, 0, "TGA", 0}, Case{kImageJpg, 24, 0, "JPG", 12},
                        Case{kImageBmp, 8, 1, "BMP", -1}}) {
    SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(c.bits) + "/" + std::to_string(c.compression));
    app->makeMovie.IFileType = c.type;
    app->makeMovie.IBitsPerPixel = c.bits;
    app->makeMovie.ICompression = c.compression;
    // The name joins type, depth and compression, which keeps the two TIF cases apart. The last
    // case becomes gm0_81, and the run-length check at the end of the test opens that folder by
    // its literal name, so the two must change together.
    const std::string folder = dir.file("gm" + std::to_string(c.type) + "_" + std::to_string(c.bits) +
                                        std::to_string(c.compression));
    std::filesystem::create_directory(folder);
    app->preview.ImageSequencePath = folder + "/PIC";
    stub = StubRenderer{};
    const std::string last = ImageSequenceName(folder + "/PIC", 2, c.type);
    ASSERT_EQ(Compile(0, 200, folder + "/PIC", kOutputImageSequence,
                      [&](ScriptedUser& u) { u.ExpectBox(Completed(3, last)); }),
              1);
    ASSERT_EQ(last.substr(last.size() - 3), c.extension);
    // The middle one of the three files is compared, and it belongs to the second rendered frame,
    // hence times[1] below.
    const std::string file1 = ImageSequenceName(folder + "/PIC", 1, c.type);
    const std::string peer = RunStdout("gm convert '" + file1 + "' -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(peer.size(), 32u * 16 * 3) << "gm could not read " << file1;
    std::vector<BYTE> expected;
    if (c.tolerance < 0) {
      // A reduced picture: both readers find the same pixels.
      LONG w = 0, h = 0;
      expected = TopDownRgb(file1, &w, &h);
    } else {
      ASSERT_GE(stub.times.size(), 2u);
      for (LONG y = 0; y < 16; ++y) {
        for (LONG x = 0; x < 32; ++x) {
          BYTE rgb[3];
          PixelAt(stub.times[1], x, y, rgb);
          expected.insert(expected.end(), rgb, rgb + 3);
        }
      }
    }
    ASSERT_EQ(expected.size(), peer.size());
    int worst = 0;
    for (std::size_t i = 0; i < peer.size(); ++i) {
      worst = std::max(worst, std::abs(int(BYTE(peer[i])) - int(expected[i])));
    }
    // The marker -1 is raised to 0 here: for the reduced picture both readers must agree on each
    // byte.
    EXPECT_LE(worst, std::max(c.tolerance, 0));
  }
  if (HaveTool("gm")) {
    // The 8-bit BMP is stored run-length coded.
    const std::string rle = ImageSequenceName(dir.file("gm0_81") + "/PIC", 0, kImageBmp);
    const std::string bytes = FileBytes(rle);
    // In a BMP the bit count is at offset 28 and the four-byte compression field at 30 to 33, so
    // 34 bytes are needed to hold both.
    ASSERT_GE(bytes.size(), 34u);
    EXPECT_EQ(bytes[28], 8) << "bits per pixel";
    EXPECT_EQ(bytes[30], 1) << "BI_RLE8";
  }
}

// A full disk: the WAV output fails with its text and leaves neither a partial file nor a temporary
// one. (The animation's pass scales its preview on Qt's worker threads, which a forked child lacks,
// so it is not run under the file-size limit.)
TEST_F(FileOutputsTest, AFullDiskFailsTheOutputAndLeavesNothing) {
  StillTimeline();
  app->makeMovie.ABitsPerSample = 16;
  app->makeMovie.AChannels = 2;
  app->makeMovie.ASamplePerSec = 44100;
  struct Case {
    WORD kind;
    const char* name;
    const char* text;
  };
  // Each kind reports the failed write with a text of its own. Two seconds of 16-bit stereo at
  // 44100 Hz come to about 352800 bytes, far above the limit of 20000 set below.
  for (const Case& c : {Case{kOutputWav, "full.wav", "Error writing frames!"},
                        Case{kOutputAnimation, "full.flc", "Error writing frames. You may have run out of disk space!"}}) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.file(c.name);
    // A new process: the animation's palette step uses Qt's worker threads, which a fork lacks.
    EXPECT_TRUE(InFreshProcessWithFileLimit(20000, [&] {
      const int result = Compile(0, 2000, out, c.kind, [&](ScriptedUser& u) { u.ExpectBox(c.text); });
      // The checks are folded into one value because they run in another process, whose boxes
      // vector is not this one's. Exactly one box is required, so a second message after the first
      // failure would count as an error.
      return result == -1 && boxes.size() == 1 && !std::filesystem::exists(out) && Leftovers().empty();
    }));
    // The folder is shared by both processes, so looking again from here also covers what the
    // child may have left when it ended.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(Leftovers().empty());
  }
}

}  // namespace
