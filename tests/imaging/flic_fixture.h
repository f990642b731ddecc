// A small FLI/FLC encoder for tests: pictures in, chunk, frame and file bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

namespace flicfix {

using Bytes = std::vector<BYTE>;

// An 8-bit picture, line 0 first, no padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<BYTE> pixels;

  Picture() = default;
  Picture(int w, int h, BYTE fill = 0) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}
  BYTE& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  BYTE at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// A picture with a pattern that has runs and noise, different for each seed.
Picture Pattern(int w, int h, unsigned seed);

struct Rgb {
  BYTE r = 0, g = 0, b = 0;
};
struct ColorPacket {
  int skip = 0;
  std::vector<Rgb> entries;  // 1..256 (256 is written as count 0)
};

// A chunk: 32-bit size (header included, padded to an even size), 16-bit type, body.
Bytes Chunk(WORD type, const Bytes& body);
Bytes ColorChunk(WORD type, const std::vector<ColorPacket>& packets);
Bytes ByteRunChunk(const Picture& pic);
Bytes DeltaFliChunk(const Picture& prev, const Picture& cur);
Bytes DeltaFlcChunk(const Picture& prev, const Picture& cur);
Bytes BlackChunk();
Bytes CopyChunk(const Picture& pic);

// A frame record: 16-byte header and the chunks. chunkCount < 0 writes the real count.
Bytes Frame(const std::vector<Bytes>& chunks, int chunkCount = -1, WORD type = 0xF1FA);

struct FileSpec {
  WORD type = 0xAF12;
  int width = 0;
  int height = 0;
  WORD depth = 8;
  DWORD speed = 0;
  int frameCount = -1;  // < 0: the number of frames given
  Bytes prefix;         // bytes between the header and the first frame (FLC)
};
Bytes FlicFile(const FileSpec& spec, const std::vector<Bytes>& frames);

std::string AsString(const Bytes& b);

}  // namespace flicfix
