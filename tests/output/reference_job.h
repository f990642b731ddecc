// The reference job of the compile benchmarks and tests: two 640 x 480 25 fps Motion JPEG clips
// with 16-bit 22 050 Hz mono audio, on tracks 1 and 3 of a 25 fps timeline, overlapping by one
// second under a cross dissolve on the transition track, with each clip's audio on an audio track;
// compiled through the compile dialog to a 640 x 480 25 fps Motion JPEG AVI file with the audio
// interleaved.
#pragma once

#include <string>

#include "platform/win/win_types.h"

class CTestDoc;
struct OutputSettings;

namespace refjob {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kRate = 25;

// The clips of the job (clipMs long each, the second starting one second before the first ends, or
// half a clip before for clips shorter than two seconds).
// Empty on success, else what failed.
std::string WriteClips(const std::string& dir, LONG clipMs);
// The job's timeline over the clips in dir, built into an empty document.
std::string BuildTimeline(CTestDoc* doc, const std::string& dir, LONG clipMs);
// The output settings of the job (with or without the audio).
void SetOutputSettings(OutputSettings& s, bool audio);
// The end of the timeline: the last clip's end.
LONG TimelineEnd(const CTestDoc& doc);
// Makes doc the timeline the compile dialog finds (for the life of the process, or until called
// with nullptr).
void UseDocument(CTestDoc* doc);
// Compiles the timeline up to rangeEnd (the whole timeline for 0) to out through the compile
// dialog: the dialog's result.
int Compile(const CTestDoc& doc, const std::string& out, LONG rangeEnd = 0);

}  // namespace refjob
