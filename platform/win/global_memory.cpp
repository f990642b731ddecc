/*
 * Hands out heap blocks through integer handles that combine a slot number with that slot's
 * generation. The handle calls look the slot up in one shared table, under its mutex, and freeing
 * a block moves the generation on so that the old handle fails the lookup. A caller allocates,
 * locks the handle to get an address, and later frees it; the address lasts until the block is
 * resized or freed, whatever the lock count. Allocations and growing resizes first pass a failure
 * counter that tests can arm.
 */
#include "platform/win/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Handle layout: slot index + 1 in the low 20 bits, the slot's generation above.
constexpr HGLOBAL kIndexBits = 20;
constexpr HGLOBAL kIndexMask = (1u << kIndexBits) - 1;
constexpr HGLOBAL kGenerationMask = (1u << (32 - kIndexBits)) - 1;
// One below the mask: the largest index + 1 is then 0xFFFFE, which still fits the low 20 bits.
constexpr std::size_t kMaxSlots = kIndexMask - 1;

struct Slot {
  unsigned char* data = nullptr;
  DWORD size = 0;
  UINT flags = 0;
  UINT locks = 0;
  HGLOBAL generation = 1;
  bool live = false;
};

struct Table {
  std::mutex mutex;
  std::vector<Slot> slots;
  std::vector<std::size_t> freeSlots;
  std::size_t live = 0;
  std::size_t attempts = 0;
  unsigned failAt = 0;  // attempts countdown; 0 off
  bool failAll = false;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: blocks may be freed during static teardown
  return *t;
}

// True when this attempt is to fail (called with the mutex held).
bool injectedFailure(Table& t) {
  ++t.attempts;
  if (t.failAll) return true;
  // With failAt at 3, two attempts pass, the third fails and the countdown is then off. While
  // failAll is set the countdown stands still.
  if (t.failAt > 0) {
    if (--t.failAt == 0) return true;
  }
  return false;
}

// Call with the mutex held and drop the pointer before releasing it: a later GlobalAlloc may grow
// the vector and move its slots.
Slot* find(Table& t, HGLOBAL h) {
  if (h == 0) return nullptr;
  const std::size_t index = (h & kIndexMask);
  if (index == 0 || index > t.slots.size()) return nullptr;
  Slot& s = t.slots[index - 1];
  if (!s.live || s.generation != (h >> kIndexBits)) return nullptr;
  return &s;
}

unsigned char* allocBytes(DWORD bytes, bool zero) {
  // One spare byte so that a zero-sized block still has a distinct address.
  void* p = zero ? std::calloc(static_cast<std::size_t>(bytes) + 1, 1) : std::malloc(static_cast<std::size_t>(bytes) + 1);
  return static_cast<unsigned char*>(p);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (injectedFailure(t)) return 0;
  std::size_t index;
  if (!t.freeSlots.empty()) {
    index = t.freeSlots.back();
  } else {
    if (t.slots.size() >= kMaxSlots) return 0;
    index = t.slots.size();
  }
  // The free slot is popped only once the memory is obtained, so a failed allocation leaves the
  // free list as it was.
  unsigned char* data = allocBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (data == nullptr) return 0;
  if (index == t.slots.size()) {
    t.slots.emplace_back();
  } else {
    t.freeSlots.pop_back();
  }
  Slot& s = t.slots[index];
  s.data = data;
  s.size = bytes;
  s.flags = flags;
  s.locks = 0;
  s.live = true;
  ++t.live;
  // The first block in slot 0 gets 0x100001; after a free, the next block in that slot gets
  // 0x200001.
  return static_cast<HGLOBAL>(index + 1) | (s.generation << kIndexBits);
}

void* GlobalLock(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = find(t, h);
  if (s == nullptr) return nullptr;
  ++s->locks;
  return s->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = find(t, h);
  if (s == nullptr || s->locks == 0) return FALSE;
  --s->locks;
  // FALSE here means the last lock was dropped; the same value above means there was nothing to
  // unlock.
  return s->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = find(t, h);
  if (s == nullptr) return 0;
  if (flags & GMEM_MODIFY) {
    s->flags = (s->flags & ~(GMEM_MOVEABLE | GMEM_DISCARDABLE)) | (flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE));
    return h;
  }
  // Shrinking is not counted as an attempt, but it still needs a new block and can fail for lack
  // of memory.
  if (bytes > s->size && injectedFailure(t)) return 0;
  // Always move the block, so that an address kept across a reallocation shows up as a fault.
  unsigned char* data = allocBytes(bytes, false);
  if (data == nullptr) return 0;
  const DWORD keep = bytes < s->size ? bytes : s->size;
  if (keep > 0) std::memcpy(data, s->data, keep);
  if (bytes > keep) {
    if (flags & GMEM_ZEROINIT) {
      std::memset(data + keep, 0, bytes - keep);
    } else {
      std::memset(data + keep, 0xCD, bytes - keep);
    }
  }
  data[bytes] = 0;
  // The old block goes only after the copy, so the failure returns above leave it intact.
  std::free(s->data);
  s->data = data;
  s->size = bytes;
  return h;
}

DWORD GlobalSize(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = find(t, h);
  return s == nullptr ? 0 : s->size;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = find(t, h);
  if (s == nullptr) return h;
  std::free(s->data);
  s->data = nullptr;
  s->size = 0;
  s->locks = 0;
  s->live = false;
  // Generations run from 1 to 4095; the mask turns 4096 into 0, which is replaced by 1.
  s->generation = (s->generation + 1) & kGenerationMask;
  if (s->generation == 0) s->generation = 1;
  t.freeSlots.push_back(static_cast<std::size_t>((h & kIndexMask) - 1));
  --t.live;
  return 0;
}

UINT GlobalFlags(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = find(t, h);
  if (s == nullptr) return 0;
  // Two locks on a discardable block give 0x102.
  return (s->locks & 0xFFu) | (s->flags & GMEM_DISCARDABLE);
}

// Scans the slots one by one; an address past the start of a block does not match.
HGLOBAL GlobalHandle(const void* p) {
  if (p == nullptr) return 0;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (std::size_t i = 0; i < t.slots.size(); ++i) {
    const Slot& s = t.slots[i];
    if (s.live && s.data == p) return static_cast<HGLOBAL>(i + 1) | (s.generation << kIndexBits);
  }
  return 0;
}

BOOL CountAllocationAttempt() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return injectedFailure(t) ? FALSE : TRUE;
}

BOOL GlobalIsValid(HGLOBAL h) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return find(t, h) != nullptr ? TRUE : FALSE;
}

namespace memtest {

void FailNthAllocation(unsigned n) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.failAt = n;
}

void FailAllAllocations(bool on) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.failAll = on;
}

// Leaves the running total of AllocationCount alone.
void ResetFailures() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.failAt = 0;
  t.failAll = false;
}

std::size_t LiveBlocks() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.live;
}

std::size_t AllocationCount() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.attempts;
}

}  // namespace memtest
