// The replay of a display-only preview: the compiled play list shown in the dialog's preview area
// at five frames a second, in a loop until ESC. Entries name the temporary movie of the composed
// frames or a source clip (an AVI file or an FLI/FLC animation) whose frames play unchanged.
#pragma once

#include "output/normal_compile.h"

// 1 after ESC; -1 after its message when an entry's file or frame cannot be had.
int RunDisplayOnlyReplay(NormalCompile& compile);
