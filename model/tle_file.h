// Whole timeline files: the writer, the reader with the timeline body (view values, track
// records, clip index, timeline index) and the assembly of the loaded clips, and the check that
// drops clips whose source files are gone or changed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/tle_encoding.h"
#include "platform/win/win_types.h"

class CBitmap;
class CTestDoc;

// Writes the document to a temporary file and copies it over the target only when it is
// complete; a failed save leaves the target as it was and no temporary file behind. 1, or 0
// (the caller shows 61298).
int SaveTimelineFile(const std::string& target, CTestDoc* doc);
// The same with the writer over the temporary file made by the caller's function (tests put a
// failing writer between the save and the file).
using TleWriterMaker = std::function<std::unique_ptr<TleWriter>(HFILE file)>;
int SaveTimelineFile(const std::string& target, CTestDoc* doc, const TleWriterMaker& makeWriter);
// The same through a writer of the caller's (tests); the temporary file and the copy are skipped.
int WriteTimelineFile(TleWriter& w, CTestDoc* doc);
// Every section from the body's "tle Begin" to "tle End".
int WriteTimelineBody(TleWriter& w, CTestDoc* doc);

// Loads an open file (read from offset 0) into a document emptied by DeleteContents. Only when
// the whole file has been read and assembled are the application's settings and the document
// changed; clips whose sources are missing are then removed and reported. 1, or 0 (the caller
// shows 61426 and discards the document).
int LoadTimelineFile(HFILE file, CTestDoc* doc);
// The same from bytes in memory.
int LoadTimelineBytes(const void* data, std::size_t size, CTestDoc* doc);

// Removes the clips whose source files are missing or changed, and transitions that lost a
// neighbour. 1 when at least one clip (not a transition) was removed; the document is then
// marked modified. The source paths of the removed clips are appended to removedPaths when it
// is given; without it they are reported at once (ReportRemovedClips).
int CheckClipsAfterLoad(CTestDoc* doc, std::vector<std::string>* removedPaths = nullptr);
// One message naming the removed clips (the first ten, then how many more); nothing for none.
void ReportRemovedClips(const std::vector<std::string>& paths);
// The text of that message (empty for none).
std::string RemovedClipsText(const std::vector<std::string>& paths);

// A copy of a display bitmap made by the view's drawing code; none without it.
std::shared_ptr<CBitmap> CopyBitmap(const std::shared_ptr<CBitmap>& bitmap);
