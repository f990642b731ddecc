// Direct copy through a small compile: frames the renderer hands back are written as they are,
// the others compressed, as the normal compile does; ffmpeg then checks the movie decodes right.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vfw/avifile.h"
#include "platform/vfw/vcm.h"
#include "render/compose_frame.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/render/compose_test_support.h"
#include "tests/render/peer_frames.h"

using namespace rendertest;

namespace {

// Source has ffmpeg write cinepak too, and Compile uses this codec by default, so copied samples
// and compressed ones share one codec in the movie.
constexpr DWORD kCinepak = mmioFOURCC('c', 'v', 'i', 'd');
constexpr int kKeyEvery = 20;  // the compile's own key frames, far apart

// What the timeline shows at one output frame: the source frame, and whether it was copied.
struct Written {
  std::int32_t sourceFrame = 0;  // the frame shown: the one copied, or the one the timeline asks
  std::int32_t asked = 0;        // the frame the timeline asks for
  bool copied = false;
  // The flag the sample is written with. A copied frame takes it from ForceKeyFrame; a compressed
  // one also gets it every kKeyEvery frames.
  bool key = false;
  bool sample = true;        // a sample was written (a repeat writes none)
  bool transition = false;   // a transition: no single source frame to compare with
};

// The helpers are public because the scenario lambdas call them through a DirectCopyTest
// reference, which protected access would refuse.
class DirectCopyTest : public ComposeTest {
 public:
  void SetUp() override {
    ComposeTest::SetUp();
    // The base set-up comes first because TearDown still runs after a skip and needs its state.
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  }
  // A cinepak source with a key frame every 5 frames, written by ffmpeg.
  std::string Source(const std::string& name, int width, int height, int fps, int frames) {
    const std::string path = dir.file(name);
    // With -g 5 the key frames are 0, 5, 10 and so on, which the expected copy counts below rely
    // on.
    EXPECT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                       ":rate=" + std::to_string(fps) + " -frames:v " + std::to_string(frames) +
                       " -c:v cinepak -g 5 '" + path + "'"));
    return path;
  }
  // left and right are the tracks of the two clips, 1 and 3 around a transition on track 2.
  TimelineEvent* Wipe(int track, std::int32_t start, std::int32_t end, int left, int right) {
    return Transition(track, start, end, left, right, 72);
  }
  // playIn is in milliseconds of the source: 133 at 15 fps is 1.995 frames, so the clip opens on
  // frame 2. playOut lies as far from playIn as end from start, so the clip plays at normal speed.
  TimelineEvent* SourceClip(int track, std::int32_t start, std::int32_t end, const std::string& path, DWORD rate,
                            int frames, std::int32_t playIn = 0) {
    TimelineEvent* clip = Clip(track, start, end, path.c_str());
    SetAviHeader(clip, rate, 1, static_cast<DWORD>(frames));
    clip->playIn = playIn;
    clip->playOut = playIn + (end - start);
    // Only marks the clip for copying; whether a frame was copied is read from outcome after each
    // ComposeFrame.
    clip->renderMark = kCopyDirect;
    return clip;
  }

  // Compiles `frames` frames at `fps` into `output` as the normal compile writes them.
  std::vector<Written> Compile(const std::string& output, int width, int height, int fps, int frames,
                               DWORD codec = kCinepak) {
    // Gets one entry per output frame, repeats included, so written[k] always belongs to output
    // frame k.
    std::vector<Written> written;
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpen(&file, output.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    std::vector<BYTE> in = Dib(width, height);
    BITMAPINFOHEADER inHeader;
    std::memcpy(&inHeader, in.data(), sizeof inHeader);
    AVISTREAMINFO info;
    info.fccType = streamtypeVIDEO;
    info.fccHandler = codec;
    info.dwScale = 1;
    info.dwRate = static_cast<DWORD>(fps);
    info.rcFrame = RECT{0, 0, width, height};
    PAVISTREAM video = nullptr;
    EXPECT_EQ(AVIFileCreateStream(file, &video, &info), AVIERR_OK);
    // Without a codec the frames are written uncompressed, every one a key frame.
    HIC hic = codec != 0 ? ICOpen(ICTYPE_VIDEO, codec, ICMODE_COMPRESS) : nullptr;
    EXPECT_EQ(hic != nullptr, codec != 0);
    // Without a codec the stream format is just the 40-byte header of the input DIB; a codec
    // replaces it with its own format.
    std::vector<BYTE> format(in.begin(), in.begin() + 40);
    if (hic != nullptr) format.assign(static_cast<std::size_t>(ICCompressGetFormatSize(hic, &inHeader)), 0);
    // Points into format, so format must not be resized from here on. ICCompress stores each
    // frame's compressed size in its biSizeImage, which the write below reads.
    auto* outHeader = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
    if (hic != nullptr) ICCompressGetFormat(hic, &inHeader, outHeader);
    AVIStreamSetFormat(video, 0, format.data(), static_cast<LONG>(format.size()));
    if (hic != nullptr) ICCompressBegin(hic, &inHeader, outHeader);
    std::vector<BYTE> data(
        (hic != nullptr ? static_cast<std::size_t>(ICCompressGetSize(hic, &inHeader, outHeader)) : 0) + 1024);
    std::vector<BYTE> previous;
    DirectCopyState& state = CopyState();
    for (int k = 0; k < frames; ++k) {
      // Start of the frame in whole milliseconds, rounded down: at 15 fps frame 1 is at 66 and
      // frame 3 at 200. The product is taken in 64 bits so that it cannot overflow.
      const std::int32_t t = static_cast<std::int32_t>(static_cast<std::int64_t>(k) * 1000 / fps);
      // Request frees the last frame_ and allocates a new white one, so pointers into the old
      // frame are dead after this call.
      RenderRequest r = Request(t, width, height, kComposeAvi);
      BYTE* raw = nullptr;
      r.rawFrame = &raw;
      r.outputFormat = format;
      EXPECT_EQ(ComposeFrame(r), 0);
      // Asks the timeline separately what it shows at t, to have something to hold the renderer's
      // choice against. The list starts with a head node, so the first layer is head->next; with
      // no layer the frame is -1.
      RenderLayer* head = GetActiveClips(t, t, list, 0, 0, 160, 120);
      Written w;
      w.sourceFrame = w.asked = head->next != nullptr ? head->next->frameIndex : -1;
      w.transition = head->next != nullptr && head->next->kind == kLayerTransition;
      FreeActiveClips(head);
      // ComposeFrame reports through outcome. A copied frame with raw data is written as it is, a
      // copied frame without raw data is a repeat, and anything else is in frame_ and gets written
      // uncompressed or compressed.
      if (outcome == kOutcomeCopied) {
        w.copied = true;
        w.key = state.ForceKeyFrame != 0;
        // Cleared once used, in every branch, or the following frames would be flagged as key
        // frames too.
        state.ForceKeyFrame = 0;
        if (raw != nullptr) {
          BITMAPINFOHEADER h;
          std::memcpy(&h, raw, sizeof h);
          // raw starts with a header and colour table as long as the stream format; the sample is
          // the biSizeImage bytes after them.
          EXPECT_EQ(AVIStreamWrite(video, k, 1, raw + format.size(), static_cast<LONG>(h.biSizeImage),
                                   w.key ? AVIIF_KEYFRAME : 0, nullptr, nullptr),
                    AVIERR_OK);
          FreePicture(raw);
          // The state already points at the frame after the copied one: once frame 5 is copied it
          // holds 6.
          w.sourceFrame = state.NextSourceFrame - 1;
        } else {
          w.sourceFrame = written.empty() ? -1 : written.back().sourceFrame;  // the picture repeats
          w.sample = false;
        }
      } else if (hic == nullptr) {
        w.key = true;
        state.ForceKeyFrame = 0;
        EXPECT_EQ(AVIStreamWrite(video, k, 1, frame_ + 40, static_cast<LONG>(inHeader.biSizeImage), AVIIF_KEYFRAME,
                                 nullptr, nullptr),
                  AVIERR_OK);
      } else {
        // previous holds the last compressed frame, never a copied one. A delta frame straight
        // after a copied run would build on a picture the decoder is not showing, so a forced key
        // frame must be honoured here.
        w.key = k % kKeyEvery == 0 || state.ForceKeyFrame != 0;
        state.ForceKeyFrame = 0;
        DWORD flags = 0;
        // A key frame is given no previous picture; a delta frame gets the previous one, past its
        // 40-byte header.
        EXPECT_EQ(ICCompress(hic, w.key ? ICCOMPRESS_KEYFRAME : 0, outHeader, data.data(), &inHeader, frame_ + 40,
                             nullptr, &flags, k, 0, 9000, w.key ? nullptr : &inHeader,
                             w.key ? nullptr : previous.data() + 40),
                  ICERR_OK);
        // A copy is needed because the next Request frees frame_.
        previous.assign(frame_, frame_ + in.size());
        EXPECT_EQ(AVIStreamWrite(video, k, 1, data.data(), static_cast<LONG>(outHeader->biSizeImage),
                                 w.key ? AVIIF_KEYFRAME : 0, nullptr, nullptr),
                  AVIERR_OK);
      }
      written.push_back(w);
    }
    if (hic != nullptr) {
      ICCompressEnd(hic);
      ICClose(hic);
    }
    // The stream is released before its file, and both before returning, since Check opens the
    // finished movie.
    AVIStreamRelease(video);
    AVIFileRelease(file);
    // Scenarios compiles several movies in one test, and none may continue the run of the one
    // before.
    ResetDirectCopyState();
    return written;
  }

  // The movie decodes without a message, every frame shows the source frame the timeline shows
  // (copied ones exactly), and a key frame decodes alone as it does in the sequence.
  void Check(const std::string& output, const std::string& source, const std::vector<Written>& written, int width,
             int height, int fps) {
    std::string messages;
    // With -v error ffmpeg prints only errors, so any text is a decoding complaint even when the
    // exit code is 0.
    EXPECT_EQ(vfwtest::RunCommand("ffmpeg -nostdin -v error -i '" + output + "' -f null -", &messages), 0);
    EXPECT_EQ(messages, "");
    (void)fps;
    // One decoded picture per sample written; a repeat shows the picture before it.
    const auto decoded = FfmpegFrames(output, width, height);
    const auto want = FfmpegFrames(source, width, height);
    // Maps each output frame to its decoded picture: sample, sample, repeat, sample gives 0, 1, 1,
    // 2.
    std::vector<std::size_t> shown;
    std::size_t samples = 0;
    for (const Written& w : written) {
      if (w.sample) ++samples;
      shown.push_back(samples == 0 ? 0 : samples - 1);
    }
    // Fatal, because the indexes in shown are only valid if the counts agree.
    ASSERT_EQ(decoded.size(), samples);
    for (std::size_t k = 0; k < written.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "output frame " << k << " source frame " << written[k].sourceFrame
                                      << (written[k].copied ? " copied" : " rendered"));
      if (written[k].transition) continue;
      // A source frame of -1 turns into a huge number in the cast and fails here instead of
      // indexing want.
      ASSERT_LT(static_cast<std::size_t>(written[k].sourceFrame), want.size());
      const std::vector<BYTE>& a = decoded[shown[k]];
      const std::vector<BYTE>& b = want[static_cast<std::size_t>(written[k].sourceFrame)];
      // The largest difference of any single colour byte in the picture.
      int worst = 0;
      for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
      if (written[k].copied) {
        // Copied data is the source's own compressed data, so both decode to the same bytes.
        EXPECT_EQ(worst, 0);
        if (App().Temporal != 0) {
          EXPECT_EQ(written[k].sourceFrame, written[k].asked);
        } else {
          EXPECT_LE(std::abs(written[k].sourceFrame - written[k].asked), 6) << "more than 200 ms off";
        }
      } else {
        // A rendered frame has been through the lossy codec a second time, hence the wide margin.
        EXPECT_LE(worst, 96) << "the rendered frame is far from the source";
      }
    }
    CheckKeyFrames(output, decoded, width, height);
  }

  // Every sample flagged as a key frame, alone in a movie of its own, decodes as in the sequence.
  void CheckKeyFrames(const std::string& output, const std::vector<std::vector<BYTE>>& sequence, int width,
                      int height) {
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFile(&stream, output.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    const std::vector<BYTE> format = StreamFormat(stream);
    AVISTREAMINFO info;
    AVIStreamInfo(stream, &info, sizeof info);
    std::size_t real = 0;  // the decoded picture of sample k: empty samples decode to none
    for (LONG k = 0; k < AVIStreamLength(stream); ++k) {
      LONG bytes = 0;
      // A read without a buffer only asks for the size. Empty samples keep their place in the
      // stream but have no decoded picture, so k and index drift apart after the first repeat.
      if (AVIStreamRead(stream, k, 1, nullptr, 0, &bytes, nullptr) != 0 || bytes == 0) continue;
      // Counted before the key frame test, since delta frames have decoded pictures too.
      const std::size_t index = real++;
      if (!AVIStreamIsKeyFrame(stream, k)) continue;
      SCOPED_TRACE(testing::Message() << "key frame " << k);
      std::vector<BYTE> data(static_cast<std::size_t>(bytes));
      ASSERT_EQ(AVIStreamRead(stream, k, 1, data.data(), bytes, nullptr, nullptr), 0);
      const std::string alone = dir.file("key.avi");
      PAVIFILE file = nullptr;
      ASSERT_EQ(AVIFileOpen(&file, alone.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
      PAVISTREAM copy = nullptr;
      // Keeps the codec, rate and size of the movie, but starts empty, as only one sample follows.
      AVISTREAMINFO one = info;
      one.dwLength = 0;
      ASSERT_EQ(AVIFileCreateStream(file, &copy, &one), AVIERR_OK);
      AVIStreamSetFormat(copy, 0, format.data(), static_cast<LONG>(format.size()));
      AVIStreamWrite(copy, 0, 1, data.data(), bytes, AVIIF_KEYFRAME, nullptr, nullptr);
      AVIStreamRelease(copy);
      AVIFileRelease(file);
      const auto decoded = FfmpegFrames(alone, width, height);
      ASSERT_EQ(decoded.size(), 1u);
      ASSERT_LT(index, sequence.size());
      // A delta frame wrongly flagged as a key frame would lack its predecessors here and decode
      // differently.
      EXPECT_EQ(decoded[0], sequence[index]);
    }
    AVIStreamRelease(stream);
  }

  // Repeats count as copies too, although they write no sample.
  std::size_t Copies(const std::vector<Written>& written) {
    std::size_t n = 0;
    for (const Written& w : written) n += w.copied ? 1 : 0;
    return n;
  }
};

TEST_F(DirectCopyTest, RunStartsAtTheFirstKeyFrame) {
  Make("V", 15);
  const std::string source = Source("src.avi", 64, 48, 15, 30);
  // Played from source frame 2: frames 2 to 4 are rendered, the run starts at 5.
  SourceClip(1, 0, 1600, source, 15, 30, 133);
  const std::string output = dir.file("out.avi");
  const std::vector<Written> written = Compile(output, 64, 48, 15, 24);
  ASSERT_EQ(written.size(), 24u);
  EXPECT_FALSE(written[0].copied);
  EXPECT_FALSE(written[2].copied);
  // Output frame 3 is at 200 ms, which is source frame 5, the first key frame after the clip's
  // start. That leaves 21 of the 24 frames to copy; the test asks for 18.
  EXPECT_TRUE(written[3].copied);
  EXPECT_TRUE(written[3].key);
  EXPECT_GE(Copies(written), 18u);
  Check(output, source, written, 64, 48, 15);
}


// Each scenario: a timeline over cinepak sources, compiled; the movie must decode right.
TEST_F(DirectCopyTest, Scenarios) {
  struct Scenario {
    const char* what;
    const char* tracks;
    WORD temporal;
    int outputFps;
    int frames;
    int width;
    // A plain function pointer, so the lambdas capture nothing and get the fixture as an argument.
    void (*build)(DirectCopyTest& t, const std::string& source);
    int sourceFps;
    int sourceWidth;  // not the output's: an uncompressed source and output
    std::size_t leastCopies;
    std::size_t mostCopies;
  };
  // The bounds follow from the key frames. With Temporal set and 30 fps shown at 15, about every
  // second source frame is asked for, so a copied run cannot go on and only asked frames that are
  // key frames, such as 0, 10 and 20, are sure candidates.
  const Scenario scenarios[] = {
      {"two adjacent cuts of one file", "V", 0, 15, 24, 64,
       [](DirectCopyTest& t, const std::string& src) {
         t.SourceClip(1, 0, 800, src, 15, 30);
         // Starts again at source frame 0, a key frame, so copying can go on right at the cut.
         t.SourceClip(1, 800, 1600, src, 15, 30);
       },
       15, 64, 20, 24},
      {"Temporal, a 30 fps source in 15 fps output", "V", 1, 15, 15, 64,
       [](DirectCopyTest& t, const std::string& src) { t.SourceClip(1, 0, 1000, src, 30, 30); }, 30, 64, 1, 5},
      {"Temporal, a 15 fps source in 30 fps output", "V", 1, 30, 30, 64,
       [](DirectCopyTest& t, const std::string& src) { t.SourceClip(1, 0, 1000, src, 15, 30); }, 15, 64, 20, 30},
      {"a source a little slower than the output, to its end", "V", 0, 25, 25, 64,
       [](DirectCopyTest& t, const std::string& src) { t.SourceClip(1, 0, 1000, src, 24, 24); }, 24, 64, 20, 25},
      {"a run followed by a rendered transition", "VXV", 0, 15, 24, 64,
       [](DirectCopyTest& t, const std::string& src) {
         t.SourceClip(1, 0, 1000, src, 15, 30);
         t.SourceClip(3, 600, 1600, src, 15, 30);
         // The wipe covers output frames 9 to 14, which must be rendered. Frames 0 to 8 give the
         // least of 9 copies, and the 9 frames after the wipe bring the most to 18.
         t.Wipe(2, 600, 1000, 1, 3);
       },
       15, 64, 9, 18},
      {"a 162-wide source in a 160-wide stream", "V", 0, 15, 10, 160,
       [](DirectCopyTest& t, const std::string& src) { t.SourceClip(1, 0, 1000, src, 15, 30); }, 15, 162, 0, 0},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.what);
    Make(sc.tracks, static_cast<std::int16_t>(sc.outputFps));
    app_->Temporal = sc.temporal;
    // Differing widths select the uncompressed path, where no frame may be copied into the
    // narrower stream.
    const bool raw = sc.sourceWidth != sc.width;
    std::string source = dir.file("src.avi");
    if (raw) {
      vfwtest::MovieSpec spec;
      spec.width = sc.sourceWidth;
      spec.frames = 30;
      spec.rate = static_cast<DWORD>(sc.sourceFps);
      ASSERT_EQ(vfwtest::WriteMovie(source, spec), "");
    } else {
      source = Source("src.avi", sc.sourceWidth, 48, sc.sourceFps, 30);
    }
    sc.build(*this, source);
    const std::string output = dir.file("out.avi");
    const std::vector<Written> written =
        Compile(output, sc.width, 48, sc.outputFps, sc.frames, raw ? 0 : kCinepak);
    const std::size_t copies = Copies(written);
    EXPECT_GE(copies, sc.leastCopies);
    EXPECT_LE(copies, sc.mostCopies);
    // Check compares pictures byte by byte at one size, so the movie of another width is only
    // tested for decoding without messages.
    if (!raw) {
      Check(output, source, written, sc.width, 48, sc.outputFps);
    } else {
      std::string messages;
      EXPECT_EQ(vfwtest::RunCommand("ffmpeg -nostdin -v error -i '" + output + "' -f null -", &messages), 0);
      EXPECT_EQ(messages, "");
    }
    FreeEventList(&list);
    FreePicture(frame_);
    // Cleared because the next Request, or TearDown, passes frame_ to FreePicture again.
    frame_ = nullptr;
  }
}

}  // namespace
