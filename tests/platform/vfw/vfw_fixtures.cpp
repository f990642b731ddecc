/*
 * Makes test pictures and sound, writes them out as a movie, measures how far two pictures differ
 * and runs shell commands. Most of it meets in WriteMovie, which takes frames from MakeFrame24,
 * may pass them through a compressor, and adds sound from MakeTone described by Pcm. Picture k
 * depends only on the size and k, so a test can make it again and compare it with a decoded frame.
 * Pictures share one layout: a 40-byte header, then rows padded to four bytes; the difference
 * functions take pointers past that header.
 */
#include "tests/platform/vfw/vfw_fixtures.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vfw/vcm.h"

namespace vfwtest {

std::vector<BYTE> MakeFrame24(LONG width, LONG height, int frame) {
  // At width 5 the 15 colour bytes of a row take 16. The buffer starts zeroed, so the padding is
  // the same in each frame.
  const DWORD row = RowBytes(width, 24);
  std::vector<BYTE> dib(40 + row * static_cast<DWORD>(height), 0);
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = row * static_cast<DWORD>(height);
  std::memcpy(dib.data(), &h, 40);
  for (LONG y = 0; y < height; ++y) {
    BYTE* p = dib.data() + 40 + static_cast<std::size_t>(y) * row;
    for (LONG x = 0; x < width; ++x) {
      // Smooth gradients (kind to lossy codecs) that move with the frame, and a block per frame.
      const int bx = (x + 3 * frame) % width, by = (y + 2 * frame) % height;
      // The divisor is held at 1 or more so that a picture one pixel wide or high does not divide
      // by zero.
      BYTE b = static_cast<BYTE>(bx * 255 / std::max<LONG>(width - 1, 1));
      BYTE g = static_cast<BYTE>(by * 255 / std::max<LONG>(height - 1, 1));
      BYTE r = static_cast<BYTE>((frame * 23 + 40) & 0xFF);
      // The white block covers the first 16 stored rows, which are the bottom of the picture, and
      // moves one 16-pixel column per frame. Width 64 has 4 columns, so frame 5 lights x 16 to 31.
      // Widths below 16 count as one column.
      if (x / 16 == frame % (width / 16 > 0 ? width / 16 : 1) && y < 16) b = g = r = 255;
      p[3 * x] = b;
      p[3 * x + 1] = g;
      p[3 * x + 2] = r;
    }
  }
  return dib;
}

BITMAPINFOHEADER HeaderOf(const void* dib) {
  BITMAPINFOHEADER h;
  // Copied rather than cast, since a byte pointer promises no alignment for the struct. At least
  // 40 bytes must be readable.
  std::memcpy(&h, dib, 40);
  return h;
}
BITMAPINFOHEADER HeaderOf(const std::vector<BYTE>& dib) { return HeaderOf(dib.data()); }

int MaxPixelDifference(const BYTE* a, const BYTE* b, LONG width, LONG height) {
  const DWORD row = RowBytes(width, 24);
  int most = 0;
  for (LONG y = 0; y < height; ++y) {
    // Ends at the last colour byte, so row padding, which a decoder may fill differently, does not
    // count. Both pointers start at the first pixel row.
    for (LONG x = 0; x < width * 3; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x);
      most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    }
  }
  return most;
}

double MeanPixelDifference(const BYTE* a, const BYTE* b, LONG width, LONG height) {
  const DWORD row = RowBytes(width, 24);
  double sum = 0;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width * 3; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x);
      sum += std::abs(int(a[i]) - int(b[i]));
    }
  }
  // Averaged over colour bytes, three per pixel, so one channel off by 3 in a one-pixel picture
  // gives 1.0. Width and height must be above zero.
  return sum / (double(width) * 3 * height);
}

std::vector<BYTE> MakeTone(std::size_t count, int seed) {
  std::vector<BYTE> out(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    // The seed sets the pitch: seed 1 advances 0.06 radians per sample, about 105 samples per
    // cycle. The peak of 8000 stays well inside 16 bits, and the low byte is stored first.
    const auto v = static_cast<std::int16_t>(8000 * std::sin(double(i) * (0.05 + 0.01 * seed)));
    out[2 * i] = static_cast<BYTE>(v & 0xFF);
    out[2 * i + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
  }
  return out;
}

PCMWAVEFORMAT Pcm(WORD channels, DWORD rate, WORD bits) {
  PCMWAVEFORMAT f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  // Uses nBlockAlign, so that has to be set first. 16-bit mono at 11025 Hz gives 2 bytes per block
  // and 22050 per second.
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wBitsPerSample = bits;
  return f;
}

std::string WriteMovie(const std::string& path, const MovieSpec& spec) {
  PAVIFILE file = nullptr;
  if (AVIFileOpen(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) return "cannot create";
  std::vector<BYTE> first = MakeFrame24(spec.width, spec.height, 0);
  BITMAPINFOHEADER in = HeaderOf(first);

  AVISTREAMINFO vi;
  vi.fccType = streamtypeVIDEO;
  vi.fccHandler = spec.compressor;
  vi.dwScale = spec.scale;
  vi.dwRate = spec.rate;
  vi.dwSuggestedBufferSize = in.biSizeImage;
  vi.dwQuality = static_cast<DWORD>(spec.quality);
  vi.rcFrame = RECT{0, 0, spec.width, spec.height};
  PAVISTREAM video = nullptr;
  if (AVIFileCreateStream(file, &video, &vi) != AVIERR_OK) return "cannot create the video stream";

  HIC hic = nullptr;
  std::vector<BYTE> outFormat(40);
  if (spec.compressor != 0) {
    hic = ICOpen(ICTYPE_VIDEO, spec.compressor, ICMODE_COMPRESS);
    if (hic == nullptr) return "cannot open the compressor";
    const LRESULT size = ICCompressGetFormatSize(hic, &in);
    // A size below 40 cannot hold a BITMAPINFOHEADER, and an error code returned as a negative
    // number is caught here too.
    if (size < 40) return "no format size";
    outFormat.assign(static_cast<std::size_t>(size), 0);
    if (ICCompressGetFormat(hic, &in, reinterpret_cast<BITMAPINFOHEADER*>(outFormat.data())) != ICERR_OK) return "no format";
    if (AVIStreamSetFormat(video, 0, outFormat.data(), static_cast<LONG>(outFormat.size())) != AVIERR_OK) return "format refused";
    // The compressor starts with the same output header the stream was given, so the frames match
    // the format stored in the file.
    if (ICCompressBegin(hic, &in, reinterpret_cast<BITMAPINFOHEADER*>(outFormat.data())) != ICERR_OK) return "no begin";
  } else if (AVIStreamSetFormat(video, 0, &in, 40) != AVIERR_OK) {
    return "format refused";
  }

  PAVISTREAM audio = nullptr;
  if (spec.audio) {
    AVISTREAMINFO ai;
    ai.fccType = streamtypeAUDIO;
    ai.dwScale = 1;
    ai.dwRate = spec.audioRate;
    ai.dwSampleSize = 2;
    if (AVIFileCreateStream(file, &audio, &ai) != AVIERR_OK) return "cannot create the audio stream";
    PCMWAVEFORMAT f = Pcm(1, spec.audioRate, 16);
    if (AVIStreamSetFormat(audio, 0, &f, sizeof f) != AVIERR_OK) return "audio format refused";
  }

  LRESULT maxSize = hic ? ICCompressGetSize(hic, &in, reinterpret_cast<BITMAPINFOHEADER*>(outFormat.data())) : 0;
  // Room for the largest frame the compressor announces. The floor of 1 covers the uncompressed
  // case and a negative answer.
  std::vector<BYTE> out(static_cast<std::size_t>(std::max<LRESULT>(maxSize, 1)));
  for (int k = 0; k < spec.frames; ++k) {
    std::vector<BYTE> frame = MakeFrame24(spec.width, spec.height, k);
    // Testing for 1 or less first keeps a keyEvery of 0 away from the modulo. With 5, frames 0, 5
    // and 10 are key frames.
    const bool key = spec.keyEvery <= 1 || k % spec.keyEvery == 0;
    if (hic) {
      BITMAPINFOHEADER* of = reinterpret_cast<BITMAPINFOHEADER*>(outFormat.data());
      DWORD flags = 0;
      if (ICCompress(hic, key ? ICCOMPRESS_KEYFRAME : 0, of, out.data(), &in, frame.data() + 40, nullptr, &flags, k, 0,
                     static_cast<DWORD>(spec.quality), nullptr, nullptr) != ICERR_OK) {
        return "compression failed";
      }
      // The compressor leaves the size of the frame it just made in biSizeImage, so it is read
      // again after each ICCompress.
      if (AVIStreamWrite(video, k, 1, out.data(), static_cast<LONG>(of->biSizeImage), key ? AVIIF_KEYFRAME : 0, nullptr,
                         nullptr) != AVIERR_OK) {
        return "write failed";
      }
    } else if (AVIStreamWrite(video, k, 1, frame.data() + 40, static_cast<LONG>(in.biSizeImage), AVIIF_KEYFRAME, nullptr,
                              nullptr) != AVIERR_OK) {
      return "write failed";
    }
  }
  if (audio) {
    // Sound as long as the picture: 10 frames at 15 per second and 11025 Hz make 7350 samples.
    // Dividing last keeps the fraction of a second.
    const std::size_t samples = static_cast<std::size_t>(spec.frames) * spec.audioRate * spec.scale / spec.rate;
    std::vector<BYTE> tone = MakeTone(samples, 1);
    // In pieces, as a compile writes it.
    const std::size_t piece = spec.audioRate / 4;
    for (std::size_t at = 0; at < samples; at += piece) {
      const std::size_t n = std::min(piece, samples - at);
      // Start and length count samples while the data offset and size count bytes, hence the
      // factor 2. The 7350 samples go out as 2756, 2756 and 1838.
      if (AVIStreamWrite(audio, static_cast<LONG>(at), static_cast<LONG>(n), tone.data() + 2 * at, static_cast<LONG>(2 * n), 0,
                         nullptr, nullptr) != AVIERR_OK) {
        return "audio write failed";
      }
    }
    AVIStreamRelease(audio);
  }
  if (hic) {
    ICCompressEnd(hic);
    ICClose(hic);
  }
  // The streams are released before the file they were created in.
  AVIStreamRelease(video);
  AVIFileRelease(file);
  return "";
}

int RunCommand(const std::string& command, std::string* out) {
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // The output has been read to its end by now, so the command cannot be stuck on a full pipe
  // while pclose waits for it.
  const int status = ::pclose(p);
  if (out) *out = text;
  // A shell ended by a signal has no exit status and reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const char* name) {
  // RunCommand appends its own redirection after this one, so error output follows standard output
  // to /dev/null.
  return RunCommand(std::string("command -v ") + name + " >/dev/null") == 0;
}

}  // namespace vfwtest
