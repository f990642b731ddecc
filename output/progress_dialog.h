// The small modeless window that long operations outside the compiles show while they run: a
// caption, a message (control 251), a red bar with the percentage, and "Press Esc To Cancel"
// (control 252, which callers whose work cannot be stopped hide). It draws only when asked
// (SetProgress) and reports an ESC pressed since the last call; it never closes itself.
#pragma once

#include <string>

#include "platform/framework/dialog.h"

constexpr UINT kProgressDialogTemplate = 129;
constexpr int kProgressBarControl = 398;
constexpr int kProgressMessageControl = 251;
constexpr int kProgressCancelControl = 252;
constexpr UINT kPressEscToCancelString = 61284;

// SetProgress results.
constexpr int kProgressGoOn = 1;
constexpr int kProgressEscape = 2;

// Registers the progress window's template (done by the constructor too).
void RegisterProgressDialogTemplate();

class CProgressDlg : public CDialog {
 public:
  // Creates the window at once (modeless, shown, centred on the desktop, at 0 %).
  explicit CProgressDlg(CWnd* parent = nullptr);

  void SetCaption(std::string caption);
  // Draws the bar and the percentage (0 to 100); kProgressEscape when ESC was pressed since the
  // last call (every further key-down is then removed), else kProgressGoOn. A key-down of another
  // key is taken and dropped.
  int SetProgress(SHORT percent);

 protected:
  BOOL OnInitDialog() override;
};

// Fills the timeline loader's progress hooks with this window (the application calls it at
// start-up).
void InstallTimelineProgressWindow();
