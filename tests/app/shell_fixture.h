// The started program for the shell's tests: a settings folder and a current directory of the
// test's own, the application object, and the main window it made.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/editor_app.h"
#include "app/main_frame.h"
#include "platform/framework/message_pump.h"
#include "platform/win/paths.h"
#include "platform/win/settings.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir_ = GetCurrentDir();
    SetCurrentDir(cwd_.path());
    app_ = std::make_unique<CEditorApp>();
    // The tests open the windows they need.
    app_->newProjectAtStart = false;
  }
  void TearDown() override {
    ProjectQuestion() = nullptr;
    app_->CloseAllDocuments(TRUE);
    if (app_->m_pMainWnd != nullptr) app_->m_pMainWnd->DestroyWindow();
    PumpWaitingMessages();
    // Closing the main window asks the run loop to end: that request goes with the program.
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    app_->ExitInstance();
    app_.reset();
    SetCurrentDir(previousDir_);
  }
  // Runs the start-up; the main window must be there.
  CMainFrame& Start() {
    EXPECT_TRUE(app_->InitInstance());
    PumpWaitingMessages();
    CMainFrame* frame = app_->MainFrame();
    EXPECT_NE(frame, nullptr);
    return *frame;
  }
  std::string Ini() const { return SettingsPath(kProgramIniName); }
  std::string Profile(const char* section, const std::string& key) const {
    return GetPrivateProfileString(section, key, "<none>", Ini());
  }
  void WriteIni(const std::string& text) const {
    EnsureSettingsFolder();
    std::ofstream(Ini(), std::ios::binary) << text;
  }

  ScopedSettingsFolder settings_;
  TempDir cwd_;
  ScriptedUser user_;
  std::unique_ptr<CEditorApp> app_;

 private:
  std::string previousDir_;
};
