// The start-up picture: a caption-less window the size of "startup.tif", centred on the screen,
// that draws the picture with a display effect and ends after 4 seconds or at a click.
#pragma once

#include <string>

#include "platform/framework/dialog.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/imagelib/imagelib.h"

constexpr UINT kSplashDialogTemplate = 292;
constexpr UINT kSplashTimer = 0;
constexpr UINT kSplashMs = 4000;
constexpr int kSplashDisplayEffect = 5;

// Where the picture is: "startup.tif" in the current directory, else in the program's folder;
// empty when neither exists.
std::string FindSplashPicture();

class CSplashDlg : public CDialog {
 public:
  CSplashDlg();
  ~CSplashDlg() override;

  IMGHANDLE Image() const { return image_; }
  HBITMAP ScreenBitmap() const { return bitmap_; }

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnTimer(UINT id) override;

 private:
  void FreePicture();
  void Finish();

  IMGHANDLE image_ = -1;
  HBITMAP bitmap_ = 0;
};
