/*
 * Builds small media files with predictable contents, so that tests can work out the expected
 * sizes and pixels. The WAV and FLC builders return the file's bytes for the caller to store,
 * while the AVI builder writes to a path through the AVIFile calls and reports the step that
 * failed. Clip fills in a video clip start and releases its media header when it goes out of
 * scope.
 */
#include "tests/model/media_fixtures.h"

#include <vector>

#include "imaging/flic_reader.h"
#include "platform/vfw/avifile.h"
#include "platform/win/bytes.h"
#include "tests/imaging/flic_fixture.h"

namespace mediafix {

std::string WaveBytes(WORD channels, DWORD samplesPerSec, WORD bitsPerSample, DWORD dataBytes, bool listBeforeData) {
  // The length is passed because the text contains zero bytes. The chunk's size field of 12 covers
  // INFO, ISFT and four zeros; with its 8-byte header that makes 20.
  const std::string list = listBeforeData ? std::string("LIST\x0c\0\0\0INFOISFT\0\0\0\0", 20) : std::string();
  ByteWriter w;
  w.bytes("RIFF", 4);
  // Counts what follows this field: WAVE (4), the format chunk (8 + 16), the optional list, the
  // data header (8) and the samples. 1000 sample bytes without a list give 1036.
  w.u32(static_cast<DWORD>(4 + 24 + list.size() + 8 + dataBytes));
  w.bytes("WAVE", 4);
  w.bytes("fmt ", 4);
  w.u32(16);
  const WORD blockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  w.u16(1);
  w.u16(channels);
  w.u32(samplesPerSec);
  w.u32(samplesPerSec * blockAlign);
  w.u16(blockAlign);
  w.u16(bitsPerSample);
  w.bytes(list.data(), list.size());
  w.bytes("data", 4);
  w.u32(dataBytes);
  std::string out(w.data().begin(), w.data().end());
  out.append(dataBytes, '\x80');
  return out;
}

std::string WriteAvi(const std::string& path, int w, int h, int frames, DWORD rate, DWORD scale, DWORD handler) {
  PAVIFILE file = nullptr;
  if (AVIFileOpen(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) return "open";
  AVISTREAMINFO vi;
  vi.fccType = streamtypeVIDEO;
  vi.fccHandler = handler;
  vi.dwScale = scale;
  vi.dwRate = rate;
  PAVISTREAM video = nullptr;
  std::string failed;
  if (AVIFileCreateStream(file, &video, &vi) != AVIERR_OK) {
    failed = "stream";
  } else {
    // Rows are padded to a multiple of four bytes: a width of 10 has 30 bytes of pixels and takes
    // 32.
    const DWORD rowBytes = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    const DWORD image = rowBytes * static_cast<DWORD>(h);
    BITMAPINFOHEADER bi;
    bi.biSize = 40;
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biSizeImage = image;
    if (AVIStreamSetFormat(video, 0, &bi, 40) != AVIERR_OK) failed = "format";
    // A failed format skips the loop and a failed frame ends it; the stream and the file are still
    // released below.
    for (int k = 0; k < frames && failed.empty(); ++k) {
      const std::vector<BYTE> pixels(image, static_cast<BYTE>(k + 1));
      if (AVIStreamWrite(video, k, 1, pixels.data(), static_cast<LONG>(image), AVIIF_KEYFRAME, nullptr, nullptr) !=
          AVIERR_OK)
        failed = "frame " + std::to_string(k);
    }
    AVIStreamRelease(video);
  }
  AVIFileRelease(file);
  return failed;
}

std::string FlcBytes(int w, int h, int frames, DWORD speedMs) {
  flicfix::ColorPacket grey;
  for (int i = 0; i < 256; ++i) grey.entries.push_back({static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i)});
  std::vector<flicfix::Bytes> records;
  for (int k = 0; k < frames; ++k) {
    std::vector<flicfix::Bytes> chunks;
    // Only the first frame carries the colours. Entry i is grey level i, so pixel value k shows as
    // grey k.
    if (k == 0) chunks.push_back(flicfix::ColorChunk(kFlicColor256, {grey}));
    chunks.push_back(flicfix::ByteRunChunk(flicfix::Picture(w, h, static_cast<BYTE>(k))));
    records.push_back(flicfix::Frame(chunks));
  }
  flicfix::FileSpec spec;
  spec.width = w;
  spec.height = h;
  spec.speed = speedMs;
  return flicfix::AsString(flicfix::FlicFile(spec, records));
}

Clip::Clip(std::int16_t mediaType, const std::string& path, std::int32_t playIn, std::int32_t playOut) {
  event.kind = kEventClipStart;
  event.trackType = kTrackVideo;
  event.mediaType = mediaType;
  event.playIn = playIn;
  event.playOut = playOut;
  event.fileInfo.path = path;
}

Clip::~Clip() { FreeMediaHeader(&event); }

}  // namespace mediafix
