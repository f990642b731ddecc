// Timelines, effect records and pictures made in memory for the renderer's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "platform/maker/media_headers.h"
#include "platform/win/global_memory.h"
#include "render/active_clips.h"
#include "tests/model/event_chain_check.h"

namespace rendertest {

// An effect node with one parameter record that has its extra record and point set, switched on.
inline FilterNode* Effect(std::int16_t id, FilterNode* next = nullptr) {
  auto* node = new FilterNode;
  node->id = id;
  node->paramList = new FilterParam;
  node->paramList->extra = new FilterParamExtra;
  node->paramList->pointSet = new PointSet;
  node->paramList->shortValues[0] = 1;
  node->next = next;
  return node;
}

// An AVI header with the main block's rate, scale and frame count.
inline void SetAviHeader(TimelineEvent* clip, DWORD rate, DWORD scale, DWORD length, int width = 8,
                         int height = 6) {
  VideoFileHeader h;
  h.main.rate = rate;
  h.main.scale = scale;
  h.main.length = length;
  h.main.width = static_cast<DWORD>(width);
  h.main.height = static_cast<DWORD>(height);
  h.video.rate = rate;
  h.video.scale = scale;
  h.video.length = length;
  h.videoFormat.biSize = 40;
  h.videoFormat.biWidth = width;
  h.videoFormat.biHeight = height;
  h.videoFormat.biPlanes = 1;
  h.videoFormat.biBitCount = 24;
  SetMediaHeader(clip, &h, sizeof h);
}

inline void SetSequenceHeader(TimelineEvent* clip, WORD fps, WORD frames, int width = 8, int height = 6) {
  ImageSequenceHeader h;
  h.framesPerSecond = fps;
  h.frameCount = frames;
  h.bitmapInfo.biSize = 40;
  h.bitmapInfo.biWidth = width;
  h.bitmapInfo.biHeight = height;
  h.bitmapInfo.biPlanes = 1;
  h.bitmapInfo.biBitCount = 24;
  SetMediaHeader(clip, &h, sizeof h);
}

// A test over one timeline, freed afterwards with a check that no memory block was left.
class TimelineTest : public testing::Test {
 protected:
  void SetUp() override { live_ = memtest::LiveBlocks(); }
  void TearDown() override {
    if (list != nullptr) FreeEventList(&list);
    EXPECT_EQ(memtest::LiveBlocks(), live_) << "blocks left behind";
  }
  void Make(std::string_view tracks, std::int16_t fps = 30) { list = MakeTestTimeline(tracks, 1200000, fps); }
  TimelineEvent* Clip(int track, std::int32_t start, std::int32_t end, const char* path = "/media/clip.avi") {
    TimelineEvent* clip = AddTestClip(list, track, start, end, path);
    EXPECT_NE(clip, nullptr);
    return clip;
  }
  // A transition clip joining two tracks, with a transition record of the given id.
  TimelineEvent* Transition(int track, std::int32_t start, std::int32_t end, int left, int right,
                            std::int16_t id = 1) {
    TimelineEvent* clip = Clip(track, start, end, "");
    clip->transitionTracks[0] = static_cast<std::int8_t>(left);
    clip->transitionTracks[1] = static_cast<std::int8_t>(right);
    clip->filterList = NewTransitionNode(id);
    return clip;
  }
  // An intermediate-movie clip playing the range start..end.
  TimelineEvent* MovieClip(int track, std::int32_t start, std::int32_t end, std::int32_t rangeStart,
                           std::int32_t rangeEnd, const char* name = "inner") {
    TimelineEvent* clip = Clip(track, start, end, "");
    clip->movieRange = NewMovieRange(rangeStart, rangeEnd, name);
    return clip;
  }

  TimelineEvent* list = nullptr;

 private:
  std::size_t live_ = 0;
};

// The layers of a list after its head, as a vector.
inline std::vector<RenderLayer*> Layers(RenderLayer* head) {
  std::vector<RenderLayer*> v;
  for (RenderLayer* l = head->next; l != nullptr; l = l->next) v.push_back(l);
  return v;
}

// A zero-filled packed 24-bit DIB (or an 8-bit mask with its grey table's room) of the size.
inline std::vector<BYTE> Dib(int width, int height, int bits = 24) {
  const std::size_t stride = bits == 24 ? (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4
                                        : (static_cast<std::size_t>(width) + 3) / 4 * 4;
  const std::size_t offset = bits == 24 ? 40 : 1064;
  std::vector<BYTE> dib(offset + stride * static_cast<std::size_t>(height));
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(height));
  h.biClrUsed = bits == 8 ? 256 : 0;
  std::memcpy(dib.data(), &h, sizeof h);
  return dib;
}

inline std::size_t DibStrideOf(const std::vector<BYTE>& dib) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  return h.biBitCount == 24 ? (static_cast<std::size_t>(h.biWidth) * 3 + 3) / 4 * 4
                            : (static_cast<std::size_t>(h.biWidth) + 3) / 4 * 4;
}

inline BYTE* PixelOf(std::vector<BYTE>& dib, int x, int y) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  const std::size_t offset = h.biBitCount == 24 ? 40 : 1064;
  return dib.data() + offset + static_cast<std::size_t>(y) * DibStrideOf(dib) +
         static_cast<std::size_t>(x) * (h.biBitCount / 8);
}

}  // namespace rendertest
