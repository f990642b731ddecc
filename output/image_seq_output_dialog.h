// The image-sequence output location dialog: a folder chooser of the common file dialog with a
// field for the prefix of the images' names. It ends by cancel either way; callers read
// `Accepted`, and when it is 1 build the sequence's path from `Directory` and `Prefix`.
#pragma once

#include <string>

#include "platform/framework/file_dialog.h"

constexpr UINT kImageSeqOutputDialogTemplate = 1536;
constexpr int kImageSeqPrefixEdit = 1001;

void RegisterImageSeqOutputDialogTemplate();

class CImageSeqOutputDlg : public CFileDialog {
 public:
  explicit CImageSeqOutputDlg(CWnd* parent = nullptr);

  WORD Accepted = 0;
  std::string Prefix;     // at most four letters and digits, a letter first
  std::string Directory;  // the chosen folder, ending in "/"

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};
