/*
 * Keeps one shared set of gallery hooks, built on first use.
 */
#include "model/storyboard_gallery.h"

StoryboardGalleryHooks& StoryboardGallery() {
  static StoryboardGalleryHooks hooks;
  return hooks;
}
