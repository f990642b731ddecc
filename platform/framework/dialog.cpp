/*
 * Runs dialogs from template tables. CreateFromTemplate builds the hidden window and its controls,
 * and Open runs OnInitDialog, applies colours, shows the window, sets the focus and calls the open
 * hook. Create then returns, while DoModal pumps messages until EndDialog sets ended_, and
 * destroys the window itself. Enter and ESC become WM_COMMAND in PreTranslateMessage, so keys and
 * clicks meet in OnCommand, where mapped handlers come before OnOK and OnCancel. The list owned_
 * runs parallel to template_.controls, and the radio group logic indexes both with the same
 * number.
 */
#include "platform/framework/dialog.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/framework/application.h"
#include "platform/framework/ctl_color.h"
#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window_widget.h"

namespace {

// A function-local static is built on first use, so templates can be registered from static
// initialisers of other source files whatever their order.
std::map<UINT, DialogTemplate>& templates() {
  static std::map<UINT, DialogTemplate> m;
  return m;
}

CDialog::OpenHook& openHook() {
  static CDialog::OpenHook h;
  return h;
}

CDialog::IdleHook& idleHook() {
  static CDialog::IdleHook h;
  return h;
}

bool isRadio(ControlKind k) { return k == ControlKind::RadioButton || k == ControlKind::AutoRadioButton; }

}  // namespace

void RegisterDialogTemplate(const DialogTemplate& t) { templates()[t.id] = t; }

// The pointer stays valid while other templates are added, since map nodes do not move, but
// registering the same id again overwrites what it points to.
const DialogTemplate* FindDialogTemplate(UINT id) {
  auto it = templates().find(id);
  return it != templates().end() ? &it->second : nullptr;
}

QFont DialogFont(const std::string& face, int pointSize) {
  // The faces of the old system map to the installed sans face; sizes are fixed pixels at the
  // 96 dots per inch the dialogs were laid out for.
  const bool oldSans = face.empty() || face == "MS Sans Serif" || face == "Helv" || face == "Helvetica" ||
                       face == "Arial" || face == "System";
  QFont font(oldSans ? QString("Liberation Sans") : QString::fromStdString(face));
  // Points to pixels, rounded to nearest: 8 points give (768 + 36) / 72 = 11. The floor of 1 is
  // there because Qt rejects a pixel size of zero or less.
  font.setPixelSize(std::max(1, (pointSize * 96 + 36) / 72));
  return font;
}

DialogBaseUnits BaseUnitsOf(const std::string& face, int pointSize) {
  const QFontMetrics fm(DialogFont(face, pointSize));
  const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  DialogBaseUnits base;
  // Dividing the width of 52 letters by 26 gives twice the average, and the +1 then rounds the
  // halving: 338 pixels give 13, then 14 / 2 = 7 for an average of 6.5.
  base.x = (letters / 26 + 1) / 2;
  base.y = fm.height();
  return base;
}

// Position and size are scaled separately, so controls of equal size in the template stay equal in
// pixels wherever they stand. With base 6 by 13, a 50 by 14 button becomes 75 by 23.
RECT DialogUnitsToPixels(const DialogBaseUnits& base, int x, int y, int cx, int cy) {
  RECT r;
  const int left = MulDiv(x, base.x, 4);
  const int top = MulDiv(y, base.y, 8);
  SetRect(&r, left, top, left + MulDiv(cx, base.x, 4), top + MulDiv(cy, base.y, 8));
  return r;
}

CDialog::OpenHook CDialog::SetOpenHook(OpenHook hook) { return std::exchange(openHook(), std::move(hook)); }
CDialog::IdleHook CDialog::SetModalIdleHook(IdleHook hook) { return std::exchange(idleHook(), std::move(hook)); }

// Just the id is kept here; the lookup waits until CreateFromTemplate, so the template may be
// registered after the dialog object is constructed.
CDialog::CDialog(UINT templateId, CWnd* parent) : parentArg_(parent) {
  template_.id = templateId;
  SetBackgroundColor(kDialogBackground);
}

CDialog::CDialog(const DialogTemplate& t, CWnd* parent) : template_(t), haveTemplate_(true), parentArg_(parent) {
  SetBackgroundColor(kDialogBackground);
}

// The dialog owns its control objects through raw pointers; the window is taken down first, while
// they still exist.
CDialog::~CDialog() {
  DestroyWindow();
  for (CControl* c : owned_) delete c;
}

bool CDialog::CreateFromTemplate(CWnd* parent) {
  if (!haveTemplate_) {
    const DialogTemplate* t = FindDialogTemplate(template_.id);
    if (t == nullptr) return false;
    template_ = *t;
    haveTemplate_ = true;
  }
  // The control objects of an earlier run are kept after DoModal returns and deleted here when the
  // dialog is made again, so pointers to them must not be held across runs.
  for (CControl* c : owned_) delete c;
  owned_.clear();
  ended_ = false;
  result_ = 0;
  base_ = BaseUnitsOf(template_.fontFace, template_.pointSize);

  // A window of its own that stays above its parent's.
  QWidget* owner = parent != nullptr && parent->IsCreated() ? parent->GetWidget()->window() : nullptr;
  auto* w = new WindowWidget(this, owner);
  if (!template_.hasCaption) {
    w->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  } else if (!template_.hasSystemMenu) {
    w->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  } else {
    w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  }
  w->setFont(DialogFont(template_.fontFace, template_.pointSize));
  Attach(w, parent, 0);
  const RECT frame = DialogUnitsToPixels(base_, template_.x, template_.y, template_.cx, template_.cy);
  const int width = std::max<int>(frame.right - frame.left, template_.minClientWidth);
  const int height = std::max<int>(frame.bottom - frame.top, template_.minClientHeight);
  // The template position counts from the parent's client area; without a created parent it is
  // taken as screen coordinates.
  POINT origin{frame.left, frame.top};
  if (parent != nullptr && parent->IsCreated()) parent->ClientToScreen(&origin);
  // The template places the window; its size is the client area's.
  w->resize(width, height);
  w->move(origin.x, origin.y);
  ResizeBacking(width, height);
  SetWindowText(template_.caption);
  for (const ControlTemplate& ct : template_.controls) {
    const RECT px = DialogUnitsToPixels(base_, ct.x, ct.y, ct.cx, ct.cy);
    // One control is added for each template entry, in order. OnCommand reads template_.controls
    // at the same index, so entries must not be skipped or reordered.
    owned_.push_back(CControl::Make(ct, this, px));
  }
  return true;
}

void CDialog::Open() {
  const BOOL setFocusDefault = OnInitDialog();
  // OnInitDialog may already have ended or destroyed the dialog; it is then never shown and the
  // open hook does not run.
  if (ended_ || !IsCreated()) return;
  framework_detail::AskControlColors(this);
  if (modal_ || template_.visible) {
    if (!IsWindowVisible()) ShowWindow(SW_SHOW);
  }
  // FALSE from OnInitDialog means it placed the focus itself, so it is left alone.
  if (setFocusDefault) {
    // The first enabled, visible control that takes focus.
    for (CControl* c : owned_) {
      QWidget* w = c->GetWidget();
      // isVisibleTo asks whether the control would show once the dialog does, so the choice also
      // works for a modeless dialog that is still hidden.
      if (w != nullptr && w->isVisibleTo(GetWidget()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
  if (openHook()) openHook()(*this);
}

// Returns -1 when the dialog is already created or has no template, otherwise the EndDialog value.
// If OnInitDialog ends the dialog, the loop body never runs and that result comes back directly.
int CDialog::DoModal() {
  if (IsCreated()) return -1;
  modal_ = true;
  // Without a parent of its own a modal dialog belongs to the main window (placed over it).
  if (!CreateFromTemplate(parentArg_ != nullptr ? parentArg_ : AfxGetMainWnd())) {
    modal_ = false;
    return -1;
  }
  GetWidget()->setWindowModality(Qt::ApplicationModal);
  // Must be matched by PopModal, so the loop is left by break and not by return.
  framework_detail::PushModal(this);
  // A dialog shows the arrow, also under the wait cursor.
  ArrowOverWait arrow;
  Open();
  while (!ended_ && IsCreated()) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit request is for the run loop: leave it there and end.
        PostQuitMessage(static_cast<int>(msg.wParam));
        // A result already given is kept. With nested dialogs, each loop finds the reposted quit
        // in turn and ends too.
        if (!ended_) EndDialog(IDCANCEL);
        break;
      }
      if (!AfxPreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      // Going round again empties the queue before the idle hook is asked or the loop waits.
      continue;
    }
    if (idleHook() && idleHook()(*this)) continue;
    // The idle hook may have ended the dialog and still returned false; without this check the
    // wait below could block with nothing left to come.
    if (ended_ || QCoreApplication::instance() == nullptr) break;
    if (!framework_detail::HasWork()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  framework_detail::PopModal(this);
  // Copied before the window goes, so a handler run during destruction cannot alter the returned
  // value.
  const int result = result_;
  DestroyWindow();
  modal_ = false;
  return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (IsCreated()) return FALSE;
  if (templateId != 0) SetTemplateId(templateId);
  modal_ = false;
  // Unlike DoModal, this does not fall back to the main window when no parent is given.
  if (!CreateFromTemplate(parent != nullptr ? parent : parentArg_)) return FALSE;
  Open();
  return TRUE;
}

void CDialog::SetTemplateId(UINT id) {
  // Keeping a loaded template of the same id preserves one passed to the constructor, which may
  // not be registered at all.
  if (id == template_.id && haveTemplate_) return;
  template_ = DialogTemplate{};
  template_.id = id;
  haveTemplate_ = false;
}

// Records the result and hides the window but does not destroy it: DoModal does that after its
// loop, and a modeless dialog stays created. The wake-up lets a waiting loop notice ended_.
void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (IsCreated()) ShowWindow(SW_HIDE);
  framework_detail::WakeUp();
}

// Needs the base units set by CreateFromTemplate; before that they are zero and the rectangle
// collapses to zeros.
void CDialog::MapDialogRect(RECT* rect) const {
  *rect = DialogUnitsToPixels(base_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

void CDialog::SetDlgItemText(int id, const std::string& text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

std::string CDialog::GetDlgItemText(int id) const {
  CWnd* c = GetDlgItem(id);
  return c != nullptr ? c->GetWindowText() : std::string();
}

int CDialog::GetDlgItemText(int id, char* buffer, int maxCount) const {
  CWnd* c = GetDlgItem(id);
  if (c == nullptr) {
    if (buffer != nullptr && maxCount > 0) buffer[0] = '\0';
    return 0;
  }
  return c->GetWindowText(buffer, maxCount);
}

void CDialog::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  // The same bits read differently: 0xFFFFFFFF is written as "-1" when signed and "4294967295"
  // when not.
  SetDlgItemText(id, isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value));
}

// Accepts spaces, a minus if signed, at least one digit, then spaces. "12a", "+5" and empty text
// fail and return 0, so translated is what tells a failure from a real zero.
UINT CDialog::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  const std::string text = GetDlgItemText(id);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  const std::size_t digits = i;
  unsigned long long v = 0;
  bool overflow = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    // The signed limit leaves room for -2147483648; a positive 2147483648 is refused in the final
    // check. The flag stays set once raised, so a long digit string that wraps v still fails.
    if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) overflow = true;
    ++i;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  const bool ok = i > digits && i == text.size() && !overflow && !(isSigned && !negative && v > 0x7FFFFFFFull);
  if (translated != nullptr) *translated = ok ? TRUE : FALSE;
  if (!ok) return 0;
  return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

void CDialog::CheckDlgButton(int id, UINT check) {
  if (CButton* b = GetButton(id)) b->SetCheck(check);
}

UINT CDialog::IsDlgButtonChecked(int id) const {
  CButton* b = GetButton(id);
  return b != nullptr ? b->GetCheck() : BST_UNCHECKED;
}

// Goes by id range and ignores group flags; a checkId outside the range clears all the buttons in
// it.
void CDialog::CheckRadioButton(int firstId, int lastId, int checkId) {
  for (CControl* c : owned_) {
    const int id = c->GetDlgCtrlID();
    if (id >= firstId && id <= lastId) {
      if (auto* b = dynamic_cast<CButton*>(c)) b->SetCheck(id == checkId ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

// These four return nullptr both when the id is missing and when the control is of another class,
// so callers must test the result.
CButton* CDialog::GetButton(int id) const { return dynamic_cast<CButton*>(GetDlgItem(id)); }
CEdit* CDialog::GetEdit(int id) const { return dynamic_cast<CEdit*>(GetDlgItem(id)); }
CListBox* CDialog::GetListBox(int id) const { return dynamic_cast<CListBox*>(GetDlgItem(id)); }
CComboBox* CDialog::GetComboBox(int id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }

CWnd* CDialog::GetDefaultButton() const {
  for (CControl* c : owned_) {
    if (c->GetKind() == ControlKind::DefPushButton && c->IsCreated()) return c;
  }
  return nullptr;
}

void CDialog::MapCommand(int id, UINT notification, std::function<void()> handler) {
  commands_[{id, notification}] = std::move(handler);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM /*lParam*/) {
  // The sign extension turns a low word of 0xFFFF back into -1, the default id of a control
  // template.
  const int id = static_cast<SHORT>(LOWORD(static_cast<DWORD>(wParam)));
  const UINT code = HIWORD(static_cast<DWORD>(wParam));
  // An automatic radio button clears the others of its group.
  if (code == BN_CLICKED) {
    for (std::size_t i = 0; i < owned_.size(); ++i) {
      if (owned_[i]->GetDlgCtrlID() != id || owned_[i]->GetKind() != ControlKind::AutoRadioButton) continue;
      auto* self = static_cast<CButton*>(owned_[i]);
      if (self->GetCheck() != BST_CHECKED) break;
      std::size_t first = i;
      // Walks back to the group's start, a radio button flagged as such or one with no radio
      // button before it. With flags at indexes 3 and 6, a click on 5 walks to 3, then clears 3
      // and 4 and stops at 6.
      while (first > 0 && isRadio(owned_[first]->GetKind()) && !(template_.controls[first].flags & kControlGroup) &&
             isRadio(owned_[first - 1]->GetKind())) {
        --first;
      }
      for (std::size_t j = first; j < owned_.size() && isRadio(owned_[j]->GetKind()); ++j) {
        if (j > first && (template_.controls[j].flags & kControlGroup)) break;
        if (j != i) static_cast<CButton*>(owned_[j])->SetCheck(BST_UNCHECKED);
      }
      break;
    }
  }
  auto it = commands_.find({id, code});
  if (it != commands_.end()) {
    // The copy keeps the function alive if the handler remaps its own entry while running.
    auto handler = it->second;
    handler();
    return TRUE;
  }
  if (code == BN_CLICKED || code == 0) {
    if (id == IDOK) {
      OnOK();
      return TRUE;
    }
    if (id == IDCANCEL) {
      OnCancel();
      return TRUE;
    }
  }
  return FALSE;
}

void CDialog::MapVbxEvent(int id, UINT eventMessage, std::function<void()> handler) {
  vbxEvents_[{id, eventMessage}] = std::move(handler);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // This whole range ends here: wParam carries the control id, and an event without a handler
  // returns 0 without reaching CWnd::WindowProc.
  if (message >= 0xC000 && message <= 0xFFFF) {
    auto it = vbxEvents_.find({static_cast<int>(wParam), message});
    if (it != vbxEvents_.end()) {
      auto handler = it->second;
      handler();
    }
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || !IsSelfOrDescendant(msg->hwnd) || !IsCreated()) return FALSE;
  if (msg->wParam == VK_ESCAPE) {
    // Sent as a command so that a handler mapped for IDCANCEL takes precedence over OnCancel; no
    // Cancel button needs to exist.
    SendMessage(WM_COMMAND, MakeCommandParam(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
  }
  if (msg->wParam == VK_RETURN) {
    // A focused push button is the one Enter presses; otherwise the default button, else IDOK.
    int id = IDOK;
    auto* focused = dynamic_cast<CControl*>(msg->hwnd);
    if (focused != nullptr &&
        (focused->GetKind() == ControlKind::PushButton || focused->GetKind() == ControlKind::DefPushButton)) {
      id = focused->GetDlgCtrlID();
    } else if (CWnd* def = GetDefaultButton()) {
      // A disabled default button swallows Enter, so the key does not fall through to IDOK.
      if (!def->IsWindowEnabled()) return TRUE;
      id = def->GetDlgCtrlID();
    }
    SendMessage(WM_COMMAND, MakeCommandParam(id, BN_CLICKED), 0);
    return TRUE;
  }
  return FALSE;
}

bool CheckDlgItemIntRange(CDialog& dialog, int id, int low, int high, int* value) {
  BOOL ok = FALSE;
  const int v = static_cast<int>(dialog.GetDlgItemInt(id, &ok, TRUE));
  // The flag matters because unreadable text reads as 0, which may lie in the range: "abc" with 0
  // to 10 must still be refused.
  if (ok != FALSE && v >= low && v <= high) {
    *value = v;
    return true;
  }
  AfxMessageBox("Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".",
                MB_OK);
  if (CWnd* field = dialog.GetDlgItem(id)) field->SetFocus();
  return false;
}
