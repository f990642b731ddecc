// The parts of the movie access library by file kind (internal).
#pragma once

#include "platform/maker/brlavi.h"

namespace brlavi {

// WAV files.
bool WaveMainHeader(const char* path, WaveFileHeader* header);
bool WaveStreamInfo(const char* path, AudioStreamInfo* info);
bool WaveFormat(const char* path, PCMWAVEFORMAT* format);
LONG WaveRead(const char* path, LONG first, void* buffer, LONG bytes, LONG samples);

// Numbered image sequences and stills.
void* SequenceFrame(const char* path, LONG frame, const ImageSequenceHeader* sequence);

// The path of file n of a numbered sequence whose first file is `first`: its trailing number
// moved on by n, keeping its width when it has leading zeros. False when the name has no number.
bool NumberedFile(const std::string& first, LONG n, std::string* path);

}  // namespace brlavi

namespace brlavi {

// AVI files, through the AVI layer.
bool AviMainHeader(const char* path, VideoMainHeader* header);
bool AviVideoStreamInfo(const char* path, VideoStreamInfo* info);
bool AviAudioStreamInfo(const char* path, AudioStreamInfo* info);
bool AviVideoFormat(const char* path, BITMAPINFOHEADER* format);
bool AviAudioFormat(const char* path, PCMWAVEFORMAT* format);
void* AviFrame(const char* path, LONG frame);
LONG AviRead(const char* path, LONG first, void* buffer, LONG bytes, LONG samples);

// A packed bitmap of any depth as a new 24-bit one, locked; null on failure.
void* LockedDib24(const void* packedDib);

}  // namespace brlavi
