/*
 * Shows the start-up picture as a dialog that takes its size from the image. OnInitDialog loads
 * the picture, centres the window, makes the screen bitmap that OnPaint draws and starts the
 * timer; the timer or a left click then ends it through Finish. The image and its bitmap are held
 * as a pair and released together.
 */
#include "app/splash_dlg.h"

#include "platform/framework/window_dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/imagelib/display/display.h"
#include "platform/win/paths.h"

namespace {

constexpr const char* kSplashPicture = "startup.tif";

void RegisterSplashTemplate() {
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kSplashDialogTemplate;
    t.cx = 100;
    t.cy = 60;
    t.fontFace = "MS Sans Serif";
    t.pointSize = 8;
    t.hasCaption = false;
    t.hasSystemMenu = false;
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

}  // namespace

std::string FindSplashPicture() {
  for (const std::string& folder : {GetCurrentDir(), ProgramFolder()}) {
    const std::string path = PathCombine(folder, kSplashPicture);
    if (FileExists(path)) return path;
  }
  return {};
}

// The comma operator registers the template first, so that it exists when the base constructor
// receives its id.
CSplashDlg::CSplashDlg() : CDialog((RegisterSplashTemplate(), kSplashDialogTemplate), nullptr) {}

CSplashDlg::~CSplashDlg() { FreePicture(); }

BOOL CSplashDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const std::string path = FindSplashPicture();
  if (!path.empty()) image_ = ImgLoad(path);
  LONG width = 0, height = 0;
  if (image_ < 0 || ImgGetInfo(image_, &width, &height, nullptr) < 0) {
    // No picture: nothing to show, start-up goes on at once.
    FreePicture();
    EndDialog(1);
    return TRUE;
  }
  CDC* dc = GetDC();
  const int screenW = dc != nullptr ? dc->GetDeviceCaps(HORZRES) : 0;
  const int screenH = dc != nullptr ? dc->GetDeviceCaps(VERTRES) : 0;
  // A 400 by 300 picture on a 1024 by 768 screen goes to x = 312, y = 234.
  SetWindowPos(nullptr, (screenW - width) / 2, (screenH - height) / 2, width, height, SWP_SHOWWINDOW);
  bitmap_ = ImgScreenBitmap(image_, dc);
  if (dc != nullptr) ReleaseDC(dc);
  SetTimer(kSplashTimer, kSplashMs);
  return TRUE;
}

void CSplashDlg::OnPaint() {
  CPaintDC dc(this);
  if (bitmap_ != 0) ImgDrawEffect(bitmap_, &dc, 0, 0, kSplashDisplayEffect);
}

BOOL CSplashDlg::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  // A press anywhere then reaches the splash.
  SetCapture();
  return CDialog::OnSetCursor(window, hitTest, message);
}

// The picture goes first and leaves bitmap_ at 0, so a paint that still arrives draws nothing.
void CSplashDlg::Finish() {
  FreePicture();
  KillTimer(kSplashTimer);
  ReleaseCapture();
  EndDialog(1);
}

void CSplashDlg::OnLButtonDown(UINT flags, POINT point) {
  Finish();
  CDialog::OnLButtonDown(flags, point);
}

void CSplashDlg::OnTimer(UINT id) {
  if (id == kSplashTimer) Finish();
}

// Resetting both handles lets Finish and the destructor each call this: the second call finds
// image_ at -1 and deletes nothing.
void CSplashDlg::FreePicture() {
  if (image_ >= 0) {
    if (bitmap_ != 0) DeleteObject(bitmap_);
    ImgFree(image_);
  }
  image_ = -1;
  bitmap_ = 0;
}
