// The main frame's toolbar: a hovered button shows its name in the status bar and, with the
// frame's tool-tip switch on, in the tip window under it. A 10 ms timer notices the mouse leaving
// the buttons and brings back the idle prompt.
#pragma once

#include "app/tip_wnd.h"
#include "platform/framework/toolbar.h"

constexpr UINT kToolTipTimerId = 10;
constexpr UINT kToolTipTimerPeriod = 10;
constexpr UINT kIdlePromptId = 57345;

class CMyToolBar : public CToolBar {
 public:
  CMyToolBar() = default;
  ~CMyToolBar() override;

  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR) override;

  CTipWnd* TipWindow() const { return tip_.get(); }
  int CurrentButton() const { return current_; }
  UINT RunningTimer() const { return timer_; }

 protected:
  void OnMouseMove(UINT flags, POINT point) override;
  void OnTimer(UINT id) override;

 private:
  // Whether the frame's switch shows tips.
  bool TipsOn() const;
  std::unique_ptr<CTipWnd> tip_;
  int current_ = -1;
  UINT timer_ = 0;
};

// The tip text of a command (at most 127 bytes) into a buffer of 128; empty for other ids.
void GetButtonTipText(UINT id, char* buffer);

// Fills the timeline's tip-window hooks with the main frame toolbar's tip window.
void InstallTipWindowHooks();
