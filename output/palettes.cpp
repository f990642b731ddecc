/*
 * Builds the 256-entry colour table of an 8-bit frame and turns 24-bit pixels into indices into
 * it. PreparePalette fills the table by kind: from arithmetic, from a mosaic of rendered samples
 * reduced by the image library, or from a palette file. MapFrameToPalette then converts a rendered
 * frame, either by the same arithmetic or through MapToPalette, which searches the logical palette
 * and keeps its answers in a per-thread memo. Table and logical palette must hold the same colours
 * in the same order, since an index is found with one and shown with the other.
 */
#include "output/palettes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "imaging/rgb_dib.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/bytes.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"

namespace {

constexpr std::size_t kMaxPaletteFileBytes = 1u << 20;
constexpr std::size_t kPaletteBufferBytes = 1032;  // version, count, 256 entries, 4 spare

BITMAPINFOHEADER HeaderOf(const BYTE* dib) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  return h;
}

RGBQUAD* ColourTable(BYTE* frame8) { return reinterpret_cast<RGBQUAD*>(frame8 + sizeof(BITMAPINFOHEADER)); }

// Walks the pixels of a 24-bit frame and the 8-bit frame row by row (in storage order).
template <class F>
void ForEachPixel(BYTE* frame8, const BYTE* frame24, F&& f) {
  const BITMAPINFOHEADER h8 = HeaderOf(frame8);
  const BITMAPINFOHEADER h24 = HeaderOf(frame24);
  // Only the common area is walked, so frames of different sizes stay within both blocks; a zero
  // or negative height maps nothing.
  const LONG w = std::min(h8.biWidth, h24.biWidth);
  const LONG rows = std::min(h8.biHeight, h24.biHeight);
  if (w <= 0 || rows <= 0) return;
  // Each stride comes from its own frame's full width, as rows are padded to four bytes: a width
  // of 5 takes 8 bytes at 8 bits and 16 at 24 bits.
  const DWORD stride8 = DibStride(h8.biWidth, 8);
  const DWORD stride24 = DibStride(h24.biWidth, 24);
  BYTE* out = frame8 + kPalFrameHeaderBytes;
  const BYTE* in = frame24 + h24.biSize + h24.biClrUsed * 4;
  for (LONG y = 0; y < rows; ++y) {
    const BYTE* p = in + static_cast<std::size_t>(y) * stride24;
    BYTE* q = out + static_cast<std::size_t>(y) * stride8;
    for (LONG x = 0; x < w; ++x, p += 3) q[x] = f(p[0], p[1], p[2]);
  }
}

void Message(const char* text, UINT flags) { AfxMessageBox(text, flags); }

// A RIFF chunk inside [from, to): its id, its data's offset and size.
struct Chunk {
  std::uint32_t id = 0;
  std::size_t data = 0;
  std::uint32_t size = 0;
};

constexpr std::uint32_t Tag(const char (&s)[5]) { return mmioFOURCC(s[0], s[1], s[2], s[3]); }

// The first chunk of the id between from and to, passing over the others (even-padded).
bool FindChunk(const std::string& file, std::size_t from, std::size_t to, std::uint32_t id, std::uint32_t form,
               Chunk* out) {
  ByteReader r(file.data(), to);
  if (!r.seek(from)) return false;
  while (r.remaining() >= 8) {
    Chunk c;
    c.id = r.u32();
    c.size = r.u32();
    c.data = r.pos();
    if (c.id == id) {
      if (form == 0) {
        *out = c;
        return true;
      }
      if (c.size >= 4 && r.remaining() >= 4 && r.u32() == form) {
        *out = c;
        return true;
      }
    }
    // The padding byte is not part of the size: 5 data bytes at offset 20 put the next header at
    // 26.
    const std::size_t next = c.data + c.size + (c.size & 1u);
    // Ends the search at a chunk that overruns the range, or when the sum has wrapped round, so
    // the walk cannot go backwards.
    if (next > to || next <= c.data - 8) return false;
    // The form test may have moved the reader four bytes on, so the skip is counted from the
    // data's start.
    r.seek(c.data);
    if (!r.skip(next - c.data)) return false;
  }
  return false;
}

}  // namespace

WORD PaletteKindOf(WORD bits) {
  switch (bits) {
    case 24:
    case 16:
      return kPaletteNone;
    case 80:
      return kPaletteFixed332;
    case 81:
      return kPaletteCube666;
    case 82:
      return kPaletteCube676;
    case 83:
      return kPaletteOptimized;
    default:
      return kPaletteFromFile;
  }
}

HGLOBAL AllocPalFrame(const BITMAPINFOHEADER& frame24) {
  BITMAPINFOHEADER h = frame24;
  h.biBitCount = 8;
  h.biSizeImage = DibStride(h.biWidth, 8) * static_cast<DWORD>(std::max<LONG>(h.biHeight, 0));
  h.biClrUsed = 256;
  HGLOBAL block = GlobalAlloc(GHND, h.biSizeImage + kPalFrameHeaderBytes);
  if (block == 0) return 0;
  GlobalLockGuard lock(block);
  std::memcpy(lock.get(), &h, sizeof h);
  return block;
}

// The table formulas and the pixel formulas below are a pair: an entry holds a colour inside the
// box of colours that map to it, so neither may change alone. For kind 1, entry 0xB6 is blue 176,
// green 176, red 160, and that colour maps back to 0xA0 | 0x14 | 2 = 0xB6.
int MakeFixedPalette(BYTE* frame8, const BYTE* frame24, WORD, WORD, WORD kind) {
  RGBQUAD* table = ColourTable(frame8);
  if (kind == 1) {
    for (unsigned i = 0; i < 256; ++i) {
      table[i] = RGBQUAD{static_cast<BYTE>((i & 0xE0) | 0x10), static_cast<BYTE>(((i & 0x1C) << 3) | 0x10),
                         static_cast<BYTE>(((i & 3) << 6) | 0x20), 0};
    }
  } else if (kind == 2) {
    // Blue varies slowest, red fastest, with levels 21, 64 and so on to 236, the middles of steps
    // 43 wide. Entries 216 to 255 keep what they held.
    for (unsigned i = 0; i < 216; ++i) {
      table[i] = RGBQUAD{static_cast<BYTE>((i / 36) * 43 + 21), static_cast<BYTE>(((i % 36) / 6) * 43 + 21),
                         static_cast<BYTE>((i % 6) * 43 + 21), 0};
    }
  } else {
    // Green has seven levels from 18 to 240 in steps of 37, which makes 6 * 7 * 6 = 252 entries;
    // the last four are not written.
    for (unsigned i = 0; i < 252; ++i) {
      table[i] = RGBQUAD{static_cast<BYTE>((i / 42) * 43 + 21), static_cast<BYTE>(((i % 42) / 6) * 37 + 18),
                         static_cast<BYTE>((i % 6) * 43 + 21), 0};
    }
  }
  if (frame24 == nullptr) return 0;
  if (kind == 1) {
    ForEachPixel(frame8, frame24, [](BYTE b, BYTE g, BYTE r) {
      return static_cast<BYTE>((b & 0xE0) | ((g >> 3) & 0x1C) | (r >> 6));
    });
  } else if (kind == 2) {
    ForEachPixel(frame8, frame24, [](BYTE b, BYTE g, BYTE r) {
      // 255 / 43 is 5, so the index never exceeds 215. Blue 100, green 200, red 50 give 2 * 36 + 4
      // * 6 + 1 = 97, the entry 107, 193, 64.
      return static_cast<BYTE>((b / 43) * 36 + (g / 43) * 6 + r / 43);
    });
  } else {
    ForEachPixel(frame8, frame24, [](BYTE b, BYTE g, BYTE r) {
      return static_cast<BYTE>((b / 43) * 42 + (g / 37) * 6 + r / 43);
    });
  }
  return 1;
}

namespace {

std::vector<PALETTEENTRY> EntriesOf(HPALETTE palette) {
  const UINT n = GetPaletteEntries(palette, 0, 0, nullptr);
  std::vector<PALETTEENTRY> entries(n);
  if (n > 0) GetPaletteEntries(palette, 0, n, entries.data());
  return entries;
}

bool SameEntries(const std::vector<PALETTEENTRY>& a, const std::vector<PALETTEENTRY>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(PALETTEENTRY)) == 0);
}

// The colours met with one palette and their entries (a direct-mapped memo).
struct PaletteMemo {
  // 2 to the 18th, matching the 18 bits that the hash in MapToPalette leaves; the two must change
  // together.
  static constexpr std::size_t kSlots = 1u << 18;
  // An empty slot holds 0xFFFFFFFF, which no 24-bit colour can equal.
  explicit PaletteMemo(std::vector<PALETTEENTRY> e)
      : entries(std::move(e)), nearest(entries), key(kSlots, 0xFFFFFFFFu), value(kSlots, 0) {}
  // Must stay declared before nearest, which is built from it: members are initialised in
  // declaration order.
  std::vector<PALETTEENTRY> entries;
  NearestPaletteEntry nearest;
  std::vector<std::uint32_t> key;
  std::vector<BYTE> value;
};

}  // namespace

NearestPaletteEntry::NearestPaletteEntry(HPALETTE palette) : NearestPaletteEntry(EntriesOf(palette)) {}

NearestPaletteEntry::NearestPaletteEntry(const std::vector<PALETTEENTRY>& entries)
    : cells_(512), cellMade_(512, false) {
  for (const PALETTEENTRY& e : entries) entries_.push_back(Entry{e.peRed, e.peGreen, e.peBlue});
}

// Fills the cell's list on its first use although the method is const, so one object must not be
// called from two threads at once. The reference stays valid because cells_ is never resized.
const std::vector<int>& NearestPaletteEntry::CandidatesOf(int cell) const {
  std::vector<int>& list = cells_[static_cast<std::size_t>(cell)];
  if (cellMade_[static_cast<std::size_t>(cell)]) return list;
  // Three bits each of red, green and blue: cell 143 is 2, 1, 7, which covers red 64 to 95, green
  // 32 to 63 and blue 224 to 255.
  const int lo[3] = {(cell >> 6) * 32, ((cell >> 3) & 7) * 32, (cell & 7) * 32};
  // Squared distances from an entry to the nearest and the farthest point of the cell.
  const auto span = [&lo](const Entry& e, long* nearest, long* farthest) {
    const int v[3] = {e.r, e.g, e.b};
    *nearest = *farthest = 0;
    for (int c = 0; c < 3; ++c) {
      const int a = lo[c], b = lo[c] + 31;
      const long dn = v[c] < a ? a - v[c] : v[c] > b ? v[c] - b : 0;
      const long df = std::max(std::abs(v[c] - a), std::abs(v[c] - b));
      *nearest += dn * dn;
      *farthest += df * df;
    }
  };
  // The entry with the smallest farthest distance is within that bound of every colour in the
  // cell, so an entry whose nearest point lies beyond it can never win.
  long bound = -1;
  for (const Entry& e : entries_) {
    long n = 0, f = 0;
    span(e, &n, &f);
    if (bound < 0 || f < bound) bound = f;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    long n = 0, f = 0;
    span(entries_[i], &n, &f);
    // Equality is kept: an entry exactly at the bound can tie, and then the lower index must win.
    if (n <= bound) list.push_back(static_cast<int>(i));
  }
  cellMade_[static_cast<std::size_t>(cell)] = true;
  return list;
}

int NearestPaletteEntry::operator()(BYTE r, BYTE g, BYTE b) const {
  if (entries_.empty()) return -1;
  const std::vector<int>& candidates = CandidatesOf((r >> 5) << 6 | (g >> 5) << 3 | (b >> 5));
  long best = -1;
  int bestIndex = -1;
  // In index order, so that the first of equal distances stays.
  for (int i : candidates) {
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    const long dr = e.r - r, dg = e.g - g, db = e.b - b;
    const long d = dr * dr + dg * dg + db * db;
    if (best < 0 || d < best) {
      best = d;
      bestIndex = i;
    }
  }
  return bestIndex;
}

void MapToPalette(BYTE* frame8, const BYTE* frame24, HPALETTE palette) {
  // One memo for each thread, kept between frames. It holds a single palette, so switching between
  // two of them rebuilds it at every switch.
  static thread_local std::unique_ptr<PaletteMemo> memo;
  std::vector<PALETTEENTRY> entries = EntriesOf(palette);
  if (!memo || !SameEntries(memo->entries, entries)) memo = std::make_unique<PaletteMemo>(std::move(entries));
  PaletteMemo& m = *memo;
  ForEachPixel(frame8, frame24, [&m](BYTE b, BYTE g, BYTE r) {
    const std::uint32_t c = static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(g) << 8 | r;
    // The product wraps at 32 bits and its top 18 bits choose the slot. Colours that share a slot
    // replace each other; as the whole colour is the key, a clash costs a new search and never
    // gives a wrong index.
    const std::size_t slot = ((c * 2654435761u) >> 14) & (PaletteMemo::kSlots - 1);
    if (m.key[slot] != c) {
      m.key[slot] = c;
      m.value[slot] = static_cast<BYTE>(std::max(m.nearest(r, g, b), 0));
    }
    return m.value[slot];
  });
}

HPALETTE LoadPaletteFile(const std::string& path, BYTE* frame8) {
  std::string file;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxPaletteFileBytes || !ReadWholeFile(path, file) ||
      file.size() > kMaxPaletteFileBytes) {
    Message("Invalid palette file!", MB_OK);
    return 0;
  }
  Chunk riff;
  if (!FindChunk(file, 0, file.size(), Tag("RIFF"), Tag("PAL "), &riff)) {
    Message("Fail to find pal chunk!", MB_OK);
    return 0;
  }
  const std::size_t formEnd = std::min<std::size_t>(file.size(), riff.data + static_cast<std::size_t>(riff.size));
  Chunk data;
  if (!FindChunk(file, riff.data + 4, formEnd, Tag("data"), 0, &data)) {
    Message("Fail to find data chunk!", MB_OK);
    return 0;
  }
  // At most the buffer's bytes are read; a chunk claiming more than the file holds is a short read.
  const std::size_t wanted = std::min<std::size_t>(data.size, kPaletteBufferBytes);
  std::array<BYTE, kPaletteBufferBytes> buffer{};
  ByteReader r(file.data(), file.size());
  r.seek(data.data);
  const WORD count = wanted >= 4 && r.bytes(buffer.data(), wanted)
                         ? static_cast<WORD>(buffer[2] | buffer[3] << 8)
                         : 0;
  // Count, table size and whole entries present all limit the number: 68 bytes claiming 256
  // colours give (68 - 4) / 4 = 16.
  const std::size_t entries = std::min<std::size_t>({count, 256, wanted >= 4 ? (wanted - 4) / 4 : 0});
  if (!r.ok() || entries == 0) {
    Message("Fail to read pal data!", MB_OK);
    return 0;
  }
  RGBQUAD* table = ColourTable(frame8);
  LOGPALETTE logical;
  logical.palVersion = static_cast<WORD>(buffer[0] | buffer[1] << 8);
  logical.palNumEntries = static_cast<WORD>(entries);
  for (std::size_t i = 0; i < 256; ++i) {
    const BYTE* e = buffer.data() + 4 + i * 4;
    if (i < entries) {
      // The file has red first, the table blue first; the fourth byte goes only to the logical
      // palette, as its flags.
      table[i] = RGBQUAD{e[2], e[1], e[0], 0};
      logical.palPalEntry[i] = PALETTEENTRY{e[0], e[1], e[2], e[3]};
    } else {
      table[i] = RGBQUAD{0, 0, 0, 0};
    }
  }
  return CreatePalette(&logical);
}

int PutMosaicCell(HGLOBAL& sample, HGLOBAL& mosaic, SHORT cell) {
  if (cell < 0 || cell > 15) return 0;
  CRgbDib source(sample);
  CRgbDib target(mosaic);
  if (target.LockBits() != 0) return -1;
  // The resizing is done on a copy, because the caller renders its next sample into the same block
  // at the old size.
  HGLOBAL workBlock = 0;
  CRgbDib work(workBlock);
  const SIZE mosaicSize = target.GetSize();
  const SIZE cellSize{mosaicSize.cx / 4, mosaicSize.cy / 4};
  int result = -1;
  if (work.Copy(source) == 0 && work.Resize(cellSize, 0) == 0 && work.LockBits() == 0) {
    // Cell 6 is column 2, row 1, so its origin in the 640 x 480 mosaic is 320, 120.
    const POINT origin{(cell % 4) * cellSize.cx, (cell / 4) * cellSize.cy};
    const SIZE workSize = work.GetSize();
    const BYTE* from = work.GetLockedBits();
    BYTE* to = target.GetLockedBits();
    for (LONG x = 0; x < workSize.cx; ++x) {
      for (LONG y = 0; y < workSize.cy; ++y) {
        const BYTE* p = from + work.PixelOffset(POINT{x, y});
        BYTE* q = to + target.PixelOffset(POINT{origin.x + x, origin.y + y});
        std::memcpy(q, p, 3);
      }
    }
    work.UnlockBits();
    result = 0;
  }
  // The working picture is freed on every path.
  work.Free();
  target.UnlockBits();
  return result;
}

HPALETTE BuildOptimizedPalette(LONG rangeStart, LONG rangeEnd, const BITMAPINFOHEADER& frame24, BYTE* frame8,
                               const PaletteSteps& steps) {
  constexpr const char* kNoMemory = "Not enough memory to create optimized palette!";
  BITMAPINFOHEADER sh;
  sh.biSize = 40;
  sh.biWidth = kSampleWidth;
  sh.biHeight = kSampleHeight;
  sh.biPlanes = 1;
  sh.biBitCount = 24;
  sh.biSizeImage = 57600;
  BITMAPINFOHEADER mh = frame24;
  mh.biWidth = kMosaicWidth;
  mh.biHeight = kMosaicHeight;
  mh.biSizeImage = 921600;
  HGLOBAL sample = GlobalAlloc(GHND, 40 + sh.biSizeImage);
  HGLOBAL mosaic = sample != 0 ? GlobalAlloc(GHND, 40 + mh.biSizeImage) : 0;
  const auto freeBoth = [&] {
    if (sample != 0) GlobalFree(sample);
    if (mosaic != 0) GlobalFree(mosaic);
    sample = mosaic = 0;
  };
  if (sample == 0 || mosaic == 0) {
    freeBoth();
    Message(kNoMemory, MB_ICONSTOP);
    return 0;
  }
  {
    GlobalLockGuard s(sample), m(mosaic);
    std::memcpy(s.get(), &sh, sizeof sh);
    std::memcpy(m.get(), &mh, sizeof mh);
  }

  // A range shorter than 15 ms has a step of 0: one sample at its start, as for an empty range.
  const LONG step = (rangeEnd - rangeStart) / 15;
  if (steps.status) steps.status("Creating palette...");
  LONG t = rangeStart;
  SHORT k = 0;
  do {
    if (!steps.render || steps.render(t, sample) != 0) {
      freeBoth();
      Message("Error Creating Palette!", MB_ICONSTOP);
      return 0;
    }
    PutMosaicCell(sample, mosaic, k);
    if (steps.progress) steps.progress(t);
    if (steps.show) {
      GlobalLockGuard s(sample);
      steps.show(s.get());
    }
    ++k;
    t += step;
  } while (step > 0 && t < rangeEnd);

  GlobalFree(sample);
  sample = 0;
  IMGHANDLE image = -1;
  {
    GlobalLockGuard m(mosaic);
    image = ImgFromDib(m.get(), GlobalSize(mosaic));
  }
  if (image < 0) {
    freeBoth();
    Message(kNoMemory, MB_ICONSTOP);
    return 0;
  }
  LOGPALETTE logical;
  HGLOBAL dib = 0;
  HPALETTE palette = 0;
  if (ImgReduceTo8(image, 8, 0, 0, 256) >= 0 && ImgGetPalette(image, &logical) >= 0) palette = CreatePalette(&logical);
  if (palette != 0) dib = ImgGetDib(image, nullptr, nullptr, nullptr);
  if (dib != 0) {
    GlobalLockGuard d(dib);
    auto* header = d.as<BITMAPINFOHEADER>();
    if (steps.showReduced && steps.show) steps.show(d.get());
    header->biClrUsed = 256;
    // The reduced picture's table has 256 entries (fewer colours are padded with black).
    const DWORD tableBytes = std::min<DWORD>(1024, GlobalSize(dib) > 40 ? GlobalSize(dib) - 40 : 0);
    BYTE* table = frame8 + sizeof(BITMAPINFOHEADER);
    std::memset(table, 0, 1024);
    std::memcpy(table, d.as<BYTE>() + header->biSize, tableBytes);
  }
  if (dib != 0) GlobalFree(dib);
  ImgFree(image);
  freeBoth();
  // The picture is fetched only when the palette exists, so this one test covers a failed
  // reduction, palette or picture; a palette already made is deleted because the caller gets 0.
  if (dib == 0) {
    if (palette != 0) DeleteObject(palette);
    Message(kNoMemory, MB_ICONSTOP);
    return 0;
  }
  if (steps.progress) steps.progress(rangeEnd);
  return palette;
}

bool PreparePalette(WORD kind, LONG rangeStart, LONG rangeEnd, HGLOBAL frame24, BYTE* frame8,
                    const std::string& paletteFile, const PaletteSteps& steps, HPALETTE* palette) {
  *palette = 0;
  switch (kind) {
    case kPaletteFixed332:
    case kPaletteCube666:
    case kPaletteCube676: {
      if (!steps.render || steps.render(rangeStart, frame24) != 0) {
        Message("Error Creating Palette!", MB_ICONSTOP);
        return false;
      }
      GlobalLockGuard f(frame24);
      MakeFixedPalette(frame8, f.as<BYTE>(), 0, 0, kind);
      return true;
    }
    case kPaletteOptimized: {
      // Nothing is rendered into frame24 here, so its header must be filled already; the mosaic's
      // header is copied from it.
      GlobalLockGuard f(frame24);
      *palette = BuildOptimizedPalette(rangeStart, rangeEnd, *f.as<BITMAPINFOHEADER>(), frame8, steps);
      return *palette != 0;
    }
    case kPaletteFromFile:
      *palette = LoadPaletteFile(paletteFile, frame8);
      if (*palette == 0) Message("Error Creating Palette!", MB_ICONSTOP);
      return *palette != 0;
    default:
      return true;
  }
}

// The kind and palette must be those of PreparePalette. Fixed kinds ignore palette and write the
// same table again with each frame; kind 0 is not filtered out and would be mapped as the third.
void MapFrameToPalette(WORD kind, BYTE* frame8, const BYTE* frame24, HPALETTE palette) {
  if (kind == kPaletteOptimized || kind == kPaletteFromFile) {
    MapToPalette(frame8, frame24, palette);
  } else {
    MakeFixedPalette(frame8, frame24, 0, 0, kind);
  }
}
