/*
 * Checks the movable memory calls: handles, lock counts, resizing and forced failures. A block is
 * reached by locking its handle, and a freed handle must stay dead. The memtest hooks count live
 * blocks and make allocations fail; their settings are shared by the whole process, so the fixture
 * resets them after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/global_memory.h"

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { memtest::ResetFailures(); }
};

TEST_F(MemoryTest, AllocLockSizeFreeAndStaleHandles) {
  // Counted relative to the start, so blocks left by other tests do not matter.
  const std::size_t before = memtest::LiveBlocks();
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0) << i;
  // The low byte of the flags is the lock count.
  EXPECT_EQ(GlobalFlags(h) & 0xFF, 1u);
  // False here means that the count reached zero, not that the call failed.
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h)) << "unlocking an unlocked block";
  EXPECT_EQ(memtest::LiveBlocks(), before + 1);

  // GlobalFree returns 0 on success and the handle itself on failure, as the stale handle below
  // shows.
  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(memtest::LiveBlocks(), before);
  // The freed handle is stale, even after its slot is reused.
  HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_NE(again, h);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_FALSE(GlobalIsValid(h));
  EXPECT_EQ(GlobalFree(again), 0u);

  EXPECT_EQ(GlobalLock(0), nullptr);
  EXPECT_EQ(GlobalFree(0), 0u) << "freeing none returns 0 as there is nothing to fail";
}

TEST_F(MemoryTest, ReAllocKeepsContentsAndZeroesGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  // Growing keeps the handle, but the bytes may move, so the block is unlocked first and locked
  // again for a new pointer. Bytes 4 to 9 are the growth that must read as zero.
  ASSERT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 10u);
  auto* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(p[i], 0);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 2, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), 2u);
  EXPECT_EQ(GlobalReAlloc(0, 10, GMEM_MOVEABLE), 0u);
  GlobalFree(h);
}

TEST_F(MemoryTest, FailureInjection) {
  // Counting starts at this call: a is the first allocation, b the second.
  memtest::FailNthAllocation(2);
  HGLOBAL a = GlobalAlloc(GHND, 1);
  HGLOBAL b = GlobalAlloc(GHND, 1);
  HGLOBAL c = GlobalAlloc(GHND, 1);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(b, 0u) << "the second allocation fails";
  EXPECT_NE(c, 0u) << "only the second";
  memtest::FailAllAllocations(true);
  EXPECT_EQ(GlobalAlloc(GHND, 1), 0u);
  EXPECT_EQ(GlobalReAlloc(a, 100, GMEM_MOVEABLE), 0u) << "growing fails too";
  EXPECT_EQ(GlobalSize(a), 1u) << "a failed reallocation leaves the block";
  // The block still exists at size 0 and keeps its handle, so it is freed below like the others.
  EXPECT_EQ(GlobalReAlloc(a, 0, GMEM_MOVEABLE), a) << "shrinking needs no memory";
  memtest::ResetFailures();
  EXPECT_NE(GlobalAlloc(GHND, 1), 0u);
  GlobalFree(a);
  GlobalFree(c);
}

TEST_F(MemoryTest, HandleOfAddressAndLockGuard) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  {
    GlobalLockGuard g(h);
    ASSERT_TRUE(g);
    // The address leads back to its handle while the guard holds the lock; leaving the scope
    // brings the count from 1 to 0.
    EXPECT_EQ(GlobalHandle(g.get()), h);
    EXPECT_EQ(GlobalFlags(h) & 0xFF, 1u);
  }
  EXPECT_EQ(GlobalFlags(h) & 0xFF, 0u);
  GlobalFree(h);
  // A guard on a freed handle gets no address and tests false.
  GlobalLockGuard stale(h);
  EXPECT_FALSE(stale);
}

}  // namespace
