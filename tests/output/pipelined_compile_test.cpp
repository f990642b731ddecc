// The pipelined compile (frame k written beside the render of frame k + 1) against the compile
// that does one thing after the other: the same file and the same messages, for real jobs through
// the timeline's renderer and for every way the frames can end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/event_store.h"
#include "model/test_doc.h"
#include "output/normal_compile.h"
#include "platform/vfw/vcm.h"
#include "platform/win/global_memory.h"
#include "tests/output/audio_fixtures.h"
#include "tests/output/compile_fixture.h"
#include "tests/output/reference_job.h"
#include "tests/render/render_fixtures.h"

namespace {

using namespace compiletest;

// Sets one of the compile's settings for the life of the object.
template <class T, T (*Set)(T)>
class ScopedSetting {
 public:
  // Set installs the new value and returns the former one, so this single call both changes the
  // setting and remembers what the destructor has to put back.
  explicit ScopedSetting(T value) : previous_(Set(value)) {}
  ~ScopedSetting() { Set(previous_); }
  // A copy would restore the same former value a second time, possibly over a setting made since,
  // so copying is ruled out.
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  T previous_;
};
// Whether the pipeline is on; how many frames are compressed at once.
using PipelineSetting = ScopedSetting<bool, SetCompilePipelined>;
using EncoderSetting = ScopedSetting<int, SetCompileEncoders>;

// What one compile left: its result, the texts of its boxes and the bytes of the output file.
struct CompileEnd {
  int result = 0;
  std::vector<std::string> boxes;
  std::string file;
  bool operator==(const CompileEnd&) const = default;
};

// Keeps only the texts, in the order the boxes were shown, so that two runs can be compared as
// plain strings.
std::vector<std::string> Texts(const std::vector<ShownBox>& boxes) {
  std::vector<std::string> texts;
  for (const ShownBox& b : boxes) texts.push_back(b.text);
  return texts;
}

// Each case compiles one document twice, first serially and then pipelined, and compares boxes and
// bytes. The demands on the serial run, a result of 1 and more than 100000 bytes, keep two equally
// empty outputs from passing as equal.
TEST(PipelinedCompile, RealJobsWriteTheSameBytesBothWays) {
  struct Case {
    const char* name;
    LONG rangeEnd;
    WORD bits;
    DWORD compressor;
    SHORT width, height;
    bool audio;
    bool effect;
  };
  const Case cases[] = {
      {"the reference job cut to 2 s", 2000, 24, mmioFOURCC('M', 'J', 'P', 'G'), 640, 480, true, false},
      {"an effect, resized, onto a fixed 8-bit palette", 1200, 80, mmioFOURCC('M', 'S', 'V', 'C'), 320, 240,
       false, true},
  };
  QuietScreenSaver screenSaver;
  TempDir dir;
  // The clips are written once and shared by the cases. At 1500 ms they overlap by 750 ms, so the
  // second runs from 750 to 2250 ms: a range of 2000 ms ends inside it, and a range of 1200 ms
  // ends inside the dissolve.
  ASSERT_EQ(refjob::WriteClips(dir.path(), 1500), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedAppState app;
    CTestDoc doc;
    ASSERT_EQ(refjob::BuildTimeline(&doc, dir.path(), 1500), "");
    if (c.effect) {
      // The walk follows the timeNext chain and gives the effect to clip starts on track 1, so the
      // other picture clip, on track 3, stays as BuildTimeline made it.
      for (TimelineEvent* e = doc.eventList; e != nullptr; e = e->timeNext) {
        if (e->kind == kEventClipStart && e->trackNumber == 1) e->filterList = rendertest::Effect(1207);
      }
    }
    // This call comes first because it also sets the depth, the compressor and the size, which the
    // case then overrides.
    refjob::SetOutputSettings(app->makeMovie, c.audio);
    app->makeMovie.VBitsPerPixel = c.bits;
    app->makeMovie.VCompressionType = c.compressor;
    app->makeMovie.VResWidth = c.width;
    app->makeMovie.VResHeight = c.height;
    // The compile dialog finds its timeline through this registration. It must stand before
    // Compile runs and is withdrawn below, while doc still exists.
    refjob::UseDocument(&doc);
    CompileEnd ends[2];
    for (bool pipelined : {false, true}) {
      PipelineSetting setting(pipelined);
      const std::string out = dir.file(pipelined ? "pipelined.avi" : "serial.avi");
      ScriptedUser user;
      user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
      user.messages().AnswerAll(IDOK);
      CompileEnd& end = ends[pipelined ? 1 : 0];
      end.result = refjob::Compile(doc, out, c.rangeEnd);
      end.file = ReadFileBytes(out);
      end.boxes = Texts(user.messages().shown());
      // The path differs between the runs and would make the texts unequal, so the text is cut
      // from the path's last occurrence to its end. The last box must hold the path: erase throws
      // when rfind finds nothing.
      end.boxes.back().erase(end.boxes.back().rfind(out));  // the completion box names the file
    }
    refjob::UseDocument(nullptr);
    EXPECT_EQ(ends[0].result, 1);
    EXPECT_GT(ends[0].file.size(), 100000u);
    EXPECT_EQ(ends[0].boxes, ends[1].boxes);
    // Comparing inside EXPECT_TRUE keeps the test framework from printing two whole movies when
    // they differ.
    EXPECT_TRUE(ends[0].file == ends[1].file) << "the files differ";
  }
}

TEST(PipelinedCompile, FramesCompressedAtOnceWriteTheSameBytesAsOneAfterTheOther) {
  // Frames that stand alone go to several compressors at once; delta frames must not.
  struct Case {
    const char* name;
    DWORD compressor;
    // Goes to VKeyFrame. MJPG is run with 0 and with 4, so that a codec whose frames stand alone
    // is also met under a key frame interval.
    SHORT keyEvery;
  };
  const Case cases[] = {
      {"MJPG", mmioFOURCC('M', 'J', 'P', 'G'), 0},
      {"MJPG, a key frame every 4th", mmioFOURCC('M', 'J', 'P', 'G'), 4},
      {"a delta codec, a key frame every 4th", mmioFOURCC('M', 'S', 'V', 'C'), 4},
  };
  QuietScreenSaver screenSaver;
  TempDir dir;
  ASSERT_EQ(refjob::WriteClips(dir.path(), 1500), "");
  // The limit of three holds for both runs of each case; the pipeline switch is the only setting
  // that differs between them.
  EncoderSetting encoders(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedAppState app;
    CTestDoc doc;
    ASSERT_EQ(refjob::BuildTimeline(&doc, dir.path(), 1500), "");
    refjob::SetOutputSettings(app->makeMovie, false);
    app->makeMovie.VCompressionType = c.compressor;
    app->makeMovie.VKeyFrame = c.keyEvery;
    app->makeMovie.VResWidth = 320;
    app->makeMovie.VResHeight = 240;
    refjob::UseDocument(&doc);
    std::string files[2];
    for (bool pipelined : {false, true}) {
      PipelineSetting setting(pipelined);
      const std::string out = dir.file(pipelined ? "at_once.avi" : "serial.avi");
      ScriptedUser user;
      user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
      user.messages().AnswerAll(IDOK);
      // 1600 ms at 25 frames a second is 40 frames, so an interval of 4 gives about ten groups of
      // a key frame and its deltas.
      EXPECT_EQ(refjob::Compile(doc, out, 1600), 1);
      files[pipelined ? 1 : 0] = ReadFileBytes(out);
    }
    refjob::UseDocument(nullptr);
    EXPECT_GT(files[0].size(), 10000u);
    EXPECT_TRUE(files[0] == files[1]) << "the files differ";
  }
}

class PipelinedEnds : public CompileTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so whatever it does to the settings comes before the compressor
    // is chosen.
    CompileTest::SetUp();
    app->makeMovie.VCompressionType = mmioFOURCC('M', 'S', 'V', 'C');
  }
};

// Runs two codecs through seven endings, each onto a new file and over an existing one, serially
// and pipelined. Beyond equal results, boxes and bytes, each single run must give back its memory
// blocks and leave no working file.
TEST_F(PipelinedEnds, EveryEndOfTheFramesIsTheSameBothWays) {
  struct Case {
    const char* name;
    std::function<void(ScriptedUser&)> script;
    // Frames are numbered from 0, so -1 means no failure there. Compressions are counted from 1
    // and 0 means none: 8 lets frames 0 to 6 through and hits frame 7.
    int failAt = -1, throwAt = -1, compressFailsAt = 0;
    std::vector<int> forceKeyAt = {};
  };
  // Makes the script of a user who presses ESC at pump 10 and gives the save question the chosen
  // answer. The inner lambda takes answer by value because it is run long after this call has
  // returned.
  const auto escape = [](int answer) {
    return [answer](ScriptedUser& u) {
      u.KeyAtPump(10, VK_ESCAPE);
      u.ExpectBox("Do you want to save output avi file?", answer);
      u.messages().AnswerAll(IDOK);
    };
  };
  const auto any = [](ScriptedUser& u) { u.messages().AnswerAll(IDOK); };
  const Case cases[] = {
      {"done", any},
      // Key frames where the source changed, between the key frames of every 4th frame.
      {"key frames asked for", any, -1, -1, 0, {2, 5, 6}},
      {"ESC, kept", escape(IDYES)},
      {"ESC, discarded", escape(IDNO)},
      {"the renderer fails", any, 5},
      {"the renderer throws", any, -1, 5},
      // Frame 7's compression fails twice (as a delta frame and again as a key frame).
      {"the compression fails", any, -1, -1, 8},
  };
  EncoderSetting encoders(3);
  for (const DWORD code : {mmioFOURCC('M', 'S', 'V', 'C'), mmioFOURCC('M', 'J', 'P', 'G')}) {
    app->makeMovie.VCompressionType = code;
    const bool atOnce = code == mmioFOURCC('M', 'J', 'P', 'G');
    for (const Case& c : cases) {
      // Compressed several at once, which frame a failure by call count hits depends on timing.
      if (atOnce && c.compressFailsAt > 0) continue;
      for (bool existing : {false, true}) {
        SCOPED_TRACE(testing::Message() << (atOnce ? "MJPG, " : "") << c.name
                                        << (existing ? ", over a movie" : ", new file"));
        CompileEnd ends[2];
        for (bool pipelined : {false, true}) {
          PipelineSetting setting(pipelined);
          stub = StubRenderer{};
          stub.failAtFrame = c.failAt;
          stub.throwAtFrame = c.throwAt;
          stub.forceKeyAt = c.forceKeyAt;
          // The second argument is the number of failures in a row. With one failure alone the
          // retry as a key frame would succeed and the compile would go on.
          if (c.compressFailsAt > 0) vcmtest::FailNthCompress(c.compressFailsAt, 2);
          const std::string out = dir.file("ends.avi");
          // Both runs use one path, so their box texts can be compared uncut. The file of the run
          // before must go first, or a case meant for a new file would find an old one.
          std::filesystem::remove(out);
          if (existing) dir.write("ends.avi", "an older movie");
          // Counted just before the compile and compared right after it, so a block lost in one
          // ending is reported for that case and that way of running.
          const std::size_t live = memtest::LiveBlocks();
          CompileEnd& end = ends[pipelined ? 1 : 0];
          end.result = Compile(0, 2000, out, kOutputAvi, c.script);
          // Disarms the failure, so that one left unspent cannot strike the compressions of the
          // next run.
          vcmtest::FailNthCompress(0);
          EXPECT_EQ(memtest::LiveBlocks(), live);
          EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
          end.boxes = Texts(boxes);
          end.file = ReadFileBytes(out);
        }
        EXPECT_EQ(ends[0].result, ends[1].result);
        EXPECT_EQ(ends[0].boxes, ends[1].boxes);
        EXPECT_TRUE(ends[0].file == ends[1].file) << "the files differ";
      }
    }
  }
}

// The size and the quality of 10000 make the movie outgrow the limit of 100 * 1024 = 102400 bytes,
// so a write fails partway through the frames. The lambda judges the result and the boxes itself
// and hands out a single bool.
TEST_F(PipelinedEnds, AFullDiskEndsWithTheWriteMessageBothWays) {
  app->makeMovie.VResWidth = 160;
  app->makeMovie.VResHeight = 120;
  app->makeMovie.VQuality = 10000;
  EncoderSetting encoders(3);
  for (const DWORD code : {mmioFOURCC('M', 'S', 'V', 'C'), mmioFOURCC('M', 'J', 'P', 'G')}) {
    app->makeMovie.VCompressionType = code;
    for (bool pipelined : {false, true}) {
      SCOPED_TRACE(testing::Message() << (pipelined ? "pipelined" : "one after the other") << ", code " << code);
      PipelineSetting setting(pipelined);
      const std::string out = dir.write("full.avi", "an older movie");
      EXPECT_TRUE(InChildWithFileLimit(100 * 1024, [&] {
        ScriptedUser user;
        user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
        user.messages().AnswerAll(IDOK);
        CMakeMovieDlg dlg;
        dlg.RangeEnd = 3000;
        dlg.OutputPath = out;
        const int result = dlg.DoModal();
        const std::vector<std::string> shown = Texts(user.messages().shown());
        // Comparing the whole list also rejects a second box after the expected one.
        return result == -1 &&
               shown == std::vector<std::string>{"Error writing frames. You may have run out of disk space!"};
      }));
      // The failed compile must leave the older movie byte for byte as it was, with no working
      // file beside it.
      EXPECT_EQ(ReadFileBytes(out), "an older movie");
      EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
    }
  }
}

}  // namespace
