/*
 * Sorts the clips of a gallery by name, type, size or date by relinking the nodes of the chain, so
 * pointers to clips stay valid while their order changes. Each sort passes its key function to one
 * bubble sort, which also updates the caller's pointer to the first clip. Two comparison functions
 * for 32-bit integers stand beside them.
 */
#include "gallery/gallery_sort.h"

#include <cstring>
#include <functional>

#include "gallery/gallery_list.h"
#include "model/gallery_entry.h"
#include "platform/win/paths.h"

namespace {

std::string PathOf(const GalleryEntry* clip) {
  std::string path;
  GetEntryPath(clip, &path);
  return path;
}

// Gives 0 when the text is too short or either character is not a digit.
int Digits2(const std::string& s, std::size_t at) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return 0;
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// The bubble sort over the chain: a clip whose key is greater than its successor's lets the
// successor pass before it and goes on being compared; equal keys never swap.
template <class Key>
void BubbleSort(GalleryEntry** first, int count, const Key& key) {
  if (first == nullptr || *first == nullptr) return;
  for (int pass = 1; pass < count; ++pass) {
    GalleryEntry* clip = *first;
    for (int k = 0; k < count - pass && clip != nullptr; ++k) {
      GalleryEntry* next = NextEntry(clip);
      if (next == nullptr) break;
      if (key(next) < key(clip)) {
        // The head has to be changed before the relinking when the first clip itself moves back.
        // After the swap clip stays the same node and is compared with its new successor.
        if (clip == *first) *first = next;
        InsertGalleryEntry(clip, nullptr, next, 0);
      } else {
        clip = next;
      }
    }
  }
}

}  // namespace

std::string ClipNameKey(const GalleryEntry* clip) {
  const std::string name = PathFileName(PathOf(clip));
  const std::string extension = PathExtension(name);
  return name.substr(0, name.size() - extension.size());
}

std::string ClipTypeKey(const GalleryEntry* clip) {
  const std::string path = PathOf(clip);
  const std::string extension = PathExtension(PathFileName(path));
  // The folder follows the extension, so clips of one type are grouped by folder; clips without an
  // extension have an empty key and come first.
  return extension.empty() ? std::string() : extension + PathFolder(path);
}

std::int32_t ClipDateKey(const GalleryEntry* clip) {
  if (clip->fileInfo == nullptr) return 0;
  const std::string date = ClipFileImageDate(*clip->fileInfo);
  const int month = Digits2(date, 0), day = Digits2(date, 3), year = Digits2(date, 6);
  // Two-digit years below 70 count as 20xx: "05/17/98" becomes 19980517 and "01/02/05" becomes
  // 20050102, so comparing the numbers compares the dates.
  return (year < 70 ? 2000 + year : 1900 + year) * 10000 + month * 100 + day;
}

void SortClipsByName(GalleryEntry** first, int count) {
  BubbleSort(first, count, [](const GalleryEntry* c) { return ClipNameKey(c); });
}

void SortClipsByType(GalleryEntry** first, int count) {
  BubbleSort(first, count, [](const GalleryEntry* c) { return ClipTypeKey(c); });
}

void SortClipsBySize(GalleryEntry** first, int count) {
  BubbleSort(first, count, [](const GalleryEntry* c) { return static_cast<std::int32_t>(c->recordedFileSize); });
}

void SortClipsByDate(GalleryEntry** first, int count) {
  BubbleSort(first, count, [](const GalleryEntry* c) { return ClipDateKey(c); });
}

int CompareAscending(const void* a, const void* b) {
  const std::int32_t x = *static_cast<const std::int32_t*>(a), y = *static_cast<const std::int32_t*>(b);
  // Comparing instead of subtracting avoids overflow for values far apart.
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareDescending(const void* a, const void* b) { return -CompareAscending(a, b); }
