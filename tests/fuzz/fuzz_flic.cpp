// The FLI/FLC reader under any bytes: open, frames read in turn and skipped, and the maker's
// header blocks and 24-bit frames of the animation.
#include <cstddef>
#include <cstdint>

#include "imaging/flic_reader.h"
#include "platform/maker/brlavi.h"
#include "platform/win/global_memory.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool fli = size > 0 && (data[0] & 1) != 0;
  const std::string path = WriteInput(data, size, fli ? ".fli" : ".flc");
  LiveBlockCheck blocks;
  {
    FlicReader r;
    if (FlicOpen(&r, path.c_str()) == 0) {
      for (int k = 0; k < 32 && FlicReadFrame(&r) >= 0; ++k) {
      }
    }
    FlicClose(&r);
  }
  VideoFileHeader h;
  BRL_AVIMAINHEADER(path.c_str(), &h.main);
  BRL_AVIVIDEOSTREAMINFO(path.c_str(), &h.video);
  BRL_AVIVIDEOSTREAMFORMAT(path.c_str(), &h.videoFormat);
  for (LONG frame : {0, 3}) {
    if (void* p = BRL_AVIVIDEOREADFRAME(path.c_str(), frame, nullptr)) {
      const HGLOBAL block = GlobalHandle(p);
      GlobalUnlock(block);
      GlobalFree(block);
    }
  }
  return 0;
}
