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

// Owner drawing of list boxes.
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
  UINT CtlType = ODT_LISTBOX;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = ODA_DRAWENTIRE;
  UINT itemState = 0;
  CWnd* hwndItem = nullptr;
  HDC hDC = nullptr;  // draws into the item; rcItem is in the list's client coordinates
  RECT rcItem{0, 0, 0, 0};
  DWORD itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct MEASUREITEMSTRUCT {
  UINT CtlType = ODT_LISTBOX;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;  // the font's line height until the handler sets its own
  DWORD itemData = 0;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

class CControl : public CWnd {
 public:
  ControlKind GetKind() const { return kind_; }
  // Binds this object (of a class derived from the control's) to the dialog's control of the id:
  // from then on its virtuals run for that control. FALSE when there is no such control, or this
  // object has a window already.
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  // The control that has the widget now tells its dialog.
  static void NotifyFrom(QWidget* widget, UINT notification);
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
  CListBox() : CControl(ControlKind::ListBox) {}
  // Owner-drawn lists (kControlOwnerDraw): each visible item is drawn by DrawItem, its height
  // asked from MeasureItem.
  virtual void DrawItem(LPDRAWITEMSTRUCT /*item*/) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT /*item*/) {}
  // Extended-selection lists (kControlExtendedSel). SetSel with index -1 is every entry.
  int GetSel(int index) const;
  int SetSel(int index, BOOL select = TRUE);
  int GetSelCount() const;
  // Fills at most maxItems indexes of selected entries, in order; the count filled.
  int GetSelItems(int maxItems, int* indexes) const;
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
