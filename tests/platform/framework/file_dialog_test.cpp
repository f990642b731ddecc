// File dialogs: the filters of the program's dialogs, the default extension, the current
// directory after a confirmed dialog, the overwrite question and a template's own controls.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "platform/framework/file_dialog.h"
#include "platform/win/paths.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

// Fifteen text and pattern pairs. The blanks around the first pattern and the one after the
// closing bars are part of the input: the parser has to trim them and must not turn the last blank
// into a sixteenth pair.
const char kPlayFilter[] =
    "All Files (*.*) | *.*|AVI Files (.AVI)|*.avi|FLIC Files (.FLC)|*.flc|FLIC Files (.FLI)|*.fli|WAVE Files "
    "(.WAV)|*.wav|Bitmap Files (.BMP)|*.bmp|GIF Files (.GIF)|*.gif|JPEG Files (.JPG)|*.jpg|PCT Files "
    "(.PCT)|*.pct|PCX Files (.PCX)|*.pcx|TARGA Files (.TGA)|*.tga|TIFF Files (.TIF)|*.tif|DIB File "
    "(.DIB)|*.dib|PCD File (.PCD)|*.pcd|WPG Files (.WPG)|*.wpg|| ";

TEST(FileFilters, TheProgramsFiltersParseIntoTextAndPatternPairs) {
  struct Case {
    const char* filter;
    std::vector<FileFilter> pairs;
  };
  // The last three cases fix the odd inputs: a text with no pattern gives no pair, an empty string
  // gives an empty list, and in "a|*.a|b" the unpaired "b" is dropped while the pair before it is
  // kept.
  const Case cases[] = {
      {"*.avi | *.avi | *.AVI | *.AVI ||", {{"*.avi", "*.avi"}, {"*.AVI", "*.AVI"}}},
      {"*.flc | *.flc | *.FLC | *.FLC | *.fli | *.fli | *.FLI | *.FLI ||",
       {{"*.flc", "*.flc"}, {"*.FLC", "*.FLC"}, {"*.fli", "*.fli"}, {"*.FLI", "*.FLI"}}},
      {"*.tle | *.tle ||", {{"*.tle", "*.tle"}}},
      {"Filter Macro Files (.FLT)|*.flt||", {{"Filter Macro Files (.FLT)", "*.flt"}}},
      {"no pattern", {}},
      {"", {}},
      {"a|*.a|b", {{"a", "*.a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ParseFileFilter(c.filter), c.pairs);
  }
  const std::vector<FileFilter> play = ParseFileFilter(kPlayFilter);
  // Stops the test on a wrong count, since play[14] below would otherwise read past the end.
  ASSERT_EQ(play.size(), 15u);
  EXPECT_EQ(play[0], (FileFilter{"All Files (*.*)", "*.*"}));
  EXPECT_EQ(play[1], (FileFilter{"AVI Files (.AVI)", "*.avi"}));
  EXPECT_EQ(play[14], (FileFilter{"WPG Files (.WPG)", "*.wpg"}));

  // The two patterns differ in case alone, so index 1 for "*.AVI" shows that an exact match wins
  // over an earlier one that ignores case. "*.WAV" has no exact match in the long filter and falls
  // back to "*.wav" at index 4. The name is compared with the pattern's text and not matched as a
  // wildcard, hence -1 for "movie.avi".
  const auto avi = ParseFileFilter("*.avi | *.avi | *.AVI | *.AVI ||");
  EXPECT_EQ(FilterIndexForName(avi, "*.avi"), 0);
  EXPECT_EQ(FilterIndexForName(avi, "*.AVI"), 1);
  EXPECT_EQ(FilterIndexForName(play, "*.WAV"), 4) << "no exact match: without regard to case";
  EXPECT_EQ(FilterIndexForName(avi, "movie.avi"), -1);
}

TEST(FileFilters, DefaultExtensionIsAddedOnlyToANameWithoutOne) {
  struct Case {
    const char* name;
    const char* ext;
    const char* result;
  };
  // A dot counts as an extension in the last path part alone, so "my.dir/movie" still gets ".avi".
  // An extension given as ".pj" does not double its dot, an empty or wildcard one adds nothing,
  // and an empty name stays empty instead of becoming ".avi".
  const Case cases[] = {
      {"movie", "avi", "movie.avi"},
      {"movie.AVI", "avi", "movie.AVI"},
      {"my.dir/movie", "avi", "my.dir/movie.avi"},
      {"/abs/my.dir/clip.wav", "avi", "/abs/my.dir/clip.wav"},
      {"movie", ".pj", "movie.pj"},
      {"movie", "", "movie"},
      {"movie", "*.*", "movie"},
      {"", "avi", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AddDefaultExtension(c.name, c.ext), c.result);
  }
}

// The current directory belongs to the whole process, and a confirmed dialog changes it. TearDown
// puts the saved one back before dir_ is destroyed, so later tests do not start inside this test's
// folder.
class FileDialogs : public testing::Test {
 protected:
  void SetUp() override { saved_ = GetCurrentDir(); }
  void TearDown() override { SetCurrentDir(saved_); }
  TempDir dir_;
  std::string saved_;
};

TEST_F(FileDialogs, ConfirmedFolderBecomesTheCurrentDirectoryAndTheRequestIsRecorded) {
  std::filesystem::create_directories(dir_.file("out/my.dir"));
  SetCurrentDir(dir_.file("out"));
  ScriptedUser user;
  // The relative name is resolved against the current directory "out". It then gets the default
  // extension, giving out/my.dir/movie.avi, and the folder part out/my.dir becomes the current
  // directory.
  user.ChooseFile("my.dir/movie");
  // FALSE makes this a save dialog. The overwrite flag raises no question here because movie.avi
  // does not exist yet.
  CFileDialog dlg(FALSE, "avi", "*.avi", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.avi | *.avi | *.AVI | *.AVI ||");
  dlg.m_title = "Save As AVI File";
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetPathName(), dir_.file("out/my.dir/movie.avi"));
  EXPECT_EQ(dlg.GetFileName(), "movie.avi");
  EXPECT_EQ(dlg.GetFileExt(), "avi");
  EXPECT_EQ(dlg.GetFileTitle(), "movie");
  EXPECT_EQ(GetCurrentDir(), dir_.file("out/my.dir"));

  ASSERT_EQ(user.fileDialogs().size(), 1u);
  const ShownFileDialog& shown = user.fileDialogs()[0];
  EXPECT_FALSE(shown.open);
  EXPECT_EQ(shown.title, "Save As AVI File");
  EXPECT_EQ(shown.defExt, "avi");
  EXPECT_EQ(shown.initialName, "*.avi");
  // The record holds the folder at the time of showing, so it is still "out" although the
  // confirmed dialog has since moved the current directory to out/my.dir.
  EXPECT_EQ(shown.initialDir, dir_.file("out"));
  EXPECT_EQ(shown.filters.size(), 2u);
  // The initial name "*.avi" equals the first pair's pattern exactly, which selects filter 0 and
  // not the upper-case one.
  EXPECT_EQ(dlg.GetInitialFilter(), 0);
}

TEST_F(FileDialogs, APatternTypedAsTheNameChoosesNoFile) {
  SetCurrentDir(dir_.path());
  ScriptedUser user;
  // The handler runs inside DoModal and plays the user. A refused ConfirmPath leaves the dialog
  // open, so the handler has to end it itself with CancelDialog after the last pattern.
  user.OnFileDialog([](CFileDialog& d) {
    // Covers a bare pattern, one behind a folder part and one with a question mark. The folder
    // part must not move the current directory either, which is checked after DoModal.
    for (const char* typed : {"*.avi", "clips/*.AVI", "take?"}) {
      SCOPED_TRACE(typed);
      EXPECT_FALSE(d.ConfirmPath(typed)) << "a pattern only filters the list";
      EXPECT_FALSE(d.IsEnded());
    }
    d.CancelDialog();
  });
  CFileDialog dlg(FALSE, "avi", "*.avi", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.avi | *.avi ||");
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.GetPathName(), "");
  EXPECT_EQ(GetCurrentDir(), dir_.path());
}

TEST_F(FileDialogs, CancelKeepsTheCurrentDirectoryAndGivesNoPath) {
  SetCurrentDir(dir_.path());
  ScriptedUser user;
  user.CancelFileDialog();
  CFileDialog dlg(TRUE, "tle", "*.tle", OFN_HIDEREADONLY, "*.tle | *.tle ||");
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.GetPathName(), "");
  EXPECT_EQ(GetCurrentDir(), dir_.path());
}

TEST_F(FileDialogs, SaveDialogAsksBeforeReplacingAFile) {
  const std::string existing = dir_.write("old.avi", "x");
  SetCurrentDir(dir_.path());
  ScriptedUser user;
  // The two answers are used in order: No for the first ConfirmPath, Yes for the second. The box
  // names old.avi although "old" was typed, so the default extension is added before the file is
  // looked for.
  user.ExpectBox(existing + " already exists.\nDo you want to replace it?", IDNO);
  user.ExpectBox(existing + " already exists.\nDo you want to replace it?", IDYES);
  user.OnFileDialog([&](CFileDialog& d) {
    EXPECT_FALSE(d.ConfirmPath("old")) << "No keeps the dialog open";
    EXPECT_FALSE(d.IsEnded());
    EXPECT_TRUE(d.ConfirmPath("old"));
  });
  CFileDialog dlg(FALSE, "avi", "*.avi", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.avi | *.avi ||");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetPathName(), existing);
  EXPECT_EQ(ReadFileBytes(existing), "x") << "the dialog only chooses; it replaces nothing";
}

// A folder dialog with a prefix field of its own template, which closes by cancel from its OK.
class PrefixDialog : public CFileDialog {
 public:
  // With no filter and a template of its own, this open dialog reports ChoosesFolder as true. The
  // template must be registered under the same id before DoModal.
  PrefixDialog() : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ENABLETEMPLATE, nullptr) {
    m_templateId = 9536;
  }
  bool accepted = false;
  std::string prefix;
  std::string folder;

 protected:
  void OnOK() override {
    // Relies on the confirmed folder having been made the current directory before OnOK is called.
    folder = GetCurrentDir();
    // Room for four characters and the terminator, so longer input is cut: "shotX" is read as
    // "shot".
    char buf[5];
    GetDlgItemText(1001, buf, 5);
    prefix = buf;
    if (prefix.empty()) {
      AfxMessageBox("You must input prefix of image sequence");
      // Returning without the base OnOK refuses the confirmation and leaves the dialog open for
      // another try.
      return;
    }
    accepted = true;
    // The cancel command fixes the result of DoModal as IDCANCEL, and the base OnOK after it does
    // not change that. A caller therefore learns of success from accepted, not from the result.
    SendMessage(WM_COMMAND, MakeCommandParam(IDCANCEL, BN_CLICKED), 0);
    CFileDialog::OnOK();
  }
};

// Must run before a PrefixDialog is shown. The template id and the edit control's id 1001 are the
// ones PrefixDialog uses, and the file name field is present but hidden.
void RegisterPrefixTemplate() {
  DialogTemplate t;
  t.id = 9536;
  t.caption = "Image Sequence Output Location and Prefix";
  t.cx = 198;
  t.cy = 134;
  t.fontFace = "Helv";
  t.controls = {
      {IDOK, ControlKind::DefPushButton, "&OK", 130, 88, 50, 14, 0},
      {IDCANCEL, ControlKind::PushButton, "&Cancel", 130, 111, 50, 14, 0},
      {1001, ControlKind::Edit, "", 123, 30, 65, 14, 0},
      {kFileNameEditId, ControlKind::Edit, "", 95, 94, 9, 12, kControlHidden},
  };
  RegisterDialogTemplate(t);
}

TEST_F(FileDialogs, TemplateControlsAreReachedByIdAndOkMayEndTheDialogByCancel) {
  RegisterPrefixTemplate();
  std::filesystem::create_directories(dir_.file("frames"));
  SetCurrentDir(dir_.path());
  ScriptedUser user;
  user.ExpectBox("You must input prefix of image sequence");
  user.OnFileDialog([&](CFileDialog& d) {
    EXPECT_TRUE(d.ChoosesFolder());
    // The prefix is still empty, so OnOK shows the expected box and refuses. The second try with
    // the same relative name must again mean dir_/frames, not a folder below it.
    EXPECT_FALSE(d.ConfirmPath("frames"));
    d.SetDlgItemText(1001, "shotX");
    EXPECT_TRUE(d.ConfirmPath("frames"));
  });
  PrefixDialog dlg;
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(dlg.accepted);
  EXPECT_EQ(dlg.prefix, "shot");
  EXPECT_EQ(dlg.folder, dir_.file("frames"));
  EXPECT_EQ(GetCurrentDir(), dir_.file("frames"));
}

class PreviewingDialog : public CFileDialog {
 public:
  PreviewingDialog() : CFileDialog(TRUE, "gy", nullptr, OFN_HIDEREADONLY, "*.gy | *.gy ||") {}
  std::vector<std::string> selected;

 protected:
  // Collects the paths in the order of selection, so a test can compare the whole sequence.
  void OnFileSelected(const std::string& path) override { selected.push_back(path); }
};

TEST_F(FileDialogs, SelectionInTheListReachesTheDialogWithItsFullPath) {
  SetCurrentDir(dir_.path());
  ScriptedUser user;
  user.OnFileDialog([](CFileDialog& d) {
    d.SelectFile("one.gy");
    d.SelectFile("two.gy");
    // Confirming a name that is already selected reports no further selection: the list compared
    // below has two entries, not three. Neither file exists on disk, so selecting does not depend
    // on that.
    d.ConfirmPath("two.gy");
  });
  PreviewingDialog dlg;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.selected, (std::vector<std::string>{dir_.file("one.gy"), dir_.file("two.gy")}));
}

TEST_F(FileDialogs, UnexpectedFileDialogFailsTheTest) {
  // The user is created inside the block with nothing scripted, so the failure it raises is caught
  // here. The test passes when the block gives exactly one non-fatal failure containing this text,
  // title included.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUser user;
        CFileDialog d(TRUE);
        d.m_title = "Open Timeline File";
        d.DoModal();
      },
      "unexpected file dialog \"Open Timeline File\"");
}

}  // namespace

namespace {

// The Qt dialog itself: the name typed gets the default extension, the folder shown becomes the
// current directory, and the filters and title are the dialog's.
TEST_F(FileDialogs, QtDialogConfirmsATypedNameInTheFolderItShows) {
  std::filesystem::create_directories(dir_.file("clips"));
  SetCurrentDir(dir_.file("clips"));
  // Takes out the service in use and keeps it, so that it can be put back after DoModal and later
  // tests get it again.
  FileDialogService* before = SetFileDialogService(nullptr);
  InstallQtFileDialogService();
  QStringList filters;
  QString title;
  // DoModal blocks, so the steps of the user are queued first and run from the event loop of the
  // modal dialog.
  QTimer::singleShot(0, [&] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (fd == nullptr) {
      ADD_FAILURE() << "no file dialog is showing";
      // Some other modal window may be up when the cast fails. It is closed so that DoModal can
      // return and the failure is reported instead of the test hanging.
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    filters = fd->nameFilters();
    title = fd->windowTitle();
    fd->selectFile("movie");
    // QFileDialog::accept is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(fd, "accept");
  });
  CFileDialog dlg(FALSE, "avi", "*.AVI", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.avi | *.avi | *.AVI | *.AVI ||");
  dlg.m_title = "Save As AVI File";
  const int result = dlg.DoModal();
  SetFileDialogService(before);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.GetPathName(), dir_.file("clips/movie.avi"));
  EXPECT_EQ(GetCurrentDir(), dir_.file("clips"));
  EXPECT_EQ(title.toStdString(), "Save As AVI File");
  // Qt is given the text half of each pair, and both spellings stay although they differ in case
  // alone.
  EXPECT_EQ(filters, (QStringList{"*.avi", "*.AVI"}));
}

}  // namespace

namespace {

TEST_F(FileDialogs, QtDialogCarriesTheTemplatesOwnControls) {
  RegisterPrefixTemplate();
  std::filesystem::create_directories(dir_.file("frames"));
  SetCurrentDir(dir_.path());
  FileDialogService* before = SetFileDialogService(nullptr);
  InstallQtFileDialogService();
  PrefixDialog dlg;
  bool embedded = false;
  QTimer::singleShot(0, [&] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (fd == nullptr) {
      ADD_FAILURE() << "no file dialog is showing";
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    CWnd* edit = dlg.GetDlgItem(1001);
    // Reads the state while the dialog is up: the template's field must be a descendant of the Qt
    // dialog and visible, not a window of its own.
    embedded = edit != nullptr && fd->isAncestorOf(edit->GetWidget()) && edit->IsWindowVisible();
    // Four characters just fit the buffer in PrefixDialog::OnOK, so this prefix comes back uncut.
    dlg.SetDlgItemText(1001, "abc1");
    fd->setDirectory(QString::fromStdString(dir_.file("frames")));
    fd->selectFile(QString::fromStdString(dir_.file("frames")));
    QMetaObject::invokeMethod(fd, "accept");
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  SetFileDialogService(before);
  EXPECT_TRUE(embedded);
  EXPECT_TRUE(dlg.accepted);
  EXPECT_EQ(dlg.prefix, "abc1");
  EXPECT_EQ(dlg.folder, dir_.file("frames"));
  // The template's window must be gone once DoModal has returned, although the dialog object still
  // exists.
  EXPECT_FALSE(dlg.IsCreated());
}

}  // namespace

namespace {

// Enter and ESC typed into a template's own field are the Qt dialog's: Enter confirms the folder
// it shows (which becomes the current directory before OnOK reads it), ESC cancels. Either way
// the Qt dialog closes with the dialog.
TEST_F(FileDialogs, EnterAndEscInATemplateFieldAreTheQtDialogsOkAndCancel) {
  RegisterPrefixTemplate();
  std::filesystem::create_directories(dir_.file("frames"));
  // Both keys get a fresh dialog and the same starting directory, so the folder left by the Enter
  // pass cannot pass for a result of the ESC pass.
  for (const bool enter : {true, false}) {
    SCOPED_TRACE(enter ? "Enter" : "ESC");
    SetCurrentDir(dir_.path());
    FileDialogService* before = SetFileDialogService(nullptr);
    InstallQtFileDialogService();
    PrefixDialog dlg;
    bool stuck = false;
    QTimer::singleShot(0, [&] {
      auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (fd == nullptr) {
        ADD_FAILURE() << "no file dialog is showing";
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
        return;
      }
      // If the key does not close the dialog, this ends it after three seconds and turns a hang
      // into a failed check. With fd as the context object, the timer is dropped when the dialog
      // is destroyed.
      QTimer::singleShot(3000, fd, [fd, &stuck] {
        stuck = true;
        fd->reject();
      });
      fd->setDirectory(QString::fromStdString(dir_.file("frames")));
      fd->selectFile(QString::fromStdString(dir_.file("frames")));
      // Has to be set before Enter is sent, since an empty prefix would make OnOK show its message
      // box and keep the dialog open.
      dlg.SetDlgItemText(1001, "abc1");
      QWidget* edit = dlg.GetDlgItem(1001)->GetWidget();
      edit->setFocus();
      QTest::keyClick(edit, enter ? Qt::Key_Return : Qt::Key_Escape);
    });
    dlg.DoModal();
    SetFileDialogService(before);
    EXPECT_FALSE(stuck) << "the Qt dialog stayed open";
    // Enter also ends as a cancel through PrefixDialog::OnOK, so accepted tells the two keys apart
    // where the result of DoModal would not.
    EXPECT_EQ(dlg.accepted, enter);
    if (enter) {
      EXPECT_EQ(dlg.folder, dir_.file("frames"));
      EXPECT_EQ(GetCurrentDir(), dir_.file("frames"));
    } else {
      // The Qt dialog was already showing "frames" when ESC came, yet the current directory must
      // stay where it was.
      EXPECT_EQ(GetCurrentDir(), dir_.path());
    }
  }
}

}  // namespace

namespace {

// A dialog of several files that records each change of the list's selection.
class MultiFileDialog : public CFileDialog {
 public:
  MultiFileDialog()
      : CFileDialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                    "Video (*.avi)|*.avi|All Files (*.*)|*.*||") {}
  std::vector<std::vector<std::string>> selections;

 protected:
  // Stores the whole selection as it stands after the change, not just the file that was added or
  // removed.
  void OnSelectionChanged() override { selections.push_back(GetSelectedFiles()); }
};

TEST_F(FileDialogs, SeveralFilesAreListedSelectedAndConfirmed) {
  dir_.write("a.avi", "x");
  dir_.write("B.AVI", "x");
  dir_.write("c.bmp", "x");
  dir_.write("noext", "x");
  std::filesystem::create_directories(dir_.file("sub.avi"));
  SetCurrentDir(dir_.path());
  ScriptedUser user;
  MultiFileDialog dlg;
  user.OnFileDialog([&](CFileDialog& d) {
    // The filter "*.avi" takes B.AVI too, so case is ignored when matching. The order is by
    // character code, with "B" before "a", and the folder sub.avi is left out despite its name.
    EXPECT_EQ(d.GetFileListEntries(), (std::vector<std::string>{"B.AVI", "a.avi"})) << "folders are no entries";
    d.ShowFilter(1);
    // Under "*.*" the file "noext" is listed as well, so the pattern does not demand a dot in the
    // name.
    EXPECT_EQ(d.GetFileListEntries(), (std::vector<std::string>{"B.AVI", "a.avi", "c.bmp", "noext"}));
    d.SelectFiles({"a.avi"});
    d.SelectFiles({"a.avi", "c.bmp"});
    // One pattern refuses the whole list of names, a.avi included, and the dialog stays open for
    // the next call.
    EXPECT_FALSE(d.ConfirmPaths({"a.avi", "*.bmp"})) << "a pattern among the names";
    EXPECT_TRUE(d.ConfirmPaths({"a.avi", "c.bmp"}));
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  const std::vector<std::string> chosen = {dir_.file("a.avi"), dir_.file("c.bmp")};
  EXPECT_EQ(dlg.GetPathNames(), chosen);
  EXPECT_EQ(dlg.GetPathName(), chosen.front());
  // Just the two SelectFiles calls are recorded. Neither the refused nor the accepted ConfirmPaths
  // adds an entry, because the second selection already holds the confirmed files.
  ASSERT_EQ(dlg.selections.size(), 2u);
  EXPECT_EQ(dlg.selections[0], (std::vector<std::string>{dir_.file("a.avi")}));
  EXPECT_EQ(dlg.selections[1], chosen);
}

}  // namespace

namespace {

// A dialog of several files that keeps a list of its own: its OK handler ends it (by cancel) once
// the list holds a file, whether or not a name was typed.
class OwnListDialog : public CFileDialog {
 public:
  explicit OwnListDialog(bool ownHandler)
      : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_ENABLETEMPLATE, nullptr),
        ownHandler_(ownHandler) {
    m_templateId = 9537;
  }
  // Counts OKs that reach the handler's own branch, so it stays 0 when the base class handles OK.
  int oks = 0;
  bool listed = false;
  // Tells the Qt dialog whether to offer OK while the name is empty. It follows the same flag as
  // OnOK, so one class serves both halves of the test.
  bool TakesOkWithoutName() const override { return ownHandler_; }

 protected:
  void OnOK() override {
    if (!ownHandler_) {
      CFileDialog::OnOK();
      return;
    }
    ++oks;
    // Until the list holds a file, OK is counted and otherwise ignored, which leaves the dialog
    // open.
    if (listed) SendMessage(WM_COMMAND, MakeCommandParam(IDCANCEL, BN_CLICKED), 0);
  }

 private:
  bool ownHandler_;
};

// The Qt dialog offers OK with no name typed and no file selected to a dialog that takes such an
// OK, and its click reaches the dialog's OK handler; another dialog gets no such OK.
TEST_F(FileDialogs, QtDialogsOkWithoutANameReachesTheTemplatesHandler) {
  DialogTemplate t;
  t.id = 9537;
  t.caption = "Own list";
  t.cx = 120;
  t.cy = 40;
  t.controls = {
      {IDOK, ControlKind::DefPushButton, "&OK", 4, 4, 50, 14, 0},
      {IDCANCEL, ControlKind::PushButton, "&Cancel", 60, 4, 50, 14, 0},
      {1001, ControlKind::ListBox, "", 4, 20, 100, 16, 0},
  };
  RegisterDialogTemplate(t);
  SetCurrentDir(dir_.path());
  for (const bool ownHandler : {true, false}) {
    SCOPED_TRACE(ownHandler ? "own OK handler" : "the file dialog's OK");
    FileDialogService* before = SetFileDialogService(nullptr);
    InstallQtFileDialogService();
    OwnListDialog dlg(ownHandler);
    bool stuck = false;
    bool enabled = false;
    bool openAfterFirst = false;
    QTimer::singleShot(0, [&] {
      auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // Qt's own file dialog gives its button box this object name. Each lookup tolerates a null
      // from the one before, so a single check of ok covers all three.
      auto* box = fd != nullptr ? fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
      QPushButton* ok = box != nullptr ? box->button(QDialogButtonBox::Open) : nullptr;
      if (ok == nullptr) {
        ADD_FAILURE() << "no file dialog with an Open button is showing";
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
        return;
      }
      QTimer::singleShot(3000, fd, [fd, &stuck] {
        stuck = true;
        fd->reject();
      });
      // Lets events already queued run first, so that the button's state is read after they have
      // taken effect.
      QCoreApplication::processEvents();
      enabled = ok->isEnabled();
      // A click on a disabled Qt button does nothing, so in the second pass no handler runs and
      // the dialog is ended by reject below.
      ok->click();
      openAfterFirst = fd->isVisible();
      // Set between the clicks: the first OK finds the list empty and keeps the dialog open, the
      // second finds it filled and ends it. That gives the count of 2 checked below.
      dlg.listed = true;
      if (ownHandler) {
        ok->click();
      } else {
        fd->reject();
      }
    });
    const int result = dlg.DoModal();
    SetFileDialogService(before);
    EXPECT_FALSE(stuck) << "the Qt dialog stayed open";
    EXPECT_EQ(enabled, ownHandler) << "OK offered with no name typed";
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.oks, ownHandler ? 2 : 0);
    EXPECT_TRUE(dlg.GetPathName().empty());
  }
}

}  // namespace

namespace {

// A folder reached by typing its path as the name is the folder the dialog lists: its own list
// commands (Add All of the Collect dialog) then take that folder's files, not the one left.
TEST_F(FileDialogs, QtDialogListsTheFolderTypedAsTheName) {
  // The two folders hold different files, so the entries read later tell which folder was listed.
  dir_.write("a.avi", "x");
  std::filesystem::create_directories(dir_.file("sub"));
  dir_.write("sub/b.avi", "x");
  SetCurrentDir(dir_.path());
  FileDialogService* before = SetFileDialogService(nullptr);
  InstallQtFileDialogService();
  MultiFileDialog dlg;
  std::string shown;
  std::vector<std::string> entries;
  QTimer::singleShot(0, [&] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* edit = fd != nullptr ? fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (edit == nullptr) {
      ADD_FAILURE() << "no file dialog with a name field is showing";
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    edit->setText(QString::fromStdString(dir_.file("sub")));
    // Return on a folder's path opens the folder instead of confirming it. The dialog is still up
    // afterwards, so the list is read here, before reject.
    QTest::keyClick(edit, Qt::Key_Return);
    shown = dlg.GetShownFolder();
    entries = dlg.GetFileListEntries();
    fd->reject();
  });
  dlg.DoModal();
  SetFileDialogService(before);
  EXPECT_EQ(shown, dir_.file("sub"));
  EXPECT_EQ(entries, std::vector<std::string>{"b.avi"});
  // Moving to another folder drops the selection and reports it through OnSelectionChanged. The
  // check must be fatal because back() on an empty vector is undefined.
  ASSERT_FALSE(dlg.selections.empty()) << "the dialog hears of the emptied selection";
  EXPECT_TRUE(dlg.selections.back().empty());
}

}  // namespace
