/*
 * Provides rectangle arithmetic, a rounding multiply-divide and a filled-in PCM wave header.
 * Rectangles are half-open: the left and top edges belong to them, the right and bottom do not, so
 * one with right <= left or bottom <= top is empty. The result of an intersection or union may be
 * stored over one of its inputs.
 */
#include "platform/win/win_types.h"

#include <algorithm>
#include <cstdint>

void SetRect(RECT* r, LONG left, LONG top, LONG right, LONG bottom) {
  if (r == nullptr) return;
  r->left = left;
  r->top = top;
  r->right = right;
  r->bottom = bottom;
}

void SetRectEmpty(RECT* r) { SetRect(r, 0, 0, 0, 0); }

BOOL IsRectEmpty(const RECT* r) { return r == nullptr || r->right <= r->left || r->bottom <= r->top; }

BOOL PtInRect(const RECT* r, POINT p) {
  return r != nullptr && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that do not meet give crossed edges, such as left 20 and right 10 for 0..10 and
  // 20..30; the caller gets zeros instead.
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  if (IsRectEmpty(a) && IsRectEmpty(b)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  // An empty rectangle is left out, as its coordinates would otherwise stretch the union.
  if (IsRectEmpty(a)) {
    *dst = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *dst = *a;
    return TRUE;
  }
  RECT r{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
         std::max(a->bottom, b->bottom)};
  *dst = r;
  return TRUE;
}

BOOL OffsetRect(RECT* r, LONG dx, LONG dy) {
  if (r == nullptr) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL InflateRect(RECT* r, LONG dx, LONG dy) {
  if (r == nullptr) return FALSE;
  // Negative amounts shrink: dx = -2 turns 0..10 into 2..8.
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) { return a != nullptr && b != nullptr && *a == *b; }

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  // Widened before negation, because the lowest int has no positive counterpart.
  const std::int64_t d = c < 0 ? -static_cast<std::int64_t>(c) : c;
  const std::int64_t m = p < 0 ? -p : p;
  // Adding half the divisor to the magnitude rounds halves away from zero: 5 * 1 / 2 gives (5 + 1)
  // / 2 = 3, and -5 gives -3.
  const std::int64_t q0 = (m + d / 2) / d;
  const std::int64_t q = ((p < 0) != (c < 0)) ? -q0 : q0;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

CanonicalWaveHeader MakeCanonicalWaveHeader(WORD channels, DWORD samplesPerSec, WORD bitsPerSample,
                                            DWORD dataSize) {
  CanonicalWaveHeader h;
  h.riffTag = mmioFOURCC('R', 'I', 'F', 'F');
  // The size counts what follows its own field: the 44-byte header less 8, plus the data.
  h.riffSize = 36u + dataSize;
  h.waveTag = mmioFOURCC('W', 'A', 'V', 'E');
  h.fmtTag = mmioFOURCC('f', 'm', 't', ' ');
  h.fmtSize = 16;
  h.format.wFormatTag = WAVE_FORMAT_PCM;
  h.format.nChannels = channels;
  h.format.nSamplesPerSec = samplesPerSec;
  // Bits are rounded up to whole bytes: two channels of 12 bits take 2 * 2 = 4 bytes, so 44100
  // samples make 176400 bytes per second.
  h.format.nBlockAlign = static_cast<WORD>(channels * ((bitsPerSample + 7) / 8));
  h.format.nAvgBytesPerSec = samplesPerSec * h.format.nBlockAlign;
  h.format.wBitsPerSample = bitsPerSample;
  h.dataTag = mmioFOURCC('d', 'a', 't', 'a');
  h.dataSize = dataSize;
  return h;
}
