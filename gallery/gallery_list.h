// Moving and removing clip nodes of a gallery's list. The file is not touched: removal is
// followed by the caller's compaction, and a new order reaches the file with the next index write.
#pragma once

struct GalleryEntry;

// Frees the clip node (contents and block) and takes one from the gallery's clip count.
void RemoveGalleryEntry(GalleryEntry* root, GalleryEntry* entry);
// Moves the entry in the clip chain to just after the target (after != 0) or just before it.
// parent is null for clips.
void InsertGalleryEntry(GalleryEntry* target, GalleryEntry* parent, GalleryEntry* entry, int after);
