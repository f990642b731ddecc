// WAV files: found by walking their RIFF chunks, never by assuming the canonical layout.
#include <algorithm>
#include <cstring>

#include "platform/maker/brlavi.h"
#include "platform/maker/brlavi_internal.h"
#include "platform/win/files.h"

namespace {

// Reads PCM sound out of WAV files by path. ReadWaveFile opens the file, walks its chunks and
// yields the format plus the offset and size of the sound data; the functions in brlavi call it
// first and reshape that result into a header, stream record, format or block of samples. Nothing
// is kept between calls, so each call parses the file again, and WaveRead opens it a second time
// to fetch the bytes.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : f_(_lopen(path.c_str(), OF_READ | OF_SHARE_DENY_NONE)) {}
  ~OpenFile() {
    if (f_ != HFILE_ERROR) _lclose(f_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool ok() const { return f_ != HFILE_ERROR; }
  // A short read counts as failure. Positions above 0x7FFFFFFF are refused because _llseek takes a
  // signed 32-bit offset.
  bool ReadAt(long long pos, void* buffer, UINT count) {
    if (pos < 0 || pos > 0x7FFFFFFFLL || _llseek(f_, static_cast<LONG>(pos), FILE_BEGIN) != pos) return false;
    return _lread(f_, buffer, count) == count;
  }
  // Leaves the file pointer at the end, which is harmless because ReadAt seeks before it reads.
  long long Size() { return _llseek(f_, 0, FILE_END); }

 private:
  HFILE f_;
};

DWORD Le32(const std::uint8_t* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

// The result is reset first and filled only on success, so a failed call leaves a default record.
bool ReadWaveFile(const std::string& path, WaveFileInfo* info) {
  *info = WaveFileInfo{};
  OpenFile f(path);
  if (!f.ok()) return false;
  const long long fileSize = f.Size();
  std::uint8_t head[12];
  if (fileSize < 12 || !f.ReadAt(0, head, sizeof head)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  // The RIFF size is often wrong (0 from streaming writers); the file's own length bounds the walk.
  const long long end = fileSize;
  bool haveFormat = false, haveData = false;
  WaveFileInfo found;
  long long pos = 12;
  while (pos + 8 <= end && !(haveFormat && haveData)) {
    std::uint8_t chunk[8];
    if (!f.ReadAt(pos, chunk, sizeof chunk)) return false;
    const DWORD size = Le32(chunk + 4);
    const long long body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      std::uint8_t fmt[16] = {};
      // A format chunk of 14 bytes lacks the bits per sample; the zeroed buffer then supplies 0
      // for them.
      if (size < 14 || body + std::min<DWORD>(size, 16) > fileSize) return false;
      if (!f.ReadAt(body, fmt, std::min<DWORD>(size, 16))) return false;
      ByteReader r(fmt, sizeof fmt);
      ReadPcmWaveFormat(r, &found.format);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      found.dataOffset = static_cast<DWORD>(body);
      // The stated size is cut to what the file holds: with the body at 44 in a file of 1044
      // bytes, a stated 5000 becomes 1000.
      found.dataSize = static_cast<DWORD>(std::min<long long>(size, std::max<long long>(0, fileSize - body)));
      haveData = true;
    }
    // A chunk at 12 with 5 bytes has its body at 20, and the next chunk starts at 26. The sum is
    // 64-bit, so a huge size ends the walk instead of wrapping.
    pos = body + size + (size & 1);  // chunks are padded to an even length
  }
  if (!haveFormat || !haveData) return false;
  const PCMWAVEFORMAT& fm = found.format;
  // Durations divide by the byte rate: a format without one describes no playable sound.
  if (fm.nChannels == 0 || fm.nSamplesPerSec == 0 || fm.nAvgBytesPerSec == 0 || fm.nBlockAlign == 0) return false;
  *info = found;
  return true;
}

WaveFileHeader CanonicalHeaderOf(const WaveFileInfo& info) {
  WaveFileHeader h;
  h.riffTag = mmioFOURCC('R', 'I', 'F', 'F');
  // The 36 bytes are the WAVE tag (4), the format chunk (8 + 16) and the data chunk's header (8).
  h.riffSize = info.dataSize + 36;
  h.waveTag = mmioFOURCC('W', 'A', 'V', 'E');
  h.fmtTag = mmioFOURCC('f', 'm', 't', ' ');
  h.fmtSize = 16;
  h.format = info.format;
  h.dataTag = mmioFOURCC('d', 'a', 't', 'a');
  h.dataSize = info.dataSize;
  return h;
}

namespace brlavi {

bool WaveMainHeader(const char* path, WaveFileHeader* header) {
  WaveFileInfo info;
  if (!ReadWaveFile(path, &info)) return false;
  *header = CanonicalHeaderOf(info);
  return true;
}

bool WaveStreamInfo(const char* path, AudioStreamInfo* out) {
  WaveFileInfo info;
  if (!ReadWaveFile(path, &info)) return false;
  const PCMWAVEFORMAT& f = info.format;
  AudioStreamInfo a;
  a.type = mmioFOURCC('a', 'u', 'd', 's');
  a.hasAudio = 1;
  a.sampleSize = f.nBlockAlign;
  // Counts whole sample blocks. ReadWaveFile has refused a zero block size or sample rate, so
  // neither division here meets a zero.
  a.length = info.dataSize / f.nBlockAlign;
  a.samplesPerSec = f.nSamplesPerSec;
  a.scale = 1;
  a.rate = f.nSamplesPerSec;
  a.suggestedBufferSize = f.nAvgBytesPerSec;
  // 88200 blocks at 44100 per second give 2000 ms; the product is 64-bit and the result is capped
  // to fit a DWORD.
  a.spanEndMs = static_cast<DWORD>(std::min<std::uint64_t>(
      static_cast<std::uint64_t>(a.length) * 1000 / f.nSamplesPerSec, 0xFFFFFFFFu));
  *out = a;
  return true;
}

bool WaveFormat(const char* path, PCMWAVEFORMAT* out) {
  WaveFileInfo info;
  if (!ReadWaveFile(path, &info)) return false;
  *out = info.format;
  return true;
}

// Returns the number of bytes read, 0 at or past the end of the data, and -1 on failure. `first`
// and `samples` count blocks: with 4-byte blocks, 100 samples and room for 300 bytes, at most 300
// are read.
LONG WaveRead(const char* path, LONG first, void* buffer, LONG bytes, LONG samples) {
  WaveFileInfo info;
  if (!ReadWaveFile(path, &info) || first < 0 || bytes < 0 || samples < 0 || buffer == nullptr) return -1;
  const std::uint64_t align = info.format.nBlockAlign;
  const std::uint64_t start = static_cast<std::uint64_t>(first) * align;
  if (start >= info.dataSize) return 0;
  std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(samples) * align, info.dataSize - start);
  count = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(bytes));
  if (count == 0) return 0;
  OpenFile f(path);
  if (!f.ok() || !f.ReadAt(static_cast<long long>(info.dataOffset + start), buffer, static_cast<UINT>(count)))
    return -1;
  return static_cast<LONG>(count);
}

}  // namespace brlavi
