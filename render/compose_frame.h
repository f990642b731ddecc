// Composing one finished frame of a timeline: the layers active at a time, each from its source
// picture, through its effect chain or transition, its track's trailing effect and its mask,
// blended over the frame lower tracks first. In AVI output a single source frame that already has
// the output stream's form is handed back for direct copy instead; in the display-only preview a
// frame that a source file can show is only recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/vfw/avifile.h"
#include "platform/win/win_types.h"

struct SourceFileNode;
struct TimelineEvent;

// ComposeFrame results.
constexpr int kComposeOk = 0;
constexpr int kComposeNoMemory = -1;
constexpr int kComposeStopped = -2;

// ComposeOutcome values.
constexpr std::int16_t kOutcomeRendered = 0;
constexpr std::int16_t kOutcomeCopied = 1;    // *rawFrame holds a source frame, or null: nothing to write
constexpr std::int16_t kOutcomeRecorded = 2;  // display-only: the play entry names the source frame
constexpr std::int16_t kOutcomeNothing = 3;   // display-only: nothing is active

// Modes: the caller's output kind. 1 allows direct copy, 2 records sources, others render always.
constexpr std::int16_t kComposeAvi = 1;
constexpr std::int16_t kComposeDisplayOnly = 2;
constexpr std::int16_t kComposeRender = 3;

// One compiled frame of a display-only preview; the renderer fills the entry it is given.
struct PlayEntry {
  PlayEntry* next = nullptr;
  std::string name;  // the file to open when flag is 1 (empty: a black frame)
  WORD flag = 0;     // 0: frame `frame` of the file opened for an earlier entry; 1: a new source
  LONG frame = 0;    // frame index inside that file
};

// The state a compile shares with the renderer, for the whole process.
struct DirectCopyState {
  std::optional<std::string> LastSourceName;  // the last source copied or recorded
  std::int32_t CompileFrameCounter = 0;       // display-only: frames written to the output so far
  std::int32_t NextSourceFrame = 0;           // the source frame a running copy takes next
  std::int32_t LastSourceFrame = -1;          // display-only: the last image-sequence frame recorded
  std::int16_t LastCopyTrack = -1;            // track of the last layer considered for copy; -1 none
  std::int16_t CopyRunOpen = 0;               // 1 while copied frames run on from a key frame
  std::int16_t ForceKeyFrame = 0;             // 1: the next frame written must be a key frame
  std::int16_t CompileOutputBits = 24;        // 8 or 24
  // The source of the running copy, kept open from frame to frame.
  PAVISTREAM runStream = nullptr;
  std::string runSource;
};
DirectCopyState& CopyState();
// Clears all of it (the run's source closed); both compiles call it when they start and end.
void ResetDirectCopyState();

// One render. The fields are ComposeFrame's arguments in their order.
struct RenderRequest {
  std::string outputName;               // the output file being written
  std::int32_t time = 0;                // the frame's time on the timeline (ms)
  BYTE* frame = nullptr;                // the caller's locked 24-bit picture of the output size
  TimelineEvent* listHead = nullptr;    // its fps word set to the output frame rate
  std::int16_t fieldSelect = -1;        // image sequences' field choice
  std::int16_t fieldSelect2 = 0;
  std::int32_t sourceTime = 0;          // picks the source frames (the same as time)
  int width = 0;
  int height = 0;
  std::int16_t mode = kComposeRender;
  std::int16_t* outcome = nullptr;      // may be null
  std::int16_t isPreview = 0;
  std::int16_t doubleSize = 0;          // render at twice the size and reduce
  BYTE** rawFrame = nullptr;            // receives a directly copied frame (FreePicture frees it)
  // The output stream's format (header and, at 8 bits, its colour table); empty: no direct copy.
  std::vector<BYTE> outputFormat;
  PlayEntry* playEntry = nullptr;       // display-only
  SourceFileNode* cache = nullptr;      // null: every source is opened per frame
};

// 0; -1 a working picture could not be had; -2 an effect or transition asked to stop (the frame
// keeps the layers blended so far).
int ComposeFrame(const RenderRequest& request);

// Bytes per row: 8 bits the width itself, 24 bits 3 x width rounded up to 4; -1 otherwise.
LONG DibRowBytes(LONG width, int bits);
// Copies the template header into the DIB with the size set (image size from DibRowBytes; 24 bits
// clear colours used). 0, or -1 for a null pointer.
int WriteDibHeader(LONG width, LONG height, const BITMAPINFOHEADER* templateHeader, BYTE* dib);
// A new locked 24-bit picture of the size resampled from the DIB (Mitchell filter), resolution
// fields 0; null (with a log line) when the resampler fails. The input is left alone.
BYTE* ResizeDIB(const BYTE* dib, int width, int height);

// Nested renders made so far by intermediate-movie layers (for tests).
long NestedRenderCalls();
