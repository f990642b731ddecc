/*
 * Turns 8-bit pictures into FLI and FLC animation bytes, so tests can give a reader files whose
 * contents they know. An encoder makes a body from one picture, or from the difference between
 * two; Chunk puts size and type in front, Frame joins chunks behind a 16-byte header, and FlicFile
 * puts frames behind the file header. The delta encoders need both pictures to be the same size,
 * and prev must be the picture the preceding frame leaves. Frame and FlicFile accept false counts,
 * which lets a test build inconsistent files.
 */
#include "tests/imaging/flic_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "imaging/flic_reader.h"
#include "platform/win/bytes.h"

namespace flicfix {

namespace {

// The low byte goes first, and bits above the lower 16 are dropped.
void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<BYTE>(v & 0xFF));
  b.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
}
void put32(Bytes& b, DWORD v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Length of the run of equal values from x (at most limit).
int runLength(const BYTE* p, int x, int end, int limit) {
  int n = 1;
  while (x + n < end && n < limit && p[x + n] == p[x]) ++n;
  return n;
}

// Packets of the byte-oriented delta for one line: pairs of (skip, signed count, data).
int fliLinePackets(const BYTE* prev, const BYTE* cur, int w, Bytes& out) {
  int packets = 0;
  int x = 0;
  int last = 0;  // end of the last packet
  while (true) {
    while (x < w && prev[x] == cur[x]) ++x;
    if (x >= w) break;
    int skip = x - last;
    // A skip is one byte, so a longer gap is split with packets of count 0 that only move on: 300
    // becomes (255, 0) and then a packet with skip 45.
    while (skip > 255) {
      out.push_back(255);
      out.push_back(0);
      ++packets;
      last += 255;
      skip -= 255;
    }
    out.push_back(static_cast<BYTE>(skip));
    const int run = runLength(cur, x, w, 128);
    if (run >= 3) {
      // Negative means repeat and positive means copy here, the reverse of the signs in
      // ByteRunChunk. That is why the limits differ too: 128 for a repeat, 127 for a copy.
      out.push_back(static_cast<BYTE>(-run));
      out.push_back(cur[x]);
      x += run;
    } else {
      // The copy ends at an unchanged pixel or where three equal ones start, so the next round can
      // code those as a skip or a repeat.
      int n = 0;
      while (x + n < w && n < 127 && prev[x + n] != cur[x + n] && runLength(cur, x + n, w, 3) < 3) ++n;
      if (n == 0) n = 1;
      out.push_back(static_cast<BYTE>(n));
      out.insert(out.end(), cur + x, cur + x + n);
      x += n;
    }
    last = x;
    ++packets;
  }
  // DeltaFliChunk stores this count in a single byte, where a larger number would wrap.
  if (packets > 255) throw std::runtime_error("line needs too many packets");
  return packets;
}

}  // namespace

Picture Pattern(int w, int h, unsigned seed) {
  Picture p(w, h);
  unsigned s = seed * 2654435761u + 12345u;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      const bool run = ((x / 7 + y / 3 + seed) % 3) == 0;
      p.at(x, y) = run ? static_cast<BYTE>(seed * 37 + y) : static_cast<BYTE>(s >> 24);
    }
  }
  return p;
}

Bytes Chunk(WORD type, const Bytes& body) {
  Bytes out;
  // The stored size counts the pad byte: a 3-byte body gives 6 + 3 + 1 = 10.
  const std::size_t padded = body.size() + (body.size() & 1);
  put32(out, static_cast<DWORD>(6 + padded));
  put16(out, type);
  append(out, body);
  if (body.size() & 1) out.push_back(0);
  return out;
}

Bytes ColorChunk(WORD type, const std::vector<ColorPacket>& packets) {
  Bytes body;
  put16(body, static_cast<unsigned>(packets.size()));
  for (const ColorPacket& p : packets) {
    // The skip counts from the entry after the previous packet, not from entry 0.
    body.push_back(static_cast<BYTE>(p.skip));
    body.push_back(static_cast<BYTE>(p.entries.size() == 256 ? 0 : p.entries.size()));
    for (const Rgb& c : p.entries) {
      body.push_back(c.r);
      body.push_back(c.g);
      body.push_back(c.b);
    }
  }
  return Chunk(type, body);
}

Bytes ByteRunChunk(const Picture& pic) {
  Bytes body;
  for (int y = 0; y < pic.height; ++y) {
    const BYTE* line = &pic.pixels[static_cast<std::size_t>(y * pic.width)];
    Bytes packets;
    int count = 0;
    int x = 0;
    while (x < pic.width) {
      const int run = runLength(line, x, pic.width, 127);
      if (run >= 3) {
        packets.push_back(static_cast<BYTE>(run));
        packets.push_back(line[x]);
        x += run;
      } else {
        int n = 0;
        while (x + n < pic.width && n < 128 && runLength(line, x + n, pic.width, 3) < 3) ++n;
        if (n == 0) n = 1;
        packets.push_back(static_cast<BYTE>(-n));
        packets.insert(packets.end(), line + x, line + x + n);
        x += n;
      }
      ++count;
    }
    body.push_back(static_cast<BYTE>(count > 255 ? 0 : count));
    append(body, packets);
  }
  return Chunk(kFlicByteRun, body);
}

Bytes DeltaFliChunk(const Picture& prev, const Picture& cur) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < cur.height; ++y) {
    if (!std::equal(prev.pixels.begin() + y * cur.width, prev.pixels.begin() + (y + 1) * cur.width,
                    cur.pixels.begin() + y * cur.width)) {
      if (first < 0) first = y;
      last = y;
    }
  }
  Bytes body;
  if (first < 0) {
    put16(body, 0);
    put16(body, 0);
    return Chunk(kFlicDeltaFli, body);
  }
  put16(body, static_cast<unsigned>(first));
  put16(body, static_cast<unsigned>(last - first + 1));
  for (int y = first; y <= last; ++y) {
    Bytes packets;
    const std::size_t o = static_cast<std::size_t>(y * cur.width);
    const int n = fliLinePackets(&prev.pixels[o], &cur.pixels[o], cur.width, packets);
    body.push_back(static_cast<BYTE>(n));
    append(body, packets);
  }
  return Chunk(kFlicDeltaFli, body);
}

Bytes DeltaFlcChunk(const Picture& prev, const Picture& cur) {
  const int w = cur.width;
  // Packets carry whole pixel pairs, so at width 23 they cover columns 0 to 21 and column 22 needs
  // its own opcode.
  const int even = w & ~1;
  Bytes lines;
  int lineCount = 0;
  int pendingSkip = 0;
  for (int y = 0; y < cur.height; ++y) {
    const BYTE* p = &prev.pixels[static_cast<std::size_t>(y * w)];
    const BYTE* c = &cur.pixels[static_cast<std::size_t>(y * w)];
    if (std::equal(p, p + w, c)) {
      ++pendingSkip;
      continue;
    }
    // The skip is a negative 16-bit word, 3 lines being 0xFFFD. It is written only ahead of a
    // changed line, so unchanged lines at the bottom leave nothing.
    if (pendingSkip > 0) put16(lines, 0x10000u - static_cast<unsigned>(pendingSkip));
    pendingSkip = 0;
    if ((w & 1) && p[w - 1] != c[w - 1]) put16(lines, 0x8000u | c[w - 1]);
    Bytes packets;
    int count = 0;
    int x = 0;
    int last = 0;
    auto word = [&](const BYTE* line, int at) { return line[at] | (line[at + 1] << 8); };
    while (true) {
      while (x < even && word(p, x) == word(c, x)) x += 2;
      if (x >= even) break;
      int skip = x - last;
      // Skips count pixels although the data is in words; x stays even, so 254 is the largest step
      // a byte can hold.
      while (skip > 254) {
        packets.push_back(254);
        packets.push_back(0);
        ++count;
        last += 254;
        skip -= 254;
      }
      packets.push_back(static_cast<BYTE>(skip));
      int run = 1;
      while (x + 2 * run < even && run < 128 && word(c, x + 2 * run) == word(c, x)) ++run;
      if (run >= 2) {
        packets.push_back(static_cast<BYTE>(-run));
        packets.push_back(c[x]);
        packets.push_back(c[x + 1]);
        x += 2 * run;
      } else {
        int n = 0;
        while (x + 2 * n < even && n < 127 && word(p, x + 2 * n) != word(c, x + 2 * n)) ++n;
        packets.push_back(static_cast<BYTE>(n));
        packets.insert(packets.end(), c + x, c + x + 2 * n);
        x += 2 * n;
      }
      last = x;
      ++count;
    }
    // Written even when it is 0, as when only the last pixel of an odd line changed.
    put16(lines, static_cast<unsigned>(count));
    append(lines, packets);
    ++lineCount;
  }
  Bytes body;
  put16(body, static_cast<unsigned>(lineCount));
  append(body, lines);
  return Chunk(kFlicDeltaFlc, body);
}

Bytes BlackChunk() { return Chunk(kFlicBlack, {}); }

Bytes CopyChunk(const Picture& pic) { return Chunk(kFlicCopy, pic.pixels); }

Bytes Frame(const std::vector<Bytes>& chunks, int chunkCount, WORD type) {
  Bytes body;
  for (const Bytes& c : chunks) append(body, c);
  Bytes out;
  put32(out, static_cast<DWORD>(16 + body.size()));
  put16(out, type);
  put16(out, static_cast<unsigned>(chunkCount < 0 ? static_cast<int>(chunks.size()) : chunkCount));
  out.resize(16, 0);
  append(out, body);
  return out;
}

Bytes FlicFile(const FileSpec& spec, const std::vector<Bytes>& frames) {
  FlicHeader h;
  h.type = spec.type;
  h.frames = static_cast<WORD>(spec.frameCount < 0 ? frames.size() : static_cast<std::size_t>(spec.frameCount));
  h.width = static_cast<WORD>(spec.width);
  h.height = static_cast<WORD>(spec.height);
  h.depth = spec.depth;
  h.flags = 3;
  h.speed = spec.speed;
  h.aspectX = 1;
  h.aspectY = 1;
  Bytes out(kFlicHeaderBytes, 0);
  append(out, spec.prefix);
  // FLI files leave the frame offsets to the reader.
  if (spec.type != kFliFileType) h.frame1Offset = static_cast<DWORD>(out.size());
  // Taken before the frames are appended, while out.size() is still the start of the first frame.
  if (spec.type != kFliFileType && !frames.empty()) h.frame2Offset = static_cast<DWORD>(out.size() + frames[0].size());
  for (const Bytes& f : frames) append(out, f);
  h.size = static_cast<DWORD>(out.size());
  // The header goes in last, over the zeros reserved for it, because the size is known only now.
  EncodeFlicHeader(h, out.data());
  return out;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace flicfix
