// The timeline view's View commands: the twelve time scales, the two scale buttons, the track
// heights (menu and F2/F3), Refresh Window and the zoom tool.
#pragma once

#include "platform/win/win_types.h"

class CTLEView;
class CTestDoc;

constexpr UINT ID_TRACK_LARGE = 32913;
constexpr UINT ID_TRACK_MEDIUM = 32912;
constexpr UINT ID_TRACK_SMALL = 32911;
constexpr UINT ID_TRACK_TALLER = 32923;   // F2
constexpr UINT ID_TRACK_SHORTER = 32924;  // F3
constexpr UINT ID_VIEW_REFRESH = 32991;
constexpr UINT ID_ZOOM_TOOL = 33089;
constexpr UINT ID_SCALE_FINER = 2010;
constexpr UINT ID_SCALE_COARSER = 2020;

// The menu command of each time scale, by index 0 to 11.
extern const UINT kTimeScaleCommands[12];

void MapViewCommands(CTLEView* view);
// The other view of the document takes this view's first visible track and vertical scroll
// values, with the vertical scroll range 0 .. total.
void ShareVerticalScroll(CTLEView& view, int total);
// Whether the command may run now, and whether its menu item is checked.
bool ViewCommandEnabled(UINT id, const CTestDoc& doc);
bool ViewCommandChecked(UINT id, const CTestDoc& doc);
void RunViewCommand(UINT id, CTLEView& view);
