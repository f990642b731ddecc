/*
 * Checks how a clip's path is held twice: whole in `path`, and cut into fixed-width fields of the
 * byte block `image`. FillClipFileInfo writes both, and the ClipFileImage accessors read single
 * fields back. PathFromClipFileImage and ClipFileInfoFromImage rebuild a path from the block
 * alone, which works as long as no field had to be cut.
 */
#include "model/clip_file_info.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

// The length is explicit, so zero bytes in the block are compared too; offset plus bytes must stay
// inside the block.
std::string Image(const ClipFileInfo& info, int offset, int bytes) {
  return std::string(info.image.data() + offset, static_cast<std::size_t>(bytes));
}

TEST(ClipFileInfo, FillsTheStoredBlockAndKeepsTheWholePath) {
  const std::string longFolder = "/home/user/" + std::string(90, 'f');
  // The path starts at 3 bytes and grows by 6 a round up to 195, so its folder is far too long for
  // the block.
  std::string utf8Path = "/m/";
  while (utf8Path.size() < 190) utf8Path += "\xC3\xA9t\xC3\xA9/";  // "été/"
  utf8Path += "\xC3\xA9t\xC3\xA9-clip.avi";
  const struct {
    const char* what;
    std::string path;
    std::string name, ext, folder;  // the block's fields
    bool rebuilds;                  // the block alone gives the path back
  } cases[] = {
      {"8.3 path", "/media/clips/CLIP0001.AVI", "CLIP0001", ".AVI", "/media/clips/", true},
      {"several dots", "/media/my.holiday.clip.wav", "my.holid", ".wav", "/media/", false},
      {"no extension", "/media/README", "README", "", "/media/", true},
      {"long extension", "/media/a.jpeg", "a", ".jpe", "/media/", false},
      {"no folder", "clip.avi", "clip", ".avi", "", true},
      {"long folder", longFolder + "/x.bmp", "x", ".bmp", longFolder.substr(0, 80) + "/", false},
      {"200-byte UTF-8 path", utf8Path, "\xC3\xA9t\xC3\xA9-cl", ".avi", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClipFileInfo info;
    FillClipFileInfo(&info, c.path);
    EXPECT_EQ(info.path, c.path);
    EXPECT_EQ(ClipFileImageName(info), c.name);
    EXPECT_EQ(ClipFileImageExtension(info), c.ext);
    // An empty expected folder is compared when the path has no slash; for the UTF-8 path it means
    // that the exact cut is not spelled out here.
    if (!c.folder.empty() || c.path.find('/') == std::string::npos) {
      EXPECT_EQ(ClipFileImageFolder(info), c.folder);
    }
    EXPECT_LE(ClipFileImageFolder(info).size(), 81u);
    EXPECT_EQ(info.image[kCfiDotOffset], c.ext.empty() ? '\0' : '.');
    // No field ends inside a UTF-8 character.
    for (const std::string& field : {ClipFileImageName(info), ClipFileImageFolder(info)}) {
      if (!field.empty()) {
        // A byte with both top bits set starts a multi-byte character, so a field ending in one
        // has lost the rest of it.
        EXPECT_NE(static_cast<unsigned char>(field.back()) & 0xC0, 0xC0) << field;
      }
    }
    // A missing file leaves date, time and size empty.
    EXPECT_EQ(Image(info, kCfiDateOffset, kClipFileInfoBytes - kCfiDateOffset),
              std::string(kClipFileInfoBytes - kCfiDateOffset, '\0'));
    EXPECT_EQ(PathFromClipFileImage(info.image) == c.path, c.rebuilds);
  }
}

TEST(ClipFileInfo, EightThreeNameRunsIntoTheFolderWithoutAGap) {
  ClipFileInfo info;
  FillClipFileInfo(&info, "/v/ABCDEFGH.XYZ");
  // Eight name bytes, a zero, four extension bytes and three folder bytes make 16. No zero follows
  // the extension, so a reader has to stop it by its width.
  EXPECT_EQ(Image(info, 0, 16), std::string("ABCDEFGH\0.XYZ/v/", 16));
  const ClipFileInfo back = ClipFileInfoFromImage(reinterpret_cast<const std::uint8_t*>(info.image.data()));
  EXPECT_EQ(back.path, "/v/ABCDEFGH.XYZ");
}

TEST(ClipFileInfo, AnExistingFileGetsDateTimeAndSize) {
  TempDir dir;
  const std::string path = dir.write("take1.wav", std::string(1234, 'x'));
  ClipFileInfo info;
  FillClipFileInfo(&info, path);
  EXPECT_EQ(ClipFileImageSize(info), "1234");
  const std::string date = ClipFileImageDate(info);
  const std::string time = ClipFileImageTime(info);
  // The size is asserted first because the indexing below would otherwise run past a short string.
  ASSERT_EQ(date.size(), 8u);
  EXPECT_EQ(date[2], '/');
  EXPECT_EQ(date[5], '/');
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');

  // A new path keeps date, time and size.
  SetClipFilePath(&info, "/elsewhere/take2.wav");
  EXPECT_EQ(ClipFileImageName(info), "take2");
  EXPECT_EQ(ClipFileImageSize(info), "1234");
}

TEST(ClipFileInfo, Utf8PrefixNeverSplitsACharacter) {
  // The literal is split because `b` is a hex digit and would be read as part of the escape before
  // it.
  const std::string s = "a\xE2\x82\xAC" "b";  // a, the euro sign (3 bytes), b
  EXPECT_EQ(Utf8Prefix(s, 1), "a");
  // The euro sign fills bytes 1 to 3, so limits 2 and 3 fall back to 1, and 4 is the first limit
  // that holds it.
  EXPECT_EQ(Utf8Prefix(s, 2), "a");
  EXPECT_EQ(Utf8Prefix(s, 3), "a");
  EXPECT_EQ(Utf8Prefix(s, 4), "a\xE2\x82\xAC");
  EXPECT_EQ(Utf8Prefix(s, 9), s);
}

}  // namespace
