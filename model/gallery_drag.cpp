/*
 * Keeps one shared hook set, built on first use, and a drag source pointer that starts as nullptr.
 */
#include "model/gallery_drag.h"

GalleryDragHooks& GalleryDragHooksRef() {
  static GalleryDragHooks hooks;
  return hooks;
}

namespace {
GalleryDragSource* currentSource = nullptr;
}

GalleryDragSource* CurrentGalleryDragSource() { return currentSource; }
void SetCurrentGalleryDragSource(GalleryDragSource* source) { currentSource = source; }
