/*
 * Checks gallery entry trees against a count of live memory blocks, so that a block left behind
 * shows as a changed number. Tree builds a root, one gallery below it and clips chained after the
 * gallery as its siblings. It has no destructor, so the test that builds it must pass the root to
 * FreeGalleryTree. The other tests cover text storage under forced allocation failures and the
 * lookup of media types by extension.
 */
#include "model/gallery_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/text_block.h"
#include "platform/win/global_memory.h"

namespace {

struct Tree {
  GalleryEntry* root = nullptr;
  GalleryEntry* gallery = nullptr;
  std::vector<GalleryEntry*> clips;
  explicit Tree(int clipCount) {
    NewGalleryEntry(nullptr, nullptr, &root);
    root->kind = kGalleryRoot;
    NewGalleryEntry(nullptr, root, &gallery);
    gallery->kind = kGalleryNode;
    GalleryEntry* after = gallery;
    for (int i = 0; i < clipCount; ++i) {
      GalleryEntry* clip = nullptr;
      NewGalleryEntry(after, nullptr, &clip);
      clip->kind = kGalleryClip;
      FillClipFileInfo(&clip->fileInfo, "/media/clip" + std::to_string(i) + ".avi");
      StoreEntryTexts(clip, "a description", "a title", "extra");
      clips.push_back(clip);
      after = clip;
    }
  }
};

TEST(GalleryEntry, TreeLinksAndFreesEveryBlock) {
  // Taken before the tree exists, so that the comparison at the end covers the blocks of every
  // node.
  const std::size_t before = memtest::LiveBlocks();
  Tree t(3);
  EXPECT_EQ(FirstChild(t.root), t.gallery);
  EXPECT_EQ(t.gallery->parent, t.root);
  EXPECT_EQ(NextEntry(t.gallery), t.clips[0]);
  EXPECT_EQ(t.clips[0]->previous, t.gallery);
  EXPECT_EQ(t.clips[2]->previous, t.clips[1]);
  EXPECT_EQ(t.clips[2]->next, nullptr);
  EXPECT_EQ(t.clips[0]->imageHandle1, -1);
  EXPECT_EQ(t.clips[0]->imageHandle2, -1);

  // Unlinking the middle clip joins its neighbours.
  UnlinkGalleryEntry(t.clips[1]);
  EXPECT_EQ(t.clips[0]->next, t.clips[2]);
  EXPECT_EQ(t.clips[2]->previous, t.clips[0]);
  // Unlinking only takes the clip out of the chain. It has to be freed on its own, since
  // FreeGalleryTree can no longer reach it from the root.
  FreeGalleryEntry(t.clips[1]);

  std::string path;
  EXPECT_EQ(GetEntryPath(t.clips[2], &path), 1);
  EXPECT_EQ(path, "/media/clip2.avi");
  EXPECT_EQ(GetEntryFileName(t.clips[2], &path), 1);
  EXPECT_EQ(path, "clip2.avi");
  EXPECT_EQ(GetEntryPath(t.gallery, &path), 0);

  // Handle 5 belongs to no real image, so the release hook does nothing while the tree is freed,
  // and it is cleared again for later tests.
  ReleaseGalleryImage = [](std::int16_t) {};
  t.clips[0]->imageHandle1 = 5;
  FreeGalleryTree(&t.root);
  ReleaseGalleryImage = nullptr;
  EXPECT_EQ(t.root, nullptr);
  EXPECT_EQ(memtest::LiveBlocks(), before);
  FreeGalleryTree(&t.root);  // a null root
}

TEST(GalleryEntry, TextsAreCutAndAlwaysTerminated) {
  const std::size_t before = memtest::LiveBlocks();
  GalleryEntry* node = nullptr;
  ASSERT_EQ(NewGalleryEntry(nullptr, nullptr, &node), 1);
  const std::string longText(200, 'd');
  EXPECT_EQ(StoreEntryTexts(node, longText.c_str(), longText.c_str(), "x"), 1);
  EXPECT_EQ(TextBlockString(node->description), std::string(80, 'd'));
  EXPECT_EQ(TextBlockString(node->title), std::string(40, 'd'));
  EXPECT_EQ(TextBlockString(node->extraText), "x");
  EXPECT_EQ(StoreEntryTexts(node, "", "", ""), 1);  // replaced, not leaked
  EXPECT_EQ(TextBlockString(node->description), "");

  memtest::FailNthAllocation(2);  // the title's block
  // The description takes the first allocation and succeeds, so the call returns 0 with the new
  // description already in place: a failed store is not rolled back.
  EXPECT_EQ(StoreEntryTexts(node, "new", "new", "new"), 0);
  memtest::ResetFailures();
  EXPECT_EQ(TextBlockString(node->description), "new");
  FreeGalleryEntry(node);
  EXPECT_EQ(memtest::LiveBlocks(), before);

  memtest::FailNthAllocation(1);
  GalleryEntry* none = nullptr;
  EXPECT_EQ(NewGalleryEntry(nullptr, nullptr, &none), 0);
  memtest::ResetFailures();
  EXPECT_EQ(none, nullptr);
}

TEST(GalleryEntry, GalleryMediaTypes) {
  const struct {
    const char* ext;
    std::int16_t type;
  } cases[] = {{".avi", 101}, {".JPG", 204}, {".jpeg", 0}, {".psd", 0}, {".mdi", 401},
               {".pcd", 214}, {".Wav", 301}, {".xyz", 0},  {"", 0}};
  // Letter case is ignored (.JPG gives 204), and an extension without a type, such as .jpeg or the
  // empty text, gives 0.
  for (const auto& c : cases) EXPECT_EQ(MediaTypeFromExtension(c.ext), c.type) << c.ext;
}

}  // namespace
