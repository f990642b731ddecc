// The checks the output commands make on a chosen output name before anything is written, and
// the time a single frame is taken at.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win_types.h"

class CTestDoc;
struct TimelineEvent;

// Whether the file name (not the folders) has an extension: "my.dir/movie" has none.
bool HasFileNameExtension(const std::string& path);
// 1 when the file name fits the file system (at most 255 bytes), else 0.
int CheckBaseNameLength(const std::string& path);
// Whether the file name is the renderer's reserved "recorder.avi" (in any case).
bool IsReservedOutputName(const std::string& path);
// 1 when the output can be written: an existing target must be a writable regular file in a
// writable folder; for a missing one a unique file is created and removed in its folder. An
// existing file is never opened or changed. Otherwise shows 61298 and returns 0.
int TestCreateOutputFile(const std::string& path);
// The same test for a folder (image sequences): 1, or 0 after 61298.
int TestCreateOutputFolder(const std::string& folder);
// Whether two names reach the same file: the same device and inode when both exist, else the
// same absolute path after links are resolved. Case counts.
bool SameFilePath(const std::string& a, const std::string& b);
// 0 when a clip of the time chain (intermediate movies aside) reads the output file, else 1.
// The output path is not changed.
int CheckNameNotOnTimeline(const std::string& path, const TimelineEvent* first);
// The clip start or end time nearest to the current time among those less than 16 ms away;
// the current time when there is none.
LONG FindNearestClipBoundary(const CTestDoc& doc);

// The extension of image files of an IFileType code (".BMP" ... ".PCT"); empty for another code.
std::string ImageTypeExtension(WORD fileType);
// Whether a file name is prefix + digits + ext (the prefix exactly, the extension in any case).
bool IsSequenceFileName(const std::string& name, const std::string& prefix, const std::string& ext);
// The files of that pattern in the folder, sorted.
std::vector<std::string> SequenceFilesIn(const std::string& folder, const std::string& prefix,
                                         const std::string& ext);
// Whether a clip of the time chain reads a file of that pattern in the folder.
bool SequenceOnTimeline(const std::string& folder, const std::string& prefix, const std::string& ext,
                        const TimelineEvent* first);
