// A timeline fixture for the clip operation tests: a list of tracks V1 X2 V3 A4 at a time base,
// freed after each test with a check that no memory block was left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "platform/win/global_memory.h"
#include "tests/model/event_chain_check.h"

class ClipListTest : public testing::Test {
 protected:
  void TearDown() override { FreeList(); }
  void MakeList(std::int16_t fps, std::int32_t duration = 1200000) {
    FreeList();
    live_ = memtest::LiveBlocks();
    list = MakeTestTimeline("VXVA", duration, fps);
  }
  void FreeList() {
    if (list == nullptr) return;
    FreeEventList(&list);
    EXPECT_EQ(memtest::LiveBlocks(), live_) << "blocks left behind";
  }
  // A clip with a still-image header of its own (no file is read).
  TimelineEvent* Insert(int track, std::int32_t start, std::int32_t end, IntermediateMovieRange* range = nullptr) {
    const TimelineEvent* head = FindTrackHead(list, track);
    BITMAPINFOHEADER bi;
    bi.biWidth = 8;
    TimelineEvent* clip = nullptr;
    ClipFileInfo info;
    info.path = "/media/still.bmp";
    EXPECT_EQ(InsertClip(list, start, head->trackType, track, 0, end - start, kMediaBmp, 100, 0, "still", info,
                         &bi, sizeof bi, end, nullptr, nullptr, nullptr, range, &clip),
              1);
    return clip;
  }

  TimelineEvent* list = nullptr;

 private:
  std::size_t live_ = 0;
};
