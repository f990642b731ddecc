// Steps the release's commits share.
#pragma once

#include "platform/win/win_types.h"

class CTLEView;

// Refits the transitions after an edit. When the refit fails the edit is abandoned (AbortEdit)
// and false comes back; otherwise 61285 follows when transitions were deleted and the document
// asks for the warning.
bool RevalidateWithWarning(CTLEView* view);
// Invalidated, painted at once, and passed to the document's other view.
void RepaintBothViews(CTLEView* view, RECT rect);
