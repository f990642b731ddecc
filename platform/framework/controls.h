// The controls of a dialog: Qt widgets under window objects that carry the control's id. A control
// tells its dialog of the user's actions with WM_COMMAND (id, notification), through the queue.
#pragma once

#include <string>

#include "platform/framework/dialog_template.h"
#include "platform/framework/window.h"

class QWidget;

// Button states.
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;

// List results.
constexpr int LB_ERR = -1;
constexpr int CB_ERR = -1;

class CControl : public CWnd {
 public:
  ControlKind GetKind() const { return kind_; }
  // The Custom kind is a window of ours (its own backing image, its own handlers).
  // Makes the control's widget inside the dialog's widget.
  static CControl* Make(const ControlTemplate& t, CWnd* dialog, const RECT& pixels);

 protected:
  explicit CControl(ControlKind kind);
  void SetNativeText(const std::string& text) override;
  std::string NativeText() const override;
  // Tells the dialog of a user action.
  void Notify(UINT notification);
  ControlKind kind_;
};

class CStatic : public CControl {
 public:
  using CControl::CControl;
};

class CButton : public CControl {
 public:
  using CControl::CControl;
  void SetCheck(UINT state);
  UINT GetCheck() const;
  // As the user clicking it: an automatic box toggles, then the dialog hears BN_CLICKED.
  void Click();
};

class CEdit : public CControl {
 public:
  using CControl::CControl;
  // The most characters the user can type (0: no limit).
  void LimitText(int maxChars);
  void SetSel(int start, int end);
  void SetReadOnly(BOOL readOnly = TRUE);
};

class CListBox : public CControl {
 public:
  using CControl::CControl;
  int AddString(const std::string& text);
  int InsertString(int index, const std::string& text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetText(int index, std::string& text) const;
  std::string GetText(int index) const;
  int FindStringExact(int startAfter, const std::string& text) const;
  int SetItemData(int index, DWORD data);
  DWORD GetItemData(int index) const;
  // As the user choosing the entry: the dialog hears LBN_SELCHANGE.
  void Choose(int index);
};

class CComboBox : public CControl {
 public:
  using CControl::CControl;
  int AddString(const std::string& text);
  int InsertString(int index, const std::string& text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetLBText(int index, std::string& text) const;
  std::string GetLBText(int index) const;
  int FindStringExact(int startAfter, const std::string& text) const;
  int SetItemData(int index, DWORD data);
  DWORD GetItemData(int index) const;
  void LimitText(int maxChars);
  // As the user choosing the entry: the dialog hears CBN_SELCHANGE.
  void Choose(int index);
};
