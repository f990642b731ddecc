// The AVI reader under any bytes: the file's and streams' information and formats, samples of
// every stream, frames through a frame getter, and the maker's header blocks and frame read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/maker/brlavi.h"
#include "platform/vfw/avifile.h"
#include "platform/win/global_memory.h"
#include "tests/fuzz/fuzz_support.h"

// Reads the input twice: through the stream interface if the file opens, then through the maker's
// functions, which take the path and run even when the open failed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteInput(data, size, ".avi");
  LiveBlockCheck blocks;
  PAVIFILE file = nullptr;
  if (AVIFileOpen(&file, path.c_str(), OF_READ, nullptr) == AVIERR_OK) {
    AVIFILEINFO info;
    AVIFileInfo(file, &info, sizeof info);
    // At most four streams are tried, and the first one that is missing ends the loop.
    for (LONG n = 0; n < 4; ++n) {
      PAVISTREAM stream = nullptr;
      if (AVIFileGetStream(file, &stream, 0, n) != AVIERR_OK) break;
      AVISTREAMINFO si;
      AVIStreamInfo(stream, &si, sizeof si);
      LONG formatSize = 0;
      AVIStreamReadFormat(stream, 0, nullptr, &formatSize);
      // The size comes from the input, so only values above 0 and below 1 MiB are allocated;
      // anything else gives an empty buffer, and the second read is told it has no room.
      std::vector<BYTE> format(static_cast<std::size_t>(formatSize > 0 && formatSize < (1 << 20) ? formatSize : 0));
      LONG got = static_cast<LONG>(format.size());
      AVIStreamReadFormat(stream, 0, format.data(), &got);
      const LONG start = AVIStreamStart(stream), length = AVIStreamLength(stream);
      std::vector<BYTE> buffer(1 << 16);
      // The first, middle and last samples. For an empty stream the last one is start - 1, a
      // position before the beginning.
      for (LONG k : {start, start + length / 2, start + length - 1}) {
        AVIStreamRead(stream, k, AVISTREAMREAD_CONVENIENT, buffer.data(), static_cast<LONG>(buffer.size()), nullptr,
                      nullptr);
        AVIStreamFindSample(stream, k, FIND_PREV | FIND_KEY);
      }
      if (si.fccType == streamtypeVIDEO) {
        if (PGETFRAME getter = AVIStreamGetFrameOpen(stream, nullptr)) {
          // Starting at the end and then going back makes the getter seek in both directions, not
          // just decode in order.
          for (LONG k : {start + length - 1, start, start + 1, start + length / 2}) AVIStreamGetFrame(getter, k);
          AVIStreamGetFrameClose(getter);
        }
      }
      AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
  }
  VideoFileHeader h;
  BRL_AVIMAINHEADER(path.c_str(), &h.main);
  BRL_AVIVIDEOSTREAMINFO(path.c_str(), &h.video);
  BRL_AVIAUDIOSTREAMINFO(path.c_str(), &h.audio);
  BRL_AVIVIDEOSTREAMFORMAT(path.c_str(), &h.videoFormat);
  BRL_AVIAUDIOSTREAMFORMAT(path.c_str(), &h.audioFormat);
  if (void* frame = BRL_AVIVIDEOREADFRAME(path.c_str(), 0, nullptr)) {
    // The frame is the address of a locked global block that the caller owns, so its handle is
    // looked up, unlocked and freed.
    const HGLOBAL block = GlobalHandle(frame);
    GlobalUnlock(block);
    GlobalFree(block);
  }
  std::vector<BYTE> samples(4096);
  BRL_AVIAUDIOREADFRAME(path.c_str(), 0, samples.data(), static_cast<LONG>(samples.size()), 1024);
  return 0;
}
