// Marks painted on a clip's body: "Sync" while a split clip's two parts are in step, and the
// numbered clip index marks of its source.
#pragma once

class CDC;
class CTLEView;
struct TimelineEvent;

// "Sync" in red at the body's bottom right when the clip's split partner shows the same source
// moment.
void DrawSyncMarks(CTLEView* view, int left, int top, int right, int bottom, TimelineEvent* clip, CDC* dc);
// A yellow triangle and the number of each clip index mark that lies in the played part, kept
// 4 pixels inside the body.
void DrawClipIndexMarks(CTLEView* view, TimelineEvent* clip, int left, int top, int right, int bottom, CDC* dc);
