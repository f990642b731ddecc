/*
 * Checks where settings are kept and how ini files are read, changed and listed, plus the registry
 * calls. ScopedSettingsFolder gives each test its own empty settings folder, so the user's files
 * are not touched. Reads fall back to the caller's default and leave the disk alone, while the
 * first write creates the file.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/settings.h"
#include "tests/support/temp_dir.h"

namespace {

// The order is QNWIN_HOME as it stands, then XDG_CONFIG_HOME plus /qnwin, then HOME plus
// /.config/qnwin. Each variable is cleared before the next is tried, as an earlier one would win.
TEST(Settings, FolderFromEnvironment) {
  {
    ScopedEnv home("QNWIN_HOME", "/x/home");
    EXPECT_EQ(SettingsFolder(), "/x/home");
  }
  ScopedEnv none("QNWIN_HOME", "");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/x/cfg");
    EXPECT_EQ(SettingsFolder(), "/x/cfg/qnwin");
  }
  ScopedEnv noXdg("XDG_CONFIG_HOME", "");
  ScopedEnv user("HOME", "/x/u");
  EXPECT_EQ(SettingsFolder(), "/x/u/.config/qnwin");
}

TEST(Profile, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
  ScopedSettingsFolder settings;
  EXPECT_EQ(GetProfileText("Project", "File Name:", "Untitled.pj"), "Untitled.pj");
  EXPECT_EQ(GetProfileNumber("Project", "n", 7), 7);
  // The two reads above have not created the folder.
  EXPECT_FALSE(DirectoryExists(settings.path() + "/settings"));
  ASSERT_TRUE(WriteProfileText("Project", "File Name:", "/home/u/a.pj"));
  EXPECT_TRUE(FileExists(settings.path() + "/settings/qnwin.ini"));
  EXPECT_EQ(GetProfileText("project", "FILE NAME:", ""), "/home/u/a.pj") << "sections and keys ignore case";
}

TEST(Profile, WritesKeepEveryOtherLine) {
  ScopedSettingsFolder settings;
  const std::string ini = settings.path() + "/settings/qnwin.ini";
  // The file is written directly, and WriteFileAtomically does not create folders.
  MakeDirectories(settings.path() + "/settings");
  TempDir scratch;
  const std::string original =
      "; my notes\n[Color]\nCustom Color0a=255\n\n[AVI Field Info]\nENTRY0=DPSC(1)\nENTRY1 = MJPG(2) \n";
  ASSERT_TRUE(WriteFileAtomically(ini, original.data(), original.size()));

  EXPECT_EQ(GetProfileText("AVI Field Info", "entry1"), "MJPG(2)") << "blanks around the value are dropped";
  // The section is found despite its case and the line is replaced where it stands; the file keeps
  // its own spelling of the section name.
  ASSERT_TRUE(WriteProfileText("avi field info", "ENTRY0", "CVID(0)"));
  ASSERT_TRUE(WriteProfileText("AVI Field Info", "ENTRY2", "X(3)"));
  ASSERT_TRUE(WriteProfileText("Plugin", "PLUGINDIRECTORY", "/opt/plugins"));
  const std::string text = ReadFileBytes(ini);
  // The whole file is compared so that comments, blank lines and the odd spacing of ENTRY1 are
  // covered too. ENTRY2 goes right after the section's last line, and the new section goes at the
  // end after a blank line.
  EXPECT_EQ(text,
            "; my notes\n[Color]\nCustom Color0a=255\n\n[AVI Field Info]\nENTRY0=CVID(0)\nENTRY1 = MJPG(2) \n"
            "ENTRY2=X(3)\n\n[Plugin]\nPLUGINDIRECTORY=/opt/plugins\n");

  // A null value deletes a key, a null key the section.
  ASSERT_TRUE(WritePrivateProfileString("AVI Field Info", "ENTRY1", nullptr, "qnwin.ini"));
  EXPECT_EQ(GetProfileText("AVI Field Info", "ENTRY1", "gone"), "gone");
  ASSERT_TRUE(WritePrivateProfileString("Color", nullptr, nullptr, "qnwin.ini"));
  EXPECT_EQ(GetProfileNumber("Color", "Custom Color0a", -1), -1);
  // Deleting an earlier section leaves the later one readable.
  EXPECT_EQ(GetProfileText("Plugin", "PLUGINDIRECTORY"), "/opt/plugins");
}

TEST(Profile, BufferCallsNumbersQuotesAndKeyLists) {
  ScopedSettingsFolder settings;
  WritePrivateProfileString("S", "n", "  42abc", "t.ini");
  WritePrivateProfileString("S", "neg", "-5", "t.ini");
  WritePrivateProfileString("S", "word", "abc", "t.ini");
  WritePrivateProfileString("S", "q", "\" spaced \"", "t.ini");
  // Parsing skips leading blanks and stops at the first character that is not a digit.
  EXPECT_EQ(GetPrivateProfileInt("S", "n", 9, "t.ini"), 42u);
  // The call returns an unsigned type, so a negative value comes back only through the cast.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("S", "neg", 9, "t.ini")), -5);
  // A value that is not a number counts as 0; the default is for missing keys.
  EXPECT_EQ(GetPrivateProfileInt("S", "word", 9, "t.ini"), 0u);
  EXPECT_EQ(GetPrivateProfileInt("S", "missing", 9, "t.ini"), 9u);
  // One pair of quotes is removed, which is how a value keeps its outer blanks.
  EXPECT_EQ(GetPrivateProfileString("S", "q", "", "t.ini"), " spaced ");

  char buf[4];
  EXPECT_EQ(GetPrivateProfileString("S", "word", "", buf, sizeof buf, "t.ini"), 3u);
  EXPECT_STREQ(buf, "abc");
  char tiny[3];
  // A value that does not fit is cut: three bytes hold "ab" and the terminator, and the count is
  // 2.
  EXPECT_EQ(GetPrivateProfileString("S", "word", "", tiny, sizeof tiny, "t.ini"), 2u);
  EXPECT_STREQ(tiny, "ab");

  char keys[64];
  // A null key lists the section's keys in file order, each with its own terminator. The names
  // take 2 + 4 + 5 + 2 = 13 bytes, and one more zero closes the list outside the count.
  const DWORD n = GetPrivateProfileString("S", nullptr, "", keys, sizeof keys, "t.ini");
  EXPECT_EQ(std::string(keys, n), std::string("n\0neg\0word\0q\0", 13));
  EXPECT_EQ(keys[n], '\0');
}

TEST(Registry, StoresOneValuePerKey) {
  ScopedSettingsFolder settings;
  std::string v;
  // A key that was not set yet reports false instead of an empty value.
  EXPECT_FALSE(RegistryGetValue(HKEY_CLASSES_ROOT, "CLSID\\{x}\\InprocServer", v));
  ASSERT_TRUE(RegistrySetValue(HKEY_CLASSES_ROOT, "CLSID\\{x}\\InprocServer", "wavefile.dll"));
  ASSERT_TRUE(RegistryGetValue(HKEY_CLASSES_ROOT, "CLSID\\{x}\\InprocServer", v));
  EXPECT_EQ(v, "wavefile.dll");
}

}  // namespace
