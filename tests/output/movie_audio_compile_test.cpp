// AVI outputs with audio through the compile dialog and the scripted user: the interleaved movie
// carries the mixed audio of the range, checked by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/event_store.h"
#include "output/make_movie_trail_dialog.h"
#include "output/movie_audio.h"
#include "output/normal_compile.h"
#include "platform/vfw/avifile.h"
#include "tests/model/event_chain_check.h"
#include "tests/output/audio_fixtures.h"
#include "tests/output/compile_fixture.h"

namespace {

using namespace compiletest;

// Extends the compile fixture with audio outputs and a ten-second sine clip. The tests compare the
// movie's audio with a WAV output of the same timeline, so the expected bytes come from the mixer
// and not from a stored file.
class MovieAudioCompileTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    // SetCompileOutputs returns the set it replaces. Installing an empty set is the way to get the
    // fixture's outputs out, add the audio ones and put the result back, so the existing outputs
    // stay in place.
    CompileOutputs outputs = SetCompileOutputs(CompileOutputs{});
    AddMovieAudioOutputs(outputs);
    SetCompileOutputs(std::move(outputs));
    // The base fixture has already made a list. It is freed before the pointer is overwritten, and
    // the new one has a video and an audio track at 25 steps per second, matched by doc.timeBase
    // below.
    FreeEventList(&doc.eventList);
    doc.eventList = MakeTestTimeline("VA", 100000, 25);
    doc.timeBase = 25;
    std::vector<int> samples;
    // Ten seconds of samples, 220500 in number, so the longest range used here, 0 to 10000 ms, is
    // covered by sound.
    for (int k = 0; k < 22050 * 10; ++k) samples.push_back(static_cast<int>(std::sin(k * 0.125) * 12000));
    AddAudioClip(doc.eventList, 2, 0, 10000, WriteTestWav(dir, "tone.wav", 22050, 16, 1, samples), 0, 10000);
    OutputSettings& s = app->makeMovie;
    s.IncludeAudio = 1;
    s.ABitsPerSample = 16;
    s.AChannels = 2;
    s.ASamplePerSec = 22050;
  }
  // The data of a WAV output of the same timeline and range.
  std::string WavOfRange(LONG end) {
    // The host gets the same 25 steps per second as the timeline. Format and rate repeat the
    // settings made in SetUp; if one side changes, the byte comparison fails.
    TestAudioHost host(25);
    const std::string wav = dir.file("same.wav");
    EXPECT_EQ(CompileToWav(doc.eventList, wav, 16, 2, 22050, 0, end, host), 0);
    return WavData(wav);
  }
  static std::string Streams(const std::string& path) {
    return RunCommand("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + path + "'");
  }
};

TEST_F(MovieAudioCompileTest, TheMovieCarriesTheMixedAudioOfTheRange) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string out = dir.write("out.avi", "an older movie");
  // 2000 ms at 15 frames per second are 30 frames, the number the completion box must report. The
  // older movie under that name must be replaced.
  ASSERT_EQ(Compile(0, 2000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(30, out)); }), 1);
  EXPECT_EQ(Streams(out), "rawvideo,video\npcm_s16le,audio\n");
  const std::string audio = RunStdout("ffmpeg -v error -i '" + out + "' -map 0:a -f s16le -");
  // Two seconds at 22050 samples of 4 bytes each (two channels of 16 bits) are 176400 bytes. The
  // size is checked apart from the content so that a short stream shows up as a number.
  EXPECT_EQ(audio.size(), 2u * 22050 * 4);
  EXPECT_TRUE(audio == WavOfRange(2000));
  EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
}

TEST_F(MovieAudioCompileTest, TheTrailingEffectsCompileLeadsWithTwelveFramesOfAudio) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string out = dir.file("trail.avi");
  ScriptedUser user;
  user.OnDialog(kMakeMovieTrailDialogTemplate, [](CDialog&) {});
  user.ExpectBox(Completed(30, out));
  {
    // The inner scope destroys the dialog before the finished movie is opened for reading.
    CMakeMovieTrailDlg dlg;
    dlg.OutputKind = kOutputAvi;
    dlg.RangeEnd = 2000;
    dlg.OutputPath = out;
    ASSERT_EQ(dlg.DoModal(), 1);
  }
  const std::string audio = RunStdout("ffmpeg -v error -i '" + out + "' -map 0:a -f s16le -");
  EXPECT_TRUE(audio == WavOfRange(2000)) << "the normal compile's audio";
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, out.c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeAUDIO, 0), AVIERR_OK);
  AVISTREAMINFO info;
  AVIStreamInfo(stream, &info, sizeof info);
  // The lead of 12 frames is recorded in the stream header. The sample data itself equals the
  // normal compile's, as the comparison above shows.
  EXPECT_EQ(info.dwInitialFrames, 12u);
  AVIStreamRelease(stream);
  AVIFileRelease(file);
}

// The trailing-effects compile reads both streams' information before interleaving; when that
// fails the user's old movie stays, and without one the movie without interleaving is kept.
TEST_F(MovieAudioCompileTest, TheTrailingEffectsCompileStopsWhenTheStreamsCannotBeRead) {
  // The first or the second read of stream information is made to fail, each with and without an
  // existing file under the output name.
  for (unsigned call : {1u, 2u}) {
    for (bool old : {true, false}) {
      SCOPED_TRACE(std::to_string(call) + (old ? " with an old movie" : " without one"));
      const std::string out = dir.file("unread.avi");
      std::filesystem::remove(out);
      if (old) dir.write("unread.avi", "an older movie");
      ScriptedUser user;
      user.OnDialog(kMakeMovieTrailDialogTemplate, [](CDialog&) {});
      user.ExpectBox("Error read stream information!");
      avitest::FailNthStreamInfo(call);
      int result = 0;
      {
        CMakeMovieTrailDlg dlg;
        dlg.OutputKind = kOutputAvi;
        dlg.RangeEnd = 1000;
        dlg.OutputPath = out;
        result = dlg.DoModal();
      }
      // Zero switches the failure off again. The setting is global, so it must be cleared before
      // other code reads stream information.
      avitest::FailNthStreamInfo(0);
      EXPECT_EQ(result, -1);
      EXPECT_EQ(user.messages().pending(), 0u);
      // With an old movie its bytes must be unchanged. Without one, the file under the output name
      // is the recorded movie with both its streams; in both cases no temporary file may stay
      // behind.
      if (old) {
        std::ifstream in(out, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an older movie");
      } else if (HavePeers()) {
        EXPECT_EQ(Streams(out), "rawvideo,video\npcm_s16le,audio\n");
      }
      EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
    }
  }
}

TEST_F(MovieAudioCompileTest, WithoutAudioOneStreamReplacesTheOldFile) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  app->makeMovie.IncludeAudio = 0;
  const std::string out = dir.write("out.avi", "an older movie");
  ASSERT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }), 1);
  EXPECT_EQ(Streams(out), "rawvideo,video\n");
}

// ESC during the frames, answered Yes: the audio covers the range up to the frame stopped at.
TEST_F(MovieAudioCompileTest, AStoppedMovieHasTheAudioUpToTheStop) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string out = dir.file("stopped.avi");
  ASSERT_EQ(Compile(0, 10000, out, kOutputAvi,
                    [&](ScriptedUser& u) {
                      // The key comes at pump 61, when 60 frames count as completed. At 15 per
                      // second that is 4 seconds, hence the stop at 00:00:04:00 and 4 * 22050 * 4
                      // = 352800 bytes of audio instead of the full ten seconds.
                      u.KeyAtPump(61, VK_ESCAPE);
                      u.ExpectBox("Do you want to save output avi file?", IDYES);
                      u.ExpectBox("Compilation stopped at 00:00:04:00");
                      u.ExpectBox(Completed(60, out));
                    }),
            1);
  const std::string audio = RunStdout("ffmpeg -v error -i '" + out + "' -map 0:a -f s16le -");
  EXPECT_EQ(audio.size(), 4u * 22050 * 4);
  EXPECT_TRUE(audio == WavOfRange(4000));
}

TEST_F(MovieAudioCompileTest, AnUnsupportedAudioFormatMakesNoMovie) {
  // 12 bits per sample is refused with a box and the result -1. The user's old file must survive
  // and no temporary movie may stay behind.
  app->makeMovie.ABitsPerSample = 12;
  const std::string out = dir.write("out.avi", "an older movie");
  EXPECT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox("Audio format not supported!"); }),
            -1);
  EXPECT_EQ(ReadFileBytes(out), "an older movie");
  EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty());
}

}  // namespace
