// Where things lie on a timeline view. Three x formulas turn a time into a view x and they are
// kept apart on purpose: CTestDoc::TimeToX (every mark that stands for an instant, rounded to the
// nearest pixel or tick), ClipEdgeX (the ends of a clip's drawing window, truncated on the
// second scales) and VisibleX (the clip painter's visibility test, whole frames on the frame
// scales). All use exact integer arithmetic with 64-bit products.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_defs.h"
#include "platform/maker/media_headers.h"

class CDC;
class CTestDoc;
class CTLEView;
struct TimelineEvent;

// The fixed layout: the left end of the track area (margin + header column) and the top of the
// track area before the vertical offset (margin + three bars + ruler).
int TrackAreaLeft(const CTestDoc* doc);
int TrackAreaTop(const CTestDoc* doc);
// The row height of the current track size.
int RowHeight(const CTestDoc* doc);

// A clip edge: 70 + trunc(time * unit width / L) - offset on scales 3 to 11, TimeToX's frame
// formula on the frame scales.
std::int32_t ClipEdgeX(const CTestDoc* doc, std::int32_t time);
// The painter's visibility x: truncated on scales 3 to 11; on the frame scales
// 70 + (unit width * whole frames) / frames per unit - offset.
std::int32_t VisibleX(const CTestDoc* doc, std::int32_t time);
// The ruler: unit i at 70 + i * unit width - offset, its minor tick j (1 .. ticks - 1) that x
// plus (unit width / ticks) * j.
std::int32_t RulerUnitX(const CTestDoc* doc, std::int32_t unit);
std::int32_t RulerTickX(const CTestDoc* doc, std::int32_t unit, int tick);
// The time the ruler writes under unit i: trunc(i * L).
std::int32_t RulerUnitTime(const CTestDoc* doc, std::int32_t unit);

// The rectangle of the clip's main row on the view: x from the clip's stored rectangle, the top
// from its track's row with the view's vertical offset applied, bottom = top + row height + 1.
SmallRect GetClipRect(const TimelineEvent* clip, const CTLEView* view);
// The summed height of all track rows and sub-rows.
int GetTracksHeight(const CTLEView* view);
// The track at y, where y is measured from the track area's top before the vertical offset
// (the caller passes the view y minus margin, bars and ruler); the offset is applied here.
// A point on a boundary between two tracks belongs to neither. 1 with the kind letter and the
// number, else 0.
int TrackAtY(const CTLEView* view, int y, char* kind, int* number);
// The track head whose header row (margin to the timeline's right end or the client's right,
// over its main row and sub-rows) contains the point; the FX track never answers.
TimelineEvent* TrackHeaderAt(const CTLEView* view, POINT point);
// The view's client rectangle with its left and top at the document's margin.
void GetTimelineRect(const CTLEView* view, RECT* rect);

// The clip's drawing window (see the model's view services): its rectangle without the vertical
// offset, stored in the clip with the whole-in-window flag; a selected clip's entry gets the
// rectangle extended over the track's sub-rows.
SmallRect ComputeClipRectInView(CTestDoc* doc, CDC* dc, TimelineEvent* clip, std::int16_t* leftInside,
                                std::int16_t* rightInside);
// The same for a screen `screenWidth` pixels wide (what the device context reports).
SmallRect ClipWindowForScreen(CTestDoc* doc, int screenWidth, TimelineEvent* clip, std::int16_t* leftInside,
                              std::int16_t* rightInside);

// Fills the model's view-service hooks that the view library provides.
void InstallTimelineViewServices();
