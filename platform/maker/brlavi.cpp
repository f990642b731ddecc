/*
 * Answers each query about a media file by opening the file anew, reading one part of it and
 * closing it again, so no state survives between calls. The public functions classify the path by
 * its extension and hand it to a reader for that kind: the FLIC readers here, or the AVI, wave and
 * sequence readers of brlavi. Header queries go through a shared wrapper that gives the reader a
 * zeroed block and publishes it only on success. Readers therefore set just the fields they know.
 * Frame and sample queries skip the wrapper and return the reader's result directly.
 */
#include "platform/maker/brlavi.h"

#include <algorithm>
#include <cstring>

#include "imaging/flic_reader.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi_internal.h"
#include "platform/win/files.h"
#include "platform/win/frame_limits.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"

namespace {

enum class Kind { Avi, Flic, Wave, Image, Other };

// A null path becomes Other before any comparison, so every public function answers it with its
// ordinary failure value. An extension absent from these lists, such as ".png", ends the same way.
Kind KindOf(const char* path) {
  if (path == nullptr) return Kind::Other;
  if (HasExtension(path, ".avi")) return Kind::Avi;
  if (HasExtension(path, ".flc") || HasExtension(path, ".fli")) return Kind::Flic;
  if (HasExtension(path, ".wav")) return Kind::Wave;
  static const char* const kImages[] = {".bmp", ".dib", ".gif", ".jpg", ".pcx", ".tga",
                                        ".tif", ".wpg", ".pct", ".pcd"};
  for (const char* ext : kImages)
    if (HasExtension(path, ext)) return Kind::Image;
  return Kind::Other;
}

// Fills a block through a reader; a failed read leaves the block zeroed.
template <typename Block, typename Read>
int Fill(Block* block, Read read) {
  if (block == nullptr) return 0;
  // The reader works on a zeroed local copy, so a field it leaves alone reaches the caller as
  // zero. A reader may also fail after storing some fields, and those partial values are dropped
  // here.
  Block got{};
  const bool ok = read(&got);
  *block = ok ? got : Block{};
  return ok ? 1 : 0;
}

// An animation opened for reading, closed with the scope. Its timing comes from the file's own
// speed field: FLC counts milliseconds, FLI 1/70 seconds (a speed of 0 counts as 1).
struct OpenFlic {
  FlicReader reader;
  bool ok = false;
  DWORD scale = 1;
  DWORD rate = 1000;
  explicit OpenFlic(const char* path) {
    ok = FlicOpen(&reader, path) == 0 && reader.header.width > 0 && reader.header.height > 0 &&
         reader.header.frames > 0;
    // An early return still leaves a constructed object, so the destructor closes the reader on
    // this path too. Callers must test ok before using any other member.
    if (!ok) return;
    // The speed is decoded from the raw header, read through a second handle that is closed
    // whether or not the read was complete. A short read makes the whole open fail.
    BYTE raw[kFlicHeaderBytes];
    const HFILE f = _lopen(path, OF_READ | OF_SHARE_DENY_NONE);
    ok = f != HFILE_ERROR && _lread(f, raw, sizeof raw) == sizeof raw;
    if (f != HFILE_ERROR) _lclose(f);
    if (!ok) return;
    // A frame lasts scale / rate seconds: an FLC speed of 40 gives 40/1000 s, or 25 frames a
    // second, and an FLI speed of 5 gives 5/70 s, or 14 frames a second.
    scale = std::max<DWORD>(DecodeFlicHeader(raw).speed, 1);
    rate = reader.header.type == kFliFileType ? 70 : 1000;
  }
  ~OpenFlic() { FlicClose(&reader); }
};

// Copies at most 63 characters and leaves the last byte untouched, so the terminator of a long
// name depends on out being zeroed beforehand, as Fill does.
void CopyName(char (&out)[64], const char* name) { std::strncpy(out, name, sizeof out - 1); }

bool FlicMainHeader(const char* path, VideoMainHeader* h) {
  OpenFlic f(path);
  if (!f.ok) return false;
  h->streams = 1;
  h->width = f.reader.header.width;
  h->height = f.reader.header.height;
  h->scale = f.scale;
  h->rate = f.rate;
  h->length = f.reader.header.frames;
  CopyName(h->fileType, f.reader.header.type == kFliFileType ? "FLI" : "FLC");
  return true;
}

bool FlicStreamInfo(const char* path, VideoStreamInfo* v) {
  OpenFlic f(path);
  if (!f.ok) return false;
  v->type = mmioFOURCC('v', 'i', 'd', 's');
  v->scale = f.scale;
  v->rate = f.rate;
  v->length = f.reader.header.frames;
  // The rectangle has 16-bit signed sides, so a width of 40000 is stored as 32767 instead of
  // turning negative. Left and top stay zero from Fill.
  v->frame.right = static_cast<std::int16_t>(std::min<int>(f.reader.header.width, 32767));
  v->frame.bottom = static_cast<std::int16_t>(std::min<int>(f.reader.header.height, 32767));
  return true;
}

// Describes the animation's stored 8-bit form, whereas FlicFrame delivers 24-bit bitmaps; a caller
// must not size a frame buffer from this header.
bool FlicFormat(const char* path, BITMAPINFOHEADER* bi) {
  OpenFlic f(path);
  if (!f.ok) return false;
  bi->biSize = sizeof(BITMAPINFOHEADER);
  bi->biWidth = f.reader.header.width;
  bi->biHeight = f.reader.header.height;
  bi->biPlanes = 1;
  bi->biBitCount = 8;
  bi->biCompression = BI_RGB;
  bi->biSizeImage = static_cast<DWORD>(static_cast<std::uint64_t>(FlicStride(&f.reader)) * f.reader.header.height);
  bi->biClrUsed = 256;
  return true;
}

// Frame n of an animation: the first n + 1 frames decoded in turn, then turned into a 24-bit
// bottom-up bitmap (the reader keeps the top line first).
void* FlicFrame(const char* path, LONG frame) {
  OpenFlic f(path);
  if (!f.ok || frame < 0 || frame >= f.reader.header.frames) return nullptr;
  // FLIC frames usually store only the changes from the frame before, so there is no jumping
  // ahead: frame 10 takes 11 reads. The cost of a call grows with the frame number, since each
  // call starts again from the file's beginning.
  for (LONG i = 0; i <= frame; ++i)
    if (FlicReadFrame(&f.reader) < 0) return nullptr;
  const int w = f.reader.header.width, h = f.reader.header.height;
  if (!FrameSizeAllowed(w, h)) return nullptr;
  // Rows are rounded up to whole 32-bit units: at a width of 5, 120 bits become 4 units, so 15
  // pixel bytes occupy a 16-byte row. GHND zeroes the block, which leaves the padding bytes zero.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(w) * 24 + 31) / 32) * 4;
  const HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + stride * h));
  auto* p = static_cast<std::uint8_t*>(GlobalLock(block));
  if (p == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  BITMAPINFOHEADER bi;
  bi.biSize = sizeof bi;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biSizeImage = static_cast<DWORD>(stride * h);
  std::memcpy(p, &bi, sizeof bi);
  // The colours are fetched after the last read, so the lookup uses the palette in force at the
  // requested frame.
  const RGBQUAD* colours = FlicColors(&f.reader);
  const BYTE* rows = FlicRows(&f.reader);
  const DWORD srcStride = FlicStride(&f.reader);
  for (int y = 0; y < h; ++y) {
    const BYTE* src = rows + static_cast<std::size_t>(f.reader.originY + y) * srcStride + f.reader.originX;
    std::uint8_t* dst = p + sizeof bi + stride * static_cast<std::uint64_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const RGBQUAD& c = colours[src[x]];
      dst[3 * x] = c.rgbBlue;
      dst[3 * x + 1] = c.rgbGreen;
      dst[3 * x + 2] = c.rgbRed;
    }
  }
  // The block stays locked on success, because the caller finds its handle from this pointer.
  return p;
}

}  // namespace

namespace brlavi {

// Passes the bitmap through a temporary image to obtain 24 bits whatever its depth was. The result
// is a separate block, so the source may be released once this returns.
void* LockedDib24(const void* packedDib) {
  const IMGHANDLE img = ImgFromDib(packedDib);
  if (img < 0) return nullptr;
  HGLOBAL h = 0;
  if (ImgPromoteTo24(img) >= 0) h = ImgGetDib(img, nullptr, nullptr, nullptr);
  // The image is freed on success and on failure alike; h is still 0 if the promotion or the
  // export failed, and the next test catches both.
  ImgFree(img);
  if (h == 0) return nullptr;
  void* p = GlobalLock(h);
  if (p == nullptr) GlobalFree(h);
  return p;
}

}  // namespace brlavi

int BRL_AVIMAINHEADER(const char* path, VideoMainHeader* header) {
  return Fill(header, [&](VideoMainHeader* h) {
    switch (KindOf(path)) {
      case Kind::Avi: return brlavi::AviMainHeader(path, h);
      case Kind::Flic: return FlicMainHeader(path, h);
      case Kind::Wave: {
        WaveFileHeader wave;
        if (!brlavi::WaveMainHeader(path, &wave)) return false;
        const auto bytes = MediaHeaderBytes(wave);
        // Checked at compile time, so the copy below cannot run past the block. Bytes after the
        // wave header remain zero from Fill.
        static_assert(sizeof(VideoMainHeader) >= bytes.size());
        std::memcpy(static_cast<void*>(h), bytes.data(), bytes.size());
        return true;
      }
      default: return false;
    }
  });
}

int BRL_AVIMAINHEADER(const char* path, WaveFileHeader* header) {
  return Fill(header, [&](WaveFileHeader* h) { return KindOf(path) == Kind::Wave && brlavi::WaveMainHeader(path, h); });
}

int BRL_AVIVIDEOSTREAMINFO(const char* path, VideoStreamInfo* info) {
  return Fill(info, [&](VideoStreamInfo* v) {
    switch (KindOf(path)) {
      case Kind::Avi: return brlavi::AviVideoStreamInfo(path, v);
      case Kind::Flic: return FlicStreamInfo(path, v);
      default: return false;
    }
  });
}

int BRL_AVIAUDIOSTREAMINFO(const char* path, AudioStreamInfo* info) {
  return Fill(info, [&](AudioStreamInfo* a) {
    switch (KindOf(path)) {
      case Kind::Avi: return brlavi::AviAudioStreamInfo(path, a);
      case Kind::Wave: return brlavi::WaveStreamInfo(path, a);
      default: return false;
    }
  });
}

int BRL_AVIVIDEOSTREAMFORMAT(const char* path, BITMAPINFOHEADER* format) {
  return Fill(format, [&](BITMAPINFOHEADER* bi) {
    switch (KindOf(path)) {
      case Kind::Avi: return brlavi::AviVideoFormat(path, bi);
      case Kind::Flic: return FlicFormat(path, bi);
      default: return false;
    }
  });
}

int BRL_AVIAUDIOSTREAMFORMAT(const char* path, PCMWAVEFORMAT* format) {
  return Fill(format, [&](PCMWAVEFORMAT* f) {
    switch (KindOf(path)) {
      case Kind::Avi: return brlavi::AviAudioFormat(path, f);
      case Kind::Wave: return brlavi::WaveFormat(path, f);
      default: return false;
    }
  });
}

void* BRL_AVIVIDEOREADFRAME(const char* path, LONG frame, ImageSequenceHeader** sequence) {
  switch (KindOf(path)) {
    case Kind::Avi: return brlavi::AviFrame(path, frame);
    case Kind::Flic: return FlicFrame(path, frame);
    // A null sequence and a pointer to a null header both reach SequenceFrame as null. The header
    // pointer is only read here, never replaced.
    case Kind::Image: return brlavi::SequenceFrame(path, frame, sequence != nullptr ? *sequence : nullptr);
    default: return nullptr;
  }
}

LONG BRL_AVIAUDIOREADFRAME(const char* path, LONG first, void* buffer, LONG bytes, LONG samples) {
  switch (KindOf(path)) {
    case Kind::Avi: return brlavi::AviRead(path, first, buffer, bytes, samples);
    case Kind::Wave: return brlavi::WaveRead(path, first, buffer, bytes, samples);
    // Animations and images have no audio to read, so they give -1, which stays distinct from the
    // 0 that means the end of the audio.
    default: return -1;
  }
}
