/*
 * Checks path splitting, the current directory, the two file interfaces, atomic writes and
 * temporary file names against real files. Tests that touch the disk work in a TempDir of their
 * own, so they do not see each other's files. State that outlasts a call, such as the current
 * directory, a folder's mode or TMPDIR, is put back by the test that changed it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/temp_files.h"
#include "tests/support/temp_dir.h"

namespace {

// The extension starts at the last dot after the last slash, so dots in folder names do not count
// and a name's leading dot belongs to the name. The folder keeps its final slash, which lets
// JoinPath give back the exact input.
TEST(Paths, SplitAndJoin) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/home/u/clip.avi", "/home/u/", "clip", ".avi"},
      {"/home/u/my.clips/seq0001", "/home/u/my.clips/", "seq0001", ""},
      {"/home/u/archive.tar.gz", "/home/u/", "archive.tar", ".gz"},
      {"clip.AVI", "", "clip", ".AVI"},
      {"/home/u/.profile", "/home/u/", ".profile", ""},
      {"/home/u/dir/", "/home/u/dir/", "", ""},
      {"/home/u/Été vidéo.wav", "/home/u/", "Été vidéo", ".wav"},
      {"/a/b.c/d", "/a/b.c/", "d", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.folder, c.folder);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.extension, c.ext);
    EXPECT_EQ(JoinPath(p), c.path);
  }
  EXPECT_TRUE(HasExtension("/x/Clip.Avi", ".AVI"));
  // Only the last component counts: the .avi here ends a folder name.
  EXPECT_FALSE(HasExtension("/x.avi/clip", ".avi"));
  // One slash joins the parts, whether both sides bring one or neither does.
  EXPECT_EQ(PathCombine("/a/", "/b"), "/a/b");
  EXPECT_EQ(PathCombine("/a", "b"), "/a/b");
}

TEST(Paths, CurrentDirectoryIsOurOwn) {
  const std::string start = GetCurrentDir();
  // The trailing slash is dropped when the directory is stored, as the next check shows.
  SetCurrentDir("/tmp/");
  EXPECT_EQ(GetCurrentDir(), "/tmp");
  EXPECT_EQ(ResolvePath("x.avi"), "/tmp/x.avi");
  EXPECT_EQ(ResolvePath("/abs/x.avi"), "/abs/x.avi");
  // Later tests in the same process would otherwise resolve relative names against /tmp.
  SetCurrentDir(start);
}

TEST(Files, LowLevelCallsReadWriteSeek) {
  TempDir dir;
  const std::string p = dir.file("a.bin");
  HFILE f = _lcreat(p.c_str(), 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "hello world", 11), 11u);
  EXPECT_EQ(_llseek(f, 6, FILE_BEGIN), 6);
  char buf[16] = {};
  // Asks for 16 bytes from position 6 of 11 and gets the 5 that are left. The zeroed buffer ends
  // the text for the string comparison.
  EXPECT_EQ(_lread(f, buf, 16), 5u);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(_llseek(f, 0, FILE_END), 11);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lopen(dir.file("missing").c_str(), OF_READ), HFILE_ERROR);
  // A failed open can be passed on to a read, which reports failure as -1 in an unsigned type.
  EXPECT_EQ(_lread(HFILE_ERROR, buf, 1), static_cast<UINT>(-1));
}

TEST(Files, ExclusiveShareModeRefusesASecondOpener) {
  TempDir dir;
  const std::string p = dir.write("x", "abc");
  CFile a;
  ASSERT_TRUE(a.Open(p, CFile::modeReadWrite | CFile::shareExclusive));
  CFile b;
  EXPECT_FALSE(b.Open(p, CFile::modeRead | CFile::shareDenyWrite));
  CFile c;
  EXPECT_TRUE(c.Open(p, CFile::modeRead | CFile::shareDenyNone)) << "an opener that asks for no lock";
  a.Close();
  // Closing the exclusive opener releases its lock, and the CFile whose first Open failed can be
  // used again. c is still open and does not stand in the way, as it holds no lock.
  EXPECT_TRUE(b.Open(p, CFile::modeRead | CFile::shareDenyWrite));
}

TEST(Files, CFileLengthStatusRemove) {
  TempDir dir;
  CFile f;
  ASSERT_TRUE(f.Open(dir.file("f"), CFile::modeCreate | CFile::modeReadWrite));
  EXPECT_TRUE(f.Write("12345", 5));
  EXPECT_EQ(f.GetLength(), 5);
  EXPECT_TRUE(f.SetLength(2));
  // SeekToEnd returns the new position, which doubles as a check that SetLength cut the file to 2
  // bytes.
  EXPECT_EQ(f.SeekToEnd(), 2);
  f.Close();
  CFileStatus st;
  ASSERT_TRUE(CFile::GetStatus(dir.file("f"), st));
  EXPECT_EQ(st.m_size, 2);
  EXPECT_TRUE(CFile::Rename(dir.file("f"), dir.file("g")));
  EXPECT_TRUE(CFile::Remove(dir.file("g")));
  EXPECT_FALSE(CFile::GetStatus(dir.file("g"), st));
  // The same object is opened again after Close; the missing folder makes it fail and leaves a
  // text in lastError.
  EXPECT_FALSE(f.Open(dir.file("nope/x"), CFile::modeRead));
  EXPECT_FALSE(f.lastError().empty());
}

TEST(Files, AtomicWriteKeepsTargetOnFailure) {
  TempDir dir;
  const std::string p = dir.write("t.txt", "old");
  ASSERT_TRUE(WriteFileAtomically(p, "new!", 4));
  EXPECT_EQ(ReadFileBytes(p), "new!");
  // A folder that cannot be written: the write fails and the target is unchanged.
  ::chmod(dir.path().c_str(), 0500);
  // The result is only stored here, so that the folder has its mode back before anything is
  // checked.
  const bool wrote = WriteFileAtomically(p, "other", 5);
  ::chmod(dir.path().c_str(), 0700);
  // Root may write despite the folder's mode, so the outcome is only fixed for other users.
  if (::geteuid() != 0) {
    EXPECT_FALSE(wrote);
    EXPECT_EQ(ReadFileBytes(p), "new!");
  }
  // Missing parent folders are not created by the write.
  EXPECT_FALSE(WriteFileAtomically(dir.file("no/such/dir/x"), "x", 1));
}

TEST(TempFiles, NamesAndCreation) {
  TempDir dir;
  ScopedEnv env("TMPDIR", dir.path());
  std::string name;
  // A number other than 0 is used as given: the prefix is cut to three characters and 0x1A becomes
  // the four hex digits 001A.
  EXPECT_EQ(GetTempFileName(0, "brlwave", 0x1A, name), 0x1Au);
  EXPECT_EQ(name, dir.path() + "/brl001A.tmp");
  EXPECT_FALSE(FileExists(name)) << "a given number creates nothing";

  std::string a;
  std::string b;
  // Number 0 asks for a free number and creates the file, which is what keeps the second call from
  // returning the same name.
  const UINT na = GetTempFileName(0, "tle", 0, a);
  const UINT nb = GetTempFileName(0, "tle", 0, b);
  ASSERT_NE(na, 0u);
  ASSERT_NE(nb, 0u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(FileExists(a));
  EXPECT_TRUE(FileExists(b));
  EXPECT_EQ(a.rfind(dir.path() + "/tle", 0), 0u);

  char small[8];
  EXPECT_EQ(GetTempFileName(0, "tle", 0, small, sizeof small), 0u) << "a buffer too small for the name";
  EXPECT_EQ(small[0], '\0');
}

}  // namespace
