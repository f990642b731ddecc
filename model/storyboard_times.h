// The storyboard time list of the current timeline.
#pragma once

#include "model/movie_ranges.h"

// Rebuilds the storyboard time list of the current timeline view's document into *out: the start
// and last-frame times of its video clips and the snapshot times inside them, within the range
// of its storyboard option, sorted without duplicates. 1, or 0 when no time qualifies. Without a
// current timeline view: the message "wrong in tle_get_timelist" and 0.
int tle_get_timelist(StoryboardTime** out);
