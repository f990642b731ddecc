/*
 * Creates, copies, reads and frees zero-terminated texts in global memory, locking a block only
 * while its bytes are touched. A handle returned here is a new allocation that the caller owns and
 * releases with FreeTextBlock.
 */
#include "model/text_block.h"

#include <cstring>

#include "platform/win/global_memory.h"

HGLOBAL DuplicateTextHandle(HGLOBAL handle) {
  GlobalLockGuard source(handle);
  if (!source) return 0;
  const DWORD size = GlobalSize(handle);
  if (size == 0 || *source.as<const char>() == '\0') return 0;
  const HGLOBAL copy = GlobalAlloc(GHND, size);
  if (copy == 0) return 0;
  {
    GlobalLockGuard target(copy);
    if (!target) {
      GlobalFree(copy);
      return 0;
    }
    std::memcpy(target.get(), source.get(), size);
  }
  return copy;
}

HGLOBAL MakeTextBlock(std::string_view text) {
  if (text.empty()) return 0;
  // GHND zeroes the block, so the extra byte already is the terminator: "abc" takes 4 bytes and 3
  // are copied.
  const HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(text.size() + 1));
  if (block == 0) return 0;
  GlobalLockGuard p(block);
  if (!p) {
    GlobalFree(block);
    return 0;
  }
  std::memcpy(p.get(), text.data(), text.size());
  return block;
}

std::string TextBlockString(HGLOBAL handle) {
  GlobalLockGuard p(handle);
  if (!p) return {};
  const auto* text = p.as<const char>();
  const DWORD size = GlobalSize(handle);
  // Bounded by the block size, so a text without a terminator ends with its block.
  const void* end = std::memchr(text, '\0', size);
  const std::size_t length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : size;
  return std::string(text, length);
}

void FreeTextBlock(HGLOBAL& handle) {
  if (handle != 0) GlobalFree(handle);
  handle = 0;
}
