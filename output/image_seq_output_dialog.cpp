/*
 * Puts a prefix field into the common file dialog and checks what the user typed. The constructor
 * registers the template and selects it for the base class. OnOK then takes the folder from the
 * current directory and the prefix from the edit field, and either shows one message and leaves
 * the dialog open or sets Accepted and closes.
 */
#include "output/image_seq_output_dialog.h"

#include "platform/framework/dialog_template.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"

namespace {

// Compares plain ASCII ranges, so the answer does not depend on the locale and accented letters
// are refused.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void RegisterImageSeqOutputDialogTemplate() {
  // The initializer of the static runs once, so constructing further dialogs does not register the
  // template again.
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kImageSeqOutputDialogTemplate;
    t.caption = "Image Sequence Output Location and Prefix";
    t.x = 36;
    t.y = 24;
    t.cx = 198;
    t.cy = 134;
    t.fontFace = "Helv";
    t.pointSize = 8;
    t.controls = {
        {IDOK, ControlKind::DefPushButton, "&OK", 130, 88, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "&Cancel", 130, 111, 50, 14, 0},
        {kFolderListId, ControlKind::ListBox, "", 11, 31, 96, 68, 0},
        {kDriveComboId, ControlKind::DropDownList, "", 11, 113, 97, 68, 0},
        {kImageSeqPrefixEdit, ControlKind::Edit, "", 123, 30, 65, 14, 0},
        {-1, ControlKind::Text, "Directories:", 11, 6, 92, 9, 0},
        {1088, ControlKind::Text, "", 11, 20, 101, 9, 0},
        {1091, ControlKind::Text, "Drives:", 11, 103, 30, 9, 0},
        {-1, ControlKind::Text, "Image Sequence Prefix:", 114, 19, 78, 8, 0},
        {-1, ControlKind::Text, "(only first four", 124, 46, 51, 8, 0},
        {-1, ControlKind::Text, "characters used)", 129, 55, 58, 8, 0},
        {1090, ControlKind::Text, "File &Name:", 100, 97, 8, 9, kControlHidden},
        {kFileNameEditId, ControlKind::Edit, "", 95, 94, 9, 12, kControlHidden},
        {kFileListId, ControlKind::ListBox, "", 103, 96, 8, 9, kControlHidden},
        {1089, ControlKind::Text, "List Files of &Type:", 107, 95, 8, 9, kControlHidden},
        {kFileTypeComboId, ControlKind::DropDownList, "", 99, 110, 16, 36, kControlHidden},
        {kHelpButtonId, ControlKind::PushButton, "&Help", 96, 48, 6, 14, kControlHidden},
        {kReadOnlyCheckId, ControlKind::CheckBox, "&Read Only", 96, 70, 8, 12, kControlHidden},
    };
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

CImageSeqOutputDlg::CImageSeqOutputDlg(CWnd* parent)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ENABLETEMPLATE, nullptr, parent) {
  RegisterImageSeqOutputDialogTemplate();
  m_templateId = kImageSeqOutputDialogTemplate;
}

BOOL CImageSeqOutputDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  return TRUE;
}

void CImageSeqOutputDlg::OnOK() {
  // The folder the user confirmed is the current directory by now.
  Directory = GetCurrentDir();
  // The empty test must come first, because back() on an empty string is undefined. "/home/a"
  // becomes "/home/a/", while the root stays "/".
  if (Directory.empty() || Directory.back() != '/') Directory += '/';
  const std::string text = GetDlgItemText(kImageSeqPrefixEdit);
  // Cutting comes before checking, so later characters are not judged: "shot-1" becomes "shot" and
  // passes.
  Prefix = text.substr(0, 4);
  const char* refusal = nullptr;
  if (Prefix.empty()) {
    refusal = "You must input prefix of image sequence";
  } else if (!IsAsciiLetter(Prefix[0])) {
    refusal = "First character must be alphablic letter";
  } else {
    // "1ab" has already failed the first-letter test; this loop refuses input such as "a_b".
    for (char c : Prefix) {
      if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) refusal = "You must input alphablic or numeric letter";
    }
  }
  // Returning without EndDialog keeps the dialog open for another try. Directory and Prefix
  // already hold the refused input, so they mean nothing until Accepted is 1.
  if (refusal != nullptr) {
    AfxMessageBox(refusal, MB_OK);
    return;
  }
  Accepted = 1;
  // Ends by cancel: the file dialog's own name checks never run.
  EndDialog(IDCANCEL);
}
