// Colour tables for 8-bit output: three fixed palettes worked out by formula, an optimized
// palette reduced from sixteen samples of the range, and a palette read from a RIFF palette file;
// the mapping of a rendered 24-bit frame onto the table; and the steps by which a compile makes
// its table before the first frame and maps every frame after.
//
// The 8-bit frame is one zero-filled block: the 40-byte header (copied from the 24-bit frame,
// then 8 bits, its image size, 256 colours used), 256 colour entries (blue, green, red, 0), then
// one index byte per pixel, rows bottom-up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi_defs.h"
#include "platform/win/win_types.h"

enum PaletteKind : WORD {
  kPaletteNone = 0,       // 24-bit output
  kPaletteFixed332 = 1,   // 3-3-2 bits
  kPaletteCube666 = 2,    // 6 x 6 x 6 levels
  kPaletteCube676 = 3,    // 6 x 7 x 6 levels
  kPaletteOptimized = 4,  // reduced from samples of the range
  kPaletteFromFile = 5,   // the settings' palette file
};

constexpr DWORD kPalFrameHeaderBytes = 1064;  // header and 256 colour entries
constexpr LONG kSampleWidth = 160;
constexpr LONG kSampleHeight = 120;
constexpr LONG kMosaicWidth = 640;
constexpr LONG kMosaicHeight = 480;

// The kind a VBitsPerPixel value asks for: 24 and 16 none, 80..83 kinds 1..4, else the file.
WORD PaletteKindOf(WORD bitsPerPixel);

// A zero-filled 8-bit frame for the 24-bit frame whose header is given; 0 when memory runs out.
HGLOBAL AllocPalFrame(const BITMAPINFOHEADER& frame24);

// Fills the colour table of a fixed kind (1, 2, anything else counts as 3) and, when frame24 is
// given, maps its pixels by the kind's arithmetic: 1 after mapping, 0 when there was no frame.
int MakeFixedPalette(BYTE* frame8, const BYTE* frame24, WORD unused1, WORD unused2, WORD kind);
// Every pixel becomes the index of the nearest entry of the logical palette. The colours met are
// remembered from frame to frame while the palette's entries stay the same.
void MapToPalette(BYTE* frame8, const BYTE* frame24, HPALETTE palette);

// The nearest entry of a logical palette to a colour, exactly as GetNearestPaletteIndex finds it
// (the smallest sum of squared differences, the lowest index on a tie), without trying every
// entry: the colour cube is cut into 8 x 8 x 8 cells, and a cell keeps the entries that can be the
// nearest of some colour in it (those no farther at their nearest point than the entry that is
// nearest at its farthest). -1 for a palette without entries.
class NearestPaletteEntry {
 public:
  explicit NearestPaletteEntry(HPALETTE palette);
  explicit NearestPaletteEntry(const std::vector<PALETTEENTRY>& entries);
  int operator()(BYTE r, BYTE g, BYTE b) const;

 private:
  struct Entry {
    int r, g, b;
  };
  const std::vector<int>& CandidatesOf(int cell) const;
  std::vector<Entry> entries_;
  mutable std::vector<std::vector<int>> cells_;  // by cell, made when first needed
  mutable std::vector<bool> cellMade_;
};

// Reads a RIFF "PAL " file into the frame's colour table; the new logical palette of the file's
// entries, or 0 after a message.
HPALETTE LoadPaletteFile(const std::string& path, BYTE* frame8);
// Copies a 160 x 120 sample, reduced to a quarter of the mosaic's size, into cell 0..15 of the
// 640 x 480 mosaic (4 columns, rows in storage order). Another cell number changes nothing.
// 0, or -1 when a picture's pixels cannot be reached.
int PutMosaicCell(HGLOBAL& sample, HGLOBAL& mosaic, SHORT cell);

// What the palette steps need of the compile: a frame renderer and the dialog's display.
struct PaletteSteps {
  // Renders the timeline at time t into a packed 24-bit frame (the sample, or the output frame)
  // at its size; 0 when done.
  std::function<int(LONG t, HGLOBAL frame)> render;
  std::function<void(const std::string& text)> status;
  std::function<void(LONG t)> progress;
  // Draws a packed bitmap into the preview area (160 x 120, halftone).
  std::function<void(const void* packedDib)> show;
  // Animations show the reduced mosaic too.
  bool showReduced = false;
};

// The optimized palette of the range: a logical palette, the frame's colour table filled; 0
// after a message (the compile then stops).
HPALETTE BuildOptimizedPalette(LONG rangeStart, LONG rangeEnd, const BITMAPINFOHEADER& frame24, BYTE* frame8,
                               const PaletteSteps& steps);

// The set-up of a compile's colour table before its first frame: kinds 1-3 render the range's
// first frame into frame24 and fill the fixed table, kind 4 builds the optimized palette, kind 5
// loads paletteFile. False after a message; *palette receives the logical palette of kinds 4
// and 5, which the caller deletes.
bool PreparePalette(WORD kind, LONG rangeStart, LONG rangeEnd, HGLOBAL frame24, BYTE* frame8,
                    const std::string& paletteFile, const PaletteSteps& steps, HPALETTE* palette);
// One rendered frame onto the table of the kind.
void MapFrameToPalette(WORD kind, BYTE* frame8, const BYTE* frame24, HPALETTE palette);
