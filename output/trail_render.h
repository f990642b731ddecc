// The trailing-effects renderer: one frame of the timeline built in four full-frame working
// buffers, the frame so far kept in a composite file between layers, so that effects which need
// the history of earlier frames (the trailing effect's picture and mask, carried in two trail
// files) and room on disk can work. Sources are read afresh for every frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/maker/effect_records.h"
#include "platform/win/win_types.h"

struct BRL_MEM_DISK_PARA;
struct BRL_CALLBACK_PROCS;
struct RenderLayer;
struct TimelineEvent;

// The four working buffers of a compile: packed 24-bit DIBs (header, then the pixels) of the
// working size. The finished frame ends in dibIn.
struct TrailBuffers {
  BYTE* dibIn = nullptr;
  BYTE* dibOut = nullptr;
  BYTE* alphaIn = nullptr;
  BYTE* alphaOut = nullptr;
};

// What every render of one compile shares; the fields are the renderer's arguments in order.
struct TrailRenderArgs {
  std::string outputPath;
  const BYTE* header24 = nullptr;  // the output size's 24-bit header (40 bytes)
  TimelineEvent* listHead = nullptr;
  std::int16_t reserved1 = -1;
  std::int16_t reserved2 = 0;
  std::int16_t width = 0;   // the output size
  std::int16_t height = 0;
  std::int16_t isPreview = 0;
  std::int16_t doubleSize = 0;
  TrailBuffers buffers;
};

// Renders the frame at `time` (sources picked at `sourceTime`) into buffers.dibIn; with a result
// file named, also writes it there (the file must exist). 0, or -1 when a temporary or the result
// file failed or an engine asked to stop.
int RenderTrailFrames(const TrailRenderArgs& args, const char* resultFile, std::int32_t time,
                      std::int32_t sourceTime);

// Sides of ReadTrailSource.
constexpr std::int16_t kTrailSideA = 0;
constexpr std::int16_t kTrailSideB = 1;
constexpr std::int16_t kTrailSideLayer = 2;
// The source picture of a layer (side 2) or of a transition slot (0 A, 1 B) into dibIn at the
// working size: 1; 0 when there is no picture.
int ReadTrailSource(const TrailRenderArgs& args, const RenderLayer* layer, std::int16_t side);

// The trailing step of a layer with an active trailing effect: the layer (picture, 24-bit mask)
// is laid over the faded trail of the trail files, which then hold the result, and the layer's
// picture and mask (8-bit now) become the combined ones. 1 when done; 0 when the layer has no
// trailing effect or the trail could not be had (picture and mask are left as they were).
int TrailLayerStep(BYTE* picture, BYTE* mask, BYTE* scratchMask, BYTE* scratchPicture, int unused,
                   const RenderLayer* layer);
// Fades the trail (8-bit mask) as the trailing effect of that style, decay and amount does.
void FadeTrailBuffer(BYTE* picture, BYTE* mask, std::int16_t style, std::int16_t decay, const std::int16_t* amount);

// Nearest-pixel stretch of a packed 24-bit DIB into the destination's size: 1; 0 (nothing done)
// when the destination is 1 pixel wide or either side has no pixels.
int StretchDibNearest(BYTE* destination, const BYTE* source);
// The Mitchell resample of the whole source into the destination's own size: 1; 0 (logged) on
// failure, the destination untouched.
int ResizeDibInto(BYTE* destination, const BYTE* source);
// 40 + image size bytes of the DIB written at (read from) the start of the file: 1 when all of
// them moved, else 0.
int WriteDibFile(const BYTE* dib, std::FILE* file);
int ReadDibFile(BYTE* dib, std::FILE* file);

// The counter the renderer's file names take; the compiles reset it before each frame.
std::uint16_t& TrailFileCounter();

// The two trail files of the compile in the private temporary folder.
std::string TrailPictureFile();
std::string TrailMaskFile();
// Makes both trail files anew for the working size: the picture file a black picture (header and
// pixels), the mask file an 8-bit mask (header, a zero colour table, zero coverage). 0; 1 when the
// picture file, 2 when the mask file could not be made or written.
int CreateTrailFiles(int workWidth, int workHeight);
void DeleteTrailFiles();
// The bytes of one working buffer: a 24-bit picture of the working size, and room for the 8-bit
// mask with its colour table that the trailing step puts there (larger for tiny frames).
std::size_t TrailBufferBytes(int workWidth, int workHeight);
// The renderer's own temporary files: the composite ("~ctmp1N"), side A ("~ctmp0N") and the
// nested movie ("~cltmp2N") of counter value N: base + N + ".tmp".
std::string TrailTempFile(const char* base, unsigned counter);

// Seams for tests: the engines' entry points the renderer calls, and a watch that sees every
// temporary file the renderer creates. Null restores the engines / removes the watch.
using TrailEffectCall = short (*)(WORD, short, float, void*, void*, void*, void*, void*, const BRL_FILTERS*, float,
                                  LONG, const BRL_MEM_DISK_PARA*, const BRL_CALLBACK_PROCS*);
using TrailTransitionCall = short (*)(WORD, short, float, void*, void*, void*, void*, const BRL_FILTERS*, float,
                                      LONG, short, const BRL_MEM_DISK_PARA*, const BRL_CALLBACK_PROCS*);
void SetTrailEngineCalls(TrailEffectCall effect, TrailTransitionCall transition);
void SetTrailFileWatch(std::function<void(const std::string&)> watch);
