// The About box (command 57664) and the information box of Upgrade (command 33096): modal
// boxes with a group of upgrade information and OK; they take no input.
#pragma once

#include "platform/framework/dialog.h"

constexpr UINT kAboutDialogTemplate = 100;
constexpr UINT kUpgradeDialogTemplate = 1540;
constexpr int kAboutUpgradeTextId = 1001;  // the static text in the "Upgrade Information" group
constexpr int kAboutProductId = 1002;
constexpr int kAboutVersionId = 1003;
constexpr const char* kUpgradeInformation = "No upgrade information is available.";

class CAboutBoxDlg : public CDialog {
 public:
  explicit CAboutBoxDlg(CWnd* parent = nullptr);

 protected:
  void OnPaint() override;  // the program icon
};

class CUpgradeInfoDlg : public CDialog {
 public:
  explicit CUpgradeInfoDlg(CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;  // centred on the main window
};
