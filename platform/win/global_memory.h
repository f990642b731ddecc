// Movable memory blocks over a handle table. A handle is a small integer; 0 is none. A freed
// handle is never valid again (each slot carries a generation), so a stale handle is detected:
// GlobalLock returns nullptr and GlobalFree returns the handle.
#pragma once

#include <cstddef>

#include "platform/win/win_types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Allocates a block of `bytes` bytes (0 is allowed); 0 when memory runs out.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// The block's address, counting one lock; nullptr for 0 or a stale handle.
void* GlobalLock(HGLOBAL h);
// Drops one lock; TRUE while the block stays locked.
BOOL GlobalUnlock(HGLOBAL h);
// Changes a block's size, keeping its contents (GMEM_ZEROINIT zeroes the growth). The block may
// move: addresses from earlier locks are no longer valid. Returns the handle, or 0 on failure
// (the block is then unchanged). With GMEM_MODIFY only the flags change.
HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags);
// The block's size in bytes; 0 for a bad handle.
DWORD GlobalSize(HGLOBAL h);
// Frees a block; 0 on success, the handle when it was not a live block.
HGLOBAL GlobalFree(HGLOBAL h);
// The lock count in the low byte, as the Windows call reports it; 0 for a bad handle.
UINT GlobalFlags(HGLOBAL h);
// The handle of the block that starts at p, or 0.
HGLOBAL GlobalHandle(const void* p);
// TRUE when h names a live block.
BOOL GlobalIsValid(HGLOBAL h);

// Counts one allocation of memory outside the block table (the small records of the free store)
// as an attempt of the block table, so that the failure injection below reaches it too. FALSE
// when that allocation is to fail.
BOOL CountAllocationAttempt();

// A locked view of a block for the duration of a scope.
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL h) : h_(h), p_(GlobalLock(h)) {}
  ~GlobalLockGuard() {
    if (p_ != nullptr) GlobalUnlock(h_);
  }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
  void* get() const { return p_; }
  template <typename T>
  T* as() const { return static_cast<T*>(p_); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  HGLOBAL h_;
  void* p_;
};

// Test controls of the block table.
namespace memtest {
// The n-th allocation from now on fails (1 = the next one); 0 switches it off.
void FailNthAllocation(unsigned n);
// Every allocation (and growing reallocation) fails while on.
void FailAllAllocations(bool on);
// Switches the failure injection off.
void ResetFailures();
// Live blocks now (allocated and not freed).
std::size_t LiveBlocks();
// Allocations attempted so far (successful or not).
std::size_t AllocationCount();
}  // namespace memtest
