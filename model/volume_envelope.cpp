/*
 * Builds, copies, edits and frees volume envelopes, singly linked lists of points that each hold a
 * level and a position. A default envelope has two points, and editing leaves the last point last,
 * so a list with both ends keeps them. The two editing functions work on the clip's leftVolume
 * list only.
 */
#include "model/model_alloc.h"

#include "model/clip_operations.h"

VolumePoint* NewDefaultEnvelope() {
  auto* first = ModelNew<VolumePoint>(kVolumeSourceLevel, std::int16_t{0}, nullptr);
  if (first == nullptr) return nullptr;
  first->next = ModelNew<VolumePoint>(kVolumeSourceLevel, kVolumeClipEnd, nullptr);
  if (first->next == nullptr) {
    delete first;
    return nullptr;
  }
  return first;
}

// A null source yields the default envelope, so nullptr here means that an allocation failed.
VolumePoint* CopyEnvelope(const VolumePoint* source) {
  if (source == nullptr) return NewDefaultEnvelope();
  VolumePoint* first = nullptr;
  VolumePoint** tail = &first;
  for (const VolumePoint* p = source; p != nullptr; p = p->next) {
    *tail = ModelNew<VolumePoint>(p->level, p->position, nullptr);
    if (*tail == nullptr) {
      // The partial copy already ends in a null link, so it can be freed as a normal list.
      FreeEnvelope(&first);
      return nullptr;
    }
    tail = &(*tail)->next;
  }
  return first;
}

void FreeEnvelope(VolumePoint** first) {
  for (VolumePoint* p = *first; p != nullptr;) {
    VolumePoint* next = p->next;
    delete p;
    p = next;
  }
  *first = nullptr;
}

int InsertVolumePoint(TimelineEvent* clipStart, std::int16_t level, std::int16_t position, VolumePoint** out) {
  *out = nullptr;
  VolumePoint* first = clipStart->leftVolume;
  if (first == nullptr) return 0;
  auto* point = ModelNew<VolumePoint>(level, position, nullptr);
  if (point == nullptr) return 0;
  // The last point always stays last: a position at or past it goes just before it.
  VolumePoint* before = first;
  // With points at 0, 50 and 100, a new 50 passes the existing 50 and lands before 100; a new 120
  // lands there too. The first point is never compared, so a lower position still goes after it.
  while (before->next != nullptr && before->next->next != nullptr && before->next->position <= position) {
    before = before->next;
  }
  if (before->next == nullptr) {
    // An envelope of one point: the new one goes in front of it.
    point->next = first;
    clipStart->leftVolume = point;
  } else {
    point->next = before->next;
    before->next = point;
  }
  *out = point;
  return 1;
}

void DeleteVolumePoint(TimelineEvent* clipStart, VolumePoint* point) {
  VolumePoint* first = clipStart->leftVolume;
  if (first == nullptr || point == nullptr) return;
  // End points stay in the list with their position and only get the default level back, so the
  // caller's pointer remains valid; an inner point is deleted.
  if (point == first || point->next == nullptr) {
    point->level = kVolumeSourceLevel;
    return;
  }
  for (VolumePoint* p = first; p->next != nullptr; p = p->next) {
    if (p->next == point) {
      p->next = point->next;
      delete point;
      return;
    }
  }
}
