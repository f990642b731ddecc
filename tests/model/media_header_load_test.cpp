/*
 * Checks that LoadMediaHeader replaces a clip's media header with one read from the source file,
 * or leaves the clip with none when the source cannot be read. The helpers at the top assemble WAV
 * and BMP files byte by byte and write a small AVI. ClipOf then puts a clip for such a file on the
 * timeline with a junk header already attached. Each old header differs in size from the one
 * expected, so the size check alone shows that the load replaced it. The last test reaches the
 * same loading through InsertClip.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vfw/avifile.h"
#include "platform/win/bytes.h"
#include "tests/model/clip_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Bytes(const ByteWriter& w) { return std::string(w.data().begin(), w.data().end()); }

// A RIFF chunk with an odd body is followed by one zero byte that its size field does not count: a
// body of 33 bytes is recorded as 33 but takes 34. Without the padding a reader would look for the
// next chunk one byte too early.
void Chunk(ByteWriter& w, const char* id, const std::string& body) {
  w.bytes(id, 4);
  w.u32(static_cast<std::uint32_t>(body.size()));
  w.bytes(body.data(), body.size());
  if (body.size() % 2 != 0) w.u8(0);
}

// Builds the 16-byte PCM format body. Two channels at 22050 Hz and 16 bits give a block of 4 bytes
// and 88200 bytes per second.
std::string FormatChunk(WORD channels, DWORD rate, WORD bits) {
  ByteWriter f;
  f.u16(1);
  f.u16(channels);
  f.u32(rate);
  f.u32(rate * channels * bits / 8);
  f.u16(static_cast<std::uint16_t>(channels * bits / 8));
  f.u16(bits);
  return Bytes(f);
}

// A WAV file with the given chunks after "WAVE"; the RIFF size says what the file holds.
std::string Wave(const std::vector<std::pair<const char*, std::string>>& chunks) {
  ByteWriter body;
  body.bytes("WAVE", 4);
  for (const auto& [id, bytes] : chunks) Chunk(body, id, bytes);
  ByteWriter w;
  w.bytes("RIFF", 4);
  // The size covers WAVE and the chunks but not the 8 bytes of RIFF and the size itself, which is
  // why the body is built first.
  w.u32(static_cast<std::uint32_t>(body.size()));
  w.bytes(body.data().data(), body.size());
  return Bytes(w);
}

// An uncompressed 24-bit BMP file of width x height.
std::string Bitmap(int width, int height) {
  // BMP rows are padded to four bytes, so a width of 10 takes 32 bytes instead of 30, and a 10 x 6
  // picture has 192 bytes of pixels.
  const int stride = (width * 3 + 3) & ~3;
  ByteWriter w;
  w.bytes("BM", 2);
  // The 54 is the 14-byte file header plus the 40-byte information header, and it is also the
  // offset of the pixels written below.
  w.u32(static_cast<std::uint32_t>(54 + stride * height));
  w.u32(0);
  w.u32(54);
  w.u32(40);
  w.i32(width);
  w.i32(height);
  w.u16(1);
  w.u16(24);
  w.u32(0);
  w.u32(static_cast<std::uint32_t>(stride * height));
  // The last four fields of the information header, four bytes each, bring it to the 40 bytes
  // announced above.
  w.zeros(16);
  for (int i = 0; i < stride * height; ++i) w.u8(static_cast<std::uint8_t>(i));
  return Bytes(w);
}

// A two-frame uncompressed AVI of 8 x 4 pixels at 15 frames per second.
bool WriteAvi(const std::string& path) {
  AVIFileInit();
  PAVIFILE file = nullptr;
  if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != 0) return false;
  AVISTREAMINFO info;
  info.fccType = streamtypeVIDEO;
  info.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
  info.dwScale = 1;
  info.dwRate = 15;
  // A row of 8 pixels takes 24 bytes, already a multiple of four, so 4 rows make 96.
  info.dwSuggestedBufferSize = 96;
  info.rcFrame = RECT{0, 0, 8, 4};
  PAVISTREAM stream = nullptr;
  // From here on a failure only clears ok. Later steps are then skipped, but control still reaches
  // the release calls at the end.
  bool ok = AVIFileCreateStream(file, &stream, &info) == 0;
  BITMAPINFOHEADER bi;
  bi.biSize = 40;
  bi.biWidth = 8;
  bi.biHeight = 4;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biSizeImage = 96;
  ok = ok && AVIStreamSetFormat(stream, 0, &bi, sizeof bi) == 0;
  std::vector<std::uint8_t> frame(96, 0x40);
  for (LONG i = 0; ok && i < 2; ++i) {
    ok = AVIStreamWrite(stream, i, 1, frame.data(), 96, AVIIF_KEYFRAME, nullptr, nullptr) == 0;
  }
  // The stream is released before the file it belongs to, and only if it was created.
  if (stream != nullptr) AVIStreamRelease(stream);
  AVIFileRelease(file);
  AVIFileExit();
  return ok;
}

class MediaHeaderLoad : public ClipListTest {
 protected:
  void SetUp() override { MakeList(30); }
  // A clip of the file with no header yet (a transition track clip takes none), then given
  // an old header of `oldSize` bytes that the load must replace.
  TimelineEvent* ClipOf(const std::string& path, std::int16_t mediaType, std::uint32_t oldSize = 428) {
    TimelineEvent* clip = Insert(2, at_, at_ + 1000);
    // Clips last 1000 and start 2000 apart, so several clips made in one test do not overlap on
    // the track.
    at_ += 2000;
    clip->fileInfo.path = path;
    clip->mediaType = mediaType;
    std::vector<std::uint8_t> old(oldSize, 0xEE);
    SetMediaHeader(clip, old.data(), oldSize);
    return clip;
  }
  TempDir dir;
  std::int32_t at_ = 0;
};

TEST_F(MediaHeaderLoad, WaveHeadersComeFromTheRealChunks) {
  const std::string pcm(1000, '\x55');
  struct Case {
    const char* what;
    std::string file;
    DWORD dataSize;
  };
  // The second case puts an odd-sized chunk and another one before the format, so fixed offsets
  // would read the wrong bytes. In the third the file ends after 44 + 600 bytes although its data
  // chunk claims 1000, and the load must report the 600 that are there.
  const Case cases[] = {
      {"plain", Wave({{"fmt ", FormatChunk(2, 22050, 16)}, {"data", pcm}}), 1000},
      {"chunks before the format", Wave({{"LIST", std::string(33, 'x')}, {"fact", "abcd"}, {"fmt ", FormatChunk(2, 22050, 16)},
                                         {"data", pcm}}),
       1000},
      {"data cut short", Wave({{"fmt ", FormatChunk(2, 22050, 16)}, {"data", pcm}}).substr(0, 44 + 600), 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimelineEvent* clip = ClipOf(dir.write("sound.WAV", c.file), kMediaWav);
    ASSERT_EQ(LoadMediaHeader(clip), 1);
    ASSERT_EQ(clip->mediaHeaderSize, 44u);
    const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->format.wFormatTag, 1);
    EXPECT_EQ(h->format.nChannels, 2);
    EXPECT_EQ(h->format.nSamplesPerSec, 22050u);
    EXPECT_EQ(h->format.nBlockAlign, 4);
    EXPECT_EQ(h->format.wBitsPerSample, 16);
    EXPECT_EQ(h->dataSize, c.dataSize);
    // The stored header describes a plain 44-byte layout whatever other chunks the file had: 4 for
    // WAVE, 24 for the format chunk and 8 for the data header make 36.
    EXPECT_EQ(h->riffSize, c.dataSize + 36);
    EXPECT_EQ(std::memcmp(MediaHeaderBytes(*h).data(), "RIFF", 4), 0);
  }
  EXPECT_TRUE(CheckEventChains(list));
}

TEST_F(MediaHeaderLoad, UnreadableSourcesLeaveNoHeader) {
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    std::int16_t mediaType;
  };
  const Case cases[] = {
      {"wave without a format", "a.wav", Wave({{"data", std::string(100, 'x')}}), kMediaWav},
      {"wave too short", "b.wav", "RIFF\x04\0\0\0WAVE", kMediaWav},
      {"not a wave", "c.wav", std::string(64, 'x'), kMediaWav},
      {"video without a video stream", "d.avi", std::string(600, '\0'), kMediaAvi},
      {"animation too short", "e.flc", "abc", kMediaFlc},
      {"image that is no picture", "f.bmp", "BMxx", kMediaBmp},
      {"sequence without a first picture", "g0001.bmp", "", kMediaImageSequence},
      {"sound without a picture", "h.snd", "abcd", kMediaSnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case with no bytes only gets a path, so its file does not exist when the load runs.
    const std::string path = c.bytes.empty() ? dir.file(c.name) : dir.write(c.name, c.bytes);
    TimelineEvent* clip = ClipOf(path, c.mediaType);
    EXPECT_EQ(LoadMediaHeader(clip), 0);
    // The old header must be gone too, otherwise the clip would keep a description that does not
    // match its source.
    EXPECT_EQ(clip->mediaHeader, nullptr);
    EXPECT_EQ(clip->mediaHeaderSize, 0u);
  }
  TimelineEvent* missing = ClipOf(dir.file("missing.wav"), kMediaWav);
  EXPECT_EQ(LoadMediaHeader(missing), 0);
  EXPECT_EQ(missing->mediaHeader, nullptr);
}

TEST_F(MediaHeaderLoad, StillImagesAndSequencesGetTheirBitmapInformation) {
  const std::string still = dir.write("still.bmp", Bitmap(10, 6));
  TimelineEvent* image = ClipOf(still, kMediaBmp, 44);
  ASSERT_EQ(LoadMediaHeader(image), 1);
  ASSERT_EQ(image->mediaHeaderSize, 40u);
  const ImageFileHeader* bi = MediaHeaderOf<ImageFileHeader>(image);
  ASSERT_NE(bi, nullptr);
  EXPECT_EQ(bi->biWidth, 10);
  EXPECT_EQ(bi->biHeight, 6);
  EXPECT_EQ(bi->biBitCount, 24);

  struct Case {
    std::int16_t fieldMode;
    LONG height;
    DWORD imageSize;
  };
  // Field modes 0 and 1 keep the full height of 6, while 3 and 4 halve it to 3. The row stays at
  // 32 bytes, so the image size halves with the height, from 192 to 96.
  const Case cases[] = {{0, 6, 32 * 6}, {1, 6, 32 * 6}, {3, 3, 32 * 3}, {4, 3, 32 * 3}};
  const std::string first = dir.write("seq0001.bmp", Bitmap(10, 6));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fieldMode);
    TimelineEvent* clip = ClipOf(first, kMediaImageSequence, 40);
    // The field mode and the frame count come from the clip, not from the disk: only the first
    // picture exists, yet the header must say 12 frames.
    clip->sequenceInfo[0] = c.fieldMode;
    clip->sequenceInfo[1] = 12;
    clip->sequenceRate = 25;
    ASSERT_EQ(LoadMediaHeader(clip), 1);
    ASSERT_EQ(clip->mediaHeaderSize, 46u);
    const ImageSequenceHeader* h = MediaHeaderOf<ImageSequenceHeader>(clip);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->fieldMode, c.fieldMode);
    EXPECT_EQ(h->frameCount, 12);
    EXPECT_EQ(h->framesPerSecond, 25);
    const BITMAPINFOHEADER info = SequenceBitmapInfo(*h);
    EXPECT_EQ(info.biWidth, 10);
    EXPECT_EQ(info.biHeight, c.height);
    EXPECT_EQ(info.biSizeImage, c.imageSize);
  }
}

TEST_F(MediaHeaderLoad, VideoHeadersHaveAllFiveBlocks) {
  const std::string path = dir.file("movie.AVI");
  ASSERT_TRUE(WriteAvi(path));
  TimelineEvent* clip = ClipOf(path, kMediaAvi, 40);
  ASSERT_EQ(LoadMediaHeader(clip), 1);
  ASSERT_EQ(clip->mediaHeaderSize, 428u);
  const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->main.length, 2u);
  EXPECT_EQ(h->main.fieldOption, 0u);
  // Only the quotient is compared, since the same frame rate can be stored as different pairs of
  // rate and scale.
  EXPECT_EQ(h->video.rate / h->video.scale, 15u);
  EXPECT_EQ(h->videoFormat.biWidth, 8);
  EXPECT_EQ(h->videoFormat.biHeight, 4);
  EXPECT_EQ(h->videoFormat.biBitCount, 24);
  // A file without sound still gets the full 428 bytes, with the audio part marked as absent.
  EXPECT_EQ(h->audio.hasAudio, 0);
  EXPECT_EQ(h->audioFormat.wBitsPerSample, 0);
}

TEST_F(MediaHeaderLoad, InsertingWithoutAHeaderReadsTheSource) {
  const std::string path = dir.write("tone.wav", Wave({{"fmt ", FormatChunk(1, 11025, 8)}, {"data", "abcdef"}}));
  ClipFileInfo info;
  info.path = path;
  TimelineEvent* clip = nullptr;
  // No header is passed in, so the format and data size checked below can only come from the file.
  ASSERT_EQ(InsertClip(list, 5000, kTrackAudio, 4, 0, 0, kMediaWav, 100, 0, "tone", info, nullptr, 0, 6000, nullptr,
                       nullptr, nullptr, nullptr, &clip),
            1);
  const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->format.nSamplesPerSec, 11025u);
  EXPECT_EQ(h->dataSize, 6u);
  // A source that cannot be read still gives a clip, without a header.
  info.path = dir.file("gone.wav");
  // The insert reports success although the file is missing; callers must therefore test
  // mediaHeader before using it.
  ASSERT_EQ(InsertClip(list, 8000, kTrackAudio, 4, 0, 0, kMediaWav, 100, 0, "gone", info, nullptr, 0, 9000, nullptr,
                       nullptr, nullptr, nullptr, &clip),
            1);
  EXPECT_EQ(clip->mediaHeader, nullptr);
  EXPECT_TRUE(CheckEventChains(list));
}

}  // namespace
