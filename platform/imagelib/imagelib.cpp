/*
 * Keeps loaded pictures in one table and hands out small positive numbers as handles to them.
 * Loading reads a whole file, detects its format, decodes it and adds the picture; saving encodes
 * it and writes the result. Other functions lock the table, look up the handle and work on the
 * picture while the lock is held, so it cannot be freed or changed under them. Errors are negative
 * and may come back in place of a handle. Pictures hold 8-bit indexes or 24-bit colour in top-down
 * rows, and the conversions to and from device-independent bitmaps handle row order and padding.
 */
#include "platform/imagelib/imagelib.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/imagelib/picture.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"

using imagelib::Picture;

namespace {

constexpr int kMaxImages = 32767;

// The mutex guards both the slots and the live count. An empty slot is a free handle, and the
// table owns every picture in it.
struct ImageTable {
  std::mutex mutex;
  std::vector<std::unique_ptr<Picture>> slots{1};  // slot 0 unused: handles start at 1
  int live = 0;
};

ImageTable& Table() {
  static ImageTable table;
  return table;
}

// Atomic because it is set without taking the table's lock.
std::atomic<int> g_jpegQuality{75};

// The picture of a handle; the caller holds the table's lock.
Picture* Find(ImageTable& t, IMGHANDLE h) {
  // A negative error code passed on as a handle ends here as not found, as do zero and numbers
  // past the table.
  if (h <= 0 || static_cast<std::size_t>(h) >= t.slots.size()) return nullptr;
  return t.slots[static_cast<std::size_t>(h)].get();
}

// Takes the lock itself, so the caller must not hold it. The lowest free slot is used first, which
// means a handle must not be kept after ImgFree: the next picture added may receive the same
// number.
IMGHANDLE Add(std::unique_ptr<Picture> p) {
  ImageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (std::size_t i = 1; i < t.slots.size(); ++i) {
    if (!t.slots[i]) {
      t.slots[i] = std::move(p);
      ++t.live;
      return static_cast<IMGHANDLE>(i);
    }
  }
  // The size includes the unused slot 0, so the table is full at 32768 slots, with 32767 as the
  // highest handle.
  if (t.slots.size() > static_cast<std::size_t>(kMaxImages)) return kImgNoMemory;
  t.slots.push_back(std::move(p));
  ++t.live;
  return static_cast<IMGHANDLE>(t.slots.size() - 1);
}

// Rows are rounded up to whole groups of four bytes: 5 pixels of 24 bits need 15 bytes and take
// 16.
std::size_t DibStride(int width, int bits) {
  return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
}

// Reads a picture file whole, within the size limit.
int ReadPictureFile(const std::string& path, std::string* bytes, std::string* format) {
  // The size is checked before reading, so an oversized file is never brought into memory. An
  // empty file is refused as well.
  const long long size = FileSizeOf(path);
  if (size <= 0 || size > imagelib::kMaxFileBytes) return kImgBadFile;
  if (!ReadWholeFile(path, *bytes)) return kImgBadFile;
  *format = imagelib::DetectFormat(*bytes, path);
  return format->empty() ? kImgBadFile : kImgOk;
}

// The new pixels are built beside the old ones, so running out of memory leaves the picture
// unchanged. The lookup needs no range check because 8-bit pictures here carry 256 palette
// entries.
void PromoteInPlace(Picture* p) {
  if (p->bits != 8) return;
  std::vector<std::uint8_t> out(p->pixels.size() * 3);
  for (std::size_t i = 0; i < p->pixels.size(); ++i) {
    const RGBQUAD& c = p->palette[p->pixels[i]];
    out[3 * i] = c.rgbBlue;
    out[3 * i + 1] = c.rgbGreen;
    out[3 * i + 2] = c.rgbRed;
  }
  p->pixels = std::move(out);
  p->palette.clear();
  p->bits = 24;
}

// Repeats the top bits at the bottom so that the full range is reached: 31 becomes 255 and 16
// becomes 132.
std::uint8_t Expand5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// The format and compression a save uses, from the extension first and the save code second.
bool SaveFormat(const std::string& path, int code, std::string* format, bool* compressed) {
  struct ByExtension {
    const char* ext;
    const char* format;
  };
  static const ByExtension kFormats[] = {{".bmp", "BMP3"}, {".dib", "BMP3"}, {".gif", "GIF"},
                                         {".pcx", "PCX"},  {".tga", "TGA"},  {".tif", "TIFF"},
                                         {".tiff", "TIFF"}, {".jpg", "JPEG"}, {".jpeg", "JPEG"},
                                         {".pct", "PICT"}, {".pict", "PICT"}};
  format->clear();
  for (const ByExtension& f : kFormats)
    if (HasExtension(path, f.ext)) *format = f.format;
  // The save code decides the format only when the extension is not in the list, but compression
  // comes from the code either way: a .tif path with kImgSaveBmpCompressed is written as a
  // compressed TIFF.
  if (format->empty()) {
    if (code == kImgSaveBmpPlain || code == kImgSaveBmpCompressed)
      *format = "BMP3";
    else if (code == kImgSaveTifPlain || code == kImgSaveTifCompressed)
      *format = "TIFF";
    else
      return false;
  }
  *compressed = code == kImgSaveBmpCompressed || code == kImgSaveTifCompressed;
  return true;
}

}  // namespace

// Reading and decoding happen without the table's lock, so a slow file does not hold up work on
// other pictures.
IMGHANDLE ImgLoad(const std::string& path) {
  std::string bytes, format;
  if (int rc = ReadPictureFile(path, &bytes, &format); rc < 0) return static_cast<IMGHANDLE>(rc);
  auto p = std::make_unique<Picture>();
  if (int rc = imagelib::DecodePicture(bytes, format, false, p.get()); rc < 0) return static_cast<IMGHANDLE>(rc);
  return Add(std::move(p));
}

void ImgFree(IMGHANDLE image) {
  ImageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // An unknown or already emptied handle is ignored, which keeps the live count from being lowered
  // twice.
  if (Find(t, image) == nullptr) return;
  t.slots[static_cast<std::size_t>(image)].reset();
  --t.live;
}

int ImgLiveImages() {
  ImageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.live;
}

int ImgGetInfo(IMGHANDLE image, LONG* width, LONG* height, WORD* bitCount) {
  ImageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const Picture* p = Find(t, image);
  if (p == nullptr) return kImgBadHandle;
  // Each output is optional; a null pointer skips that value.
  if (width != nullptr) *width = p->width;
  if (height != nullptr) *height = p->height;
  if (bitCount != nullptr) *bitCount = static_cast<WORD>(p->bits);
  return kImgOk;
}

// The caller owns the returned block. On failure the result is 0 and the three outputs are not
// written.
HGLOBAL ImgGetDib(IMGHANDLE image, LONG* width, LONG* height, WORD* bitCount) {
  ImageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const Picture* p = Find(t, image);
  if (p == nullptr) return 0;
  const std::size_t stride = DibStride(p->width, p->bits);
  const std::size_t colours = p->bits == 8 ? 256 : 0;
  const std::size_t total = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD) + stride * p->height;
  // The allocation takes a 32-bit size, so a larger total is refused rather than cut short.
  if (total > 0xFFFFFFFFu) return 0;
  // GHND gives zeroed memory, so the padding at the row ends, which the copy below does not touch,
  // is zero.
  const HGLOBAL h = GlobalAlloc(GHND, static_cast<DWORD>(total));
  if (h == 0) return 0;
  auto* base = static_cast<std::uint8_t*>(GlobalLock(h));
  BITMAPINFOHEADER bi;
  bi.biSize = sizeof(BITMAPINFOHEADER);
  bi.biWidth = p->width;
  bi.biHeight = p->height;
  bi.biPlanes = 1;
  bi.biBitCount = static_cast<WORD>(p->bits);
  bi.biCompression = BI_RGB;
  bi.biSizeImage = static_cast<DWORD>(stride * p->height);
  bi.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(base, &bi, sizeof bi);
  std::uint8_t* bits = base + sizeof bi;
  if (colours != 0) {
    std::memcpy(bits, p->palette.data(), colours * sizeof(RGBQUAD));
    bits += colours * sizeof(RGBQUAD);
  }
  const std::size_t rowBytes = p->RowBytes();
  // A positive height means the bottom row comes first, so the rows are reversed: of three rows,
  // row 0 goes to place 2.
  for (int y = 0; y < p->height; ++y)
    std::memcpy(bits + stride * static_cast<std::size_t>(p->height - 1 - y),
                p->pixels.data() + rowBytes * static_cast<std::size_t>(y), rowBytes);
  GlobalUnlock(h);
  if (width != nullptr) *width = p->width;
  if (height != nullptr) *height = p->height;
  if (bitCount != nullptr) *bitCount = static_cast<WORD>(p->bits);
  return h;
}

IMGHANDLE ImgFromDib(const void* packedDib) {
  if (packedDib == nullptr) return kImgBadArgument;
  // A bitmap inside a global block must fit the block; any other bitmap is taken at its word.
  const HGLOBAL block = GlobalHandle(packedDib);
  return ImgFromDib(packedDib, block != 0 ? GlobalSize(block) : SIZE_MAX);
}

IMGHANDLE ImgFromDib(const void* packedDib, std::size_t bytes) {
  if (packedDib == nullptr || bytes < sizeof(BITMAPINFOHEADER)) return kImgBadArgument;
  const auto* base = static_cast<const std::uint8_t*>(packedDib);
  BITMAPINFOHEADER bi;
  // Copied out rather than read in place, since the source address need not be aligned for the
  // structure.
  std::memcpy(&bi, base, sizeof bi);
  const int bits = bi.biBitCount;
  // Longer header versions are accepted. Their extra fields are passed over, because the colour
  // table is looked for biSize bytes from the start.
  if (bi.biSize < sizeof(BITMAPINFOHEADER) || bi.biSize > 1024 || bi.biCompression != BI_RGB) return kImgBadArgument;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kImgBadArgument;
  const long long w = bi.biWidth;
  // Widened before the sign is changed, since the lowest 32-bit value has no positive counterpart.
  const long long hAbs = bi.biHeight < 0 ? -static_cast<long long>(bi.biHeight) : bi.biHeight;
  if (!imagelib::SizeAcceptable(w, hAbs)) return kImgBadArgument;
  // Zero colours means a full table, 16 for 4 bits. Bitmaps deeper than 8 bits may carry a table
  // of up to 256 entries, which is only skipped.
  std::size_t colours = bi.biClrUsed;
  if (bits <= 8) {
    if (colours == 0) colours = std::size_t{1} << bits;
    if (colours > (std::size_t{1} << bits)) return kImgBadArgument;
  } else if (colours > 256) {
    return kImgBadArgument;
  }
  const std::size_t stride = DibStride(static_cast<int>(w), bits);
  // A 4-bit bitmap of 10 x 2 needs 40 header bytes, 64 for the table and 2 rows of 8, together
  // 120. This is tested before the table or the pixels are read.
  const std::size_t need = bi.biSize + colours * sizeof(RGBQUAD) + stride * static_cast<std::size_t>(hAbs);
  if (need > bytes) return kImgBadArgument;

  auto p = std::make_unique<Picture>();
  p->width = static_cast<int>(w);
  p->height = static_cast<int>(hAbs);
  p->bits = bits <= 8 ? 8 : 24;
  const std::uint8_t* table = base + bi.biSize;
  const std::uint8_t* rows = table + colours * sizeof(RGBQUAD);
  try {
    if (bits <= 8) {
      // Entries the bitmap does not supply stay black.
      p->palette.assign(256, RGBQUAD{});
      std::memcpy(p->palette.data(), table, colours * sizeof(RGBQUAD));
      for (RGBQUAD& c : p->palette) c.rgbReserved = 0;
    }
    p->pixels.resize(p->RowBytes() * p->height);
  } catch (const std::bad_alloc&) {
    return kImgNoMemory;
  }
  const bool bottomUp = bi.biHeight > 0;
  for (int y = 0; y < p->height; ++y) {
    // Stored rows are top-down, so a bottom-up source is read from its last row backwards; a
    // negative height means it is top-down already.
    const std::uint8_t* src = rows + stride * static_cast<std::size_t>(bottomUp ? p->height - 1 - y : y);
    std::uint8_t* dst = p->pixels.data() + p->RowBytes() * static_cast<std::size_t>(y);
    if (bits == 24) {
      // Rows of the same layout are copied whole.
      std::memcpy(dst, src, p->RowBytes());
      continue;
    }
    for (int x = 0; x < p->width; ++x) {
      switch (bits) {
        // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
        case 1: dst[x] = static_cast<std::uint8_t>((src[x >> 3] >> (7 - (x & 7))) & 1); break;
        // Even pixels are in the upper half of the byte, odd ones in the lower.
        case 4: dst[x] = static_cast<std::uint8_t>((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
        case 8: dst[x] = src[x]; break;
        case 16: {
          // Five bits per colour with blue lowest; the top bit is ignored. 0x7C00 becomes pure
          // red, 255.
          const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
          dst[3 * x] = Expand5(v & 31);
          dst[3 * x + 1] = Expand5((v >> 5) & 31);
          dst[3 * x + 2] = Expand5((v >> 10) & 31);
          break;
        }
        case 24: std::memcpy(dst + 3 * x, src + 3 * x, 3); break;
        // The fourth byte of each pixel is dropped.
        case 32: std::memcpy(dst + 3 * x, src + 4 * x, 3); break;
      }
    }
    if (bits <= 8)
      for (int x = 0; x < p->width; ++x)
        if (dst[x] >= colours) dst[x] = 0;  // an index beyond the table reads as its first colour
  }
  return Add(std::move(p));
}

int ImgPromoteTo24(IMGHANDLE image) {
  ImageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Picture* p = Find(t, image);
  if (p == nullptr) return kImgBadHandle;
  try {
    // A picture that already has 24 bits is left alone, and the call still succeeds.
    PromoteInPlace(p);
  } catch (const std::bad_alloc&) {
    return kImgNoMemory;
  }
  return kImgOk;
}

// The two unnamed arguments have no effect. A 24-bit or 8-bit picture can be given, and the result
// has 8 bits with at most the asked number of colours.
int ImgReduceTo8(IMGHANDLE image, int bits, int, int, int colours) {
  if (bits != 8 || colours < 1 || colours > 256) return kImgBadArgument;
  ImageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Picture* p = Find(t, image);
  if (p == nullptr) return kImgBadHandle;
  // Reduced into a separate picture, so a failure leaves the one behind the handle intact.
  Picture reduced;
  if (int rc = imagelib::QuantizePicture(*p, colours, &reduced); rc < 0) return rc;
  *p = std::move(reduced);
  return kImgOk;
}

int ImgGetPalette(IMGHANDLE image, LOGPALETTE* palette) {
  ImageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const Picture* p = Find(t, image);
  if (p == nullptr) return kImgBadHandle;
  // The caller's structure must have room for 256 entries, because that many are written however
  // few colours the picture uses.
  if (p->bits != 8 || palette == nullptr) return kImgBadArgument;
  palette->palVersion = 0x300;
  palette->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) {
    palette->palPalEntry[i].peRed = p->palette[i].rgbRed;
    palette->palPalEntry[i].peGreen = p->palette[i].rgbGreen;
    palette->palPalEntry[i].peBlue = p->palette[i].rgbBlue;
    palette->palPalEntry[i].peFlags = 0;
  }
  return kImgOk;
}

int ImgResize(IMGHANDLE image, LONG width, LONG height) {
  if (!imagelib::SizeAcceptable(width, height)) return kImgBadArgument;
  ImageTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Picture* p = Find(t, image);
  if (p == nullptr) return kImgBadHandle;
  Picture resized;
  // On success the handle stays the same, but the picture has 24 bits from here on, even if it had
  // a palette.
  if (int rc = imagelib::ResizePicture(*p, width, height, &resized); rc < 0) return rc;
  *p = std::move(resized);
  return kImgOk;
}

// Values outside the range are brought to its ends: 0 becomes 1 and 250 becomes 100.
void ImgSetJpegQuality(int quality) { g_jpegQuality = std::clamp(quality, 1, 100); }

int ImgSave(IMGHANDLE image, const std::string& path, int saveCode) {
  std::string format;
  bool compressed = false;
  if (!SaveFormat(path, saveCode, &format, &compressed)) return kImgBadArgument;
  std::string encoded;
  {
    // The lock covers the encoding, which reads the picture, and is released before the slower
    // file write.
    ImageTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const Picture* p = Find(t, image);
    if (p == nullptr) return kImgBadHandle;
    if (int rc = imagelib::EncodePicture(*p, format, compressed, g_jpegQuality, &encoded); rc < 0) return rc;
  }
  // Reached only with a complete encoding in memory, so a failed encode does not touch an existing
  // file.
  return WriteFileAtomically(path, encoded.data(), encoded.size()) ? kImgOk : kImgWriteFailed;
}

int ImgFileInfo(const std::string& path, BITMAPINFOHEADER* info) {
  if (info == nullptr) return kImgBadArgument;
  std::string bytes, format;
  if (int rc = ReadPictureFile(path, &bytes, &format); rc < 0) return rc;
  Picture shape;
  // Ping mode gives the shape without the pixels, although the whole file has been read. Nothing
  // is added to the table.
  if (int rc = imagelib::DecodePicture(bytes, format, true, &shape); rc < 0) return rc;
  BITMAPINFOHEADER bi;
  bi.biSize = sizeof(BITMAPINFOHEADER);
  bi.biWidth = shape.width;
  bi.biHeight = shape.height;
  bi.biPlanes = 1;
  bi.biBitCount = static_cast<WORD>(shape.bits);
  bi.biCompression = BI_RGB;
  // Computed the same way as in ImgGetDib, so it is the pixel size of the bitmap that a picture of
  // this shape would give.
  bi.biSizeImage = static_cast<DWORD>(DibStride(shape.width, shape.bits) * shape.height);
  bi.biClrUsed = shape.bits == 8 ? 256 : 0;
  *info = bi;
  return kImgOk;
}
