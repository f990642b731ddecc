/*
 * Gathers the moments of a timeline worth a storyboard picture into one list ordered by time.
 * BuildStoryboardTimes sets the allowed time window, then passes clip times and after them
 * snapshot times through one insertion step that filters and sorts them. tle_get_timelist runs
 * this on the current timeline document.
 */
#include "model/storyboard_times.h"

#include <cstdint>

#include "model/app_state.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"

namespace {

// One frame of a clip in ms: from its video header for .AVI, .FLC and .FLI files, else (and for
// a clip without a usable header) one frame of the time base.
std::int64_t ClipFrameMs(const TimelineEvent* clip, WORD timeBase) {
  // Whole milliseconds: 33 at a time base of 30.
  const std::int64_t fallback = 1000 / (timeBase == 0 ? 30 : timeBase);
  if (!IsVideoFile(PathExtension(clip->fileInfo.path))) return fallback;
  const VideoFileHeader* header = MediaHeaderOf<VideoFileHeader>(clip);
  if (header == nullptr || header->main.rate == 0) return fallback;
  // Widened to 64 bits before multiplying; scale 1001 and rate 30000 give 33 ms.
  return static_cast<std::int64_t>(header->main.scale) * 1000 / header->main.rate;
}

// The trackNext test matters to the callers, which read the clip's end time through it.
bool PlainVideoClip(const TimelineEvent* e) {
  return e->kind == kEventClipStart && e->trackType == kTrackVideo && e->movieRange == nullptr &&
         e->trackNext != nullptr;
}

}  // namespace

int CTestDoc::BuildStoryboardTimes(StoryboardTime** out) const {
  FreeStoryboardTimes(out);
  LONG lo = 0;
  LONG hi = duration;
  if (storyboardRange == 1) {
    lo = playIn;
    hi = playOut;
  } else if (storyboardRange == 2) {
    lo = rangeStart;
    hi = rangeEnd;
  }
  auto add = [&](LONG time, std::int16_t source, TimelineEvent* clip) {
    // Both ends of the window are included.
    if (time < lo || time > hi) return;
    StoryboardTime** link = out;
    while (*link != nullptr && (*link)->time < time) link = &(*link)->next;
    // The first entry for a time stays. Clips are added before snapshots, so a clip keeps a time
    // they share.
    if (*link != nullptr && (*link)->time == time) return;
    auto* node = new StoryboardTime;
    node->time = time;
    node->source = source;
    node->clip = source == kStoryboardFromClip ? clip : nullptr;
    node->next = *link;
    *link = node;
  };
  for (TimelineEvent* e = eventList; e != nullptr; e = e->timeNext) {
    if (!PlainVideoClip(e)) continue;
    add(e->time, kStoryboardFromClip, e);
    // A clip from 1000 to 3000 with frames of 33 ms gives 2967.
    std::int64_t last = e->trackNext->time - ClipFrameMs(e, timeBase);
    // A clip shorter than one frame falls back to its start, which the insertion step then drops
    // as a duplicate.
    if (last < e->time) last = e->time;
    add(static_cast<LONG>(last), kStoryboardFromClip, e);
  }
  for (const SnapshotRecord* s = snapshots; s != nullptr; s = s->next) {
    for (TimelineEvent* e = eventList; e != nullptr; e = e->timeNext) {
      if (PlainVideoClip(e) && e->time <= s->time && s->time <= e->trackNext->time) {
        add(s->time, kStoryboardFromSnapshot, nullptr);
        // One enclosing clip is enough to accept the snapshot.
        break;
      }
    }
  }
  return *out != nullptr ? 1 : 0;
}

int tle_get_timelist(StoryboardTime** out) {
  CTestDoc* doc = CurrentTimelineDoc();
  if (doc == nullptr) {
    AfxMessageBox("wrong in tle_get_timelist");
    return 0;
  }
  return doc->BuildStoryboardTimes(out);
}
