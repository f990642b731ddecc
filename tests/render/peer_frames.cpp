/*
 * Decodes movie frames with the ffmpeg command-line tool and measures how far a DIB is from such a
 * frame. The decoders have ffmpeg write raw rgb24 into a temporary directory and read the file
 * back as bytes. Both run it through Ffmpeg, which records a test failure itself, so callers need
 * only handle the empty result.
 */
#include "tests/render/peer_frames.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/support/temp_dir.h"

namespace rendertest {

bool HaveFfmpeg() { return vfwtest::HaveProgram("ffmpeg"); }

bool Ffmpeg(const std::string& arguments) {
  std::string out;
  const int status = vfwtest::RunCommand("ffmpeg -nostdin -v error -y " + arguments, &out);
  if (status != 0) ADD_FAILURE() << "ffmpeg " << arguments << ": " << out;
  return status == 0;
}

std::vector<BYTE> FfmpegFrame(const std::string& path, int index) {
  TempDir dir;
  const std::string raw = dir.file("frame.rgb");
  // The comma in eq(n,index) is escaped because a bare one would end the filter; the single quotes
  // carry the backslash through the shell.
  if (!Ffmpeg("-i '" + path + "' -vf 'select=eq(n\\," + std::to_string(index) +
              ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'")) {
    return {};
  }
  const std::string bytes = ReadFileBytes(raw);
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

std::vector<std::vector<BYTE>> FfmpegFrames(const std::string& path, int width, int height, int cfrFps) {
  TempDir dir;
  const std::string raw = dir.file("frames.rgb");
  const std::string timing = cfrFps > 0 ? "-vsync cfr -r " + std::to_string(cfrFps) : "-vsync 0";
  if (!Ffmpeg("-i '" + path + "' " + timing + " -f rawvideo -pix_fmt rgb24 '" + raw + "'")) return {};
  const std::string bytes = ReadFileBytes(raw);
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  std::vector<std::vector<BYTE>> frames;
  // A zero size would never advance, so it yields no frames; an incomplete frame at the end is
  // dropped.
  for (std::size_t at = 0; size > 0 && at + size <= bytes.size(); at += size) {
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  return frames;
}

int MaxDifference(const BYTE* dib, const std::vector<BYTE>& rgb, int width, int height) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  if (h.biWidth != width || h.biHeight != height || h.biBitCount != 24 ||
      rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    // Channel differences reach 255 at most, so 256 cannot be mistaken for a measured one.
    return 256;
  }
  // DIB rows are padded to four bytes: a width of 3 gives 9 bytes, stored as 12. The rgb24 rows
  // are not padded.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  int worst = 0;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = dib + h.biSize + (height - 1 - y) * stride;
    const BYTE* peer = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(row[3 * x + c] - peer[3 * x + 2 - c]));
    }
  }
  return worst;
}

}  // namespace rendertest
