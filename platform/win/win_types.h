// Scalar and record types of the Windows platform layer, as the rest of the program speaks them.
// Records that files store have fixed widths and checked sizes; they are read and written field
// by field (see bytes.h), never by casting file bytes.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using UINT = std::uint32_t;
using BOOL = int;
using LPARAM = std::intptr_t;
using WPARAM = std::uintptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;

// A movable memory block handle: a small integer, 0 for none (see global_memory.h).
using HGLOBAL = std::uint32_t;
// A file handle of the _lopen family: -1 (HFILE_ERROR) on failure.
using HFILE = int;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr HFILE HFILE_ERROR = -1;

constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
  return static_cast<COLORREF>((r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFFu); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFFu); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFFu); }

constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFFu); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFFu); }
constexpr BYTE LOBYTE(WORD v) { return static_cast<BYTE>(v & 0xFFu); }
constexpr BYTE HIBYTE(WORD v) { return static_cast<BYTE>((v >> 8) & 0xFFu); }
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
constexpr DWORD mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

struct POINT {
  LONG x = 0;
  LONG y = 0;
};
static_assert(sizeof(POINT) == 8);

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};
static_assert(sizeof(SIZE) == 8);

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
static_assert(sizeof(RECT) == 16);

inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Rectangle helpers with the Windows rules: right and bottom are exclusive.
void SetRect(RECT* r, LONG left, LONG top, LONG right, LONG bottom);
void SetRectEmpty(RECT* r);
BOOL IsRectEmpty(const RECT* r);
BOOL PtInRect(const RECT* r, POINT p);
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* r, LONG dx, LONG dy);
BOOL InflateRect(RECT* r, LONG dx, LONG dy);
BOOL EqualRect(const RECT* a, const RECT* b);
// (a * b) / c with a 64-bit product, rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

struct BITMAPINFOHEADER {
  DWORD biSize = 0;
  LONG biWidth = 0;
  LONG biHeight = 0;
  WORD biPlanes = 0;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAPFILEHEADER {  // 14 bytes on disk; written field by field
  WORD bfType = 0;
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  DWORD bfOffBits = 0;
};
constexpr std::size_t kBitmapFileHeaderBytes = 14;

struct PALETTEENTRY {
  BYTE peRed = 0;
  BYTE peGreen = 0;
  BYTE peBlue = 0;
  BYTE peFlags = 0;
};
static_assert(sizeof(PALETTEENTRY) == 4);

struct LOGPALETTE {
  WORD palVersion = 0x300;
  WORD palNumEntries = 0;
  PALETTEENTRY palPalEntry[256];
};

constexpr WORD WAVE_FORMAT_PCM = 1;

// The 16-byte PCM wave format.
struct PCMWAVEFORMAT {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
};
static_assert(sizeof(PCMWAVEFORMAT) == 16);

// The 44-byte canonical WAV file header: RIFF, WAVE, a 16-byte "fmt " chunk, then "data".
struct CanonicalWaveHeader {
  DWORD riffTag = 0;      // "RIFF"
  DWORD riffSize = 0;     // file length - 8
  DWORD waveTag = 0;      // "WAVE"
  DWORD fmtTag = 0;       // "fmt "
  DWORD fmtSize = 0;      // 16
  PCMWAVEFORMAT format;   // 16 bytes
  DWORD dataTag = 0;      // "data"
  DWORD dataSize = 0;     // bytes of samples
};
static_assert(sizeof(CanonicalWaveHeader) == 44);

// A canonical header for PCM audio of the given shape and data size.
CanonicalWaveHeader MakeCanonicalWaveHeader(WORD channels, DWORD samplesPerSec, WORD bitsPerSample,
                                            DWORD dataSize);
