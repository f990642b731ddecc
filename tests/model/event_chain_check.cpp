#include "tests/model/event_chain_check.h"

#include <set>
#include <sstream>
#include <vector>

#include "model/event_store.h"
#include "model/media_types.h"

TimelineEvent* MakeTestTimeline(std::string_view trackTypes, std::int32_t duration, std::int16_t timeBase) {
  TimelineEvent* head = nullptr;
  if (!NewEvent(nullptr, nullptr, &head)) return nullptr;
  head->kind = kEventListHead;
  head->trackType = kTrackNone;
  head->viewStatus = timeBase;
  TimelineEvent* end = nullptr;
  NewEvent(head, head, &end);
  end->kind = kEventListEnd;
  end->trackType = kTrackNone;
  end->time = duration;
  TimelineEvent* lastHead = head;
  for (std::size_t i = 0; i < trackTypes.size(); ++i) {
    TimelineEvent* trackHead = nullptr;
    NewEvent(lastHead, nullptr, &trackHead);
    trackHead->kind = kEventTrackHead;
    trackHead->trackType = trackTypes[i];
    trackHead->trackNumber = static_cast<std::int8_t>(i + 1);
    trackHead->renderMark = 1;
    TimelineEvent* trackEnd = nullptr;
    NewEvent(trackHead, trackHead, &trackEnd);  // right after the head: ends run n..1
    trackEnd->kind = kEventTrackEnd;
    trackEnd->trackType = trackTypes[i];
    trackEnd->trackNumber = trackHead->trackNumber;
    trackEnd->time = duration;
    lastHead = trackHead;
  }
  return head;
}

TimelineEvent* AddTestClip(TimelineEvent* list, int trackNumber, std::int32_t start, std::int32_t end,
                           const char* path) {
  TimelineEvent* head = FindTrackHead(list, trackNumber);
  if (head == nullptr) return nullptr;
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timePrev = nullptr;
  FindTrackInsertPos(list, start, head->trackType, trackNumber, &trackPrev);
  FindTimeInsertPos(list, start, head->trackType, trackNumber, &timePrev);
  TimelineEvent* clip = nullptr;
  if (!NewEvent(timePrev, trackPrev, &clip)) return nullptr;
  clip->kind = kEventClipStart;
  clip->time = start;
  clip->trackType = head->trackType;
  clip->trackNumber = static_cast<std::int8_t>(trackNumber);
  clip->speed = 100;
  clip->playOut = end - start;
  clip->fileInfo.path = path;
  SetMediaTypeFromExtension(clip);
  TimelineEvent* clipEnd = nullptr;
  if (!NewTrackEvent(clip, &clipEnd)) return clip;
  clipEnd->kind = kEventClipEnd;
  clipEnd->time = end;
  clipEnd->trackType = clip->trackType;
  clipEnd->trackNumber = clip->trackNumber;
  return clip;
}

namespace {

std::string Describe(const TimelineEvent* e) {
  std::ostringstream s;
  s << "'" << e->kind << "' track " << e->trackType << static_cast<int>(e->trackNumber) << " at " << e->time;
  return s.str();
}

}  // namespace

testing::AssertionResult CheckEventChains(const TimelineEvent* list) {
  using testing::AssertionFailure;
  if (list == nullptr) return AssertionFailure() << "no list";
  if (list->kind != kEventListHead || list->timePrev != nullptr || list->trackPrev != nullptr)
    return AssertionFailure() << "the list does not start with a list head";
  const TimelineEvent* listEnd = list->trackNext;
  if (listEnd == nullptr || listEnd->kind != kEventListEnd || listEnd->trackPrev != list || listEnd->trackNext != nullptr)
    return AssertionFailure() << "the list head's track chain is not list head, list end";

  // The time chain, section by section.
  std::vector<const TimelineEvent*> heads;
  std::vector<const TimelineEvent*> ends;
  std::set<const TimelineEvent*> starts;
  int section = 0;  // 0 heads, 1 clip starts, 2 track ends, 3 list end
  const TimelineEvent* lastStart = nullptr;
  const TimelineEvent* prev = list;
  for (const TimelineEvent* e = list->timeNext; e != nullptr; prev = e, e = e->timeNext) {
    if (e->timePrev != prev) return AssertionFailure() << "time back link broken at " << Describe(e);
    switch (e->kind) {
      case kEventTrackHead:
        if (section != 0) return AssertionFailure() << "track head after other events: " << Describe(e);
        if (e->trackNumber != static_cast<int>(heads.size()) + 1)
          return AssertionFailure() << "track heads out of order at " << Describe(e);
        if (e->time != 0) return AssertionFailure() << "track head not at 0: " << Describe(e);
        heads.push_back(e);
        break;
      case kEventClipStart:
        if (section > 1) return AssertionFailure() << "clip start after a track end: " << Describe(e);
        section = 1;
        if (lastStart != nullptr) {
          if (SameTime(lastStart->time, e->time)) {
            if (lastStart->trackNumber > e->trackNumber)
              return AssertionFailure() << "near starts not ordered by track: " << Describe(lastStart) << " then "
                                        << Describe(e);
          } else if (lastStart->time > e->time) {
            return AssertionFailure() << "clip starts out of time order: " << Describe(lastStart) << " then "
                                      << Describe(e);
          }
        }
        lastStart = e;
        starts.insert(e);
        break;
      case kEventTrackEnd:
        if (section > 2) return AssertionFailure() << "track end after the list end";
        section = 2;
        ends.push_back(e);
        break;
      case kEventListEnd:
        if (e != listEnd || e->timeNext != nullptr) return AssertionFailure() << "list end not last in time";
        section = 3;
        break;
      case kEventClipEnd:
        return AssertionFailure() << "clip end in the time chain: " << Describe(e);
      default:
        return AssertionFailure() << "unknown kind in the time chain: " << Describe(e);
    }
  }
  if (section != 3) return AssertionFailure() << "the time chain does not end with the list end";
  if (ends.size() != heads.size()) return AssertionFailure() << heads.size() << " track heads but " << ends.size() << " ends";
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (ends[i]->trackNumber != static_cast<int>(heads.size() - i))
      return AssertionFailure() << "track ends not in order n..1 at " << Describe(ends[i]);
  }

  // Each track chain.
  std::size_t startsInTracks = 0;
  for (const TimelineEvent* head : heads) {
    const TimelineEvent* p = head;
    const TimelineEvent* lastEnd = nullptr;
    for (const TimelineEvent* e = head->trackNext;; p = e, e = e->trackNext) {
      if (e == nullptr) return AssertionFailure() << "track " << static_cast<int>(head->trackNumber) << " has no end";
      if (e->trackPrev != p) return AssertionFailure() << "track back link broken at " << Describe(e);
      if (e->trackType != head->trackType || e->trackNumber != head->trackNumber)
        return AssertionFailure() << "foreign event in track " << static_cast<int>(head->trackNumber) << ": "
                                  << Describe(e);
      if (e->kind == kEventTrackEnd) {
        if (e->trackNext != nullptr) return AssertionFailure() << "events after the end of " << Describe(e);
        if (e->time != listEnd->time) return AssertionFailure() << "track end not at the duration: " << Describe(e);
        break;
      }
      if (e->kind != kEventClipStart) return AssertionFailure() << "expected a clip start, found " << Describe(e);
      if (starts.count(e) == 0) return AssertionFailure() << "clip start missing from the time chain: " << Describe(e);
      ++startsInTracks;
      const TimelineEvent* end = e->trackNext;
      if (end == nullptr || end->kind != kEventClipEnd)
        return AssertionFailure() << "clip start not followed by its clip end: " << Describe(e);
      if (end->trackPrev != e) return AssertionFailure() << "track back link broken at " << Describe(end);
      if (end->timeNext != nullptr || end->timePrev != nullptr)
        return AssertionFailure() << "clip end linked in time: " << Describe(end);
      if (end->trackType != head->trackType || end->trackNumber != head->trackNumber)
        return AssertionFailure() << "foreign clip end in track " << static_cast<int>(head->trackNumber);
      if (end->time < e->time) return AssertionFailure() << "clip ends before it starts: " << Describe(e);
      if (lastEnd != nullptr && e->time < lastEnd->time - kSameTimeMs)
        return AssertionFailure() << "clips out of order in track: " << Describe(e);
      lastEnd = end;
      p = e;
      e = end;
    }
  }
  if (startsInTracks != starts.size())
    return AssertionFailure() << starts.size() << " clip starts in time but " << startsInTracks << " in tracks";
  return testing::AssertionSuccess();
}
