// The model's small records from the free store. Each allocation counts as an attempt of the
// memory layer, so its failure injection reaches these records as well as the movable blocks.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/win/global_memory.h"

// A new T{args...}, or nullptr when memory runs out.
template <typename T, typename... Args>
T* ModelNew(Args&&... args) {
  if (!CountAllocationAttempt()) return nullptr;
  return new (std::nothrow) T{std::forward<Args>(args)...};
}

// A zero-filled block of `bytes` bytes (released with ModelFree), or nullptr.
inline void* ModelCalloc(std::size_t bytes) {
  if (!CountAllocationAttempt()) return nullptr;
  return std::calloc(bytes, 1);
}

inline void ModelFree(void* p) { std::free(p); }
