/*
 * Asks a four-way question and leaves the answer in result. The caller sets mode, name and, for
 * deletions, itemCount before the dialog opens, because OnInitDialog builds the text from them
 * once. Each button goes through Answer, which closes with IDOK, so result and not the closing
 * code tells the answers apart.
 */
#include "gallery/confirm_all_dlg.h"

#include "platform/framework/dialog_template.h"
#include "platform/framework/window.h"
#include "platform/win/message_box.h"

void RegisterConfirmAllDialogTemplate() {
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kConfirmAllDialogTemplate;
    t.caption = ProgramName();
    t.cx = 236;
    t.cy = 62;
    t.controls = {
        {kConfirmAllText, ControlKind::CenteredText, "", 8, 10, 220, 20, kControlNoPrefix},
        {kConfirmAllYes, ControlKind::DefPushButton, "&Yes ", 8, 38, 50, 14, 0},
        {kConfirmAllYesToAll, ControlKind::PushButton, "Yes to &All", 64, 38, 50, 14, 0},
        {kConfirmAllNo, ControlKind::PushButton, "&No ", 120, 38, 50, 14, 0},
        {kConfirmAllCancel, ControlKind::PushButton, "&Cancel", 176, 38, 50, 14, 0},
    };
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

// The comma operator registers the template before the base class receives its id.
CConfirmAllDlg::CConfirmAllDlg(CWnd* parent)
    : CDialog((RegisterConfirmAllDialogTemplate(), kConfirmAllDialogTemplate), parent) {
  MapCommand(kConfirmAllYes, BN_CLICKED, [this] { Answer(kYes); });
  MapCommand(kConfirmAllYesToAll, BN_CLICKED, [this] { Answer(kYesToAll); });
  MapCommand(kConfirmAllNo, BN_CLICKED, [this] { Answer(kNo); });
  MapCommand(kConfirmAllCancel, BN_CLICKED, [this] { Answer(kCancel); });
}

BOOL CConfirmAllDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (mode == kDeleteQuestion) {
    // With itemCount 1 the button is greyed; with 3 it can be used.
    if (CWnd* all = GetDlgItem(kConfirmAllYesToAll)) all->EnableWindow(itemCount > 1);
    message = "Delete Clip: " + name + " ?";
    SetWindowText("Confirm Deleting Files From Gallery");
  } else {
    message = "Would you like to save the changes in the \"" + name + "\" ?";
  }
  SetDlgItemText(kConfirmAllText, message);
  SetWindowPos(nullptr, 100, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return TRUE;
}

void CConfirmAllDlg::Answer(WORD answer) {
  result = answer;
  EndDialog(IDOK);
}

// ESC and the close box.
void CConfirmAllDlg::OnCancel() {
  // result starts as kYes, so closing without a button must overwrite it.
  result = kCancel;
  EndDialog(IDCANCEL);
}
