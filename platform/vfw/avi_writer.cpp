/*
 * Builds an AVI front to back while chunks arrive, so the header waits: its space is zeroed first
 * and filled in once the totals are known. The first sample write, or Finish, calls Start, which
 * fixes the chunk ids and reserves that space; formats must be set by then. WriteChunk appends
 * data, records it in the stream's index, and moves to a new RIFF segment when the limit nears.
 * EndSegment turns those records into index chunks and patches sizes; Finish adds the header and
 * renames the temporary file. HeaderBytes and BuildHeader describe one layout and must change
 * together.
 */
#include "platform/vfw/avi_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "platform/win/bytes.h"

namespace avi {

namespace {

// WriteChunk reads this for each chunk, so a change also takes effect in files that are already
// open.
std::uint64_t g_segmentLimit = 1ull << 30;

constexpr DWORD kRIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr DWORD kLIST = mmioFOURCC('L', 'I', 'S', 'T');
constexpr DWORD kJUNK = mmioFOURCC('J', 'U', 'N', 'K');

// Space reserved in each stream list for an OpenDML super index, and for the odml list.
constexpr std::uint32_t kSuperIndexData = 24 + 16 * kMaxSegments;
// BuildHeader fills this with a 4-byte frame count and zeros for the rest.
constexpr std::uint32_t kDmlhData = 248;
// List type (4), dmlh chunk header (8) and its data, 260 bytes in all. The JUNK chunk that stands
// in for the list uses the same number, so both forms take equal space.
constexpr std::uint32_t kOdmlListData = 4 + 8 + kDmlhData;
// The movi list starts on a multiple of this.
constexpr std::uint32_t kHeaderAlign = 2048;

// RIFF chunks start on even offsets, so odd data takes one byte more: 5 gives 6, and 6 stays 6.
// The chunk's size field still holds the odd number.
std::uint32_t Pad(std::uint32_t n) { return n + (n & 1); }

// The id is the stream number in two decimal digits and a type code: audio in stream 12 becomes
// 12wb. Types other than video, audio and text fall through to dc.
DWORD ChunkIdFor(int stream, const AVISTREAMINFO& info, const std::vector<BYTE>& format) {
  const char a = static_cast<char>('0' + stream / 10);
  const char b = static_cast<char>('0' + stream % 10);
  if (info.fccType == streamtypeVIDEO) {
    DWORD compression = 0;
    // Offset 16 of a BITMAPINFOHEADER is biCompression. Zero, meaning plain RGB, selects db;
    // another value selects dc.
    if (format.size() >= 20) compression = ByteReader(format.data() + 16, 4).u32();
    return compression == 0 ? mmioFOURCC(a, b, 'd', 'b') : mmioFOURCC(a, b, 'd', 'c');
  }
  if (info.fccType == streamtypeAUDIO) return mmioFOURCC(a, b, 'w', 'b');
  if (info.fccType == streamtypeTEXT) return mmioFOURCC(a, b, 't', 'x');
  return mmioFOURCC(a, b, 'd', 'c');
}

}  // namespace

std::uint64_t RiffSegmentLimit() { return g_segmentLimit; }

// A file written front to back through a buffer, with patches at earlier positions.
class OutFile {
 public:
  // Takes ownership of the descriptor, which Close or the destructor closes.
  explicit OutFile(int fd) : fd_(fd) {}
  ~OutFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The logical end of the file, counting bytes that are still in the buffer.
  std::uint64_t pos() const { return pos_; }
  bool failed() const { return failed_; }
  // Keeps the buffered bytes contiguous and ending at pos_, which Flush relies on to find where
  // they belong.
  void Write(const void* data, std::size_t n) {
    const auto* p = static_cast<const BYTE*>(data);
    if (buf_.size() + n > kBuffer) Flush();
    if (n >= kBuffer) {
      // The buffer is empty here: either it was just flushed, or n equals kBuffer and nothing was
      // held. Large blocks can therefore go straight to pos_ without overtaking older bytes.
      WriteAt(pos_, p, n);
    } else {
      buf_.insert(buf_.end(), p, p + n);
    }
    pos_ += n;
  }
  void Zeros(std::size_t n) {
    static const BYTE zero[4096] = {};
    while (n > 0) {
      const std::size_t k = std::min(n, sizeof zero);
      Write(zero, k);
      n -= k;
    }
  }
  void U32(std::uint32_t v) {
    BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    Write(b, 4);
  }
  // Writes bytes at an earlier position (flushing first).
  void Patch(std::uint64_t at, const void* data, std::size_t n) {
    // Without the flush, a patch to bytes still in the buffer would be overwritten when the buffer
    // goes out later. pos_ does not move, so appending carries on at the end.
    Flush();
    WriteAt(at, static_cast<const BYTE*>(data), n);
  }
  void PatchU32(std::uint64_t at, std::uint32_t v) {
    BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    Patch(at, b, 4);
  }
  bool Close() {
    Flush();
    // close can report a late write error, so it counts as a failure. Setting fd_ to -1 afterwards
    // keeps the destructor from closing the same number again.
    if (fd_ >= 0 && ::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    return !failed_;
  }
  void Flush() {
    if (buf_.empty()) return;
    // The buffer is the tail of what was written, so it starts its own length before pos_.
    WriteAt(pos_ - buf_.size(), buf_.data(), buf_.size());
    buf_.clear();
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;
  // Loops because pwrite may take just part of the data, and retries when a signal interrupts it.
  // The first real error sets failed_, after which later writes do nothing; callers can issue
  // several writes and test failed() once.
  void WriteAt(std::uint64_t at, const BYTE* p, std::size_t n) {
    while (n > 0 && !failed_) {
      const ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(at));
      if (put < 0 && errno == EINTR) continue;
      // Zero counts as failure too, since a loop that makes no progress would not end.
      if (put <= 0) {
        failed_ = true;
        return;
      }
      p += put;
      n -= static_cast<std::size_t>(put);
      at += static_cast<std::uint64_t>(put);
    }
  }
  int fd_;
  std::uint64_t pos_ = 0;
  std::vector<BYTE> buf_;
  bool failed_ = false;
};

Writer::Writer() = default;
Writer::~Writer() {
  // A writer destroyed before Finish leaves no temporary file behind.
  if (out_) Abandon();
}

LONG Writer::Open(const std::string& target) {
  if (out_) return AVIERR_BADPARAM;
  target_ = target;
  // The temporary name extends the target's own path, so both are in one folder and the rename in
  // Finish stays within one file system.
  std::string pattern = target + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return AVIERR_FILEOPEN;
  // The umask can be read only by setting it, so it is set and put straight back. mkstemp creates
  // the file for its owner alone; this gives it the mode an ordinary create would, for example
  // 0644 under a mask of 022.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  tempPath_ = name.data();
  out_ = std::make_unique<OutFile>(fd);
  return AVIERR_OK;
}

LONG Writer::AddStream(const AVISTREAMINFO& info, int* number) {
  if (!out_) return AVIERR_BADHANDLE;
  if (started_) return AVIERR_UNSUPPORTED;
  if (streams_.size() >= kMaxStreams) return AVIERR_UNSUPPORTED;
  // Both values are divisors later, in MaxBytesPerSecond and MainHeader.
  if (info.dwRate == 0 || info.dwScale == 0) return AVIERR_BADPARAM;
  WriterStream s;
  s.info = info;
  // Ends the name even if the caller filled the whole array, because the header code runs strlen
  // on it.
  s.info.szName[sizeof s.info.szName - 1] = '\0';
  // The caller's length is dropped; the length reported comes from the samples written.
  s.info.dwLength = 0;
  streams_.push_back(s);
  *number = static_cast<int>(streams_.size() - 1);
  return AVIERR_OK;
}

// Checks and copies the format before looking at started_, so a malformed block gets the same
// error before and after the first write.
LONG Writer::SetFormat(int stream, const void* format, LONG size) {
  if (!out_ || stream < 0 || static_cast<std::size_t>(stream) >= streams_.size()) return AVIERR_BADHANDLE;
  if (format == nullptr || size <= 0 || size > (1 << 20)) return AVIERR_BADPARAM;
  WriterStream& s = streams_[static_cast<std::size_t>(stream)];
  const auto* p = static_cast<const BYTE*>(format);
  std::vector<BYTE> f(p, p + size);
  if (s.info.fccType == streamtypeVIDEO) {
    if (size < 40) return AVIERR_BADFORMAT;
    ByteReader r(f);
    const DWORD biSize = r.u32();
    const LONG width = r.i32();
    const LONG height = r.i32();
    // A negative height is accepted, as it marks a top-down bitmap; zero is not. biSize may be
    // smaller than the block, which leaves room for a palette or codec data after it.
    if (biSize < 40 || biSize > static_cast<DWORD>(size) || width <= 0 || height == 0) return AVIERR_BADFORMAT;
  } else if (s.info.fccType == streamtypeAUDIO && size < 14) {
    return AVIERR_BADFORMAT;
  }
  // The header space was sized from the format at Start, so from then on just an identical one
  // passes.
  if (started_) return f == s.format ? AVIERR_OK : AVIERR_UNSUPPORTED;
  s.format = std::move(f);
  return AVIERR_OK;
}

void Writer::SetInterleaved(DWORD initialFrames) {
  interleaved_ = true;
  initialFrames_ = initialFrames;
}

// Adds up what BuildHeader will emit. A shorter count here would make the final pad wrap around to
// a huge number.
std::size_t Writer::HeaderBytes() const {
  // RIFF header with its form type, hdrl list header, and the avih chunk with its 8-byte header.
  std::size_t n = 12 + 12 + 8 + kAviMainHeaderBytes;
  for (const WriterStream& s : streams_) {
    // Per stream: the strl list header, strh, and strf with its pad byte. The optional name and
    // the super index space follow.
    n += 12 + 8 + kAviStreamHeaderBytes + 8 + Pad(static_cast<std::uint32_t>(s.format.size()));
    if (s.info.szName[0] != '\0') n += 8 + Pad(static_cast<std::uint32_t>(std::strlen(s.info.szName) + 1));
    n += 8 + kSuperIndexData;
  }
  n += 8 + kOdmlListData;
  // The pad to the alignment: a JUNK chunk of at least 8 bytes.
  const std::size_t withJunk = n + 8;
  // Rounds up to the alignment: 4600 bytes of header plus 8 for the JUNK chunk make 4608, which
  // becomes 6144.
  return (withJunk + kHeaderAlign - 1) / kHeaderAlign * kHeaderAlign;
}

// Fixes everything that depends on the set of streams. A missing format returns before started_ is
// set, so the caller can supply it and try again.
LONG Writer::Start() {
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    WriterStream& s = streams_[i];
    if (s.format.empty()) return AVIERR_BADFORMAT;
    s.chunkId = ChunkIdFor(static_cast<int>(i), s.info, s.format);
  }
  segmentIndexes_.assign(streams_.size(), {});
  headerBytes_ = HeaderBytes();
  // The zeros hold the header's place, and the movi list begins right behind them. Its size stays
  // 0 until EndSegment patches it.
  out_->Zeros(headerBytes_);
  riffPos_ = 0;
  moviPos_ = out_->pos();
  out_->U32(kLIST);
  out_->U32(0);
  out_->U32(mmioFOURCC('m', 'o', 'v', 'i'));
  started_ = true;
  return out_->failed() ? AVIERR_FILEWRITE : AVIERR_OK;
}

// Turns a start position into chunks. The first valid call also runs Start, so adding streams and
// changing formats ends here.
LONG Writer::Write(int stream, LONG start, LONG samples, const void* data, LONG bytes, DWORD flags,
                   LONG* samplesWritten, LONG* bytesWritten) {
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  if (!out_ || stream < 0 || static_cast<std::size_t>(stream) >= streams_.size()) return AVIERR_BADHANDLE;
  if (failed_) return AVIERR_FILEWRITE;
  if (bytes < 0 || samples < 0 || (bytes > 0 && data == nullptr)) return AVIERR_BADPARAM;
  if (!started_) {
    const LONG rc = Start();
    if (rc != AVIERR_OK) return rc;
  }
  WriterStream& s = streams_[static_cast<std::size_t>(stream)];
  // Samples are never replaced: a position already written (or -1) appends at the end.
  const std::uint64_t at = start < 0 ? s.length : std::max<std::uint64_t>(static_cast<std::uint64_t>(start), s.length);
  if (s.IsByteStream()) {
    // Samples are counted from bytes here, and the samples argument is just checked for being
    // negative. With 4-byte samples, 10 bytes are refused and 12 count as 3.
    if (bytes % static_cast<LONG>(s.info.dwSampleSize) != 0) return AVIERR_BADSIZE;
    if (at > s.length) {
      // A gap in a sample stream is filled with silence (the midpoint of 8-bit samples).
      const std::uint64_t gap = (at - s.length) * s.info.dwSampleSize;
      // Limits one gap to 64 MiB, as the fill is built in memory.
      if (gap > (64u << 20)) return AVIERR_BADPARAM;
      bool eightBit = false;
      // Offset 14 of the wave format is the bits per sample; a format of under 16 bytes lacks the
      // field and gets zeros.
      if (s.format.size() >= 16) eightBit = ByteReader(s.format.data() + 14, 2).u16() == 8;
      std::vector<BYTE> fill(static_cast<std::size_t>(gap), eightBit ? 0x80 : 0x00);
      const LONG rc = WriteChunk(stream, fill.data(), static_cast<std::uint32_t>(fill.size()), AVIIF_KEYFRAME);
      if (rc != AVIERR_OK) return rc;
    }
    if (bytes > 0) {
      const LONG rc = WriteChunk(stream, data, static_cast<std::uint32_t>(bytes), flags | AVIIF_KEYFRAME);
      if (rc != AVIERR_OK) return rc;
    }
    if (samplesWritten) *samplesWritten = bytes / static_cast<LONG>(s.info.dwSampleSize);
  } else {
    if (samples != 1) return AVIERR_BADPARAM;
    // Each skipped position becomes an empty chunk without the key flag: with length 8 and start
    // 10, two are written before the data. This keeps index entry k equal to sample k.
    while (s.length < at) {
      const LONG rc = WriteChunk(stream, nullptr, 0, 0);
      if (rc != AVIERR_OK) return rc;
    }
    const LONG rc = WriteChunk(stream, data, static_cast<std::uint32_t>(bytes), flags & AVIIF_KEYFRAME);
    if (rc != AVIERR_OK) return rc;
    if (samplesWritten) *samplesWritten = 1;
  }
  if (bytesWritten) *bytesWritten = bytes;
  return AVIERR_OK;
}

LONG Writer::WriteChunk(int stream, const void* data, std::uint32_t size, DWORD flags) {
  WriterStream& s = streams_[static_cast<std::size_t>(stream)];
  // What closing this segment will still need: its indexes (idx1 in the first segment).
  const std::uint64_t indexReserve = (segmentChunks_ + 1) * (16 + 8) + 64 * streams_.size() + 64;
  // The first chunk of a segment is accepted whatever its size; otherwise an oversized one would
  // open new segments without ever being stored.
  if (segmentChunks_ > 0 && out_->pos() - riffPos_ + 8 + Pad(size) + indexReserve > g_segmentLimit) {
    // The super index has room for kMaxSegments entries. Hitting that bound sets failed_, so
    // further writes are refused and Finish discards the file.
    if (segment_ + 1 >= kMaxSegments) {
      failed_ = true;
      return AVIERR_FILEWRITE;
    }
    LONG rc = EndSegment(false);
    if (rc == AVIERR_OK) rc = BeginSegment();
    if (rc != AVIERR_OK) {
      failed_ = true;
      return rc;
    }
  }
  const std::uint64_t header = out_->pos();
  out_->U32(s.chunkId);
  out_->U32(size);
  if (size > 0) out_->Write(data, size);
  if (size & 1) out_->Zeros(1);
  if (out_->failed()) {
    failed_ = true;
    return AVIERR_FILEWRITE;
  }
  // Recorded after the bytes were accepted. The offset points at the data, past the 8-byte chunk
  // header, and the size leaves out the pad byte.
  s.index.push_back(IndexEntry{header + 8, size, flags});
  s.segmentOf.push_back(segment_);
  s.totalBytes += size;
  s.maxChunk = std::max(s.maxChunk, size);
  // An empty chunk in a frame stream still counts as one sample.
  s.length += s.IsByteStream() ? size / s.info.dwSampleSize : 1;
  if (segment_ == 0 && s.info.fccType == streamtypeVIDEO) ++firstSegmentVideoFrames_;
  ++segmentChunks_;
  return AVIERR_OK;
}

// The order matters: ix chunks come first so that the movi size covers them, then idx1 behind the
// list, and the RIFF size last, since it covers both.
LONG Writer::EndSegment(bool last) {
  // A file that ends in its first segment gets no ix chunks and stays plain AVI 1.0. If more
  // segments follow, the first one gets both kinds of index.
  const bool openDml = segment_ > 0 || !last;
  if (openDml) {
    // One standard index per stream, inside the movi list.
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      const WriterStream& s = streams_[i];
      std::vector<std::size_t> entries;
      for (std::size_t k = 0; k < s.index.size(); ++k) {
        if (s.segmentOf[k] == segment_) entries.push_back(k);
      }
      // A stream with no chunks in this segment still gets an empty index, so its list keeps one
      // element per segment.
      SegmentIndex si;
      si.pos = out_->pos();
      // A 24-byte header and 8 bytes per entry: 3 entries give 48 bytes of data and a chunk of 56.
      const std::uint32_t data = 24 + 8 * static_cast<std::uint32_t>(entries.size());
      si.size = 8 + data;
      std::uint64_t duration = 0;
      out_->U32(mmioFOURCC('i', 'x', static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)));
      out_->U32(data);
      ByteWriter w;
      w.u16(2);
      w.u8(0);
      w.u8(1);
      w.u32(static_cast<std::uint32_t>(entries.size()));
      w.u32(s.chunkId);
      // Entries are relative to this 64-bit base, which lets their 32-bit offsets work in files
      // beyond 4 GiB.
      w.u64(riffPos_);
      w.u32(0);
      for (std::size_t k : entries) {
        const IndexEntry& e = s.index[k];
        w.u32(static_cast<std::uint32_t>(e.offset - riffPos_));
        // The top bit marks a chunk that is not a key frame: 1000 bytes become 0x800003E8.
        w.u32(e.size | ((e.flags & AVIIF_KEYFRAME) ? 0u : 0x80000000u));
        duration += s.IsByteStream() ? e.size / s.info.dwSampleSize : 1;
      }
      out_->Write(w.data().data(), w.size());
      si.duration = static_cast<std::uint32_t>(std::min<std::uint64_t>(duration, 0xFFFFFFFFu));
      segmentIndexes_[i].push_back(si);
    }
  }
  out_->PatchU32(moviPos_ + 4, static_cast<std::uint32_t>(out_->pos() - moviPos_ - 8));
  if (segment_ == 0) {
    // idx1 of the first segment: offsets from the "movi" tag.
    std::vector<std::tuple<std::uint64_t, DWORD, DWORD, std::uint32_t>> all;  // offset, id, flags, size
    for (const WriterStream& s : streams_) {
      for (std::size_t k = 0; k < s.index.size(); ++k) {
        if (s.segmentOf[k] != 0) continue;
        const IndexEntry& e = s.index[k];
        all.emplace_back(e.offset - 8, s.chunkId, e.flags & AVIIF_KEYFRAME, e.size);
      }
    }
    // The entries were gathered stream by stream; sorting by offset restores their interleaved
    // file order.
    std::sort(all.begin(), all.end());
    out_->U32(mmioFOURCC('i', 'd', 'x', '1'));
    out_->U32(static_cast<std::uint32_t>(16 * all.size()));
    ByteWriter w;
    for (const auto& [offset, id, flags, size] : all) {
      w.u32(id);
      w.u32(flags);
      // The tag is 8 bytes into the list, so the first chunk, at moviPos_ + 12, gets offset 4.
      w.u32(static_cast<std::uint32_t>(offset - (moviPos_ + 8)));
      w.u32(size);
    }
    out_->Write(w.data().data(), w.size());
  }
  out_->PatchU32(riffPos_ + 4, static_cast<std::uint32_t>(out_->pos() - riffPos_ - 8));
  return out_->failed() ? AVIERR_FILEWRITE : AVIERR_OK;
}

// Runs after EndSegment, whose patches still need the old riffPos_ and moviPos_. Both sizes
// written here are placeholders for the next EndSegment.
LONG Writer::BeginSegment() {
  ++segment_;
  segmentChunks_ = 0;
  riffPos_ = out_->pos();
  out_->U32(kRIFF);
  out_->U32(0);
  out_->U32(mmioFOURCC('A', 'V', 'I', 'X'));
  moviPos_ = out_->pos();
  out_->U32(kLIST);
  out_->U32(0);
  out_->U32(mmioFOURCC('m', 'o', 'v', 'i'));
  return out_->failed() ? AVIERR_FILEWRITE : AVIERR_OK;
}

DWORD Writer::MaxBytesPerSecond() const {
  // The most bytes that any one second of the movie holds, over all streams.
  std::unordered_map<std::uint64_t, std::uint64_t> perSecond;
  for (const WriterStream& s : streams_) {
    const std::uint64_t rate = s.info.dwRate, scale = s.info.dwScale;
    std::uint64_t sample = 0;
    for (const IndexEntry& e : s.index) {
      if (!s.IsByteStream()) {
        // A frame counts wholly in the second it starts in. At 30000/1001, frame 29 falls in
        // second 0 and frame 30 in second 1.
        perSecond[sample * scale / rate] += e.size;
        ++sample;
        continue;
      }
      // A chunk of samples counts in each second it spans, by its share.
      const std::uint64_t end = sample + e.size / s.info.dwSampleSize;
      for (std::uint64_t at = sample; at < end;) {
        const std::uint64_t second = at * scale / rate;
        // The first sample of the next second, rounded up. At 44100 samples per second, a chunk of
        // 66150 from position 0 puts 44100 in second 0 and 22050 in second 1.
        const std::uint64_t next = std::min(end, ((second + 1) * rate + scale - 1) / scale);
        perSecond[second] += (next - at) * s.info.dwSampleSize;
        at = std::max(next, at + 1);
      }
      sample = end;
    }
  }
  std::uint64_t most = 0;
  for (const auto& [second, bytes] : perSecond) most = std::max(most, bytes);
  return static_cast<DWORD>(std::min<std::uint64_t>(most, 0xFFFFFFFFu));
}

AVISTREAMHEADER Writer::StreamHeader(int stream) const {
  const WriterStream& s = streams_[static_cast<std::size_t>(stream)];
  AVISTREAMHEADER h;
  h.fccType = s.info.fccType;
  h.fccHandler = s.info.fccHandler;
  h.dwFlags = s.info.dwFlags;
  h.wPriority = s.info.wPriority;
  h.wLanguage = s.info.wLanguage;
  h.dwInitialFrames = s.info.dwInitialFrames;
  h.dwScale = s.info.dwScale;
  h.dwRate = s.info.dwRate;
  h.dwStart = s.info.dwStart;
  h.dwLength = static_cast<DWORD>(std::min<std::uint64_t>(s.length, 0xFFFFFFFFu));
  h.dwSuggestedBufferSize = s.maxChunk > 0 ? s.maxChunk : s.info.dwSuggestedBufferSize;
  h.dwQuality = s.info.dwQuality;
  h.dwSampleSize = s.info.dwSampleSize;
  RECT r = s.info.rcFrame;
  // With no width in the caller's rectangle, the size comes from the bitmap header; abs handles
  // top-down heights.
  if (r.right <= r.left && s.info.fccType == streamtypeVIDEO && s.format.size() >= 12) {
    ByteReader br(s.format.data() + 4, 8);
    r.left = 0;
    r.top = 0;
    r.right = br.i32();
    r.bottom = std::abs(br.i32());
  }
  // The file stores 16-bit coordinates, so 40000 is held at 32767 instead of wrapping to a
  // negative number.
  auto clamp16 = [](LONG v) { return static_cast<SHORT>(std::clamp<LONG>(v, -32768, 32767)); };
  h.rcFrame = AVIRECT16{clamp16(r.left), clamp16(r.top), clamp16(r.right), clamp16(r.bottom)};
  return h;
}

// Computed from the current state, so it can be called while chunks are still being added.
AVIMAINHEADER Writer::MainHeader() const {
  AVIMAINHEADER h;
  h.dwMaxBytesPerSec = MaxBytesPerSecond();
  h.dwFlags = AVIF_HASINDEX | (interleaved_ ? AVIF_ISINTERLEAVED : 0);
  h.dwInitialFrames = interleaved_ ? initialFrames_ : 0;
  h.dwStreams = static_cast<DWORD>(streams_.size());
  for (const WriterStream& s : streams_) {
    // Eight more than the largest chunk, to leave room for its header.
    h.dwSuggestedBufferSize = std::max<DWORD>(h.dwSuggestedBufferSize, s.maxChunk > 0 ? s.maxChunk + 8 : s.info.dwSuggestedBufferSize);
  }
  for (const WriterStream& s : streams_) {
    if (s.info.fccType != streamtypeVIDEO) continue;
    // Rounded to the nearest microsecond: 1001/30000 gives 33367.
    h.dwMicroSecPerFrame = static_cast<DWORD>(std::llround(1e6 * s.info.dwScale / s.info.dwRate));
    // With several segments this counts the first one alone; the total goes in dmlh.
    h.dwTotalFrames = segment_ > 0 ? firstSegmentVideoFrames_ : static_cast<DWORD>(s.length);
    if (s.format.size() >= 12) {
      ByteReader br(s.format.data() + 4, 8);
      h.dwWidth = static_cast<DWORD>(br.i32());
      h.dwHeight = static_cast<DWORD>(std::abs(br.i32()));
    }
    break;
  }
  return h;
}

// Needs the last EndSegment to have run, because the super index lists every segment. The result
// is exactly headerBytes_ long, ending where the movi list starts.
std::vector<BYTE> Writer::BuildHeader() const {
  const bool openDml = segment_ > 0;
  ByteWriter w;
  w.u32(kRIFF);
  w.u32(0);  // patched
  w.u32(mmioFOURCC('A', 'V', 'I', ' '));
  w.u32(kLIST);
  const std::size_t hdrlSizePos = w.size();
  w.u32(0);
  w.u32(mmioFOURCC('h', 'd', 'r', 'l'));
  std::vector<BYTE> bytes;
  WriteMainHeader(bytes, MainHeader());
  w.u32(mmioFOURCC('a', 'v', 'i', 'h'));
  w.u32(static_cast<std::uint32_t>(bytes.size()));
  w.bytes(bytes.data(), bytes.size());
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    const WriterStream& s = streams_[i];
    w.u32(kLIST);
    const std::size_t strlSizePos = w.size();
    w.u32(0);
    w.u32(mmioFOURCC('s', 't', 'r', 'l'));
    WriteStreamHeader(bytes, StreamHeader(static_cast<int>(i)));
    w.u32(mmioFOURCC('s', 't', 'r', 'h'));
    w.u32(static_cast<std::uint32_t>(bytes.size()));
    w.bytes(bytes.data(), bytes.size());
    w.u32(mmioFOURCC('s', 't', 'r', 'f'));
    w.u32(static_cast<std::uint32_t>(s.format.size()));
    w.bytes(s.format.data(), s.format.size());
    if (s.format.size() & 1) w.u8(0);
    if (s.info.szName[0] != '\0') {
      const std::uint32_t n = static_cast<std::uint32_t>(std::strlen(s.info.szName) + 1);
      w.u32(mmioFOURCC('s', 't', 'r', 'n'));
      w.u32(n);
      w.bytes(s.info.szName, n);
      if (n & 1) w.u8(0);
    }
    if (openDml) {
      const std::vector<SegmentIndex>& segs = segmentIndexes_[i];
      w.u32(mmioFOURCC('i', 'n', 'd', 'x'));
      w.u32(kSuperIndexData);
      const std::size_t start = w.size();
      // Four 32-bit values per entry: a 64-bit position, the ix chunk's size and its duration.
      w.u16(4);
      w.u8(0);
      w.u8(0);
      w.u32(static_cast<std::uint32_t>(segs.size()));
      w.u32(s.chunkId);
      w.zeros(12);
      for (const SegmentIndex& si : segs) {
        w.u64(si.pos);
        w.u32(si.size);
        w.u32(si.duration);
      }
      // Unused entries stay zero: 3 segments fill 24 + 48 = 72 of the 4120 bytes.
      w.zeros(kSuperIndexData - (w.size() - start));
    } else {
      w.u32(kJUNK);
      w.u32(kSuperIndexData);
      w.zeros(kSuperIndexData);
    }
    // A list's size counts what follows the size field, hence the 4.
    w.patch_u32(strlSizePos, static_cast<std::uint32_t>(w.size() - strlSizePos - 4));
  }
  if (openDml) {
    w.u32(kLIST);
    w.u32(kOdmlListData);
    w.u32(mmioFOURCC('o', 'd', 'm', 'l'));
    w.u32(mmioFOURCC('d', 'm', 'l', 'h'));
    w.u32(kDmlhData);
    DWORD frames = 0;
    for (const WriterStream& s : streams_) {
      if (s.info.fccType == streamtypeVIDEO) {
        frames = static_cast<DWORD>(s.length);
        break;
      }
    }
    w.u32(frames);
    w.zeros(kDmlhData - 4);
  } else {
    w.u32(kJUNK);
    w.u32(kOdmlListData);
    w.zeros(kOdmlListData);
  }
  w.patch_u32(hdrlSizePos, static_cast<std::uint32_t>(w.size() - hdrlSizePos - 4));
  // The pad up to the movi list.
  const std::size_t pad = headerBytes_ - w.size() - 8;
  w.u32(kJUNK);
  w.u32(static_cast<std::uint32_t>(pad));
  w.zeros(pad);
  return w.data();
}

// Errors at any step lead to the same end: the temporary file is deleted and the target is not
// replaced.
LONG Writer::Finish() {
  if (!out_) return AVIERR_BADHANDLE;
  if (streams_.empty()) {
    // Nothing was ever added: no file is made.
    Abandon();
    return AVIERR_NODATA;
  }
  LONG rc = AVIERR_OK;
  if (failed_) rc = AVIERR_FILEWRITE;
  // With streams but no samples, this still gives a valid file with an empty movi list, provided
  // each stream has a format.
  if (rc == AVIERR_OK && !started_) rc = Start();
  if (rc == AVIERR_OK) rc = EndSegment(true);
  if (rc == AVIERR_OK) {
    // The RIFF sizes were patched as the segments ended; the header list goes in front.
    std::vector<BYTE> header = BuildHeader();
    // Bytes 4 to 7 are skipped because EndSegment has already put the RIFF size there and the
    // header holds zero in that place.
    out_->Patch(12, header.data() + 12, header.size() - 12);
    out_->Patch(0, header.data(), 4);
    out_->PatchU32(8, mmioFOURCC('A', 'V', 'I', ' '));
    if (out_->failed()) rc = AVIERR_FILEWRITE;
  }
  // Closing before the rename means a late write error still keeps an incomplete file from
  // replacing the target.
  if (rc == AVIERR_OK && !out_->Close()) rc = AVIERR_FILEWRITE;
  if (rc == AVIERR_OK && ::rename(tempPath_.c_str(), target_.c_str()) != 0) rc = AVIERR_FILEWRITE;
  if (rc != AVIERR_OK) {
    out_.reset();
    ::unlink(tempPath_.c_str());
  }
  out_.reset();
  return rc;
}

void Writer::Abandon() {
  // Closes the descriptor before the name is removed.
  out_.reset();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

}  // namespace avi

namespace avitest {
// Zero restores the 1 GiB default. Small values let tests reach the multi-segment path with little
// data.
void SetRiffSegmentLimit(std::uint64_t bytes) { avi::g_segmentLimit = bytes == 0 ? (1ull << 30) : bytes; }
}  // namespace avitest
