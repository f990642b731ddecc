// The gallery half of the timeline's storyboard: the new gallery of the pictures, built in a
// temporary file beside the chosen one and given its name only once it is whole.
#pragma once

#include <string>
#include <vector>

#include "model/storyboard_gallery.h"

// See StoryboardGalleryHooks::makeGallery.
int MakeStoryboardGallery(const std::string& path, const std::vector<StoryboardPicture>& pictures, WORD timeBase,
                          bool openWindow);

// Fills StoryboardGallery() (the application calls it at start-up).
void InstallStoryboardGallery();
