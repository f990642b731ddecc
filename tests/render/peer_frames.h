// Frames decoded by ffmpeg, to hold the renderer's readers against an independent decoder.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win_types.h"

namespace rendertest {

// True when ffmpeg can be run.
bool HaveFfmpeg();
// Frame `index` of a movie as ffmpeg decodes it: rgb24, top line first, no padding. Empty on
// failure.
std::vector<BYTE> FfmpegFrame(const std::string& path, int index);
// Every frame of a movie of that size as ffmpeg decodes it (rgb24, top line first); with cfrFps,
// at that constant rate (a frame without change repeats the one before).
std::vector<std::vector<BYTE>> FfmpegFrames(const std::string& path, int width, int height, int cfrFps = 0);
// Runs ffmpeg with the arguments (after "-v error -y"); true on success.
bool Ffmpeg(const std::string& arguments);
// The largest channel difference between a packed 24-bit DIB (bottom-up, blue first) and an rgb24
// top-down picture of its size; 256 when the sizes differ.
int MaxDifference(const BYTE* dib, const std::vector<BYTE>& rgb, int width, int height);

}  // namespace rendertest
