#include "platform/win/string_table.h"

#include <cstring>

namespace {
const StringTableEntry* find(UINT id) {
  for (std::size_t i = 0; i < kStringTableSize; ++i) {
    if (kStringTable[i].id == id) return &kStringTable[i];
  }
  return nullptr;
}
}  // namespace

std::string LoadStringText(UINT id) {
  const StringTableEntry* e = find(id);
  return e != nullptr ? std::string(e->text) : std::string();
}

int LoadString(UINT id, char* buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return 0;
  const StringTableEntry* e = find(id);
  if (e == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  const std::size_t len = std::strlen(e->text);
  const std::size_t n = len < static_cast<std::size_t>(bufferSize - 1) ? len : static_cast<std::size_t>(bufferSize - 1);
  std::memcpy(buffer, e->text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool HasString(UINT id) { return find(id) != nullptr; }
