/*
 * Tests copying a file in parts and checking that a path held in a fixed-size field can be
 * reached, both against real files in temporary folders. The copy tests look beyond the return
 * value at content, permissions, links, left-over files and memory, because a failed copy must
 * leave the target as it was. The access tests announce the expected message before the call and
 * afterwards require that none is pending.
 */
#include "model/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

std::string patterned(std::size_t size) {
  std::string s(size, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes. Byte 0 is 0 but byte 32768
  // is 130, so a part written twice or in the wrong place changes the content.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// Files of the folder other than the given ones (left-over temporary files).
int otherFiles(const TempDir& dir, std::initializer_list<std::string> known) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    bool listed = false;
    // Compares bare file names, so the known list must not hold full paths.
    for (const auto& k : known) listed = listed || entry.path().filename() == k;
    if (!listed) ++n;
  }
  return n;
}

}  // namespace

TEST(CopyFileByParts, CopiesWholeFilesOfEverySize) {
  // The sizes surround multiples of 32768: 32769 leaves a single byte after the first 32768, 65536
  // leaves nothing after the second, and 0 must still create an empty target.
  const std::size_t sizes[] = {0, 1, 32767, 32768, 32769, 65536, 100000};
  for (const std::size_t size : sizes) {
    TempDir dir;
    const std::string bytes = patterned(size);
    const std::string source = dir.write("source.avi", bytes);
    // Taken after the setup and compared after the copy, so a buffer that is not released shows
    // up.
    const std::size_t live = memtest::LiveBlocks();
    std::string error;
    EXPECT_EQ(CopyFileByParts(dir.file("target.avi"), source, &error), 1) << size << ": " << error;
    EXPECT_EQ(ReadFileBytes(dir.file("target.avi")), bytes) << size;
    EXPECT_EQ(FileSizeOf(dir.file("target.avi")), static_cast<long long>(size));
    EXPECT_EQ(otherFiles(dir, {"source.avi", "target.avi"}), 0) << size;
    EXPECT_EQ(memtest::LiveBlocks(), live);
  }
}

TEST(CopyFileByParts, ReplacesAnExistingTargetKeepingItsPermissionsAndLinks) {
  TempDir dir;
  const std::string source = dir.write("new.tle", patterned(40000));
  // Longer than the 40000 bytes that replace it, so a tail of old bytes would be noticed.
  const std::string target = dir.write("old.tle", std::string(70000, 'o'));
  // Permissions a newly created file would not usually have, so they survive only if the copy
  // preserves them.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(CopyFileByParts(target, source), 1);
  EXPECT_EQ(ReadFileBytes(target), patterned(40000));  // truncated to the new length
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // Through a symbolic link the file it names is replaced; the link stays a link.
  ASSERT_EQ(::symlink(target.c_str(), dir.file("link.tle").c_str()), 0);
  const std::string third = dir.write("third.tle", "third");
  ASSERT_EQ(CopyFileByParts(dir.file("link.tle"), third), 1);
  EXPECT_EQ(ReadFileBytes(target), "third");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.tle")));

  // A file copied onto itself keeps its content.
  ASSERT_EQ(CopyFileByParts(third, third), 1);
  EXPECT_EQ(ReadFileBytes(third), "third");
}

TEST(CopyFileByParts, FailsWithoutTouchingTheTarget) {
  TempDir dir;
  const std::string good = std::string(5000, 'g');
  const std::string source = dir.write("source.bmp", patterned(33000));
  const std::string target = dir.write("target.bmp", good);
  ASSERT_TRUE(MakeDirectories(dir.file("folder")));

  struct Case {
    const char* what;
    std::string target;
    std::string source;
  };
  // The first two cases fail on the source and the last two on the target. All share one folder,
  // and its state is checked once after the last failure.
  const Case cases[] = {
      {"missing source", target, dir.file("missing.bmp")},
      {"source is a folder", target, dir.file("folder")},
      {"target folder missing", dir.file("nowhere/target.bmp"), source},
      {"target is a folder", dir.file("folder"), source},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(CopyFileByParts(c.target, c.source, &error), 0) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // No memory for the copy buffer.
  memtest::FailNthAllocation(1);
  EXPECT_EQ(CopyFileByParts(target, source), 0);
  memtest::ResetFailures();

  EXPECT_EQ(ReadFileBytes(target), good);
  EXPECT_FALSE(FileExists(dir.file("nowhere/target.bmp")));
  EXPECT_TRUE(DirectoryExists(dir.file("folder")));
  EXPECT_EQ(otherFiles(dir, {"source.bmp", "target.bmp", "folder"}), 0);
}

TEST(CopyFileByParts, RefusesASourceShorterThanItsLength) {
  // Kernel attribute files report a length of a whole page but hold only a few bytes.
  const std::string source = "/sys/kernel/mm/transparent_hugepage/enabled";
  // Whether such a file exists depends on the system, so the test is skipped where the length does
  // not exceed the content.
  if (FileSizeOf(source) <= 0 || ReadFileBytes(source).size() >= static_cast<std::size_t>(FileSizeOf(source))) {
    GTEST_SKIP() << "no file whose length exceeds its content";
  }
  TempDir dir;
  const std::string target = dir.write("target.wav", "good");
  std::string error;
  EXPECT_EQ(CopyFileByParts(target, source, &error), 0);
  EXPECT_NE(error.find("shorter"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(target), "good");
  EXPECT_EQ(otherFiles(dir, {"target.wav"}), 0);
}

TEST(CheckDriveAccessible, ReportsAbsolutePathsThatNameNoFile) {
  TempDir dir;
  const std::string existing = dir.write("clip.bmp", "x");
  struct Case {
    std::string field;
    int result;
  };
  // Only absolute paths are checked. An empty field, a name starting with '*' and a relative name
  // give 0 even when no such file exists.
  const Case cases[] = {
      {"", 0},
      {"*Black", 0},
      {"*/no/such/folder/x.bmp", 0},
      {existing, 0},
      {dir.file("not-yet-made.bmp"), -1},  // the folder is there, the file is not
      {"plain.bmp", 0},                    // relative names are not checked
      {"no/such/folder/x.bmp", 0},
      {dir.file("gone/clip.bmp"), -1},
      {"/no/such/folder/x.bmp", -1},
  };
  for (const Case& c : cases) {
    ScriptedMessages messages;
    if (c.result == -1) messages.Expect(c.field + " is not accessible");
    // Filled with zeros, so a shorter path is followed by a zero byte.
    char field[128] = {};
    std::memcpy(field, c.field.data(), std::min(c.field.size(), sizeof field));
    EXPECT_EQ(CheckDriveAccessible(field, sizeof field), c.result) << c.field;
    EXPECT_EQ(messages.pending(), 0u) << c.field;
  }
}

TEST(CheckDriveAccessible, ReadsAFieldWithoutZeroByteOnlyToItsLength) {
  // An 80-byte field filled to its end, followed by bytes that are not part of it.
  char memory[96];
  std::memset(memory, 'a', sizeof memory);
  // The prefix has 9 characters, so 71 more fill the 80-byte field exactly and leave no room for a
  // zero byte. Reading too far would put the 'Z' into the message.
  const std::string path = "/no/such/" + std::string(71, 'a');
  std::memcpy(memory, path.data(), 80);
  memory[80] = 'Z';
  ScriptedMessages messages;
  messages.Expect(path + " is not accessible");
  EXPECT_EQ(CheckDriveAccessible(memory, 80), -1);
  EXPECT_EQ(messages.pending(), 0u);

  // A 128-byte field that is exactly the path of an existing file, with more bytes after it.
  TempDir dir;
  const std::string folder = dir.file("");
  // Pads the file name until the full path has 128 characters, which needs a folder path shorter
  // than that.
  const std::string name = std::string(128 - folder.size(), 'n');
  const std::string existing = dir.write(name, "x");
  ASSERT_EQ(existing.size(), 128u);
  char field[160];
  std::memset(field, 'q', sizeof field);
  std::memcpy(field, existing.data(), 128);
  // Reading on into the 'q' bytes would name a file that does not exist and give -1.
  EXPECT_EQ(CheckDriveAccessible(field, 128), 0);
}
