// Frames and files made by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vfw/avifile.h"
#include "platform/win/win_types.h"

namespace vfwtest {

inline DWORD RowBytes(LONG width, int bits) { return static_cast<DWORD>((width * bits + 31) / 32 * 4); }

// A packed 24-bit DIB (header + bottom-up rows) with a smooth picture that moves with frame.
std::vector<BYTE> MakeFrame24(LONG width, LONG height, int frame);
// The header of a packed DIB.
BITMAPINFOHEADER HeaderOf(const std::vector<BYTE>& dib);
BITMAPINFOHEADER HeaderOf(const void* dib);
// The largest absolute difference of the pixels of two 24-bit DIBs of the same size, and the
// mean absolute difference.
int MaxPixelDifference(const BYTE* a, const BYTE* b, LONG width, LONG height);
double MeanPixelDifference(const BYTE* a, const BYTE* b, LONG width, LONG height);

// 16-bit mono PCM: a tone, count samples.
std::vector<BYTE> MakeTone(std::size_t count, int seed);
PCMWAVEFORMAT Pcm(WORD channels, DWORD rate, WORD bits);

struct MovieSpec {
  LONG width = 64;
  LONG height = 48;
  int frames = 10;
  DWORD rate = 15;
  DWORD scale = 1;
  DWORD compressor = 0;  // 0: uncompressed; else compressed with this code through the compressor
  LONG quality = 9000;
  int keyEvery = 1;
  bool audio = false;
  DWORD audioRate = 11025;
};

// Writes a movie with our own writer (and compressor); the frames are MakeFrame24(w, h, k).
// Empty on success, else a description of the failure.
std::string WriteMovie(const std::string& path, const MovieSpec& spec);

// Runs a command line; its exit status (-1 when it could not run). Output goes to out.
int RunCommand(const std::string& command, std::string* out = nullptr);
bool HaveProgram(const char* name);

}  // namespace vfwtest
