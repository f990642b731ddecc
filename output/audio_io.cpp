/*
 * Brings one clip's samples in for a mixing step and writes the mixed step out. A read first fills
 * its target with silence and then lays file or stream bytes over it, so whatever a short or
 * failed read leaves out stays silent; FinishRead then changes the sample width and, last, the
 * speed. Output goes to a WAV file or an AVI stream. The WAV side needs its calls in order:
 * WriteWavHeader with mode 0, Append for the steps, then mode 1, which patches the header and
 * renames the temporary file over the target.
 */
#include "output/audio_io.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/maker/brlavi.h"
#include "platform/win/bytes.h"
#include "platform/win/paths.h"
#include "render/source_cache.h"

namespace {

// Where a reader puts its bytes, by output and source width, and how many it reads.
struct ReadTarget {
  BYTE* data;
  std::int64_t capacity;  // bytes
  BYTE silence;
};

// With equal widths the bytes go straight into the work buffer. Otherwise they land in the source
// buffer of their own width, from which FinishRead fills the work buffer.
ReadTarget TargetFor(const AudioPassBuffers& buf, int b, int sb) {
  if (b == sb) {
    return {buf.work8(), static_cast<std::int64_t>(buf.workSamples()) * (b / 8), static_cast<BYTE>(b == 8 ? 0x80 : 0)};
  }
  if (sb == 16) return {reinterpret_cast<BYTE*>(buf.source16()), static_cast<std::int64_t>(buf.source16Samples()) * 2, 0};
  return {buf.source8(), static_cast<std::int64_t>(buf.source8Samples()), 0x80};
}

// Silence over the first `bytes` of the target, kept inside it.
std::int64_t Silence(const ReadTarget& t, std::int64_t bytes) {
  bytes = std::clamp<std::int64_t>(bytes, 0, t.capacity);
  std::memset(t.data, t.silence, static_cast<std::size_t>(bytes));
  // The clamped size goes back to the readers, which use it as the limit of their own reads.
  return bytes;
}

// Widening or narrowing into the work buffer after a read of another width, then the speed.
void FinishRead(const AudioPassBuffers& buf, int b, int sb, std::int64_t count, std::int64_t narrowCount,
                const ClipAudioSource& source, int sc, std::int64_t a) {
  // narrowCount is in 16-bit samples, so the callers halve the byte count. The width change comes
  // first because ChangeAudioSpeed expects the run in the output width.
  if (b == 8 && sb == 16) NarrowSamples(buf, narrowCount);
  if (b == 16 && sb == 8) WidenSamples(buf, count + 8);
  if (source.speed != 100) ChangeAudioSpeed(buf, b, source.speed, count, sc, a, sb);
}

void ReadWave(const AudioPassBuffers& buf, int b, std::int64_t position, std::int64_t count,
              const ClipAudioSource& source, int sc, std::int64_t a, int sb) {
  const ReadTarget t = TargetFor(buf, b, sb);
  // Bytes read by width: the run and its look-ahead.
  const std::int64_t wanted = count + (b == sb ? 16 : (sb == 16 ? 32 : 8));
  const std::int64_t bytes = Silence(t, wanted + 8);
  WaveFileInfo info;
  CFile f;
  if (!source.path.empty() && position >= 0 && ReadWaveFile(source.path, &info) &&
      position < static_cast<std::int64_t>(info.dataSize) && f.Open(source.path, CFile::modeRead | CFile::shareDenyNone)) {
    // Near the end of the data only the rest is read: count 1000 in equal widths wants 1016 bytes,
    // but 600 bytes before the end avail is 600 and the other 416 stay silent. Chunks that follow
    // the data are thus not heard as samples.
    const std::int64_t avail = std::min<std::int64_t>(std::min(wanted, bytes), info.dataSize - position);
    if (f.Seek(static_cast<long long>(info.dataOffset) + position, CFile::begin) >= 0 && avail > 0) {
      const UINT got = f.Read(t.data, static_cast<UINT>(avail));
      // Whatever was not read stays silent.
      if (got < avail) std::memset(t.data + got, t.silence, static_cast<std::size_t>(avail - got));
    }
  }
  FinishRead(buf, b, sb, count, count / 2 + 4, source, sc, a);
}

void ReadAvi(const AudioPassBuffers& buf, int b, std::int64_t position, std::int64_t count,
             const ClipAudioSource& source, int sc, std::int64_t a, int sb, SourceFileNode* cache, int track) {
  const ReadTarget t = TargetFor(buf, b, sb);
  const std::int64_t bytes = Silence(t, count + 16);
  // Bytes of one sample across all channels, the unit in which AVI streams are addressed. 16-bit
  // stereo gives 4, so byte position 7072 is sample 1768.
  const std::int64_t block = sb == 8 ? sc : 2 * sc;
  if (block > 0 && position >= 0 && position / block <= 0x7FFFFFFF) {
    const LONG start = static_cast<LONG>(position / block);
    const LONG samples = static_cast<LONG>(count / block + (sb == 8 ? 16 : 8));
    const SourceFileNode* node = cache != nullptr ? FindSourceNode(cache, track) : nullptr;
    // The library is used only when the track has no open audio stream, not as a second try after
    // a failed stream read.
    if (node != nullptr && node->audioStream != nullptr) {
      if (ReadStreamSamples(node->audioStream, start, t.data, static_cast<LONG>(bytes), samples, 0) == 0) {
        Silence(t, bytes);
      }
    } else if (!source.path.empty()) {
      if (BRL_AVIAUDIOREADFRAME(source.path.c_str(), start, t.data, static_cast<LONG>(bytes), samples) < 0) {
        Silence(t, bytes);
      }
    }
  }
  FinishRead(buf, b, sb, count, count / 2 + 8, source, sc, a);
}

}  // namespace

void ReadClipAudio(const AudioPassBuffers& buf, int b, std::int64_t position, std::int64_t count,
                   const ClipAudioSource& source, int sc, std::int64_t a, int sb, SourceFileNode* cache,
                   int trackNumber) {
  if (HasExtension(source.path, ".wav")) {
    ReadWave(buf, b, position, count, source, sc, a, sb);
  } else if (HasExtension(source.path, ".avi")) {
    ReadAvi(buf, b, position, count, source, sc, a, sb, cache, trackNumber);
  } else {
    // Other kinds add nothing: the run and its look-ahead are silent.
    buf.SilenceWork(static_cast<std::size_t>(std::clamp<std::int64_t>(count + 16, 0, 1 << 30)));
  }
}

// ---- WAV output --------------------------------------------------------------------------------

WavOutput::~WavOutput() { Discard(); }

// The file is closed before it is deleted. With nothing open and no name held this does nothing,
// so it can be called repeatedly.
void WavOutput::Discard() {
  if (file_.IsOpen()) file_.Close();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

int WavOutput::WriteWavHeader(WORD mode, std::uint64_t dataBytes, DWORD rate, WORD channels, WORD bits,
                              const std::string& path) {
  if (mode == 0) {
    Discard();
    failed_ = false;
    target_ = path;
    if (path.empty()) return 0;
    // The descriptor is closed at once because CFile opens the file again by its name. Lying
    // beside the target keeps the final rename within one directory.
    const int fd = CreateTempBeside(path, temp_);
    if (fd < 0) return 0;
    ::close(fd);
    if (!file_.Open(temp_, CFile::modeReadWrite)) {
      Discard();
      return 0;
    }
    // The provisional header: 8-bit mono 11025 Hz with bits 1 and no data, completed by mode 1.
    ByteWriter h;
    h.bytes("RIFF", 4);
    h.u32(0);
    h.bytes("WAVEfmt ", 8);
    h.u32(16);
    h.u16(1);
    h.u16(1);
    h.u32(11025);
    h.u32(11025);
    h.u16(1);
    h.u16(1);
    h.bytes("data", 4);
    h.u32(0);
    if (!file_.Write(h.data().data(), static_cast<UINT>(h.size()))) {
      Discard();
      return 0;
    }
    return 1;
  }
  if (!file_.IsOpen()) return 0;
  ByteWriter fmt, riff, data;
  // These 14 bytes replace the header from offset 22 on. For 44100 Hz 16-bit stereo the bytes per
  // second are 176400 and the bytes per sample across channels 4.
  fmt.u16(channels);
  fmt.u32(rate);
  fmt.u32(static_cast<DWORD>(static_cast<std::uint64_t>(rate) * channels * bits / 8));
  fmt.u16(static_cast<WORD>(channels * bits / 8));
  fmt.u16(bits);
  // A count over the limit would wrap in the 32-bit casts below, but ok is then false, so no size
  // is written and the file is deleted.
  const bool fits = dataBytes <= kWavMaxDataBytes;
  riff.u32(static_cast<DWORD>(dataBytes + 36));
  data.u32(static_cast<DWORD>(dataBytes));
  bool ok = fits && !failed_ && !file_.failed();
  ok = ok && file_.Seek(22, CFile::begin) == 22 && file_.Write(fmt.data().data(), 14);
  ok = ok && file_.Seek(4, CFile::begin) == 4 && file_.Write(riff.data().data(), 4);
  ok = ok && file_.Seek(40, CFile::begin) == 40 && file_.Write(data.data().data(), 4);
  ok = ok && file_.Flush();
  file_.Close();
  // Until this rename the target keeps its old content, so an incomplete file never takes its
  // place.
  if (!ok || !ReplaceFile(temp_, ResolvePath(target_))) {
    Discard();
    return 0;
  }
  temp_.clear();
  return 1;
}

bool WavOutput::Append(const void* data, std::size_t bytes) {
  if (!file_.IsOpen() || failed_) return false;
  // The failure is remembered: later calls append nothing and mode 1 refuses to complete the file.
  if (!file_.Write(data, static_cast<UINT>(bytes))) failed_ = true;
  return !failed_;
}

bool WriteAudioFrame(bool toWav, WavOutput* wav, PAVISTREAM stream, const AudioPassBuffers& buf, int b,
                     std::uint64_t written, int c, std::uint32_t F) {
  if (toWav) return wav != nullptr && wav->Append(buf.output(), F);
  // The stream takes its position in samples: 7072 bytes written so far in 16-bit stereo make the
  // next start 1768.
  const std::uint64_t align = static_cast<std::uint64_t>(b / 8) * static_cast<std::uint64_t>(c);
  if (align == 0 || written / align > 0x7FFFFFFF) return false;
  return AVIStreamWrite(stream, static_cast<LONG>(written / align), static_cast<LONG>(F / align), buf.output(),
                        static_cast<LONG>(F), 0, nullptr, nullptr) == 0;
}
