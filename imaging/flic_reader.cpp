/*
 * Reads FLI and FLC animations frame by frame into one 8-bit picture that each frame modifies in
 * place. FlicOpen checks the header and allocates the picture, a BITMAPINFOHEADER, 256 colours and
 * the rows in one locked block, and leaves the file at the first frame. FlicReadFrame loads a
 * frame's data and hands it to FrameDecoder, which works directly on that block, so frames must be
 * read in order from the first. FlicFrameBlock copies the current state out for callers, and
 * FlicClose, also run by FlicOpen and the destructor, releases everything.
 */
#include "imaging/flic_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/win/bytes.h"
#include "platform/win/files.h"
#include "platform/win/frame_limits.h"
#include "platform/win/global_memory.h"

namespace {

// Shared by all readers; null means that skipping frames cannot be interrupted.
FlicCancelCheck g_cancelCheck = nullptr;

constexpr std::size_t kColorTableBytes = 256 * sizeof(RGBQUAD);
// 40 bytes of header and 1024 of colour table, so the rows start at offset 1064 of the block.
constexpr std::size_t kImageHeadBytes = sizeof(BITMAPINFOHEADER) + kColorTableBytes;

// Decodes the chunks of one frame. Every read is bounded by its chunk and every write and every
// line a delta names by the picture; a decoder that would step outside either reports failure. A frame is run twice: once
// without writing, to prove it sound, then for real, so a bad frame leaves the image as it was.
class FrameDecoder {
 public:
  // Takes its pointers and sizes from the reader once, so a decoder is valid only while the
  // reader's image stays allocated. With apply false it follows the same path and checks but
  // stores nothing.
  FrameDecoder(FlicReader& r, bool apply)
      : apply_(apply),
        width_(r.header.width),
        height_(r.header.height),
        originX_(r.originX),
        originY_(r.originY),
        stride_(FlicStride(&r)),
        rows_(FlicRows(&r)),
        colors_(FlicColors(&r)) {}

  // The chunks of a frame's data (the bytes after its 16-byte header).
  bool DecodeFrame(const BYTE* data, std::size_t size, WORD chunkCount) {
    std::size_t pos = 0;
    for (WORD i = 0; i < chunkCount; ++i) {
      // pos never exceeds size, so the unsigned subtraction cannot wrap. Bytes after the last
      // counted chunk are ignored.
      if (size - pos < kFlicChunkHeaderBytes) return false;
      ByteReader head(data + pos, kFlicChunkHeaderBytes);
      const DWORD chunkSize = head.u32();
      const WORD type = head.u16();
      // A size below the six header bytes would make the body length wrap and could stop pos from
      // advancing.
      if (chunkSize < kFlicChunkHeaderBytes || chunkSize > size - pos) return false;
      ByteReader body(data + pos + kFlicChunkHeaderBytes, chunkSize - kFlicChunkHeaderBytes);
      if (!DecodeChunk(type, body)) return false;
      // Advances by the stated size, not by what the decoder consumed, so unused bytes at a
      // chunk's end do no harm.
      pos += chunkSize;
    }
    return true;
  }

 private:
  bool DecodeChunk(WORD type, ByteReader& in) {
    switch (type) {
      case kFlicColor256:
        return Colors(in, false);
      case kFlicColor64:
        return Colors(in, true);
      case kFlicDeltaFli:
        return DeltaFli(in);
      case kFlicDeltaFlc:
        return DeltaFlc(in);
      case kFlicBlack:
        Black();
        return true;
      case kFlicByteRun:
        return ByteRun(in);
      case kFlicCopy:
        return Copy(in);
      default:
        return true;  // chunks of other kinds are skipped
    }
  }

  // The address of n pixels from (x, y) of the animation, or nullptr when they leave the picture.
  bool LineInside(std::int64_t y) const { return y >= 0 && originY_ + y < height_; }
  // The sums are 64-bit, so large skips cannot overflow before they are compared. With width 320
  // and no origin offset, x 318 allows two pixels and refuses three.
  BYTE* Span(std::int64_t x, std::int64_t y, std::int64_t n) const {
    const std::int64_t line = originY_ + y;
    const std::int64_t left = originX_ + x;
    if (y < 0 || x < 0 || n < 0 || line >= height_ || left + n > width_) return nullptr;
    return rows_ + line * stride_ + left;
  }
  bool Fill(std::int64_t x, std::int64_t y, BYTE value, std::int64_t n) {
    BYTE* p = Span(x, y, n);
    if (p == nullptr) return false;
    if (apply_) std::memset(p, value, static_cast<std::size_t>(n));
    return true;
  }
  // Both the room in the picture and the bytes left in the chunk are checked before anything is
  // copied. The trial run skips the same number of bytes, so both runs stay in step.
  bool CopyIn(std::int64_t x, std::int64_t y, ByteReader& in, std::int64_t n) {
    BYTE* p = Span(x, y, n);
    if (p == nullptr || in.remaining() < static_cast<std::size_t>(n)) return false;
    if (apply_) {
      in.bytes(p, static_cast<std::size_t>(n));
    } else {
      in.skip(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Colour packets: skip, count (0 = 256), count entries red, green, blue. Entries past 255 are
  // dropped; 64-level values are widened to 0..255.
  bool Colors(ByteReader& in, bool level64) {
    // index carries on from packet to packet, so a skip is relative to the end of the packet
    // before.
    const WORD packets = in.u16();
    int index = 0;
    for (WORD p = 0; p < packets && in.ok(); ++p) {
      index += in.u8();
      int count = in.u8();
      if (count == 0) count = 256;
      for (int i = 0; i < count; ++i, ++index) {
        BYTE rgb[3];
        if (!in.bytes(rgb, 3)) return false;
        // The three bytes have been consumed by now, which keeps the reader aligned with the next
        // entry even when this one is dropped.
        if (index > 255 || !apply_) continue;
        if (level64) {
          // 63 becomes 255 and 32 becomes 129; values above 63 are capped at 255.
          for (BYTE& v : rgb) v = static_cast<BYTE>(std::min(v * 255 / 63, 255));
        }
        colors_[index].rgbRed = rgb[0];
        colors_[index].rgbGreen = rgb[1];
        colors_[index].rgbBlue = rgb[2];
        colors_[index].rgbReserved = 0;
      }
    }
    return in.ok();
  }

  // Byte-oriented delta: first line, line count, then per line a packet count and packets of
  // skip, signed count (>= 0 literal bytes, < 0 one byte repeated).
  bool DeltaFli(ByteReader& in) {
    const std::int64_t first = in.u16();
    const WORD lines = in.u16();
    for (WORD l = 0; l < lines && in.ok(); ++l) {
      const std::int64_t y = first + l;
      // Tested per line because a line without packets writes nothing and would otherwise name a
      // row outside the picture unnoticed.
      if (!LineInside(y)) return false;
      const BYTE packets = in.u8();
      std::int64_t x = 0;
      for (BYTE p = 0; p < packets; ++p) {
        x += in.u8();
        const int count = in.i8();
        if (!in.ok()) return false;
        if (count >= 0) {
          if (!CopyIn(x, y, in, count)) return false;
        } else {
          const BYTE value = in.u8();
          if (!in.ok() || !Fill(x, y, value, -count)) return false;
        }
        // The next skip counts from the end of this packet, whether it held literal bytes or a
        // repeat.
        x += count < 0 ? -count : count;
      }
    }
    return in.ok();
  }

  // Word-oriented delta: line count, then per line opcodes (line skips, a last-pixel store) and
  // a packet count; packets of skip, signed count (> 0 literal words, < 0 one word repeated).
  bool DeltaFlc(ByteReader& in) {
    // Counts the lines that carry data; lines passed over by a skip word are not included.
    WORD lines = in.u16();
    std::int64_t y = 0;
    while (lines > 0 && in.ok()) {
      WORD opcode = in.u16();
      while ((opcode & 0xC000) == 0xC000 && in.ok()) {
        // A word with both top bits set is a negative line skip: 0xFFFD is -3 and moves down three
        // lines. Several may follow each other, hence the loop.
        y += -static_cast<std::int16_t>(opcode);
        opcode = in.u16();
      }
      if (!in.ok() || !LineInside(y)) return false;
      WORD packets = opcode;
      // Top bits 10 carry the last pixel of the line in the low byte, needed for odd widths
      // because packets hold whole words. The packet count is then the next word.
      if ((opcode & 0xC000) == 0x8000) {
        if (!Fill(width_ - 1, y, static_cast<BYTE>(opcode & 0xFF), 1)) return false;
        packets = in.u16();
      }
      std::int64_t x = 0;
      for (WORD p = 0; p < packets && in.ok(); ++p) {
        x += in.u8();
        const int count = in.i8();
        if (!in.ok()) return false;
        if (count > 0) {
          if (!CopyIn(x, y, in, 2 * count)) return false;
        } else if (count < 0) {
          const BYTE lo = in.u8();
          const BYTE hi = in.u8();
          if (!in.ok()) return false;
          // The whole repeated stretch is checked once here, so the loop below writes without
          // further tests. A count of -3 covers six pixels.
          BYTE* p2 = Span(x, y, 2 * -count);
          if (p2 == nullptr) return false;
          if (apply_) {
            for (int i = 0; i < -count; ++i) {
              p2[2 * i] = lo;
              p2[2 * i + 1] = hi;
            }
          }
        }
        // Counts are in words, skips in bytes, so x advances by twice the count. A count of 0
        // leaves just the skip.
        x += 2 * (count < 0 ? -count : count);
      }
      ++y;
      --lines;
    }
    return in.ok();
  }

  // Clears the pixels of each row across the whole picture, whatever the origin; the padding is
  // left alone.
  void Black() {
    if (!apply_) return;
    for (std::int64_t y = 0; y < height_; ++y) std::memset(rows_ + y * stride_, 0, static_cast<std::size_t>(width_));
  }

  // Run-length lines: a packet count byte (unused), then signed counts (< 0 literal bytes,
  // >= 0 one byte repeated) until the line is full.
  bool ByteRun(ByteReader& in) {
    for (std::int64_t y = 0; y < height_; ++y) {
      // The packet count is unreliable for wide lines, as a byte cannot hold more than 255, so the
      // width decides where the line ends.
      in.skip(1);
      std::int64_t x = 0;
      while (x < width_) {
        const int count = in.i8();
        if (!in.ok()) return false;
        if (count < 0) {
          if (!CopyIn(x, y, in, -count)) return false;
        } else {
          const BYTE value = in.u8();
          // A count of 0 fills nothing but still uses up two bytes, so the loop ends at the latest
          // when the chunk runs out.
          if (!in.ok() || !Fill(x, y, value, count)) return false;
        }
        x += count < 0 ? -count : count;
      }
    }
    return true;
  }

  bool Copy(ByteReader& in) {
    for (std::int64_t y = 0; y < height_; ++y) {
      if (!CopyIn(0, y, in, width_)) return false;
    }
    return true;
  }

  bool apply_;
  std::int64_t width_;
  std::int64_t height_;
  std::int64_t originX_;
  std::int64_t originY_;
  std::int64_t stride_;
  BYTE* rows_;
  RGBQUAD* colors_;
};

// Rounds a row up to a multiple of four bytes: width 5 gives 8, width 8 stays 8.
DWORD StrideFor(DWORD width) { return ((width * 8 + 31) / 32) * 4; }

// Bytes from the file position to its end; -1 when unknown.
long long BytesLeft(HFILE f) {
  // Finds the end by seeking there, so the position must be put back; if that fails, the result is
  // -1 as well.
  const LONG here = _llseek(f, 0, FILE_CURRENT);
  const LONG end = _llseek(f, 0, FILE_END);
  if (here < 0 || end < 0 || _llseek(f, here, FILE_BEGIN) != here) return -1;
  return static_cast<long long>(end) - here;
}

}  // namespace

// Returns string literals that the caller must not free; an unknown code gives an empty string,
// not null.
const char* FlicErrorText(int code) {
  switch (code) {
    case kFlicUnspecified:
      return "Unspecified error";
    case kFlicNoMemory:
      return "Not enough memory";
    case kFlicNotFlic:
      return "Not a flic file";
    case kFlicBadFrame:
      return "Bad frame in flic";
    case kFlicNoDisplay:
      return "Couldn't open display";
    case kFlicNoKeyboard:
      return "Couldn't open keyboard";
    case kFlicCanceled:
      return "User canceled action";
    default:
      return "";
  }
}

// Read field by field in file order, low byte first. A struct laid over the bytes would not fit
// without packing, since created sits at offset 22, which is no multiple of four.
FlicHeader DecodeFlicHeader(const BYTE* bytes) {
  ByteReader in(bytes, kFlicHeaderBytes);
  FlicHeader h;
  h.size = in.u32();
  h.type = in.u16();
  h.frames = in.u16();
  h.width = in.u16();
  h.height = in.u16();
  h.depth = in.u16();
  h.flags = in.u16();
  h.speed = in.u32();
  h.reserved1 = in.u16();
  h.created = in.u32();
  h.creator = in.u32();
  h.updated = in.u32();
  h.updater = in.u32();
  h.aspectX = in.u16();
  h.aspectY = in.u16();
  in.bytes(h.reserved2, sizeof h.reserved2);
  h.frame1Offset = in.u32();
  h.frame2Offset = in.u32();
  in.bytes(h.reserved3, sizeof h.reserved3);
  return h;
}

// The field order must stay the same as in DecodeFlicHeader. The caller's buffer needs room for
// kFlicHeaderBytes.
void EncodeFlicHeader(const FlicHeader& h, BYTE* bytes) {
  ByteWriter out;
  out.u32(h.size);
  out.u16(h.type);
  out.u16(h.frames);
  out.u16(h.width);
  out.u16(h.height);
  out.u16(h.depth);
  out.u16(h.flags);
  out.u32(h.speed);
  out.u16(h.reserved1);
  out.u32(h.created);
  out.u32(h.creator);
  out.u32(h.updated);
  out.u32(h.updater);
  out.u16(h.aspectX);
  out.u16(h.aspectY);
  out.bytes(h.reserved2, sizeof h.reserved2);
  out.u32(h.frame1Offset);
  out.u32(h.frame2Offset);
  out.bytes(h.reserved3, sizeof h.reserved3);
  std::memcpy(bytes, out.data().data(), kFlicHeaderBytes);
}

FlicReader::~FlicReader() { FlicClose(this); }

// Computed from the header's width, which must therefore stay unchanged while the image is
// allocated.
DWORD FlicStride(const FlicReader* r) { return StrideFor(r->header.width); }

BITMAPINFOHEADER* FlicInfo(const FlicReader* r) { return reinterpret_cast<BITMAPINFOHEADER*>(r->image); }

// Null is tested here because adding the offset to a null image would give a pointer that looks
// usable.
RGBQUAD* FlicColors(const FlicReader* r) {
  return r->image == nullptr ? nullptr : reinterpret_cast<RGBQUAD*>(r->image + sizeof(BITMAPINFOHEADER));
}

BYTE* FlicRows(const FlicReader* r) { return r->image == nullptr ? nullptr : r->image + kImageHeadBytes; }

// Returns a new, unlocked block that the caller must free, or 0 without an image or memory. The
// reader keeps its rows top first, whereas a DIB with positive height is bottom-up, so the rows
// are reversed: with height 3, output row 0 is reader row 2.
HGLOBAL FlicFrameBlock(const FlicReader* r) {
  if (r->image == nullptr) return 0;
  const DWORD stride = FlicStride(r);
  const LONG height = std::abs(FlicInfo(r)->biHeight);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kImageHeadBytes + stride * static_cast<DWORD>(height));
  if (block == 0) return 0;
  auto* out = static_cast<BYTE*>(GlobalLock(block));
  std::memcpy(out, r->image, kImageHeadBytes);
  const BYTE* rows = FlicRows(r);
  for (LONG y = 0; y < height; ++y) {
    std::memcpy(out + kImageHeadBytes + static_cast<std::size_t>(y) * stride,
                rows + static_cast<std::size_t>(height - 1 - y) * stride, stride);
  }
  GlobalUnlock(block);
  return block;
}

// Closes what r had open first, which clears r->path, so path must not point into that string.
// After kFlicNotFlic the file handle and the decoded header remain in r until FlicClose; when
// memory runs out the file is closed at once.
int FlicOpen(FlicReader* r, const char* path) {
  FlicClose(r);
  const HFILE f = _lopen(path, OF_READ);
  if (f == HFILE_ERROR) return kFlicUnspecified;
  r->file = f;
  r->path = path;
  r->framesRead = 0;
  r->originX = 0;
  r->originY = 0;

  // Zeroed so that a short file still decodes to defined values before the length is checked.
  BYTE raw[kFlicHeaderBytes] = {};
  const UINT got = _lread(f, raw, kFlicHeaderBytes);
  r->header = DecodeFlicHeader(raw);
  // The decoders write one byte per pixel, whatever depth the file claims.
  r->header.depth = 8;
  if (got != kFlicHeaderBytes || (r->header.type != kFliFileType && r->header.type != kFlcFileType) ||
      r->header.width == 0 || r->header.height == 0) {
    return kFlicNotFlic;
  }
  // A tiny file may claim a huge frame: beyond the movie readers' limit it is a bad file.
  if (!FrameSizeAllowed(r->header.width, r->header.height)) return kFlicNotFlic;

  const DWORD stride = StrideFor(r->header.width);
  const DWORD imageBytes = static_cast<DWORD>(static_cast<std::uint64_t>(stride) * r->header.height);
  // GHND clears the block, so the picture starts with black colours and zero pixels. It stays
  // locked until FlicClose, which keeps r->image valid meanwhile.
  const HGLOBAL h = GlobalAlloc(GHND, static_cast<DWORD>(kImageHeadBytes) + imageBytes);
  BYTE* image = h == 0 ? nullptr : static_cast<BYTE*>(GlobalLock(h));
  if (image == nullptr) {
    GlobalFree(h);
    _lclose(f);
    r->file = HFILE_ERROR;
    r->path.clear();
    return kFlicNoMemory;
  }
  BITMAPINFOHEADER info;
  info.biSize = sizeof(BITMAPINFOHEADER);
  info.biWidth = r->header.width;
  info.biHeight = r->header.height;
  info.biPlanes = 1;
  info.biBitCount = 8;
  info.biCompression = BI_RGB;
  info.biSizeImage = imageBytes;
  info.biClrUsed = 256;
  std::memcpy(image, &info, sizeof info);
  r->image = image;
  r->imageHandle = h;

  if (r->header.type == kFlcFileType) {
    // An offset inside the header cannot be a frame's: the frames then follow the header.
    if (r->header.frame1Offset < kFlicHeaderBytes) r->header.frame1Offset = kFlicHeaderBytes;
    _llseek(f, static_cast<LONG>(r->header.frame1Offset), FILE_BEGIN);
  } else {
    // An FLI file gives no frame offset. Its frames follow the header, where the file pointer
    // already stands.
    r->header.frame1Offset = kFlicHeaderBytes;
    // FLI speed is in 1/70 second, so 5 becomes 71 ms, the unit FLC uses. The product is formed in
    // 64 bits because a DWORD could overflow.
    const std::uint64_t ms = static_cast<std::uint64_t>(r->header.speed) * 1000 / 70;
    r->header.speed = static_cast<DWORD>(std::min<std::uint64_t>(ms, 0xFFFFFFFFu));
  }
  return 0;
}

// Returns 0 when the frame was applied or was empty. On an error the picture keeps its last good
// state.
int FlicReadFrame(FlicReader* r) {
  BYTE head[kFlicFrameHeaderBytes];
  const UINT got = _lread(r->file, head, kFlicFrameHeaderBytes);
  // Counts attempts, so a frame that fails is included.
  ++r->framesRead;
  if (got != kFlicFrameHeaderBytes || r->image == nullptr) return kFlicUnspecified;
  ByteReader in(head, sizeof head);
  const DWORD size = in.u32();
  const WORD type = in.u16();
  const WORD chunks = in.u16();
  if (type != kFlicFrameType) return kFlicUnspecified;
  // A frame of just its header means no change; the picture stands as it is.
  if (size <= kFlicFrameHeaderBytes) return 0;

  const DWORD rest = size - static_cast<DWORD>(kFlicFrameHeaderBytes);
  const long long left = BytesLeft(r->file);
  // Compared with the real file length before allocating, so a false size cannot ask for a huge
  // block. Moving to the end makes the next call fail on its header instead of reading frame data
  // as one.
  if (left < 0 || rest > static_cast<unsigned long long>(left)) {
    _llseek(r->file, 0, FILE_END);
    return kFlicBadFrame;
  }
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, rest);
  BYTE* data = h == 0 ? nullptr : static_cast<BYTE*>(GlobalLock(h));
  if (data == nullptr) {
    GlobalFree(h);
    // Steps over the data so that the next call starts at the following frame header.
    _llseek(r->file, static_cast<LONG>(rest), FILE_CURRENT);
    return kFlicNoMemory;
  }
  int result = kFlicBadFrame;
  // The data is read in full before decoding, so even a frame that fails here leaves the file at
  // the next one.
  if (_lread(r->file, data, rest) == rest && FrameDecoder(*r, false).DecodeFrame(data, rest, chunks)) {
    // The result needs no test: the same bytes have just passed the same checks.
    FrameDecoder(*r, true).DecodeFrame(data, rest, chunks);
    result = 0;
  }
  GlobalUnlock(h);
  GlobalFree(h);
  return result;
}

// Reads n + 1 frames, so n is the zero-based index of the frame left in the picture when starting
// from the first. With 10 frames, n = 50 is cut to 9 and ten are read. A negative n reads none and
// returns kFlicUnspecified.
int FlicSkipFrames(FlicReader* r, LONG n) {
  if (n >= 0) n = std::min<LONG>(n, static_cast<LONG>(r->header.frames) - 1);
  int result = kFlicUnspecified;
  for (LONG i = 0; i <= n; ++i) {
    // A cancel also returns 0; framesRead shows how far the reader got.
    if (g_cancelCheck != nullptr && g_cancelCheck()) return 0;
    result = FlicReadFrame(r);
    if (result < 0) return result;
  }
  return result;
}

// Drops the result: after a failed frame the previous picture simply stays.
void FlicNextFrame(FlicReader* r) { FlicReadFrame(r); }

// Each handle is reset once released, so a second call finds nothing to do. The header is left as
// it was.
void FlicClose(FlicReader* r) {
  if (r->imageHandle != 0) {
    GlobalUnlock(r->imageHandle);
    GlobalFree(r->imageHandle);
  }
  r->imageHandle = 0;
  r->image = nullptr;
  if (r->file != HFILE_ERROR) _lclose(r->file);
  r->file = HFILE_ERROR;
  r->path.clear();
  r->framesRead = 0;
}

void SetFlicCancelCheck(FlicCancelCheck check) { g_cancelCheck = check; }
