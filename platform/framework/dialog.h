// Dialogs made from templates. DoModal runs OnInitDialog and then the modal loop (application-
// modal: nothing else takes input), and returns what EndDialog was given; any handler may end it,
// a paint handler running its own loop included. Create makes a modeless dialog. Enter runs the
// default button's command (OnOK for IDOK), ESC runs OnCancel; both are overridable. The 3-D look
// of the old system is a no-op here; the background stays grey.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/framework/controls.h"
#include "platform/framework/dialog_template.h"
#include "platform/win/message_box.h"  // IDOK, IDCANCEL
#include "platform/framework/window.h"

// The dialog background.
constexpr COLORREF kDialogBackground = RGB(192, 192, 192);

// The 3-D control library of the old system: its look is the platform's own here.
constexpr WORD CTL3D_ALL = 0xFFFF;
inline BOOL Ctl3dRegister(int /*instance*/) { return TRUE; }
inline BOOL Ctl3dUnregister(int /*instance*/) { return TRUE; }
inline BOOL Ctl3dAutoSubclass(int /*instance*/) { return TRUE; }
inline BOOL Ctl3dSubclassDlg(CWnd* /*dialog*/, WORD /*controls*/) { return TRUE; }

class CDialog : public CWnd {
 public:
  // A dialog of a registered template.
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  // A dialog of its own template.
  explicit CDialog(const DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
  ~CDialog() override;

  virtual int DoModal();
  // Makes the dialog modeless (templateId 0: the one given at construction).
  BOOL Create(UINT templateId = 0, CWnd* parent = nullptr);
  void EndDialog(int result);
  bool IsEnded() const { return ended_; }
  bool IsModal() const { return modal_; }
  int GetResult() const { return result_; }

  UINT GetTemplateId() const { return template_.id; }
  const DialogTemplate& GetTemplate() const { return template_; }
  DialogBaseUnits GetBaseUnits() const { return base_; }
  // Dialog units to client pixels.
  void MapDialogRect(RECT* rect) const;

  // Controls by id.
  void SetDlgItemText(int id, const std::string& text);
  std::string GetDlgItemText(int id) const;
  int GetDlgItemText(int id, char* buffer, int maxCount) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int firstId, int lastId, int checkId);
  CButton* GetButton(int id) const;
  CEdit* GetEdit(int id) const;
  CListBox* GetListBox(int id) const;
  CComboBox* GetComboBox(int id) const;
  CWnd* GetDefaultButton() const;

  // The dialog's map of control notifications: handler runs on WM_COMMAND (id, notification).
  using CCmdTarget::MapCommand;
  void MapCommand(int id, UINT notification, std::function<void()> handler);
  template <class D>
  void MapCommand(int id, UINT notification, void (D::*handler)()) {
    D* self = static_cast<D*>(this);
    MapCommand(id, notification, [self, handler] { (self->*handler)(); });
  }

  // The dialog's map of control events (AfxRegisterVBXEvent numbers): handler runs when the
  // control of the id fires the event.
  void MapVbxEvent(int id, UINT eventMessage, std::function<void()> handler);

  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The hooks of the scripted user in tests: runs when a dialog has opened (after OnInitDialog,
  // shown), and when a modal loop has nothing to do (true: it did something).
  using OpenHook = std::function<void(CDialog&)>;
  using IdleHook = std::function<bool(CDialog&)>;
  // Each returns the hook it replaces.
  static OpenHook SetOpenHook(OpenHook hook);
  static IdleHook SetModalIdleHook(IdleHook hook);

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The close box is Cancel; a dialog without a system menu has none, and ignores the request.
  void OnClose() override {
    if (template_.hasCaption && template_.hasSystemMenu) OnCancel();
  }

  // A run starts: not ended, no result.
  void BeginRun() {
    ended_ = false;
    result_ = 0;
  }
  // The template a dialog made later uses (a file dialog's own).
  void SetTemplateId(UINT id);
  // Makes the window and its controls (hidden); false without a template.
  bool CreateFromTemplate(CWnd* parent);
  // The window made, it opens: OnInitDialog, shown, the open hook.
  void Open();

 private:
  DialogTemplate template_;
  bool haveTemplate_ = false;
  CWnd* parentArg_ = nullptr;
  DialogBaseUnits base_;
  std::map<std::pair<int, UINT>, std::function<void()>> commands_;
  std::map<std::pair<int, UINT>, std::function<void()>> vbxEvents_;
  std::vector<CControl*> owned_;
  bool ended_ = false;
  bool modal_ = false;
  int result_ = 0;
};

// The range check of an integer field when a dialog's OK is pressed: true and *value when the
// field reads an integer of low..high; otherwise "Please enter an integer between low and high."
// is shown, the field gets the focus and false comes back (the dialog stays open; *value is
// left as it was).
bool CheckDlgItemIntRange(CDialog& dialog, int id, int low, int high, int* value);
