// Colour tables of 8-bit output: the fixed palettes, nearest-colour mapping, palette files, the
// mosaic and the optimized palette of a range.
#include "output/palettes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imaging/rgb_dib.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/global_memory.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

// A packed 24-bit frame of w x h in one colour (blue, green, red), and its 8-bit frame.
struct Frames {
  HGLOBAL frame24 = 0;
  HGLOBAL frame8 = 0;
  // The 24-bit picture is zeroed by GHND and then painted in one colour. The 8-bit frame is
  // allocated from the same header, so both describe the same picture. One lock on each block is
  // kept until the destructor.
  Frames(LONG w, LONG h, BYTE b = 0, BYTE g = 0, BYTE r = 0) {
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    hd.biSizeImage = DibStride(w, 24) * h;
    frame24 = GlobalAlloc(GHND, 40 + hd.biSizeImage);
    BYTE* p = static_cast<BYTE*>(GlobalLock(frame24));
    std::memcpy(p, &hd, 40);
    for (LONG i = 0; i < w * h; ++i) SetPixel(i, b, g, r);
    frame8 = AllocPalFrame(hd);
    GlobalLock(frame8);
  }
  ~Frames() {
    GlobalUnlock(frame24);
    GlobalFree(frame24);
    GlobalUnlock(frame8);
    GlobalFree(frame8);
  }
  BYTE* p24() const { return static_cast<BYTE*>(GlobalLock(frame24)) - 0; }
  BYTE* p8() const { return static_cast<BYTE*>(GlobalLock(frame8)); }
  // Pixels are numbered straight through the picture with no allowance for row padding, so with
  // more than one row the width times 3 must be a multiple of 4. The multi-row frames here keep to
  // this: 8 pixels take 24 bytes, 160 take 480.
  void SetPixel(LONG i, BYTE b, BYTE g, BYTE r) const {
    BYTE* p = static_cast<BYTE*>(GlobalLock(frame24)) + 40 + i * 3;
    // The lock taken in the constructor still holds the block, so p stays valid for the writes
    // below.
    GlobalUnlock(frame24);
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  BYTE Index(LONG i) const {
    const BYTE v = p8()[kPalFrameHeaderBytes + i];
    GlobalUnlock(frame8);
    return v;
  }
  // The colour table follows the 40-byte header directly, four bytes to an entry. It is copied
  // out, so the result does not depend on the lock released here.
  RGBQUAD Entry(int i) const {
    RGBQUAD q;
    std::memcpy(&q, p8() + 40 + i * 4, 4);
    GlobalUnlock(frame8);
    return q;
  }
};

bool Same(RGBQUAD q, BYTE b, BYTE g, BYTE r) { return q.rgbBlue == b && q.rgbGreen == g && q.rgbRed == r; }

// The expected values follow from equal bands per channel. In kind 3 green has bands 37 wide with
// the entry at 18 + 37 * n: 36 falls in band 0 (18), 37 in band 1 (55), 255 in band 6 (240). Blue
// and red have bands of 43 from 21, so 255 gives 21 + 5 * 43 = 236. One green band moves the index
// by 6.
TEST(FixedPalettes, TheKindsTablesAndTheirArithmetic) {
  struct Case {
    WORD kind;
    BYTE b, g, r;
    int index;
    int eb, eg, er;  // the entry of that index
  };
  const Case cases[] = {
      {1, 255, 255, 255, 255, 240, 240, 224}, {1, 0, 0, 0, 0, 16, 16, 32},
      {2, 255, 255, 255, 215, 236, 236, 236}, {2, 0, 0, 0, 0, 21, 21, 21},
      {3, 255, 255, 255, 251, 236, 240, 236}, {3, 0, 36, 0, 0, 21, 18, 21},
      {3, 0, 37, 0, 6, 21, 55, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " index " << c.index);
    Frames f(4, 1, c.b, c.g, c.r);
    BYTE* f24 = static_cast<BYTE*>(GlobalLock(f.frame24));
    // The return value tells whether pixels were mapped: 1 with a 24-bit frame, 0 when that
    // pointer is null and just the table is written.
    EXPECT_EQ(MakeFixedPalette(f.p8(), f24, 0, 0, c.kind), 1);
    GlobalUnlock(f.frame24);
    EXPECT_EQ(f.Index(0), c.index);
    // The last pixel of the row is checked too, so a mapping that stops early is noticed.
    EXPECT_EQ(f.Index(3), c.index);
    EXPECT_TRUE(Same(f.Entry(c.index), static_cast<BYTE>(c.eb), static_cast<BYTE>(c.eg), static_cast<BYTE>(c.er)));
  }
  // Without a frame only the table is filled; kind 2 leaves 216..255 black.
  Frames f(4, 1);
  EXPECT_EQ(MakeFixedPalette(f.p8(), nullptr, 0, 0, 2), 0);
  for (int i = 216; i < 256; ++i) EXPECT_TRUE(Same(f.Entry(i), 0, 0, 0)) << i;
}

// Fills the table first, paints pixel i with the colour of entry i, then maps the frame. Getting i
// back shows that the table and the index arithmetic agree, and that no two used entries share a
// colour.
TEST(FixedPalettes, EveryEntryMapsBackToItsOwnIndex) {
  for (WORD kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    // Kind 2 has 6 * 6 * 6 = 216 entries and kind 3 has 6 * 7 * 6 = 252. The entries after those
    // are left out, since black repeated there could not map back to its own index.
    const int entries = kind == 1 ? 256 : kind == 2 ? 216 : 252;
    Frames f(256, 1);
    MakeFixedPalette(f.p8(), nullptr, 0, 0, kind);
    for (int i = 0; i < entries; ++i) {
      const RGBQUAD q = f.Entry(i);
      f.SetPixel(i, q.rgbBlue, q.rgbGreen, q.rgbRed);
    }
    BYTE* f24 = static_cast<BYTE*>(GlobalLock(f.frame24));
    MakeFixedPalette(f.p8(), f24, 0, 0, kind);
    GlobalUnlock(f.frame24);
    for (int i = 0; i < entries; ++i) ASSERT_EQ(f.Index(i), i);
  }
}

// Keeps the order of the list, so an expected index is simply a position in it. The caller deletes
// the returned palette with DeleteObject.
HPALETTE PaletteOf(const std::vector<PALETTEENTRY>& entries) {
  LOGPALETTE lp;
  lp.palNumEntries = static_cast<WORD>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) lp.palPalEntry[i] = entries[i];
  return CreatePalette(&lp);
}

TEST(MapToPalette, NearestEntryWithTheLowerIndexOnATie) {
  struct Case {
    const char* name;
    std::vector<PALETTEENTRY> palette;  // red, green, blue
    BYTE r, g, b;
    int index;
  };
  // In the halfway case 150 is 50 away from both 100 and 200, and index 0 wins although 200 stands
  // later. In the last case black is 3 * 64 * 64 = 12288 from entry 15 in squared distance,
  // against 128 * 128 = 16384 from entry 9. A sum of absolute differences would choose entry 9
  // instead (128 against 192).
  const std::vector<Case> cases = {
      {"exact entry", {{0, 0, 0, 0}, {10, 200, 30, 0}, {255, 255, 255, 0}}, 10, 200, 30, 1},
      {"halfway: the lower index", {{100, 0, 0, 0}, {0, 0, 0, 0}, {200, 0, 0, 0}}, 150, 0, 0, 0},
      {"nearer wins", {{0, 0, 0, 0}, {90, 90, 90, 0}, {100, 100, 100, 0}}, 97, 97, 97, 2},
      {"16 entries, no black among them",
       {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 0, 0}, {0, 255, 255, 0}, {255, 0, 255, 0},
        {128, 128, 128, 0}, {192, 192, 192, 0}, {255, 255, 255, 0}, {128, 0, 0, 0}, {0, 128, 0, 0}, {0, 0, 128, 0},
        {128, 128, 0, 0}, {0, 128, 128, 0}, {128, 0, 128, 0}, {64, 64, 64, 0}},
       0, 0, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HPALETTE pal = PaletteOf(c.palette);
    // Frames takes blue, green, red, the reverse of the order in the case table. Two rows of 8
    // need no padding in either depth, so pixel numbers 0 to 15 cover the whole picture.
    Frames f(8, 2, c.b, c.g, c.r);
    BYTE* f24 = static_cast<BYTE*>(GlobalLock(f.frame24));
    MapToPalette(f.p8(), f24, pal);
    GlobalUnlock(f.frame24);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(f.Index(i), c.index) << i;
    DeleteObject(pal);
  }
}

// Little-endian bytes for the palette files.
std::string U32(std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string U16(std::uint16_t v) { return std::string{char(v), char(v >> 8)}; }
// The size field counts the body without the pad byte, while the next chunk starts at an even
// offset. "INFOabc" is written with size 7 but takes 8 bytes, so a reader that skips just 7 misses
// the chunk behind it.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id + U32(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2) c += '\0';
  return c;
}
// The form name is part of the RIFF body and so is counted in its size.
std::string Riff(const std::string& form, const std::string& chunks) { return Chunk("RIFF", form + chunks); }
// A data chunk: version 0x300, the count, and the entries (red, green, blue, flags).
std::string PalData(std::uint16_t count, const std::vector<PALETTEENTRY>& entries, std::size_t padTo = 0) {
  // The count is written as given, independent of the number of entries, so that a case can make
  // the header disagree with the data.
  std::string body = U16(0x300) + U16(count);
  for (const PALETTEENTRY& e : entries) body += std::string{char(e.peRed), char(e.peGreen), char(e.peBlue), char(e.peFlags)};
  // Padding is counted in the chunk size. With 256 entries the body is 4 + 1024 = 1028 bytes, and
  // padding to 4000 adds 2972 filler bytes that must not disturb the load.
  if (body.size() < padTo) body.resize(padTo, '\x55');
  return body;
}

// Entry i is (255 - i, i, 2 * i modulo 256), so entry 200 is (55, 200, 144). Red differs in all
// entries up to n = 256, and a shorter ramp is the beginning of a longer one.
std::vector<PALETTEENTRY> Ramp(int n) {
  std::vector<PALETTEENTRY> v;
  for (int i = 0; i < n; ++i) v.push_back(PALETTEENTRY{static_cast<BYTE>(255 - i), static_cast<BYTE>(i), static_cast<BYTE>(i * 2), 0});
  return v;
}

TEST(PaletteFile, ReadsTheFirstDataChunkOfThePalForm) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
    const char* message;  // nullptr: loads
    int entries;          // of the logical palette
  };
  // The number of entries loaded is bounded by the count, by what the chunk holds and by 256: a
  // count of 200 over a 16-byte body gives (16 - 4) / 4 = 3. A data chunk placed behind the end of
  // the RIFF form is not found, even though the file contains it.
  const std::vector<Case> cases = {
      {"16 entries", Riff("PAL ", Chunk("data", PalData(16, Ramp(16)))), nullptr, 16},
      {"a LIST chunk first", Riff("PAL ", Chunk("LIST", "INFOabc") + Chunk("data", PalData(16, Ramp(16)))), nullptr, 16},
      {"a 4000-byte chunk", Riff("PAL ", Chunk("data", PalData(256, Ramp(256), 4000))), nullptr, 256},
      {"count 1000", Riff("PAL ", Chunk("data", PalData(1000, Ramp(256)))), nullptr, 256},
      {"count above the chunk", Riff("PAL ", Chunk("data", PalData(200, Ramp(3)))), nullptr, 3},
      {"count 0", Riff("PAL ", Chunk("data", PalData(0, Ramp(4)))), "Fail to read pal data!", 0},
      {"too short", Riff("PAL ", Chunk("data", "\x00\x03\x01")), "Fail to read pal data!", 0},
      {"chunk past the file end", Riff("PAL ", "data" + U32(1000) + PalData(4, Ramp(4))), "Fail to read pal data!", 0},
      {"no data chunk", Riff("PAL ", Chunk("LIST", "INFO")), "Fail to find data chunk!", 0},
      {"data after the form", Riff("PAL ", Chunk("LIST", "INFO")) + Chunk("data", PalData(4, Ramp(4))),
       "Fail to find data chunk!", 0},
      {"another form", Riff("AVI ", Chunk("data", PalData(4, Ramp(4)))), "Fail to find pal chunk!", 0},
      {"not RIFF", std::string("hello world, not a palette"), "Fail to find pal chunk!", 0},
      {"missing file", std::string(), "Invalid palette file!", 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the missing-file case nothing is written, so the path names a file that does not exist.
    const std::string path = c.bytes.empty() ? dir.file("none.pal") : dir.write("p.pal", c.bytes);
    Frames f(4, 1);
    ScriptedMessages boxes;
    if (c.message != nullptr) boxes.Expect(c.message);
    const HPALETTE pal = LoadPaletteFile(path, f.p8());
    if (c.message != nullptr) {
      EXPECT_EQ(pal, 0u);
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].flags, static_cast<UINT>(MB_OK));
      // A failed load returned no palette, so there is nothing to compare or delete.
      continue;
    }
    ASSERT_NE(pal, 0u);
    // With a null buffer GetPaletteEntries returns the number of entries in the palette.
    EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), static_cast<UINT>(c.entries));
    const std::vector<PALETTEENTRY> ramp = Ramp(256);
    // The table of the 8-bit frame has 256 entries whatever the file held. Those beyond the loaded
    // ones must be black, while the logical palette keeps its shorter length.
    for (int i = 0; i < 256; ++i) {
      const RGBQUAD q = f.Entry(i);
      if (i < c.entries) {
        ASSERT_TRUE(Same(q, ramp[i].peBlue, ramp[i].peGreen, ramp[i].peRed)) << i;
      } else {
        ASSERT_TRUE(Same(q, 0, 0, 0)) << i;
      }
      ASSERT_EQ(q.rgbReserved, 0);
    }
    // A pure red pixel maps to entry 0 (red 255, green 0, blue 0).
    f.SetPixel(0, 0, 0, 255);
    BYTE* f24 = static_cast<BYTE*>(GlobalLock(f.frame24));
    MapToPalette(f.p8(), f24, pal);
    GlobalUnlock(f.frame24);
    EXPECT_EQ(f.Index(0), 0);
    DeleteObject(pal);
  }
}

TEST(PaletteFile, ReadOnlyFileLoadsAndAHugeOneIsRefused) {
  TempDir dir;
  const std::string path = dir.write("ro.pal", Riff("PAL ", Chunk("data", PalData(16, Ramp(16)))));
  // Without write permission, an open that asks for write access fails for an ordinary user, so
  // the loader has to ask for reading alone.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  Frames f(4, 1);
  const HPALETTE pal = LoadPaletteFile(path, f.p8());
  EXPECT_NE(pal, 0u);
  DeleteObject(pal);

  // The content is well formed and has the same 16 entries as the file above. Just the size, a
  // little over 1 MiB, makes it fail, with the same message as a missing file.
  const std::string huge = dir.write("huge.pal", Riff("PAL ", Chunk("data", PalData(16, Ramp(16), (1u << 20) + 10))));
  ScriptedMessages boxes;
  boxes.Expect("Invalid palette file!");
  EXPECT_EQ(LoadPaletteFile(huge, f.p8()), 0u);
}

// A renderer that fills each picture with the colour of its time and records the times.
struct SolidRenderer {
  std::vector<LONG> times;
  // Sample numbers start at 0, so -1 matches none and no call fails.
  int failAt = -1;
  // The order within a colour is blue, green, red, as in the pixel bytes; the call to RGB below
  // turns it round.
  std::vector<std::array<BYTE, 3>> colours;  // by sample number, cycling
  int operator()(LONG t, HGLOBAL frame) {
    // The number is taken before the time is recorded, so it is zero-based. A failing call is
    // recorded as well.
    const int n = static_cast<int>(times.size());
    times.push_back(t);
    if (n == failAt) return -1;
    CRgbDib dib(frame);
    const std::array<BYTE, 3> c = colours.empty() ? std::array<BYTE, 3>{50, 100, 150} : colours[n % colours.size()];
    dib.FillColour(RGB(c[2], c[1], c[0]));
    return 0;
  }
};

PaletteSteps StepsOf(SolidRenderer& r) {
  PaletteSteps s;
  // The renderer is captured by reference so that the recorded times reach the caller's object. It
  // must therefore outlive the returned steps.
  s.render = [&r](LONG t, HGLOBAL f) { return r(t, f); };
  return s;
}

TEST(OptimizedPalette, SamplesTheRangeInFifteenSteps) {
  struct Case {
    LONG start, end;
    std::size_t samples;
  };
  // The step is the range divided by 15 in whole numbers, and sampling stops before the end. 1500
  // gives step 100 and times 0 to 1400, 15 samples; 1000 gives 66 and a 16th sample at 990; 100
  // gives 6 and a 17th at 96. A range of 10 or 0 has step 0, which must end after one sample
  // instead of looping forever.
  const Case cases[] = {{0, 1500, 15}, {0, 1000, 16}, {0, 100, 17}, {500, 510, 1}, {700, 700, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end - c.start);
    Frames f(160, 120);
    SolidRenderer r;
    const HPALETTE pal =
        BuildOptimizedPalette(c.start, c.end, *static_cast<BITMAPINFOHEADER*>(GlobalLock(f.frame24)), f.p8(), StepsOf(r));
    GlobalUnlock(f.frame24);
    ASSERT_NE(pal, 0u);
    EXPECT_EQ(r.times.size(), c.samples);
    EXPECT_EQ(r.times.front(), c.start);
    const LONG step = (c.end - c.start) / 15;
    // For a range with a single sample this loop does not run.
    for (std::size_t i = 1; i < r.times.size(); ++i) EXPECT_EQ(r.times[i] - r.times[i - 1], step);
    DeleteObject(pal);
  }
}

// Reads a mosaic pixel (x, y in storage order).
std::array<BYTE, 3> MosaicAt(HGLOBAL& mosaic, LONG x, LONG y) {
  CRgbDib m(mosaic);
  BYTE* p = m.GetBits() + m.PixelOffset(POINT{x, y});
  std::array<BYTE, 3> v{p[0], p[1], p[2]};
  m.UnlockBits();
  return v;
}

TEST(OptimizedPalette, MosaicCellsInStorageOrderAndOtherNumbersChangeNothing) {
  HGLOBAL sample = 0, mosaic = 0;
  // The objects are bound to the two handle variables, so Create below also sets sample and
  // mosaic, which are then passed on as plain handles.
  CRgbDib s(sample), m(mosaic);
  ASSERT_EQ(s.Create(SIZE{160, 120}), 0);
  ASSERT_EQ(m.Create(SIZE{640, 480}), 0);
  s.FillColour(RGB(1, 2, 3));
  // The mosaic is 4 by 4 cells of 160 x 120, numbered 0 to 15. The numbers just outside return 0,
  // the same as a cell that was placed.
  for (SHORT bad : {-1, 16}) EXPECT_EQ(PutMosaicCell(sample, mosaic, bad), 0);
  for (LONG y = 0; y < 480; y += 7) {
    for (LONG x = 0; x < 640; x += 7) ASSERT_EQ(MosaicAt(mosaic, x, y), (std::array<BYTE, 3>{0, 0, 0}));
  }
  // 6 is 1 * 4 + 2, so the cell covers x 320 to 479 and y 120 to 239. Two opposite corners are
  // checked, then the pixels just outside its left, right and lower edges.
  EXPECT_EQ(PutMosaicCell(sample, mosaic, 6), 0);  // column 2, row 1
  EXPECT_EQ(MosaicAt(mosaic, 320, 120), (std::array<BYTE, 3>{3, 2, 1}));
  EXPECT_EQ(MosaicAt(mosaic, 479, 239), (std::array<BYTE, 3>{3, 2, 1}));
  EXPECT_EQ(MosaicAt(mosaic, 319, 120), (std::array<BYTE, 3>{0, 0, 0}));
  EXPECT_EQ(MosaicAt(mosaic, 480, 120), (std::array<BYTE, 3>{0, 0, 0}));
  EXPECT_EQ(MosaicAt(mosaic, 320, 240), (std::array<BYTE, 3>{0, 0, 0}));
  s.Free();
  m.Free();
}

TEST(OptimizedPalette, FewColoursAreHeldExactlyAndEveryFrameMapsExactly) {
  SolidRenderer r;
  // A range of 1500 gives 15 samples, so these six colours each appear at least twice, and the
  // last of the 16 cells stays black.
  r.colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}};
  Frames f(160, 120);
  const HPALETTE pal =
      BuildOptimizedPalette(0, 1500, *static_cast<BITMAPINFOHEADER*>(GlobalLock(f.frame24)), f.p8(), StepsOf(r));
  GlobalUnlock(f.frame24);
  ASSERT_NE(pal, 0u);
  // Every colour (and the black of cell 15) is an entry of the table and of the logical palette.
  std::vector<PALETTEENTRY> logical(256);
  ASSERT_EQ(GetPaletteEntries(pal, 0, 256, logical.data()), 256u);
  for (std::size_t i = 0; i < 256; ++i) {
    const RGBQUAD q = f.Entry(static_cast<int>(i));
    ASSERT_TRUE(Same(q, logical[i].peBlue, logical[i].peGreen, logical[i].peRed)) << i;
  }
  // Black is added after the palette is built, so it was not rendered and has to come from the
  // empty cell.
  r.colours.push_back({0, 0, 0});
  for (std::size_t k = 0; k < r.colours.size(); ++k) {
    const auto& c = r.colours[k];
    f.SetPixel(static_cast<LONG>(k), c[0], c[1], c[2]);
  }
  BYTE* f24 = static_cast<BYTE*>(GlobalLock(f.frame24));
  MapToPalette(f.p8(), f24, pal);
  GlobalUnlock(f.frame24);
  for (std::size_t k = 0; k < r.colours.size(); ++k) {
    const auto& c = r.colours[k];
    // Compares colours and not indices, because the place of a colour in the optimized table is
    // not fixed.
    EXPECT_TRUE(Same(f.Entry(f.Index(static_cast<LONG>(k))), c[0], c[1], c[2])) << k;
  }
  DeleteObject(pal);
}

TEST(OptimizedPalette, FailuresShowTheirMessageAndLeaveNoBlocks) {
  struct Case {
    const char* name;
    unsigned failAllocation;  // 1 the sample, 2 the mosaic
    int failSample;
    const char* message;
  };
  const Case cases[] = {
      {"sample frame", 1, -1, "Not enough memory to create optimized palette!"},
      {"mosaic", 2, -1, "Not enough memory to create optimized palette!"},
      {"a sample not rendered", 0, 3, "Error Creating Palette!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f(160, 120);
    // Counted after the frames are made, so their blocks belong to the baseline and any surplus at
    // the end comes from the build.
    const std::size_t live = memtest::LiveBlocks();
    SolidRenderer r;
    // Failing at sample 3 comes after three good samples, when the sample and the mosaic both
    // exist and have to be released.
    r.failAt = c.failSample;
    ScriptedMessages boxes;
    boxes.Expect(c.message);
    // Set after the frames are allocated, so the count starts with the allocations of the build.
    // In the last case 0 lets them all succeed.
    memtest::FailNthAllocation(c.failAllocation);
    const HPALETTE pal =
        BuildOptimizedPalette(0, 1000, *static_cast<BITMAPINFOHEADER*>(GlobalLock(f.frame24)), f.p8(), StepsOf(r));
    memtest::ResetFailures();
    GlobalUnlock(f.frame24);
    EXPECT_EQ(pal, 0u);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    EXPECT_EQ(memtest::LiveBlocks(), live);
  }
}

TEST(PaletteKinds, BitsPerPixelChooseTheKind) {
  // 80 to 84 give the kinds 1 to 5 in order, 8 shares kind 5 with 84, and 24 and 16 give 0.
  const std::pair<WORD, WORD> cases[] = {{24, 0}, {16, 0}, {80, 1}, {81, 2}, {82, 3}, {83, 4}, {84, 5}, {8, 5}};
  for (auto [bits, kind] : cases) EXPECT_EQ(PaletteKindOf(bits), kind) << bits;
}

}  // namespace

namespace {

// Uses GetNearestPaletteIndex as the reference: the index itself must match, so ties have to be
// settled the same way and not just at equal distance.
TEST(MapToPalette, FastSearchFindsWhatTheSystemsSearchFinds) {
  // A fixed seed repeats the same palettes and colours in each run, so a reported failure can be
  // reproduced.
  unsigned seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the byte is taken from bits
    // 16 to 23.
    return static_cast<BYTE>(seed >> 16);
  };
  for (int round = 0; round < 6; ++round) {
    // Palettes with repeated and coarse entries, so that ties happen.
    std::vector<PALETTEENTRY> entries;
    const int n = round == 0 ? 1 : 16 * round + 3;
    for (int i = 0; i < n; ++i) {
      // Odd rounds round the channels down to 0, 64, 128 or 192; 200 becomes 192. That leaves 64
      // possible colours, so the 83 entries of round 5 must contain repeats.
      const BYTE step = round % 2 ? 0x40 : 1;
      entries.push_back(PALETTEENTRY{static_cast<BYTE>(next() / step * step), static_cast<BYTE>(next() / step * step),
                                     static_cast<BYTE>(next() / step * step), 0});
    }
    const HPALETTE pal = PaletteOf(entries);
    const NearestPaletteEntry nearest(pal);
    for (int k = 0; k < 5000; ++k) {
      const BYTE r = next(), g = next(), b = next();
      ASSERT_EQ(static_cast<UINT>(nearest(r, g, b)), GetNearestPaletteIndex(pal, RGB(r, g, b)))
          << int(r) << "," << int(g) << "," << int(b) << " round " << round;
    }
    DeleteObject(pal);
  }
}

}  // namespace
