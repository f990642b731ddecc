// The gallery's slide show: the options dialog, the command, and the full-screen window's timers,
// keys, painting and media devices.
#include "gallery/slide_show.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gallery/gallery_view.h"
#include "model/gallery_entry.h"
#include "model/media_types.h"
#include "platform/framework/color_dialog.h"
#include "platform/framework/cursors.h"
#include "platform/framework/special_controls.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/draw_dib.h"
#include "platform/gdi/resources.h"
#include "platform/imagelib/display/display.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/media_headers.h"
#include "platform/win/global_memory.h"
#include "platform/win/numbered_names.h"

namespace {

constexpr UINT kSlideShowCommand = 33046;
// Runs parallel to kTransitionNames, so both arrays must change together: index 3 pairs code 5
// with "Blinds". Code 0 is the one DrawSlide turns into a random effect.
constexpr int kTransitionCodes[5] = {0, 1, 3, 5, 7};
constexpr const char* kTransitionNames[5] = {"Random", "Top Wipe", "Left Wipe", "Blinds", "Center"};

// The dialog's constructor calls this through a comma expression in its base initializer, so the
// template is registered before CDialog gets the id. The static local makes later dialogs skip the
// work.
void RegisterSlideShowTemplate() {
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kSlideShowDialog;
    t.caption = "Slide Show Options";
    t.fontFace = "MS Sans Serif";
    t.pointSize = 8;
    t.cx = 200;
    t.cy = 132;
    t.controls = {
        {-1, ControlKind::Text, "&Transition Type:", 8, 10, 60, 10, 0},
        {kSlideTransition, ControlKind::DropDownList, "", 70, 8, 70, 60, kControlGroup},
        {-1, ControlKind::Text, "&Play Interval:", 8, 28, 60, 10, 0},
        {kSlidePlayInterval, ControlKind::Edit, "", 70, 26, 20, 12, kControlGroup},
        {kSlideIntervalSpin, ControlKind::SpinButton, "", 90, 26, 8, 12, 0},
        {kSlideColorButton, ControlKind::PushButton, "Background &Color...", 8, 44, 84, 14, kControlGroup},
        {kSlideColorSwatch, ControlKind::BlackFrame, "", 98, 44, 42, 14, 0},
        {-1, ControlKind::GroupBox, "Clips to show", 8, 64, 132, 38, 0},
        {kSlideAllClips, ControlKind::RadioButton, "&All clips in gallery", 14, 76, 120, 10, kControlGroup},
        {kSlideSelectedClips, ControlKind::RadioButton, "&Selected clips only", 14, 88, 120, 10, 0},
        {kSlideReplay, ControlKind::CheckBox, "Automatic &replay", 8, 110, 120, 10, kControlGroup},
        {IDOK, ControlKind::DefPushButton, "OK", 146, 8, 46, 14, kControlGroup},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 146, 26, 46, 14, 0},
    };
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

// ShowCursor moves a display counter and returns the new value; the cursor disappears only below
// zero. From 0 one call gives -1 and the loop ends.
void HideCursorForShow() {
  while (ShowCursor(FALSE) >= 0) {
  }
}

// Raises the counter at least once, even when the cursor is already visible. It must therefore run
// only as the counterpart of HideCursorForShow, which showing_ takes care of.
void ShowCursorAfterShow() {
  while (ShowCursor(TRUE) < 0) {
  }
}

std::string PathOf(const GalleryEntry* clip) {
  std::string path;
  GetEntryPath(clip, &path);
  return path;
}

// The next clip to show after `clip` (the first at or after it when `inclusive`).
GalleryEntry* NextShown(GalleryEntry* clip, bool inclusive, int allClips) {
  // A null clip is passed through, so an empty gallery needs no test in the callers. Null also
  // comes back when the list ends without a clip that qualifies.
  GalleryEntry* c = clip == nullptr ? nullptr : (inclusive ? clip : NextEntry(clip));
  while (c != nullptr && allClips == 0 && c->selected != 1) c = NextEntry(c);
  return c;
}

// A still or a sequence file as a packed DIB with its size; 0 when it cannot be loaded.
HGLOBAL LoadPicture(const std::string& path, std::int16_t* width, std::int16_t* height) {
  const IMGHANDLE image = ImgLoad(path);
  // Failure shows as a negative handle here but as a zero block below. Either way the caller's
  // width and height keep their old values.
  if (image < 0) return 0;
  LONG w = 0, h = 0;
  WORD bits = 0;
  HGLOBAL block = ImgGetDib(image, &w, &h, &bits);
  // The DIB block outlives the image handle; from here it belongs to the caller, which releases it
  // with GlobalFree.
  ImgFree(image);
  if (block == 0) return 0;
  *width = static_cast<std::int16_t>(w);
  *height = static_cast<std::int16_t>(h);
  return block;
}

// Frames of an image sequence: its stored count, twice that for one field per file.
int SequenceFrames(const GalleryEntry* clip) {
  const auto* sequence = static_cast<const ImageSequenceHeader*>(clip->mediaHeader);
  // Without a header the clip counts as a single frame.
  if (sequence == nullptr) return 1;
  return sequence->frameCount * (sequence->fieldMode == 3 || sequence->fieldMode == 4 ? 2 : 1);
}

// Both ends belong to the range. StartClip asks this last, so a type its earlier tests accept
// never gets here.
bool IsStillType(std::int16_t type) { return type >= 201 && type <= 299; }

// Draws the picture at its drawn size, centred on the screen.
void DrawPictureCentred(CFullPlay* w, CDC* dc, const BITMAPINFOHEADER* header, bool begin) {
  // Width and height are limited separately, so proportions may change: 800x300 on a 640x480
  // screen is drawn as 640x300 at x 0, y 90.
  int dw = 0, dh = 0;
  w->DrawnSize(&dw, &dh);
  const int x = (w->screenWidth - dw) / 2, y = (w->screenHeight - dh) / 2;
  HDRAWDIB dd = DrawDibOpen();
  // The height is negative in a top-down DIB, hence the absolute value. The null bits pointer in
  // the draw call means that the pixels follow the header in the same block.
  if (begin) DrawDibBegin(dd, dc, dw, dh, header, header->biWidth, std::abs(header->biHeight), DDF_HALFTONE);
  DrawDibDraw(dd, dc, x, y, dw, dh, header, nullptr, 0, 0, header->biWidth, std::abs(header->biHeight),
              DDF_HALFTONE);
  if (begin) DrawDibEnd(dd);
  DrawDibClose(dd);
}

}  // namespace

// An item outside the list, such as the -1 of a combo box without a selection, becomes code 0.
int SlideTransitionOfItem(int item) { return item >= 0 && item < 5 ? kTransitionCodes[item] : 0; }

int SlideItemOfTransition(int code) {
  for (int i = 0; i < 5; ++i) {
    if (kTransitionCodes[i] == code) return i;
  }
  return 0;
}

// ---- the options dialog ----

CSlideShowDlg::CSlideShowDlg(CWnd* parent) : CDialog((RegisterSlideShowTemplate(), kSlideShowDialog), parent) {
  // The spin control sends events instead of changing the number itself; Step does the arithmetic.
  MapVbxEvent(kSlideIntervalSpin, AfxRegisterVBXEvent("SPINDOWN"), [this] { Step(-1); });
  MapVbxEvent(kSlideIntervalSpin, AfxRegisterVBXEvent("SPINUP"), [this] { Step(1); });
  MapCommand(kSlideColorButton, BN_CLICKED, [this] { ChooseColor(); });
  // The choice is stored at once, but only in the dialog's own field. StartSlideShow copies the
  // fields back after OK, so Cancel drops them.
  MapCommand(kSlideAllClips, BN_CLICKED, [this] {
    allClips = 1;
    CheckRadioButton(kSlideAllClips, kSlideSelectedClips, kSlideAllClips);
  });
  MapCommand(kSlideSelectedClips, BN_CLICKED, [this] {
    allClips = 0;
    CheckRadioButton(kSlideAllClips, kSlideSelectedClips, kSlideSelectedClips);
  });
  // The field is the truth and the check mark follows it: a click flips replay, then sets the box
  // to match.
  MapCommand(kSlideReplay, BN_CLICKED, [this] {
    replay = replay != 0 ? 0 : 1;
    CheckDlgButton(kSlideReplay, static_cast<UINT>(replay));
  });
}

BOOL CSlideShowDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Ctl3dSubclassDlg(this, CTL3D_ALL);
  if (CComboBox* combo = GetComboBox(kSlideTransition)) {
    combo->ResetContent();
    for (const char* name : kTransitionNames) combo->AddString(name);
    combo->SetCurSel(SlideItemOfTransition(transition));
  }
  SetDlgItemInt(kSlidePlayInterval, static_cast<UINT>(interval), TRUE);
  // Two characters are enough for the largest interval, 30.
  if (CEdit* edit = GetEdit(kSlidePlayInterval)) edit->LimitText(2);
  CheckRadioButton(kSlideAllClips, kSlideSelectedClips, allClips != 0 ? kSlideAllClips : kSlideSelectedClips);
  CheckDlgButton(kSlideReplay, replay != 0 ? 1 : 0);
  return TRUE;
}

// Steps from what is typed in the box, so 12 and an up event give 13. Unreadable text leaves the
// last good interval as the base. A typed 45 is not pulled back by an up event; OnOK does the
// clamping.
void CSlideShowDlg::Step(int delta) {
  BOOL ok = FALSE;
  const int value = static_cast<int>(GetDlgItemInt(kSlidePlayInterval, &ok, TRUE));
  if (ok) interval = static_cast<std::int16_t>(value);
  if (delta < 0 && interval > kSlideIntervalMin) --interval;
  if (delta > 0 && interval < kSlideIntervalMax) ++interval;
  SetDlgItemInt(kSlidePlayInterval, static_cast<UINT>(interval), TRUE);
}

RECT CSlideShowDlg::SwatchRect() {
  RECT r{0, 0, 0, 0};
  if (CWnd* swatch = GetDlgItem(kSlideColorSwatch)) {
    swatch->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates, while painting and invalidating need the dialog's
    // own.
    ScreenToClient(&r);
  }
  return r;
}

void CSlideShowDlg::ChooseColor() {
  CColorDialog dialog(color, CC_FULLOPEN | CC_RGBINIT, this);
  if (dialog.DoModal() != IDOK) return;
  color = dialog.GetColor();
  // Only the swatch area is invalidated; OnPaint then fills it with the new colour.
  const RECT r = SwatchRect();
  InvalidateRect(&r, FALSE);
}

void CSlideShowDlg::OnPaint() {
  // The base class paints first, so that the colour lies on top of the swatch control.
  CDialog::OnPaint();
  CDC* dc = GetDC();
  if (dc == nullptr) return;
  CBrush brush(color);
  const RECT r = SwatchRect();
  dc->FillRect(&r, &brush);
  ReleaseDC(dc);
}

// Fills the result fields before EndDialog, because StartSlideShow reads them as soon as DoModal
// returns. Out-of-range numbers are corrected silently: 0 becomes 1 and 99 becomes 30.
void CSlideShowDlg::OnOK() {
  BOOL ok = FALSE;
  const int value = static_cast<int>(GetDlgItemInt(kSlidePlayInterval, &ok, TRUE));
  if (!ok) {
    // What cannot be read as a number keeps the dialog open.
    AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* edit = GetDlgItem(kSlidePlayInterval)) edit->SetFocus();
    return;
  }
  // The interval keeps to the spin's range: 0 would fire at once forever.
  interval = static_cast<std::int16_t>(std::clamp(value, kSlideIntervalMin, kSlideIntervalMax));
  if (CComboBox* combo = GetComboBox(kSlideTransition)) {
    transition = static_cast<std::int16_t>(SlideTransitionOfItem(combo->GetCurSel()));
  }
  EndDialog(IDOK);
}

// ---- the full-screen window ----

CFullPlay::CFullPlay() { m_bAutoDelete = FALSE; }

CFullPlay::~CFullPlay() {
  // Virtual calls still reach CFullPlay here, so destroying the window runs OnDestroy and with it
  // EndShow. The steps below then find nothing left, and matter when no window exists.
  if (IsCreated()) DestroyWindow();
  FreePicture();
  CloseMediaDevice();
  if (animationOpen_) FlicClose(&animation);
}

BOOL CFullPlay::Create(CWnd* parentView, const RECT& rect, DWORD style) {
  // Static because the registered window class keeps using the brush handle after this call
  // returns.
  static CBrush windowColour(GetSysColor(COLOR_WINDOW));
  const char* cls = AfxRegisterWndClass(0, LoadCursor(IDC_ARROW), static_cast<HBRUSH>(windowColour.GetSafeHandle()));
  return CWnd::CreateEx(0, cls, "", style, rect, parentView);
}

void CFullPlay::DrawnSize(int* width, int* height) const {
  *width = std::min<int>(pictureWidth, screenWidth);
  *height = std::min<int>(pictureHeight, screenHeight);
}

void CFullPlay::FreePicture() {
  if (picture != 0) GlobalFree(picture);
  // Zero marks "no picture", which makes a second call harmless and makes DrawSlide paint plain
  // background.
  picture = 0;
}

void CFullPlay::CloseMediaDevice() {
  if (mediaDevice != 0) mciSendCommand(mediaDevice, MCI_CLOSE, 0, nullptr);
  mediaDevice = 0;
}

// Expects a window that is not showing and holds no picture, which StartSlideShow ensures by
// calling EndShow first. Focus is needed for the key that ends the show to arrive here.
void CFullPlay::Begin() {
  showing_ = true;
  ShowWindow(SW_SHOWNORMAL);
  SetFocus();
  HideCursorForShow();
  StartClip(false);
}

// The picture must already be freed, since the branches overwrite the handle. A clip that starts
// well leaves behind a timer or a media notification, and that is what later moves the show on.
void CFullPlay::StartClip(bool fromTimer) {
  if (currentClip == nullptr) return;
  const std::string path = PathOf(currentClip);
  const std::int16_t type = currentClip->mediaType;
  if (IsImageSequenceMediaType(type)) {
    sequenceFrame = 0;
    picture = LoadPicture(path, &pictureWidth, &pictureHeight);
    // Without its first file the show stays on the background until a key ends it.
    if (picture == 0) return;
    SetTimer(kFrameTimer, kSequenceFrameMs);
    Invalidate(FALSE);
  } else if (type == 101) {
    // Wipes the previous slide with the plain background before the movie opens. For the first
    // clip, showing the window already brings a paint.
    if (fromTimer) {
      CDC* dc = GetDC();
      DrawSlide(this, dc);
      ReleaseDC(dc);
    }
    PlayMciClip(this);
  } else if (type == 102 || type == 103) {
    if (FlicOpen(&animation, path.c_str()) != 0) {
      FlicClose(&animation);
      return;
    }
    if (FlicSkipFrames(&animation, 0) < 0) {
      FlicClose(&animation);
      return;
    }
    // Set only after both reader calls succeed, so EndShow and the destructor do not close a
    // reader that was closed above.
    animationOpen_ = true;
    pictureWidth = static_cast<std::int16_t>(animation.header.width);
    pictureHeight = static_cast<std::int16_t>(animation.header.height);
    picture = FlicFrameBlock(&animation);
    // The first frame is already on its way to the screen, so the count restarts and OnTimer
    // counts the frames after it.
    animation.framesRead = 0;
    SetTimer(kFrameTimer, kAnimationFrameMs);
    // FALSE skips erasing, so the old image stays visible until the transition draws over it.
    Invalidate(FALSE);
  } else if (IsWaveMediaType(type)) {
    // Nothing is invalidated for sound, so a still shown before it remains on the screen while it
    // plays.
    PlayMciClip(this);
  } else if (IsStillType(type)) {
    // A still that cannot be loaded shows the background alone for the interval.
    picture = LoadPicture(path, &pictureWidth, &pictureHeight);
    SetTimer(kSlideTimer, interval);
    Invalidate(FALSE);
  }
}

void CFullPlay::OnTimer(UINT id) {
  // Both timers replace the picture or move past it, so the old block goes first. The frame path
  // below assigns a new handle without freeing.
  FreePicture();
  if (id == kFrameTimer) {
    if (currentClip == nullptr) return;
    if (IsImageSequenceMediaType(currentClip->mediaType)) {
      ++sequenceFrame;
      std::string name;
      // A file missing in the middle draws nothing on its tick; the count goes on.
      if (NextNumberedName(PathOf(currentClip), sequenceFrame, name) != 0) {
        picture = LoadPicture(name, &pictureWidth, &pictureHeight);
      }
      // The first file was shown by StartClip, so 4 frames need 3 ticks: at sequenceFrame 3 the
      // frame timer stops. The last frame then stays for the slide interval.
      if (sequenceFrame >= SequenceFrames(currentClip) - 1) {
        KillTimer(kFrameTimer);
        SetTimer(kSlideTimer, interval);
      }
    } else if (animationOpen_) {
      FlicNextFrame(&animation);
      picture = FlicFrameBlock(&animation);
      // With 10 frames in the header this ends at framesRead 9, the first frame having been shown
      // before counting began.
      if (animation.framesRead >= animation.header.frames - 1) {
        FlicClose(&animation);
        animationOpen_ = false;
        KillTimer(kFrameTimer);
        SetTimer(kSlideTimer, interval);
      }
    }
    // Frames go straight to the window, without the transition and without refilling the
    // background around them.
    if (picture != 0) {
      const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(picture));
      CDC* dc = GetDC();
      DrawPictureCentred(this, dc, header, false);
      ReleaseDC(dc);
      GlobalUnlock(picture);
    }
    return;
  }
  // Windows timers repeat, so this one is stopped here and set again by whatever the next clip
  // needs.
  KillTimer(kSlideTimer);
  currentClip = NextShown(currentClip, false, allClips);
  // Wraps round to the first clip, inclusive so that it can be shown itself. With a single clip
  // the same one starts again; if none qualifies any more, the show ends despite replay.
  if (currentClip == nullptr && replay != 0) currentClip = NextShown(firstClip, true, allClips);
  if (currentClip == nullptr) {
    showing_ = false;
    ShowWindow(SW_HIDE);
    ShowCursorAfterShow();
    CloseMediaDevice();
    return;
  }
  StartClip(true);
}

// May be called when no show runs: each release tests its own state.
void CFullPlay::EndShow() {
  FreePicture();
  CloseMediaDevice();
  KillTimer(kSlideTimer);
  KillTimer(kFrameTimer);
  if (animationOpen_) {
    FlicClose(&animation);
    animationOpen_ = false;
  }
  // Without this test, a call outside a show would push the cursor counter above zero, and the
  // next hide would need more steps.
  if (showing_) {
    showing_ = false;
    ShowWindow(SW_HIDE);
    ShowCursorAfterShow();
  }
}

void CFullPlay::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  EndShow();
  CFrameWnd::OnKeyDown(key, repeat, flags);
}

void CFullPlay::OnPaint() {
  CPaintDC dc(this);
  DrawSlide(this, &dc);
}

BOOL CFullPlay::OnEraseBkgnd(CDC* dc) {
  // Paints the show's own colour in place of the class brush; returning TRUE tells Windows the
  // erasing is done.
  CBrush brush(background);
  CGdiObject* old = dc->SelectObject(static_cast<CGdiObject*>(&brush));
  RECT r;
  GetClientRect(&r);
  dc->PatBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  dc->SelectObject(old);
  return TRUE;
}

LRESULT CFullPlay::OnMciNotify(WPARAM code, LPARAM /*device*/) {
  // Closing a device that is still playing reports an abort, not success, so ending a show does
  // not start the timer again.
  if (code == MCI_NOTIFY_SUCCESSFUL) SetTimer(kSlideTimer, interval);
  return 0;
}

LRESULT CFullPlay::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MM_MCINOTIFY) return OnMciNotify(wParam, lParam);
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CFullPlay::OnDestroy() {
  // The window handle still exists at this point, so the timers can be killed and the window
  // hidden.
  EndShow();
  CFrameWnd::OnDestroy();
}

void DrawSlide(CFullPlay* w, CDC* dc) {
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap bitmap;
  // Made compatible with the target and not with the memory context, which starts with a
  // monochrome bitmap and would give a monochrome copy.
  bitmap.CreateCompatibleBitmap(dc, w->screenWidth, w->screenHeight);
  CGdiObject* oldBitmap = memory.SelectObject(static_cast<CGdiObject*>(&bitmap));
  CBrush brush(w->background);
  const RECT all{0, 0, w->screenWidth, w->screenHeight};
  memory.FillRect(&all, &brush);
  if (w->picture != 0) {
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(w->picture));
    DrawPictureCentred(w, &memory, header, true);
    GlobalUnlock(w->picture);
    // The previous clip's device stays open until the new picture is ready, so its last image is
    // not removed early. A playing clip has no picture, so a repaint does not stop it.
    w->CloseMediaDevice();
  }
  // The bitmap must leave the memory context before ImgDrawEffect is given its handle, as GDI lets
  // a bitmap be selected into one context at a time.
  memory.SelectObject(oldBitmap);
  memory.DeleteDC();
  // Code 0 draws from 1 to 10, a wider range than the codes the dialog offers by name.
  const int effect = w->transition >= 1 ? w->transition : std::rand() % 10 + 1;
  ImgDrawEffect(static_cast<HBITMAP>(bitmap.GetSafeHandle()), dc, 0, 0, effect);
}

void PlayMciClip(CFullPlay* w) {
  w->CloseMediaDevice();
  const std::string path = PathOf(w->currentClip);
  MCIERROR error = 0;
  if (IsWaveMediaType(w->currentClip->mediaType)) {
    MCI_OPEN_PARMS open;
    open.lpstrDeviceType = "waveaudio";
    open.lpstrElementName = path.c_str();
    error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open);
    if (error == 0) w->mediaDevice = open.wDeviceID;
  } else {
    MCI_ANIM_OPEN_PARMS open;
    open.lpstrDeviceType = "avivideo";
    open.lpstrElementName = path.c_str();
    open.dwStyle = WS_CHILD;
    open.hWndParent = w;
    error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_ANIM_OPEN_WS | MCI_ANIM_OPEN_PARENT,
                           &open);
    if (error == 0) {
      w->mediaDevice = open.wDeviceID;
      MCI_ANIM_WINDOW_PARMS show;
      show.nCmdShow = SW_SHOW;
      mciSendCommand(w->mediaDevice, MCI_WINDOW, MCI_ANIM_WINDOW_STATE, &show);
      MCI_STATUS_PARMS status;
      status.dwItem = MCI_ANIM_STATUS_HWND;
      mciSendCommand(w->mediaDevice, MCI_STATUS, MCI_STATUS_ITEM, &status);
      MCI_ANIM_RECT_PARMS where;
      mciSendCommand(w->mediaDevice, MCI_WHERE, MCI_ANIM_WHERE_SOURCE, &where);
      // The device reports the window it made for the movie. It is centred at source size and not
      // shrunk: 800 wide on a 640 screen starts at x -80.
      if (auto* movie = reinterpret_cast<CWnd*>(status.dwReturn)) {
        const int mw = where.rc.right - where.rc.left, mh = where.rc.bottom - where.rc.top;
        movie->MoveWindow((w->screenWidth - mw) / 2, (w->screenHeight - mh) / 2, mw, mh, TRUE);
      }
    }
  }
  // No notification will come from a clip that did not open, so the slide timer takes its place.
  if (error != 0) {
    w->mediaDevice = 0;
    w->SetTimer(kSlideTimer, w->interval);
    return;
  }
  MCI_PLAY_PARMS play;
  // The window receives MM_MCINOTIFY when playing ends, and WindowProc hands it to OnMciNotify.
  play.dwCallback = w;
  mciSendCommand(w->mediaDevice, MCI_PLAY, MCI_NOTIFY, &play);
}

void StartSlideShow(CGalleryView* view) {
  CSlideShowDlg dialog(view);
  dialog.color = view->slideBackground;
  dialog.interval = view->slideInterval;
  dialog.transition = view->slideTransition;
  dialog.allClips = view->slideAllClips;
  dialog.replay = view->slideReplay;
  if (dialog.DoModal() != IDOK) return;
  // The choices are kept in the view even if no show can start below, and so fill the dialog next
  // time.
  view->slideBackground = dialog.color;
  view->slideInterval = dialog.interval;
  view->slideTransition = dialog.transition;
  view->slideAllClips = dialog.allClips;
  view->slideReplay = dialog.replay;
  CFullPlay* w = view->fullPlay.get();
  GalleryEntry* gallery = view->GalleryNode();
  if (w == nullptr || !w->IsCreated() || gallery == nullptr) return;
  w->EndShow();
  w->background = dialog.color;
  // Seconds become milliseconds, widened before the multiplication: 2 gives 2000 and the maximum
  // of 30 gives 30000.
  w->interval = static_cast<DWORD>(dialog.interval) * 1000;
  w->transition = dialog.transition;
  w->allClips = dialog.allClips;
  w->replay = dialog.replay;
  // The gallery node itself is not shown; the clips begin with the entry after it.
  w->firstClip = NextEntry(gallery);
  w->currentClip = NextShown(w->firstClip, true, w->allClips);
  if (w->currentClip == nullptr) return;
  w->Begin();
}

void CreateSlideShowWindow(CGalleryView* view) {
  auto w = std::make_shared<CFullPlay>();
  CDC* dc = view->GetDC();
  w->screenWidth = static_cast<std::int16_t>(dc->GetDeviceCaps(HORZRES));
  w->screenHeight = static_cast<std::int16_t>(dc->GetDeviceCaps(VERTRES));
  view->ReleaseDC(dc);
  const RECT r{0, 0, w->screenWidth, w->screenHeight};
  // The style lacks WS_VISIBLE, so the window stays hidden until Begin. If creation fails the view
  // does not get it, and StartSlideShow checks for that.
  if (w->Create(view, r, WS_POPUP)) view->fullPlay = std::move(w);
}

void CGalleryView::MapSlideShowCommand() {
  MapCommand(kSlideShowCommand, [this] { StartSlideShow(this); });
  MapUpdateCommandUI(kSlideShowCommand, [this](CCmdUI* ui) { ui->Enable(clipCount >= 1); });
}
