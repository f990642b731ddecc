// Waveform pictures of PCM audio: one peak per picture column, drawn as blue bars around a red
// middle line on a light background.
#pragma once

#include "platform/win/win_types.h"

// What ReadWavePeaks works out for a format and a range (all in bytes of the stream, except the
// sample counts).
struct WavePeaksPlan {
  bool drawable = false;    // PCM, 8 or 16 bits, channels, rates and width usable
  DWORD frameBytes = 0;     // one fifteenth of a second
  DWORD frameSamples = 0;   // sample frames in it
  DWORD frameCount = 0;     // fifteenths in the range
  DWORD startByte = 0;      // both rounded down to a multiple of 4
  DWORD endByte = 0;
  DWORD step = 0;           // bytes per point, a whole number of sample frames (0: no audio)
  DWORD pointCount = 0;
  DWORD inspectBytes = 0;   // bytes looked at at the start of each window
  DWORD k = 0;              // fifteenths per chunk
  DWORD chunkBytes = 0;
  DWORD chunkCount = 0;
  DWORD restSamples = 0;    // samples of the read after the chunks
  DWORD bufferBytes = 0;    // the largest read
};
WavePeaksPlan PlanWavePeaks(const PCMWAVEFORMAT& format, LONG startMs, LONG endMs, int width);

// The waveform picture of the audio of a WAV or AVI file between the two times: a new 24-bit
// picture of width x height in a movable block that the caller owns, or 0 (no PCM audio of 8 or
// 16 bits, width 0, a failed read, no memory).
HGLOBAL ReadWavePeaks(LONG startMs, LONG endMs, int width, int height, const char* fileName);

// Draws count peaks (0 to 128) into the picture bound to the handle variable: the background,
// a bar at each column i of half-height t(peak) around the middle row, the middle line. 0, or the
// picture's error.
int DrawPeaks(HGLOBAL& picture, int count, const WORD* peaks, int width, int height);

// The bar half-heights: trunc(height x v / 270), at least 1, for v = 0..127.
int PeakHalfHeight(int height, int peak);

constexpr COLORREF kWaveBackground = 0x00EEFEC9;
constexpr COLORREF kWavePeakColour = 0x00FF0000;
constexpr COLORREF kWaveMiddleColour = 0x000000FF;
