// What the timeline's storyboard conversion needs of the gallery: the new gallery of its
// pictures, opened in a window of its own. The gallery fills it at start-up.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win_types.h"

struct StoryboardPicture {
  std::string path;         // the picture file
  LONG timeMs = 0;          // the clip's time
  std::string description;  // the snapshot's note, or empty
};

struct StoryboardGalleryHooks {
  // Whether as many gallery windows are open as the program allows.
  bool (*tooManyGalleries)() = nullptr;
  // A complete gallery at path holding the pictures in order (their time at the time base),
  // replacing a file there only once it is whole. 1 (its window opened when openWindow);
  // 0 when nothing could be written (61298 shown, a file at path untouched); -1 when a picture
  // could not be added: the gallery of the pictures before it stands at path, with no window.
  int (*makeGallery)(const std::string& path, const std::vector<StoryboardPicture>& pictures, WORD timeBase,
                     bool openWindow) = nullptr;
};
StoryboardGalleryHooks& StoryboardGallery();
