/*
 * Checks that AVISaveV can merge a video and an audio stream into a new file, either copying or
 * recompressing the video, and that a failed save leaves the target as it was. Each test writes a
 * source movie, opens its streams, fills the option blocks and saves; the successful saves are
 * then reopened and compared with the source. The fixture holds the streams, the audio format and
 * the options between these steps. Open has to run before SaveTo, because the audio options point
 * at the format it reads, and Close before the leak counts at teardown.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/vfw/avifile.h"
#include "platform/vfw/vcm.h"
#include "platform/win/paths.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vfwtest;

class AviSaveTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The counts are taken after failed and aborted saves too, so those paths must also give back
    // their files, frame getters and compressors.
    EXPECT_EQ(avitest::LiveFiles(), 0u);
    EXPECT_EQ(avitest::LiveFrameGetters(), 0u);
    EXPECT_EQ(vcmtest::LiveCompressors(), 0u);
  }

  // Opens the video and the audio stream of a file.
  void Open(const std::string& path) {
    ASSERT_EQ(AVIFileOpen(&file_, path.c_str(), OF_WRITE, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIFileGetStream(file_, &video_, streamtypeVIDEO, 0), AVIERR_OK);
    ASSERT_EQ(AVIFileGetStream(file_, &audio_, streamtypeAUDIO, 0), AVIERR_OK);
    // Passes the room available in format_, which is a plain PCM header, so the source audio has
    // to be PCM.
    LONG size = sizeof format_;
    ASSERT_EQ(AVIStreamReadFormat(audio_, 0, &format_, &size), AVIERR_OK);
  }
  // The pointers keep their values after the release. Open overwrites them, and the failure test
  // uses the old value as a stale handle.
  void Close() {
    AVIStreamRelease(video_);
    AVIStreamRelease(audio_);
    AVIFileRelease(file_);
  }

  // The option blocks of an interleaving save: video (copied when handler is 0) and audio.
  void Options(DWORD handler, DWORD keyEvery, DWORD interleave) {
    // Clearing the whole block drops whatever a test added after an earlier call, such as a data
    // rate flag or another format pointer.
    video_opts_ = AVICOMPRESSOPTIONS{};
    video_opts_.fccType = streamtypeVIDEO;
    video_opts_.fccHandler = handler;
    video_opts_.dwKeyFrameEvery = keyEvery;
    video_opts_.dwQuality = 9000;
    video_opts_.dwBytesPerSecond = 0;
    video_opts_.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    audio_opts_ = AVICOMPRESSOPTIONS{};
    audio_opts_.fccType = streamtypeAUDIO;
    audio_opts_.dwFlags = AVICOMPRESSF_INTERLEAVE | AVICOMPRESSF_VALID;
    // Points at the fixture's own copy, so the format is looked up when the save runs, not when
    // the options are filled.
    audio_opts_.lpFormat = &format_;
    audio_opts_.cbFormat = sizeof format_;
    audio_opts_.dwInterleaveEvery = interleave;
  }
  LONG SaveTo(const std::string& out, AVISAVECALLBACK callback = nullptr) {
    // Streams and options are matched by position, so both arrays must list video first and audio
    // second.
    PAVISTREAM streams[2] = {video_, audio_};
    LPAVICOMPRESSOPTIONS options[2] = {&video_opts_, &audio_opts_};
    return AVISaveV(out.c_str(), nullptr, callback, 2, streams, options);
  }

  TempDir dir;
  PAVIFILE file_ = nullptr;
  PAVISTREAM video_ = nullptr, audio_ = nullptr;
  PCMWAVEFORMAT format_;
  AVICOMPRESSOPTIONS video_opts_, audio_opts_;
};

// Reads in two steps: a call without a buffer asks for the size, and a second one fetches the
// data. A size of 0 gives an empty vector.
std::vector<BYTE> Sample(PAVISTREAM s, LONG pos, LONG count = 1) {
  LONG bytes = 0;
  AVIStreamRead(s, pos, count, nullptr, 0, &bytes, nullptr);
  std::vector<BYTE> out(static_cast<std::size_t>(bytes));
  if (bytes > 0) AVIStreamRead(s, pos, count, out.data(), bytes, nullptr, nullptr);
  return out;
}

TEST_F(AviSaveTest, InterleavingCopiesTheSamplesUnchanged) {
  MovieSpec spec;
  spec.frames = 30;
  spec.compressor = mmioFOURCC('M', 'J', 'P', 'G');
  spec.keyEvery = 1;
  spec.audio = true;
  const std::string temp = dir.file("recorder.avi");
  ASSERT_EQ(WriteMovie(temp, spec), "");

  for (DWORD every : {1u, 4u}) {
    SCOPED_TRACE(every);
    Open(temp);
    // With handler 0 the video is copied, so the key interval of 15 must have no effect. The key
    // flags are compared with the source below, which was written with a key frame at every
    // position.
    Options(0, 15, every);
    const std::string out = dir.file("out" + std::to_string(every) + ".avi");
    ASSERT_EQ(SaveTo(out), AVIERR_OK);

    PAVIFILE saved = nullptr;
    ASSERT_EQ(AVIFileOpen(&saved, out.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIMAINHEADER main;
    AVIFileReadMainHeader(saved, &main);
    EXPECT_TRUE(main.dwFlags & AVIF_ISINTERLEAVED);
    PAVISTREAM v = nullptr, a = nullptr;
    ASSERT_EQ(AVIFileGetStream(saved, &v, streamtypeVIDEO, 0), AVIERR_OK);
    ASSERT_EQ(AVIFileGetStream(saved, &a, streamtypeAUDIO, 0), AVIERR_OK);
    AVISTREAMINFO si;
    AVIStreamInfo(v, &si, sizeof si);
    EXPECT_EQ(si.fccHandler, spec.compressor);
    EXPECT_EQ(si.dwRate, 15u);
    ASSERT_EQ(AVIStreamLength(v), 30);
    for (LONG k = 0; k < 30; ++k) {
      // Compares the stored compressed bytes, so decoding and encoding again would fail even if
      // the pictures looked alike.
      EXPECT_EQ(Sample(v, k), Sample(video_, k)) << k;
      EXPECT_EQ(AVIStreamIsKeyFrame(v, k), AVIStreamIsKeyFrame(video_, k));
    }
    const LONG samples = AVIStreamLength(audio_);
    ASSERT_EQ(AVIStreamLength(a), samples);
    EXPECT_EQ(Sample(a, 0, samples), Sample(audio_, 0, samples));
    // Audio chunks lie between the video frames: one before every group of `every` frames.
    std::vector<BYTE> raw(4);
    LONG audioChunks = 0;
    for (LONG at = 0; at < samples;) {
      LONG got = 0;
      std::vector<BYTE> buf(static_cast<std::size_t>(samples) * 2);
      // A convenient read returns about what one stored chunk holds, so counting the reads counts
      // the chunks.
      ASSERT_EQ(AVIStreamRead(a, at, AVISTREAMREAD_CONVENIENT, buf.data(), static_cast<LONG>(buf.size()), nullptr, &got), AVIERR_OK);
      at += got;
      ++audioChunks;
    }
    // Rounds up to cover a short last group: 30 frames in groups of 4 need (30 + 3) / 4 = 8
    // chunks, and in groups of 1 they need 30.
    EXPECT_GE(audioChunks, static_cast<LONG>((30 + every - 1) / every));
    AVIStreamRelease(v);
    AVIStreamRelease(a);
    AVIFileRelease(saved);
    Close();
  }
}

TEST_F(AviSaveTest, RecompressionWithKeyFramesAndQuality) {
  MovieSpec spec;
  spec.frames = 10;
  spec.audio = true;
  const std::string temp = dir.file("raw.avi");
  ASSERT_EQ(WriteMovie(temp, spec), "");
  Open(temp);
  Options(mmioFOURCC('M', 'S', 'V', 'C'), 3, 1);
  // Has to follow Options, which resets the flags.
  video_opts_.dwFlags |= AVICOMPRESSF_DATARATE;
  video_opts_.dwBytesPerSecond = 150 * 1024;
  const std::string out = dir.file("msvc.avi");
  std::vector<int> seen;
  // The callback is a plain function pointer, so the lambda cannot capture. A static pointer lets
  // it reach the local vector.
  static std::vector<int>* progress;
  progress = &seen;
  ASSERT_EQ(SaveTo(out, [](int percent) -> BOOL {
              progress->push_back(percent);
              return FALSE;
            }),
            AVIERR_OK);
  Close();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  // Repeated values are accepted, but progress may not go backwards.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  PAVISTREAM v = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFile(&v, out.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  AVISTREAMINFO si;
  AVIStreamInfo(v, &si, sizeof si);
  EXPECT_EQ(si.fccHandler, mmioFOURCC('M', 'S', 'V', 'C'));
  BITMAPINFOHEADER f;
  LONG size = sizeof f;
  AVIStreamReadFormat(v, 0, &f, &size);
  EXPECT_EQ(f.biCompression, mmioFOURCC('M', 'S', 'V', 'C'));
  // Every third frame is made a key frame (the codec may make more).
  for (LONG k = 0; k < 10; k += 3) EXPECT_TRUE(AVIStreamIsKeyFrame(v, k)) << k;
  PGETFRAME g = AVIStreamGetFrameOpen(v, nullptr);
  ASSERT_NE(g, nullptr);
  // Out of order on purpose: 7 lies past the key frame at 6, 2 is a step back, and 9 is a key
  // frame itself.
  for (LONG k : {7, 2, 9}) {
    auto* dib = static_cast<BYTE*>(AVIStreamGetFrame(g, k));
    ASSERT_NE(dib, nullptr);
    const std::vector<BYTE> want = MakeFrame24(spec.width, spec.height, k);
    // The codec is lossy, so the result is compared by mean difference with a freshly generated
    // source picture.
    EXPECT_LE(MeanPixelDifference(dib + 40, want.data() + 40, spec.width, spec.height), 12.0) << k;
  }
  AVIStreamGetFrameClose(g);
  AVIStreamRelease(v);
}

TEST_F(AviSaveTest, FailuresLeaveNoFileAndKeepTheTarget) {
  MovieSpec spec;
  spec.frames = 5;
  spec.audio = true;
  const std::string temp = dir.file("raw.avi");
  ASSERT_EQ(WriteMovie(temp, spec), "");
  const std::string out = dir.write("out.avi", "an older file");
  Open(temp);

  Options(mmioFOURCC('I', 'V', '3', '2'), 1, 1);
  EXPECT_EQ(SaveTo(out), AVIERR_NOCOMPRESSOR);

  Options(0, 1, 1);
  PCMWAVEFORMAT other = format_;
  // Only the sample rate differs from the source. The save is expected to refuse this rather than
  // convert the audio.
  other.nSamplesPerSec = 22050;
  audio_opts_.lpFormat = &other;
  EXPECT_EQ(SaveTo(out), AVIERR_UNSUPPORTED);

  // Filled again to point the audio back at the real format, so that the abort is the only reason
  // left to fail.
  Options(0, 1, 1);
  // A nonzero return stops the save. Waiting for 50 percent makes it stop midway, when there is
  // partial output to discard.
  EXPECT_EQ(SaveTo(out, [](int percent) -> BOOL { return percent >= 50; }), AVIERR_USERABORT);

  EXPECT_EQ(ReadFileBytes(out), "an older file");
  Close();
  // Close has released this stream, so the save must recognise the old pointer as no longer live.
  PAVISTREAM gone[1] = {video_};
  EXPECT_EQ(AVISaveV(out.c_str(), nullptr, nullptr, 1, gone, nullptr), AVIERR_BADHANDLE);
  // The same stale stream is passed with a count of 0, and the count is what gets reported.
  EXPECT_EQ(AVISaveV(out.c_str(), nullptr, nullptr, 0, gone, nullptr), AVIERR_BADPARAM);
  // Only the files the test made are there: no temporary file is left behind.
  std::string listing;
  // The -A switch also lists names that begin with a dot, so a hidden temporary file would be
  // noticed.
  RunCommand("ls -A '" + dir.path() + "'", &listing);
  EXPECT_EQ(listing, "out.avi\nraw.avi\n");
}

}  // namespace
