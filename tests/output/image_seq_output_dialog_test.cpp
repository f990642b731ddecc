/*
 * Drives the image sequence folder dialog through a scripted user and checks what it stores.
 * DoModal returns IDCANCEL even after a good choice, so callers must look at Accepted, and then at
 * Prefix and Directory.
 */
#include "output/image_seq_output_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win/paths.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ImageSeqOutputDialogTest, PrefixRulesAndTheChosenFolder) {
  struct Case {
    const char* typed;
    const char* refusal;  // null: accepted
    const char* prefix;
  };
  TempDir dir;
  const std::string folder = dir.file("shots");
  std::filesystem::create_directory(folder);
  // A good prefix is cut to four characters, so abcde becomes abcd. The last case is an accented
  // letter in UTF-8, whose two bytes do not count as letters.
  for (const Case& c : {Case{"abcde", nullptr, "abcd"}, Case{"A1b2", nullptr, "A1b2"},
                        Case{"1abc", "First character must be alphablic letter", nullptr},
                        Case{"ab-c", "You must input alphablic or numeric letter", nullptr},
                        Case{"", "You must input prefix of image sequence", nullptr},
                        Case{"ab\xc3\xa9", "You must input alphablic or numeric letter", nullptr}}) {
    SCOPED_TRACE(c.typed);
    ScriptedUser user;
    if (c.refusal != nullptr) user.ExpectBox(c.refusal);
    CImageSeqOutputDlg dlg;
    bool stillOpen = false;
    user.OnFileDialog([&](CFileDialog& d) {
      EXPECT_TRUE(d.ChoosesFolder());
      d.SetDlgItemText(kImageSeqPrefixEdit, c.typed);
      const bool ended = d.ConfirmPath(folder);
      stillOpen = !ended;
      // A refused prefix leaves the dialog running, so the script must cancel it or DoModal would
      // not return.
      if (!ended) d.CancelDialog();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Nothing pending means the expected refusal box really appeared.
    EXPECT_EQ(user.messages().pending(), 0u);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(stillOpen);
      EXPECT_EQ(dlg.Accepted, 1);
      EXPECT_EQ(dlg.Prefix, c.prefix);
      EXPECT_EQ(dlg.Directory, folder + "/");
    } else {
      EXPECT_TRUE(stillOpen) << "a refused prefix keeps the dialog open";
      EXPECT_EQ(dlg.Accepted, 0);
    }
  }
}

TEST(ImageSeqOutputDialogTest, RootFolderAndCancel) {
  const std::string before = GetCurrentDir();
  {
    ScriptedUser user;
    CImageSeqOutputDlg dlg;
    user.OnFileDialog([&](CFileDialog& d) {
      d.SetDlgItemText(kImageSeqPrefixEdit, "shot");
      d.ConfirmPath("/");
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.Accepted, 1);
    // The root already ends in a slash, and no second one is added.
    EXPECT_EQ(dlg.Directory, "/");
  }
  // The current directory belongs to the whole process, so it is put back for whatever runs next.
  SetCurrentDir(before);
  ScriptedUser user;
  CImageSeqOutputDlg dlg;
  user.CancelFileDialog();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.Accepted, 0);
}

}  // namespace
