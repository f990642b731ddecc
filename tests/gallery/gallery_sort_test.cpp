/*
 * Checks the four clip sorts and the integer comparisons on lists built in memory, with no gallery
 * file involved. A chain is built from plain test data, handed to a sort, then walked from the
 * gallery node to collect the paths. The same walk verifies the links in both directions. Each
 * sort needs a fresh chain, because the sort relinks the nodes and stability is judged against the
 * original order.
 */
#include "gallery/gallery_sort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/gallery_entry.h"

namespace {

struct Clip {
  std::string path;
  std::uint32_t size = 0;
  std::string date;  // "mm/dd/yy"
};

// A gallery node with its clips in the given order.
struct Chain {
  GalleryEntry* root = nullptr;
  GalleryEntry* gallery = nullptr;
  explicit Chain(const std::vector<Clip>& clips) {
    NewGalleryEntry(nullptr, nullptr, &root);
    NewGalleryEntry(nullptr, root, &gallery);
    // Clips are linked behind the gallery node itself, so the first clip is gallery->next and its
    // previous is the gallery.
    GalleryEntry* last = gallery;
    for (const Clip& c : clips) {
      GalleryEntry* e = nullptr;
      NewGalleryEntry(last, nullptr, &e);
      e->kind = kGalleryClip;
      e->fileInfo = new ClipFileInfo;
      FillClipFileInfo(e->fileInfo, c.path);
      // Replaces whatever date the fill left. Eleven bytes are cleared and at most ten copied, so
      // a zero always ends the text.
      std::memset(e->fileInfo->image.data() + kCfiDateOffset, 0, 11);
      std::memcpy(e->fileInfo->image.data() + kCfiDateOffset, c.date.data(), std::min<std::size_t>(c.date.size(), 10));
      e->recordedFileSize = c.size;
      last = e;
      ++gallery->clipCount;
    }
  }
  ~Chain() { FreeGalleryTree(&root); }
  std::vector<std::string> Sorted(void (*sort)(GalleryEntry**, int)) {
    // The sort gets the address of a local head pointer, so the check below proves that the
    // gallery's own link was updated as well.
    GalleryEntry* first = gallery->next;
    sort(&first, gallery->clipCount);
    EXPECT_EQ(first, gallery->next) << "the gallery's first clip follows the sort";
    std::vector<std::string> out;
    const GalleryEntry* previous = gallery;
    for (GalleryEntry* c = gallery->next; c != nullptr; c = c->next) {
      EXPECT_EQ(c->previous, previous) << "the chain stays linked both ways";
      previous = c;
      out.push_back(c->fileInfo->path);
    }
    return out;
  }
};

TEST(GallerySort, EachKeyStableAndAscending) {
  const std::vector<Clip> clips = {
      {"/c/a.avi", 30, "01/01/95"}, {"/b/a.avi", 10, "12/31/94"}, {"/b/Zed.bmp", 20, "03/04/26"},
      {"/b/noext", 20, "07/08/99"}, {"/a/b.wav", 5, "02/02/02"},
  };
  struct Case {
    const char* what;
    void (*sort)(GalleryEntry**, int);
    std::vector<std::string> order;
  };
  // The two a.avi clips tell the keys apart: by name they are equal and stay /c, /b as given, by
  // type the folder decides and /b comes first. For dates, 02 and 26 count as 2002 and 2026 and so
  // follow 99.
  const Case cases[] = {
      {"name (bytes: capitals first, equal names keep their order)", &SortClipsByName,
       {"/b/Zed.bmp", "/c/a.avi", "/b/a.avi", "/a/b.wav", "/b/noext"}},
      {"type, then folder; no extension first", &SortClipsByType,
       {"/b/noext", "/b/a.avi", "/c/a.avi", "/b/Zed.bmp", "/a/b.wav"}},
      {"recorded size, equal sizes keep their order", &SortClipsBySize,
       {"/a/b.wav", "/b/a.avi", "/b/Zed.bmp", "/b/noext", "/c/a.avi"}},
      {"date, years below 70 in the 2000s", &SortClipsByDate,
       {"/b/a.avi", "/c/a.avi", "/b/noext", "/a/b.wav", "/b/Zed.bmp"}},
  };
  for (const Case& c : cases) {
    Chain chain(clips);
    EXPECT_EQ(chain.Sorted(c.sort), c.order) << c.what;
  }
}

TEST(GallerySort, EmptyAndSingleListsAndTheComparisons) {
  Chain none({});
  EXPECT_TRUE(none.Sorted(&SortClipsByName).empty());
  Chain one({{"/x/one.bmp", 1, "01/01/01"}});
  EXPECT_EQ(one.Sorted(&SortClipsByDate), std::vector<std::string>{"/x/one.bmp"});
  // A negative value shows that the comparison is signed: read as unsigned, -5 would be larger
  // than 7 and the first result would be 1.
  const std::int32_t a = -5, b = 7;
  EXPECT_EQ(CompareAscending(&a, &b), -1);
  EXPECT_EQ(CompareAscending(&b, &a), 1);
  EXPECT_EQ(CompareAscending(&a, &a), 0);
  EXPECT_EQ(CompareDescending(&a, &b), 1);
}

}  // namespace
