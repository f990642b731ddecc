// The AVI writer: AVI 1.0 with an idx1 index, streamed to a temporary file in the target's
// folder and put in place when complete. A file that grows past the segment limit (1 GiB)
// continues in AVIX segments with OpenDML indexes (the space for them is reserved as JUNK in
// every file, so that a plain file stays plain). Internal to the AVI layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vfw/avi_layout.h"

namespace avi {

class OutFile;

struct WriterStream {
  AVISTREAMINFO info;
  std::vector<BYTE> format;
  DWORD chunkId = 0;
  std::vector<IndexEntry> index;  // every chunk written, in order
  std::vector<std::uint32_t> segmentOf;  // the RIFF segment of each chunk
  std::uint64_t length = 0;       // samples written (with the empty ones)
  std::uint64_t totalBytes = 0;
  std::uint32_t maxChunk = 0;

  bool IsByteStream() const { return info.fccType != streamtypeVIDEO && info.dwSampleSize > 0; }
};

class Writer {
 public:
  Writer();
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Starts a new file that will replace target when Finish succeeds.
  LONG Open(const std::string& target);
  // A new stream; its number in *number. Streams cannot be added once samples are written.
  LONG AddStream(const AVISTREAMINFO& info, int* number);
  LONG SetFormat(int stream, const void* format, LONG size);
  // Writes samples at start: gaps after the stream's end become empty samples; a position before
  // the end appends at the end.
  LONG Write(int stream, LONG start, LONG samples, const void* data, LONG bytes, DWORD flags,
             LONG* samplesWritten, LONG* bytesWritten);
  // Marks the file as interleaved with audio leading by initialFrames video frames.
  void SetInterleaved(DWORD initialFrames);
  // Completes the file and puts it in place; afterwards the writer is closed.
  LONG Finish();
  // Deletes the temporary file; the target is left as it was.
  void Abandon();

  bool IsOpen() const { return out_ != nullptr; }
  const std::vector<WriterStream>& streams() const { return streams_; }
  AVIMAINHEADER MainHeader() const;
  AVISTREAMHEADER StreamHeader(int stream) const;
  DWORD MaxBytesPerSecond() const;

 private:
  LONG Start();
  LONG WriteChunk(int stream, const void* data, std::uint32_t size, DWORD flags);
  LONG EndSegment(bool last);
  LONG BeginSegment();
  std::vector<BYTE> BuildHeader() const;
  std::size_t HeaderBytes() const;

  std::unique_ptr<OutFile> out_;
  std::string target_;
  std::string tempPath_;
  std::vector<WriterStream> streams_;
  bool started_ = false;
  bool failed_ = false;
  bool interleaved_ = false;
  DWORD initialFrames_ = 0;
  std::size_t headerBytes_ = 0;
  // The current RIFF segment.
  std::uint32_t segment_ = 0;
  std::uint64_t riffPos_ = 0;
  std::uint64_t moviPos_ = 0;  // of "LIST"
  std::size_t segmentChunks_ = 0;
  // Per segment and stream: the position and size of its ix chunk and the samples it covers.
  struct SegmentIndex {
    std::uint64_t pos = 0;
    std::uint32_t size = 0;
    std::uint32_t duration = 0;
  };
  std::vector<std::vector<SegmentIndex>> segmentIndexes_;  // [stream][segment]
  std::uint32_t firstSegmentVideoFrames_ = 0;
};

// The largest number of RIFF segments a written file can have.
constexpr std::uint32_t kMaxSegments = 256;
std::uint64_t RiffSegmentLimit();

}  // namespace avi
