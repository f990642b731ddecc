// The WAV reader and the duration probes under any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/duration_probes.h"
#include "platform/maker/brlavi.h"
#include "tests/fuzz/fuzz_support.h"

// Results are ignored, since a reader may refuse the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteInput(data, size, ".wav");
  // Declared before the readers' structures, so it is destroyed after them and counts last.
  LiveBlockCheck blocks;
  WaveFileInfo info;
  ReadWaveFile(path, &info);
  WaveFileHeader header;
  BRL_AVIMAINHEADER(path.c_str(), &header);
  GetWaveDurationMs(path.c_str(), &header);
  PCMWAVEFORMAT format;
  BRL_AVIAUDIOSTREAMFORMAT(path.c_str(), &format);
  AudioStreamInfo stream;
  BRL_AVIAUDIOSTREAMINFO(path.c_str(), &stream);
  std::vector<BYTE> samples(8192);
  // The last start plus 2048 exceeds the largest signed 32-bit value, which probes overflow in
  // position arithmetic.
  for (LONG first : {0, 1, 1000, 0x7FFFFFF0})
    BRL_AVIAUDIOREADFRAME(path.c_str(), first, samples.data(), static_cast<LONG>(samples.size()), 2048);
  return 0;
}
