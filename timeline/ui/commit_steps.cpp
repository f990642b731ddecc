/*
 * Finishes an edit for the timeline's commits: transition clips are counted before the refit so
 * that losses can be reported, and a changed area is painted here before other views get it.
 */
#include "timeline/ui/commit_steps.h"

#include "timeline/draw/selection_entries.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"

bool RevalidateWithWarning(CTLEView* view) {
  const int before = CountTransitionClips(view->GetDocument());
  if (RevalidateTransitions(view) != 1) {
    AbortEdit(view);
    return false;
  }
  WarnIfTransitionsDeleted(view, before);
  return true;
}

void RepaintBothViews(CTLEView* view, RECT rect) {
  view->InvalidateRect(&rect, TRUE);
  view->UpdateWindow();
  UpdateViewsRect(view, rect);
}
