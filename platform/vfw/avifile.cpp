// The AVIFile calls over the AVI reader and writer.

#include "platform/vfw/avifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/vfw/avi_internal.h"
#include "platform/win/paths.h"

namespace {

// Handles are checked by looking their address up here, so a stale or foreign pointer can be
// rejected without reading through it.
std::unordered_set<const AviFile*>& LiveFileSet() {
  static std::unordered_set<const AviFile*> s;
  return s;
}
// Holds streams that have a reference, not every stream that a file owns.
std::unordered_set<const AviStream*>& LiveStreamSet() {
  static std::unordered_set<const AviStream*> s;
  return s;
}

bool IsLiveFile(PAVIFILE f) { return f != nullptr && LiveFileSet().count(f) > 0; }

const char* kFileType = "AVI file";

// Copies the smaller of the two sizes, so a caller with a shorter structure gets its leading part.
// The count is not reported back.
void CopyOut(void* dst, LONG size, const void* src, std::size_t srcSize) {
  if (dst == nullptr || size <= 0) return;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), srcSize);
  std::memcpy(dst, src, n);
}

// Uses just the file and number, which lets callers pass a temporary AviStream that was never
// registered.
AVISTREAMINFO InfoOf(const AviStream& s) {
  AVISTREAMINFO info;
  if (s.file->writing()) {
    const avi::WriterStream& w = s.file->writer->streams()[static_cast<std::size_t>(s.number)];
    info = w.info;
    // Lengths are 64-bit inside but LONG in this interface, so they stop at 0x7FFFFFFF.
    info.dwLength = static_cast<DWORD>(std::min<std::uint64_t>(w.length, 0x7FFFFFFF));
    return info;
  }
  const avi::StreamLayout& l = *s.layout();
  const AVISTREAMHEADER& h = l.header;
  info.fccType = h.fccType;
  info.fccHandler = h.fccHandler;
  info.dwFlags = h.dwFlags;
  info.wPriority = h.wPriority;
  info.wLanguage = h.wLanguage;
  info.dwScale = h.dwScale;
  info.dwRate = h.dwRate;
  info.dwStart = h.dwStart;
  info.dwLength = static_cast<DWORD>(std::min<std::uint64_t>(l.Length(), 0x7FFFFFFF));
  info.dwInitialFrames = h.dwInitialFrames;
  info.dwSuggestedBufferSize = h.dwSuggestedBufferSize;
  info.dwQuality = h.dwQuality;
  info.dwSampleSize = h.dwSampleSize;
  info.rcFrame = RECT{h.rcFrame.left, h.rcFrame.top, h.rcFrame.right, h.rcFrame.bottom};
  std::strncpy(info.szName, l.name.c_str(), sizeof info.szName - 1);
  return info;
}

LONG StartOf(const AviStream& s) {
  if (s.file->writing()) return static_cast<LONG>(s.file->writer->streams()[static_cast<std::size_t>(s.number)].info.dwStart);
  // Dropping the top bit keeps the start from turning negative as a LONG: 0x80000005 gives 5.
  return static_cast<LONG>(s.layout()->header.dwStart & 0x7FFFFFFF);
}

LONG LengthOf(const AviStream& s) {
  if (s.file->writing()) {
    return static_cast<LONG>(std::min<std::uint64_t>(s.file->writer->streams()[static_cast<std::size_t>(s.number)].length, 0x7FFFFFFF));
  }
  return static_cast<LONG>(std::min<std::uint64_t>(s.layout()->Length(), 0x7FFFFFFF));
}

// One entry per chunk, in both modes. Entry k is sample k in frame streams; in byte streams a
// chunk can hold many samples.
const std::vector<avi::IndexEntry>& IndexOf(const AviStream& s) {
  if (s.file->writing()) return s.file->writer->streams()[static_cast<std::size_t>(s.number)].index;
  return s.layout()->index;
}

void RateOf(const AviStream& s, DWORD& rate, DWORD& scale) {
  if (s.file->writing()) {
    const AVISTREAMINFO& i = s.file->writer->streams()[static_cast<std::size_t>(s.number)].info;
    rate = i.dwRate;
    scale = i.dwScale;
  } else {
    rate = s.layout()->header.dwRate;
    scale = s.layout()->header.dwScale;
  }
}

// The first reference to a stream takes one on its file, and later ones do not. The file therefore
// stays open while one of its streams is in use, even after the caller releases the file handle.
PAVISTREAM TakeStream(AviFile* file, int number) {
  AviStream* s = file->streams[static_cast<std::size_t>(number)].get();
  if (s->refs++ == 0) {
    LiveStreamSet().insert(s);
    ++file->refs;
  }
  return s;
}

}  // namespace

AviFile::~AviFile() {
  // Covers files opened for reading; when writing, the descriptor belongs to the Writer.
  if (fd >= 0) ::close(fd);
}

namespace avi {

bool IsLiveStream(PAVISTREAM stream) { return stream != nullptr && LiveStreamSet().count(stream) > 0; }

long long EntryOfSample(PAVISTREAM stream, LONG pos) {
  if (!IsLiveStream(stream)) return -1;
  // Subtracted in 64 bits so that extreme positions cannot overflow. With a start of 10, position
  // 12 is entry 2.
  const long long k = static_cast<long long>(pos) - StartOf(*stream);
  const auto& index = IndexOf(*stream);
  if (k < 0 || static_cast<std::size_t>(k) >= index.size()) return -1;
  return k;
}

// Loads one whole chunk, whatever number of samples it holds. An empty chunk succeeds with an
// empty vector.
LONG ReadEntry(const AviStream& stream, std::size_t k, std::vector<BYTE>& out) {
  if (stream.file->writing()) return AVIERR_BADHANDLE;
  const avi::StreamLayout& l = *stream.layout();
  if (k >= l.index.size()) return AVIERR_NODATA;
  const avi::IndexEntry& e = l.index[k];
  out.resize(e.size);
  if (e.size > 0 && !avi::ReadAt(stream.file->fd, e.offset, out.data(), e.size)) return AVIERR_FILEREAD;
  return AVIERR_OK;
}

}  // namespace avi

// There is nothing to set up or tear down; the handle sets are created at first use.
void AVIFileInit() {}
void AVIFileExit() {}

// The handle is registered and handed out as the last step. Until then the unique_ptr owns
// everything, so an early return closes the descriptor or, through the Writer, deletes the
// temporary file.
LONG AVIFileOpen(PAVIFILE* file, const char* path, UINT mode, const void* handler) {
  if (file == nullptr) return AVIERR_BADPARAM;
  *file = nullptr;
  if (path == nullptr || path[0] == '\0' || handler != nullptr) return AVIERR_BADPARAM;
  auto f = std::make_unique<AviFile>();
  f->path = ResolvePath(path);
  if (mode & OF_CREATE) {
    f->writer = std::make_unique<avi::Writer>();
    const LONG rc = f->writer->Open(f->path);
    if (rc != AVIERR_OK) return rc;
  } else {
    f->fd = ::open(f->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f->fd < 0) return AVIERR_FILEOPEN;
    struct stat st {};
    // Pipes, devices and directories are refused, as the layout reader needs a known size.
    if (::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) return AVIERR_FILEOPEN;
    const LONG rc = avi::ReadLayout(f->fd, static_cast<std::uint64_t>(st.st_size), f->layout);
    if (rc != AVIERR_OK) return rc;
    for (std::size_t i = 0; i < f->layout.streams.size(); ++i) {
      auto s = std::make_unique<AviStream>();
      // A plain back pointer is enough, since the file owns its streams and outlives them.
      s->file = f.get();
      s->number = static_cast<int>(i);
      f->streams.push_back(std::move(s));
    }
  }
  LiveFileSet().insert(f.get());
  *file = f.release();
  return AVIERR_OK;
}

ULONG AVIFileAddRef(PAVIFILE file) {
  if (!IsLiveFile(file)) return 0;
  return ++file->refs;
}

// The last release completes a written file, so the target appears at this point and not before.
ULONG AVIFileRelease(PAVIFILE file) {
  if (!IsLiveFile(file)) return 0;
  if (--file->refs > 0) return file->refs;
  // Unregistered first, so the handle is already invalid during the rest of the teardown.
  // Read-aheads are settled before the delete because it frees the streams and closes the
  // descriptor.
  LiveFileSet().erase(file);
  if (file->writing()) file->writer->Finish();
  for (const auto& stream : file->streams) avi::SettleReadAheads(stream.get());
  delete file;
  return 0;
}

LONG AVIFileInfo(PAVIFILE file, AVIFILEINFO* info, LONG size) {
  if (!IsLiveFile(file)) return AVIERR_BADHANDLE;
  if (info == nullptr || size < 0) return AVIERR_BADPARAM;
  AVIFILEINFO fi;
  AVIMAINHEADER h;
  // For a file being written, these are the values so far, so they change as samples arrive.
  AVIFileReadMainHeader(file, &h);
  fi.dwMaxBytesPerSec = h.dwMaxBytesPerSec;
  fi.dwFlags = h.dwFlags;
  fi.dwCaps = AVIFILECAPS_CANREAD | (file->writing() ? AVIFILECAPS_CANWRITE : 0);
  fi.dwStreams = static_cast<DWORD>(file->writing() ? file->writer->streams().size() : file->layout.streams.size());
  fi.dwSuggestedBufferSize = h.dwSuggestedBufferSize;
  fi.dwWidth = h.dwWidth;
  fi.dwHeight = h.dwHeight;
  for (std::size_t i = 0; i < file->streams.size(); ++i) {
    // A throwaway stream lets InfoOf do the lookup without changing reference counts.
    AviStream probe;
    probe.file = file;
    probe.number = static_cast<int>(i);
    const AVISTREAMINFO si = InfoOf(probe);
    // Rate, scale and length describe the first video stream.
    if (si.fccType == streamtypeVIDEO) {
      fi.dwScale = si.dwScale;
      fi.dwRate = si.dwRate;
      fi.dwLength = si.dwLength;
      break;
    }
  }
  std::strncpy(fi.szFileType, kFileType, sizeof fi.szFileType - 1);
  CopyOut(info, size, &fi, sizeof fi);
  return AVIERR_OK;
}

// Here n counts among the streams of the wanted type, and type 0 matches all. With video, audio,
// audio, asking for audio number 1 returns the third stream.
LONG AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD fccType, LONG n) {
  if (stream == nullptr) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!IsLiveFile(file)) return AVIERR_BADHANDLE;
  if (n < 0) return AVIERR_NODATA;
  for (std::size_t i = 0; i < file->streams.size(); ++i) {
    AviStream probe;
    probe.file = file;
    probe.number = static_cast<int>(i);
    if (fccType != 0 && InfoOf(probe).fccType != fccType) continue;
    // Reached for matching streams alone, so the others do not use up n.
    if (n-- == 0) {
      *stream = TakeStream(file, static_cast<int>(i));
      return AVIERR_OK;
    }
  }
  return AVIERR_NODATA;
}

LONG AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFO* info) {
  if (stream == nullptr) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!IsLiveFile(file)) return AVIERR_BADHANDLE;
  if (!file->writing()) return AVIERR_READONLY;
  if (info == nullptr) return AVIERR_BADPARAM;
  int number = 0;
  // The writer's list and file->streams grow together and share their numbering. Adding to the
  // writer first means a refusal leaves both unchanged.
  const LONG rc = file->writer->AddStream(*info, &number);
  if (rc != AVIERR_OK) return rc;
  auto s = std::make_unique<AviStream>();
  s->file = file;
  s->number = number;
  file->streams.push_back(std::move(s));
  *stream = TakeStream(file, number);
  return AVIERR_OK;
}

LONG AVIFileReadMainHeader(PAVIFILE file, AVIMAINHEADER* header) {
  if (!IsLiveFile(file)) return AVIERR_BADHANDLE;
  if (header == nullptr) return AVIERR_BADPARAM;
  *header = file->writing() ? file->writer->MainHeader() : file->layout.main;
  return AVIERR_OK;
}

LONG AVIFileReadMainHeaderBytes(PAVIFILE file, std::vector<BYTE>& bytes) {
  if (!IsLiveFile(file)) return AVIERR_BADHANDLE;
  // Serialized from the current state when writing; a file opened for reading returns the bytes
  // kept from it.
  if (file->writing()) avi::WriteMainHeader(bytes, file->writer->MainHeader());
  else bytes = file->layout.mainBytes;
  return AVIERR_OK;
}

LONG AVIStreamOpenFromFile(PAVISTREAM* stream, const char* path, DWORD fccType, LONG n, UINT mode,
                           const void* handler) {
  if (stream == nullptr) return AVIERR_BADPARAM;
  *stream = nullptr;
  PAVIFILE file = nullptr;
  // OF_CREATE is removed, so this call cannot start a new file in place of the one it should read.
  LONG rc = AVIFileOpen(&file, path, mode & ~OF_CREATE, handler);
  if (rc != AVIERR_OK) return rc;
  rc = AVIFileGetStream(file, stream, fccType, n);
  if (rc != AVIERR_OK) {
    AVIFileRelease(file);
    return rc;
  }
  // The stream now holds the file; the caller's release of the stream closes it.
  AVIFileRelease(file);
  return AVIERR_OK;
}

ULONG AVIStreamAddRef(PAVISTREAM stream) {
  if (!avi::IsLiveStream(stream)) return 0;
  // The file's count stays as it is, because it holds one reference per live stream.
  return ++stream->refs;
}

// Dropping the last reference also gives back the stream's hold on its file.
ULONG AVIStreamRelease(PAVISTREAM stream) {
  if (!avi::IsLiveStream(stream)) return 0;
  if (--stream->refs > 0) return stream->refs;
  // These steps come before the file's release, which may delete the file and this stream with it.
  // If the file lives on, the stream can be taken again.
  avi::SettleReadAheads(stream);
  LiveStreamSet().erase(stream);
  AVIFileRelease(stream->file);
  return 0;
}

namespace {

// A countdown of calls after which a run of calls fails (for tests).
struct InjectedFailures {
  // Calls left up to and including the first one to fail; 0 means disarmed.
  unsigned countdown = 0;
  // Failures still to deliver once the countdown reaches 1.
  unsigned run = 0;
  void Arm(unsigned n, unsigned count) {
    countdown = n;
    run = n == 0 ? 0 : count;
  }
  // Returns true when the current call should fail. After Arm(3, 2), two calls pass, the third and
  // fourth fail, and the counter then disarms itself.
  bool Take() {
    if (countdown == 0) return false;
    if (countdown > 1) {
      --countdown;
      return false;
    }
    if (run == 0) {
      countdown = 0;
      return false;
    }
    if (--run == 0) countdown = 0;
    return true;
  }
};
InjectedFailures& StreamInfoFailures() {
  static InjectedFailures f;
  return f;
}
InjectedFailures& StreamWriteFailures() {
  static InjectedFailures f;
  return f;
}

}  // namespace

LONG AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFO* info, LONG size) {
  if (!avi::IsLiveStream(stream)) return AVIERR_BADHANDLE;
  // Comes after the handle check, so calls with a dead handle do not use up the countdown.
  if (StreamInfoFailures().Take()) return AVIERR_ERROR;
  if (info == nullptr || size < 0) return AVIERR_BADPARAM;
  const AVISTREAMINFO si = InfoOf(*stream);
  CopyOut(info, size, &si, sizeof si);
  return AVIERR_OK;
}

LONG AVIStreamReadHeader(PAVISTREAM stream, AVISTREAMHEADER* header) {
  if (!avi::IsLiveStream(stream)) return AVIERR_BADHANDLE;
  if (header == nullptr) return AVIERR_BADPARAM;
  *header = stream->file->writing() ? stream->file->writer->StreamHeader(stream->number) : stream->layout()->header;
  return AVIERR_OK;
}

LONG AVIStreamReadHeaderBytes(PAVISTREAM stream, std::vector<BYTE>& bytes) {
  if (!avi::IsLiveStream(stream)) return AVIERR_BADHANDLE;
  if (stream->file->writing()) avi::WriteStreamHeader(bytes, stream->file->writer->StreamHeader(stream->number));
  else bytes = stream->layout()->headerBytes;
  return AVIERR_OK;
}

// A null format asks for the size alone. Otherwise *size is the room on entry and the full length
// on return: with 16 bytes of room for a 40-byte format, 16 are copied and *size becomes 40.
LONG AVIStreamReadFormat(PAVISTREAM stream, LONG pos, void* format, LONG* size) {
  (void)pos;  // one format for the whole stream
  if (!avi::IsLiveStream(stream)) return AVIERR_BADHANDLE;
  if (size == nullptr) return AVIERR_BADPARAM;
  const std::vector<BYTE>& f = stream->file->writing()
                                   ? stream->file->writer->streams()[static_cast<std::size_t>(stream->number)].format
                                   : stream->layout()->format;
  if (format != nullptr) {
    if (*size < 0) return AVIERR_BADPARAM;
    CopyOut(format, *size, f.data(), f.size());
  }
  *size = static_cast<LONG>(f.size());
  return AVIERR_OK;
}

LONG AVIStreamSetFormat(PAVISTREAM stream, LONG pos, const void* format, LONG size) {
  if (!avi::IsLiveStream(stream)) return AVIERR_BADHANDLE;
  if (!stream->file->writing()) return AVIERR_READONLY;
  // The first format has to be set at position 0. Once samples exist, the position no longer
  // matters, as the writer accepts just a repeat of the current format.
  if (pos != 0 && LengthOf(*stream) == 0) return AVIERR_BADPARAM;
  return stream->file->writer->SetFormat(stream->number, format, size);
}

// Frame streams return one chunk per call whatever the sample count, while byte streams return a
// run that may cross chunks. A null buffer reports the sizes without reading.
LONG AVIStreamRead(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferBytes,
                   LONG* bytesRead, LONG* samplesRead) {
  if (bytesRead) *bytesRead = 0;
  if (samplesRead) *samplesRead = 0;
  if (!avi::IsLiveStream(stream)) return AVIERR_BADHANDLE;
  if (stream->file->writing()) return AVIERR_UNSUPPORTED;
  if (bufferBytes < 0) return AVIERR_BADPARAM;
  const avi::StreamLayout& l = *stream->layout();
  const long long first = static_cast<long long>(start) - StartOf(*stream);
  if (first < 0 || static_cast<std::uint64_t>(first) >= l.Length()) return AVIERR_NODATA;
  if (!l.IsByteStream()) {
    const avi::IndexEntry& e = l.index[static_cast<std::size_t>(first)];
    if (bytesRead) *bytesRead = static_cast<LONG>(e.size);
    if (samplesRead) *samplesRead = 1;
    if (buffer == nullptr) return AVIERR_OK;
    // Frames are not cut short: a buffer that is too small gets an error and zero counts.
    if (static_cast<std::uint64_t>(bufferBytes) < e.size) {
      if (bytesRead) *bytesRead = 0;
      if (samplesRead) *samplesRead = 0;
      return AVIERR_BUFFERTOOSMALL;
    }
    if (e.size > 0 && !avi::ReadAt(stream->file->fd, e.offset, buffer, e.size)) {
      if (bytesRead) *bytesRead = 0;
      if (samplesRead) *samplesRead = 0;
      return AVIERR_FILEREAD;
    }
    return AVIERR_OK;
  }
  // Samples of sampleSize bytes, across chunks.
  const std::uint64_t sampleSize = l.header.dwSampleSize;
  std::uint64_t byte = static_cast<std::uint64_t>(first) * sampleSize;
  const std::uint64_t available = l.Length() - static_cast<std::uint64_t>(first);
  // Finds the last chunk starting at or before the byte. With starts 0, 1000 and 1800, byte 1200
  // is in chunk 1. Where an empty chunk shares its start with the next, the later one is chosen.
  std::size_t k = static_cast<std::size_t>(std::upper_bound(l.chunkStart.begin(), l.chunkStart.end(), byte) -
                                           l.chunkStart.begin()) - 1;
  std::uint64_t want;
  if (samples == AVISTREAMREAD_CONVENIENT) {
    // The convenient amount is the rest of the current chunk: 1000 + 800 - 1200 = 600 bytes, or
    // 150 samples of 4 bytes.
    want = (l.chunkStart[k] + l.index[k].size - byte) / sampleSize;
    // When less than one sample is left in the chunk, the read takes a single sample that
    // continues in the next.
    if (want == 0) want = 1;
    if (buffer != nullptr) want = std::min<std::uint64_t>(want, static_cast<std::uint64_t>(bufferBytes) / sampleSize);
  } else {
    if (samples < 0) return AVIERR_BADPARAM;
    want = static_cast<std::uint64_t>(samples);
    if (buffer != nullptr) want = std::min<std::uint64_t>(want, static_cast<std::uint64_t>(bufferBytes) / sampleSize);
  }
  // A request past the end is shortened and still succeeds.
  want = std::min(want, available);
  // At this point a zero count means the buffer cannot hold even one sample. Asking for 0 samples
  // is allowed and succeeds.
  if (buffer != nullptr && want == 0 && samples != 0) return AVIERR_BUFFERTOOSMALL;
  const std::uint64_t bytes = want * sampleSize;
  if (buffer != nullptr) {
    auto* out = static_cast<BYTE*>(buffer);
    std::uint64_t done = 0;
    while (done < bytes && k < l.index.size()) {
      const avi::IndexEntry& e = l.index[k];
      // Nonzero just in the first chunk; after that, byte sits on the start of the next one.
      const std::uint64_t inChunk = byte - l.chunkStart[k];
      const std::uint64_t n = std::min<std::uint64_t>(e.size - inChunk, bytes - done);
      if (n > 0 && !avi::ReadAt(stream->file->fd, e.offset + inChunk, out + done, static_cast<std::size_t>(n))) {
        // The counts are set after the loop, so they are still 0 here even if part of the buffer
        // was filled.
        return AVIERR_FILEREAD;
      }
      done += n;
      byte += n;
      ++k;
    }
  }
  if (bytesRead) *bytesRead = static_cast<LONG>(bytes);
  if (samplesRead) *samplesRead = static_cast<LONG>(want);
  return AVIERR_OK;
}

LONG AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG bytes,
                    DWORD flags, LONG* samplesWritten, LONG* bytesWritten) {
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  if (!avi::IsLiveStream(stream)) return AVIERR_BADHANDLE;
  if (!stream->file->writing()) return AVIERR_READONLY;
  // Taken before the writer is called, so an injected failure leaves the file as it was.
  if (StreamWriteFailures().Take()) return AVIERR_FILEWRITE;
  // The writer counts from 0, so the stream's start is subtracted. A negative result means append.
  return stream->file->writer->Write(stream->number, start - StartOf(*stream), samples, buffer, bytes, flags,
                                     samplesWritten, bytesWritten);
}

LONG AVIStreamStart(PAVISTREAM stream) {
  if (!avi::IsLiveStream(stream)) return -1;
  return StartOf(*stream);
}

LONG AVIStreamLength(PAVISTREAM stream) {
  if (!avi::IsLiveStream(stream)) return -1;
  return LengthOf(*stream);
}

LONG AVIStreamEnd(PAVISTREAM stream) {
  if (!avi::IsLiveStream(stream)) return -1;
  // One past the last sample: a start of 10 and a length of 5 give 15.
  return StartOf(*stream) + LengthOf(*stream);
}

// The search includes pos itself. -1 means nothing was found, the stream is empty or the handle is
// dead.
LONG AVIStreamFindSample(PAVISTREAM stream, LONG pos, LONG flags) {
  if (!avi::IsLiveStream(stream)) return -1;
  const LONG start = StartOf(*stream);
  const LONG length = LengthOf(*stream);
  if (length <= 0) return -1;
  const auto& index = IndexOf(*stream);
  const bool byteStream = !stream->file->writing() ? stream->layout()->IsByteStream()
                                                   : stream->file->writer->streams()[static_cast<std::size_t>(stream->number)].IsByteStream();
  if (flags & FIND_FROM_START) pos = start;
  long long k = static_cast<long long>(pos) - start;
  if ((flags & FIND_KEY) == 0 || byteStream) {
    // Every sample qualifies (every audio sample is a key sample).
    if (k < 0) return (flags & FIND_NEXT) ? start : -1;
    if (k >= length) return (flags & FIND_PREV) ? start + length - 1 : -1;
    return pos;
  }
  // Indexing by sample works because byte streams have returned above.
  auto isKey = [&](long long i) { return (index[static_cast<std::size_t>(i)].flags & AVIIF_KEYFRAME) != 0; };
  if (flags & FIND_NEXT) {
    // A position before the start begins at the first sample.
    for (long long i = std::max<long long>(k, 0); i < length; ++i) {
      if (isKey(i)) return static_cast<LONG>(start + i);
    }
    return -1;
  }
  // FIND_PREV (the default): at or before pos.
  if (k < 0) return -1;
  // A position past the end begins at the last sample.
  for (long long i = std::min<long long>(k, length - 1); i >= 0; --i) {
    if (isKey(i)) return static_cast<LONG>(start + i);
  }
  return -1;
}

// One is subtracted because the search would otherwise return pos when it is a key frame itself.
LONG AVIStreamPrevKeyFrame(PAVISTREAM stream, LONG pos) { return AVIStreamFindSample(stream, pos - 1, FIND_PREV | FIND_KEY); }
LONG AVIStreamNextKeyFrame(PAVISTREAM stream, LONG pos) { return AVIStreamFindSample(stream, pos + 1, FIND_NEXT | FIND_KEY); }
// Looks backwards, which is where decoding has to start. With key frames at 0 and 12, position 11
// gives 0 and position 15 gives 12.
LONG AVIStreamNearestKeyFrame(PAVISTREAM stream, LONG pos) { return AVIStreamFindSample(stream, pos, FIND_PREV | FIND_KEY); }

BOOL AVIStreamIsKeyFrame(PAVISTREAM stream, LONG pos) {
  // The search returns pos itself exactly when it is a key. The test for negative positions is
  // needed because -1 would match the not-found result.
  return pos >= 0 && AVIStreamNearestKeyFrame(stream, pos) == pos ? TRUE : FALSE;
}

// The return value is the size or, on failure, the error code; *size is 0 in that case.
LONG AVIStreamSampleSize(PAVISTREAM stream, LONG pos, LONG* size) {
  LONG bytes = 0;
  const LONG rc = AVIStreamRead(stream, pos, 1, nullptr, 0, &bytes, nullptr);
  if (size) *size = rc == AVIERR_OK ? bytes : 0;
  return rc == AVIERR_OK ? bytes : rc;
}

LONG AVIStreamSampleToTime(PAVISTREAM stream, LONG sample) {
  if (!avi::IsLiveStream(stream) || sample < 0) return -1;
  DWORD rate = 0, scale = 0;
  RateOf(*stream, rate, scale);
  if (rate == 0) return -1;
  // sample x scale x 1000 needs up to 73 bits.
  const unsigned __int128 num = static_cast<unsigned __int128>(sample) * scale * 1000;
  // Rounded up so that AVIStreamTimeToSample, which rounds down, returns to the same sample. At
  // 30000/1001, sample 1 starts at 33.37 ms: 34 maps back to 1, but 33 would give 0.
  const unsigned __int128 ms = (num + rate - 1) / rate;
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(ms);
}

LONG AVIStreamTimeToSample(PAVISTREAM stream, LONG ms) {
  if (!avi::IsLiveStream(stream) || ms < 0) return -1;
  DWORD rate = 0, scale = 0;
  RateOf(*stream, rate, scale);
  if (scale == 0) return -1;
  // The product of a 31-bit and a 32-bit value fits in a signed 64-bit integer, so no wider type
  // is needed.
  const long long s = static_cast<long long>(ms) * rate / (static_cast<long long>(scale) * 1000);
  return static_cast<LONG>(std::min<long long>(s, 0x7FFFFFFF));
}

// Reads the lowest byte first, the order in which the characters appear in the file. Unprintable
// bytes show as dots, so 0 gives four of them.
std::string FourccText(DWORD fcc) {
  std::string s(4, '.');
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((fcc >> (8 * i)) & 0xFF);
    if (c >= 0x20 && c < 0x7F) s[static_cast<std::size_t>(i)] = c;
  }
  return s;
}

namespace avitest {
// Calls are numbered from 1, and n = 0 disarms. The info and write counters are independent of
// each other.
void FailNthStreamInfo(unsigned n, unsigned count) { StreamInfoFailures().Arm(n, count); }
void FailNthStreamWrite(unsigned n, unsigned count) { StreamWriteFailures().Arm(n, count); }
// Lets tests check that each handle was released; a stream that is still held keeps its file
// counted too.
std::size_t LiveFiles() { return LiveFileSet().size(); }
std::size_t LiveStreams() { return LiveStreamSet().size(); }
}  // namespace avitest
