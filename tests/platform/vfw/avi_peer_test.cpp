// The ffmpeg programs as an independent peer: files they write are read and decoded to the
// pixels they decode, and the files we write are read by them without complaint.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/vfw/avifile.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vfwtest;

// Needs the two external programs on the machine. A skip raised in SetUp keeps the test body from
// running, but TearDown still runs, so its checks must also hold for a test that did nothing.
class AviPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  }
  void TearDown() override {
    // The limit is set through a free function and outlives a single test. Resetting it here,
    // where 0 stands for the normal size, keeps a small limit from reaching the next test even
    // when an ASSERT left the body early.
    avitest::SetRiffSegmentLimit(0);
    EXPECT_EQ(avitest::LiveFiles(), 0u);
  }
  TempDir dir;
};

struct PeerCodec {
  const char* name;
  const char* args;  // ffmpeg's encoder arguments
  int maxDiff;       // largest pixel difference allowed to ffmpeg's own decoding
};

TEST_F(AviPeerTest, FilesWrittenByFfmpegDecodeToFfmpegsPixels) {
  // A bound of 0 demands identical bytes. A bound of 2 leaves room for two decoders that round
  // differently when they convert YUV to RGB or widen 5-bit channels.
  const PeerCodec codecs[] = {
      {"mjpeg", "-c:v mjpeg -q:v 3", 2},
      {"msvideo1", "-c:v msvideo1", 2},
      {"cinepak", "-c:v cinepak", 2},
      {"rawvideo", "-c:v rawvideo -pix_fmt bgr24", 0},
      {"rawvideo 16-bit", "-c:v rawvideo -pix_fmt rgb555le", 2},
      {"rawvideo 8-bit", "-c:v rawvideo -pix_fmt pal8", 0},
      {"huffyuv", "-c:v huffyuv", 2},
      {"mpeg4", "-c:v mpeg4 -q:v 4 -g 5 -bf 0", 2},
  };
  // These repeat the size and frame count written in the ffmpeg command below, so both places have
  // to change together.
  const int w = 64, h = 48, n = 12;
  for (const PeerCodec& c : codecs) {
    SCOPED_TRACE(c.name);
    // Every codec uses the same two file names. The -y switch lets ffmpeg overwrite them, and the
    // stream is released at the end of each pass before that happens.
    const std::string avi = dir.file("peer.avi"), ref = dir.file("peer.bgr");
    std::string out;
    ASSERT_EQ(RunCommand("ffmpeg -y -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 12 " + std::string(c.args) +
                             " '" + avi + "'",
                         &out),
              0)
        << out;
    ASSERT_EQ(RunCommand("ffmpeg -y -v error -i '" + avi + "' -f rawvideo -pix_fmt bgr24 '" + ref + "'", &out), 0) << out;
    const std::string pixels = ReadFileBytes(ref);
    // The raw output is packed with no row padding: 64 * 48 * 3 * 12 = 110592 bytes. The row
    // offsets computed further down stay inside the buffer only if this holds.
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w * h * 3 * n));

    PAVISTREAM s = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFile(&s, avi.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(s), n);
    AVISTREAMINFO si;
    AVIStreamInfo(s, &si, sizeof si);
    // Only the quotient is compared, because a rate may be stored with any scale: 10/1 and 20/2
    // both pass.
    EXPECT_EQ(si.dwRate / si.dwScale, 10u);
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    // In order, then jumping about (which restarts at key frames).
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 7, 2, 11, 0, 6}) {
      auto* dib = static_cast<BYTE*>(AVIStreamGetFrame(g, k));
      ASSERT_NE(dib, nullptr) << k;
      const BITMAPINFOHEADER bih = HeaderOf(dib);
      ASSERT_EQ(bih.biWidth, w);
      ASSERT_EQ(bih.biHeight, h);
      // Our rows are bottom-up; ffmpeg's are top-down. 8 and 16-bit frames come as stored: widen them.
      std::vector<BYTE> ours(static_cast<std::size_t>(RowBytes(w, 24)) * h);
      // The colour table lies between the 40-byte header and the pixels, four bytes an entry. With
      // 256 colours the pixels start at 40 + 1024 = 1064, and with none at 40. An 8-bit frame has
      // to state its count, since a biClrUsed of 0 would fail the index check below.
      const BYTE* rows = dib + 40 + 4 * bih.biClrUsed;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          BYTE* p = ours.data() + static_cast<std::size_t>(y) * RowBytes(w, 24) + 3 * x;
          if (bih.biBitCount == 8) {
            const BYTE index = rows[static_cast<std::size_t>(y) * RowBytes(w, 8) + x];
            // Keeps the palette lookup on the next line within the table.
            ASSERT_LT(index, bih.biClrUsed);
            // A palette entry is stored as blue, green, red and a spare byte, so its first three
            // bytes are already a 24-bit pixel.
            std::memcpy(p, dib + 40 + 4 * index, 3);
          } else if (bih.biBitCount == 16) {
            const BYTE* q = rows + static_cast<std::size_t>(y) * RowBytes(w, 16) + 2 * x;
            // The 16-bit pixel is little-endian with blue in the low five bits, green above it and
            // red in bits 10 to 14. The top bit is ignored.
            const unsigned v = q[0] | (q[1] << 8);
            // Repeating the top bits in the low ones stretches five bits over the full byte range:
            // 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132. A plain shift would leave
            // white at 248 and exceed the allowed difference.
            p[0] = static_cast<BYTE>(((v & 0x1F) << 3) | ((v & 0x1F) >> 2));
            p[1] = static_cast<BYTE>((((v >> 5) & 0x1F) << 3) | (((v >> 5) & 0x1F) >> 2));
            p[2] = static_cast<BYTE>((((v >> 10) & 0x1F) << 3) | (((v >> 10) & 0x1F) >> 2));
          } else {
            ASSERT_EQ(bih.biBitCount, 24);
            std::memcpy(p, rows + static_cast<std::size_t>(y) * RowBytes(w, 24) + 3 * x, 3);
          }
        }
      }
      std::vector<BYTE> theirs(ours.size());
      for (int y = 0; y < h; ++y) {
        // Flips ffmpeg's picture into our row order and adds our row padding. For frame 1, our row
        // 0 comes from its row 47, at byte 9216 + 47 * 192 = 18240.
        std::memcpy(theirs.data() + static_cast<std::size_t>(y) * RowBytes(w, 24),
                    pixels.data() + static_cast<std::size_t>(k) * w * h * 3 + static_cast<std::size_t>(h - 1 - y) * w * 3,
                    static_cast<std::size_t>(w) * 3);
      }
      EXPECT_LE(MaxPixelDifference(ours.data(), theirs.data(), w, h), c.maxDiff) << "frame " << k;
    }
    AVIStreamGetFrameClose(g);
    AVIStreamRelease(s);
  }
}

// Frames with B-frames fetched in a random order equal the same frames of a sequential pass and
// of ffmpeg's decode: after a seek to a later key frame, the decoder's dropped leading pictures
// must not shift the count.
TEST_F(AviPeerTest, RandomAccessWithBFramesEqualsSequentialDecoding) {
  // The -g 12 argument caps the distance between key frames, so seek targets are spread over the
  // whole clip and most requests land between two of them.
  const PeerCodec codecs[] = {
      {"mpeg4 -bf 1", "-c:v mpeg4 -bf 1 -g 12", 0},
      {"mpeg4 -bf 2", "-c:v mpeg4 -bf 2 -g 12", 0},
      {"h264 with B-frames", "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p", 0},
  };
  // 25 frames a second for 4 seconds gives the 100 frames.
  const int w = 320, h = 240, n = 100;
  for (const PeerCodec& c : codecs) {
    SCOPED_TRACE(c.name);
    const std::string avi = dir.file("bframes.avi"), ref = dir.file("bframes.bgr");
    std::string out;
    // An encoder this ffmpeg build lacks, such as libx264, is recorded as a failure, but the loop
    // goes on so that the other codecs are still tested.
    if (RunCommand("ffmpeg -y -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=4 " + std::string(c.args) +
                       " '" + avi + "'",
                   &out) != 0) {
      ADD_FAILURE() << "ffmpeg could not write " << c.name << ": " << out;
      continue;
    }
    ASSERT_EQ(RunCommand("ffmpeg -y -v error -i '" + avi + "' -f rawvideo -pix_fmt bgr24 '" + ref + "'", &out), 0) << out;
    const std::string pixels = ReadFileBytes(ref);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * h * 3 * n);
    PAVISTREAM s = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFile(&s, avi.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIStreamLength(s), n);
    const std::size_t frameBytes = static_cast<std::size_t>(RowBytes(w, 24)) * h;
    std::vector<std::vector<BYTE>> sequential;
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    for (int k = 0; k < n; ++k) {
      auto* dib = static_cast<BYTE*>(AVIStreamGetFrame(g, k));
      ASSERT_NE(dib, nullptr) << k;
      // Copied because the getter owns the frame memory and may reuse it on the next call. The
      // offset of 40 takes the frame to be 24-bit with no colour table.
      sequential.emplace_back(dib + 40, dib + 40 + frameBytes);
    }
    AVIStreamGetFrameClose(g);
    // A fresh getter, 40 frames in a seeded random order.
    g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    unsigned seed = 12345;
    for (int i = 0; i < 40; ++i) {
      // Unsigned arithmetic wraps without undefined behaviour, and the fixed seed gives the same
      // order on every run, so a failing request can be repeated.
      seed = seed * 1103515245u + 12345u;
      // The lowest bits of such a generator repeat after very few steps, so they are shifted out
      // before the remainder is taken. A frame may come up more than once.
      const int k = static_cast<int>((seed >> 8) % n);
      auto* dib = static_cast<BYTE*>(AVIStreamGetFrame(g, k));
      ASSERT_NE(dib, nullptr) << k;
      // Both sides come from our own decoder, so not a single byte may differ.
      EXPECT_TRUE(std::memcmp(dib + 40, sequential[static_cast<std::size_t>(k)].data(), frameBytes) == 0)
          << "frame " << k << " (request " << i << ")";
      std::vector<BYTE> theirs(frameBytes);
      for (int y = 0; y < h; ++y) {
        std::memcpy(theirs.data() + static_cast<std::size_t>(y) * RowBytes(w, 24),
                    pixels.data() + static_cast<std::size_t>(k) * w * h * 3 + static_cast<std::size_t>(h - 1 - y) * w * 3,
                    static_cast<std::size_t>(w) * 3);
      }
      // Catches what the comparison above cannot: a frame count that is shifted in the same way in
      // both of our passes. The 2 allows for rounding in the colour conversion.
      EXPECT_LE(MaxPixelDifference(dib + 40, theirs.data(), w, h), 2) << "frame " << k;
    }
    AVIStreamGetFrameClose(g);
    AVIStreamRelease(s);
  }
}

TEST_F(AviPeerTest, AudioWrittenByFfmpegReadsAsFfmpegDecodesIt) {
  const std::string avi = dir.file("sound.avi"), ref = dir.file("sound.pcm");
  std::string out;
  ASSERT_EQ(RunCommand("ffmpeg -y -v error -f lavfi -i testsrc=size=32x24:rate=15 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                       "-t 2 -c:v mjpeg -c:a pcm_s16le -ac 2 '" + avi + "'",
                       &out),
            0)
      << out;
  ASSERT_EQ(RunCommand("ffmpeg -y -v error -i '" + avi + "' -map 0:a -f s16le '" + ref + "'", &out), 0) << out;
  const std::string want = ReadFileBytes(ref);
  PAVISTREAM a = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFile(&a, avi.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), AVIERR_OK);
  AVISTREAMINFO si;
  AVIStreamInfo(a, &si, sizeof si);
  // A sample spans both channels: two 16-bit values, 4 bytes. The length and the read below count
  // in this unit.
  EXPECT_EQ(si.dwSampleSize, 4u);
  const LONG samples = AVIStreamLength(a);
  ASSERT_EQ(static_cast<std::size_t>(samples) * 4, want.size());
  std::string got(want.size(), '\0');
  LONG read = 0;
  // The whole stream is asked for in one call, although the file holds it in pieces, so the read
  // has to join them.
  ASSERT_EQ(AVIStreamRead(a, 0, samples, got.data(), static_cast<LONG>(got.size()), nullptr, &read), AVIERR_OK);
  EXPECT_EQ(read, samples);
  EXPECT_TRUE(got == want);
  AVIStreamRelease(a);
}

// Drops the notes ffmpeg prints for its own files of the same content too: the channel layout it
// guesses for every plain PCM format, and the end marker it reports missing on this test picture
// even when its own encoder wrote the frame.
std::string WithoutKnownNotes(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline is handled like the others and gains one in the result. Empty
    // input gives an empty result.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.find("Guessed Channel Layout") == std::string::npos && line.find("EOI missing, emulating") == std::string::npos) {
      out += line + "\n";
    }
    at = end + 1;
  }
  return out;
}

struct OurFile {
  const char* name;
  DWORD compressor;
  bool audio;
  std::uint64_t segmentLimit;  // 0: the normal one
};

TEST_F(AviPeerTest, FfprobeReadsOurFilesWithoutWarnings) {
  // The last row needs a limit smaller than its data: 20 frames of 64 * 48 * 3 bytes are 184320
  // bytes, more than the 98304 of the limit, so the file must be split.
  const OurFile files[] = {
      {"uncompressed", 0, false, 0},
      {"uncompressed with audio", 0, true, 0},
      {"MJPG with audio", mmioFOURCC('M', 'J', 'P', 'G'), true, 0},
      {"MSVC", mmioFOURCC('M', 'S', 'V', 'C'), false, 0},
      {"cvid", mmioFOURCC('c', 'v', 'i', 'd'), false, 0},
      {"OpenDML segments", 0, true, 96 * 1024},
  };
  for (const OurFile& f : files) {
    SCOPED_TRACE(f.name);
    // Set before the file is written, and for every row, so that a 0 also undoes an earlier limit.
    avitest::SetRiffSegmentLimit(f.segmentLimit);
    MovieSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 20;
    spec.rate = 15;
    spec.compressor = f.compressor;
    spec.keyEvery = 5;
    spec.audio = f.audio;
    const std::string path = dir.file("ours.avi");
    ASSERT_EQ(WriteMovie(path, spec), "");
    std::string out;
    // With -count_frames ffprobe decodes the stream, so the 20 is a count of frames that really
    // decoded and not a number taken from a header.
    ASSERT_EQ(RunCommand("ffprobe -v warning -count_frames -select_streams v:0 -show_entries "
                         "stream=width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" + path + "'",
                         &out),
              0)
        << out;
    EXPECT_EQ(WithoutKnownNotes(out), "width=64\nheight=48\nr_frame_rate=15/1\nnb_read_frames=20\n");
    // A full decode by ffmpeg, video and audio, without a word.
    ASSERT_EQ(RunCommand("ffmpeg -v warning -i '" + path + "' -f null -", &out), 0);
    // The exit status alone is not enough, because ffmpeg can report damaged data and still end
    // with 0.
    EXPECT_EQ(WithoutKnownNotes(out), "");
  }

  // An interleaved file made by the save, with the video recompressed.
  avitest::SetRiffSegmentLimit(0);
  MovieSpec spec;
  spec.frames = 20;
  spec.audio = true;
  const std::string temp = dir.file("temp.avi"), saved = dir.file("saved.avi");
  ASSERT_EQ(WriteMovie(temp, spec), "");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, temp.c_str(), OF_WRITE, nullptr), AVIERR_OK);
  PAVISTREAM streams[2] = {nullptr, nullptr};
  AVIFileGetStream(file, &streams[0], streamtypeVIDEO, 0);
  AVIFileGetStream(file, &streams[1], streamtypeAUDIO, 0);
  AVICOMPRESSOPTIONS video, audio;
  video.fccType = streamtypeVIDEO;
  video.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
  video.dwKeyFrameEvery = 1;
  video.dwQuality = 8000;
  video.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
  audio.fccType = streamtypeAUDIO;
  audio.dwFlags = AVICOMPRESSF_INTERLEAVE | AVICOMPRESSF_VALID;
  // One audio chunk goes with each video frame, which is why 20 audio packets are expected below
  // for 20 pictures.
  audio.dwInterleaveEvery = 1;
  LPAVICOMPRESSOPTIONS options[2] = {&video, &audio};
  ASSERT_EQ(AVISaveV(saved.c_str(), nullptr, nullptr, 2, streams, options), AVIERR_OK);
  AVIStreamRelease(streams[0]);
  AVIStreamRelease(streams[1]);
  AVIFileRelease(file);
  std::string out;
  ASSERT_EQ(RunCommand("ffprobe -v warning -count_frames -show_entries stream=codec_name,nb_read_frames,sample_rate "
                       "-of default=nw=1 '" + saved + "'",
                       &out),
            0);
  // ffprobe prints the fields in its own order, not the requested one, and the streams in file
  // order, which is the order of the array given to the save. The sample rate appears for audio
  // only.
  EXPECT_EQ(WithoutKnownNotes(out), "codec_name=mjpeg\nnb_read_frames=20\ncodec_name=pcm_s16le\nsample_rate=11025\nnb_read_frames=20\n");
}

}  // namespace
