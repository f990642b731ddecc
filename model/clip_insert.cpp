#include <cstring>
#include <new>

#include "model/model_alloc.h"
#include "model/clip_moves.h"
#include "model/clip_operations.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/time_code.h"

namespace {

// Frees an event that was never fully made, leaving the intermediate-movie range to the caller.
void DiscardEvent(TimelineEvent* event) {
  event->movieRange = nullptr;
  FreeEvent(event);
}

}  // namespace

int BuildClipEvents(TimelineEvent* list, char kind, std::int32_t time, char trackType, int trackNumber,
                    std::int32_t playIn, std::int32_t playOut, std::int16_t mediaType, std::int16_t speed,
                    std::int16_t reverse, const char* clipName, const ClipFileInfo& fileInfo, const void* header,
                    std::uint32_t headerSize, const VolumePoint* leftVolume, const VolumePoint* rightVolume,
                    const FilterNode* filters, IntermediateMovieRange* movieRange, TimelineEvent** out) {
  // A clip of a track the list does not have (a damaged file) would land in the list head's chain.
  if (!HasTrack(list, trackType, trackNumber)) return 0;
  // The clip is made whole apart from the chains and linked last, so that a failure leaves the
  // list as it was.
  TimelineEvent* clip = nullptr;
  if (!NewEvent(nullptr, nullptr, &clip)) return 0;
  clip->kind = kind;
  clip->time = time;
  clip->trackType = trackType;
  clip->trackNumber = static_cast<std::int8_t>(trackNumber);
  clip->playIn = playIn;
  clip->playOut = playOut;
  clip->mediaType = mediaType;
  clip->speed = speed;
  clip->reverse = reverse;
  if (clipName != nullptr) {
    // Up to 20 characters; a name of 20 fills the field without a terminator.
    const std::size_t n = strnlen(clipName, sizeof clip->clipName);
    std::memcpy(clip->clipName, clipName, n);
  }
  clip->fileInfo = fileInfo;

  clip->leftVolume = CopyEnvelope(leftVolume);
  clip->rightVolume = CopyEnvelope(rightVolume);
  if (clip->leftVolume == nullptr || clip->rightVolume == nullptr) {
    DiscardEvent(clip);
    return 0;
  }
  clip->movieRange = movieRange;
  if (filters != nullptr) {
    clip->filterList = ModelNew<FilterNode>();
    if (clip->filterList == nullptr) {
      DiscardEvent(clip);
      return 0;
    }
    CopyFilterList(clip->filterList, filters);
  }
  if (trackType != kTrackTransition && movieRange == nullptr) {
    // A header travels with its own size: the block is copied exactly as long as it is.
    const bool headerMade = header != nullptr && headerSize > 0 ? SetMediaHeader(clip, header, headerSize) != 0
                                                                : LoadMediaHeader(clip) >= 0;
    if (!headerMade) {
      DiscardEvent(clip);
      return 0;
    }
  }
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timePrev = nullptr;
  FindTrackInsertPos(list, time, trackType, trackNumber, &trackPrev);
  FindTimeInsertPos(list, time, trackType, trackNumber, &timePrev);
  LinkEvent(timePrev, trackPrev, clip);
  *out = clip;
  return 1;
}

int InsertClip(TimelineEvent* list, std::int32_t start, char trackType, int trackNumber, std::int32_t playIn,
               std::int32_t playOut, std::int16_t mediaType, std::int16_t speed, std::int16_t reverse,
               const char* clipName, ClipFileInfo fileInfo, const void* header, std::uint32_t headerSize,
               std::int32_t end, const VolumePoint* leftVolume, const VolumePoint* rightVolume,
               const FilterNode* filters, IntermediateMovieRange* movieRange, TimelineEvent** out) {
  const std::int16_t fps = list->viewStatus;
  const std::int32_t snappedStart = SnapMsToFrame(start, fps);
  const std::int32_t snappedEnd = SnapMsToFrame(end, fps);
  TimelineEvent* clip = nullptr;
  if (!BuildClipEvents(list, kEventClipStart, snappedStart, trackType, trackNumber, playIn, playOut, mediaType,
                       speed, reverse, clipName, fileInfo, header, headerSize, leftVolume, rightVolume, filters,
                       movieRange, &clip)) {
    return 0;
  }
  TimelineEvent* clipEnd = nullptr;
  if (!NewTrackEvent(clip, &clipEnd)) {
    DiscardEvent(clip);
    return 0;
  }
  clipEnd->kind = kEventClipEnd;
  clipEnd->time = snappedEnd;
  clipEnd->trackType = trackType;
  clipEnd->trackNumber = static_cast<std::int8_t>(trackNumber);
  *out = clip;
  return 1;
}
