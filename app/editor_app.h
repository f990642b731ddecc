// The application object: start-up in its fixed order, the idle hook that shows the free memory,
// the About box, and the release of what start-up took at exit.
#pragma once

#include <array>
#include <string>

#include "model/app_state.h"
#include "platform/framework/application.h"
#include "platform/gdi/gdi_objects.h"

class CMainFrame;
class CWnd;

constexpr int kVbxEventCount = 13;
// The control events the dialogs bind ("CLICK", "SPINUP", ...) and their message numbers.
extern const char* const kVbxEventNames[kVbxEventCount];
const std::array<UINT, kVbxEventCount>& VbxEventNumbers();
// Registers the event names once (before InitInstance).
void RegisterVbxEvents();
UINT VbxEventNumber(const char* name);

constexpr int kCustomColorCount = 16;

// A placeholder picture: a zero-filled locked block of a packed 24-bit DIB.
struct PlaceholderImage {
  HGLOBAL block = 0;
  BYTE* dib = nullptr;  // locked while the program runs; null when the file could not be read
};

class CEditorApp : public CWinApp {
 public:
  CEditorApp();
  ~CEditorApp() override;

  BOOL InitInstance() override;
  BOOL OnIdle(LONG count) override;
  int ExitInstance() override;

  AppState& State() { return state_; }
  CMainFrame* MainFrame() const;
  WORD PictureIconMarker() const { return pictureIconMarker_; }
  // 303 (AVI), 304 (FLI/FLC), 306 (image sequence), 305 (still image).
  std::array<CBitmap, 4>& PlaceholderThumbnails() { return thumbnails_; }
  // "video.bmp" twice, "sequence.bmp", "image.bmp".
  const std::array<PlaceholderImage, 4>& PlaceholderImages() const { return images_; }
  CWnd* GalleryPopup() const { return popup_; }
  CWnd* GalleryPopupShadow() const { return shadow_; }

  void OnAppAbout();

  // Start-up ends with a new untitled project (a gallery and a timeline window); tests that open
  // their own windows turn it off before InitInstance.
  bool newProjectAtStart = true;

 private:
  void InstallHooks();
  void ReadProjectSettings();
  void ReadCustomColors();
  void WriteCustomColors();
  void LoadPlaceholderImages();
  void ReleasePlaceholders();

  AppState state_;
  AppState* previousState_ = nullptr;
  WORD pictureIconMarker_ = 0;
  std::array<CBitmap, 4> thumbnails_;
  std::array<PlaceholderImage, 4> images_{};
  CWnd* popup_ = nullptr;
  CWnd* shadow_ = nullptr;
  bool started_ = false;
};

// A packed 24-bit DIB of the picture file in a zero-filled locked block; an empty result when
// the file cannot be read. The picture is promoted to 24 bits before it is copied.
PlaceholderImage LoadPlaceholderImage(const std::string& path);
void FreePlaceholderImage(PlaceholderImage& image);
