/*
 * Turns frames into an FLC file as they arrive: a frame becomes a 16-byte header and up to two
 * chunks, encoded against the palette and picture kept from earlier frames. The encoders send
 * bytes through Write, which gathers them in one window of the file and advances position_; sizes
 * and counts go out as zeros and are patched by WriteAt. WriteChunk takes back the bytes of an
 * encoder that returns -1. Create must come first, as it sizes the window and opens the file;
 * Close reads the first frame through the same window, adds the ring frame and rewrites the
 * header.
 */
#include "imaging/flc_writer.h"

#include <algorithm>
#include <cstring>

namespace {

// Positions are DWORDs, so this is the furthest a write may end: Write refuses to pass it and Seek
// clamps to it.
constexpr DWORD kMaxFileBytes = 0xFFFFFFFFu;

// An 8-bit picture seen as top-first lines: line k is storage row h - 1 - k.
struct Lines {
  const BYTE* bits = nullptr;
  DWORD stride = 0;
  int width = 0;
  int height = 0;
  const BYTE* Line(int k) const { return bits + static_cast<std::size_t>(height - 1 - k) * stride; }
  const BYTE* Row(int row) const { return bits + static_cast<std::size_t>(row) * stride; }
};

// Locks an 8-bit DIB block for reading; empty when it is not one of the writer's size.
class LockedFrame {
 public:
  // dib_ is constructed on the member handle_, so handle_ has to be declared first. bits is set
  // only after both checks pass and doubles as the sign that a lock is held, which the destructor
  // tests. The block stays the caller's; nothing here frees it.
  LockedFrame(HGLOBAL block, int width, int height) : handle_(block), dib_(handle_) {
    if (dib_.IsValid() != kDibOk) return;
    const SIZE s = dib_.GetSize();
    if (s.cx != width || s.cy != height) return;
    lines_.bits = dib_.GetBits();
    lines_.stride = dib_.GetStride();
    lines_.width = width;
    lines_.height = height;
  }
  ~LockedFrame() {
    if (lines_.bits != nullptr) dib_.UnlockBits();
  }
  LockedFrame(const LockedFrame&) = delete;
  LockedFrame& operator=(const LockedFrame&) = delete;
  explicit operator bool() const { return lines_.bits != nullptr; }
  const Lines& lines() const { return lines_; }

 private:
  HGLOBAL handle_;
  CPalDib dib_;
  Lines lines_;
};

}  // namespace

CFlcWriter::CFlcWriter(DWORD windowBytes) : windowBytes_(std::max<DWORD>(windowBytes, 1)) {}

// Without a Close before it, bytes still in the window are not written out, and the header in the
// file keeps the zero type it had at Create.
CFlcWriter::~CFlcWriter() {
  if (open_) file_.Close();
  if (frameHandle_ != 0) GlobalFree(frameHandle_);
}

// ---- the output window ----

void CFlcWriter::FileWriteAt(DWORD position, const BYTE* data, DWORD length) {
  if (length == 0) return;
  if (file_.Seek(position, CFile::begin) < 0 || !file_.Write(data, length)) failed_ = true;
}

// Returns how many bytes were read; Read fills the rest of its range with zeros.
DWORD CFlcWriter::FileReadAt(DWORD position, BYTE* data, DWORD length) {
  if (length == 0) return 0;
  if (file_.Seek(position, CFile::begin) < 0) {
    failed_ = true;
    return 0;
  }
  return file_.Read(data, length);
}

// Writes the window out, empties it and puts the file pointer back at position_. After a read
// fills a 20000-byte window at 128 in a file whose data ends at 500, only the 372 bytes from 128
// to 499 go back.
int CFlcWriter::Flush() {
  if (windowEnd_ > windowStart_) {
    // Bytes a read brought in past the data written so far are not the file's: never write them.
    const DWORD end = std::min(windowEnd_, std::max(dataEnd_, windowStart_));
    FileWriteAt(windowStart_, buffer_.data(), end - windowStart_);
  }
  windowStart_ = windowEnd_ = 0;
  if (file_.Seek(position_, CFile::begin) < 0) failed_ = true;
  return 0;
}

// Tries four cases in order: longer than the window goes straight to the file, inside the window
// overwrites it, touching or overlapping its end extends it, and the rest starts a new window at
// position_. Failures only set failed_; the return value is 0 in each case, so callers learn of
// them from Failed.
int CFlcWriter::Write(const void* data, DWORD length) {
  if (length == 0) return 0;
  const auto* bytes = static_cast<const BYTE*>(data);
  // The sum is taken in 64 bits because a DWORD would wrap and let the write pass the test.
  if (static_cast<unsigned long long>(position_) + length > kMaxFileBytes) {
    failed_ = true;
    return 0;
  }
  const DWORD last = position_ + length - 1;
  const bool empty = windowEnd_ <= windowStart_;
  if (length > windowBytes_) {
    // The window goes out first; written later, its older bytes could land on top of this direct
    // write.
    Flush();
    FileWriteAt(position_, bytes, length);
  } else if (!empty && position_ >= windowStart_ && last < windowEnd_) {
    std::memcpy(buffer_.data() + (position_ - windowStart_), bytes, length);
  } else if (!empty && position_ >= windowStart_ && position_ <= windowEnd_ &&
             static_cast<unsigned long long>(last) < static_cast<unsigned long long>(windowStart_) + windowBytes_) {
    std::memcpy(buffer_.data() + (position_ - windowStart_), bytes, length);
    windowEnd_ = last + 1;
  } else {
    // The window holds one unbroken range, so a write before it or past a gap cannot join it.
    Flush();
    windowStart_ = windowEnd_ = position_;
    std::memcpy(buffer_.data(), bytes, length);
    windowEnd_ = last + 1;
  }
  position_ += length;
  dataEnd_ = std::max(dataEnd_, position_);
  return 0;
}

// An empty window is filled from position_ onward, so a series of small reads costs one file
// access. Data already in the window is served from there, including bytes not yet in the file.
int CFlcWriter::Read(void* data, DWORD length) {
  if (length == 0) return 0;
  auto* bytes = static_cast<BYTE*>(data);
  const DWORD last = position_ + length - 1;
  if (length > windowBytes_) {
    Flush();
    const DWORD got = FileReadAt(position_, bytes, length);
    std::memset(bytes + got, 0, length - got);
  } else {
    if (windowEnd_ <= windowStart_) {
      Flush();
      const DWORD got = FileReadAt(position_, buffer_.data(), windowBytes_);
      std::memset(buffer_.data() + got, 0, windowBytes_ - got);
      windowStart_ = position_;
      windowEnd_ = position_ + windowBytes_;
    }
    if (position_ >= windowStart_ && last < windowEnd_) {
      std::memcpy(bytes, buffer_.data() + (position_ - windowStart_), length);
    } else {
      // The flush brings the file up to date before it is read directly. It also leaves the window
      // empty, so the next small read fills it from the new position.
      Flush();
      const DWORD got = FileReadAt(position_, bytes, length);
      std::memset(bytes + got, 0, length - got);
    }
  }
  position_ += length;
  return 0;
}

// Moves position_ alone; the file and the window are not touched until the next transfer. Results
// below 0 or above kMaxFileBytes are clamped.
int CFlcWriter::Seek(long long offset, bool rewind) {
  const long long to = rewind ? 0 : static_cast<long long>(position_) + offset;
  position_ = static_cast<DWORD>(std::clamp<long long>(to, 0, kMaxFileBytes));
  return 0;
}

int CFlcWriter::SeekTo(DWORD position) { return Seek(static_cast<long long>(position) - position_); }

// Patches bytes written earlier and returns to the writing position. Inside the window this is a
// plain copy; outside it, the window moves to the patch and the next write moves it again.
int CFlcWriter::WriteAt(DWORD position, const void* data, DWORD length) {
  const DWORD back = position_;
  SeekTo(position);
  Write(data, length);
  SeekTo(back);
  return 0;
}

int CFlcWriter::WriteWord(WORD value) {
  const BYTE b[2] = {static_cast<BYTE>(value & 0xFF), static_cast<BYTE>(value >> 8)};
  return Write(b, 2);
}

int CFlcWriter::WriteByte(BYTE value) { return Write(&value, 1); }

// ---- the file ----

void CFlcWriter::WriteHeaderField(int offset, DWORD value, int bytes) {
  // Low byte first: 0x1234 in two bytes at offset 8 stores 0x34, then 0x12. Only header_ in memory
  // changes; the file gets it when Close writes the header again.
  for (int i = 0; i < bytes; ++i) header_[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

int CFlcWriter::Create(const std::string& path, int width, int height, DWORD speed) {
  if (width < 1 || height < 1 || width > kDibMaxSide || height > kDibMaxSide) return kDibBadSize;
  try {
    buffer_.assign(windowBytes_, 0);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  windowStart_ = windowEnd_ = 0;
  WriteHeaderField(8, static_cast<DWORD>(width), 2);
  WriteHeaderField(10, static_cast<DWORD>(height), 2);
  WriteHeaderField(16, speed, 4);
  if (!file_.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary)) return -1;
  open_ = true;
  failed_ = false;
  position_ = dataEnd_ = 0;
  framesWritten_ = 0;
  // Provisional: it reserves the first 128 bytes, with type, depth and frame count still zero.
  Write(header_, kFlcHeaderBytes);
  // position_ is now 128, the offset where the first frame starts.
  WriteHeaderField(80, position_, 4);
  paletteWritten_ = false;
  width_ = width;
  height_ = height;
  // Binding ties previous_ to frameHandle_, which EncodeDelta locks for comparison and the
  // destructor frees.
  previous_.Bind(frameHandle_);
  const int r = previous_.Create(SIZE{width, height});
  return r == kDibNoMemory ? -2 : r;
}

void CFlcWriter::CopyToPrevious(HGLOBAL image) {
  HGLOBAL handle = image;
  CPalDib source(handle);
  previous_.Copy(source);
}

// Reserves the frame header, writes the palette chunk before the image chunk, then patches in the
// size and the number of chunks that were kept. A frame whose chunks are all dropped is still
// written and counted, as 16 bytes of header.
int CFlcWriter::WriteFrame(HGLOBAL image, WORD chunkType, const BYTE* palette) {
  const DWORD start = position_;
  const BYTE zeros[16] = {};
  Write(zeros, 16);
  WORD chunks = 0;
  int result = 0;
  if (palette != nullptr) {
    result = WriteChunk(kFlcChunkColour256, 0, palette);
    if (result == 0) chunks = 1;
  }
  if (image != 0) {
    result = WriteChunk(chunkType, image, nullptr);
    if (result == 0) ++chunks;
  }
  BYTE frameHeader[16] = {};
  const DWORD size = position_ - start;
  for (int i = 0; i < 4; ++i) frameHeader[i] = static_cast<BYTE>(size >> (8 * i));
  frameHeader[4] = 0xFA;
  frameHeader[5] = 0xF1;
  frameHeader[6] = static_cast<BYTE>(chunks);
  WriteAt(start, frameHeader, 16);
  // The counter is a WORD; at its limit it stays put and the writer is marked failed rather than
  // wrapping to 0.
  if (framesWritten_ == 0xFFFF) {
    failed_ = true;
  } else {
    ++framesWritten_;
  }
  // After the first frame, position_ is where the second one will start, or the ring frame if no
  // other follows.
  if (framesWritten_ == 1) WriteHeaderField(84, position_, 4);
  return result;
}

// The stored size includes the six header bytes, so it is known only once the encoder is done. A
// type outside the switch produces a chunk of just those six bytes.
int CFlcWriter::WriteChunk(WORD type, HGLOBAL image, const BYTE* palette) {
  const DWORD start = position_;
  const DWORD dataEndBefore = dataEnd_;
  const BYTE zeros[6] = {};
  Write(zeros, 6);
  int result = 0;
  switch (type) {
    case kFlcChunkColour256:
      result = EncodeColour(palette);
      break;
    case kFlcChunkDelta:
      result = EncodeDelta(image);
      break;
    case kFlcChunkBlack:
      // The chunk has no data, but the kept picture must turn black too, or the next delta would
      // be measured against the wrong pixels.
      previous_.Fill(0);
      break;
    case kFlcChunkByteRun:
      result = EncodeByteRun(image);
      break;
    case kFlcChunkCopy:
      result = EncodeCopy(image);
      break;
    default:
      break;
  }
  if (result == -1) {
    // The chunk does not exist: what follows overwrites its bytes.
    SeekTo(start);
    // Lowering dataEnd_ keeps Flush from writing the dropped bytes left in the window. Those
    // already in the file are overwritten by later output or cut off by Close.
    dataEnd_ = std::max(dataEndBefore, start);
    return -1;
  }
  const DWORD size = position_ - start;
  const BYTE chunkHeader[6] = {static_cast<BYTE>(size), static_cast<BYTE>(size >> 8), static_cast<BYTE>(size >> 16),
                               static_cast<BYTE>(size >> 24), static_cast<BYTE>(type), static_cast<BYTE>(type >> 8)};
  WriteAt(start, chunkHeader, 6);
  return 0;
}

// The first palette goes out whole; later ones only as runs of entries that differ from palette_,
// which is updated alongside. If just entries 10 to 12 change, the single packet is skip 10, count
// 3 and nine bytes.
int CFlcWriter::EncodeColour(const BYTE* palette) {
  if (palette == nullptr) return -1;
  const DWORD countAt = position_;
  WriteWord(0);
  WORD packets = 0;
  if (!paletteWritten_) {
    const BYTE packet[2] = {0, 0};  // skip 0, count 0 = 256 entries
    Write(packet, 2);
    Write(palette, 768);
    std::memcpy(palette_, palette, 768);
    paletteWritten_ = true;
    packets = 1;
  } else {
    int i = 0;
    while (i < 256) {
      int unchanged = 0;
      while (i + unchanged < 256 && std::memcmp(palette + 3 * (i + unchanged), palette_ + 3 * (i + unchanged), 3) == 0) {
        ++unchanged;
      }
      i += unchanged;
      if (i >= 256) break;
      int changed = 0;
      while (i + changed < 256 && std::memcmp(palette + 3 * (i + changed), palette_ + 3 * (i + changed), 3) != 0) {
        ++changed;
      }
      // The skip counts from the end of the previous packet. A count of 256 does not fit a byte
      // and is stored as 0.
      const BYTE packet[2] = {static_cast<BYTE>(unchanged), static_cast<BYTE>(changed == 256 ? 0 : changed)};
      Write(packet, 2);
      Write(palette + 3 * i, static_cast<DWORD>(3 * changed));
      std::memcpy(palette_ + 3 * i, palette + 3 * i, static_cast<std::size_t>(3 * changed));
      i += changed;
      ++packets;
    }
    // An unchanged palette needs no chunk; -1 makes WriteChunk remove the count word already
    // written.
    if (packets == 0) return -1;
  }
  const BYTE count[2] = {static_cast<BYTE>(packets), static_cast<BYTE>(packets >> 8)};
  WriteAt(countAt, count, 2);
  return 0;
}

int CFlcWriter::EncodeByteRun(HGLOBAL image) {
  {
    LockedFrame frame(image, width_, height_);
    if (!frame) return -1;  // not a picture of the animation's size: no chunk rather than a broken one
    const Lines& lines = frame.lines();
    const int w = width_;
    std::vector<BYTE> out;
    out.reserve(static_cast<std::size_t>(w) + 8);
    for (int k = 0; k < height_; ++k) {
      const BYTE* line = lines.Line(k);
      out.clear();
      out.push_back(0);  // the line's packet count
      int packets = 0;
      int col = 0;
      while (col < w) {
        int run = 1;
        while (col + run < w && run < 127 && line[col + run] == line[col]) ++run;
        // A single byte in the last column has no neighbour to compare with and is stored as a run
        // of 1.
        if (run > 1 || col == w - 1) {
          out.push_back(static_cast<BYTE>(run));
          out.push_back(line[col]);
          col += run;
        } else {
          // Literal bytes up to the first byte that equals the one after it.
          int end = col;
          while (end < w && !(end + 1 < w && line[end] == line[end + 1]) && end - col < 127) ++end;
          const int n = end - col;
          out.push_back(static_cast<BYTE>(-n));
          out.insert(out.end(), line + col, line + end);
          col = end;
        }
        ++packets;
      }
      // The count has one byte; above 255 it is stored as 0, and a reader has to end the line by
      // its width.
      out[0] = static_cast<BYTE>(packets > 255 ? 0 : packets);
      Write(out.data(), static_cast<DWORD>(out.size()));
    }
  }
  CopyToPrevious(image);
  return 0;
}

// Writes width_ bytes per line, top line first, without the row padding of the DIB.
int CFlcWriter::EncodeCopy(HGLOBAL image) {
  {
    LockedFrame frame(image, width_, height_);
    if (!frame) return -1;  // not a picture of the animation's size: no chunk rather than a broken one
    for (int k = 0; k < height_; ++k) Write(frame.lines().Line(k), static_cast<DWORD>(width_));
  }
  CopyToPrevious(image);
  return 0;
}

// Walks the rows from the top and writes only those that differ from the kept picture, as packets
// of whole two-pixel words. Returns -1 when no pixel differs, so the chunk is dropped.
int CFlcWriter::EncodeDelta(HGLOBAL image) {
  int result = -1;
  {
    LockedFrame frame(image, width_, height_);
    if (!frame) return -1;
    HGLOBAL previousHandle = frameHandle_;
    LockedFrame before(previousHandle, width_, height_);
    if (!before) return -1;
    const Lines& now = frame.lines();
    const Lines& old = before.lines();
    const int w = width_;
    const bool oddWidth = (w & 1) != 0;
    // Packets start below this column; for width 5 it is 4, which leaves column 4 to lastDiffers.
    const int limit = oddWidth ? w - 1 : w;
    const DWORD linesAt = position_;
    WriteWord(0);
    int encoded = 0;
    int lastEncodedRow = height_;  // the line above the top
    for (int row = height_ - 1; row >= 0; --row) {
      const BYTE* a = now.Row(row);
      const BYTE* b = old.Row(row);
      // The last column of an odd width lies outside every word: it has a word of its own.
      const bool lastDiffers = oddWidth && a[w - 1] != b[w - 1];
      bool started = false;
      DWORD countAt = 0;
      int packets = 0;
      // Opens a line on its first difference, in the order a reader expects: skip word, last-pixel
      // word, packet count. Three unchanged lines give the skip word 0xFFFD.
      const auto startLine = [&] {
        const int skipped = lastEncodedRow - row - 1;
        if (skipped > 0) WriteWord(static_cast<WORD>(-skipped));
        if (lastDiffers) WriteWord(static_cast<WORD>(0x8000 | a[w - 1]));
        countAt = position_;
        WriteWord(0);
        started = true;
      };
      int previousEnd = -1;
      int col = 0;
      while (col < limit) {
        while (col < limit && a[col] == b[col]) ++col;
        if (col >= limit) break;
        if (!started) startLine();
        int start = col;
        // Keeps the skip within a signed byte by placing a filler word in a long gap. With the
        // first difference at column 300, fillers go at 126 and 254, each after a skip of 126, and
        // the real packet follows after a skip of 44.
        if (start - previousEnd > 128) start = previousEnd + 128;
        // Packets start on even columns and end on odd ones. previousEnd is therefore odd, and
        // stepping back one column cannot reach into the previous packet.
        if (start & 1) --start;
        int end = start;
        for (int c = start + 1; c < w && a[c] != b[c]; ++c) end = c;
        // An odd length is rounded to whole words by taking one more pixel, or by giving up the
        // last column of an odd width, which lastDiffers covers.
        if (((end - start + 1) & 1) != 0) {
          if (end == w - 1) {
            --end;
          } else {
            ++end;
          }
        }
        // The count is a signed byte, so a packet holds at most 127 words, 254 pixels; the loop
        // resumes right after it.
        if ((end - start + 1) / 2 > 127) end = start + 253;
        const BYTE packet[2] = {static_cast<BYTE>(start - previousEnd - 1), static_cast<BYTE>((end - start + 1) / 2)};
        Write(packet, 2);
        Write(a + start, static_cast<DWORD>(end - start + 1));
        previousEnd = end;
        ++packets;
        col = end + 1;
      }
      // A line that differs only in its last column has a last-pixel word and a packet count of 0.
      if (!started && lastDiffers) startLine();
      if (started) {
        const BYTE count[2] = {static_cast<BYTE>(packets), static_cast<BYTE>(packets >> 8)};
        WriteAt(countAt, count, 2);
        ++encoded;
        lastEncodedRow = row;
      }
    }
    if (encoded > 0) {
      const BYTE count[2] = {static_cast<BYTE>(encoded), static_cast<BYTE>(encoded >> 8)};
      WriteAt(linesAt, count, 2);
      result = 0;
    }
  }
  // Runs after the scope ends because before holds a lock on the very block that is overwritten
  // here.
  CopyToPrevious(image);
  return result;
}

// Expects the first frame to open with the full 256-entry palette chunk, followed by a byte-run or
// uncompressed image, so the first WriteFrame must be given both. position_ is restored on both
// ways out because the ring frame is appended there.
int CFlcWriter::ReadFirstFrame(HGLOBAL* frame, BYTE* palette) {
  const DWORD saved = position_;
  SeekTo(kFlcHeaderBytes);
  BYTE frameHeader[16], chunkHeader[6], packetCount[2], skipCount[2];
  Read(frameHeader, 16);
  Read(chunkHeader, 6);
  Read(packetCount, 2);
  Read(skipCount, 2);
  Read(palette, 768);
  CPalDib image(*frame);
  int r = image.Create(SIZE{width_, height_});
  if (r != kDibOk) {
    SeekTo(saved);
    return r;
  }
  Read(chunkHeader, 6);
  const WORD type = static_cast<WORD>(chunkHeader[4] | (chunkHeader[5] << 8));
  BYTE* bits = image.GetBits();
  if (bits != nullptr) {
    const DWORD stride = image.GetStride();
    std::vector<BYTE> line(static_cast<std::size_t>(width_));
    for (int k = 0; k < height_; ++k) {
      BYTE* row = bits + static_cast<std::size_t>(height_ - 1 - k) * stride;
      if (type == kFlcChunkByteRun) {
        BYTE ignored;
        Read(&ignored, 1);
        int x = 0;
        while (x < width_) {
          BYTE c;
          Read(&c, 1);
          const int count = static_cast<signed char>(c);
          if (count < 0) {
            // Counts are cut to the room left in the row, so a damaged line cannot write past it.
            const int n = std::min(-count, width_ - x);
            Read(row + x, static_cast<DWORD>(n));
            x += n;
          } else {
            BYTE v;
            Read(&v, 1);
            const int n = std::min(count, width_ - x);
            std::memset(row + x, v, static_cast<std::size_t>(n));
            x += n;
            if (count == 0) break;  // a damaged line: nothing more to take from it
          }
        }
      } else {
        Read(row, static_cast<DWORD>(width_));
      }
    }
    image.UnlockBits();
  }
  SeekTo(saved);
  return kDibOk;
}

// The ring frame is a normal frame: its delta and palette are measured against the last frame
// written, so it must come before previous_ is freed. The header goes last, when size and frame
// count are final.
int CFlcWriter::Close(HGLOBAL* firstFrame) {
  if (!open_) return -1;
  if (framesWritten_ > 0) {
    HGLOBAL reread = 0;
    BYTE firstPalette[768];
    if (ReadFirstFrame(&reread, firstPalette) == kDibOk) {
      // The colour table of the re-read frame, from the palette.
      if (BYTE* block = static_cast<BYTE*>(GlobalLock(reread))) {
        // The table follows the 40-byte info header and stores blue, green, red, 0, while the
        // palette has red first.
        BYTE* table = block + 40;
        for (int i = 0; i < 256; ++i) {
          table[4 * i] = firstPalette[3 * i + 2];
          table[4 * i + 1] = firstPalette[3 * i + 1];
          table[4 * i + 2] = firstPalette[3 * i];
          table[4 * i + 3] = 0;
        }
        GlobalUnlock(reread);
      }
      // The ring frame: back to the first frame's colours and picture.
      WriteFrame(reread, kFlcChunkDelta, firstPalette);
    } else {
      failed_ = true;
    }
    if (firstFrame != nullptr) {
      *firstFrame = reread;
    } else if (reread != 0) {
      GlobalFree(reread);
    }
  } else {
    // No frame: the header alone, both frame offsets at its end.
    WriteHeaderField(84, kFlcHeaderBytes, 4);
    if (firstFrame != nullptr) *firstFrame = 0;
  }
  previous_.Free();
  WriteHeaderField(4, 0xAF12, 2);
  WriteHeaderField(12, 8, 2);
  std::memcpy(header_ + 26, "KWZ*", 4);
  std::memcpy(header_ + 34, "KWZ*", 4);
  WriteHeaderField(38, 1, 2);
  WriteHeaderField(40, 1, 2);
  // Taken while position_ is still at the end of the data, before the seek back to the header.
  WriteHeaderField(0, position_, 4);
  // The ring frame was counted by WriteFrame but is not part of the stored frame count.
  WriteHeaderField(6, framesWritten_ > 0 ? framesWritten_ - 1u : 0u, 2);
  WriteHeaderField(14, 3, 2);
  const DWORD end = position_;
  Seek(0, true);
  Write(header_, kFlcHeaderBytes);
  SeekTo(end);
  // The header may still be in the window, so it has to go out before the length is set and the
  // file closed.
  Flush();
  // Dropped chunks at the end may have left bytes past the last frame.
  if (!file_.SetLength(end)) failed_ = true;
  buffer_.clear();
  buffer_.shrink_to_fit();
  const bool failed = Failed();
  file_.Close();
  open_ = false;
  return failed ? -1 : 0;
}
