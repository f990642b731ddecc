// Helpers of the movie access tests: blocks scribbled before a read, the five readers run over a
// file, and the stored values at byte offsets.
#pragma once

#include <cstring>
#include <string>

#include "platform/maker/brlavi.h"

namespace header_checks {

template <typename Block>
void Scribble(Block* b) {
  std::memset(static_cast<void*>(b), 0xAB, sizeof *b);
}

template <typename Block>
bool AllZero(const Block& b) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&b);
  for (std::size_t i = 0; i < sizeof b; ++i)
    if (p[i] != 0) return false;
  return true;
}

// All five blocks of a VideoFileHeader, filled in the order the model fills them.
inline VideoFileHeader ReadAll(const std::string& path, int results[5]) {
  VideoFileHeader h;
  Scribble(&h);
  results[0] = BRL_AVIMAINHEADER(path.c_str(), &h.main);
  results[1] = BRL_AVIVIDEOSTREAMINFO(path.c_str(), &h.video);
  results[2] = BRL_AVIVIDEOSTREAMFORMAT(path.c_str(), &h.videoFormat);
  results[3] = BRL_AVIAUDIOSTREAMFORMAT(path.c_str(), &h.audioFormat);
  results[4] = BRL_AVIAUDIOSTREAMINFO(path.c_str(), &h.audio);
  return h;
}

inline DWORD At32(const VideoFileHeader& h, std::size_t off) {
  const auto b = MediaHeaderBytes(h);
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<DWORD>(b[off + 3]) << 24);
}
inline WORD At16(const VideoFileHeader& h, std::size_t off) {
  const auto b = MediaHeaderBytes(h);
  return static_cast<WORD>(b[off] | (b[off + 1] << 8));
}

}  // namespace header_checks
