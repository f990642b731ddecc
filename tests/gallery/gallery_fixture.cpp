/*
 * Builds gallery files in memory as byte strings for tests to patch or save. CurrentFile and
 * OlderFile lay out a header and then append one 50535-byte block from Record per clip, and Record
 * takes its picture from Thumbnail, which puts pixel bytes behind a BitmapHeader. Numbers go in
 * through Put16 and Put32, which overwrite bytes and never grow the string, so each buffer is
 * sized and zeroed first and a field left unset reads as zero.
 */
#include "tests/gallery/gallery_fixture.h"

#include <cstring>

namespace galfix {

void Put16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t Get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended where char is
  // signed, which would set the higher bits of v.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint16_t Get16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8));
}

namespace {
// Text longer than width is cut. Shorter text leaves the zeros behind it, and text that fills the
// field gets no terminator.
void PutText(std::string& s, std::size_t at, const std::string& text, std::size_t width) {
  std::memcpy(&s[at], text.data(), std::min(text.size(), width));
}
}  // namespace

std::vector<std::uint8_t> BitmapHeader(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  std::string s(40, '\0');
  Put32(s, 0, 40);
  Put32(s, 4, static_cast<std::uint32_t>(width));
  Put32(s, 8, static_cast<std::uint32_t>(height));
  Put16(s, 12, 1);
  Put16(s, 14, bits);
  // Rows are padded to a multiple of 4 bytes: a 24-bit row 3 pixels wide has 9 bytes and takes 12.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bits / 8 + 3) & ~3u;
  Put32(s, 20, stride * static_cast<std::uint32_t>(height));
  Put32(s, 24, 3780);
  Put32(s, 28, 3780);
  return {s.begin(), s.end()};
}

std::string Thumbnail(const Clip& c) {
  const auto header = BitmapHeader(c.thumbWidth, c.thumbHeight, 24);
  std::string s(header.begin(), header.end());
  const std::uint32_t rows = Get32(s, 20);
  for (std::uint32_t i = 0; i < rows; ++i) s.push_back(static_cast<char>(c.pixelSeed + i));
  return s;
}

// The record is 775 bytes of fields, then two picture slots of 24880 bytes each, at 775 and 25655,
// which together make 50535.
std::string Record(const Clip& c) {
  std::string r(50535, '\0');
  Put32(r, 0, 50535);
  Put32(r, 4, 775);
  Put32(r, 8, c.recordedSize);
  // ClipFileInfo at 12: name 9, dot, extension 3, folder 82.
  PutText(r, 12, c.name, 8);
  if (!c.extension.empty()) {
    r[12 + 9] = '.';
    PutText(r, 12 + 10, c.extension, 3);
  }
  PutText(r, 12 + 13, c.folder, 82);
  for (std::size_t i = 0; i < c.mediaHeader.size() && i < 428; ++i) r[140 + i] = static_cast<char>(c.mediaHeader[i]);
  PutText(r, 568, c.description, 80);
  PutText(r, 648, c.title, 40);
  PutText(r, 688, c.extra, 40);
  PutText(r, 728, c.date, 10);
  Put16(r, 739, static_cast<std::uint16_t>(c.type));
  Put16(r, 741, static_cast<std::uint16_t>(c.fieldCode));
  for (int i = 0; i < 12; ++i) Put16(r, 743 + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(c.times[i]));
  Put16(r, 767, static_cast<std::uint16_t>(c.thumbWidth));
  Put16(r, 769, static_cast<std::uint16_t>(c.thumbHeight));
  const std::string thumb = Thumbnail(c);
  // A nonzero thumbSize changes only the stored size, so a test can make it disagree with the
  // picture bytes that follow.
  Put32(r, 771, c.thumbSize != 0 ? c.thumbSize : static_cast<std::uint32_t>(thumb.size()));
  std::memcpy(&r[775], thumb.data(), std::min<std::size_t>(thumb.size(), 24880));
  if (c.slot2Seed != 0) {
    for (std::size_t i = 0; i < 24880; ++i) r[25655 + i] = static_cast<char>(c.slot2Seed + i * 7);
  }
  // Copied after the pattern, so the prefix replaces its first bytes.
  std::memcpy(&r[25655], c.slot2Prefix.data(), c.slot2Prefix.size());
  return r;
}

std::string CurrentFile(const Gallery& g) {
  const std::size_t n = g.clips.size();
  std::string f(194, '\0');
  f[0] = 'N';
  f[1] = 'G';
  // The index follows the last record. With two clips it starts at 194 + 2 * 50535 = 101264, and
  // the file ends 32 bytes later.
  const std::uint32_t indexAt = 194 + 50535 * static_cast<std::uint32_t>(n);
  Put32(f, 2, indexAt + 16 * static_cast<std::uint32_t>(n));
  Put32(f, 6, 194);
  PutText(f, 10, g.description, 80);
  PutText(f, 90, g.title, 40);
  PutText(f, 130, g.extra, 40);
  Put16(f, 170, static_cast<std::uint16_t>(n));
  Put16(f, 172, static_cast<std::uint16_t>(g.sizeClass));
  Put32(f, 174, g.storedIndexOffset >= 0 ? static_cast<std::uint32_t>(g.storedIndexOffset) : indexAt);
  std::vector<std::string> slots(n);
  for (std::size_t pos = 0; pos < n; ++pos) {
    // slotOfPosition must name each slot from 0 to n - 1 once. Records are stored in slot order
    // and index entries in list order: with {1, 0}, the first entry points to slot 1 at 50729.
    const std::size_t slot = g.slotOfPosition.empty() ? pos : static_cast<std::size_t>(g.slotOfPosition[pos]);
    slots[slot] = Record(g.clips[pos]);
  }
  for (const auto& s : slots) f += s;
  for (std::size_t pos = 0; pos < n; ++pos) {
    const std::size_t slot = g.slotOfPosition.empty() ? pos : static_cast<std::size_t>(g.slotOfPosition[pos]);
    std::string e(16, '\0');
    const std::uint32_t at = 194 + 50535 * static_cast<std::uint32_t>(slot);
    Put32(e, 0, at);
    Put32(e, 4, at + 775);
    Put32(e, 8, at + 25655);
    f += e;
  }
  return f;
}

// This layout has no signature, so its texts start two bytes earlier than in CurrentFile. It
// ignores slotOfPosition.
std::string OlderFile(const Gallery& g) {
  std::string f(170, '\0');
  Put32(f, 0, 170 + 50535 * static_cast<std::uint32_t>(g.clips.size()));
  Put32(f, 4, 170);
  PutText(f, 8, g.description, 80);
  PutText(f, 88, g.title, 40);
  PutText(f, 128, g.extra, 40);
  Put16(f, 168, static_cast<std::uint16_t>(g.clips.size()));
  for (const Clip& c : g.clips) f += Record(c);
  return f;
}

}  // namespace galfix
