/*
 * Pins down the stored layout of the media header records: total sizes, byte offsets of fields,
 * and agreement with each struct's own memory. SampleVideoHeader supplies a filled record, which
 * is written with WriteMediaHeader or MediaHeaderBytes and checked through At16 and At32, which
 * read little-endian values. The last two tests read bytes back, whole and one byte short.
 */
#include "platform/maker/media_headers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int. at() throws when a buffer is too short.
DWORD At32(const std::vector<std::uint8_t>& b, std::size_t off) {
  return static_cast<DWORD>(b.at(off)) | (static_cast<DWORD>(b.at(off + 1)) << 8) |
         (static_cast<DWORD>(b.at(off + 2)) << 16) | (static_cast<DWORD>(b.at(off + 3)) << 24);
}
WORD At16(const std::vector<std::uint8_t>& b, std::size_t off) {
  return static_cast<WORD>(b.at(off) | (b.at(off + 1) << 8));
}

VideoFileHeader SampleVideoHeader() {
  VideoFileHeader h;
  h.main.streams = 2;
  h.main.scale = 1001;
  h.main.rate = 30000;
  h.main.length = 450;
  h.main.fieldOption = 2;
  std::memcpy(h.main.fileType, "AVI", 3);
  h.video.type = mmioFOURCC('v', 'i', 'd', 's');
  h.video.handler = mmioFOURCC('c', 'v', 'i', 'd');
  h.video.scale = 1001;
  h.video.rate = 30000;
  h.video.length = 450;
  h.video.frame = {0, 0, 320, -240};
  // The last character of the name marks the end of the video block, byte 239.
  h.video.name[63] = 'z';
  h.audio.type = mmioFOURCC('a', 'u', 'd', 's');
  h.audio.hasAudio = 1;
  h.audio.spanStartMs = 0;
  // 450 frames at 30000 / 1001 per second last 450 * 1001 / 30000 = 15.015 seconds.
  h.audio.spanEndMs = 15015;
  h.audio.samplesPerSec = 22050;
  h.audio.name[0] = 'a';
  h.videoFormat.biSize = 40;
  h.videoFormat.biWidth = 320;
  h.videoFormat.biHeight = 240;
  h.videoFormat.biBitCount = 24;
  h.audioFormat.wFormatTag = 1;
  h.audioFormat.nChannels = 2;
  h.audioFormat.nSamplesPerSec = 22050;
  h.audioFormat.nAvgBytesPerSec = 88200;
  h.audioFormat.nBlockAlign = 4;
  h.audioFormat.wBitsPerSample = 16;
  return h;
}

TEST(MediaHeaders, VideoHeaderStoresNamedFieldsAtTheirOffsets) {
  ByteWriter w;
  WriteMediaHeader(w, SampleVideoHeader());
  const std::vector<std::uint8_t>& b = w.data();
  // The five blocks start at 0, 108, 240, 372 and 412, and the last takes 16 bytes.
  ASSERT_EQ(b.size(), 428u);
  struct Field32 {
    std::size_t offset;
    DWORD value;
  } fields32[] = {{12, 2},      {28, 1001},  {32, 30000}, {36, 450},  {40, 2},
                  {112, mmioFOURCC('c', 'v', 'i', 'd')},   {128, 1001}, {132, 30000},
                  {140, 450},   {260, 0},    {264, 15015}, {376, 320}, {380, 240},
                  {416, 22050}, {420, 88200}};
  for (const Field32& f : fields32) EXPECT_EQ(At32(b, f.offset), f.value) << "offset " << f.offset;
  struct Field16 {
    std::size_t offset;
    WORD value;
  } fields16[] = {{256, 1}, {386, 24}, {412, 1}, {414, 2}, {424, 4}, {426, 16}};
  for (const Field16& f : fields16) EXPECT_EQ(At16(b, f.offset), f.value) << "offset " << f.offset;
  EXPECT_EQ(b[44], 'A');
  EXPECT_EQ(b[108 + 131], 'z');
  EXPECT_EQ(b[240 + 68], 'a');
}

// The stored bytes equal the record's memory image, so a block kept in memory and one read back
// from a file agree byte for byte.
TEST(MediaHeaders, StoredBytesEqualTheMemoryImageAndReadBack) {
  const VideoFileHeader v = SampleVideoHeader();
  auto vb = MediaHeaderBytes(v);
  // memcmp covers padding too, so this holds only while the struct has no gaps that the writer
  // leaves out.
  EXPECT_EQ(std::memcmp(vb.data(), &v, sizeof v), 0);
  VideoFileHeader v2;
  ASSERT_TRUE(MediaHeaderFromBytes(vb.data(), vb.size(), &v2));
  EXPECT_EQ(std::memcmp(&v, &v2, sizeof v), 0);

  const WaveFileHeader wav = MakeCanonicalWaveHeader(2, 44100, 16, 176400);
  auto wb = MediaHeaderBytes(wav);
  EXPECT_EQ(std::memcmp(wb.data(), &wav, sizeof wav), 0);
  EXPECT_EQ(std::memcmp(wb.data(), "RIFF", 4), 0);
  ASSERT_EQ(wb.size(), 44u);

  ImageSequenceHeader seq;
  seq.fieldMode = 3;
  seq.frameCount = 12;
  seq.framesPerSecond = 25;
  BITMAPINFOHEADER bi;
  bi.biSize = 40;
  bi.biWidth = 640;
  bi.biHeight = 240;
  bi.biBitCount = 24;
  bi.biSizeImage = 640 * 3 * 240;
  SetSequenceBitmapInfo(&seq, bi);
  auto sb = MediaHeaderBytes(seq);
  // Three 16-bit values take 6 bytes and the bitmap header 40. Its fields therefore sit 6 bytes
  // later than in the header alone: the width at 6 + 4 = 10, the bit count at 6 + 14 = 20.
  ASSERT_EQ(sb.size(), 46u);
  EXPECT_EQ(std::memcmp(sb.data(), &seq, sizeof seq), 0);
  const std::vector<std::uint8_t> sv(sb.begin(), sb.end());
  EXPECT_EQ(At16(sv, 0), 3);
  EXPECT_EQ(At16(sv, 2), 12);
  EXPECT_EQ(At16(sv, 4), 25);
  EXPECT_EQ(At32(sv, 6), 40u);
  EXPECT_EQ(At32(sv, 10), 640u);
  EXPECT_EQ(At32(sv, 14), 240u);
  EXPECT_EQ(At16(sv, 20), 24);
  ImageSequenceHeader seq2;
  ASSERT_TRUE(MediaHeaderFromBytes(sb.data(), sb.size(), &seq2));
  EXPECT_EQ(SequenceBitmapInfo(seq2).biSizeImage, bi.biSizeImage);

  auto ib = MediaHeaderBytes(bi);
  ASSERT_EQ(ib.size(), 40u);
  EXPECT_EQ(std::memcmp(ib.data(), &bi, sizeof bi), 0);
}

TEST(MediaHeaders, ShortInputFailsAndLeavesAZeroedRecord) {
  auto vb = MediaHeaderBytes(SampleVideoHeader());
  VideoFileHeader v = SampleVideoHeader();
  // v starts filled, so zeros afterwards prove that the failed read cleared it.
  EXPECT_FALSE(MediaHeaderFromBytes(vb.data(), vb.size() - 1, &v));
  const VideoFileHeader zero{};
  EXPECT_EQ(std::memcmp(&v, &zero, sizeof v), 0);

  // A reader with too few bytes left fails the same way.
  ByteReader r(vb.data(), 427);
  VideoFileHeader v2 = SampleVideoHeader();
  EXPECT_FALSE(ReadMediaHeader(r, &v2));
  EXPECT_EQ(std::memcmp(&v2, &zero, sizeof v2), 0);

  WaveFileHeader wav = MakeCanonicalWaveHeader(1, 11025, 8, 100);
  auto wb = MediaHeaderBytes(wav);
  ByteReader wr(wb.data(), 43);
  EXPECT_FALSE(ReadMediaHeader(wr, &wav));
  EXPECT_EQ(wav.dataSize, 0u);
  // The tag's four bytes were there to read among the 43, yet the whole record is cleared.
  EXPECT_EQ(wav.riffTag, 0u);
}

}  // namespace
