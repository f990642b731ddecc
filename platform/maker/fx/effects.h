// The effect engine: runs a clip's chain of built-in effects over a 24-bit picture, with an
// optional coverage mask (0..128), the frame beneath and the clip's keyframes and pictures.
//
// Pictures are packed DIBs: a 40-byte BITMAPINFOHEADER (24 bits, bottom-up) followed by the rows,
// each 3 x width bytes rounded up to a multiple of 4. Masks have the same layout; a mask pixel's
// three bytes all hold the coverage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/maker/effect_records.h"
#include "platform/win/win_types.h"

// Calls the caller gives the engines. `abort` returning nonzero stops the run with -2.
struct BRL_CALLBACK_PROCS {
  int (*abort)(void* context) = nullptr;
  void* context = nullptr;
};

// What the trailing-effects renderer tells the engines about its files.
struct BRL_MEM_DISK_PARA {
  char drive = 0;
  std::string compositePath;  // the frame built so far: a 40-byte header and the pixels
  std::int16_t maskFlag = 0;  // 1: the layer's coverage is wanted
  std::int16_t reserved1 = 1;
  std::int16_t reserved2 = 0;
  std::int16_t reserved3 = 0;
};

// Results.
constexpr int kEffectDone = 0;
constexpr int kEffectNoMemory = -1;
constexpr int kEffectStopped = -2;

// A view of a picture's pixel rows; row 0 is the first row in memory (the bottom line shown).
struct EffectPicture {
  BYTE* bits = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  BYTE* Row(int memoryRow) const { return bits + static_cast<std::size_t>(memoryRow) * stride; }
  // Pixel x of display row y (y down from the top as shown).
  BYTE* At(int x, int y) const { return Row(height - 1 - y) + 3 * static_cast<std::size_t>(x); }
  explicit operator bool() const { return bits != nullptr; }
};

// The view of a packed 24-bit DIB; empty when the header is not one of a usable size.
EffectPicture PictureOfDib(void* dib);
// The byte size of a packed 24-bit DIB of the size.
std::size_t PackedDibBytes(int width, int height);
// Writes the 40-byte header of a packed 24-bit DIB of the size (the block holds PackedDibBytes).
void WritePackedDibHeader(void* dib, int width, int height);
// The view of an output picture: when its header is not usable it gets the input's header first
// (the output is always filled).
EffectPicture OutputPictureOf(void* output, void* input);

// One run of a chain.
struct EffectRequest {
  EffectPicture input;
  EffectPicture output;           // same size as the input; always filled
  EffectPicture mask;             // the layer's coverage, or empty: no mask wanted
  EffectPicture scratch;          // a picture of the same size the engine may use, or empty
  const EffectPicture* beneath = nullptr;  // the frame beneath the layer, or none
  // Asked for the frame beneath when a node needs it and `beneath` is null; may give null.
  std::function<const EffectPicture*()> beneathSource;
  const FilterNode* chain = nullptr;       // the first node to run
  int maxNodes = -1;                       // nodes to run from chain; -1 all
  float percent = 0.0f;                    // position through the clip, clamped to 0..100
  float fps = 0.0f;
  LONG layerTime = 0;                      // the clip's length in ms
  const BRL_CALLBACK_PROCS* callbacks = nullptr;
};

// Runs the chain over the request's input into its output: 0; -2 when the abort call asked to
// stop; -1 when scratch memory failed (the output then holds the input).
int RunEffectChain(const EffectRequest& request);

// The entry points as the renderers call them. The compression word is accepted, not used.
// EFFECTSHELL: masks are wanted when both are passed; the frame beneath is the caller's frame.
short EFFECTSHELL(WORD compressionType, short code, float position, void* input, void* unused,
                  void* output, void* mask1, void* mask2, const BRL_FILTERS* chain, float fps,
                  LONG time, void* frame, const BRL_CALLBACK_PROCS* callbacks);
// EFFECTSHELLX: masks are wanted when the record's mask flag is 1; the frame beneath is read from
// the record's composite file when a node needs it.
short EFFECTSHELLX(WORD compressionType, short code, float percent, void* input, void* output,
                   void* mask1, void* mask2, void* unused, const BRL_FILTERS* chain, float fps,
                   LONG time, const BRL_MEM_DISK_PARA* record, const BRL_CALLBACK_PROCS* callbacks);

// Hooks that higher layers fill at start-up.
// A log line (the application's trace log, code 0). Unfilled: lines are dropped.
using EffectLogHook = void (*)(const char* text, WORD code);
void SetEffectLogHook(EffectLogHook hook);
// Writes a line through the log hook unless a line with the same key was written since the last
// ResetEffectLog (the plug-in host logs its failures this way).
void LogEffectOnce(const std::string& key, const std::string& text);
// The filter plug-in of a 9999 node: filters input into output (and may set the mask); returns
// 0, or -2 to stop the run (the host's own cancel). Unfilled: the node passes picture and mask.
using EffectPluginHook = int (*)(const FilterNode& node, const EffectPicture& input,
                                 const EffectPicture& output, const EffectPicture* mask, float percent);
void SetEffectPluginHook(EffectPluginHook hook);
// Forgets which missing files, unknown codes and hostless plug-ins were logged, and the cached
// pictures (the compiles call it at their start).
void ResetEffectLog();

// The parameter sheet of each built-in effect: where each value lives, its range and default.
enum class EffectFamily { kCore, kColour, kNeighbourhood, kWarp, kLight, kKey, kTransform, kTitle };
enum class SlotKind : char { kShort = 's', kLong = 'l', kPoint = 'p' };
struct EffectSlot {
  SlotKind kind;
  int slot;
  long long low;
  long long high;
  long long fallback;  // the default
  bool interpolated;
  const char* label;
  // A choice: the names of its values from low up, separated by '|'; null for a number.
  const char* items = nullptr;
};
struct EffectSheet {
  std::int16_t code;
  const char* name;
  EffectFamily family;
  const EffectSlot* slots;
  int slotCount;
};
// The sheet of a code, or null when it is no built-in effect.
const EffectSheet* FindEffectSheet(int code);
// Every sheet, in code order.
const EffectSheet* EffectSheets(int* count);
