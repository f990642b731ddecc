/*
 * Expands packed 5-5-5 pixels to 24 bits and fills large blocks piece by piece.
 */
#include "model/pixel_convert.h"

#include <cstddef>
#include <cstring>

void Rgb555ToRgb24(const void* source, void* target, int width, int rows) {
  if (width <= 0 || rows <= 0 || source == nullptr || target == nullptr) return;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
  const auto* in = static_cast<const BYTE*>(source);
  auto* out = static_cast<BYTE*>(target);
  for (std::size_t i = 0; i < pixels; ++i, in += 2, out += 3) {
    // Built from single bytes, so the source needs no 16-bit alignment.
    const unsigned w = static_cast<unsigned>(in[0]) | (static_cast<unsigned>(in[1]) << 8);
    // Full intensity 31 becomes 248, not 255.
    out[0] = static_cast<BYTE>((w & 31u) * 8u);
    out[1] = static_cast<BYTE>(((w >> 5) & 31u) * 8u);
    out[2] = static_cast<BYTE>(((w >> 10) & 31u) * 8u);
  }
}

void FillHuge(void* block, BYTE value, DWORD count) {
  constexpr DWORD kPiece = 64000;
  auto* p = static_cast<BYTE*>(block);
  // A count of 150000 takes two pieces of 64000 here and leaves 22000 for the last call.
  for (DWORD whole = count / kPiece; whole > 0; --whole, p += kPiece) std::memset(p, value, kPiece);
  const DWORD rest = count % kPiece;
  if (rest > 0) std::memset(p, value, rest);
}
