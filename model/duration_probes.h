// Duration probes of the gallery's media reader: each fills the media header of its file type
// and returns the file's duration in milliseconds, 0 when the file cannot be read (callers take
// 0 as "no duration"). Free functions without state.
#pragma once

#include <cstdint>

#include "platform/maker/media_headers.h"

// A RIFF WAVE file, found by its chunks (a "LIST" or "fact" chunk before "data" is skipped):
// header receives the canonical 44-byte header of its format and true data size, and the result
// is data size x 1000 / average bytes per second (0 when that rate is 0). A file that is no
// readable WAVE file gives 0 and leaves header as it was.
std::uint32_t GetWaveDurationMs(const char* path, WaveFileHeader* header);

// An AVI, FLC or FLI file: header is zeroed, then its five blocks are filled by the movie access
// library. The result is scale x frame count x 1000 / rate of the main header (0 when the rate is
// 0, at most 0xFFFFFFFF). 0 and a zeroed header when the main header or the video format cannot
// be read.
std::uint32_t GetAviDurationMs(const char* path, VideoFileHeader* header);
