// Source files made by the model tests themselves: PCM WAV, uncompressed AVI, FLC; and clip
// starts that own their media header.
#pragma once

#include <string>

#include "model/timeline_event.h"
#include "platform/win/win_types.h"

namespace mediafix {

// A PCM WAV file of dataBytes sample bytes (all 0x80); with a "LIST" chunk between "fmt " and
// "data" when asked.
std::string WaveBytes(WORD channels, DWORD samplesPerSec, WORD bitsPerSample, DWORD dataBytes, bool listBeforeData);

// An uncompressed 24-bit AVI of w x h frames with every byte of frame k equal to k + 1. An empty
// text on success, else what failed.
std::string WriteAvi(const std::string& path, int w, int h, int frames, DWORD rate, DWORD scale, DWORD handler = 0);

// An FLC whose frame k has every pixel k; speed in ms per frame.
std::string FlcBytes(int w, int h, int frames, DWORD speedMs);

// A clip start of a media type with its source path and play range; its header is freed with it.
struct Clip {
  Clip(std::int16_t mediaType, const std::string& path, std::int32_t playIn = 0, std::int32_t playOut = 0);
  ~Clip();
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;
  template <typename Header>
  Header* SetHeader(const Header& h) {
    SetMediaHeader(&event, &h, sizeof h);
    return MediaHeaderOf<Header>(&event);
  }
  TimelineEvent event;
};

}  // namespace mediafix
