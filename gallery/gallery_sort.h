// The sorts of a gallery's clip list (by name, type, size and date), stable and ascending. Only
// the list changes; the new order reaches the file with the next index write.
#pragma once

#include <cstdint>
#include <string>

struct GalleryEntry;

// Each sorts the chain that starts at *first (count clips) in place and sets *first to the new
// first clip.
void SortClipsByName(GalleryEntry** first, int count);
void SortClipsByType(GalleryEntry** first, int count);
void SortClipsBySize(GalleryEntry** first, int count);
void SortClipsByDate(GalleryEntry** first, int count);

// The comparisons of signed 32-bit values for the library sort: ascending and descending (-1, 0, 1).
int CompareAscending(const void* a, const void* b);
int CompareDescending(const void* a, const void* b);

// The keys. Name: the file name without its extension. Type: the extension with its dot, then
// the folder (empty without an extension). Date: yyyymmdd from the "mm/dd/yy" date text, years
// below 70 in the 2000s.
std::string ClipNameKey(const GalleryEntry* clip);
std::string ClipTypeKey(const GalleryEntry* clip);
std::int32_t ClipDateKey(const GalleryEntry* clip);
