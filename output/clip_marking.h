// The marks a compile reads from every clip start of the timeline: 2 the clip's frames may be
// copied from its source file as they are, 1 the clip is rendered, 0 not a candidate. The output
// commands set them before every compile.
#pragma once

#include "platform/win/win_types.h"

class CTLEView;
class CTestDoc;

// Marks against the preview settings block and the document's preview range (usePreview 1), or
// the make-movie block and the Play In to Play Out range (0). The view's document is found
// through the application's documentOfView hook; without one nothing is marked.
void MarkClipsForRender(WORD usePreview, CTLEView* view);
void MarkClipsForRender(WORD usePreview, CTestDoc& doc);
