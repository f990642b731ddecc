// The 40 bytes of a BITMAPINFOHEADER, field by field, little-endian.
#pragma once

#include "platform/win/bytes.h"
#include "platform/win/win_types.h"

// Each read moves the reader on, so the order of these lines is the byte layout: 4+4+4+2+2, then
// six 4-byte fields. If the buffer runs short, the remaining fields become zero and r.ok() turns
// false.
inline void ReadBitmapInfoFields(ByteReader& r, BITMAPINFOHEADER* h) {
  h->biSize = r.u32();
  h->biWidth = r.i32();
  h->biHeight = r.i32();
  h->biPlanes = r.u16();
  h->biBitCount = r.u16();
  h->biCompression = r.u32();
  h->biSizeImage = r.u32();
  h->biXPelsPerMeter = r.i32();
  h->biYPelsPerMeter = r.i32();
  h->biClrUsed = r.u32();
  h->biClrImportant = r.u32();
}

inline void WriteBitmapInfoFields(ByteWriter& w, const BITMAPINFOHEADER& h) {
  w.u32(h.biSize);
  w.i32(h.biWidth);
  w.i32(h.biHeight);
  w.u16(h.biPlanes);
  w.u16(h.biBitCount);
  w.u32(h.biCompression);
  w.u32(h.biSizeImage);
  w.i32(h.biXPelsPerMeter);
  w.i32(h.biYPelsPerMeter);
  w.u32(h.biClrUsed);
  w.u32(h.biClrImportant);
}
