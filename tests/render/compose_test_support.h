// Renders of small timelines made by the tests, with source files written by the tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "platform/imagelib/imagelib.h"
#include "platform/vfw/avifile.h"
#include "render/compose_frame.h"
#include "render/render_pictures.h"
#include "render/source_cache.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/temp_dir.h"

namespace rendertest {

// Log lines the renderer wrote.
inline std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}
inline void RecordLog(const char* text, WORD /*code*/, const char* /*label*/) { LoggedLines().push_back(text); }

// A picture whose pixels all differ (seeded), as a packed 24-bit DIB.
inline std::vector<BYTE> PatternDib(int width, int height, int seed) {
  std::vector<BYTE> dib = Dib(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      BYTE* p = PixelOf(dib, x, y);
      p[0] = static_cast<BYTE>(seed + 3 * x + 50 * y);
      p[1] = static_cast<BYTE>(seed * 7 + 11 * x + 5 * y);
      p[2] = static_cast<BYTE>(seed * 13 + x * y);
    }
  }
  return dib;
}

inline std::vector<BYTE> SolidDib(int width, int height, BYTE value) {
  std::vector<BYTE> dib = Dib(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) std::memset(PixelOf(dib, x, y), value, 3);
  }
  return dib;
}

// Writes a picture file through the imaging library (BMP keeps it exactly).
inline void WritePicture(const std::string& path, const std::vector<BYTE>& dib) {
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  ASSERT_GE(image, 0);
  ASSERT_EQ(ImgSave(image, path, kImgSaveByExtension), 0);
  ImgFree(image);
}

// The pixels of a packed 24-bit DIB without header and row padding differences: the rows.
inline std::vector<BYTE> RowsOf(const BYTE* dib) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  const std::size_t bytes = (static_cast<std::size_t>(h.biWidth) * 3 + 3) / 4 * 4 * h.biHeight;
  return std::vector<BYTE>(dib + h.biSize, dib + h.biSize + bytes);
}
inline std::vector<BYTE> RowsOf(const std::vector<BYTE>& dib) { return RowsOf(dib.data()); }

// The format of a video stream (header and colour table).
inline std::vector<BYTE> StreamFormat(PAVISTREAM stream) {
  LONG bytes = 0;
  AVIStreamReadFormat(stream, 0, nullptr, &bytes);
  std::vector<BYTE> format(static_cast<std::size_t>(std::max<LONG>(bytes, 0)));
  AVIStreamReadFormat(stream, 0, format.data(), &bytes);
  return format;
}

class ComposeTest : public TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    ResetDirectCopyState();
    app_->hooks.logTrace = RecordLog;
    LoggedLines().clear();
  }
  void TearDown() override {
    FreePicture(frame_);
    FreeSourceCache(cache);
    ResetDirectCopyState();
    TimelineTest::TearDown();
  }
  void UseCache() {
    cache = new SourceFileNode;
    InitSourceCache(kSourceCacheNodes, cache);
  }
  // A request for the output size; the frame starts white so that clearing shows.
  RenderRequest Request(std::int32_t time, int width, int height, std::int16_t mode = kComposeRender) {
    FreePicture(frame_);
    frame_ = NewDib24(width, height);
    std::memset(frame_ + 40, 0xFF, Dib24Bytes(width, height) - 40);
    RenderRequest r;
    r.outputName = dir.file("recorder.avi");
    r.time = time;
    r.sourceTime = time;
    r.frame = frame_;
    r.listHead = list;
    r.width = width;
    r.height = height;
    r.mode = mode;
    r.outcome = &outcome;
    r.cache = cache;
    return r;
  }
  // Renders and returns the frame's rows.
  std::vector<BYTE> Render(std::int32_t time, int width, int height, int* result = nullptr) {
    const int rc = ComposeFrame(Request(time, width, height));
    if (result != nullptr) *result = rc;
    return RowsOf(frame_);
  }
  std::string Still(const std::string& name, const std::vector<BYTE>& dib) {
    const std::string path = dir.file(name);
    WritePicture(path, dib);
    return path;
  }
  TimelineEvent* StillClip(int track, std::int32_t start, std::int32_t end, const std::string& path) {
    return Clip(track, start, end, path.c_str());
  }

  TempDir dir;
  ScopedAppState app_;
  SourceFileNode* cache = nullptr;
  std::int16_t outcome = -1;
  BYTE* frame_ = nullptr;
};

}  // namespace rendertest
