/*
 * Runs a compile inside a modal dialog and draws its progress. The first paint calls the installed
 * hook, or RunNormalCompile if there is none, and does not return until the compile is over; the
 * result then ends the dialog. Meanwhile PaintDC points at that paint's device context, and the
 * drawing methods do nothing when it is null. DrawProgressFrame has to come before
 * DrawCompileProgress, because it selects the brush that fills the bar.
 */
#include "output/make_movie_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "model/app_state.h"
#include "model/test_doc.h"
#include "output/normal_compile.h"
#include "platform/framework/screen_saver.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/dc.h"
#include "render/active_clips.h"

namespace {

// One hook shared by all dialogs, constructed on first use. An empty function selects the normal
// compile.
CMakeMovieDlg::Compile& compileHook() {
  static CMakeMovieDlg::Compile c;
  return c;
}

}  // namespace

void RegisterCompileDialogTemplate(UINT id, int areaId, int timeCodeId, int statusId, int abortHintId) {
  DialogTemplate t;
  t.id = id;
  t.x = 100;
  t.y = 50;
  t.cx = 177;
  t.cy = 157;
  t.fontFace = "MS Sans Serif";
  t.pointSize = 8;
  t.hasCaption = true;
  t.hasSystemMenu = false;
  // The compile draws at fixed pixels up to (270, 224).
  t.minClientWidth = 271;
  t.minClientHeight = 225;
  t.controls = {
      {areaId, ControlKind::BlackFrame, "", 41, 14, 87, 68, 0},
      {timeCodeId, ControlKind::CenteredText, "Time Code", 38, 89, 101, 8, 0},
      {statusId, ControlKind::CenteredText, " ", 29, 103, 120, 8, 0},
      {abortHintId, ControlKind::Text, "Press ESC to Abort!", 40, 142, 96, 8, 0},
  };
  RegisterDialogTemplate(t);
}

void RegisterMakeMovieDialogTemplate() {
  static const bool registered = [] {
    RegisterCompileDialogTemplate(kMakeMovieDialogTemplate, kMovieAreaControl, kTimeCodeControl, kStatusControl,
                                  kAbortHintControl);
    return true;
  }();
  (void)registered;
}

// The comma expression registers the template before the base constructor receives its id; the
// constructor body would run too late for that.
CMakeMovieDlg::CMakeMovieDlg(CWnd* parent)
    : CDialog((RegisterMakeMovieDialogTemplate(), kMakeMovieDialogTemplate), parent) {}

CMakeMovieDlg::CMakeMovieDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CMakeMovieDlg::~CMakeMovieDlg() {
  // Only the title files this run's renderer made are deleted; names read from a timeline file
  // are cleared, never followed.
  if (CTestDoc* doc = CurrentTimelineDoc()) DeleteTitleTempFiles(doc->eventList);
}

CMakeMovieDlg::Compile CMakeMovieDlg::SetCompile(Compile compile) {
  // Handing back the previous hook lets the caller restore it later.
  return std::exchange(compileHook(), std::move(compile));
}

int CMakeMovieDlg::DoModal() {
  const int result = CDialog::DoModal();
  // The screen saver comes back when the dialog has ended.
  screenSaver_.reset();
  return result;
}

BOOL CMakeMovieDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CWnd* area = GetDlgItem(kMovieAreaControl)) area->ShowWindow(SW_HIDE);
  FieldOutput = 0;
  screenSaver_ = std::make_unique<ScreenSaverInhibit>("Compiling a movie");
  return TRUE;
}

void CMakeMovieDlg::OnPaint() {
  // Constructed ahead of the early return, since a paint that is not validated would be sent again
  // and again.
  CPaintDC dc(this);
  // A paint that arrives through the compile's own pump only validates; so does every paint
  // after the compile, which runs once.
  if (compileStarted_) return;
  // Set before the compile starts: the compile pumps messages, and a nested paint would otherwise
  // start a second one.
  compileStarted_ = true;
  PaintDC = &dc;
  const int result = compileHook() ? compileHook()(*this) : RunNormalCompile(*this);
  // The device context is a local of this call, so the pointer must not outlive it.
  PaintDC = nullptr;
  if (!IsEnded()) EndDialog(result);
}

std::string CMakeMovieDlg::FormatTimeCode(LONG ms) const {
  const LONG s = ms / 1000;
  int hours = s / 3600;
  int minutes = (s % 3600) / 60;
  int seconds = (s % 3600) % 60;
  double f = static_cast<double>(CompileFps);
  // At 30 frames per second a field sequence counts 15, so 1500 ms reads 00:00:01:08 instead of
  // 00:00:01:15.
  if (FieldOutput != 0) f *= 0.5;
  const double fraction = static_cast<double>(ms) * static_cast<double>(0.001f) - s;
  int frames = static_cast<int>(f * fraction + 0.5);
  // A frame rounded up to the rate is the next second's first (only at a real rate).
  if (f >= 1.0 && frames == static_cast<int>(f)) {
    // At 30 frames per second, 1990 ms gives 0.99 * 30 + 0.5 = 30.2, so frame 30 turns into frame
    // 0 of second 2. Full seconds and minutes carry in the same way; hours have no limit.
    frames = 0;
    if (seconds < 59) {
      ++seconds;
    } else {
      seconds = 0;
      if (minutes < 59) {
        ++minutes;
      } else {
        minutes = 0;
        ++hours;
      }
    }
  }
  // Four ints of up to 11 characters, three colons and the terminator fit exactly.
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
  return text;
}

void CMakeMovieDlg::DrawCompileProgress(LONG t) {
  if (PaintDC == nullptr) return;
  // 64-bit products: ten hours of range times 100 do not fit in 32 bits.
  std::int64_t p = 0;
  const std::int64_t range = static_cast<std::int64_t>(RangeEnd) - RangeStart;
  // An empty range skips the division. Its start equals its end, and the start test below comes
  // last, so it shows 0%.
  if (range != 0) p = (static_cast<std::int64_t>(t) - RangeStart) * 100 / range;
  if (t == RangeEnd) p = 100;
  if (t == RangeStart) p = 0;
  // Times outside the range would otherwise give one of the two fills a negative width.
  p = std::clamp<std::int64_t>(p, 0, 100);
  // The bar is 220 pixels wide, the 230 of ProgressRect less 5 on each side. For a range of 1000
  // to 5000, time 2000 gives 25% and 55 pixels, leaving 165 white.
  const int w = static_cast<int>(p * 220 / 100);
  const int l = ProgressRect.left;
  const int top = ProgressRect.top;
  PaintDC->PatBlt(l + 5, top + 5, w, 14, PATCOPY);
  PaintDC->PatBlt(l + 5 + w, top + 5, 220 - w, 14, WHITENESS);
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%d%%", static_cast<int>(p));
  const int oldMode = PaintDC->SetBkMode(TRANSPARENT);
  PaintDC->TextOut(l + (ProgressRect.right - l) / 2 - 4, top + 4, text, n);
  PaintDC->SetBkMode(oldMode);
}

void CMakeMovieDlg::DrawProgressFrame(bool createBrush) {
  if (PaintDC == nullptr) return;
  const int l = ProgressRect.left, t = ProgressRect.top, r = ProgressRect.right, b = ProgressRect.bottom;
  CDC* dc = PaintDC;
  dc->SelectStockObject(WHITE_BRUSH);
  dc->PatBlt(l, t, r - l, 1, PATCOPY);
  dc->PatBlt(l, t, 1, b - t, PATCOPY);
  dc->SelectStockObject(DKGRAY_BRUSH);
  dc->PatBlt(l + 4, t + 4, r - l - 8, 1, PATCOPY);
  dc->PatBlt(l + 4, t + 4, 1, b - t - 7, PATCOPY);
  dc->SelectStockObject(DKGRAY_BRUSH);
  dc->PatBlt(l, b, r - l, 1, PATCOPY);
  // The negative height makes PatBlt fill upwards from the bottom edge.
  dc->PatBlt(r, b, 1, t - b, PATCOPY);
  dc->SelectStockObject(WHITE_BRUSH);
  dc->PatBlt(l + 4, b - 4, r - l - 8, 1, PATCOPY);
  dc->PatBlt(r - 4, b - 4, 1, t - b + 7, PATCOPY);
  if (createBrush) {
    // A stock brush is selected at this point, so the old ProgressBrush is not in use by this
    // device context when it is deleted.
    ProgressBrush.DeleteObject();
    ProgressBrush.CreateSolidBrush(ProgressColour);
  }
  // What SavedBrush receives is the white stock brush selected above, not the brush that was
  // selected on entry.
  SavedBrush = dc->SelectObject(&ProgressBrush);
}
