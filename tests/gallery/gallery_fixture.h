// Gallery files written byte by byte from the file's layout tables alone, for the tests to read,
// and to compare with what the gallery code writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace galfix {

struct Clip {
  std::string folder;     // with its trailing '/', at most 81 bytes (the stored folder field)
  std::string name;       // at most 8 characters
  std::string extension;  // without dot, at most 3 characters
  std::uint32_t recordedSize = 0;
  std::int16_t type = 201;
  std::int16_t fieldCode = 0;
  std::string description, title, extra;  // may fill their fields (80, 40, 40) without a zero
  std::string date = "01/02/03";
  std::int16_t times[12] = {};  // three time codes of four values
  std::int16_t thumbWidth = 2, thumbHeight = 2;
  std::uint32_t thumbSize = 0;   // 0: 40 + the 24-bit pixel rows of the thumbnail
  std::uint8_t pixelSeed = 1;    // the thumbnail's pixel bytes count up from it
  std::uint8_t slot2Seed = 0;    // slot 2 holds the byte pattern seed, seed+1, ... (0: zeros)
  std::string slot2Prefix;       // bytes put at the start of slot 2 (a long-path block)
  std::vector<std::uint8_t> mediaHeader;  // at the start of the 428-byte area
  std::string path() const { return folder + name + (extension.empty() ? "" : "." + extension); }
};

struct Gallery {
  std::string description, title, extra;
  std::int16_t sizeClass = 0;
  std::vector<Clip> clips;         // in list order
  std::vector<int> slotOfPosition;  // the slot of each list position (empty: slot = position)
  std::int32_t storedIndexOffset = -1;  // -1: the right value
};

std::string Record(const Clip& c);
// The thumbnail's stored bytes (header and rows), as the record holds them.
std::string Thumbnail(const Clip& c);
std::string CurrentFile(const Gallery& g);
std::string OlderFile(const Gallery& g);  // records in list order, no index

// Little-endian pieces for patching fixtures.
void Put16(std::string& s, std::size_t at, std::uint16_t v);
void Put32(std::string& s, std::size_t at, std::uint32_t v);
std::uint32_t Get32(const std::string& s, std::size_t at);
std::uint16_t Get16(const std::string& s, std::size_t at);

// A still's 40-byte bitmap header.
std::vector<std::uint8_t> BitmapHeader(std::int32_t width, std::int32_t height, std::uint16_t bits);

}  // namespace galfix
