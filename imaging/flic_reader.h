// FLI and FLC animations read frame by frame into an 8-bit packed DIB.
//
// The reader is strictly sequential. To go back, a user seeks `file` to `header.frame1Offset`
// and reads forward again (and sets `framesRead` to match the frame it will hold).
//
// The frame image holds the animation's top line in its FIRST row of memory (upside down with
// respect to a bottom-up DIB): pixel (x, y) is at FlicRows(r) + (originY + y) * stride + originX + x.
//
// Every file is outside input: a frame whose chunks do not fit the frame, or whose counts,
// skips or line numbers reach outside the picture, is a bad frame (-4) and changes nothing in
// the image.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win/win_types.h"

constexpr WORD kFliFileType = 0xAF11;
constexpr WORD kFlcFileType = 0xAF12;
constexpr WORD kFlicFrameType = 0xF1FA;
constexpr std::size_t kFlicHeaderBytes = 128;
constexpr std::size_t kFlicFrameHeaderBytes = 16;
constexpr std::size_t kFlicChunkHeaderBytes = 6;

// Chunk types of a frame.
constexpr WORD kFlicColor256 = 4;   // 256-level colour packets
constexpr WORD kFlicDeltaFlc = 7;   // word-oriented delta
constexpr WORD kFlicColor64 = 11;   // 64-level colour packets
constexpr WORD kFlicDeltaFli = 12;  // byte-oriented line delta
constexpr WORD kFlicBlack = 13;     // whole picture colour 0
constexpr WORD kFlicByteRun = 15;   // run-length coded picture
constexpr WORD kFlicCopy = 16;      // uncompressed picture

// Result codes of the reader.
constexpr int kFlicUnspecified = -1;
constexpr int kFlicNoMemory = -2;
constexpr int kFlicNotFlic = -3;
constexpr int kFlicBadFrame = -4;
constexpr int kFlicNoDisplay = -7;
constexpr int kFlicNoKeyboard = -8;
constexpr int kFlicCanceled = -9;

// The text of a result code; "" for codes without one.
const char* FlicErrorText(int code);

// The 128-byte file header, as read (FlicOpen adjusts depth, speed and frame1Offset).
struct FlicHeader {
  DWORD size = 0;
  WORD type = 0;
  WORD frames = 0;
  WORD width = 0;
  WORD height = 0;
  WORD depth = 0;
  WORD flags = 0;
  DWORD speed = 0;  // FLC: ms per frame; FLI: 1/70 s in the file, ms after FlicOpen
  WORD reserved1 = 0;
  DWORD created = 0;
  DWORD creator = 0;
  DWORD updated = 0;
  DWORD updater = 0;
  WORD aspectX = 0;
  WORD aspectY = 0;
  BYTE reserved2[38] = {};
  DWORD frame1Offset = 0;
  DWORD frame2Offset = 0;
  BYTE reserved3[40] = {};
};

// The header from its 128 file bytes, and back.
FlicHeader DecodeFlicHeader(const BYTE* bytes);
void EncodeFlicHeader(const FlicHeader& header, BYTE* bytes);

struct FlicReader {
  FlicReader() = default;
  FlicReader(const FlicReader&) = delete;
  FlicReader& operator=(const FlicReader&) = delete;
  ~FlicReader();

  FlicHeader header;
  HFILE file = HFILE_ERROR;
  WORD framesRead = 0;  // frames read since FlicOpen (bad frames too); users may reset it
  std::string path;     // the reader's own copy of the opened path
  WORD originX = 0;     // added to every x a decoder writes
  WORD originY = 0;     // added to every line number a decoder writes
  BYTE* image = nullptr;     // locked packed DIB: BITMAPINFOHEADER, 256 RGBQUAD, rows
  HGLOBAL imageHandle = 0;   // its block
};

// Bytes per row of the frame image (rows padded to 4 bytes).
DWORD FlicStride(const FlicReader* reader);
BITMAPINFOHEADER* FlicInfo(const FlicReader* reader);
RGBQUAD* FlicColors(const FlicReader* reader);
BYTE* FlicRows(const FlicReader* reader);

// Opens path into the reader and makes the frame image. 0; -1 the file cannot be opened (the
// reader holds nothing); -2 no memory for the image (the reader holds nothing); -3 not an FLI or
// FLC file (the file stays open until FlicClose). A reader that holds a file is closed first.
int FlicOpen(FlicReader* reader, const char* path);
// Decodes the next frame into the image. 0 decoded (or an empty frame); -1 the next record is
// not a frame; -2 no memory for the frame (it is skipped); -4 a bad frame (image unchanged).
int FlicReadFrame(FlicReader* reader);
// Reads the first n + 1 frames (n is cut to the header's frame count - 1), checking for the
// escape key before each. 0 when stopped by the key, else the last frame's result (the first
// negative one ends the loop); -1 when no frame was attempted.
int FlicSkipFrames(FlicReader* reader, LONG n);
// Reads one frame, dropping the result.
void FlicNextFrame(FlicReader* reader);
// The frame image as a new movable block holding a bottom-up packed DIB (the header and 256
// colours, then the rows last line first); 0 without an image or memory.
HGLOBAL FlicFrameBlock(const FlicReader* reader);
// Releases the image and closes the file; nothing on a reader that holds neither.
void FlicClose(FlicReader* reader);

// The escape-key check of FlicSkipFrames: true when an ESC key-down was pending (the check takes
// that one message off the queue and dispatches it); it leaves every other message queued. The
// framework installs it; without one the check never stops a read.
using FlicCancelCheck = bool (*)();
void SetFlicCancelCheck(FlicCancelCheck check);
