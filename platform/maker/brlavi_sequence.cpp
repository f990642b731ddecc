// Frames of numbered image sequences, read through the imaging library.
#include <algorithm>
#include <cstring>

#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi_internal.h"
#include "platform/win/frame_limits.h"
#include "platform/win/global_memory.h"
#include "platform/win/numbered_names.h"

namespace brlavi {
namespace {

// A picture file as a 24-bit packed bitmap in a global block (unlocked); 0 on failure.
HGLOBAL LoadDib24(const std::string& path) {
  const IMGHANDLE img = ImgLoad(path);
  if (img < 0) return 0;
  HGLOBAL h = 0;
  if (ImgPromoteTo24(img) >= 0) h = ImgGetDib(img, nullptr, nullptr, nullptr);
  ImgFree(img);
  // A sequence's frames are movie frames: a picture beyond the movie readers' limit is refused.
  BITMAPINFOHEADER bi;
  bool ok = false;
  {
    GlobalLockGuard lock(h);
    if (lock && GlobalSize(h) >= sizeof bi) {
      std::memcpy(&bi, lock.get(), sizeof bi);
      ok = FrameSizeAllowed(bi.biWidth, bi.biHeight);
    }
  }
  if (!ok && h != 0) {
    GlobalFree(h);
    h = 0;
  }
  return h;
}

std::size_t Stride24(LONG width) { return ((static_cast<std::size_t>(width) * 24 + 31) / 32) * 4; }

// Weaves two field pictures of the same size into one frame of twice their height: memory rows
// 2k come from `evenRows`, rows 2k + 1 from `oddRows`. A new locked block, or null.
void* Weave(HGLOBAL evenRows, HGLOBAL oddRows) {
  GlobalLockGuard a(evenRows), b(oddRows);
  if (!a || !b) return nullptr;
  BITMAPINFOHEADER ha, hb;
  std::memcpy(&ha, a.get(), sizeof ha);
  std::memcpy(&hb, b.get(), sizeof hb);
  if (ha.biWidth != hb.biWidth || ha.biHeight != hb.biHeight || ha.biBitCount != 24 || hb.biBitCount != 24)
    return nullptr;
  const std::size_t stride = Stride24(ha.biWidth);
  const std::size_t rows = static_cast<std::size_t>(ha.biHeight);
  const std::uint64_t total = sizeof(BITMAPINFOHEADER) + static_cast<std::uint64_t>(stride) * rows * 2;
  if (!FrameSizeAllowed(ha.biWidth, 2LL * ha.biHeight) || total > 0xFFFFFFFFu) return nullptr;
  const HGLOBAL out = GlobalAlloc(GHND, static_cast<DWORD>(total));
  auto* p = static_cast<std::uint8_t*>(GlobalLock(out));
  if (p == nullptr) {
    GlobalFree(out);
    return nullptr;
  }
  BITMAPINFOHEADER bi = ha;
  bi.biHeight = ha.biHeight * 2;
  bi.biSizeImage = static_cast<DWORD>(stride * rows * 2);
  bi.biClrUsed = 0;
  std::memcpy(p, &bi, sizeof bi);
  const auto* ea = a.as<std::uint8_t>() + sizeof(BITMAPINFOHEADER);
  const auto* ob = b.as<std::uint8_t>() + sizeof(BITMAPINFOHEADER);
  std::uint8_t* rowsOut = p + sizeof bi;
  for (std::size_t k = 0; k < rows; ++k) {
    std::memcpy(rowsOut + stride * (2 * k), ea + stride * k, stride);
    std::memcpy(rowsOut + stride * (2 * k + 1), ob + stride * k, stride);
  }
  return p;
}

void* LockFree(HGLOBAL h) {
  if (h == 0) return nullptr;
  void* p = GlobalLock(h);
  if (p == nullptr) GlobalFree(h);
  return p;
}

}  // namespace

bool NumberedFile(const std::string& first, LONG n, std::string* path) {
  if (n == 0) {
    *path = first;
    return true;
  }
  return n > 0 && NextNumberedName(first, n, *path) == 1;
}

void* SequenceFrame(const char* path, LONG frame, const ImageSequenceHeader* sequence) {
  if (sequence == nullptr) return LockFree(LoadDib24(path));  // a still picture
  if (frame < 0) return nullptr;
  const WORD mode = sequence->fieldMode;
  if (sequence->frameCount > 0) frame = std::min<LONG>(frame, sequence->frameCount - 1);
  if (mode != 3 && mode != 4) {
    std::string file;
    if (!NumberedFile(path, frame, &file)) return frame == 0 ? LockFree(LoadDib24(path)) : nullptr;
    return LockFree(LoadDib24(file));
  }
  // One field per file: frame n is files 2n and 2n + 1.
  if (frame > 0x3FFFFFFE) return nullptr;  // no such file numbers
  std::string firstName, secondName;
  if (!NumberedFile(path, 2 * frame, &firstName) || !NumberedFile(path, 2 * frame + 1, &secondName)) return nullptr;
  const HGLOBAL first = LoadDib24(firstName);
  const HGLOBAL second = first != 0 ? LoadDib24(secondName) : 0;
  void* woven = nullptr;
  if (first != 0 && second != 0) {
    // In both modes the first file gives the odd memory rows and the second the even ones; the
    // modes differ in which field the renderer takes out of the frame afterwards.
    woven = Weave(second, first);
  }
  if (first != 0) GlobalFree(first);
  if (second != 0) GlobalFree(second);
  return woven;
}

}  // namespace brlavi
