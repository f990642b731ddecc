// The clips of a timeline that are active at one time, as the ordered layers the renderer draws:
// one layer per clip of a video or transition track that covers the time, lower tracks first,
// with the source frame to show, the rates and progress values the effect engines need and
// private copies of the clip's effect list and media header set to the render's quality.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/maker/effect_records.h"
#include "platform/maker/media_headers.h"

struct TimelineEvent;

// Layer kinds.
constexpr char kLayerHead = 0;
constexpr char kLayerVideo = 'V';
constexpr char kLayerTransition = 'X';

// A source's render mark as a layer carries it: 2 its frames may be copied as they are, 1 other
// video without effects, 0 otherwise.
constexpr std::int16_t kCopyDirect = 2;

// A private copy of a clip's media header (a VideoFileHeader for AVI clips, an
// ImageSequenceHeader for image sequences), or none.
class MediaHeaderCopy {
 public:
  MediaHeaderCopy() = default;
  // A copy of `size` bytes; none for nullptr.
  void Assign(const void* header, std::uint32_t size);
  void Reset() {
    bytes_.reset();
    size_ = 0;
  }
  explicit operator bool() const { return bytes_ != nullptr; }
  const void* data() const { return bytes_.get(); }
  std::uint32_t size() const { return size_; }
  // The header as its record, or nullptr when the copy is not of that size.
  template <typename Header>
  const Header* As() const {
    return bytes_ != nullptr && size_ == sizeof(Header) ? reinterpret_cast<const Header*>(bytes_.get()) : nullptr;
  }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::uint32_t size_ = 0;
};

// One layer of a render. A list starts with a dummy head of kind 0; the first layer is its next.
// A transition layer draws its two sources, slot 0 (A) and slot 1 (B), which are the clips of the
// tracks the transition joins.
struct RenderLayer {
  char kind = kLayerHead;
  std::int8_t track = 0;
  RenderLayer* prev = nullptr;
  RenderLayer* next = nullptr;
  std::int32_t sourceFrame[2] = {};
  std::string sourceName[2];  // full paths; empty for an intermediate movie
  MediaHeaderCopy sourceHeader[2];
  FilterNode* sourceEffects[2] = {};
  float sourceFps[2] = {};
  float sourcePosition[2] = {};
  std::int32_t sourceClipTime[2] = {};
  std::int16_t sourceAlpha[2] = {};
  // Whether a clip filled the slot: an unfilled slot has an empty name, which does not mean an
  // intermediate movie.
  bool sourceFound[2] = {};
  MediaHeaderCopy header;
  // The clip's effect list; for a transition layer the transition's list, transition first.
  FilterNode* effects = nullptr;
  std::string name;  // the clip's full path; empty for intermediate movies and transitions
  std::int32_t frameIndex = 0;
  float fps = 0.0f;
  float transitionPercent = 0.0f;
  float positionPercent = 0.0f;
  // The clip's duration in ms, or for an intermediate-movie clip the time inside its range.
  std::int32_t clipTime = 0;
  std::int16_t alpha = 0;  // 1 when the effect list makes a mask
  std::int16_t copyFlag = 0;
  std::int16_t mediaType = 0;
  std::int16_t sourceMediaType[2] = {};
};

// The layers active at `time` (source frames picked at `sourceTime`), in track order, after the
// sources of transitions were folded into their transition layers and the layers beneath the
// topmost plain full-frame video were dropped. Never null. `isPreview` lowers the quality words
// of the copies; `width` and `height` decide whether Title Generator effects get a cache file.
// `doubleSize` is not used here. The only change to the timeline: a video clip whose play-out
// equals its play-in gets play-out + 1, and Title Generator records get their file names.
RenderLayer* GetActiveClips(std::int32_t time, std::int32_t sourceTime, TimelineEvent* listHead,
                            std::int16_t isPreview, std::int16_t doubleSize, std::int16_t width,
                            std::int16_t height);
// Frees the head and every layer with its copies; nullptr is allowed.
void FreeActiveClips(RenderLayer* head);

// The frame at `ms` of a source of `fps` frames per second: ms x fps x 0.001 + 0.5, truncated
// toward zero (and held inside the 32-bit range).
std::int32_t MsToFrame(std::int32_t ms, float fps);

// True for the effects that make a mask: Transparency Assignment, Video Screen Animation, Title
// Generator, Page Effect, Gradient Wizard, and a plug-in whose record carries the mask marker.
bool EffectMakesAlpha(const FilterNode* node);

// Title Generator effects of frames larger than 320 x 240 cache their drawn title in a temporary
// file named in path2 of their first parameter record: made on the clip's first frame (in the
// clip's own record and in `copiedList`, its copy for this render), released on its last.
void TitleTempFiles(std::int32_t time, std::int16_t isPreview, std::int16_t width, std::int16_t height,
                    TimelineEvent* clip, FilterNode* copiedList);
// After a render: for every Title Generator record of the timeline that names a file, deletes
// the file when TitleTempFiles made it in this run of the program (never a file a loaded
// timeline named), clears the name and sets point-set values 15 to 17 to 0. Files released on a
// clip's last frame are deleted too.
void DeleteTitleTempFiles(TimelineEvent* listHead);
