// The objects behind the AVIFile handles, for the frame getter and the save. Internal to the AVI
// layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vfw/avi_layout.h"
#include "platform/vfw/avi_writer.h"

class AviStream;

class AviFile {
 public:
  ULONG refs = 1;
  std::string path;
  // A file being read: its descriptor and what the reader found.
  int fd = -1;
  avi::FileLayout layout;
  // A file being written.
  std::unique_ptr<avi::Writer> writer;
  std::vector<std::unique_ptr<AviStream>> streams;

  bool writing() const { return writer != nullptr; }
  ~AviFile();
};

class AviStream {
 public:
  AviFile* file = nullptr;
  int number = 0;
  ULONG refs = 0;

  // The stream of a file being read, or null for a stream being written.
  const avi::StreamLayout* layout() const {
    return file->writing() ? nullptr : &file->layout.streams[static_cast<std::size_t>(number)];
  }
};

namespace avi {
bool IsLiveStream(PAVISTREAM stream);
// Reads the stored bytes of index entry k of a live stream being read. It touches no table of
// live handles, so a frame getter's read ahead may call it on its own thread.
LONG ReadEntry(const AviStream& stream, std::size_t k, std::vector<BYTE>& out);
// Waits for the read aheads of the frame getters on a stream (before it is closed).
void SettleReadAheads(PAVISTREAM stream);
// The index entry of sample pos (counted from the stream's start), or -1.
long long EntryOfSample(PAVISTREAM stream, LONG pos);
}  // namespace avi
