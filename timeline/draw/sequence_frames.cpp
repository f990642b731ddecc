/*
 * Loads one frame of a numbered image sequence and returns it as a packed 24-bit bitmap in a block
 * of its own. The frame number is clamped to the sequence and turned into a file name derived from
 * the first file. Ordinary sequences load that file directly; with field modes 3 and 4, two
 * consecutive files are stretched to full height and their lines combined. Image handles and
 * intermediate blocks are released here, so the caller receives just the finished block.
 */
#include "timeline/draw/sequence_frames.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/fields.h"
#include "model/event_store.h"
#include "model/pixel_convert.h"
#include "model/timeline_event.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/media_headers.h"
#include "platform/win/paths.h"
#include "platform/win/global_memory.h"
#include "platform/win/numbered_names.h"

namespace {

// Three bytes a pixel, rounded up to a multiple of 4: width 5 needs 15 bytes and gets 16.
DWORD RowBytes(LONG width) { return (static_cast<DWORD>(width) * 3 + 3) & ~3u; }

// A packed 24-bit bitmap of the image: 40 + rows x row bytes.
HGLOBAL PackImage(IMGHANDLE image) {
  LONG w = 0;
  LONG h = 0;
  WORD bits = 0;
  HGLOBAL dib = ImgGetDib(image, &w, &h, &bits);
  if (dib == 0 || w <= 0 || h == 0) {
    if (dib != 0) GlobalFree(dib);
    return 0;
  }
  const auto* source = static_cast<const BYTE*>(GlobalLock(dib));
  BITMAPINFOHEADER info{};
  std::memcpy(&info, source, sizeof(info));
  // A negative height marks a top-down bitmap, so the row count needs the absolute value; the
  // packed header keeps the sign because rows are copied in their stored order.
  const LONG rows = std::abs(info.biHeight);
  const DWORD row = RowBytes(w);
  HGLOBAL out = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + row * static_cast<DWORD>(rows));
  if (out != 0 && (info.biBitCount == 24 || info.biBitCount == 16)) {
    auto* target = static_cast<BYTE*>(GlobalLock(out));
    const DWORD colours = info.biBitCount <= 8 ? (info.biClrUsed != 0 ? info.biClrUsed : 1u << info.biBitCount) : 0;
    const BYTE* pixels = source + info.biSize + colours * 4;
    const DWORD sourceRow = ((static_cast<DWORD>(w) * info.biBitCount + 31) / 32) * 4;
    for (LONG y = 0; y < rows; ++y) {
      if (info.biBitCount == 24) {
        // Only the pixel bytes are copied; the padding at the end of a row stays zero from
        // GMEM_ZEROINIT.
        std::memcpy(target + sizeof(info) + row * y, pixels + sourceRow * y, static_cast<std::size_t>(w) * 3);
      } else {
        Rgb555ToRgb24(pixels + sourceRow * y, target + sizeof(info) + row * y, w, 1);
      }
    }
    BITMAPINFOHEADER packed{};
    packed.biSize = sizeof(packed);
    packed.biWidth = w;
    packed.biHeight = info.biHeight;
    packed.biPlanes = 1;
    packed.biBitCount = 24;
    packed.biCompression = BI_RGB;
    packed.biSizeImage = row * static_cast<DWORD>(rows);
    std::memcpy(target, &packed, sizeof(packed));
    GlobalUnlock(out);
  } else if (out != 0) {
    GlobalFree(out);
    out = 0;
  }
  GlobalUnlock(dib);
  GlobalFree(dib);
  return out;
}

// File k of the sequence as a 24-bit image handle (promoted when it has fewer bits), resized to
// width x height when those are given.
HGLOBAL LoadPacked(const std::string& path, LONG width = 0, LONG height = 0) {
  if (path.empty() || !FileExists(path)) return 0;
  IMGHANDLE image = ImgLoad(path);
  if (image < 0) return 0;
  WORD bits = 0;
  ImgGetInfo(image, nullptr, nullptr, &bits);
  if (bits != 24 && ImgPromoteTo24(image) < 0) {
    ImgFree(image);
    return 0;
  }
  if (width > 0 && height > 0 && ImgResize(image, width, height) < 0) {
    ImgFree(image);
    return 0;
  }
  // The packed block does not depend on the image, which is freed whether or not packing
  // succeeded.
  HGLOBAL packed = PackImage(image);
  ImgFree(image);
  return packed;
}

}  // namespace

HGLOBAL LoadSequenceFrameDib(const TimelineEvent* clip, std::int32_t n) {
  const std::string& first = clip->fileInfo.path;
  if (first.empty() || !FileExists(first)) return 0;
  const ImageSequenceHeader* h = MediaHeaderOf<ImageSequenceHeader>(clip);
  if (h == nullptr || h->frameCount == 0) return 0;
  const std::int32_t frames = h->frameCount;
  const bool fieldFiles = h->fieldMode == 3 || h->fieldMode == 4;
  n = std::max<std::int32_t>(0, n);
  // Field sequences hold two files per frame, so frame n starts at file 2n. With 10 frames, n = 12
  // gives min(24, 18) = 18, which leaves file 19 as its partner; without fields it gives file 9.
  const std::int32_t k = fieldFiles ? std::min(2 * n, 2 * frames - 2) : std::min(n, frames - 1);
  std::string name;
  if (NextNumberedName(first, k, name) == 0) return 0;
  if (!fieldFiles) return LoadPacked(name);

  std::string next;
  if (NextNumberedName(first, std::min(k + 1, 2 * frames - 1), next) == 0) return 0;
  BITMAPINFOHEADER info{};
  if (ImgFileInfo(name, &info) < 0 || info.biWidth <= 0 || info.biHeight == 0) return 0;
  const LONG w = info.biWidth;
  // Each file holds half the lines of the frame. Stretching both to the same full size, 720 x 240
  // to 720 x 480 for example, lets lines be exchanged row for row.
  const LONG height2 = 2 * std::abs(info.biHeight);
  HGLOBAL a = LoadPacked(name, w, height2);
  HGLOBAL b = a != 0 ? LoadPacked(next, w, height2) : 0;
  // The second file is loaded only after the first succeeded, so a is the only block that can need
  // freeing here.
  if (a == 0 || b == 0) {
    if (a != 0) GlobalFree(a);
    return 0;
  }
  auto* pa = static_cast<BYTE*>(GlobalLock(a));
  auto* pb = static_cast<BYTE*>(GlobalLock(b));
  if (h->fieldMode == 3) {
    CopyFieldLines(pa, pb, 2);
  } else {
    CopyFieldLines(pb, pa, 3);
  }
  GlobalUnlock(a);
  GlobalUnlock(b);
  // Mode 3 builds the frame in the first file's block and mode 4 in the second's; the other one is
  // freed.
  if (h->fieldMode == 3) {
    GlobalFree(b);
    return a;
  }
  GlobalFree(a);
  return b;
}
