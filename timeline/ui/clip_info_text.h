// The texts of the clip information pop-up: file and format, lengths, audio, in and out points,
// start and end, speed, field order, an intermediate movie's definition, a transition's tracks
// and parameters, title and description.
#pragma once

#include <map>
#include <string>

class CTLEView;
struct TimelineEvent;

// The text of every field of the pop-up (its control ids) for the clip start; fields not named
// are empty, and whether the icon frame shows is the pop-up's own business.
std::map<int, std::string> ClipInfoTexts(CTLEView* view, const TimelineEvent* clip);

// Fills the view's pop-up with the clip's texts and hides its icon frame. 0.
int BuildClipInfoText(CTLEView* view, const TimelineEvent* clip);
