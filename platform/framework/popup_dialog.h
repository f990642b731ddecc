// The information pop-ups shown beside the pointer, and their shadows. A press of either mouse
// button, Enter or Esc hides a pop-up (the class says what goes with it) and never ends it.
#pragma once

#include "platform/framework/dialog.h"

class CInfoPopupDialog : public CDialog {
 public:
  using CDialog::CDialog;
  // Hides the pop-up and what belongs to it.
  virtual void Dismiss() = 0;

 protected:
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnOK() override { Dismiss(); }
  void OnCancel() override { Dismiss(); }
};

// A pop-up's shadow: a window painted black.
class CPopupShadowDialog : public CDialog {
 public:
  using CDialog::CDialog;
  ~CPopupShadowDialog() override;

 protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor) override;

 private:
  HBRUSH black_ = 0;
};
