// Text blocks: a movable global memory block holding a zero-terminated text (clip descriptions
// and titles, notes, gallery texts). Handle 0 means none.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/win_types.h"

// A copy of a text block: a zero-filled block of the same size with all of its bytes. 0 for a
// handle that names no block, a text whose first character is the zero byte, or when memory runs
// out. The source stays unchanged.
HGLOBAL DuplicateTextHandle(HGLOBAL handle);

// A new text block holding text: a zero-filled block one byte longer than the text. An empty text
// is stored as none (0); 0 also when memory runs out.
HGLOBAL MakeTextBlock(std::string_view text);

// The text of a block, up to its first zero byte or the end of the block; empty for 0 or a block
// that no longer exists.
std::string TextBlockString(HGLOBAL handle);

// Frees a text block and sets the handle to 0.
void FreeTextBlock(HGLOBAL& handle);
