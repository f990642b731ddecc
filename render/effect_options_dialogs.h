// The options dialogs of the built-in effects. The wide dialog is made from the effect's
// parameter sheet: one row per value (numbers as edits checked against their range, colours as a
// button opening the colour dialog), and for effects whose values move over the clip a second
// column for the end record.
#pragma once

#include <cstdint>

#include "model/timeline_event.h"
#include "platform/maker/effect_records.h"
#include "platform/win/win_types.h"

constexpr UINT kWideOptionsTemplate = 2100;
constexpr int kWideOptionsVary = 1400;    // "Vary over the clip"
constexpr int kWideOptionsStart = 1000;   // + row: the value (first record)
constexpr int kWideOptionsEnd = 1100;     // + row: the end value (second record)
constexpr int kWideOptionsColour = 1200;  // + row: the colour button (first record)
constexpr int kWideOptionsEndColour = 1300;

// The trailing effect's values: style s9 (0 off, 1 fade, 2 fade with smoothing, 3 fade with hue
// shift), decay s2 (1..99), amount s7 (0..100).
struct EffectSheet;
const EffectSheet* TrailingEffectSheet();

// Fills the node's records from the dialog and sets *result to 1 on OK; Cancel leaves the node
// as it was and *result 0. Returns 0.
int INITWIDEDLG(TimelineEvent* eventList, TimelineEvent* clip, int code, FilterNode* node, WORD* result,
                FilterNode* list, int width, int height, int fps);
