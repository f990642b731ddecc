/*
 * Works directly on the caller's buffers and file handle; the two public routines share no state.
 * The filter gathers its marks in the work buffer and adds them to the source in a second pass, so
 * a mark cannot alter a neighbour sum. The loader reads forward from the current position, holds
 * the header and table sizes against the bytes left before it allocates, and turns either header
 * form into one block that passes to the caller.
 */
#include "imaging/image_routines.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win/bitmap_info_io.h"
#include "platform/win/bytes.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"

void MaskFilter3x3(int flag, int rows, int rowLength, WORD thresholds01, WORD threshold2, const BYTE* key,
                   const BYTE* mark, BYTE* source, BYTE* work) {
  if (rows <= 0 || rowLength <= 0) return;
  std::memset(work, 0, static_cast<std::size_t>(rows) * static_cast<std::size_t>(rowLength));
  if (flag != 0) return;
  const BYTE thresholds[3] = {static_cast<BYTE>(thresholds01 & 0xFF), static_cast<BYTE>(thresholds01 >> 8),
                              static_cast<BYTE>(threshold2 & 0xFF)};
  const std::size_t stride = static_cast<std::size_t>(rowLength);
  for (int r = 1; r + 1 < rows; ++r) {
    // b is a byte offset, and the bound keeps the right neighbour's three bytes inside the row.
    // With rowLength 12, b takes 3 and 6, and the neighbour of 6 ends at byte 11.
    for (int b = 3; b + 6 <= rowLength; b += 3) {
      const BYTE* p = source + static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(b);
      if (p[0] != key[0] || p[1] != key[1] || p[2] != key[2]) continue;
      bool reached = false;
      for (int c = 0; c < 3 && !reached; ++c) {
        // The byte type makes the sum wrap: eight neighbours of 40 give 320, kept as 64, so a
        // threshold of 100 is not reached.
        BYTE sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -3; dx <= 3; dx += 3) {
            if (dy == 0 && dx == 0) continue;
            sum = static_cast<BYTE>(sum + p[static_cast<std::ptrdiff_t>(dy) * static_cast<std::ptrdiff_t>(stride) + dx + c]);
          }
        }
        reached = sum >= thresholds[c];
      }
      if (reached) std::memcpy(work + (p - source), mark, 3);
    }
  }
  for (int r = 1; r + 1 < rows; ++r) {
    for (int b = 3; b + 6 <= rowLength; b += 3) {
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(b + c);
        source[at] = static_cast<BYTE>(source[at] + work[at]);
      }
    }
  }
}

namespace {

// A short read counts as a failure. A length of zero succeeds without a read, as for a 40-byte
// header with no extra bytes.
bool ReadExact(HFILE file, void* buffer, UINT n) { return n == 0 || _lread(file, buffer, n) == n; }


}  // namespace

HGLOBAL LoadBmpFile(HFILE file) {
  if (file == HFILE_ERROR) return 0;
  const LONG start = _llseek(file, 0, FILE_CURRENT);
  const LONG end = _llseek(file, 0, FILE_END);
  if (start < 0 || end < start || _llseek(file, start, FILE_BEGIN) != start) return 0;

  BYTE fileHeader[14] = {};
  bool hasFileHeader = ReadExact(file, fileHeader, sizeof fileHeader) && fileHeader[0] == 'B' && fileHeader[1] == 'M';
  // Without the "BM" mark the bytes just read belong to the bitmap header itself, so reading
  // restarts at the original position.
  if (!hasFileHeader && _llseek(file, start, FILE_BEGIN) != start) return 0;
  const LONG headerAt = hasFileHeader ? start + 14 : start;
  ByteReader fh(fileHeader, sizeof fileHeader);
  fh.skip(10);
  const std::uint32_t pixelOffset = fh.u32();

  // The header's own size says how much of it follows.
  BYTE sizeBytes[4];
  if (!ReadExact(file, sizeBytes, 4)) return 0;
  const std::uint32_t headerSize = ByteReader(sizeBytes, 4).u32();
  const bool core = headerSize == 12;
  if (!core && headerSize < 40) return 0;
  const std::uint64_t left = static_cast<std::uint64_t>(end - headerAt);
  if (headerSize > left) return 0;
  BITMAPINFOHEADER bi{};
  // The 12-byte form is widened to 40 bytes in the block, so callers find the same leading fields
  // either way.
  bi.biSize = core ? 40 : headerSize;
  if (core) {
    BYTE rest[8];
    if (!ReadExact(file, rest, sizeof rest)) return 0;
    ByteReader r(rest, sizeof rest);
    bi.biWidth = r.u16();
    bi.biHeight = r.u16();
    bi.biPlanes = r.u16();
    bi.biBitCount = r.u16();
  } else {
    BYTE rest[36];
    if (!ReadExact(file, rest, sizeof rest)) return 0;
    std::vector<BYTE> whole(40);
    std::memcpy(whole.data(), sizeBytes, 4);
    std::memcpy(whole.data() + 4, rest, 36);
    ByteReader r(whole.data(), whole.size());
    ReadBitmapInfoFields(r, &bi);
  }
  std::uint64_t colours = bi.biClrUsed;
  // A zero count at 8 bits or less means a full table: 4 bits give 16 entries.
  if (colours == 0 && bi.biBitCount <= 8) colours = std::uint64_t{1} << bi.biBitCount;
  if (core) bi.biClrUsed = bi.biClrImportant = static_cast<DWORD>(colours);
  const std::uint64_t tableBytes = colours * (core ? 3 : 4);
  if (headerSize + tableBytes > left) return 0;
  if (bi.biSizeImage == 0) {
    const std::int64_t height = bi.biHeight < 0 ? -static_cast<std::int64_t>(bi.biHeight) : bi.biHeight;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, rounded up to 128, or 16 bytes
    // per row.
    const std::uint64_t size = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(bi.biWidth)) * bi.biBitCount + 31) /
                               32 * 4 * static_cast<std::uint64_t>(height);
    if (size > 0xFFFFFFFFu) return 0;
    bi.biSizeImage = static_cast<DWORD>(size);
  }
  const std::uint64_t blockBytes = std::uint64_t{bi.biSize} + 4 * colours;
  const HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(blockBytes));
  if (block == 0) return 0;
  bool ok = false;
  {
    // The inner scope ends the guard's life before the block is freed or returned.
    GlobalLockGuard lock(block);
    BYTE* out = lock.as<BYTE>();
    if (out != nullptr) {
      ByteWriter w;
      WriteBitmapInfoFields(w, bi);
      std::memcpy(out, w.data().data(), 40);
      // A longer header keeps its extra bytes.
      ok = ReadExact(file, out + 40, bi.biSize - 40);
      BYTE* table = out + bi.biSize;
      if (ok && core) {
        std::vector<BYTE> packed(static_cast<std::size_t>(tableBytes));
        ok = ReadExact(file, packed.data(), static_cast<UINT>(packed.size()));
        // Three-byte entries are spread to four, with the last byte zero.
        for (std::uint64_t i = 0; ok && i < colours; ++i) {
          std::memcpy(table + 4 * i, packed.data() + 3 * i, 3);
          table[4 * i + 3] = 0;
        }
      } else if (ok) {
        ok = ReadExact(file, table, static_cast<UINT>(tableBytes));
      }
    }
  }
  if (!ok) {
    GlobalFree(block);
    return 0;
  }
  // The stored offset counts from the "BM" mark, so start is added for a bitmap that begins
  // further into the file.
  if (hasFileHeader) _llseek(file, start + static_cast<LONG>(pixelOffset), FILE_BEGIN);
  return block;
}
