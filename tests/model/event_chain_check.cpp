/*
 * Builds small timelines for tests and verifies the links and contents of event lists. Two chains
 * thread a list: the time chain runs through list head, track heads, clip starts, track ends and
 * list end, while a track chain runs from one track head to its end and is the only one holding
 * clip ends. MakeTestTimeline lays out heads and ends, AddTestClip places clips between them, and
 * CheckEventChains walks both chains. ExpectSameEventList and ExpectNoSharedData compare two
 * lists, such as a list and its copy, by value and by the addresses of what they own.
 */
#include "tests/model/event_chain_check.h"

#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include "model/event_store.h"
#include "model/media_types.h"
#include "model/movie_ranges.h"
#include "model/text_block.h"
#include "platform/win/global_memory.h"

// Makes one track per character of trackTypes, numbered from 1, and returns the list head, or
// nullptr if that cannot be made. With two tracks the time chain reads list head, head 1, head 2,
// end 2, end 1, list end.
TimelineEvent* MakeTestTimeline(std::string_view trackTypes, std::int32_t duration, std::int16_t timeBase) {
  TimelineEvent* head = nullptr;
  if (!NewEvent(nullptr, nullptr, &head)) return nullptr;
  head->kind = kEventListHead;
  head->trackType = kTrackNone;
  // On the list head this field carries the time base.
  head->viewStatus = timeBase;
  TimelineEvent* end = nullptr;
  // The list end follows the list head in both chains. The two form a track chain of their own,
  // which CheckEventChains requires.
  NewEvent(head, head, &end);
  end->kind = kEventListEnd;
  end->trackType = kTrackNone;
  end->time = duration;
  TimelineEvent* lastHead = head;
  for (std::size_t i = 0; i < trackTypes.size(); ++i) {
    TimelineEvent* trackHead = nullptr;
    // Without a track predecessor the event begins a new track chain. In time it goes right behind
    // the previous head, ahead of the track ends already there, so the heads stay together in
    // ascending order.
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

// Adds a clip start and its clip end to an existing track and returns the start. The result is
// nullptr if the track is not found or the clip start cannot be made.
TimelineEvent* AddTestClip(TimelineEvent* list, int trackNumber, std::int32_t start, std::int32_t end,
                           const char* path) {
  TimelineEvent* head = FindTrackHead(list, trackNumber);
  if (head == nullptr) return nullptr;
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timePrev = nullptr;
  // The predecessors are looked up separately because they can differ: in time, a clip of another
  // track may lie between this clip and its neighbour in the track.
  FindTrackInsertPos(list, start, head->trackType, trackNumber, &trackPrev);
  FindTimeInsertPos(list, start, head->trackType, trackNumber, &timePrev);
  TimelineEvent* clip = nullptr;
  if (!NewEvent(timePrev, trackPrev, &clip)) return nullptr;
  clip->kind = kEventClipStart;
  clip->time = start;
  clip->trackType = head->trackType;
  clip->trackNumber = static_cast<std::int8_t>(trackNumber);
  clip->speed = 100;
  // This is a length and not a position on the timeline: a clip from 2000 to 5000 gets 3000.
  clip->playOut = end - start;
  clip->fileInfo.path = path;
  SetMediaTypeFromExtension(clip);
  TimelineEvent* clipEnd = nullptr;
  // The clip end joins only the track chain, directly behind its start. Linked in time as well, it
  // would be rejected by CheckEventChains.
  if (!NewTrackEvent(clip, &clipEnd)) return clip;
  clipEnd->kind = kEventClipEnd;
  clipEnd->time = end;
  clipEnd->trackType = clip->trackType;
  clipEnd->trackNumber = clip->trackNumber;
  return clip;
}

namespace {

// Names an event in failure messages. The track number is cast because a stream prints an 8-bit
// integer as a character.
std::string Describe(const TimelineEvent* e) {
  std::ostringstream s;
  s << "'" << e->kind << "' track " << e->trackType << static_cast<int>(e->trackNumber) << " at " << e->time;
  return s.str();
}

}  // namespace

// The first pass walks the time chain and collects heads, ends and clip starts; the second walks
// each track from its head and matches its clips against that collection. The first violation ends
// the check, so later steps can build on what earlier ones established.
testing::AssertionResult CheckEventChains(const TimelineEvent* list) {
  using testing::AssertionFailure;
  if (list == nullptr) return AssertionFailure() << "no list";
  if (list->kind != kEventListHead || list->timePrev != nullptr || list->trackPrev != nullptr)
    return AssertionFailure() << "the list does not start with a list head";
  // Found here through the track chain, the list end must turn out to be the same event that
  // closes the time chain. Its time is the duration that the track ends are compared with.
  const TimelineEvent* listEnd = list->trackNext;
  if (listEnd == nullptr || listEnd->kind != kEventListEnd || listEnd->trackPrev != list || listEnd->trackNext != nullptr)
    return AssertionFailure() << "the list head's track chain is not list head, list end";

  // The time chain, section by section.
  std::vector<const TimelineEvent*> heads;
  std::vector<const TimelineEvent*> ends;
  std::set<const TimelineEvent*> starts;
  // The value never goes down, so an event that belongs to an earlier section is an error once a
  // later section has begun.
  int section = 0;  // 0 heads, 1 clip starts, 2 track ends, 3 list end
  const TimelineEvent* lastStart = nullptr;
  const TimelineEvent* prev = list;
  for (const TimelineEvent* e = list->timeNext; e != nullptr; prev = e, e = e->timeNext) {
    if (e->timePrev != prev) return AssertionFailure() << "time back link broken at " << Describe(e);
    switch (e->kind) {
      case kEventTrackHead:
        if (section != 0) return AssertionFailure() << "track head after other events: " << Describe(e);
        // The current head is not in the vector yet, so the first one must be number 1 and the
        // second number 2.
        if (e->trackNumber != static_cast<int>(heads.size()) + 1)
          return AssertionFailure() << "track heads out of order at " << Describe(e);
        if (e->time != 0) return AssertionFailure() << "track head not at 0: " << Describe(e);
        heads.push_back(e);
        break;
      case kEventClipStart:
        if (section > 1) return AssertionFailure() << "clip start after a track end: " << Describe(e);
        section = 1;
        if (lastStart != nullptr) {
          // Starts that SameTime treats as equal are ordered by track number, even if their exact
          // times run the other way. Only starts further apart have to ascend in time.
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
        // Remembered for the second pass, which looks up each clip start it meets in a track.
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
  // With three tracks the ends must come as 3, 2, 1: for i = 0 the expected number is 3 - 0.
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (ends[i]->trackNumber != static_cast<int>(heads.size() - i))
      return AssertionFailure() << "track ends not in order n..1 at " << Describe(ends[i]);
  }

  // Each track chain.
  std::size_t startsInTracks = 0;
  for (const TimelineEvent* head : heads) {
    const TimelineEvent* p = head;
    const TimelineEvent* lastEnd = nullptr;
    // Each round handles a clip start together with its clip end. e is moved to the clip end at
    // the bottom, and the loop step then goes on to the next start or the track end. The loop has
    // no condition of its own; it ends at the track end or with a failure.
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
      // A start can be linked correctly in its track and still be absent from the time chain,
      // which the link checks alone would not show.
      if (starts.count(e) == 0) return AssertionFailure() << "clip start missing from the time chain: " << Describe(e);
      ++startsInTracks;
      const TimelineEvent* end = e->trackNext;
      if (end == nullptr || end->kind != kEventClipEnd)
        return AssertionFailure() << "clip start not followed by its clip end: " << Describe(e);
      if (end->trackPrev != e) return AssertionFailure() << "track back link broken at " << Describe(end);
      // An event that is in no time chain has neither link set, so both must be null.
      if (end->timeNext != nullptr || end->timePrev != nullptr)
        return AssertionFailure() << "clip end linked in time: " << Describe(end);
      if (end->trackType != head->trackType || end->trackNumber != head->trackNumber)
        return AssertionFailure() << "foreign clip end in track " << static_cast<int>(head->trackNumber);
      if (end->time < e->time) return AssertionFailure() << "clip ends before it starts: " << Describe(e);
      // A clip may begin before the previous one ends by at most kSameTimeMs. Any larger overlap
      // counts as wrong order.
      if (lastEnd != nullptr && e->time < lastEnd->time - kSameTimeMs)
        return AssertionFailure() << "clips out of order in track: " << Describe(e);
      lastEnd = end;
      p = e;
      e = end;
    }
  }
  // Every start found in a track is known to be in the time chain. Equal counts therefore also
  // rule out a start that is linked in time but belongs to no track.
  if (startsInTracks != starts.size())
    return AssertionFailure() << starts.size() << " clip starts in time but " << startsInTracks << " in tracks";
  return testing::AssertionSuccess();
}

namespace {

// Every event of a list in time order, each clip start followed by its clip end.
std::vector<const TimelineEvent*> EventsOf(const TimelineEvent* list) {
  std::vector<const TimelineEvent*> out;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    out.push_back(e);
    // Clip ends have no time links, so they can only be reached through their start.
    if (e->kind == kEventClipStart) {
      if (const TimelineEvent* end = ClipEndOf(e)) out.push_back(end);
    }
  }
  return out;
}

// Two null pointers are equal and a null never equals a non-null one, so memcmp runs only when
// both sides exist.
bool SameBytes(const void* a, const void* b, std::size_t n) {
  return (a == nullptr) == (b == nullptr) && (a == nullptr || std::memcmp(a, b, n) == 0);
}

// A locked block by its size and bytes.
bool SameBlock(const void* a, const void* b) {
  if ((a == nullptr) != (b == nullptr)) return false;
  if (a == nullptr) return true;
  // GlobalSize wants a handle, so the locked pointer is turned back into one first. The sizes are
  // compared before the bytes, which keeps memcmp within both blocks.
  const DWORD n = GlobalSize(GlobalHandle(a));
  return n == GlobalSize(GlobalHandle(b)) && std::memcmp(a, b, n) == 0;
}

// An envelope's points; none stands for the two default points, as copies make them.
std::vector<std::pair<int, int>> EnvelopePoints(const VolumePoint* first) {
  if (first == nullptr) return {{10000, 0}, {10000, 10000}};
  std::vector<std::pair<int, int>> out;
  for (const VolumePoint* v = first; v != nullptr; v = v->next) out.emplace_back(v->level, v->position);
  return out;
}

bool SameEnvelope(const VolumePoint* a, const VolumePoint* b) { return EnvelopePoints(a) == EnvelopePoints(b); }

// Walks both lists in step. The final test holds only if both end together, so a list that merely
// begins like the other is different.
bool SameParams(const FilterParam* a, const FilterParam* b) {
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    // sizeof does not evaluate its operand, so the size of the values in extra can be taken even
    // when extra is null.
    if (std::memcmp(a->shortValues, b->shortValues, sizeof a->shortValues) != 0 ||
        std::memcmp(a->longValues, b->longValues, sizeof a->longValues) != 0 ||
        std::strncmp(a->path1, b->path1, sizeof a->path1) != 0 || std::strncmp(a->path2, b->path2, sizeof a->path2) != 0 ||
        a->fullPath1 != b->fullPath1 || a->fullPath2 != b->fullPath2 ||
        !SameBytes(a->extra != nullptr ? a->extra->values : nullptr, b->extra != nullptr ? b->extra->values : nullptr,
                   sizeof a->extra->values) ||
        !SameBytes(a->pointSet, b->pointSet, sizeof(PointSet))) {
      return false;
    }
  }
  return a == nullptr && b == nullptr;
}

// Two effects match by id, names and parameter records. Keyframes, bitmap lists and plug-in
// records take no part in the comparison.
bool SameFilters(const FilterNode* a, const FilterNode* b) {
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    // strncmp stops at the terminator, so leftover bytes behind a name are no difference, and its
    // bound covers a name that fills the whole array.
    if (a->id != b->id || std::strncmp(a->name, b->name, sizeof a->name) != 0 || a->fullName != b->fullName ||
        !SameParams(a->paramList, b->paramList)) {
      return false;
    }
  }
  return a == nullptr && b == nullptr;
}

bool SameRange(const IntermediateMovieRange* a, const IntermediateMovieRange* b) {
  if ((a == nullptr) != (b == nullptr)) return false;
  // Notes are compared by their text and not by their handles, so separate blocks with the same
  // text are equal.
  return a == nullptr || (a->start == b->start && a->end == b->end &&
                          std::strncmp(a->name, b->name, sizeof a->name) == 0 &&
                          TextBlockString(a->note) == TextBlockString(b->note));
}

// The first field in which two events differ, or nullptr.
const char* EventDifference(const TimelineEvent* a, const TimelineEvent* b) {
  if (a->kind != b->kind || a->trackType != b->trackType || a->trackNumber != b->trackNumber) return "kind or track";
  if (a->time != b->time) return "time";
  if (a->playIn != b->playIn || a->playOut != b->playOut) return "play range";
  // `reverse` is left out: the view sets it with the clip's drawing window.
  if (a->speed != b->speed) return "speed";
  if (a->viewStatus != b->viewStatus || a->renderMark != b->renderMark || a->mediaType != b->mediaType) {
    return "status, mark or media type";
  }
  if (std::memcmp(a->sequenceInfo, b->sequenceInfo, sizeof a->sequenceInfo) != 0 || a->sequenceRate != b->sequenceRate ||
      std::memcmp(a->transitionTracks, b->transitionTracks, sizeof a->transitionTracks) != 0 ||
      a->transitionId != b->transitionId || a->sourceSize != b->sourceSize) {
    return "sequence, transition or size values";
  }
  if (std::strncmp(a->clipName, b->clipName, sizeof a->clipName) != 0) return "name";
  if (a->fileInfo.path != b->fileInfo.path || a->fileInfo.image != b->fileInfo.image) return "file information";
  if (a->waveCacheInfo.path != b->waveCacheInfo.path || a->waveCacheInfo.image != b->waveCacheInfo.image) {
    return "waveform cache information";
  }
  // The sizes are compared first. If they differ, the bytes are not looked at, so one length
  // serves for both headers.
  if (a->mediaHeaderSize != b->mediaHeaderSize || !SameBytes(a->mediaHeader, b->mediaHeader, a->mediaHeaderSize)) {
    return "media header";
  }
  // An event without an envelope equals one with the two default points, so a copy that has filled
  // them in still passes.
  if (!SameEnvelope(a->leftVolume, b->leftVolume) || !SameEnvelope(a->rightVolume, b->rightVolume)) return "envelopes";
  if (!SameFilters(a->filterList, b->filterList)) return "effect list";
  if (TextBlockString(a->description) != TextBlockString(b->description) ||
      TextBlockString(a->extraText) != TextBlockString(b->extraText) || TextBlockString(a->title) != TextBlockString(b->title)) {
    return "texts";
  }
  if (!SameRange(a->movieRange, b->movieRange)) return "intermediate movie";
  if (!SameBlock(a->firstThumbnail, b->firstThumbnail) || !SameBlock(a->lastThumbnail, b->lastThumbnail)) {
    return "pictures";
  }
  return nullptr;
}

// The addresses of everything an event owns.
void OwnedData(const TimelineEvent* e, std::set<const void*>* out) {
  out->insert(e);
  for (const void* p : {static_cast<const void*>(e->mediaHeader), static_cast<const void*>(e->firstThumbnail),
                        static_cast<const void*>(e->lastThumbnail), static_cast<const void*>(e->movieRange)}) {
    if (p != nullptr) out->insert(p);
  }
  // Texts are held as handles. The handle value itself serves as the key, since two events with
  // the same handle use the same block.
  for (const HGLOBAL h : {e->description, e->extraText, e->title}) {
    if (h != 0) out->insert(reinterpret_cast<const void*>(h));
  }
  if (e->movieRange != nullptr && e->movieRange->note != 0) out->insert(reinterpret_cast<const void*>(e->movieRange->note));
  for (const VolumePoint* envelope : {e->leftVolume, e->rightVolume}) {
    for (const VolumePoint* v = envelope; v != nullptr; v = v->next) out->insert(v);
  }
  // Collection stops at the effect nodes and their parameter records. Objects further down, such
  // as plug-in records, which copies of an effect share, are not entered.
  for (const FilterNode* f = e->filterList; f != nullptr; f = f->next) {
    out->insert(f);
    for (const FilterParam* p = f->paramList; p != nullptr; p = p->next) out->insert(p);
  }
}

}  // namespace

// Pairs the events by their position in EventsOf. The counts must agree first, so the same index
// is valid in both vectors.
testing::AssertionResult ExpectSameEventList(const TimelineEvent* a, const TimelineEvent* b) {
  const std::vector<const TimelineEvent*> ea = EventsOf(a);
  const std::vector<const TimelineEvent*> eb = EventsOf(b);
  if (ea.size() != eb.size()) {
    return testing::AssertionFailure() << "the lists hold " << ea.size() << " and " << eb.size() << " events";
  }
  for (std::size_t i = 0; i < ea.size(); ++i) {
    if (const char* field = EventDifference(ea[i], eb[i])) {
      return testing::AssertionFailure() << "event " << i << " (" << Describe(ea[i]) << " / " << Describe(eb[i])
                                         << ") differs in its " << field;
    }
  }
  return testing::AssertionSuccess();
}

// Collects what the events of a own and looks up what each event of b owns. Sharing between two
// events of the same list is not examined, and a list checked against itself fails at its first
// event.
testing::AssertionResult ExpectNoSharedData(const TimelineEvent* a, const TimelineEvent* b) {
  std::set<const void*> owned;
  for (const TimelineEvent* e : EventsOf(a)) OwnedData(e, &owned);
  for (const TimelineEvent* e : EventsOf(b)) {
    // A fresh set for each event lets the message name the one that shares the address.
    std::set<const void*> other;
    OwnedData(e, &other);
    for (const void* p : other) {
      if (owned.count(p) != 0) return testing::AssertionFailure() << Describe(e) << " shares " << p;
    }
  }
  return testing::AssertionSuccess();
}
