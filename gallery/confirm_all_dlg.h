// The Yes / Yes to All / No / Cancel question asked when clips are deleted from a gallery and
// when the documents of a project are saved.
#pragma once

#include <string>

#include "platform/framework/dialog.h"

constexpr UINT kConfirmAllDialogTemplate = 291;
constexpr int kConfirmAllText = 349;
constexpr int kConfirmAllYes = 105;
constexpr int kConfirmAllYesToAll = 106;
constexpr int kConfirmAllNo = 110;
constexpr int kConfirmAllCancel = 111;

void RegisterConfirmAllDialogTemplate();

class CConfirmAllDlg : public CDialog {
 public:
  enum Mode : WORD { kSaveQuestion = 0, kDeleteQuestion = 1 };
  enum Result : WORD { kYes = 0, kYesToAll = 1, kNo = 2, kCancel = 3 };

  explicit CConfirmAllDlg(CWnd* parent = nullptr);

  std::string message;  // the question as shown
  WORD mode = kSaveQuestion;
  WORD itemCount = 0;  // delete mode: the items the question may be repeated for
  WORD result = kYes;
  std::string name;  // the document or clip named in the question

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;

 private:
  void Answer(WORD answer);
};
