/*
 * Checks what the file dialog's preview readers accept and return, using files built by the
 * gallery fixture and damaged one field at a time. ReadGalleryPreview must give both title and
 * thumbnail, the title alone, or nothing, and ReadMacroTitle a title or nothing. Each damaged file
 * starts from bytes that are accepted elsewhere in the same test, so a refusal comes from the one
 * change made.
 */
#include <gtest/gtest.h>

#include <functional>

#include "gallery/gallery_file_dlg.h"
#include "platform/win/global_memory.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

galfix::Gallery TwoClips() {
  galfix::Gallery g;
  g.title = "Preview me";
  for (const char* name : {"a", "b"}) {
    galfix::Clip c;
    c.folder = "/x/";
    c.name = name;
    c.extension = "bmp";
    c.thumbWidth = 3;
    c.thumbHeight = 2;
    // The seeds are the letters' codes, so the picture bytes tell the clips apart: a's 24 bytes
    // run from 97 to 120, b's from 98 to 121.
    c.pixelSeed = static_cast<std::uint8_t>(name[0]);
    g.clips.push_back(c);
  }
  return g;
}

TEST(GalleryPreview, TitleAndFirstListedThumbnail) {
  TempDir dir;
  const galfix::Gallery two = TwoClips();
  galfix::Gallery swapped = two;
  // Clip a is now stored in slot 1 and b in slot 0. A reader that took the first record instead of
  // the first index entry would return b's picture.
  swapped.slotOfPosition = {1, 0};
  galfix::Gallery one = two;
  one.clips.resize(1);
  const struct {
    const char* what;
    std::string name;
    std::string bytes;
    bool shown;
    bool thumbnail;
    char seed;
  } cases[] = {
      {"two clips", "two.gy", galfix::CurrentFile(two), true, true, 'a'},
      {"the first listed, not the first slot", "swapped.GY", galfix::CurrentFile(swapped), true, true, 'a'},
      {"one clip: the title only", "one.gy", galfix::CurrentFile(one), true, false, 0},
      {"not a gallery by name", "two.txt", galfix::CurrentFile(two), false, false, 0},
      {"no signature", "old.gy", "XX" + galfix::CurrentFile(two).substr(2), false, false, 0},
      {"a damaged header", "bad.gy",
       [&] {
         std::string f = galfix::CurrentFile(two);
         // Offset 6 holds the header size, which is 194 in a good file.
         galfix::Put32(f, 6, 193);
         return f;
       }(),
       false, false, 0},
      {"a hostile thumbnail size", "thumb.gy",
       [&] {
         std::string f = galfix::CurrentFile(two);
         // This is the first record's thumbnail size. Adding the picture's offset of 775 to it in
         // 32 bits would wrap round to 759, so a check on such a sum would miss it.
         galfix::Put32(f, 194 + 771, 0xFFFFFFF0u);
         return f;
       }(),
       false, false, 0},
      {"an index entry past the count", "index.gy",
       [&] {
         std::string f = galfix::CurrentFile(two);
         // The first index entry now points to where a third record would start, though the header
         // counts two. The offset lies inside the file, at the index itself.
         galfix::Put32(f, 194 + 2 * 50535, 194 + 2 * 50535);
         return f;
       }(),
       false, false, 0},
      {"a cut file", "cut.gy", galfix::CurrentFile(two).substr(0, 1000), false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write(c.name, c.bytes);
    GalleryPreview preview;
    EXPECT_EQ(ReadGalleryPreview(path, &preview), c.shown ? 1 : 0);
    EXPECT_EQ(preview.title, c.shown ? "Preview me" : "");
    EXPECT_EQ(preview.thumbnail != 0, c.thumbnail);
    if (preview.thumbnail != 0) {
      galfix::Clip want = two.clips[0];
      want.pixelSeed = static_cast<std::uint8_t>(c.seed);
      // The comparison includes the length, so the memory block must be exactly the 64 bytes of
      // header and rows.
      EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(preview.thumbnail)), GlobalSize(preview.thumbnail)),
                galfix::Thumbnail(want));
      GlobalUnlock(preview.thumbnail);
      // The caller owns the thumbnail handle, and must unlock it before freeing it.
      GlobalFree(preview.thumbnail);
    }
  }
}

TEST(GalleryPreview, MacroTitles) {
  TempDir dir;
  std::string macro(110, '\0');
  macro[0] = 'N';
  macro[1] = 'F';
  galfix::Put32(macro, 6, 110);
  // With all 80 bytes used there is no zero to end the title, so the reader has to stop at the
  // field's width.
  const std::string title(80, 'm');  // fills its field
  macro.replace(10, 80, title);
  std::string title80;
  EXPECT_EQ(ReadMacroTitle(dir.write("m.FLT", macro), &title80), 1);
  EXPECT_EQ(title80, title);
  std::string other = macro;
  other[1] = 'G';
  std::string t;
  EXPECT_EQ(ReadMacroTitle(dir.write("n.flt", other), &t), 0);
  other = macro;
  galfix::Put32(other, 6, 111);
  EXPECT_EQ(ReadMacroTitle(dir.write("o.flt", other), &t), 0);
  // The first 100 bytes still hold the whole title, which ends at 90, but not the whole 110-byte
  // header.
  EXPECT_EQ(ReadMacroTitle(dir.write("short.flt", macro.substr(0, 100)), &t), 0);
  // The bytes are the ones accepted above, so only the file's extension causes the refusal.
  EXPECT_EQ(ReadMacroTitle(dir.write("m.gy", macro), &t), 0);
}

}  // namespace
