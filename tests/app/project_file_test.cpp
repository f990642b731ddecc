/*
 * Checks the project file from its bytes up to the rules built on it. Expected bytes are put
 * together by hand from the layout, so the encoder is compared with something other than the
 * decoder. Damaged bytes, wrong extensions and failed writes follow, each with a check that the
 * old data stays. The last two tests need no files: they cover the order of the recent projects
 * and the decision whether a project counts as modified.
 */
#include "app/project_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

// Low byte first. Negative values come out in two's complement, so -1 gives FF FF, and 5000 gives
// 88 13.
std::string Le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// A record built from the layout: L, the path and its zero, eleven placement words, the type.
std::string RecordBytes(const std::string& path, const std::vector<int>& placement, int type) {
  // L counts the closing zero: "/a.gy" has 5 bytes and gets L 6. With 22 bytes of placement and 2
  // of type the whole record takes 2 + 6 + 24 = 32 bytes.
  std::string s = Le16(static_cast<int>(path.size() + 1)) + path + std::string(1, '\0');
  for (int v : placement) s += Le16(v);
  return s + Le16(type);
}

// Leaves the placement's other fields at their defaults; the layout test expects 22 for the length
// and 0 for the flags. The right edge is derived from left, so left 5 gives 305.
ProjectRecord Record(const std::string& path, std::int16_t type, std::int16_t left) {
  ProjectRecord r;
  r.path = path;
  r.type = type;
  r.placement.showCommand = 1;
  r.placement.left = left;
  r.placement.top = 10;
  r.placement.right = static_cast<std::int16_t>(left + 300);
  r.placement.bottom = 200;
  r.placement.minX = -1;
  r.placement.minY = -1;
  return r;
}

TEST(ProjectFile, BytesFollowTheLayout) {
  const std::vector<ProjectRecord> records = {Record("/p/gallery.gy", kProjectGallery, 5),
                                              Record("/p/movie.tle", kProjectTimeline, 40)};
  // The eleven words are length, flags, show command, the minimized and maximized positions, then
  // left, top, right and bottom. The length 22 is the size of these words themselves, 11 * 2
  // bytes.
  const std::string want = Le16(2) +
                           RecordBytes("/p/gallery.gy", {22, 0, 1, -1, -1, 0, 0, 5, 10, 305, 200}, 1) +
                           RecordBytes("/p/movie.tle", {22, 0, 1, -1, -1, 0, 0, 40, 10, 340, 200}, 2);
  EXPECT_EQ(EncodeProjectFile(records), want);
  EXPECT_EQ(EncodeProjectFile({}), Le16(0));
  std::vector<ProjectRecord> back;
  ASSERT_TRUE(DecodeProjectFile(want, &back));
  EXPECT_EQ(back, records);

  // Paths of any length keep their real L.
  const std::string longPath = "/" + std::string(298, 'x') + ".gy";
  // The path has 1 + 298 + 3 = 302 bytes, so L is 303 and needs both of its bytes.
  ASSERT_TRUE(DecodeProjectFile(EncodeProjectFile({Record(longPath, 1, 0)}), &back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].path, longPath);
}

TEST(ProjectFile, BadFilesReadNothing) {
  const std::vector<int> place = {22, 0, 1, 0, 0, 0, 0, 0, 0, 10, 10};
  const std::string good = Le16(1) + RecordBytes("/a.gy", place, 1);
  // The path really has 4999 bytes and its zero, so nothing but the size of L can make this record
  // fail.
  const std::string longL = Le16(1) + Le16(5000) + std::string(4999, 'a') + std::string(1, '\0') + std::string(24, '\0');
  // The 24 zero bytes in some entries fill the place of the placement and the type. Those records
  // are complete in length and must fail on L or the path alone.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"L 0", Le16(1) + Le16(0) + std::string(24, '\0')},
      {"an empty path", Le16(1) + RecordBytes("", place, 1)},
      {"L 5000", longL},
      {"no zero at L - 1", Le16(1) + Le16(3) + "abc" + std::string(24, '\0')},
      {"a zero inside the path", Le16(1) + Le16(4) + std::string("a\0b\0", 4) + std::string(24, '\0')},
      {"a cut record", good.substr(0, good.size() - 1)},
      {"fewer records than counted", Le16(2) + RecordBytes("/a.gy", place, 1)},
      {"bytes after the last record", good + "x"},
      {"no count", "x"},
  };
  for (const auto& c : cases) {
    // Filled beforehand, because a failed decode must neither clear the caller's list nor add to
    // it.
    std::vector<ProjectRecord> out = {Record("kept", 1, 0)};
    EXPECT_FALSE(DecodeProjectFile(c.bytes, &out)) << c.what;
    EXPECT_EQ(out.size(), 1u) << c.what;
  }
}

TEST(ProjectFile, ReadingChecksTheExtensionAsAnExtension) {
  TempDir dir;
  const std::string bytes = EncodeProjectFile({Record("/a.gy", 1, 0)});
  std::vector<ProjectRecord> out;
  // The same valid bytes are used under three names, so the name alone decides. Case does not
  // matter, and .pj has to be the whole last extension: p.pj.txt and x.pjx are refused.
  EXPECT_EQ(ReadProjectFile(dir.write("p.PJ", bytes), &out), 1);
  EXPECT_EQ(ReadProjectFile(dir.write("p.pj.txt", bytes), &out), 0);
  EXPECT_EQ(ReadProjectFile(dir.write("x.pjx", bytes), &out), 0);
  EXPECT_EQ(ReadProjectFile(dir.file("missing.pj"), &out), 0);
}

TEST(ProjectFile, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.write("p.pj", "old bytes");
  {
    // Makes the write fail. The hook has to be taken out again before the later writes in this
    // test, which must reach the disk.
    filetest::SetWriteHook([](const std::string&) { return false; });
    ScriptedMessages boxes;
    boxes.Expect("Unable to output file! Make sure the destination drive/directory is not write protected and has enough space !");
    const int result = WriteProjectFile(path, {Record("/a.gy", 1, 0)});
    filetest::SetWriteHook(nullptr);
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(ReadFileBytes(path), "old bytes");
  EXPECT_EQ(ReadFileBytes(path).size(), 9u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::system(("test $(ls -A '" + dir.path() + "' | wc -l) -eq 1").c_str()), 0);
  {
    // The folder's name ends in .pj, so the extension cannot be the reason for the refusal.
    SCOPED_TRACE("a folder as the target");
    ::mkdir(dir.file("d.pj").c_str(), 0755);
    ScriptedMessages boxes;
    boxes.ExpectAny();
    EXPECT_EQ(WriteProjectFile(dir.file("d.pj"), {}), 0);
  }
  // An empty project is valid and consists of the count alone, two zero bytes.
  EXPECT_EQ(WriteProjectFile(path, {}), 1);
  EXPECT_EQ(ReadFileBytes(path), Le16(0));
}

TEST(RecentProjects, LoadsRecentCommandsAndSaves) {
  RecentProjects recent = {"A", "B", "C", "D"};
  // A path already in the list changes places with the top entry, so A and C swap and B stays. The
  // recent command below instead takes out entry 3, counted from 1, and moves the ones above it
  // down. A new path also moves the others down and drops the last.
  NoteRecentProject(recent, "C");  // Load Project of C
  EXPECT_EQ(recent, (RecentProjects{"C", "B", "A", "D"}));
  recent = {"A", "B", "C", "D"};
  MoveRecentProjectToTop(recent, 3);  // the recent command for C
  EXPECT_EQ(recent, (RecentProjects{"C", "A", "B", "D"}));
  recent = {"A", "B", "C", "D"};
  NoteRecentProject(recent, "E");  // saving a new project
  EXPECT_EQ(recent, (RecentProjects{"E", "A", "B", "C"}));
  recent = {"A", "", "", ""};
  NoteRecentProject(recent, "");  // an empty entry never matches
  EXPECT_EQ(recent, (RecentProjects{"", "A", "", ""}));
  recent = {"a", "B", "C", "D"};
  NoteRecentProject(recent, "A");  // exact comparison
  EXPECT_EQ(recent, (RecentProjects{"A", "a", "B", "C"}));
}

TEST(ProjectModified, Rules) {
  const std::vector<std::string> three = {"/g1.gy", "/g2.gy", "/t.tle"};
  const std::vector<ProjectDocument> threeOpen = {{"/g1.gy", false}, {"/g2.gy", false}, {"/t.tle", false}};
  std::vector<ProjectDocument> fourOpen = threeOpen;
  fourOpen.push_back({"/g3.gy", false});
  std::vector<ProjectDocument> oneModified = threeOpen;
  oneModified[1].modified = true;
  // With no window open the answer is 0, whatever is remembered. In Untitled.pj one titled
  // document is enough for 1. In a saved project the open documents must match the remembered ones
  // in paths and number, with none modified: a gallery and an untitled document against one
  // remembered path make 2 against 1, so the project is modified.
  const struct {
    const char* what;
    std::vector<ProjectDocument> docs;
    std::string project;
    std::vector<std::string> remembered;
    int count;
    int modified;
  } cases[] = {
      {"no window", {}, "/p.pj", three, 3, 0},
      {"a titled document in Untitled.pj", {{"/g1.gy", false}}, kUntitledProject, {}, 0, 1},
      {"untitled documents in Untitled.pj", {{"", false}}, kUntitledProject, {}, 0, 0},
      {"three remembered and open", threeOpen, "/p.pj", three, 3, 0},
      {"one of them modified", oneModified, "/p.pj", three, 3, 1},
      {"a fourth", fourOpen, "/p.pj", three, 3, 1},
      {"after a save that wrote the four", fourOpen, "/p.pj", {"/g1.gy", "/g2.gy", "/t.tle", "/g3.gy"}, 4, 0},
      {"an untitled document in a saved project", {{"/g1.gy", false}, {"", false}}, "/p.pj", {"/g1.gy"}, 1, 1},
      {"nothing remembered, the count differs", threeOpen, "/p.pj", {}, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsProjectModified(c.docs, c.project, c.remembered, c.count), c.modified) << c.what;
  }
}

}  // namespace
