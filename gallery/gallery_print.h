// Printing a gallery as contact sheets: a grid of 400 x 400 cells (printer units at 300 dots per
// inch) with each clip's thumbnail in a 3-D frame, its file name, its first time code and up to
// three ruled lines of its description, under a header with the page number and the date and
// time of printing.
#pragma once

#include <string>

#include "platform/gdi/dc.h"

class CGalleryView;
struct GalleryEntry;

// Page grid constants in printer units.
constexpr int kPrintLeft = 160;
constexpr int kPrintTop = 260;
constexpr int kPrintColumnPitch = 560;
constexpr int kPrintRowPitch = 720;
constexpr int kPrintCell = 400;

// Columns and rows of cells a page of that size holds: at least one of each (a page too small
// for one cell prints one cell a page).
int PrintColumnsPerPage(int pageWidth);
int PrintRowsPerPage(int pageHeight);
// Pages for a clip count: 0 for an empty gallery.
int PrintPageCount(int clipCount, int columns, int rows);

// The time text of a clip's first time code ("00:01:05:12"), empty when a field is negative.
std::string PrintedTimeText(const GalleryEntry* clip);

// The cells whose top lies strictly inside the drawing rectangle (logical units of the page).
void DrawPrintedGalleryPage(CGalleryView* view, const RECT& drawRect, CDC* dc);
