/*
 * Writes AVI files through the AVIFile calls and reads them back, checking headers, formats,
 * samples, key frames, time conversion, handle lifetimes and error codes. Most tests follow one
 * path: create a file, add a stream, set its format, write samples, release the handles so that
 * the file is completed, then open it again for reading. Handles are counted, and a stream keeps
 * its file alive, as a frame getter keeps its stream. The fixture therefore checks after each test
 * that nothing is left over.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/vfw/avifile.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace vfwtest;

class AviFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The segment limit is global, so the small one set by the large-file test must not carry over
    // into the next test.
    avitest::SetRiffSegmentLimit(0);
    EXPECT_EQ(avitest::LiveFiles(), 0u);
    EXPECT_EQ(avitest::LiveStreams(), 0u);
    EXPECT_EQ(avitest::LiveFrameGetters(), 0u);
  }
  TempDir dir;
};

// Reads every video frame with AVIStreamRead and compares it with the frame that was written.
void ExpectRawFrames(PAVISTREAM video, const MovieSpec& spec) {
  // Rows are padded to 4 bytes: at 66 pixels, 198 bytes become 200, and 30 rows make 6000.
  const DWORD image = RowBytes(spec.width, 24) * static_cast<DWORD>(spec.height);
  std::vector<BYTE> buf(image);
  for (int k = 0; k < spec.frames; ++k) {
    LONG bytes = 0, samples = 0;
    // Without a buffer the call only reports how many bytes the sample takes.
    ASSERT_EQ(AVIStreamRead(video, k, 1, nullptr, 0, &bytes, &samples), AVIERR_OK);
    ASSERT_EQ(bytes, static_cast<LONG>(image)) << k;
    ASSERT_EQ(AVIStreamRead(video, k, 1, buf.data(), static_cast<LONG>(buf.size()), &bytes, &samples), AVIERR_OK);
    const std::vector<BYTE> want = MakeFrame24(spec.width, spec.height, k);
    // MakeFrame24 puts a 40-byte bitmap header before the pixels, while the stream's samples hold
    // pixels only.
    ASSERT_EQ(0, std::memcmp(buf.data(), want.data() + 40, image)) << "frame " << k;
    EXPECT_TRUE(AVIStreamIsKeyFrame(video, k));
  }
}

TEST_F(AviFileTest, UncompressedRoundTripWithAndWithoutAudio) {
  for (bool audio : {false, true}) {
    SCOPED_TRACE(audio ? "with audio" : "video only");
    MovieSpec spec;
    spec.width = 66;  // rows padded to 4 bytes
    spec.height = 30;
    spec.frames = 12;
    spec.audio = audio;
    const std::string path = dir.file(audio ? "av.avi" : "v.avi");
    ASSERT_EQ(WriteMovie(path, spec), "");

    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIMAINHEADER main;
    ASSERT_EQ(AVIFileReadMainHeader(file, &main), AVIERR_OK);
    EXPECT_EQ(main.dwStreams, audio ? 2u : 1u);
    EXPECT_EQ(main.dwTotalFrames, 12u);
    EXPECT_EQ(main.dwWidth, 66u);
    EXPECT_EQ(main.dwHeight, 30u);
    // 1,000,000 / 15 is 66,666.67, rounded to the nearest microsecond.
    EXPECT_EQ(main.dwMicroSecPerFrame, 66667u);
    EXPECT_TRUE(main.dwFlags & AVIF_HASINDEX);
    // The movie is shorter than a second: all of it counts (12 frames of 6000 bytes, 8820 samples).
    EXPECT_EQ(main.dwMaxBytesPerSec, 12u * 6000 + (audio ? 17640u : 0u));
    std::vector<BYTE> mainBytes;
    ASSERT_EQ(AVIFileReadMainHeaderBytes(file, mainBytes), AVIERR_OK);
    // The 14 fields of 4 bytes, without the chunk's id and size.
    EXPECT_EQ(mainBytes.size(), 56u);

    AVIFILEINFO fi;
    ASSERT_EQ(AVIFileInfo(file, &fi, sizeof fi), AVIERR_OK);
    EXPECT_EQ(fi.dwStreams, main.dwStreams);
    EXPECT_EQ(fi.dwRate, 15u);
    EXPECT_EQ(fi.dwLength, 12u);
    EXPECT_EQ(fi.dwMaxBytesPerSec, main.dwMaxBytesPerSec);

    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
    AVISTREAMINFO si;
    ASSERT_EQ(AVIStreamInfo(video, &si, sizeof si), AVIERR_OK);
    EXPECT_EQ(si.fccType, streamtypeVIDEO);
    EXPECT_EQ(si.dwRate, 15u);
    EXPECT_EQ(si.dwScale, 1u);
    EXPECT_EQ(si.dwLength, 12u);
    EXPECT_EQ(si.dwSuggestedBufferSize, 6000u);
    EXPECT_EQ(si.rcFrame, (RECT{0, 0, 66, 30}));
    EXPECT_EQ(AVIStreamStart(video), 0);
    EXPECT_EQ(AVIStreamLength(video), 12);
    AVISTREAMHEADER sh;
    ASSERT_EQ(AVIStreamReadHeader(video, &sh), AVIERR_OK);
    EXPECT_EQ(sh.dwLength, 12u);
    EXPECT_EQ(sh.rcFrame.right, 66);

    LONG formatSize = 0;
    ASSERT_EQ(AVIStreamReadFormat(video, 0, nullptr, &formatSize), AVIERR_OK);
    // A bare BITMAPINFOHEADER; 24-bit pictures need no palette after it.
    ASSERT_EQ(formatSize, 40);
    BITMAPINFOHEADER bih;
    ASSERT_EQ(AVIStreamReadFormat(video, 0, &bih, &formatSize), AVIERR_OK);
    EXPECT_EQ(bih.biWidth, 66);
    EXPECT_EQ(bih.biBitCount, 24);
    ExpectRawFrames(video, spec);

    PAVISTREAM sound = nullptr;
    if (audio) {
      ASSERT_EQ(AVIFileGetStream(file, &sound, streamtypeAUDIO, 0), AVIERR_OK);
      ASSERT_EQ(AVIStreamInfo(sound, &si, sizeof si), AVIERR_OK);
      EXPECT_EQ(si.dwRate, 11025u);
      EXPECT_EQ(si.dwSampleSize, 2u);
      // Twelve frames at 15 per second last 0.8 seconds, which is 8820 samples. Multiplying before
      // dividing keeps the integer result exact.
      const LONG samples = 12 * 11025 / 15;
      EXPECT_EQ(AVIStreamLength(sound), samples);
      PCMWAVEFORMAT pcm;
      LONG size = sizeof pcm;
      ASSERT_EQ(AVIStreamReadFormat(sound, 0, &pcm, &size), AVIERR_OK);
      EXPECT_EQ(size, 16);
      EXPECT_EQ(pcm.nSamplesPerSec, 11025u);
      // Read in uneven pieces across the written chunks.
      std::vector<BYTE> all(static_cast<std::size_t>(samples) * 2);
      LONG at = 0;
      // Asks for 1000 samples at a time and moves on by what was delivered. The space passed in
      // shrinks along with it, so the last read, for 820 samples if the others were full, stays
      // inside the buffer. The check that got is above 0 keeps the loop from running forever.
      while (at < samples) {
        LONG bytes = 0, got = 0;
        ASSERT_EQ(AVIStreamRead(sound, at, 1000, all.data() + 2 * at, static_cast<LONG>(all.size()) - 2 * at, &bytes, &got),
                  AVIERR_OK);
        ASSERT_GT(got, 0);
        EXPECT_EQ(bytes, 2 * got);
        at += got;
      }
      EXPECT_EQ(all, MakeTone(static_cast<std::size_t>(samples), 1));
      LONG bytes = 0, got = 0;
      // Positions count from 0, so this one is the first past the end.
      EXPECT_EQ(AVIStreamRead(sound, samples, 1, all.data(), 2, &bytes, &got), AVIERR_NODATA);
      // Convenient reads stop at the end of the chunk they start in.
      ASSERT_EQ(AVIStreamRead(sound, 0, AVISTREAMREAD_CONVENIENT, all.data(), static_cast<LONG>(all.size()), &bytes, &got),
                AVIERR_OK);
      // Integer division gives 2756 samples, a quarter of a second, although the buffer has room
      // for all 8820.
      EXPECT_EQ(got, 11025 / 4);
      AVIStreamRelease(sound);
    } else {
      EXPECT_EQ(AVIFileGetStream(file, &sound, streamtypeAUDIO, 0), AVIERR_NODATA);
      EXPECT_EQ(sound, nullptr);
    }
    PAVISTREAM none = nullptr;
    EXPECT_EQ(AVIFileGetStream(file, &none, streamtypeVIDEO, 1), AVIERR_NODATA);

    // The default frame getter hands out the stored 24-bit frames unchanged.
    PGETFRAME getter = AVIStreamGetFrameOpen(video, nullptr);
    ASSERT_NE(getter, nullptr);
    // One step forward, a jump back and a jump ahead, so the getter cannot rely on being asked in
    // order.
    for (int k : {3, 4, 0, 11}) {
      auto* dib = static_cast<BYTE*>(AVIStreamGetFrame(getter, k));
      ASSERT_NE(dib, nullptr);
      // The picture lies in a global memory block, so its handle can be found from the pointer
      // alone.
      EXPECT_NE(GlobalHandle(dib), 0u);
      const BITMAPINFOHEADER h = HeaderOf(dib);
      EXPECT_EQ(h.biBitCount, 24);
      EXPECT_EQ(h.biHeight, 30);
      const std::vector<BYTE> want = MakeFrame24(66, 30, k);
      EXPECT_EQ(0, std::memcmp(dib + 40, want.data() + 40, h.biSizeImage)) << k;
    }
    // A copy the caller owns.
    const std::size_t live = memtest::LiveBlocks();
    auto* copy = static_cast<BYTE*>(AVIStreamGetFrameCopy(getter, 5));
    ASSERT_NE(copy, nullptr);
    const HGLOBAL copyBlock = GlobalHandle(copy);
    // The block holds the header and the pixels and nothing more: 40 + 6000 bytes.
    EXPECT_EQ(GlobalSize(copyBlock), 40u + HeaderOf(copy).biSizeImage);
    EXPECT_EQ(0, std::memcmp(copy + 40, MakeFrame24(66, 30, 5).data() + 40, HeaderOf(copy).biSizeImage));
    // The pointer comes from a locked block, so it is unlocked before being freed. The block count
    // then shows that the copy left nothing behind.
    GlobalUnlock(copyBlock);
    GlobalFree(copyBlock);
    EXPECT_EQ(memtest::LiveBlocks(), live);
    // Valid positions are 0 to 11, so this and the next call lie just outside either end.
    EXPECT_EQ(AVIStreamGetFrame(getter, 12), nullptr);
    EXPECT_EQ(AVIStreamGetFrame(getter, -1), nullptr);
    EXPECT_EQ(AVIStreamGetFrameClose(getter), AVIERR_OK);
    AVIStreamRelease(video);
    EXPECT_EQ(AVIFileRelease(file), 0u);
  }
}

TEST_F(AviFileTest, SkippedPositionsBecomeEmptySamplesThatRepeatThePicture) {
  const std::string path = dir.file("gaps.avi");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
  AVISTREAMINFO vi;
  vi.fccType = streamtypeVIDEO;
  vi.dwScale = 1;
  vi.dwRate = 10;
  PAVISTREAM video = nullptr;
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  const std::vector<BYTE> f0 = MakeFrame24(16, 8, 0), f3 = MakeFrame24(16, 8, 3);
  ASSERT_EQ(AVIStreamSetFormat(video, 0, f0.data(), 40), AVIERR_OK);
  ASSERT_EQ(AVIStreamWrite(video, 0, 1, f0.data() + 40, 384, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
  // Positions 1 and 2 were never written and are filled with empty samples, which makes the length
  // 4. The sample is a whole picture but is not marked as a key frame.
  ASSERT_EQ(AVIStreamWrite(video, 3, 1, f3.data() + 40, 384, 0, nullptr, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(video), 4);
  // Samples are never replaced: writing at a position already written appends.
  const std::vector<BYTE> f5 = MakeFrame24(16, 8, 5);
  // Position 2 already exists, so the sample lands at position 4, where the reading half of the
  // test looks for it.
  EXPECT_EQ(AVIStreamWrite(video, 2, 1, f5.data() + 40, 384, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(video), 5);
  // Nothing is in place until the file is released.
  EXPECT_FALSE(FileExists(path));
  // The stream holds the file too, so it has to go first for the file's release to return 0 and
  // put the file in place.
  AVIStreamRelease(video);
  ASSERT_EQ(AVIFileRelease(file), 0u);
  ASSERT_TRUE(FileExists(path));

  PAVISTREAM s = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(s), 5);
  std::vector<BYTE> last(384);
  ASSERT_EQ(AVIStreamRead(s, 4, 1, last.data(), 384, nullptr, nullptr), AVIERR_OK);
  EXPECT_EQ(0, std::memcmp(last.data(), f5.data() + 40, 384));
  LONG size = -1;
  // An empty sample is still a sample: the call succeeds with a size of 0 instead of reporting
  // that there is no data.
  EXPECT_EQ(AVIStreamSampleSize(s, 1, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(AVIStreamIsKeyFrame(s, 0));
  EXPECT_FALSE(AVIStreamIsKeyFrame(s, 2));
  EXPECT_FALSE(AVIStreamIsKeyFrame(s, 3));
  // Position 4 is a key frame and closer, but the search goes backwards only, since decoding has
  // to start at or before the wanted frame.
  EXPECT_EQ(AVIStreamNearestKeyFrame(s, 3), 0);
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  // The stream can go: the getter keeps it.
  EXPECT_EQ(AVIStreamRelease(s), 1u);
  ASSERT_NE(g, nullptr);
  // Frame 2 is empty, so the getter shows the last picture before it, frame 0.
  auto* two = static_cast<BYTE*>(AVIStreamGetFrame(g, 2));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(0, std::memcmp(two + 40, f0.data() + 40, 384));
  auto* three = static_cast<BYTE*>(AVIStreamGetFrame(g, 3));
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(0, std::memcmp(three + 40, f3.data() + 40, 384));
  // The getter held the last reference to the stream, so closing it also lets go of the stream and
  // its file.
  EXPECT_EQ(AVIStreamGetFrameClose(g), AVIERR_OK);
}

TEST_F(AviFileTest, KeyFramesAndTimes) {
  const std::string path = dir.file("keys.avi");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
  AVISTREAMINFO vi;
  vi.fccType = streamtypeVIDEO;
  vi.dwScale = 1001;
  vi.dwRate = 30000;
  PAVISTREAM video = nullptr;
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  const std::vector<BYTE> f = MakeFrame24(8, 8, 0);
  ASSERT_EQ(AVIStreamSetFormat(video, 0, f.data(), 40), AVIERR_OK);
  // Key frames fall on 0, 7 and 14 of the positions 0 to 19; the searches below are worked out
  // from these.
  for (int k = 0; k < 20; ++k) {
    ASSERT_EQ(AVIStreamWrite(video, k, 1, f.data() + 40, 192, k % 7 == 0 ? AVIIF_KEYFRAME : 0, nullptr, nullptr), AVIERR_OK);
  }
  AVIStreamRelease(video);
  AVIFileRelease(file);

  PAVISTREAM s = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  struct Case {
    LONG pos;
    LONG flags;
    LONG want;
  };
  // A start past the end counts as the last sample, so 50 searches back from 19 to 14, while -1
  // has nothing before it. From 15 forwards the next key frame would be 21, which does not exist,
  // hence -1. FIND_FROM_START ignores the given position.
  const Case cases[] = {
      {0, FIND_PREV | FIND_KEY, 0},   {6, FIND_PREV | FIND_KEY, 0},  {7, FIND_PREV | FIND_KEY, 7},
      {13, FIND_PREV | FIND_KEY, 7},  {19, FIND_PREV | FIND_KEY, 14}, {50, FIND_PREV | FIND_KEY, 14},
      {-1, FIND_PREV | FIND_KEY, -1}, {8, FIND_NEXT | FIND_KEY, 14},  {15, FIND_NEXT | FIND_KEY, -1},
      {5, FIND_PREV | FIND_ANY, 5},   {25, FIND_PREV | FIND_ANY, 19}, {9, FIND_FROM_START | FIND_NEXT | FIND_KEY, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AVIStreamFindSample(s, c.pos, c.flags), c.want) << c.pos << " " << c.flags;
  // Starting on a key frame, this call goes to the one before it, whereas FIND_PREV with FIND_KEY
  // above accepts 7 itself.
  EXPECT_EQ(AVIStreamPrevKeyFrame(s, 7), 0);
  EXPECT_EQ(AVIStreamNextKeyFrame(s, 7), 14);

  // At 29.97 frames per second: times round up, samples round down, and each gives the other back.
  EXPECT_EQ(AVIStreamSampleToTime(s, 0), 0);
  // Sample 1 starts at 33.37 ms and is given as 34. Rounded down to 33, the time would still
  // belong to sample 0 and the way back would fail. Sample 30 starts at exactly 1001 ms, so 1000
  // ms is still sample 29.
  EXPECT_EQ(AVIStreamSampleToTime(s, 1), 34);
  EXPECT_EQ(AVIStreamSampleToTime(s, 30), 1001);
  EXPECT_EQ(AVIStreamTimeToSample(s, 1000), 29);
  // Goes far beyond the 20 samples of the stream: the conversion uses only rate and scale and is
  // not limited by the length.
  for (LONG k = 0; k < 2000; k += 7) EXPECT_EQ(AVIStreamTimeToSample(s, AVIStreamSampleToTime(s, k)), k);
  EXPECT_EQ(AVIStreamSampleToTime(s, -1), -1);
  EXPECT_EQ(AVIStreamTimeToSample(s, -5), -1);
  AVIStreamRelease(s);

  // Extreme rates and scales (a file may hold any) clamp to the largest time and sample.
  struct Extreme {
    DWORD scale, rate;
    LONG sample, wantMs;
    LONG ms, wantSample;
  };
  // With scale 0xFFFFFFFF and rate 1 a sample lasts over four billion seconds, so any time that
  // fits a LONG is still in sample 0. In the last row, 0x7FFFFFFF samples take just under 500 ms,
  // rounded up to 500. The full product of sample, scale and 1000 in the second row does not fit
  // in 64 bits.
  const Extreme extremes[] = {
      {0xFFFFFFFFu, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF, 0},
      {0xFFFFFFFFu, 1, 0x7FFFFFFF, 0x7FFFFFFF, 1000, 0},
      {1, 0xFFFFFFFFu, 0x7FFFFFFF, 500, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const Extreme& e : extremes) {
    SCOPED_TRACE(e.scale);
    // Creates the file anew under the same path each round; the reading stream of the round before
    // has been released by then.
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
    vi.dwScale = e.scale;
    vi.dwRate = e.rate;
    ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(video, 0, f.data(), 40), AVIERR_OK);
    ASSERT_EQ(AVIStreamWrite(video, 0, 1, f.data() + 40, 192, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_OK);
    AVIStreamRelease(video);
    AVIFileRelease(file);
    ASSERT_EQ(AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    EXPECT_EQ(AVIStreamSampleToTime(s, e.sample), e.wantMs);
    EXPECT_EQ(AVIStreamTimeToSample(s, e.ms), e.wantSample);
    AVIStreamRelease(s);
  }
}

TEST_F(AviFileTest, HandlesAndModes) {
  MovieSpec spec;
  spec.frames = 2;
  const std::string path = dir.file("m.avi");
  ASSERT_EQ(WriteMovie(path, spec), "");
  // Kept so that the refused writes below can be shown to leave the file unchanged byte for byte.
  const std::string before = ReadFileBytes(path);

  // Streams keep their file: releasing the file first is fine.
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_WRITE, nullptr), AVIERR_OK);
  PAVISTREAM video = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &video, 0, 0), AVIERR_OK);
  // The result is the number of references left: the stream still holds one, so the file stays
  // open until the stream is released.
  EXPECT_EQ(AVIFileRelease(file), 1u);
  EXPECT_EQ(AVIStreamLength(video), 2);
  // Opened without OF_CREATE, a file is never written.
  const std::vector<BYTE> f = MakeFrame24(64, 48, 0);
  EXPECT_EQ(AVIStreamWrite(video, 2, 1, f.data() + 40, 64, 0, nullptr, nullptr), AVIERR_READONLY);
  EXPECT_EQ(AVIStreamSetFormat(video, 0, f.data(), 40), AVIERR_READONLY);
  EXPECT_EQ(AVIStreamRelease(video), 0u);
  EXPECT_EQ(ReadFileBytes(path), before);

  // Released handles are refused, not used.
  EXPECT_EQ(AVIStreamLength(video), -1);
  // Both variables still hold their old values. A second release must recognise them as gone and
  // return 0, not count down again.
  EXPECT_EQ(AVIStreamRelease(video), 0u);
  EXPECT_EQ(AVIFileRelease(file), 0u);
  AVISTREAMINFO si;
  EXPECT_EQ(AVIStreamInfo(video, &si, sizeof si), AVIERR_BADHANDLE);
  EXPECT_EQ(AVIStreamGetFrameOpen(video, nullptr), nullptr);
  EXPECT_EQ(AVIStreamGetFrameClose(nullptr), AVIERR_BADHANDLE);

  // Opening what is not there, or not an AVI file.
  EXPECT_EQ(AVIFileOpen(&file, dir.file("missing.avi").c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(file, nullptr);
  // A RIFF file of the wrong kind. The length of 12 is given because the zero bytes in the size
  // would otherwise end the string early.
  const std::string wav = dir.write("x.avi", std::string("RIFF\x04\0\0\0WAVE", 12));
  EXPECT_EQ(AVIFileOpen(&file, wav.c_str(), OF_READ, nullptr), AVIERR_BADFORMAT);

  // A created stream needs a rate and a scale, and streams come before samples.
  ASSERT_EQ(AVIFileOpen(&file, dir.file("new.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
  AVISTREAMINFO vi;
  vi.fccType = streamtypeVIDEO;
  vi.dwRate = 10;
  // The scale has not been set yet; the same call succeeds once it is 1.
  EXPECT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_BADPARAM);
  vi.dwScale = 1;
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  EXPECT_EQ(AVIStreamWrite(video, 0, 1, f.data() + 40, 64, 0, nullptr, nullptr), AVIERR_BADFORMAT) << "no format yet";
  ASSERT_EQ(AVIStreamSetFormat(video, 0, f.data(), 40), AVIERR_OK);
  // The default picture of 64 x 48 takes 9216 bytes, which is everything in f after its header.
  ASSERT_EQ(AVIStreamWrite(video, 0, 1, f.data() + 40, static_cast<LONG>(f.size() - 40), AVIIF_KEYFRAME, nullptr, nullptr),
            AVIERR_OK);
  PAVISTREAM late = nullptr;
  AVISTREAMINFO ai;
  ai.fccType = streamtypeAUDIO;
  ai.dwRate = 11025;
  ai.dwScale = 1;
  // The first sample has been written by now, and from then on the file takes no further streams.
  EXPECT_EQ(AVIFileCreateStream(file, &late, &ai), AVIERR_UNSUPPORTED);
  // A file opened for writing cannot be read back through the same stream, not even to ask for a
  // size.
  EXPECT_EQ(AVIStreamRead(video, 0, 1, nullptr, 0, nullptr, nullptr), AVIERR_UNSUPPORTED);
  // The stream still holds the file here, so it is the release of the stream that completes it,
  // before it is opened again below.
  AVIFileRelease(file);
  AVIStreamRelease(video);
  PAVISTREAM check = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFile(&check, dir.file("new.avi").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(check), 1);
  // A frame getter without memory for its frame does not open.
  memtest::FailNthAllocation(1);
  EXPECT_EQ(AVIStreamGetFrameOpen(check, nullptr), nullptr);
  // Clears the planned failure, so that later allocations in this test and the following ones work
  // normally.
  memtest::ResetFailures();
  AVIStreamRelease(check);

  // A file created and released without a stream is not made at all.
  ASSERT_EQ(AVIFileOpen(&file, dir.file("empty.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_OK);
  AVIFileRelease(file);
  EXPECT_FALSE(FileExists(dir.file("empty.avi")));
  // Nor one in a folder that is not there.
  EXPECT_EQ(AVIFileOpen(&file, dir.file("no/such/folder.avi").c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN);
}

TEST_F(AviFileTest, LargeFilesContinueInOpenDmlSegments) {
  // A small segment limit stands in for the 1 GiB one.
  avitest::SetRiffSegmentLimit(64 * 1024);
  MovieSpec spec;
  spec.width = 40;
  spec.height = 30;  // 3600 bytes a frame
  // 60 frames take 216,000 bytes and four seconds of sound another 88,200, several times the limit
  // of 65,536, so the movie has to continue in further segments.
  spec.frames = 60;
  spec.audio = true;
  const std::string path = dir.file("big.avi");
  ASSERT_EQ(WriteMovie(path, spec), "");
  const std::string bytes = ReadFileBytes(path);
  // AVIX is the type of the RIFF segments after the first, indx the index of a stream's indexes,
  // and ix00 an index of chunks for stream 0.
  EXPECT_NE(bytes.find("AVIX"), std::string::npos);
  EXPECT_NE(bytes.find("indx"), std::string::npos);
  EXPECT_NE(bytes.find("ix00"), std::string::npos);

  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  AVIMAINHEADER main;
  AVIFileReadMainHeader(file, &main);
  EXPECT_LT(main.dwTotalFrames, 60u) << "the main header counts the first segment";
  PAVISTREAM video = nullptr, sound = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
  ASSERT_EQ(AVIFileGetStream(file, &sound, streamtypeAUDIO, 0), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(video), 60);
  ExpectRawFrames(video, spec);
  const LONG samples = 60 * 11025 / 15;
  EXPECT_EQ(AVIStreamLength(sound), samples);
  std::vector<BYTE> all(static_cast<std::size_t>(samples) * 2);
  LONG got = 0;
  // A single read for all 44,100 samples, so it has to carry on across chunks and segments.
  // MakeTone then shows that nothing was lost or repeated at the joins.
  ASSERT_EQ(AVIStreamRead(sound, 0, samples, all.data(), static_cast<LONG>(all.size()), nullptr, &got), AVIERR_OK);
  EXPECT_EQ(got, samples);
  EXPECT_EQ(all, MakeTone(static_cast<std::size_t>(samples), 1));
  AVIStreamRelease(video);
  AVIStreamRelease(sound);
  AVIFileRelease(file);

  // Without its OpenDML indexes (made unreadable) the file is indexed by idx1 and a scan.
  std::string damaged = bytes;
  // The index type is the fourth byte of the chunk's data, after the entry size and the subtype.
  // The value 7 is not a type OpenDML defines. The id stays as it is, so each search starts one
  // byte further on.
  for (std::size_t at = damaged.find("indx"); at != std::string::npos; at = damaged.find("indx", at + 1)) {
    damaged[at + 8 + 3] = 7;  // index type
  }
  const std::string copy = dir.write("big2.avi", damaged);
  PAVISTREAM v2 = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFile(&v2, copy.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  // The frames of the later segments must be found as well, not just those that the main header
  // counts.
  EXPECT_EQ(AVIStreamLength(v2), 60);
  ExpectRawFrames(v2, spec);
  AVIStreamRelease(v2);
}

}  // namespace
