// The maker's tool dialog library entry: one call opens the tool dialog of a code (8000 the
// output settings dialog, 1600 the cut-out mask tool) on the record, clip and effect list given.
// The event list and the clip are opaque here; the clip's effect list is passed by reference so
// that a tool can add a record to an empty list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/win_types.h"

struct FilterNode;

constexpr int kToolPaneSettings = 8000;
constexpr int kToolPaneCutOutMask = 1600;

// The settings record of code 8000: little-endian words at fixed offsets, 456 bytes.
#pragma pack(push, 1)
struct ToolPaneSettingsRecord {
  std::uint16_t block;  // 0 preview settings, 1 make-movie settings
  char description[256];
  float framesPerSec;
  std::uint16_t recompress;
  std::uint16_t cd;
  std::uint16_t doubleAntialias;
  std::uint16_t reserved1;
  std::uint16_t standardAntialias;
  std::uint16_t width;
  std::uint16_t height;
  std::uint32_t compressor;
  std::uint16_t bitsPerPixel;
  std::uint16_t quality;  // in hundreds
  std::int16_t dataRate;  // -1 no limit
  std::uint16_t keyFrame;
  std::uint16_t interleave;
  std::uint16_t reserved2;
  char paletteFile[128];
  std::uint16_t audioCompression;
  std::uint16_t audioBits;  // top bit: the temporal (copy unchanged clips) switch
  std::uint32_t sampleRate;
  std::uint16_t channels;
  std::uint16_t imageWidth;
  std::uint16_t imageHeight;
  std::uint16_t noEffect;
  std::uint16_t imageFileType;
  std::uint16_t imageBits;
  std::uint16_t jpegQuality;
  std::uint16_t imageCompression;
  std::uint16_t fieldSequence;
  std::uint16_t animationWidth;
  std::uint16_t animationHeight;
  std::uint16_t highRes;
  std::uint16_t dialogWord;  // the page shown last
  std::uint16_t includeAudio;
};
#pragma pack(pop)
static_assert(sizeof(ToolPaneSettingsRecord) == 456);
static_assert(offsetof(ToolPaneSettingsRecord, framesPerSec) == 258);
static_assert(offsetof(ToolPaneSettingsRecord, compressor) == 276);
static_assert(offsetof(ToolPaneSettingsRecord, paletteFile) == 292);
static_assert(offsetof(ToolPaneSettingsRecord, audioCompression) == 420);
static_assert(offsetof(ToolPaneSettingsRecord, sampleRate) == 424);
static_assert(offsetof(ToolPaneSettingsRecord, dialogWord) == 452);
static_assert(offsetof(ToolPaneSettingsRecord, includeAudio) == 454);

// One call's arguments, as the library receives them.
struct ToolPaneCall {
  void* eventList = nullptr;
  void* clip = nullptr;
  int code = 0;
  WORD* result = nullptr;             // nonzero on return: confirmed
  FilterNode** effects = nullptr;     // the clip's effect list, or null
  int width = 0;
  int height = 0;
  ToolPaneSettingsRecord* record = nullptr;
};

// The tool dialogs behind the call. The application (or a test) installs them; with none
// installed the call leaves the result word 0, as a cancelled dialog does. Returns the one before.
using ToolPaneHandler = void (*)(const ToolPaneCall& call);
ToolPaneHandler SetToolPaneHandler(ToolPaneHandler handler);

void INITTOOLPANE(void* eventList, void* clip, int code, WORD zero1, WORD zero2, WORD* result,
                  FilterNode** effects, int width, int height, ToolPaneSettingsRecord* record);
