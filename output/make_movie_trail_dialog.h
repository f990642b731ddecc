// The trailing-effects compile dialog: AVI files, image sequences and animations whose frames are
// rendered layer by layer through the trailing-effects renderer, so that effects carrying the
// history of earlier frames work. It runs the compile's outputs of the normal compile with that
// renderer; its own set-up tests the disk for swap room, makes the four working buffers and the
// two trail files, and its end releases them. The progress bar is blue, and every paint during
// the compile redraws it at the frame in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "output/make_movie_dialog.h"
#include "output/trail_render.h"

class NormalCompile;

constexpr UINT kMakeMovieTrailDialogTemplate = 307;
constexpr int kTrailPreviewControl = 386;
constexpr int kTrailTimeCodeControl = 382;
constexpr int kTrailStatusControl = 385;
constexpr int kTrailAbortHintControl = 383;

void RegisterMakeMovieTrailDialogTemplate();

class CMakeMovieTrailDlg : public CMakeMovieDlg {
 public:
  explicit CMakeMovieTrailDlg(CWnd* parent = nullptr);
  ~CMakeMovieTrailDlg() override;

  // The set-up for the compile's sizes (after its settings are read): the swap test, the
  // working buffers, the free-memory test and the trail files. False after its message, with
  // nothing left allocated.
  bool BeginCompile(NormalCompile& compile);
  // Frees the working buffers and deletes the trail files and this run's title files; runs
  // again harmlessly.
  void EndCompile();
  // The working buffers again and new trail files: false after its message.
  bool CreateTrailBuffers();
  void FreeTrailBuffers();

  // The running compile's state.
  WORD DoubleSize = 0;
  LONG FrameTime = 0;  // the frame in progress; later paints draw the bar at it
  SHORT OutputWidth = 0;
  SHORT OutputHeight = 0;
  std::uint64_t ImageSize = 0;  // S: the 24-bit image size at the output size
  TrailBuffers Buffers;
  std::uint64_t SwapReserve = 0;  // of the last set-up
  int WorkWidth() const { return OutputWidth * (DoubleSize != 0 ? 2 : 1); }
  int WorkHeight() const { return OutputHeight * (DoubleSize != 0 ? 2 : 1); }
  // Tests: called with the dialog when a set-up has succeeded (empty: none).
  static void SetBeginObserver(std::function<void(const CMakeMovieTrailDlg&)> observer);
  // The renderer's arguments for a frame of the compile.
  TrailRenderArgs Args(const NormalCompile& compile) const;

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;

 private:
  bool AllocBuffers(bool checkSize);
  bool MakeTrailFiles();
};
