// The source picture of one render layer at the working size: black for the blank marker, a
// frame of a movie or animation, a frame of an image sequence (with its field), a still image,
// or a nested render of the intermediate movie a clip stands for; and the stored frames that
// direct copy hands to the compile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/maker/media_headers.h"
#include "platform/win/win_types.h"

struct RenderLayer;
struct SourceFileNode;
struct TimelineEvent;

// A layer whose file name begins with this renders black without touching any file.
constexpr char kBlankFrameName[] = "~brlblnk.bmp";

// The pictures of the layer into pictures[0] (and, for a transition, its source B into
// pictures[1]): new locked 24-bit pictures of width x height that the caller frees with
// FreePicture. A transition source that no clip filled, or that cannot be read, stays null (the
// caller draws it black). 1 on success (also for layers of other kinds, which get nothing); 0
// when nothing could be had, with both pictures null.
int GetDIB(const std::string& outputName, TimelineEvent* listHead, const RenderLayer* layer, int width, int height,
           BYTE* pictures[2], std::int16_t isPreview, std::int16_t doubleSize, std::int16_t fieldSelect,
           std::int16_t fieldSelect2, SourceFileNode* node);

// Frame `frameIndex` of an image sequence at its own size, the field the choice and the
// sequence's field mode ask for stretched back to the full height; null on failure.
BYTE* ReadSequenceFrame(const std::string& name, std::int32_t frameIndex, const ImageSequenceHeader* header,
                        std::int16_t fieldSelect, std::int16_t fieldSelect2);

// What ReadAviFrame did.
enum class RawFrameResult {
  kRender,   // nothing copied: the frame is rendered
  kCopied,   // *frame holds the stored frame: format, colour table, data (image size = data bytes)
  kRepeat,   // the frame copied last is asked again: nothing is written, the run goes on
};
// The stored frame of a source AVI for direct copy, under the run rules: a run belongs to one
// source, starts at a key frame and only when the source's format equals `outputFormat`, and
// copies the frame after the last one copied (with Temporal 0 while the asked frame stays within
// 200 ms of it; with Temporal set only when it is the asked one). Any other request ends the run,
// and an ended run makes the next frame written a key frame.
RawFrameResult ReadAviFrame(const std::vector<BYTE>& outputFormat, std::int32_t frameIndex, const std::string& name,
                            BYTE** frame);
