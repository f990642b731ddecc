// The sections of a timeline file before its body: the header, the two output settings sections,
// the editing options, the snapshots, the intermediate movie ranges and the movie range.
//
// A load reads them into a stage, taken from the application and the document when the load
// starts, and puts the stage in place only after the whole file has been read, so a file that
// fails anywhere changes neither the application's settings nor the document.
#pragma once

#include <string>

#include "model/output_settings.h"
#include "model/tle_encoding.h"
#include "platform/win/win_types.h"

struct AppState;
class CTestDoc;
class TimelineLoader;
struct IntermediateMovieRange;
struct SnapshotRecord;

// Texts of a failed save and a refused file.
constexpr UINT kSaveFailedString = 61298;
constexpr UINT kInvalidTimelineString = 61426;

constexpr const char* kTimelineFileKey = "[QN Win 1.0]";
// Our own second key line; a reader skips it whatever it holds.
constexpr const char* kTimelineSecondKey = "[Timeline]";
constexpr std::size_t kTimelineHeaderBytes = 1164;
// Counted paths hold at most this many bytes; range names at most 127.
constexpr std::size_t kMaxStoredPathBytes = 4095;
constexpr std::size_t kMaxRangeNameBytes = 127;

struct TleStage {
  TleStage(const AppState& app, const CTestDoc& doc);
  ~TleStage();
  TleStage(const TleStage&) = delete;
  TleStage& operator=(const TleStage&) = delete;
  // Puts everything in place: the two blocks and Temporal into the application, the options,
  // the play range and both lists into the document (its old lists are freed).
  void Apply(AppState& app, CTestDoc& doc);

  OutputSettings preview;
  OutputSettings makeMovie;
  WORD temporal = 0;
  WORD showMiniatures = 1;
  WORD snapToIndex = 1;
  WORD timeBase = 30;
  WORD snapToClipEdge = 1;
  WORD saveBeforeMovie = 0;
  WORD warnTransitionDelete = 0;
  WORD storyboardRange = 0;
  WORD storyboardCapture = 0;
  LONG playIn = 0;
  LONG playOut = 0;
  SnapshotRecord* snapshots = nullptr;  // owned until Apply
  IntermediateMovieRange* movieRanges = nullptr;
};

// Writers: 1, or 0 at the first failed write (or a value that does not fit its field).
int WriteTleHeader(TleWriter& w, WORD clipCount);
int WriteSettingsSection(TleWriter& w, const OutputSettings& block, bool makeMovie, WORD temporal);
int WriteEditingOptions(TleWriter& w, const AppState& app, const CTestDoc& doc);
int WriteSnapshotSection(TleWriter& w, const SnapshotRecord* first);
int WriteMovieRangeSection(TleWriter& w, const IntermediateMovieRange* first);
int WritePlayRange(TleWriter& w, LONG playIn, LONG playOut);
// Every section from the header to the movie range.
int WriteLeadingSections(TleWriter& w, const AppState& app, const CTestDoc& doc, WORD clipCount);

// A note: its size (the text's length and its zero; 0 for none), then the bytes and CR LF.
int WriteNoteBlock(TleWriter& w, HGLOBAL note);
// A note of the size read into a block one byte longer (so it always ends in a zero), then CR LF;
// false for a size beyond the bytes left.
bool ReadNoteBlock(TleCursor& in, HGLOBAL* note);

// Readers: 1, or 0 for a file that ends early or holds a value outside the format.
// The header: the first key's 12 characters are compared, the second key line is skipped, and
// the clip count is 0 for the older layout without the count line.
int ReadTleHeader(TleCursor& in, WORD* clipCount);
int ReadSettingsSection(TleCursor& in, OutputSettings& block, bool makeMovie, WORD* temporal);
int ReadEditingOptions(TleCursor& in, TleStage& stage);
int ReadSnapshotSection(TleCursor& in, SnapshotRecord** first);
int ReadMovieRangeSection(TleCursor& in, IntermediateMovieRange** first);
int ReadPlayRange(TleCursor& in, LONG* playIn, LONG* playOut);
// Every section from the header to the movie range into the stage. Opens the loader's progress
// window (caption with `path`) when the header gives a clip count. On failure the loader's load
// is aborted (AbortTimelineLoad) and 0 returned.
int ReadLeadingSections(TleCursor& in, TleStage& stage, TimelineLoader& loader, const std::string& path);
