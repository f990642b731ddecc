// A whole gallery laid out as a new, untitled timeline: video and stills end to end on tracks 1
// and 3 in turn, sound files end to end on tracks 6 and 7 in turn, in gallery order.
#pragma once

#include <cstdint>

class CTestDoc;
struct GalleryEntry;
struct TimelineEvent;

// The windows of the conversion, filled by the application (the timeline template and its
// frames). Without a template nothing is converted.
struct GalleryConvertWindows {
  // WM_CLOSE to the frame of the current timeline view (its own save question may keep it).
  void (*closeTimelineWindow)() = nullptr;
  // A new document of the timeline template, constructed only; nullptr when none can be made.
  CTestDoc* (*createTimelineDocument)() = nullptr;
  // Takes such a document out of its template and deletes it (with its event list).
  void (*discardTimelineDocument)(CTestDoc* doc) = nullptr;
  // The document's frame window and its initial update; the new view records itself as the
  // current timeline view.
  void (*openTimelineFrame)(CTestDoc* doc) = nullptr;
};
GalleryConvertWindows& ConvertWindows();

// The duration in ms and the kind of a gallery clip from its media header (video 428 bytes, WAV
// 44, image sequence 46; a header of another size counts as none). false for a clip that cannot
// be converted: a zero rate, byte rate or frame rate, a RIFF size below 36, a missing header.
bool GalleryClipDuration(const GalleryEntry* clip, std::int64_t* durationMs, bool* audio);

// Converts the gallery of the document (its title and time base) whose tree is `root`. The new
// list is stored in *listHead (nullptr when the conversion was abandoned). 1 when the new
// timeline was made, 0 when nothing was (an open timeline kept, the 10-hour limit, no memory).
int ConvertGalleryToTimeline(CTestDoc* gallery, GalleryEntry* root, TimelineEvent** listHead);
