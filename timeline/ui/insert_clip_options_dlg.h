// The question how room is made for a clip that does not fit where it is added, moved or pasted.
#pragma once

#include "platform/framework/dialog.h"

constexpr UINT kInsertClipOptionsTemplate = 319;

class CInsertClipOptDlg : public CDialog {
 public:
  explicit CInsertClipOptDlg(CWnd* parent = nullptr);

  WORD pasteFlag = 0;
  WORD pasteMode = 0;
  WORD result = 9;  // the placing code; Insert Time Gap until OK
  WORD trimAllowed = 1;
  WORD speedAllowed = 1;
  WORD shiftEarlierAllowed = 1;
  char pictureLetter = 'a';

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnPaint() override;

 private:
  void SelectLetter(char letter);
};

// Fills the drawing code's hook that asks for the placing option.
void InstallInsertClipOptionsHook();
