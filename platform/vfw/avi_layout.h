// What the AVI reader finds in a file and the writer puts into one: the headers as stored, each
// stream's format, name and sample index. Internal to the AVI layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vfw/avifile.h"

namespace avi {

// One stored sample (a chunk): where its data start, how many bytes, its flags (AVIIF_KEYFRAME).
struct IndexEntry {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
};

struct StreamLayout {
  AVISTREAMHEADER header;
  std::vector<BYTE> headerBytes;  // the strh chunk's data
  std::vector<BYTE> format;       // the strf chunk's data
  std::string name;               // strn
  std::vector<IndexEntry> index;
  // Streams with a sample size (audio): the byte position in the stream where each chunk starts.
  std::vector<std::uint64_t> chunkStart;
  std::uint64_t totalBytes = 0;

  bool IsVideo() const { return header.fccType == streamtypeVIDEO; }
  // True when samples are counted in bytes of sampleSize across chunks (audio and the like).
  bool IsByteStream() const { return !IsVideo() && header.dwSampleSize > 0; }
  // The number of samples that can be read.
  std::uint64_t Length() const {
    return IsByteStream() ? totalBytes / header.dwSampleSize : index.size();
  }
  // Fills chunkStart and totalBytes from the index.
  void ComputeByteStarts();
};

struct FileLayout {
  AVIMAINHEADER main;
  std::vector<BYTE> mainBytes;  // the avih chunk's data
  std::vector<StreamLayout> streams;
  bool openDml = false;
  std::uint32_t dmlTotalFrames = 0;
};

// Reads the structure of an AVI file; AVIERR_OK or the reason it cannot be used.
LONG ReadLayout(int fd, std::uint64_t fileSize, FileLayout& out);

// Reads the main header or a stream header from chunk bytes (shorter chunks leave zeros).
AVIMAINHEADER ParseMainHeader(const std::vector<BYTE>& bytes);
AVISTREAMHEADER ParseStreamHeader(const std::vector<BYTE>& bytes);
void WriteMainHeader(std::vector<BYTE>& out, const AVIMAINHEADER& h);
void WriteStreamHeader(std::vector<BYTE>& out, const AVISTREAMHEADER& h);

// Codecs whose every frame stands alone (a file without an index marks all their frames key).
bool IsIntraOnlyCode(DWORD compression);

// Reads exactly n bytes at offset; false on a short read or an error.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t n);

constexpr std::uint32_t kMaxStreams = 100;

}  // namespace avi
