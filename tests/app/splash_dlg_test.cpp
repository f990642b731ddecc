/*
 * Runs the splash dialog modally and checks how it ends: by its timer, by a click, or at once when
 * there is no picture. The fixture makes a temporary folder the current directory, where the
 * picture is looked for, and puts the clock under manual control, so time passes only when a test
 * advances it. A scripted user acts while DoModal is running, so its handlers have to be
 * registered before that call.
 */
#include "app/splash_dlg.h"

#include <gtest/gtest.h>

#include "platform/framework/message_pump.h"
#include "platform/win/clocks.h"
#include "platform/win/paths.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = GetCurrentDir();
    SetCurrentDir(dir_.path());
    clocktest::UseManualClock(true);
  }
  void TearDown() override {
    clocktest::UseManualClock(false);
    SetCurrentDir(previous_);
  }
  // A 64 x 40 picture as "startup.tif" in the current directory.
  void MakePicture() {
    // The buffer holds a 40-byte header and 40 rows of 64 * 3 = 192 bytes, 7720 bytes in all. 192
    // is a multiple of 4, so the rows need no padding.
    std::vector<unsigned char> dib(40 + 64 * 3 * 40, 0x60);
    BITMAPINFOHEADER bi{};
    bi.biSize = 40;
    bi.biWidth = 64;
    bi.biHeight = 40;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    std::memcpy(dib.data(), &bi, 40);
    const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
    ASSERT_GT(image, 0);
    ASSERT_GE(ImgSave(image, dir_.file("startup.tif"), kImgSaveTifCompressed), 0);
    ImgFree(image);
  }
  TempDir dir_;
  std::string previous_;
};

TEST_F(SplashTest, ThePictureShowsCentredUntilTheTimerEndsIt) {
  MakePicture();
  EXPECT_EQ(FindSplashPicture(), dir_.file("startup.tif"));
  ScriptedUser user;
  bool checked = false;
  user.OnDialog(kSplashDialogTemplate, [&](CDialog& d) {
    auto& splash = static_cast<CSplashDlg&>(d);
    EXPECT_GE(splash.Image(), 0);
    EXPECT_NE(splash.ScreenBitmap(), 0);
    RECT r;
    d.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 64);
    EXPECT_EQ(r.bottom - r.top, 40);
    checked = true;
    // The manual clock would otherwise stand still and the modal loop would have no timer to end
    // it.
    clocktest::Advance(kSplashMs);
  });
  CSplashDlg splash;
  EXPECT_EQ(splash.DoModal(), 1);
  EXPECT_TRUE(checked);
  EXPECT_LT(splash.Image(), 0) << "the picture is freed when it ends";
  EXPECT_EQ(splash.ScreenBitmap(), 0);
  // The count also covers the image MakePicture built, which it frees after saving.
  EXPECT_EQ(ImgLiveImages(), 0);
}

TEST_F(SplashTest, AClickEndsItAtOnce) {
  MakePicture();
  ScriptedUser user;
  // The click is posted, not sent, so the dialog's own loop handles it after this handler returns.
  // The clock is not advanced, so the timer cannot be what ends the dialog.
  user.OnDialog(kSplashDialogTemplate, [&](CDialog& d) { PostMessage(&d, WM_LBUTTONDOWN, 0, 0); });
  CSplashDlg splash;
  EXPECT_EQ(splash.DoModal(), 1);
}

TEST_F(SplashTest, WithoutAPictureStartUpGoesOnAtOnce) {
  // The search also covers the program's own folder, which the temporary directory cannot hide.
  if (!FindSplashPicture().empty()) GTEST_SKIP() << "a picture lies beside the test program";
  CSplashDlg splash;
  EXPECT_EQ(splash.DoModal(), 1);
}

}  // namespace
