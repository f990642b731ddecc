// The AVI reader: RIFF "AVI " with its header list, the movi lists of the first RIFF and of any
// AVIX continuation, and the sample index from OpenDML indexes, from idx1, or from a scan of the
// movi lists. Every size, count and offset is checked against the file before it is used; an
// index that points outside the file or at the wrong chunks is set aside for the next source.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/vfw/avi_layout.h"
#include "platform/vfw/codec_tags.h"
#include "platform/win/bytes.h"

namespace avi {

// Turns an open AVI file into a FileLayout and converts the two fixed headers between bytes and
// structs. ReadLayout drives a Reader, whose Run first parses the header list and collects the
// movi ranges, then builds the sample index, and last computes byte positions, because Length
// depends on them for byte streams. A stream's place in the header list is its number: it
// subscripts out_.streams and indexSources_ alike and must match the two digits in chunk ids. File
// access goes through ReadAt, which uses pread and so leaves the descriptor's position alone,
// resumes after partial reads, and treats end of file as failure.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Each chunkStart entry is the sum of the sizes before it: sizes 100, 50 and 70 give 0, 100, 150
// and a totalBytes of 220, which is 55 samples of 4 bytes. Other streams get only the total and an
// empty chunkStart. It must run again after the index changes.
void StreamLayout::ComputeByteStarts() {
  chunkStart.clear();
  totalBytes = 0;
  if (!IsByteStream()) {
    for (const IndexEntry& e : index) totalBytes += e.size;
    return;
  }
  chunkStart.reserve(index.size());
  for (const IndexEntry& e : index) {
    chunkStart.push_back(totalBytes);
    totalBytes += e.size;
  }
}

// The read order is the layout in the file and has to stay the same as in WriteMainHeader.
AVIMAINHEADER ParseMainHeader(const std::vector<BYTE>& bytes) {
  std::vector<BYTE> b = bytes;
  // Only ever grows the copy, so a longer chunk keeps its extra bytes, which are then not read.
  b.resize(std::max<std::size_t>(b.size(), kAviMainHeaderBytes), 0);
  ByteReader r(b);
  AVIMAINHEADER h;
  h.dwMicroSecPerFrame = r.u32();
  h.dwMaxBytesPerSec = r.u32();
  h.dwPaddingGranularity = r.u32();
  h.dwFlags = r.u32();
  h.dwTotalFrames = r.u32();
  h.dwInitialFrames = r.u32();
  h.dwStreams = r.u32();
  h.dwSuggestedBufferSize = r.u32();
  h.dwWidth = r.u32();
  h.dwHeight = r.u32();
  for (DWORD& d : h.dwReserved) d = r.u32();
  return h;
}

// The fields up to dwSampleSize take 48 bytes and rcFrame, as four 16-bit values, 8 more. A
// 48-byte header therefore parses with an empty rectangle.
AVISTREAMHEADER ParseStreamHeader(const std::vector<BYTE>& bytes) {
  std::vector<BYTE> b = bytes;
  b.resize(std::max<std::size_t>(b.size(), kAviStreamHeaderBytes), 0);
  ByteReader r(b);
  AVISTREAMHEADER h;
  h.fccType = r.u32();
  h.fccHandler = r.u32();
  h.dwFlags = r.u32();
  h.wPriority = r.u16();
  h.wLanguage = r.u16();
  h.dwInitialFrames = r.u32();
  h.dwScale = r.u32();
  h.dwRate = r.u32();
  h.dwStart = r.u32();
  h.dwLength = r.u32();
  h.dwSuggestedBufferSize = r.u32();
  h.dwQuality = r.u32();
  h.dwSampleSize = r.u32();
  h.rcFrame.left = r.i16();
  h.rcFrame.top = r.i16();
  h.rcFrame.right = r.i16();
  h.rcFrame.bottom = r.i16();
  return h;
}

// Replaces what out held; it does not append.
void WriteMainHeader(std::vector<BYTE>& out, const AVIMAINHEADER& h) {
  ByteWriter w;
  w.u32(h.dwMicroSecPerFrame);
  w.u32(h.dwMaxBytesPerSec);
  w.u32(h.dwPaddingGranularity);
  w.u32(h.dwFlags);
  w.u32(h.dwTotalFrames);
  w.u32(h.dwInitialFrames);
  w.u32(h.dwStreams);
  w.u32(h.dwSuggestedBufferSize);
  w.u32(h.dwWidth);
  w.u32(h.dwHeight);
  for (DWORD d : h.dwReserved) w.u32(d);
  out = w.data();
}

// Mirror of ParseStreamHeader, with the rectangle again narrowed to 16-bit values. Earlier
// contents of out are lost.
void WriteStreamHeader(std::vector<BYTE>& out, const AVISTREAMHEADER& h) {
  ByteWriter w;
  w.u32(h.fccType);
  w.u32(h.fccHandler);
  w.u32(h.dwFlags);
  w.u16(h.wPriority);
  w.u16(h.wLanguage);
  w.u32(h.dwInitialFrames);
  w.u32(h.dwScale);
  w.u32(h.dwRate);
  w.u32(h.dwStart);
  w.u32(h.dwLength);
  w.u32(h.dwSuggestedBufferSize);
  w.u32(h.dwQuality);
  w.u32(h.dwSampleSize);
  w.i16(h.rcFrame.left);
  w.i16(h.rcFrame.top);
  w.i16(h.rcFrame.right);
  w.i16(h.rcFrame.bottom);
  out = w.data();
}

// The comparison is exact, so both spellings of a code must be listed: MJPG and mjpg each have a
// case. A code not found here makes Scan look into the sample data or fall back to marking only a
// first key frame.
bool IsIntraOnlyCode(DWORD compression) {
  switch (compression) {
    case 0:  // BI_RGB
    case 3:  // BI_BITFIELDS
    case mmioFOURCC('D', 'I', 'B', ' '):
    case mmioFOURCC('R', 'G', 'B', ' '):
    case mmioFOURCC('R', 'A', 'W', ' '):
    case mmioFOURCC('M', 'J', 'P', 'G'):
    case mmioFOURCC('m', 'j', 'p', 'g'):
    case mmioFOURCC('A', 'V', 'R', 'n'):
    case mmioFOURCC('d', 'm', 'b', '1'):
    case mmioFOURCC('H', 'F', 'Y', 'U'):
    case mmioFOURCC('F', 'F', 'V', 'H'):
    case mmioFOURCC('Y', 'U', 'Y', '2'):
    case mmioFOURCC('U', 'Y', 'V', 'Y'):
    case mmioFOURCC('Y', 'V', '1', '2'):
    case mmioFOURCC('I', '4', '2', '0'):
    case mmioFOURCC('I', 'Y', 'U', 'V'):
    case mmioFOURCC('d', 'v', 's', 'd'):
    case mmioFOURCC('D', 'V', 'S', 'D'):
      return true;
    default:
      return false;
  }
}

namespace {

// These compare directly with values from ByteReader::u32, where the first character of the code
// is the low byte.
constexpr DWORD kRIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr DWORD kLIST = mmioFOURCC('L', 'I', 'S', 'T');
constexpr DWORD kAVI = mmioFOURCC('A', 'V', 'I', ' ');
constexpr DWORD kAVIX = mmioFOURCC('A', 'V', 'I', 'X');
constexpr DWORD kHdrl = mmioFOURCC('h', 'd', 'r', 'l');
constexpr DWORD kAvih = mmioFOURCC('a', 'v', 'i', 'h');
constexpr DWORD kStrl = mmioFOURCC('s', 't', 'r', 'l');
constexpr DWORD kStrh = mmioFOURCC('s', 't', 'r', 'h');
constexpr DWORD kStrf = mmioFOURCC('s', 't', 'r', 'f');
constexpr DWORD kStrn = mmioFOURCC('s', 't', 'r', 'n');
constexpr DWORD kIndx = mmioFOURCC('i', 'n', 'd', 'x');
constexpr DWORD kOdml = mmioFOURCC('o', 'd', 'm', 'l');
constexpr DWORD kDmlh = mmioFOURCC('d', 'm', 'l', 'h');
constexpr DWORD kMovi = mmioFOURCC('m', 'o', 'v', 'i');
constexpr DWORD kIdx1 = mmioFOURCC('i', 'd', 'x', '1');
constexpr DWORD kRec = mmioFOURCC('r', 'e', 'c', ' ');

// The header list is read into memory; a larger one is not an AVI file we can use.
constexpr std::uint64_t kMaxHeaderListBytes = 16u << 20;
// A standard index chunk larger than this is refused.
constexpr std::uint64_t kMaxIndexChunkBytes = 256u << 20;

// RIFF chunks start at even distances, so 5 data bytes take up 6. The 64-bit type keeps the
// largest 32-bit size, 0xFFFFFFFF, from wrapping to 0.
std::uint64_t Padded(std::uint64_t size) { return size + (size & 1); }

// The stream number of a chunk id "##xx", or -1.
int StreamOfChunk(DWORD id) {
  // "01wb" gives 0 and 1, so stream 1. "idx1" or "ix00" fails the digit test on its first
  // character, which is how index chunks inside a movi list are passed over. The last two
  // characters are not looked at.
  const int a = static_cast<int>(id & 0xFF) - '0';
  const int b = static_cast<int>((id >> 8) & 0xFF) - '0';
  if (a < 0 || a > 9 || b < 0 || b > 9) return -1;
  return a * 10 + b;
}

// Positions are offsets into the buffer that was split, not into the file. For a LIST, data and
// size still include the four bytes of the list type, so its children begin at data + 4.
struct MemChunk {
  DWORD id = 0;
  DWORD listType = 0;  // for LIST chunks
  std::size_t data = 0;
  std::size_t size = 0;
};

// The chunks of buf[begin, end), in order. False when a chunk runs past end.
bool SplitChunks(const std::vector<BYTE>& buf, std::size_t begin, std::size_t end, std::vector<MemChunk>& out) {
  std::size_t pos = begin;
  // pos never exceeds end here, which keeps the unsigned subtraction from wrapping. Fewer than 8
  // bytes left over are ignored.
  while (end - pos >= 8) {
    ByteReader r(buf.data() + pos, end - pos);
    MemChunk c;
    c.id = r.u32();
    const std::uint64_t size = r.u32();
    if (size > end - pos - 8) return false;
    c.data = pos + 8;
    c.size = static_cast<std::size_t>(size);
    if (c.id == kLIST) {
      // Callers split a list's contents from data + 4 and rely on this minimum.
      if (c.size < 4) return false;
      c.listType = r.u32();
    }
    out.push_back(c);
    // A last chunk of 5 bytes in a 13-byte range moves pos to 14, one past end; the chunk is
    // already stored and the loop must stop there.
    pos += 8 + static_cast<std::size_t>(Padded(size));
    if (pos > end) break;  // an odd last chunk without its pad byte
  }
  return true;
}

// Positions are absolute in the file and end is exclusive; begin is listTypePos + 4.
struct MoviRange {
  std::uint64_t listTypePos = 0;  // where "movi" stands (the base of idx1 offsets)
  std::uint64_t begin = 0;        // first chunk
  std::uint64_t end = 0;
};

struct StreamIndexSource {
  std::vector<BYTE> indx;  // indx chunk data, empty when none
};

// Meant for a single Run: movi_ and indexSources_ only grow, and the results go straight into the
// caller's layout, which must outlive the object.
class Reader {
 public:
  Reader(int fd, std::uint64_t fileSize, FileLayout& out) : fd_(fd), fileSize_(fileSize), out_(out) {}

  // Needs both a header list and a movi list. Trouble inside the first RIFF mostly fails the read,
  // while trouble in a continuation segment only ends the search for more data.
  LONG Run() {
    BYTE head[12];
    if (fileSize_ < 12 || !ReadAt(fd_, 0, head, 12)) return AVIERR_FILEREAD;
    ByteReader r(head, 12);
    const DWORD riff = r.u32();
    const std::uint64_t riffSize = r.u32();
    const DWORD form = r.u32();
    if (riff != kRIFF || form != kAVI) return AVIERR_BADFORMAT;
    // A RIFF size left at 0 (a writer that never finished) covers the whole file.
    const std::uint64_t riffEnd = riffSize < 4 ? fileSize_ : std::min<std::uint64_t>(8 + riffSize, fileSize_);

    // Stay 0 when there is no idx1, which BuildIndex takes as too small to use. If several are
    // present the last one counts.
    std::uint64_t idx1Pos = 0, idx1Size = 0;
    bool haveHeader = false;
    std::uint64_t pos = 12;
    while (riffEnd >= pos + 8) {
      BYTE ch[12];
      if (!ReadAt(fd_, pos, ch, 8)) return AVIERR_FILEREAD;
      ByteReader cr(ch, 8);
      const DWORD id = cr.u32();
      std::uint64_t size = cr.u32();
      if (id == kLIST) {
        if (size < 4 || riffEnd < pos + 12) {
          if (haveHeader && !movi_.empty()) break;  // damage after what is needed
          return AVIERR_BADFORMAT;
        }
        if (!ReadAt(fd_, pos + 8, ch + 8, 4)) return AVIERR_FILEREAD;
        ByteReader tr(ch + 8, 4);
        const DWORD type = tr.u32();
        if (type == kHdrl && !haveHeader) {
          // Checked before the allocation, so a false size cannot ask for more memory than the
          // limit or the file allows.
          if (size > kMaxHeaderListBytes || pos + 8 + size > fileSize_) return AVIERR_BADFORMAT;
          std::vector<BYTE> hdrl(static_cast<std::size_t>(size - 4));
          if (!hdrl.empty() && !ReadAt(fd_, pos + 12, hdrl.data(), hdrl.size())) return AVIERR_FILEREAD;
          const LONG rc = ParseHeaderList(hdrl);
          if (rc != AVIERR_OK) return rc;
          haveHeader = true;
        } else if (type == kMovi && movi_.empty()) {
          // Only the first movi list of this RIFF is taken; idx1 offsets are resolved against it.
          MoviRange m;
          m.listTypePos = pos + 8;
          m.begin = pos + 12;
          // A movi list left with size 0 (a capture that never finished) runs to the end.
          m.end = size <= 4 ? riffEnd : std::min<std::uint64_t>(pos + 8 + size, riffEnd);
          movi_.push_back(m);
          if (size <= 4) size = riffEnd - pos - 8;
        }
      } else if (id == kIdx1) {
        idx1Pos = pos + 8;
        // idx1Pos is at most riffEnd, and so at most fileSize_, so the subtraction cannot wrap. An
        // idx1 cut off by the end of the file is used as far as it goes.
        idx1Size = std::min<std::uint64_t>({size, fileSize_ - idx1Pos, kMaxIndexChunkBytes});
      }
      pos += 8 + Padded(size);
    }
    if (!haveHeader || movi_.empty()) return AVIERR_BADFORMAT;

    // OpenDML continuation segments.
    pos = Padded(8 + riffSize);
    // pos comes from the declared RIFF size, not the clamped one: a size beyond the file skips
    // this loop, and a size of 0 leads to position 8, where "AVI " stands instead of RIFF.
    while (fileSize_ >= pos + 12) {
      BYTE ch[12];
      // A failed read is not an error here, since the movi lists found so far can still be used.
      if (!ReadAt(fd_, pos, ch, 12)) break;
      ByteReader cr(ch, 12);
      if (cr.u32() != kRIFF) break;
      const std::uint64_t size = cr.u32();
      if (cr.u32() != kAVIX || size < 4) break;
      const std::uint64_t end = std::min<std::uint64_t>(pos + 8 + size, fileSize_);
      std::uint64_t p = pos + 12;
      while (end >= p + 12) {
        if (!ReadAt(fd_, p, ch, 12)) break;
        ByteReader lr(ch, 12);
        const DWORD id = lr.u32();
        const std::uint64_t csize = lr.u32();
        // The list type is read only for a LIST; the && order keeps the reader's position right.
        if (id == kLIST && lr.u32() == kMovi && csize >= 4) {
          movi_.push_back(MoviRange{p + 8, p + 12, std::min<std::uint64_t>(p + 8 + csize, end)});
        }
        p += 8 + Padded(csize);
      }
      pos += 8 + Padded(size);
    }

    // Has to wait until the movi ranges are complete, because the ones idx1 does not cover are
    // scanned.
    BuildIndex(idx1Pos, idx1Size);
    for (StreamLayout& s : out_.streams) {
      s.ComputeByteStarts();
      // Sample positions are 32-bit signed: a stream must end where they can still count.
      if (s.Length() > 0x7FFFFFFFu || s.header.dwStart > 0x7FFFFFFFu - s.Length()) return AVIERR_BADFORMAT;
    }
    return AVIERR_OK;
  }

 private:
  // Takes the first avih and appends streams in the order of their strl lists, which fixes their
  // numbers. The dwStreams field is only held to the limit; the number of streams is what the
  // lists hold.
  LONG ParseHeaderList(const std::vector<BYTE>& hdrl) {
    std::vector<MemChunk> chunks;
    if (!SplitChunks(hdrl, 0, hdrl.size(), chunks)) return AVIERR_BADFORMAT;
    bool haveMain = false;
    for (const MemChunk& c : chunks) {
      if (c.id == kAvih && !haveMain) {
        if (c.size < kAviMainHeaderBytes) return AVIERR_BADFORMAT;
        out_.mainBytes.assign(hdrl.begin() + static_cast<std::ptrdiff_t>(c.data),
                              hdrl.begin() + static_cast<std::ptrdiff_t>(c.data + c.size));
        out_.main = ParseMainHeader(out_.mainBytes);
        if (out_.main.dwStreams > kMaxStreams) return AVIERR_BADFORMAT;
        haveMain = true;
      } else if (c.id == kLIST && c.listType == kStrl) {
        if (out_.streams.size() >= kMaxStreams) return AVIERR_BADFORMAT;
        const LONG rc = ParseStreamList(hdrl, c);
        if (rc != AVIERR_OK) return rc;
      } else if (c.id == kLIST && c.listType == kOdml) {
        std::vector<MemChunk> inner;
        if (!SplitChunks(hdrl, c.data + 4, c.data + c.size, inner)) return AVIERR_BADFORMAT;
        for (const MemChunk& d : inner) {
          // dmlh can be longer, but only its first value, the frame total over the whole file, is
          // kept.
          if (d.id == kDmlh && d.size >= 4) {
            ByteReader r(hdrl.data() + d.data, d.size);
            out_.dmlTotalFrames = r.u32();
          }
        }
      }
    }
    if (!haveMain || out_.streams.empty()) return AVIERR_BADFORMAT;
    return AVIERR_OK;
  }

  // Uses the first strh, strf and indx but the last strn. Nothing is stored until the checks pass,
  // so a refused stream leaves both stream vectors as they were.
  LONG ParseStreamList(const std::vector<BYTE>& hdrl, const MemChunk& list) {
    std::vector<MemChunk> chunks;
    if (!SplitChunks(hdrl, list.data + 4, list.data + list.size, chunks)) return AVIERR_BADFORMAT;
    StreamLayout s;
    StreamIndexSource src;
    bool haveHeader = false, haveFormat = false;
    auto bytesOf = [&](const MemChunk& c) {
      return std::vector<BYTE>(hdrl.begin() + static_cast<std::ptrdiff_t>(c.data),
                               hdrl.begin() + static_cast<std::ptrdiff_t>(c.data + c.size));
    };
    for (const MemChunk& c : chunks) {
      if (c.id == kStrh && !haveHeader) {
        // 48 bytes reach through dwSampleSize; a header without the rectangle is accepted.
        if (c.size < 48) return AVIERR_BADFORMAT;
        s.headerBytes = bytesOf(c);
        s.header = ParseStreamHeader(s.headerBytes);
        haveHeader = true;
      } else if (c.id == kStrf && !haveFormat) {
        s.format = bytesOf(c);
        haveFormat = true;
      } else if (c.id == kStrn) {
        std::vector<BYTE> n = bytesOf(c);
        // The name ends at the first zero byte, or at the end of the chunk when there is none.
        s.name.assign(n.begin(), std::find(n.begin(), n.end(), BYTE{0}));
      } else if (c.id == kIndx && src.indx.empty()) {
        src.indx = bytesOf(c);
      }
    }
    if (!haveHeader || !haveFormat) return AVIERR_BADFORMAT;
    if (s.header.fccType == streamtypeVIDEO) {
      // 40 bytes is a full BITMAPINFOHEADER. Scan reads the compression code at offset 16 of this
      // data and depends on the check.
      if (s.format.size() < 40) return AVIERR_BADFORMAT;
      ByteReader r(s.format);
      const DWORD biSize = r.u32();
      if (biSize < 40 || biSize > s.format.size()) return AVIERR_BADFORMAT;
      // Rate and scale are divisors when times are worked out, so a zero in either is refused.
      if (s.header.dwRate == 0 || s.header.dwScale == 0) return AVIERR_BADFORMAT;
    } else if (s.header.fccType == streamtypeAUDIO) {
      // 14 bytes is the size of the basic WAVEFORMAT.
      if (s.format.size() < 14) return AVIERR_BADFORMAT;
      if (s.header.dwRate == 0 || s.header.dwScale == 0) return AVIERR_BADFORMAT;
    }
    // The two vectors must be extended together, as BuildIndex uses one subscript for both.
    out_.streams.push_back(std::move(s));
    indexSources_.push_back(std::move(src));
    return AVIERR_OK;
  }

  // Reads the chunk header at pos; true when it is id with the given size.
  bool ChunkMatches(std::uint64_t pos, DWORD id, std::uint32_t size) {
    // Comparing the size as well as the stream number makes a chance match at a wrong offset
    // unlikely, which ReadIdx1 needs when it picks the base.
    BYTE h[8];
    if (pos + 8 > fileSize_ || !ReadAt(fd_, pos, h, 8)) return false;
    ByteReader r(h, 8);
    const DWORD gotId = r.u32();
    const DWORD gotSize = r.u32();
    // Some writers store the stream's chunk type loosely ("dc" for "db"): the stream number counts.
    return (gotId & 0xFFFF) == (id & 0xFFFF) && gotSize == size;
  }

  // Subtracting instead of adding avoids overflow for huge offsets. In a file of 1000 bytes,
  // offset 990 passes with size 10 and fails with 11; offset 1000 passes only with size 0.
  bool DataInFile(std::uint64_t offset, std::uint64_t size) const {
    return offset <= fileSize_ && size <= fileSize_ - offset;
  }

  // Sources are tried as a whole: one stream without a good OpenDML index sends them all to idx1
  // or the scan, so entries of different origin are not mixed for the same movi list.
  void BuildIndex(std::uint64_t idx1Pos, std::uint64_t idx1Size) {
    const std::size_t n = out_.streams.size();
    bool allOdml = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (indexSources_[i].indx.empty()) allOdml = false;
    }
    if (allOdml) {
      // Filled apart from out_, so that a failure at a later stream leaves nothing behind from the
      // earlier ones.
      std::vector<std::vector<IndexEntry>> indexes(n);
      bool ok = true;
      for (std::size_t i = 0; i < n && ok; ++i) ok = ReadOdmlIndex(i, indexes[i]);
      if (ok) {
        for (std::size_t i = 0; i < n; ++i) out_.streams[i].index = std::move(indexes[i]);
        out_.openDml = true;
        return;
      }
    }
    std::vector<std::vector<IndexEntry>> indexes(n);
    // A good idx1 describes the first movi list only, so scanning then starts at the second, and
    // its entries follow those from idx1.
    std::size_t scanFrom = 0;
    // ReadIdx1 can fail after adding entries; without the reset below, the scan would list those
    // chunks twice.
    if (idx1Size >= 16 && ReadIdx1(idx1Pos, idx1Size, indexes)) scanFrom = 1;
    else indexes.assign(n, {});
    for (std::size_t m = scanFrom; m < movi_.size(); ++m) Scan(movi_[m], indexes);
    for (std::size_t i = 0; i < n; ++i) out_.streams[i].index = std::move(indexes[i]);
    if (movi_.size() > 1) out_.openDml = true;
  }

  // Entries are 16 bytes, and a partial one at the end is ignored. A single bad entry rejects the
  // index, but indexes may then hold what was added before it.
  bool ReadIdx1(std::uint64_t pos, std::uint64_t size, std::vector<std::vector<IndexEntry>>& indexes) {
    const std::size_t count = static_cast<std::size_t>(size / 16);
    std::vector<BYTE> raw(count * 16);
    if (!ReadAt(fd_, pos, raw.data(), raw.size())) return false;
    const MoviRange& movi = movi_.front();
    ByteReader r(raw);
    std::uint64_t base = 0;
    bool baseKnown = false;
    std::vector<std::pair<DWORD, std::uint64_t>> toCheck;  // id, header position
    for (std::size_t k = 0; k < count; ++k) {
      const DWORD id = r.u32();
      const DWORD flags = r.u32();
      const std::uint64_t off = r.u32();
      const std::uint32_t csize = r.u32();
      // LIST entries stand for groupings such as "rec " and carry no sample.
      if (flags & AVIIF_LIST) continue;
      const int stream = StreamOfChunk(id);
      if (stream < 0 || static_cast<std::size_t>(stream) >= indexes.size()) continue;
      if (!baseKnown) {
        // Offsets may count from the "movi" type or from the start of the file, and the first
        // usable entry decides. With listTypePos 2040 and the first chunk header at 2044, an
        // offset of 4 selects the first form and 2044 the second.
        if (ChunkMatches(movi.listTypePos + off, id, csize)) base = movi.listTypePos;
        else if (ChunkMatches(off, id, csize)) base = 0;
        else return false;
        baseKnown = true;
      }
      const std::uint64_t header = base + off;
      if (header < movi.begin || !DataInFile(header + 8, csize) || header + 8 + csize > movi.end) return false;
      // Offsets in the index point at the data, 8 bytes past the chunk header. Of the stored flags
      // only the key frame bit is kept.
      indexes[static_cast<std::size_t>(stream)].push_back(IndexEntry{header + 8, csize, flags & AVIIF_KEYFRAME});
      toCheck.emplace_back(id, header);
    }
    // No entry named a known stream, so there is nothing to go by and the scan takes over.
    if (!baseKnown) return false;
    // Spot checks across the index: the chunks it names must be there.
    const std::size_t checks = std::min<std::size_t>(toCheck.size(), 32);
    for (std::size_t c = 0; c < checks; ++c) {
      // Spreads the checks evenly from the first entry to the last: 100 entries give positions 0,
      // 3, 6 and so on to 99. A single check is handled apart because checks - 1 would be a zero
      // divisor.
      const std::size_t k = checks == 1 ? 0 : c * (toCheck.size() - 1) / (checks - 1);
      const auto& [id, header] = toCheck[k];
      BYTE h[8];
      if (!ReadAt(fd_, header, h, 8)) return false;
      ByteReader hr(h, 8);
      if ((hr.u32() & 0xFFFF) != (id & 0xFFFF)) return false;
    }
    return true;
  }

  // Parses a standard index (type 1) held in data; appends its entries.
  bool ParseStandardIndex(const BYTE* data, std::size_t size, std::vector<IndexEntry>& out) {
    // The header is 24 bytes; base is added to each entry's 32-bit offset, which lets an index
    // reach past 4 GB. The order of the reads is the layout.
    ByteReader r(data, size);
    const WORD longsPerEntry = r.u16();
    r.u8();  // sub type
    const BYTE type = r.u8();
    const std::uint64_t entries = r.u32();
    const DWORD chunkId = r.u32();
    const std::uint64_t base = r.u64();
    r.u32();
    if (!r.ok() || type != 1 || (longsPerEntry != 2 && longsPerEntry != 3)) return false;
    const std::uint64_t entryBytes = 4u * longsPerEntry;
    // Dividing what remains, instead of multiplying entries, cannot overflow and bounds the loop
    // by data that is there.
    if (entries > r.remaining() / entryBytes) return false;
    // A chunk takes at least 8 bytes of header, so a file cannot hold more than this. Since out
    // grows over several indexes, the limit also stops a super index from naming the same one
    // again and again.
    if (out.size() + entries > fileSize_ / 8 + 1) return false;
    const std::size_t firstNew = out.size();
    for (std::uint64_t k = 0; k < entries; ++k) {
      const std::uint64_t off = r.u32();
      const DWORD rawSize = r.u32();
      if (longsPerEntry == 3) r.u32();
      // The top bit marks a sample that is not a key frame: 0x80000400 is 1024 bytes without the
      // key flag.
      const std::uint32_t csize = rawSize & 0x7FFFFFFFu;
      const std::uint64_t at = base + off;
      // at < base catches a wrapped sum. The minimum of 8 is for the chunk header, which is looked
      // up at offset - 8 below.
      if (at < base || at < 8 || !DataInFile(at, csize)) return false;
      out.push_back(IndexEntry{at, csize, (rawSize & 0x80000000u) ? 0u : AVIIF_KEYFRAME});
    }
    // Spot checks: the first and the last entry of this index must name their chunks.
    const std::size_t added = out.size() - firstNew;
    for (std::size_t k : {firstNew, out.size() - 1}) {
      // With nothing added, the two positions do not belong to this index and must not be used.
      if (added == 0) break;
      if (!ChunkMatches(out[k].offset - 8, chunkId, out[k].size)) return false;
    }
    return true;
  }

  // The indx chunk is either a standard index itself (type 1) or a super index (type 0) whose
  // 16-byte entries lead to standard indexes elsewhere in the file. Their samples are appended in
  // that order, which becomes the sample order.
  bool ReadOdmlIndex(std::size_t stream, std::vector<IndexEntry>& out) {
    const std::vector<BYTE>& indx = indexSources_[stream].indx;
    ByteReader r(indx);
    const WORD longsPerEntry = r.u16();
    r.u8();
    const BYTE type = r.u8();
    const std::uint64_t entries = r.u32();
    r.u32();
    if (!r.ok()) return false;
    // Parsed again from its first byte, since ParseStandardIndex expects the whole header.
    if (type == 1) return ParseStandardIndex(indx.data(), indx.size(), out);
    if (type != 0 || longsPerEntry != 4) return false;
    // Completes the 24-byte header; 12 bytes have been read so far.
    r.skip(12);
    if (!r.ok() || entries > r.remaining() / 16) return false;
    for (std::uint64_t k = 0; k < entries; ++k) {
      const std::uint64_t offset = r.u64();
      r.u32();  // size
      r.u32();  // duration
      BYTE h[8];
      // A super index entry points at the chunk header of the standard index, not at its data. The
      // size in that header is used, not the one in the entry.
      if (!DataInFile(offset, 8) || !ReadAt(fd_, offset, h, 8)) return false;
      ByteReader hr(h, 8);
      hr.u32();
      const std::uint64_t csize = hr.u32();
      if (csize > kMaxIndexChunkBytes || !DataInFile(offset + 8, csize)) return false;
      std::vector<BYTE> chunk(static_cast<std::size_t>(csize));
      if (!chunk.empty() && !ReadAt(fd_, offset + 8, chunk.data(), chunk.size())) return false;
      if (!ParseStandardIndex(chunk.data(), chunk.size(), out)) return false;
    }
    return true;
  }

  // For a file without an index: 1 when a stored MPEG-4 (part 2) or H.264 sample starts a picture
  // that needs no other, 0 when it does not, -1 when the codec gives no such sign.
  int KeyFromData(DWORD compression, std::uint64_t offset, std::uint64_t size) {
    // Looks for the first telling start code in at most 256 bytes of the sample.
    const AVCodecID id = vfwcodec::CodecForFourcc(compression);
    if (id != AV_CODEC_ID_MPEG4 && id != AV_CODEC_ID_H264) return -1;
    BYTE head[256];
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof head));
    if (!ReadAt(fd_, offset, head, n)) return -1;
    // The bound leaves room for the byte after the start code, head[i + 4].
    for (std::size_t i = 0; i + 4 < n; ++i) {
      if (head[i] != 0 || head[i + 1] != 0 || head[i + 2] != 1) continue;
      const BYTE code = head[i + 3];
      // The top two bits after the start code give the picture type: 0x10 yields 0, a key picture,
      // and 0x50 yields 1, a predicted one.
      if (id == AV_CODEC_ID_MPEG4 && code == 0xB6) return (head[i + 4] >> 6) == 0 ? 1 : 0;  // I-VOP
      if (id == AV_CODEC_ID_H264) {
        // The low five bits are the NAL unit type: 0x65 gives 5 and 0x41 gives 1. Others, such as
        // the parameter set 0x67 (7), are stepped over to reach a slice.
        const int type = code & 0x1F;
        if (type == 5) return 1;  // IDR slice
        if (type == 1) return 0;
      }
    }
    // MPEG-4 data without a picture in this window count as not key; for H.264 the question stays
    // open and Scan decides.
    return id == AV_CODEC_ID_MPEG4 ? 0 : -1;
  }

  // Indexes a movi list by walking its chunks; stops at the first chunk that runs past the end.
  void Scan(const MoviRange& movi, std::vector<std::vector<IndexEntry>>& indexes) {
    // Appends to indexes, so it can follow idx1 or an earlier movi list. A failed read keeps what
    // was found so far.
    std::uint64_t pos = movi.begin;
    const std::uint64_t end = std::min(movi.end, fileSize_);
    std::uint64_t limit = fileSize_ / 8 + 1;
    std::vector<bool> haveKey(indexes.size(), false);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      // Key frames known from earlier lists count, so a codec without a sign does not get a second
      // presumed key frame in a continuation.
      for (const IndexEntry& e : indexes[i]) haveKey[i] = haveKey[i] || (e.flags & AVIIF_KEYFRAME) != 0;
    }
    while (end >= pos + 8 && limit-- > 0) {
      BYTE h[12];
      if (!ReadAt(fd_, pos, h, 8)) return;
      ByteReader r(h, 8);
      const DWORD id = r.u32();
      const std::uint64_t size = r.u32();
      if (id == kLIST) {
        if (end < pos + 12 || !ReadAt(fd_, pos + 8, h + 8, 4)) return;
        ByteReader tr(h + 8, 4);
        if (tr.u32() == kRec) {
          // Steps over the 12 header bytes only, so the walk goes on inside the group. Other lists
          // are skipped whole.
          pos += 12;  // its chunks follow
          continue;
        }
      }
      if (size > end - pos - 8) return;
      const int stream = StreamOfChunk(id);
      if (stream >= 0 && static_cast<std::size_t>(stream) < indexes.size()) {
        std::vector<IndexEntry>& index = indexes[static_cast<std::size_t>(stream)];
        const StreamLayout& s = out_.streams[static_cast<std::size_t>(stream)];
        DWORD flags = AVIIF_KEYFRAME;
        if (s.IsVideo()) {
          ByteReader fr(s.format);
          // Skips to biCompression, the field at offset 16 of the BITMAPINFOHEADER.
          fr.skip(16);
          const DWORD compression = fr.u32();
          if (!IsIntraOnlyCode(compression)) {
            const int key = size == 0 ? 0 : KeyFromData(compression, pos + 8, size);
            // An empty sample is not key. Where the data give no sign, the first sample is taken
            // as key so that decoding has a place to start, and later ones are not.
            if (key == 0 || (key < 0 && haveKey[static_cast<std::size_t>(stream)])) flags = 0;
          }
        }
        if (flags & AVIIF_KEYFRAME) haveKey[static_cast<std::size_t>(stream)] = true;
        index.push_back(IndexEntry{pos + 8, static_cast<std::uint32_t>(size), flags});
      }
      pos += 8 + Padded(size);
    }
  }

  int fd_;
  std::uint64_t fileSize_;
  FileLayout& out_;
  // In file order; the front one belongs to the first RIFF.
  std::vector<MoviRange> movi_;
  std::vector<StreamIndexSource> indexSources_;
};

}  // namespace

// A failure leaves an empty layout, not a half-filled one. The descriptor stays open and remains
// the caller's.
LONG ReadLayout(int fd, std::uint64_t fileSize, FileLayout& out) {
  out = FileLayout{};
  Reader reader(fd, fileSize, out);
  const LONG rc = reader.Run();
  if (rc != AVIERR_OK) out = FileLayout{};
  return rc;
}

}  // namespace avi
