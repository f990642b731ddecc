// The options dialogs of the built-in effects. The wide dialog is made from the effect's
// parameter sheet: one row per value (numbers as edits with arrows, checked against their range;
// choices as drop-down lists; colours as a button opening the colour dialog), and for effects whose values move over the clip a second
// column for the end record.
#pragma once

#include <cstdint>
#include <vector>

#include "model/timeline_event.h"
#include "platform/maker/effect_records.h"
#include "platform/win/win_types.h"

constexpr UINT kWideOptionsTemplate = 2100;
constexpr int kWideOptionsVary = 1400;    // "Vary over the clip"
constexpr int kWideOptionsStart = 1000;   // + row: the value (first record)
constexpr int kWideOptionsEnd = 1100;     // + row: the end value (second record)
constexpr int kWideOptionsColour = 1200;  // + row: the colour button (first record)
constexpr int kWideOptionsEndColour = 1300;
constexpr int kWideOptionsPath = 1800;    // the picture an effect reads ("*" or empty: none)
constexpr int kWideOptionsBrowse = 1801;
constexpr int kWideOptionsTitle = 1802;   // Title Generator's text, at most 126 bytes
constexpr int kWideOptionsPreview = 1700;   // the preview frame
constexpr int kWideOptionsPosition = 1701;  // where in the clip the preview shows the effect, 0..100 %
constexpr int kWideOptionsSlider = 1702;    // the same position as a slider
constexpr int kWideOptionsSpin = 1900;      // + row: the arrows of the value
constexpr int kWideOptionsEndSpin = 1950;   // + row: the arrows of the end value
constexpr int kWideOptionsMatrix = 1500;  // + 5 x row + column: Convolution's 5 x 5 weights
constexpr int kWideOptionsTone = 1600;    // + 5 x group (red, green, blue, master) + field: Tone Adjustment
                                          // levels (input black, input white, gamma x 100, output black,
                                          // output white); an edited group computes its table

// The trailing effect's values: style s9 (0 off, 1 fade, 2 fade with smoothing, 3 fade with hue
// shift), decay s2 (1..99), amount s7 (0..100).
struct EffectSheet;
const EffectSheet* TrailingEffectSheet();

class CDialog;
// The preview a running wide options dialog shows (a packed 24-bit DIB; empty without a clip), or
// null for another dialog.
const std::vector<BYTE>* WideOptionsPreview(CDialog& dialog);

// Fills the node's records from the dialog and sets *result to 1 on OK; Cancel leaves the node
// as it was and *result 0. Returns 0.
int INITWIDEDLG(TimelineEvent* eventList, TimelineEvent* clip, int code, FilterNode* node, WORD* result,
                FilterNode* list, int width, int height, int fps);

// The animation dialogs: a keyframe list (Add puts a keyframe between the selected one and the
// next, Delete never removes the last), and for the selected keyframe its place, ease and the ten
// transform values (for 1510 also the four corner offsets); the cel dialog adds the cel list,
// cels per second and its two switches. They return 1 when confirmed (the node then holds what
// was edited) and 0 with the node untouched.
constexpr UINT kScreenAnimationTemplate = 2110;
constexpr UINT kCelAnimationTemplate = 2120;
constexpr int kKeyList = 2111;
constexpr int kKeyAdd = 2112;
constexpr int kKeyDelete = 2113;
constexpr int kKeyPlace = 2120;
constexpr int kKeyEase = 2121;
constexpr int kKeyTransform = 2130;  // + 0..9
constexpr int kKeyCorner = 2140;     // + 2 x corner + 0 (x) or 1 (y)
constexpr int kCelList = 2151;
constexpr int kCelAdd = 2152;
constexpr int kCelRemove = 2153;
constexpr int kCelUp = 2154;
constexpr int kCelDown = 2155;
constexpr int kCelRate = 2156;
constexpr int kCelTransparent = 2157;
constexpr int kCelPlayOnce = 2158;
constexpr int kAnimationPreview = 2160;  // the clip with the animation at the selected keyframe's place
// The animation dialogs preview at the make-movie settings' size and rate.
int INITANIM2D(TimelineEvent* eventList, TimelineEvent* clip, FilterNode* node, FilterNode* list);
int INITANIMCELL(TimelineEvent* eventList, TimelineEvent* clip, FilterNode* node, FilterNode* list);
// The preview a running animation dialog shows (empty without a clip), or null for another dialog.
const std::vector<BYTE>* AnimationOptionsPreview(CDialog& dialog);
