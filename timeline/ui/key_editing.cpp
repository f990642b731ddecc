// The keys of a timeline view.
#include "timeline/draw/tle_view.h"

void CTLEView::OnKeyDown(UINT, UINT, UINT) {}
