// The maker's movie access library: the header blocks of an AVI, FLC or FLI file (the five parts
// of a VideoFileHeader), its video frames as packed 24-bit bitmaps, the frames of a numbered image
// sequence, and the PCM samples of the audio of a WAV or AVI file.
//
// Files are chosen by extension, without regard to case: ".avi" through the AVI layer, ".flc" and
// ".fli" through the FLIC reader, ".wav" by walking its RIFF chunks, the still-image extensions
// through the imaging library. Every header reader fills its whole block: each byte is the file's
// own value or zero. A reader that cannot read its part of the file leaves the block zeroed and
// returns 0; success is 1.
#pragma once

#include <string>

#include "platform/maker/media_headers.h"
#include "platform/win/win_types.h"

// The main header: streams, size, and the video stream's scale, rate and frame count (the field
// option is 0). For a ".wav" file the block receives instead, in its first 44 bytes, the
// canonical WaveFileHeader of the file (see ReadWaveFile), and zeros after it.
int BRL_AVIMAINHEADER(const char* path, VideoMainHeader* header);
// The same for a WAV file into a WaveFileHeader.
int BRL_AVIMAINHEADER(const char* path, WaveFileHeader* header);
// The first video stream's information (FLC/FLI: "vids", handler 0, the animation's timing).
int BRL_AVIVIDEOSTREAMINFO(const char* path, VideoStreamInfo* info);
// The first audio stream's information: hasAudio 1 and the audio's span in ms. A file without
// audio (every FLC and FLI) gives a zeroed block and 0.
int BRL_AVIAUDIOSTREAMINFO(const char* path, AudioStreamInfo* info);
// The first video stream's bitmap information (FLC/FLI: 8 bits, 256 colours). 0 when the file
// has no readable video stream.
int BRL_AVIVIDEOSTREAMFORMAT(const char* path, BITMAPINFOHEADER* format);
// The first 16 bytes of the audio format of an AVI or WAV file (any format tag: the caller checks
// for PCM). A file without audio gives a zeroed block (bits 0) and 0.
int BRL_AVIAUDIOSTREAMFORMAT(const char* path, PCMWAVEFORMAT* format);

// Frame `frame` (from 0) as a packed 24-bit bitmap (header, bottom-up rows padded to 4 bytes) in
// a new global block, returned locked; the caller unlocks and frees it (GlobalHandle of the
// pointer). For an image sequence, `sequence` points to the sequence's header pointer and path
// names its first file: frame n is file n (field modes 3 and 4: files 2n and 2n + 1 woven into one
// frame of twice their height); a frame beyond the sequence gives its last. A still image without
// a sequence header gives the picture itself. Null on failure (an AVI or FLIC frame beyond the
// file's end included).
void* BRL_AVIVIDEOREADFRAME(const char* path, LONG frame, ImageSequenceHeader** sequence);

// Up to `samples` samples of the audio of a WAV or AVI file from sample `first` on, in the
// stream's own format, into buffer (at most `bytes` bytes). Returns the bytes stored (0 at or
// past the end of the audio), or -1 when the file's audio cannot be read.
LONG BRL_AVIAUDIOREADFRAME(const char* path, LONG first, void* buffer, LONG bytes, LONG samples);

// A WAV file found by its chunks: the "fmt " chunk wherever it lies, and the "data" chunk (its
// size cut to the bytes the file holds). Chunks of other kinds ("LIST", "fact", ...) are skipped.
struct WaveFileInfo {
  PCMWAVEFORMAT format;
  DWORD dataOffset = 0;  // file offset of the first sample
  DWORD dataSize = 0;
};
bool ReadWaveFile(const std::string& path, WaveFileInfo* info);
// The canonical 44-byte header that describes a WAV file's true format and data size (RIFF size
// = data size + 36).
WaveFileHeader CanonicalHeaderOf(const WaveFileInfo& info);
