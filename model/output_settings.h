// The block of settings that decides how a time range of the timeline becomes output. The
// application holds two, the preview block and the make-movie block, with the same fields; the
// image-sequence path is used in the preview block only. A default-constructed block holds the
// start-up defaults (the same in both blocks).
#pragma once

#include <string>

#include "platform/win/win_types.h"

// Widths of the text fields as timeline files and the settings dialog hold them (with the
// terminating zero).
constexpr std::size_t kDescriptionChars = 256;
constexpr std::size_t kPaletteFileChars = 128;
constexpr std::size_t kImageSequencePathChars = 95;

// The default compressor of AVI output.
constexpr DWORD kDefaultCompressor = mmioFOURCC('M', 'J', 'P', 'G');

// VBitsPerPixel codes: 24 and 16 give 24-bit frames; these give 8-bit frames with a fixed
// palette, the optimized palette of the range, or (any other value) the palette file.
constexpr WORD kBitsFixedPalette1 = 80;
constexpr WORD kBitsFixedPalette2 = 81;
constexpr WORD kBitsFixedPalette3 = 82;
constexpr WORD kBitsOptimizedPalette = 83;
constexpr WORD kBitsPaletteFile = 84;  // the settings dialog's code for the palette-file choice

// IFileType codes.
enum ImageFileType : WORD { kImageBmp = 0, kImageGif, kImagePcx, kImageTga, kImageTif, kImageJpg, kImagePct };

struct OutputSettings {
  std::string Description;  // free text, at most kDescriptionChars - 1 characters in files
  float VFramesPerSec = 15.0f;
  WORD VbRecompress = 0;  // nonzero: no clip is copied directly into AVI output
  WORD VbNoEffect = 0;    // stored only
  WORD VbStdAA = 0;       // stored only
  WORD Vb2xAA = 0;        // make-movie block: render at double size and reduce
  WORD VbUseHighRes = 0;  // stored only
  WORD VResWidth = 160;
  WORD VResHeight = 120;
  DWORD VCompressionType = kDefaultCompressor;  // four-character code; 0 uncompressed
  WORD VBitsPerPixel = 24;
  WORD VQuality = 6500;
  SHORT VDataRate = -1;  // kilobytes per second; -1 no limit
  WORD VKeyFrame = 4;
  WORD VInterleave = 1;
  WORD VbCD = 0;            // stored only
  std::string PaletteFile;  // palette of 8-bit output with the palette-file choice
  WORD ExtraSetting = 0;    // handed to the settings dialog and stored back ("New Info1")
  WORD IncludeAudio = 1;
  WORD UseAviFieldDefaults = 1;  // make-movie block: "Use Field Handling Defaults for AVI"
  WORD ACompressionType = 0;     // preview: trailing-effects compile; make-movie: trace switch
  WORD ABitsPerSample = 8;
  DWORD ASamplePerSec = 11025;
  WORD AChannels = 1;
  std::string ImageSequencePath;  // preview block: folder and file-name prefix of image sequences
  WORD IResWidth = 160;
  WORD IResHeight = 120;
  WORD IFileType = kImageBmp;
  WORD IBitsPerPixel = 24;
  WORD IJpegQuality = 100;
  WORD ICompression = 0;
  WORD IFieldSequence = 0;  // 0 frames; 1, 2 two fields per file; 3, 4 one field per file
  WORD FResWidth = 160;
  WORD FResHeight = 120;

  bool operator==(const OutputSettings&) const = default;
};

// The settings dialog shows and returns the quality in hundreds.
WORD QualityForDialog(WORD quality);
WORD QualityFromDialog(WORD dialogQuality);

// After a settings dialog (OK or Cancel): the dialog marks ABitsPerSample with its top bit when
// the temporal option is on. Clears the mark's high byte and tells whether it was set. The Movie
// Settings command sets Temporal to the result; the Preview Settings command drops it.
bool TakeTemporalMark(OutputSettings& block);
