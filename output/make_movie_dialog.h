// The compile dialog: every output of the normal compile (AVI file, WAV file, display-only
// preview, image sequence, FLI/FLC animation) runs inside it. The caller fills the request
// (OutputKind, IsPreview, RangeStart, RangeEnd, OutputPath) and runs it modally; the compile runs
// in the dialog's first paint, pumping messages itself, and its result is what DoModal returns
// (1 ended normally, -1 failed or stopped). The dialog shows the time code of the frame being
// compiled, a status text and a progress bar.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/framework/dialog.h"
#include "platform/gdi/gdi_objects.h"
#include "render/compose_frame.h"

class CDC;
class ScreenSaverInhibit;
struct SourceFileNode;

constexpr UINT kMakeMovieDialogTemplate = 207;
constexpr int kMovieAreaControl = 353;
constexpr int kTimeCodeControl = 350;
constexpr int kStatusControl = 356;
constexpr int kAbortHintControl = 351;

// What a compile produces.
enum OutputKind : WORD {
  kOutputWav = 0,
  kOutputAvi = 1,
  kOutputDisplayOnly = 2,
  kOutputImageSequence = 3,
  kOutputAnimation = 4,
};

// PlayEntry, one compiled frame of a display-only preview (the renderer fills the entry the play
// cursor points to), is the renderer's: render/compose_frame.h.

// Registers the dialog's template (done by the constructor too).
void RegisterMakeMovieDialogTemplate();
// A compile dialog's template: the preview area, time code, status and ESC hint at their places.
void RegisterCompileDialogTemplate(UINT id, int areaId, int timeCodeId, int statusId, int abortHintId);

class CMakeMovieDlg : public CDialog {
 public:
  // The compile that runs in the first paint; it returns the dialog's result.
  using Compile = std::function<int(CMakeMovieDlg&)>;

  explicit CMakeMovieDlg(CWnd* parent = nullptr);
  // Removes the title images this run's renderer made for the active timeline.
  ~CMakeMovieDlg() override;

  int DoModal() override;

  // The compile every dialog runs (nullptr: the normal compile); returns the one it replaces.
  static Compile SetCompile(Compile compile);

  // The request.
  WORD OutputKind = kOutputAvi;
  WORD IsPreview = 0;
  LONG RangeStart = 0;
  LONG RangeEnd = 0;
  std::string OutputPath;  // the full path; image sequences: each file name written

  // The running compile's state.
  WORD FieldOutput = 0;  // image sequence in a field mode: time codes count at half the rate
  PlayEntry* PlayList = nullptr;
  PlayEntry* PlayCursor = nullptr;
  LONG CompileFps = 0;
  SourceFileNode* SourceCache = nullptr;
  CBrush ProgressBrush;
  CBrush* SavedBrush = nullptr;
  CDC* PaintDC = nullptr;  // the first paint's device context while the compile runs
  RECT ProgressRect{40, 200, 270, 224};
  HGLOBAL PreviousFrame = 0;
  // The dialog's controls as the compile addresses them, and the colour of the progress bar.
  int TimeCodeControlId = kTimeCodeControl;
  int StatusControlId = kStatusControl;
  int AbortHintControlId = kAbortHintControl;
  COLORREF ProgressColour = RGB(255, 0, 0);
  DWORD AudioInitialFrames = 0;  // of an AVI file's audio stream (how far the audio leads)

  // The time as hours, minutes, seconds and frames at CompileFps ("00:00:01:00").
  std::string FormatTimeCode(LONG ms) const;
  // The bar and the percentage for that time, drawn through PaintDC.
  void DrawCompileProgress(LONG t);
  // The raised and sunken frame around the bar; with createBrush the red ProgressBrush is made
  // first (the start of a compile). Selects ProgressBrush into PaintDC and keeps the brush it
  // replaced in SavedBrush.
  void DrawProgressFrame(bool createBrush);
  // Whether the compile has started (it runs once in the dialog's life).
  bool CompileStarted() const { return compileStarted_; }

 protected:
  // A compile dialog of another template (the trailing-effects compile).
  CMakeMovieDlg(UINT templateId, CWnd* parent);
  BOOL OnInitDialog() override;
  void OnPaint() override;
  bool compileStarted_ = false;

 private:
  std::unique_ptr<ScreenSaverInhibit> screenSaver_;
};
