#include "model/duration_probes.h"

#include <algorithm>

#include "platform/maker/brlavi.h"

namespace {

std::uint32_t ClampMs(std::uint64_t ms) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0xFFFFFFFFu)); }

// scale x length x 1000 can pass 64 bits for a damaged header.
__extension__ using Wide = unsigned __int128;

}  // namespace

std::uint32_t GetWaveDurationMs(const char* path, WaveFileHeader* header) {
  WaveFileInfo info;
  if (path == nullptr || !ReadWaveFile(path, &info)) return 0;
  *header = CanonicalHeaderOf(info);
  const DWORD bytesPerSec = info.format.nAvgBytesPerSec;
  if (bytesPerSec == 0) return 0;
  return ClampMs(static_cast<std::uint64_t>(info.dataSize) * 1000 / bytesPerSec);
}

std::uint32_t GetAviDurationMs(const char* path, VideoFileHeader* header) {
  *header = VideoFileHeader{};
  if (path == nullptr) return 0;
  const bool haveMain = BRL_AVIMAINHEADER(path, &header->main) != 0;
  BRL_AVIVIDEOSTREAMINFO(path, &header->video);
  const bool haveFormat = BRL_AVIVIDEOSTREAMFORMAT(path, &header->videoFormat) != 0;
  // Audio is optional: a file without it keeps zeroed audio blocks.
  BRL_AVIAUDIOSTREAMFORMAT(path, &header->audioFormat);
  BRL_AVIAUDIOSTREAMINFO(path, &header->audio);
  if (!haveMain || !haveFormat) {
    // No movie (a sound file fills a main header of its own kind): nothing of it is kept.
    *header = VideoFileHeader{};
    return 0;
  }
  const VideoMainHeader& m = header->main;
  if (m.rate == 0) return 0;
  const Wide ms = static_cast<Wide>(m.scale) * m.length * 1000 / m.rate;
  return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
}
