/*
 * Makes an independent duplicate of a clip: a start event with its own header, envelopes, filters,
 * pictures and texts, and a matching end event. Plain fields are copied first, then the owned data
 * piece by piece, with `complete` recording whether the required pieces succeeded. One check near
 * the end frees the whole copy on failure, so `*out` is written only when both events exist. A
 * current timeline view is required, because the bitmaps are duplicated through it.
 */
#include <cstring>
#include <new>

#include "model/model_alloc.h"
#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/text_block.h"
#include "model/view_services.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"

namespace {

// A miniature block (bitmap header and rows) copied into a new locked block of the same size.
void* DuplicateLockedBlock(const void* source) {
  if (source == nullptr) return nullptr;
  const HGLOBAL from = GlobalHandle(source);
  const DWORD size = GlobalSize(from);
  // GlobalSize gives 0 on failure, which also covers a pointer that belongs to no global block.
  if (size == 0) return nullptr;
  const HGLOBAL to = GlobalAlloc(GHND, size);
  if (to == 0) return nullptr;
  void* copy = GlobalLock(to);
  if (copy == nullptr) {
    GlobalFree(to);
    return nullptr;
  }
  std::memcpy(copy, source, size);
  // The new block stays locked, since the event keeps this pointer and not the handle;
  // GlobalHandle finds the handle again.
  return copy;
}

// A text block copied; false when a text with content could not be copied.
bool CopyText(HGLOBAL source, HGLOBAL* copy) {
  *copy = DuplicateTextHandle(source);
  // A zero handle counts as failure only if the source has text; an empty text may legitimately
  // yield none.
  return *copy != 0 || TextBlockString(source).empty();
}

std::shared_ptr<CBitmap> CopyPicture(CTLEView* view, const std::shared_ptr<CBitmap>& bitmap) {
  return bitmap != nullptr ? DuplicateBitmap(view, bitmap) : nullptr;
}

}  // namespace

int CopyClipEvent(const TimelineEvent* source, TimelineEvent** out) {
  CTLEView* view = App().currentTimelineView;
  if (view == nullptr) {
    AfxMessageBox("wrong in tle_copy_tle_list");
    return 0;
  }
  TimelineEvent* copy = nullptr;
  if (!NewEvent(nullptr, nullptr, &copy)) return 0;
  copy->kind = source->kind;
  copy->time = source->time;
  copy->trackType = source->trackType;
  copy->trackNumber = source->trackNumber;
  copy->playIn = source->playIn;
  copy->playOut = source->playOut;
  copy->mediaType = source->mediaType;
  copy->speed = source->speed;
  copy->reverse = source->reverse;
  std::memcpy(copy->clipName, source->clipName, sizeof copy->clipName);
  std::memcpy(copy->sequenceInfo, source->sequenceInfo, sizeof copy->sequenceInfo);
  std::memcpy(copy->transitionTracks, source->transitionTracks, sizeof copy->transitionTracks);
  copy->sourceSize = source->sourceSize;
  copy->sequenceRate = source->sequenceRate;
  copy->fileInfo = source->fileInfo;
  copy->waveCacheInfo = source->waveCacheInfo;
  copy->renderMark = source->renderMark;
  copy->transitionId = source->transitionId;
  copy->viewRect = source->viewRect;

  // The header is copied with the size it was made with, whatever the file's extension says.
  bool complete = true;
  // Transitions and clips with a movieRange skip the header, and `complete` stays true for them.
  if (source->trackType != kTrackTransition && source->movieRange == nullptr) {
    complete = SetMediaHeader(copy, source->mediaHeader, source->mediaHeaderSize) != 0;
  }
  copy->leftVolume = CopyEnvelope(source->leftVolume);
  copy->rightVolume = CopyEnvelope(source->rightVolume);
  complete = complete && copy->leftVolume != nullptr && copy->rightVolume != nullptr;
  if (complete && source->filterList != nullptr) {
    // CopyFilterList fills a node that already exists, so the first one is made here.
    copy->filterList = ModelNew<FilterNode>();
    complete = copy->filterList != nullptr;
    if (complete) CopyFilterList(copy->filterList, source->filterList);
  }

  const char type = source->trackType;
  // Pictures do not affect `complete`: a bitmap that comes back null leaves the copy without it,
  // but still valid.
  if (type == kTrackVideo) copy->filmStrip = CopyPicture(view, source->filmStrip);
  if (type == kTrackVideo || type == kTrackAudio) {
    copy->leftWave = CopyPicture(view, source->leftWave);
    copy->rightWave = CopyPicture(view, source->rightWave);
  }
  if (type == kTrackVideo || type == kTrackTransition) copy->iconBitmap = CopyPicture(view, source->iconBitmap);

  copy->firstThumbnail = DuplicateLockedBlock(source->firstThumbnail);
  copy->lastThumbnail = DuplicateLockedBlock(source->lastThumbnail);
  complete = complete && (source->firstThumbnail == nullptr || copy->firstThumbnail != nullptr) &&
             (source->lastThumbnail == nullptr || copy->lastThumbnail != nullptr);
  // CopyText stands left of && so that it runs even after an earlier failure, setting each text
  // handle before FreeEvent may run.
  complete = CopyText(source->description, &copy->description) && complete;
  complete = CopyText(source->extraText, &copy->extraText) && complete;
  complete = CopyText(source->title, &copy->title) && complete;

  TimelineEvent* end = nullptr;
  if (!complete || !NewTrackEvent(copy, &end)) {
    FreeEvent(copy);
    return 0;
  }
  const TimelineEvent* sourceEnd = ClipEndOf(source);
  end->kind = kEventClipEnd;
  // A source without an end event gives the copy an end at its own start time, hence a length of
  // zero.
  end->time = sourceEnd != nullptr ? sourceEnd->time : source->time;
  end->trackType = source->trackType;
  end->trackNumber = source->trackNumber;
  *out = copy;
  return 1;
}
