// The numbered texts of the program (resources/strings), looked up by id.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/win/win_types.h"

// The program's name.
constexpr UINT kProgramNameStringId = 57344;

// A source asked before the program's own texts (a module that the program makes its resource
// source): true and the text when it has the id.
using StringSource = std::function<bool(UINT id, std::string* text)>;
// Installs a source (an empty function removes it); returns the one installed before.
StringSource SetStringSource(StringSource source);

// The text of an id (the installed source first, then the program's own), or empty when there is
// none.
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
