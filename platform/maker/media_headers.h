// The media header blocks that a clip keeps of its source file. Timeline and gallery files store
// them byte for byte, so their layouts are file formats: plain fixed-width records with checked
// sizes and offsets, read and written field by field (little-endian) by the helpers below.
//
//   VideoFileHeader (428)   AVI, FLC and FLI sources: five blocks filled by the AVI/FLIC readers
//   WaveFileHeader (44)     WAV sources: the canonical RIFF WAVE header
//   ImageSequenceHeader (46) numbered image sequences
//   ImageFileHeader (40)    still images and everything else: a BITMAPINFOHEADER
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "platform/win/bytes.h"
#include "platform/win/win_types.h"

// A rectangle of four 16-bit values, as the stream information blocks keep their frame.
struct SmallRect {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
};
static_assert(sizeof(SmallRect) == 8);

// Block 1 (offset 0): what the file says about the movie as a whole.
struct VideoMainHeader {
  DWORD maxBytesPerSec = 0;
  DWORD flags = 0;
  DWORD caps = 0;
  DWORD streams = 0;          // number of streams in the file
  DWORD suggestedBufferSize = 0;
  DWORD width = 0;
  DWORD height = 0;
  DWORD scale = 0;            // a frame lasts scale / rate seconds
  DWORD rate = 0;
  DWORD length = 0;           // frame count
  DWORD fieldOption = 0;      // field handling of the clip (0 when the file is read)
  char fileType[64] = {};     // "AVI", "FLC" or "FLI", zero-filled
};
static_assert(sizeof(VideoMainHeader) == 108);
static_assert(offsetof(VideoMainHeader, streams) == 12);
static_assert(offsetof(VideoMainHeader, scale) == 28);
static_assert(offsetof(VideoMainHeader, rate) == 32);
static_assert(offsetof(VideoMainHeader, length) == 36);
static_assert(offsetof(VideoMainHeader, fieldOption) == 40);

// Block 2 (offset 108): the video stream.
struct VideoStreamInfo {
  DWORD type = 0;             // "vids"
  DWORD handler = 0;          // compressor four-character code, bytes in memory order
  DWORD flags = 0;
  DWORD caps = 0;
  WORD priority = 0;
  WORD language = 0;
  DWORD scale = 0;            // a frame lasts scale / rate seconds
  DWORD rate = 0;
  DWORD start = 0;
  DWORD length = 0;           // frames
  DWORD initialFrames = 0;
  DWORD suggestedBufferSize = 0;
  DWORD quality = 0;
  DWORD sampleSize = 0;
  SmallRect frame;
  DWORD editCount = 0;
  DWORD formatChangeCount = 0;
  char name[64] = {};
};
static_assert(sizeof(VideoStreamInfo) == 132);
static_assert(offsetof(VideoStreamInfo, handler) == 4);
static_assert(offsetof(VideoStreamInfo, scale) == 20);
static_assert(offsetof(VideoStreamInfo, rate) == 24);
static_assert(offsetof(VideoStreamInfo, length) == 32);

// Block 3 (offset 240): the audio stream. Zero throughout when the file has no audio.
struct AudioStreamInfo {
  DWORD type = 0;             // "auds"
  DWORD handler = 0;
  DWORD flags = 0;
  DWORD caps = 0;
  WORD hasAudio = 0;          // 1 when the file has an audio stream with a readable format
  WORD reserved = 0;
  DWORD spanStartMs = 0;      // the audio's time span in the source: 0 ...
  DWORD spanEndMs = 0;        // ... to the audio's duration in ms
  DWORD start = 0;            // first sample
  DWORD length = 0;           // samples
  DWORD initialFrames = 0;
  DWORD suggestedBufferSize = 0;
  DWORD quality = 0;
  DWORD sampleSize = 0;       // bytes of one sample of all channels
  DWORD samplesPerSec = 0;
  DWORD scale = 0;            // the stream's own time base: a sample lasts scale / rate seconds
  DWORD rate = 0;
  DWORD formatChangeCount = 0;
  char name[64] = {};
};
static_assert(sizeof(AudioStreamInfo) == 132);
static_assert(offsetof(AudioStreamInfo, hasAudio) == 16);
static_assert(offsetof(AudioStreamInfo, spanStartMs) == 20);
static_assert(offsetof(AudioStreamInfo, spanEndMs) == 24);

// The whole 428-byte header of an AVI, FLC or FLI source.
struct VideoFileHeader {
  VideoMainHeader main;            // 0
  VideoStreamInfo video;           // 108
  AudioStreamInfo audio;           // 240
  BITMAPINFOHEADER videoFormat;    // 372
  PCMWAVEFORMAT audioFormat;       // 412; wBitsPerSample 0 means no audio
};
static_assert(sizeof(VideoFileHeader) == 428);
static_assert(offsetof(VideoFileHeader, main) == 0);
static_assert(offsetof(VideoFileHeader, video) == 108);
static_assert(offsetof(VideoFileHeader, audio) == 240);
static_assert(offsetof(VideoFileHeader, videoFormat) == 372);
static_assert(offsetof(VideoFileHeader, audioFormat) == 412);
static_assert(offsetof(VideoFileHeader, main) + offsetof(VideoMainHeader, streams) == 12);
static_assert(offsetof(VideoFileHeader, video) + offsetof(VideoStreamInfo, handler) == 112);
static_assert(offsetof(VideoFileHeader, video) + offsetof(VideoStreamInfo, scale) == 128);
static_assert(offsetof(VideoFileHeader, video) + offsetof(VideoStreamInfo, rate) == 132);
static_assert(offsetof(VideoFileHeader, video) + offsetof(VideoStreamInfo, length) == 140);
static_assert(offsetof(VideoFileHeader, audio) + offsetof(AudioStreamInfo, hasAudio) == 256);
static_assert(offsetof(VideoFileHeader, audio) + offsetof(AudioStreamInfo, spanStartMs) == 260);
static_assert(offsetof(VideoFileHeader, audio) + offsetof(AudioStreamInfo, spanEndMs) == 264);
static_assert(offsetof(VideoFileHeader, videoFormat) + offsetof(BITMAPINFOHEADER, biWidth) == 376);
static_assert(offsetof(VideoFileHeader, videoFormat) + offsetof(BITMAPINFOHEADER, biHeight) == 380);
static_assert(offsetof(VideoFileHeader, videoFormat) + offsetof(BITMAPINFOHEADER, biBitCount) == 386);
static_assert(offsetof(VideoFileHeader, audioFormat) + offsetof(PCMWAVEFORMAT, wFormatTag) == 412);
static_assert(offsetof(VideoFileHeader, audioFormat) + offsetof(PCMWAVEFORMAT, nChannels) == 414);
static_assert(offsetof(VideoFileHeader, audioFormat) + offsetof(PCMWAVEFORMAT, nSamplesPerSec) == 416);
static_assert(offsetof(VideoFileHeader, audioFormat) + offsetof(PCMWAVEFORMAT, wBitsPerSample) == 426);

// The 44-byte header of a WAV source (RIFF size at 4, format at 20, data size at 40).
using WaveFileHeader = CanonicalWaveHeader;
static_assert(sizeof(WaveFileHeader) == 44);
static_assert(offsetof(WaveFileHeader, riffSize) == 4);
static_assert(offsetof(WaveFileHeader, format) == 20);
static_assert(offsetof(WaveFileHeader, format) + offsetof(PCMWAVEFORMAT, nAvgBytesPerSec) == 28);
static_assert(offsetof(WaveFileHeader, format) + offsetof(PCMWAVEFORMAT, wBitsPerSample) == 34);
static_assert(offsetof(WaveFileHeader, dataSize) == 40);

// The 40-byte header of a still image: its bitmap information.
using ImageFileHeader = BITMAPINFOHEADER;

// The 46-byte header of a numbered image sequence. The bitmap information sits at offset 6, so
// the record is packed; copy bitmapInfo out by value (SequenceBitmapInfo) rather than taking its
// address.
#pragma pack(push, 1)
struct ImageSequenceHeader {
  WORD fieldMode = 0;         // 0 no fields, 1 and 2 interlaced (order A, B), 3 and 4 one field per file
  WORD frameCount = 0;
  WORD framesPerSecond = 0;
  BITMAPINFOHEADER bitmapInfo;  // of the first file; height and image size halved in modes 3 and 4
};
#pragma pack(pop)
static_assert(sizeof(ImageSequenceHeader) == 46);
static_assert(offsetof(ImageSequenceHeader, frameCount) == 2);
static_assert(offsetof(ImageSequenceHeader, framesPerSecond) == 4);
static_assert(offsetof(ImageSequenceHeader, bitmapInfo) == 6);

inline BITMAPINFOHEADER SequenceBitmapInfo(const ImageSequenceHeader& h) { return h.bitmapInfo; }
inline void SetSequenceBitmapInfo(ImageSequenceHeader* h, const BITMAPINFOHEADER& bi) { h->bitmapInfo = bi; }

constexpr std::size_t kVideoFileHeaderBytes = sizeof(VideoFileHeader);
constexpr std::size_t kWaveFileHeaderBytes = sizeof(WaveFileHeader);
constexpr std::size_t kImageSequenceHeaderBytes = sizeof(ImageSequenceHeader);
constexpr std::size_t kImageFileHeaderBytes = sizeof(ImageFileHeader);

// Field-by-field little-endian (de)serialisation. A Read fails (false, the record set to zero)
// when the reader runs out of bytes; it consumes exactly the record's size otherwise.
void WriteMediaHeader(ByteWriter& w, const VideoFileHeader& h);
void WriteMediaHeader(ByteWriter& w, const WaveFileHeader& h);
void WriteMediaHeader(ByteWriter& w, const ImageSequenceHeader& h);
void WriteMediaHeader(ByteWriter& w, const BITMAPINFOHEADER& h);
bool ReadMediaHeader(ByteReader& r, VideoFileHeader* h);
bool ReadMediaHeader(ByteReader& r, WaveFileHeader* h);
bool ReadMediaHeader(ByteReader& r, ImageSequenceHeader* h);
bool ReadMediaHeader(ByteReader& r, BITMAPINFOHEADER* h);

// The pieces, for code that fills or stores one block alone.
void WriteVideoMainHeader(ByteWriter& w, const VideoMainHeader& h);
void WriteVideoStreamInfo(ByteWriter& w, const VideoStreamInfo& h);
void WriteAudioStreamInfo(ByteWriter& w, const AudioStreamInfo& h);
void WritePcmWaveFormat(ByteWriter& w, const PCMWAVEFORMAT& f);
void WriteBitmapInfoHeader(ByteWriter& w, const BITMAPINFOHEADER& h);
void ReadVideoMainHeader(ByteReader& r, VideoMainHeader* h);
void ReadVideoStreamInfo(ByteReader& r, VideoStreamInfo* h);
void ReadAudioStreamInfo(ByteReader& r, AudioStreamInfo* h);
void ReadPcmWaveFormat(ByteReader& r, PCMWAVEFORMAT* f);
void ReadBitmapInfoHeader(ByteReader& r, BITMAPINFOHEADER* h);

// The stored bytes of a record, and a record from exactly that many bytes (any other size fails
// and zeroes the record).
template <typename Header>
std::array<std::uint8_t, sizeof(Header)> MediaHeaderBytes(const Header& h) {
  ByteWriter w;
  WriteMediaHeader(w, h);
  std::array<std::uint8_t, sizeof(Header)> out{};
  std::memcpy(out.data(), w.data().data(), out.size());
  return out;
}
template <typename Header>
bool MediaHeaderFromBytes(const void* bytes, std::size_t size, Header* h) {
  if (size != sizeof(Header)) {
    *h = Header{};
    return false;
  }
  ByteReader r(bytes, size);
  return ReadMediaHeader(r, h);
}
