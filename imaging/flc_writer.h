// CFlcWriter: writes an FLC animation (8 bits per pixel, one 256-colour palette, each frame stored
// as its difference from the one before). Output goes through a window of the file held in
// memory, so the many small writes and the patched placeholders (sizes and counts written after
// what they count) touch the file only when the window moves. On closing, the first frame is read
// back and a ring frame (last picture back to the first) is appended, so players can loop.
//
// Frames are 8-bit packed DIBs (CPalDib blocks). Chunk types: 4 colour (256 levels), 7 word delta,
// 13 black, 15 byte run, 16 uncompressed copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/pal_dib.h"
#include "platform/win/files.h"
#include "platform/win/win_types.h"

constexpr WORD kFlcChunkColour256 = 4;
constexpr WORD kFlcChunkDelta = 7;
constexpr WORD kFlcChunkBlack = 13;
constexpr WORD kFlcChunkByteRun = 15;
constexpr WORD kFlcChunkCopy = 16;

constexpr DWORD kFlcDefaultWindow = 20000;
constexpr int kFlcHeaderBytes = 128;

class CFlcWriter {
 public:
  // `windowBytes`: the size of the output window (the format's writer uses 20000; any size writes
  // the same bytes).
  explicit CFlcWriter(DWORD windowBytes = kFlcDefaultWindow);
  ~CFlcWriter();
  CFlcWriter(const CFlcWriter&) = delete;
  CFlcWriter& operator=(const CFlcWriter&) = delete;

  // Creates the file at path (replacing one of that name) for frames of width x height shown
  // `speed` ms each. 0; -1 when the file cannot be created; -2 when memory runs out; -4 for a size
  // outside 1 to 32767.
  int Create(const std::string& path, int width, int height, DWORD speed);
  // One frame: a colour chunk when a palette (768 bytes, red, green, blue per entry) is given, then
  // the image (an 8-bit DIB block; 0 for none) in the chunk type. The result of the last chunk
  // attempted: 0 written, -1 nothing to write or an image that is not an 8-bit picture of the
  // animation's size (the chunk is dropped, the frame stays); 0 when none.
  int WriteFrame(HGLOBAL image, WORD chunkType, const BYTE* palette);
  // Reads the first frame back, appends the ring frame and completes the header; closes the file.
  // With firstFrame, the variable receives the re-read first frame (its colour table filled from
  // the palette), which the caller frees. 0, or -1 when a read or write failed since Create.
  int Close(HGLOBAL* firstFrame);

  // A read or write of the file failed, or a header field would overflow (more than 65535 frames,
  // a file past 4 GiB), since Create.
  bool Failed() const { return failed_ || file_.failed(); }
  WORD FramesWritten() const { return framesWritten_; }

  // The buffered file access (positions are file offsets).
  int WriteChunk(WORD type, HGLOBAL image, const BYTE* palette);
  int Write(const void* data, DWORD length);
  int Read(void* data, DWORD length);
  int WriteAt(DWORD position, const void* data, DWORD length);
  int WriteWord(WORD value);
  int WriteByte(BYTE value);
  // Relative move; with rewind, back to the start of the file.
  int Seek(long long offset, bool rewind = false);
  int SeekTo(DWORD position);
  int Flush();
  DWORD Position() const { return position_; }

 private:
  int EncodeColour(const BYTE* palette);
  int EncodeByteRun(HGLOBAL image);
  int EncodeDelta(HGLOBAL image);
  int EncodeCopy(HGLOBAL image);
  // The first frame and the palette of its colour chunk, read back from the file.
  int ReadFirstFrame(HGLOBAL* frame, BYTE* palette);
  void WriteHeaderField(int offset, DWORD value, int bytes);
  void FileWriteAt(DWORD position, const BYTE* data, DWORD length);
  DWORD FileReadAt(DWORD position, BYTE* data, DWORD length);
  void CopyToPrevious(HGLOBAL image);

  CFile file_;
  bool open_ = false;
  DWORD position_ = 0;
  DWORD dataEnd_ = 0;  // one past the last byte written
  BYTE header_[kFlcHeaderBytes] = {};
  WORD framesWritten_ = 0;
  BYTE palette_[768] = {};
  bool paletteWritten_ = false;
  HGLOBAL frameHandle_ = 0;
  CPalDib previous_;
  int width_ = 0;
  int height_ = 0;
  DWORD windowBytes_;
  std::vector<BYTE> buffer_;
  DWORD windowStart_ = 0;
  DWORD windowEnd_ = 0;
  bool failed_ = false;
};
