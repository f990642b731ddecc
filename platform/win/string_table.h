// The numbered texts of the program (resources/strings), looked up by id.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win/win_types.h"

// The program's name.
constexpr UINT kProgramNameStringId = 57344;

// The text of an id, or empty when there is none.
std::string LoadStringText(UINT id);
// Copies the text into a buffer of the given size; the length copied, 0 when there is no such id.
int LoadString(UINT id, char* buffer, int bufferSize);
bool HasString(UINT id);

struct StringTableEntry {
  UINT id;
  const char* text;
};
// The program's texts; defined by the resources library.
extern const StringTableEntry kStringTable[];
extern const std::size_t kStringTableSize;
