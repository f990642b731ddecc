// Seed inputs for the fuzz targets written by the program's own writers: an AVI with video and
// sound (the AVI layer), an FLC animation (the FLC writer), a WAV file and a BMP (the image
// library). Usage: fuzz_seeds <corpus folder>; the targets' folders avi/, flic/, wav/, image/.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/flc_writer.h"
#include "platform/imagelib/imagelib.h"
#include "platform/vfw/avifile.h"
#include "platform/win/bytes.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"

namespace {

// Builds a bottom-up bitmap in one block: a 40-byte header, a 256-entry palette when bits is 8,
// then the pixels. Rows are padded to whole 32-bit words, so 8 pixels of 24 bits take 24 bytes,
// while 9 pixels take 27 and are padded to 28.
std::vector<BYTE> Dib(int w, int h, int bits, int seed) {
  const std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
  const std::size_t colours = bits == 8 ? 256 : 0;
  std::vector<BYTE> dib(40 + 4 * colours + stride * h);
  BITMAPINFOHEADER bi;
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = static_cast<WORD>(bits);
  bi.biSizeImage = static_cast<DWORD>(stride * h);
  bi.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(dib.data(), &bi, 40);
  // Entry c is the grey (c, c, c); the fourth byte keeps the zero the vector gave it.
  for (std::size_t c = 0; c < colours; ++c) dib[40 + 4 * c] = dib[41 + 4 * c] = dib[42 + 4 * c] = static_cast<BYTE>(c);
  // The seed shifts the whole pattern by 17 per step, so successive frames differ in their pixel
  // bytes.
  for (std::size_t p = 40 + 4 * colours; p < dib.size(); ++p) dib[p] = static_cast<BYTE>(p * 3 + seed * 17);
  return dib;
}

// Writes 3 video frames at 10 per second and 400 sound bytes. After the file is open, each step
// runs only if ok still holds, so a failure falls through to the releases at the end instead of
// returning early.
bool WriteAvi(const std::string& path) {
  PAVIFILE file = nullptr;
  if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) return false;
  AVISTREAMINFO vi;
  vi.fccType = streamtypeVIDEO;
  vi.fccHandler = kFourccDIB;
  vi.dwScale = 1;
  vi.dwRate = 10;
  PAVISTREAM video = nullptr, audio = nullptr;
  bool ok = AVIFileCreateStream(file, &video, &vi) == AVIERR_OK;
  const std::vector<BYTE> first = Dib(8, 6, 24, 0);
  // The header alone is the format, since a 24-bit bitmap has no palette.
  ok = ok && AVIStreamSetFormat(video, 0, first.data(), 40) == AVIERR_OK;
  AVISTREAMINFO ai;
  ai.fccType = streamtypeAUDIO;
  ai.dwScale = 1;
  ai.dwRate = 11025;
  ai.dwSampleSize = 1;
  PCMWAVEFORMAT f;
  f.wFormatTag = 1;
  f.nChannels = 1;
  f.nSamplesPerSec = 11025;
  f.nAvgBytesPerSec = 11025;
  f.nBlockAlign = 1;
  f.wBitsPerSample = 8;
  std::vector<BYTE> sound(400);
  // A sawtooth around the 8-bit silence level 128, running from 108 to 147 every 40 samples.
  for (std::size_t k = 0; k < sound.size(); ++k) sound[k] = static_cast<BYTE>(128 + (k % 40) - 20);
  // Both streams exist before the first sample is written.
  ok = ok && AVIFileCreateStream(file, &audio, &ai) == AVIERR_OK && AVIStreamSetFormat(audio, 0, &f, sizeof f) == 0;
  for (LONG k = 0; ok && k < 3; ++k) {
    const std::vector<BYTE> frame = Dib(8, 6, 24, k);
    // The pixels start after the 40-byte header: 6 rows of 24 bytes, 144 in all.
    ok = AVIStreamWrite(video, k, 1, frame.data() + 40, static_cast<LONG>(frame.size() - 40), AVIIF_KEYFRAME, nullptr,
                        nullptr) == AVIERR_OK;
  }
  ok = ok && AVIStreamWrite(audio, 0, 400, sound.data(), 400, 0, nullptr, nullptr) == AVIERR_OK;
  // A stream pointer is still null when its creation was never reached, hence the checks. Streams
  // are released before the file that holds them.
  if (audio != nullptr) AVIStreamRelease(audio);
  if (video != nullptr) AVIStreamRelease(video);
  AVIFileRelease(file);
  return ok;
}

bool WriteFlc(const std::string& path) {
  CFlcWriter writer;
  if (writer.Create(path, 8, 6, 40) != 0) return false;
  BYTE palette[768];
  for (int k = 0; k < 768; ++k) palette[k] = static_cast<BYTE>(k);
  for (int k = 0; k < 3; ++k) {
    // An 8-bit frame is 40 + 1024 + 48 = 1112 bytes, palette included.
    const std::vector<BYTE> dib = Dib(8, 6, 8, k);
    const HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(dib.size()));
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    // The palette goes with the first frame only; later frames pass null and a different second
    // argument.
    writer.WriteFrame(block, k == 0 ? 15 : 7, k == 0 ? palette : nullptr);
    GlobalFree(block);
  }
  return writer.Close(nullptr) == 0;
}

// Writes a 44-byte header and 64 bytes of 16-bit stereo PCM: 32 values, which make 16 sample pairs
// of 4 bytes.
bool WriteWav(const std::string& path) {
  ByteWriter w;
  w.bytes("RIFF", 4);
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk, 8 for the data
  // chunk's header and 64 of samples give 100.
  w.u32(36 + 64);
  w.bytes("WAVEfmt ", 8);
  w.u32(16);
  w.u16(1);
  w.u16(2);
  w.u32(22050);
  w.u32(22050 * 4);
  w.u16(4);
  w.u16(16);
  w.bytes("data", 4);
  w.u32(64);
  for (int k = 0; k < 32; ++k) w.i16(static_cast<std::int16_t>(k * 1000 - 16000));
  return WriteFileAtomically(path, w.data().data(), w.size());
}

bool WriteBmp(const std::string& path) {
  // An odd width of 9 makes each row carry a padding byte.
  const std::vector<BYTE> dib = Dib(9, 7, 24, 5);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  if (image < 0) return false;
  const bool ok = ImgSave(image, path, kImgSaveBmpPlain) >= 0;
  ImgFree(image);
  return ok;
}

}  // namespace

// Exits with 2 on wrong usage and 1 if a seed failed. A failed seed does not stop the ones after
// it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  // The result is not checked because a folder left by an earlier run also makes mkdir fail; a
  // folder that is really absent shows up when its seed can't be written.
  for (const char* sub : {"avi", "flic", "wav", "image"}) ::mkdir((root + "/" + sub).c_str(), 0755);
  struct Seed {
    const char* path;
    bool (*write)(const std::string&);
  };
  const Seed seeds[] = {{"/avi/own.avi", WriteAvi}, {"/flic/own.flc", WriteFlc}, {"/wav/own.wav", WriteWav},
                        {"/image/own.bmp", WriteBmp}};
  int status = 0;
  for (const Seed& s : seeds) {
    if (!s.write(root + s.path)) {
      std::fprintf(stderr, "fuzz_seeds: could not write %s\n", s.path);
      status = 1;
    }
  }
  return status;
}
