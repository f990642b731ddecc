#include "gallery/gallery_list.h"

#include "model/gallery_entry.h"

void RemoveGalleryEntry(GalleryEntry* root, GalleryEntry* entry) {
  if (root == nullptr || entry == nullptr) return;
  FreeGalleryEntry(entry);
  GalleryEntry* gallery = FirstChild(root);
  if (gallery != nullptr && gallery->clipCount > 0) --gallery->clipCount;
}

void InsertGalleryEntry(GalleryEntry* target, GalleryEntry* parent, GalleryEntry* entry, int after) {
  if (target == nullptr || entry == nullptr || target == entry) return;
  UnlinkGalleryEntry(entry);
  // Before the target means after the node that precedes it (the gallery node for the first clip).
  LinkGalleryEntry(after != 0 ? target : target->previous, parent, entry);
}
