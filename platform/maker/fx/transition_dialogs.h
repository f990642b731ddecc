// The transitions' own dialogs: the four pickers that offer one family of transitions each
// (squeezes, simple wipes, slide wipes, pattern wipes) and the set-up dialog of one transition
// record (its begin and end, border, softness, cells, centre and direction).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/maker/effect_records.h"
#include "platform/win/win_types.h"

enum class TransitionFamily { kSqueeze, kSimpleWipe, kSlideWipe, kPatternWipe };
// The ids a picker offers, in table order.
std::vector<int> TransitionFamilyIds(TransitionFamily family);

constexpr UINT kTransitionPickerTemplate = 2200;  // + the family's index
constexpr int kPickerList = 2210;                 // one line per transition: its name
constexpr int kPickerIcon = 2211;
constexpr int kPickerDescription = 2212;

// Each sets *id to the chosen transition on OK and leaves it as it was (the caller's -1) on
// Cancel.
void INITTRANSITIONA(short* id);  // squeezes, zooms, 3-D shapes, mosaic
void INITTRANSITION(short* id);   // blends, wipes, edges, splits, irises, angles
void INITTRANSITIONC(short* id);  // pushes, slides, split slides, corners, the picture curtain
void INITTRANSITIOND(short* id);  // bands, cells and the picture wipes

constexpr UINT kWipeSetupTemplate = 2250;
constexpr int kWipeIcon = 2251;
constexpr int kWipeName = 2252;
constexpr int kWipeFirstLabel = 2253;   // the earlier clip's track, the FX track, the later one's
constexpr int kWipeStartTime = 2256;
constexpr int kWipeEndTime = 2257;
constexpr int kWipeBegin = 2260;        // percent at the start of the transition, 0 to 100
constexpr int kWipeEnd = 2261;          // percent at its end
constexpr int kWipeBorder = 2262;       // 0 to 32 pixels
constexpr int kWipeColour = 2263;       // the colour dialog
constexpr int kWipeSoftness = 2264;     // 0 to 100
constexpr int kWipeCellsAcross = 2265;  // 1 to 64
constexpr int kWipeCellsDown = 2266;
constexpr int kWipeCentreX = 2267;      // 0 to 100 %
constexpr int kWipeCentreY = 2268;
constexpr int kWipeReverse = 2269;

// Runs the set-up of transition `id` on the first record of `chain` (a record without parameter
// records gets a begin and an end record on OK). Shows the transition's picture and name, the three
// track labels and the start and end as time codes at fps. *confirmation is 1 on OK, 0 on Cancel
// (the record untouched). Returns 0.
int INITWIPEDLG(short id, short zero, FilterNode* chain, void* eventList, void* clip, WORD* confirmation, short fps,
                int width, int height, LONG start, LONG end, const char* firstLabel, const char* fxLabel,
                const char* secondLabel);
