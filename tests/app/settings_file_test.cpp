// The settings file as the shell leaves it: the defaults without a file, the keys start-up and
// exit write, the plug-in folder read and never written; and the hidden key's free-memory switch.
#include <gtest/gtest.h>

#include "app/editor_app.h"
#include "app/main_frame.h"
#include "app/plugin_scan.h"
#include "app/preferences_dlg.h"
#include "model/app_state.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/color_dialog.h"
#include "platform/framework/status_bar.h"
#include "platform/win/paths.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/scripted_frames.h"
#include "timeline/draw/view_hooks.h"

namespace {

using SettingsFileTest = ShellTest;

TEST_F(SettingsFileTest, WithoutAFileEveryDefaultHoldsAndOnlyTheOwnersWrite) {
  ASSERT_FALSE(FileExists(Ini()));
  CMainFrame& frame = Start();
  for (const std::string& recent : frame.Recent()) EXPECT_EQ(recent, "");
  const COLORREF* colors = CColorDialog::GetSavedCustomColors();
  for (int i = 0; i < kCustomColorCount; ++i) EXPECT_EQ(colors[i], RGB(255, 255, 255)) << i;
  EXPECT_EQ(PluginFolder(), ProgramFolder());
  // Three entries are in the file as soon as start-up is done; the missing ENTRY3 shows the list
  // ends there.
  EXPECT_EQ(Profile("AVI Field Info", "ENTRY0"), "DPSC(1)");
  EXPECT_EQ(Profile("AVI Field Info", "ENTRY1"), "TVMJ(1)");
  EXPECT_EQ(Profile("AVI Field Info", "ENTRY2"), "TVJP(1)");
  EXPECT_EQ(Profile("AVI Field Info", "ENTRY3"), "<none>");
  ASSERT_TRUE(ChooseMenuItem(frame, ID_APP_EXIT));
  PumpWaitingMessages();
  // The exit is run by hand so that its writes are in the file before the checks below. TearDown
  // runs it once more, so ExitInstance has to bear a second call.
  app_->ExitInstance();
  EXPECT_EQ(Profile("Project", "File Name:"), "");
  EXPECT_EQ(Profile("Project", "File1:"), "<none>") << "only the recent projects there are";
  EXPECT_EQ(Profile("Color", "Custom Color15B"), "255");
  EXPECT_EQ(Profile("Plugin", "PLUGINDIRECTORY"), "<none>") << "read, never written";
}

TEST_F(SettingsFileTest, ThePluginFolderIsReadAndKeptAsItWas) {
  // The file must exist before Start, because the folder is expected to be known once start-up
  // returns.
  WriteIni("[Plugin]\nPLUGINDIRECTORY=/somewhere/else\n");
  CMainFrame& frame = Start();
  EXPECT_EQ(PluginFolder(), "/somewhere/else");
  ASSERT_TRUE(ChooseMenuItem(frame, ID_APP_EXIT));
  PumpWaitingMessages();
  app_->ExitInstance();
  EXPECT_EQ(Profile("Plugin", "PLUGINDIRECTORY"), "/somewhere/else");
}

TEST_F(SettingsFileTest, TheFreeMemoryKeyTurnsTheSwitchOnAndLaysOutTheStatusBar) {
  CMainFrame& frame = Start();
  // The hook is a plain pointer that is called two lines further on, so a null one has to stop the
  // test here.
  ASSERT_NE(DrawHooks().showFreeMemory, nullptr);
  EXPECT_EQ(frame.FreeMemorySwitch(), 0u);
  DrawHooks().showFreeMemory();
  EXPECT_EQ(frame.FreeMemorySwitch(), 1u);
  struct Pane {
    int index;
    int width;
  };
  for (const Pane& p : {Pane{0, 450}, Pane{1, 170}}) {
    // The id starts at 99 so that the 0 expected below can come only from GetPaneInfo; style and
    // width start at 0, which would fail their checks if left untouched.
    UINT id = 99, style = 0;
    int width = 0;
    frame.StatusBar().GetPaneInfo(p.index, id, style, width);
    EXPECT_EQ(id, 0u) << p.index;
    EXPECT_TRUE(style & SBPS_STRETCH) << p.index;
    EXPECT_EQ(width, p.width) << p.index;
  }
}

}  // namespace

namespace {

TEST_F(SettingsFileTest, ThePreferenceCommandReachesTheApplicationFromATimelineWindow) {
  CMainFrame& frame = Start();
  CDocument* doc = App().timelineTemplate->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  PumpWaitingMessages();
  bool opened = false;
  // The answer is registered before the command is chosen, as the dialog is modal and needs the
  // cancel to end it. The flag proves that the dialog came up at all.
  user_.OnDialog(kPreferencesTemplate, [&](CDialog& d) {
    opened = true;
    d.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_TRUE(ChooseMenuItem(frame, ID_PREFERENCES));
  PumpWaitingMessages();
  EXPECT_TRUE(opened);
}

}  // namespace
