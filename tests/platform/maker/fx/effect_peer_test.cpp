// The effects that an independent image program defines the same way give the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imagelib/imagelib.h"
#include "platform/maker/fx/effects.h"
#include "platform/win/global_memory.h"
#include "tests/platform/maker/fx/fx_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// The picture of a file, in display order; empty when it cannot be read.
std::vector<BYTE> LoadPixels(const std::string& path, int w, int h) {
  const IMGHANDLE image = ImgLoad(path);
  if (image < 0) return {};
  ImgPromoteTo24(image);
  LONG width = 0, height = 0;
  WORD bits = 0;
  HGLOBAL block = ImgGetDib(image, &width, &height, &bits);
  // The block outlives the image and is released separately below, once the pixels have been
  // copied.
  ImgFree(image);
  std::vector<BYTE> out;
  if (block == 0) return out;
  const BYTE* dib = static_cast<const BYTE*>(GlobalLock(block));
  // Another size or depth leaves the result empty, which the caller reports as a failure. The copy
  // below relies on this match, because it takes the pixel bytes over in one piece behind the
  // 40-byte header.
  if (width == w && height == h && bits == 24) {
    Dib copy(w, h);
    std::memcpy(copy.bytes().data() + 40, dib + 40, copy.bytes().size() - 40);
    out = copy.pixels();
  }
  GlobalUnlock(block);
  GlobalFree(block);
  return out;
}

// Writes one generated picture to a file, lets the gm program and our own effect each change it,
// and compares the pixels byte for byte. The test is skipped where gm cannot be run.
TEST(EffectPeers, SameBytesAsTheImageProgram) {
  if (std::system("gm version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the gm program is not installed";
  struct Case {
    const char* what;
    int code;
    int slot1;
    const char* option;
  };
  // Code 1111 appears twice because slot 1 chooses the direction: 0 turns the picture upside down,
  // 1 swaps left and right.
  const std::vector<Case> cases = {
      {"upside down", 1111, 0, "-flip"},
      {"left-right", 1111, 1, "-flop"},
      {"invert", 1207, 0, "-negate"},
      {"solarize", 1210, 0, "-solarize 50%"},
  };
  TempDir dir;
  Dib in(13, 7);  // odd width: padded rows
  // A fixed start value makes the same picture in every run. The unsigned arithmetic may wrap, and
  // bits 16 to 23 are used because the low bits of such a generator repeat quickly.
  unsigned s = 7;
  in.each([&](int, int, BYTE* p) {
    for (int c = 0; c < 3; ++c) {
      s = s * 1103515245u + 12345u;
      int v = static_cast<int>(s >> 16) & 255;
      // Half of 255 is 127.5 while the effect is given 128, so a value of 128 could be treated
      // differently by the two sides. Values from 120 to 127 become 40 and those from 128 to 136
      // become 220.
      if (v >= 120 && v <= 136) v = (v < 128) ? 40 : 220;  // clear of the solarize threshold
      p[c] = static_cast<BYTE>(v);
    }
  });
  const IMGHANDLE image = ImgFromDib(in.data(), in.bytes().size());
  ASSERT_GE(image, 0);
  const std::string source = dir.file("in.bmp");
  ASSERT_EQ(0, ImgSave(image, source, kImgSaveBmpPlain));
  ImgFree(image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = dir.file(std::string("out") + std::to_string(c.code) + std::to_string(c.slot1) + ".bmp");
    // The options ask for a plain true-colour bitmap, so that gm does not choose a palette by
    // itself.
    const std::string command = "gm convert '" + source + "' " + c.option + " -type TrueColor 'BMP3:" + target + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    const std::vector<BYTE> expected = LoadPixels(target, 13, 7);
    ASSERT_FALSE(expected.empty());
    Dib out(13, 7);
    Chain chain;
    FilterNode* n = chain.add(c.code);
    n->paramList->shortValues[1] = static_cast<std::int16_t>(c.slot1);
    n->paramList->shortValues[2] = 128;
    ASSERT_EQ(0, RunChain(in, out, chain.head()));
    EXPECT_EQ(expected, out.pixels());
  }
}

}  // namespace
