// The gallery's slide show: its options dialog and the full-screen window that shows the clips
// one after the other: stills with a transition, image sequences and animations frame by frame,
// AVI and WAV clips through the media devices. Any key ends the show.
#pragma once

#include <cstdint>

#include "imaging/flic_reader.h"
#include "platform/framework/dialog.h"
#include "platform/framework/frame.h"
#include "platform/vfw/mci/mci.h"

class CGalleryView;
struct GalleryEntry;

constexpr UINT kSlideShowDialog = 295;
constexpr int kSlidePlayInterval = 373;
constexpr int kSlideIntervalSpin = 374;
constexpr int kSlideTransition = 375;
constexpr int kSlideColorButton = 371;
constexpr int kSlideColorSwatch = 372;
constexpr int kSlideAllClips = 162;
constexpr int kSlideSelectedClips = 163;
constexpr int kSlideReplay = 264;

constexpr UINT kSlideTimer = 1;     // the slide interval, and the step to the next clip
constexpr UINT kFrameTimer = 2;     // frames of image sequences and animations
constexpr UINT kSequenceFrameMs = 300;
constexpr UINT kAnimationFrameMs = 100;
constexpr int kSlideIntervalMin = 1;
constexpr int kSlideIntervalMax = 30;

// The transition code of each item of the combo box ("Random", "Top Wipe", "Left Wipe",
// "Blinds", "Center"), and the item of a code (0 for a code not in the list).
int SlideTransitionOfItem(int item);
int SlideItemOfTransition(int code);

class CSlideShowDlg : public CDialog {
 public:
  explicit CSlideShowDlg(CWnd* parent = nullptr);

  COLORREF color = RGB(128, 128, 255);
  std::int16_t interval = 2;  // seconds
  std::int16_t transition = 0;
  std::int16_t allClips = 1;
  std::int16_t replay = 1;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnPaint() override;

 private:
  void Step(int delta);
  void ChooseColor();
  RECT SwatchRect();
};

class CFullPlay : public CFrameWnd {
 public:
  CFullPlay();
  ~CFullPlay() override;

  // A window with a class of its own (arrow cursor, the window colour, no icon).
  BOOL Create(CWnd* parentView, const RECT& rect, DWORD style);

  // The show from the current clip on: the window shown, the cursor hidden, the clip started.
  void Begin();
  // Ends the show as a key does: timers killed, the device and reader closed, the window
  // hidden and the cursor shown again.
  void EndShow();
  bool IsShowing() const { return showing_; }

  void OnTimer(UINT id) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  LRESULT OnMciNotify(WPARAM code, LPARAM device);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Starts the current clip by its kind.
  void StartClip(bool fromTimer);
  void FreePicture();
  void CloseMediaDevice();
  // The picture's size drawn on the screen: the smaller of picture and screen each way.
  void DrawnSize(int* width, int* height) const;

  COLORREF background = RGB(128, 128, 255);
  DWORD interval = 2000;  // ms (32-bit: an interval of 66 s or more does not wrap)
  GalleryEntry* currentClip = nullptr;
  GalleryEntry* firstClip = nullptr;
  std::int16_t screenWidth = 0;
  std::int16_t screenHeight = 0;
  HGLOBAL picture = 0;  // packed DIB of the current picture, 0 when none
  std::int16_t pictureWidth = 0;
  std::int16_t pictureHeight = 0;
  std::int16_t transition = 0;
  std::int16_t sequenceFrame = 0;
  std::int16_t allClips = 1;
  std::int16_t replay = 1;
  FlicReader animation;
  MCIDEVICEID mediaDevice = 0;

 protected:
  void OnDestroy() override;
  void PostNcDestroy() override {}

 private:
  bool animationOpen_ = false;
  bool showing_ = false;
};

// Paints the background and the current picture into a screen-sized bitmap and brings it onto
// the context with the transition (a random one for code 0).
void DrawSlide(CFullPlay* window, CDC* dc);
// Opens and plays the current AVI or WAV clip; the show goes on after the interval when the
// device cannot be opened.
void PlayMciClip(CFullPlay* window);
// The Slide Show command.
void StartSlideShow(CGalleryView* view);
// The view's full-screen window, made hidden at the screen's size when the view is created.
void CreateSlideShowWindow(CGalleryView* view);
