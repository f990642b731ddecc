/*
 * Finds numbered texts, asking a replaceable source first and the linked-in table second. The
 * source is one function-local static that SetStringSource swaps, handing back the old one so that
 * a caller can restore it. The loading and testing functions all go through lookUp, so they agree
 * on which ids exist.
 */
#include "platform/win/string_table.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
StringSource& source() {
  static StringSource s;
  return s;
}

const StringTableEntry* find(UINT id) {
  for (std::size_t i = 0; i < kStringTableSize; ++i) {
    if (kStringTable[i].id == id) return &kStringTable[i];
  }
  return nullptr;
}
// The text of the id from the source or the table; false when neither has it.
bool lookUp(UINT id, std::string* text) {
  // Calling an empty std::function throws, so it is tested first.
  if (source() && source()(id, text)) return true;
  const StringTableEntry* e = find(id);
  if (e == nullptr) return false;
  *text = e->text;
  return true;
}
}  // namespace

StringSource SetStringSource(StringSource s) { return std::exchange(source(), std::move(s)); }

std::string LoadStringText(UINT id) {
  std::string text;
  return lookUp(id, &text) ? text : std::string();
}

int LoadString(UINT id, char* buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return 0;
  std::string text;
  if (!lookUp(id, &text)) {
    buffer[0] = '\0';
    return 0;
  }
  // With a buffer size of 4, "Hello" is cut to "Hel" and 3 is returned.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferSize - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool HasString(UINT id) {
  std::string text;
  return lookUp(id, &text);
}
