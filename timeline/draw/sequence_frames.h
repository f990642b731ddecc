// One frame of an image-sequence clip as a 24-bit picture, for the frame previews of the
// timeline. Sequences that keep one field per file pair two files into one frame.
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

struct TimelineEvent;

// Frame n of the clip as a packed 24-bit bitmap (40-byte header, bottom-up rows of 3 x width bytes
// rounded up to 4) in a new movable block that the caller frees; 0 when a file is missing or
// cannot be read.
HGLOBAL LoadSequenceFrameDib(const TimelineEvent* clip, std::int32_t n);
