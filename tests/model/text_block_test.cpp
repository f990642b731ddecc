/*
 * Checks the helpers that keep strings in global memory blocks, where a zero handle stands for "no
 * text". Blocks are built with exact bytes, passed through copying, reading and freeing, and the
 * live block count shows whether a failed copy leaks.
 */
#include "model/text_block.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/global_memory.h"

namespace {

// Copies exactly size bytes and adds no terminator, so callers can build damaged blocks. The
// caller owns the handle.
HGLOBAL blockWith(const char* bytes, DWORD size) {
  const HGLOBAL h = GlobalAlloc(GHND, size);
  GlobalLockGuard p(h);
  std::memcpy(p.get(), bytes, size);
  return h;
}

}  // namespace

TEST(DuplicateTextHandle, CopiesEveryByteOfTheBlock) {
  // The block is larger than its text; the copy keeps the same size and all bytes.
  const char bytes[8] = {'t', 'i', 't', 'l', 'e', '\0', 'x', 'y'};
  HGLOBAL source = blockWith(bytes, sizeof bytes);
  HGLOBAL copy = DuplicateTextHandle(source);
  ASSERT_NE(copy, 0u);
  ASSERT_NE(copy, source);
  EXPECT_EQ(GlobalSize(copy), sizeof bytes);
  {
    GlobalLockGuard p(copy);
    EXPECT_EQ(std::memcmp(p.get(), bytes, sizeof bytes), 0);
  }
  EXPECT_EQ(TextBlockString(source), "title");
  EXPECT_EQ(TextBlockString(copy), "title");
  FreeTextBlock(source);
  FreeTextBlock(copy);
  // FreeTextBlock takes the handle by reference and zeroes it.
  EXPECT_EQ(source, 0u);
}

TEST(DuplicateTextHandle, GivesNoneForEmptyMissingOrUnallocatable) {
  const std::size_t live = memtest::LiveBlocks();
  EXPECT_EQ(DuplicateTextHandle(0), 0u);

  // A leading zero byte makes the text empty, whatever follows it.
  HGLOBAL empty = blockWith("\0abc", 4);
  EXPECT_EQ(DuplicateTextHandle(empty), 0u);

  HGLOBAL freed = blockWith("gone", 5);
  GlobalFree(freed);
  EXPECT_EQ(DuplicateTextHandle(freed), 0u);

  HGLOBAL text = blockWith("note", 5);
  // Makes the next allocation fail; the source must survive the failed copy.
  memtest::FailNthAllocation(1);
  EXPECT_EQ(DuplicateTextHandle(text), 0u);
  memtest::ResetFailures();
  EXPECT_EQ(TextBlockString(text), "note");

  FreeTextBlock(empty);
  FreeTextBlock(text);
  EXPECT_EQ(memtest::LiveBlocks(), live);
}

TEST(MakeTextBlock, StoresTextOneByteLongerAndEmptyAsNone) {
  EXPECT_EQ(MakeTextBlock(""), 0u);
  HGLOBAL h = MakeTextBlock("Mark 12");
  ASSERT_NE(h, 0u);
  // Seven characters plus the terminator.
  EXPECT_EQ(GlobalSize(h), 8u);
  EXPECT_EQ(TextBlockString(h), "Mark 12");
  FreeTextBlock(h);

  // A block without a zero byte reads to its end.
  HGLOBAL unterminated = blockWith("abc", 3);
  EXPECT_EQ(TextBlockString(unterminated), "abc");
  FreeTextBlock(unterminated);
  EXPECT_EQ(TextBlockString(0), "");

  memtest::FailNthAllocation(1);
  EXPECT_EQ(MakeTextBlock("x"), 0u);
  memtest::ResetFailures();
}
