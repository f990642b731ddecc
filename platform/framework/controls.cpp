/*
 * Builds dialog controls as Qt widgets and gives them the message and index conventions of Windows
 * controls. CControl::Make picks an object class and a widget from the template's kind, joins them
 * with Attach, and connects the widget's signals to NotifyFrom, which finds the object that holds
 * the widget at that moment and posts WM_COMMAND to its parent. The list, combo, edit and button
 * methods work directly on the widget, which holds the state. Their setters block the widget's
 * signals, so changes made by code are not reported as user actions; Click and Choose are the ways
 * for code to act like a user.
 */
#include "platform/framework/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <set>

#include "platform/framework/message_pump.h"
#include "platform/gdi/dc.h"
#include "platform/framework/special_controls.h"
#include "platform/framework/window_widget.h"
#include "platform/win/paths.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A static's text as shown: "&&" is one '&', a single '&' marks the mnemonic and is not shown.
QString shownStaticText(const std::string& text, bool noPrefix) {
  if (noPrefix) return qs(text);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // A pair is consumed as one character and a lone '&' is dropped, also at the end of the
      // text: "Save && &Exit" becomes "Save & Exit".
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return qs(out);
}

bool isEdit(ControlKind k) {
  return k == ControlKind::Edit || k == ControlKind::MultiLineEdit || k == ControlKind::PasswordEdit;
}
bool isList(ControlKind k) { return k == ControlKind::ListBox || k == ControlKind::SortedListBox; }
bool isCombo(ControlKind k) {
  return k == ControlKind::ComboBox || k == ControlKind::DropDownList || k == ControlKind::SimpleCombo;
}
bool isButton(ControlKind k) {
  return k == ControlKind::PushButton || k == ControlKind::DefPushButton || k == ControlKind::CheckBox ||
         k == ControlKind::AutoCheckBox || k == ControlKind::RadioButton || k == ControlKind::AutoRadioButton;
}

// Enter and ESC pressed in a control go to the queue as key-downs of the control, where the
// dialog manager (or a long operation's loop) takes them.
class DialogKeys : public QObject {
 public:
  // Returning false lets Qt handle the key as usual; returning true swallows it, so that Qt's own
  // handling of Enter or ESC does not run beside the queued message.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool esc = key->key() == Qt::Key_Escape;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!esc && !enter) return false;
    // In a multi-line edit Enter has to reach the editor, where it starts a new line. ESC is still
    // queued.
    if (enter && qobject_cast<QPlainTextEdit*>(watched) != nullptr) return false;
    // Widgets inside a Qt dialog keep Qt's own handling of both keys.
    if (framework_detail::InsideQtDialog(qobject_cast<QWidget*>(watched))) return false;
    CWnd* control = WindowFromWidget(qobject_cast<QWidget*>(watched));
    // A key for a widget with no control object, or for a control that does not accept input now,
    // is swallowed without a message.
    if (control == nullptr || !framework_detail::AcceptsInput(control)) return true;
    framework_detail::QueueInput(control, WM_KEYDOWN, esc ? VK_ESCAPE : VK_RETURN, 1, esc ? VK_ESCAPE : VK_RETURN);
    return true;
  }
};

DialogKeys* dialogKeys() {
  // One filter object serves every control and is never deleted, so it stays valid for widgets
  // destroyed late.
  static DialogKeys* filter = new DialogKeys;
  return filter;
}

// The first entry after startAfter (wrapping round) whose text equals text without regard to case.
template <class TextAt>
int findExact(int count, int startAfter, const std::string& text, TextAt textAt) {
  // The search visits each entry once and comes to startAfter itself last. With 3 entries and
  // startAfter 1 the order is 2, 0, 1; with -1 it is 0, 1, 2. With no entries the loop does not
  // run, so there is no division by zero.
  for (int k = 1; k <= count; ++k) {
    const int i = ((startAfter < 0 ? -1 : startAfter) + k) % count;
    if (EqualsNoCase(textAt(i), text)) return i;
  }
  return -1;
}

// Gives the index behind all entries that sort before or equal to the text, without regard to
// case: "pear" added to "apple", "Pear", "plum" goes to 2. The scan stops at the first greater
// entry, so it relies on the list being in order already.
int sortedPosition(const QListWidget* list, const QString& text) {
  int i = 0;
  while (i < list->count() && QString::compare(list->item(i)->text(), text, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

// Draws the items of an owner-drawn list through the list object's DrawItem, into an image of the
// item that the view then shows; an item whose selection changed since it was drawn gets
// ODA_SELECT.
class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  explicit OwnerDrawDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {
    // The rows are noted here because paint sees only the present state of an item, not whether
    // its selection has just changed. The selection model is an object of its own, so these
    // signals still arrive while a setter blocks those of the list.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [this](const QItemSelection& on, const QItemSelection& off) {
                       for (const QModelIndex& i : on.indexes()) changed_.insert(i.row());
                       for (const QModelIndex& i : off.indexes()) changed_.insert(i.row());
                     });
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Looked up at each paint instead of being stored, since SubclassDlgItem can hand the widget
    // to another object whose DrawItem must then be used.
    auto* owner = dynamic_cast<CListBox*>(WindowFromWidget(list_));
    if (owner == nullptr || option.rect.isEmpty()) return;
    QImage item(option.rect.size(), QImage::Format_RGB32);
    item.fill(Qt::white);
    CDC dc(&item, DeviceKind::Display);
    // DrawItem gets its rectangle in the view's coordinates, while the image starts at 0,0. The
    // shifted origin joins the two: for an item at y 40 the origin is -40, so drawing at y 40
    // lands in the image's first row.
    dc.SetViewportOrg(-option.rect.x(), -option.rect.y());
    DRAWITEMSTRUCT d;
    d.CtlID = static_cast<UINT>(owner->GetDlgCtrlID());
    d.itemID = static_cast<UINT>(index.row());
    // Erasing takes the mark away as it is read, so the next paint of the row is ODA_DRAWENTIRE
    // again unless the selection changes once more.
    d.itemAction = changed_.erase(index.row()) != 0 ? ODA_SELECT : ODA_DRAWENTIRE;
    if (option.state & QStyle::State_Selected) d.itemState |= ODS_SELECTED;
    if (option.state & QStyle::State_HasFocus) d.itemState |= ODS_FOCUS;
    if (!(option.state & QStyle::State_Enabled)) d.itemState |= ODS_DISABLED;
    d.hwndItem = owner;
    d.hDC = &dc;
    // The right and bottom edges are computed from width and height because a RECT excludes them,
    // while QRect's right() and bottom() are one less.
    SetRect(&d.rcItem, option.rect.left(), option.rect.top(), option.rect.left() + option.rect.width(),
            option.rect.top() + option.rect.height());
    // An item that was never given data yields 0 here.
    d.itemData = index.data(Qt::UserRole).value<quint32>();
    owner->DrawItem(&d);
    painter->drawImage(option.rect.topLeft(), item);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize standard = QStyledItemDelegate::sizeHint(option, index);
    auto* owner = dynamic_cast<CListBox*>(WindowFromWidget(list_));
    if (owner == nullptr) return standard;
    MEASUREITEMSTRUCT m;
    m.CtlID = static_cast<UINT>(owner->GetDlgCtrlID());
    m.itemID = static_cast<UINT>(index.row());
    m.itemWidth = static_cast<UINT>(list_->viewport()->width());
    // Width and height are filled in beforehand, so a MeasureItem that leaves a field alone keeps
    // the standard size.
    m.itemHeight = static_cast<UINT>(standard.height());
    m.itemData = index.data(Qt::UserRole).value<quint32>();
    owner->MeasureItem(&m);
    return QSize(static_cast<int>(m.itemWidth), static_cast<int>(m.itemHeight));
  }

 private:
  QListWidget* list_;
  // The row numbers whose selection changed since their last paint; mutable because paint is const
  // and removes them.
  mutable std::set<int> changed_;
};

}  // namespace

// Moves an existing control's window to this object, so that a derived class can take over a
// control that Make created. It fails if this object already has a window, or if the parent has no
// CControl with the id.
BOOL CControl::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr || IsCreated()) return FALSE;
  auto* current = dynamic_cast<CControl*>(parent->GetDlgItem(static_cast<int>(id)));
  if (current == nullptr) return FALSE;
  // The kind must come along, since later calls depend on it: AddString, for one, sorts only when
  // the kind is SortedListBox.
  kind_ = current->kind_;
  TakeOverWindow(current);
  return TRUE;
}

CControl::CControl(ControlKind kind) : kind_(kind) {
  // These are the two kinds for which Make creates a WindowWidget instead of a standard Qt widget,
  // and it sizes their backing once the geometry is set.
  hasBacking_ = kind == ControlKind::Custom || kind == ControlKind::SpinButton;
}

// Builds one control in a fixed order: the object, the widget with its signals, Attach, geometry,
// text and state. The object comes first because a WindowWidget takes it in its constructor. The
// signal handlers capture the widget and not the object, so they still work after SubclassDlgItem
// has moved the widget elsewhere. px is the rectangle in pixels, relative to the dialog's widget.
CControl* CControl::Make(const ControlTemplate& t, CWnd* dialog, const RECT& px) {
  QWidget* parent = dialog->GetWidget();
  CControl* c = nullptr;
  QWidget* w = nullptr;
  const ControlKind k = t.kind;
  if (isButton(k)) {
    c = new CButton(k);
  } else if (isEdit(k)) {
    c = new CEdit(k);
  } else if (isList(k)) {
    c = new CListBox(k);
  } else if (isCombo(k)) {
    c = new CComboBox(k);
  } else if (k == ControlKind::SpinButton) {
    c = new CSpinButton;
  } else {
    // Everything without a class of its own ends here, including group boxes, scroll bars, lines
    // and custom controls.
    c = new CStatic(k);
  }
  switch (k) {
    case ControlKind::Text:
    case ControlKind::CenteredText:
    case ControlKind::RightText:
    case ControlKind::Icon: {
      auto* label = new QLabel(parent);
      const Qt::Alignment h = k == ControlKind::CenteredText ? Qt::AlignHCenter
                              : k == ControlKind::RightText  ? Qt::AlignRight
                                                             : Qt::AlignLeft;
      label->setAlignment(h | Qt::AlignTop);
      label->setWordWrap(true);
      // Plain text keeps Qt from reading a text that contains tags as rich text.
      label->setTextFormat(Qt::PlainText);
      w = label;
      break;
    }
    case ControlKind::BlackFrame:
    case ControlKind::GrayFrame:
    case ControlKind::WhiteFrame: {
      auto* frame = new QFrame(parent);
      frame->setFrameShape(QFrame::Box);
      frame->setLineWidth(1);
      const QColor color = k == ControlKind::BlackFrame ? Qt::black : k == ControlKind::GrayFrame ? Qt::gray : Qt::white;
      frame->setStyleSheet(QString("QFrame { border: 1px solid %1; background: transparent; }").arg(color.name()));
      w = frame;
      break;
    }
    case ControlKind::BlackRect:
    case ControlKind::GrayRect: {
      auto* frame = new QFrame(parent);
      frame->setAutoFillBackground(true);
      QPalette p = frame->palette();
      p.setColor(QPalette::Window, k == ControlKind::BlackRect ? Qt::black : Qt::gray);
      frame->setPalette(p);
      w = frame;
      break;
    }
    case ControlKind::GroupBox: w = new QGroupBox(parent); break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* b = new QPushButton(parent);
      // Without this Qt could make a focused button in a dialog the default one; here only the
      // template's kind decides.
      b->setAutoDefault(false);
      b->setDefault(k == ControlKind::DefPushButton);
      QObject::connect(b, &QPushButton::clicked, [b] { CControl::NotifyFrom(b, BN_CLICKED); });
      w = b;
      break;
    }
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox: {
      auto* b = new QCheckBox(parent);
      const bool automatic = k == ControlKind::AutoCheckBox;
      QObject::connect(b, &QCheckBox::clicked, [b, automatic] {
        // Only an automatic box changes itself; the code checks the others.
        if (!automatic) {
          // Qt has already toggled the box when clicked arrives, so toggling it again restores the
          // old state before the parent is told.
          const QSignalBlocker block(b);
          b->setChecked(!b->isChecked());
        }
        CControl::NotifyFrom(b, BN_CLICKED);
      });
      w = b;
      break;
    }
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton: {
      auto* b = new QRadioButton(parent);
      // Qt would otherwise treat all radio buttons of one parent as a single group and clear the
      // others by itself.
      b->setAutoExclusive(false);
      const bool automatic = k == ControlKind::AutoRadioButton;
      QObject::connect(b, &QRadioButton::clicked, [b, automatic] {
        // An automatic button is checked by a click (its group is cleared by the dialog); the
        // code checks the others.
        const QSignalBlocker block(b);
        // With exclusivity off, a click on a checked button unchecks it. The automatic kind is
        // therefore set to checked again, and the other kind goes back to its state before the
        // click.
        b->setChecked(automatic ? true : !b->isChecked());
        CControl::NotifyFrom(b, BN_CLICKED);
      });
      w = b;
      break;
    }
    case ControlKind::Edit:
    case ControlKind::PasswordEdit: {
      auto* e = new QLineEdit(parent);
      if (k == ControlKind::PasswordEdit) e->setEchoMode(QLineEdit::Password);
      e->setReadOnly((t.flags & kControlReadOnly) != 0);
      e->setMaxLength(32767);
      // textEdited is emitted for the user's typing and not for setText, so text set by code
      // causes no EN_CHANGE.
      QObject::connect(e, &QLineEdit::textEdited, [e] { CControl::NotifyFrom(e, EN_CHANGE); });
      w = e;
      break;
    }
    case ControlKind::MultiLineEdit: {
      auto* e = new QPlainTextEdit(parent);
      e->setReadOnly((t.flags & kControlReadOnly) != 0);
      // textChanged also fires for text set by code, so here it is the signal blocker in
      // SetNativeText that prevents an EN_CHANGE.
      QObject::connect(e, &QPlainTextEdit::textChanged, [e] { CControl::NotifyFrom(e, EN_CHANGE); });
      w = e;
      break;
    }
    case ControlKind::ListBox:
    case ControlKind::SortedListBox: {
      auto* l = new QListWidget(parent);
      if (t.flags & kControlExtendedSel) {
        // With several items selectable the current row says too little: Ctrl+click can change the
        // selection of the row that is already current. This mode therefore reports selection
        // changes, the single mode changes of the current row.
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        QObject::connect(l, &QListWidget::itemSelectionChanged, [l] { CControl::NotifyFrom(l, LBN_SELCHANGE); });
      } else {
        QObject::connect(l, &QListWidget::currentRowChanged, [l] { CControl::NotifyFrom(l, LBN_SELCHANGE); });
      }
      // The delegate is a child of the list and is deleted with it.
      if (t.flags & kControlOwnerDraw) l->setItemDelegate(new OwnerDrawDelegate(l));
      QObject::connect(l, &QListWidget::itemDoubleClicked, [l] { CControl::NotifyFrom(l, LBN_DBLCLK); });
      w = l;
      break;
    }
    case ControlKind::ComboBox:
    case ControlKind::DropDownList:
    case ControlKind::SimpleCombo: {
      auto* cb = new QComboBox(parent);
      cb->setEditable(k != ControlKind::DropDownList);
      // Otherwise Enter in the edit field would add the typed text to the list.
      cb->setInsertPolicy(QComboBox::NoInsert);
      // activated comes only from a user's pick, also when the same entry is picked again;
      // SetCurSel does not cause it.
      QObject::connect(cb, &QComboBox::activated, [cb] { CControl::NotifyFrom(cb, CBN_SELCHANGE); });
      if (cb->isEditable()) {
        QObject::connect(cb, &QComboBox::editTextChanged, [cb] { CControl::NotifyFrom(cb, CBN_EDITCHANGE); });
      }
      w = cb;
      break;
    }
    case ControlKind::ScrollBar:
      // The longer side gives the direction; a square one is horizontal.
      w = new QScrollBar(t.cx >= t.cy ? Qt::Horizontal : Qt::Vertical, parent);
      break;
    case ControlKind::Custom:
    case ControlKind::SpinButton: w = new WindowWidget(c, parent); break;
    case ControlKind::HorizontalLine: {
      auto* line = new QFrame(parent);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      w = line;
      break;
    }
  }
  w->installEventFilter(dialogKeys());
  c->Attach(w, dialog, t.id);
  int height = px.bottom - px.top;
  // A drop-down's height in a template is that of the dropped list; the closed box is one line.
  if (k == ControlKind::ComboBox || k == ControlKind::DropDownList) height = std::min(height, w->sizeHint().height());
  w->setGeometry(px.left, px.top, px.right - px.left, height);
  // The backing takes its size from the widget, so this has to follow setGeometry.
  if (c->hasBacking_) c->ResizeBacking(w->width(), w->height());
  c->SetWindowText(t.text);
  if (t.flags & kControlDisabled) w->setEnabled(false);
  w->setVisible((t.flags & kControlHidden) == 0);
  return c;
}

// Puts the text into whichever widget the control has. Widget types not listed here are left
// unchanged.
void CControl::SetNativeText(const std::string& text) {
  QWidget* w = GetWidget();
  if (w == nullptr) return;
  // Without the blocker a text set by code would be posted as EN_CHANGE or CBN_EDITCHANGE.
  const QSignalBlocker block(w);
  if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(shownStaticText(text, false));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(qs(text));
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(qs(text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(qs(text));
  } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
    std::string t = text;
    // Lines end with "\r\n" in an edit's text; Qt's editor keeps '\n'.
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
    multi->setPlainText(qs(t));
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // A drop-down list shows only its entries, so a text for it is ignored.
    if (combo->isEditable()) combo->setEditText(qs(text));
  }
}

// Reads from the widget the texts a user can change; the other controls, labels and buttons among
// them, use the base class. A missing widget also ends there, since qobject_cast passes null
// through.
std::string CControl::NativeText() const {
  QWidget* w = GetWidget();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
    std::string out;
    for (char ch : multi->toPlainText().toStdString()) {
      // The reverse of SetNativeText: "a\nb" in the editor is returned as "a\r\nb".
      if (ch == '\n') out += '\r';
      out += ch;
    }
    return out;
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
  return CWnd::NativeText();
}

void CControl::NotifyFrom(QWidget* widget, UINT notification) {
  // The object that has the widget now (a derived class may have taken the control over).
  if (auto* control = dynamic_cast<CControl*>(WindowFromWidget(widget))) control->Notify(notification);
}

// The message is posted, not sent, so the parent's handler runs from the queue after the Qt signal
// has returned. A control without a parent notifies nobody.
void CControl::Notify(UINT notification) {
  CWnd* dialog = GetParent();
  if (dialog == nullptr) return;
  ::PostMessage(dialog, WM_COMMAND, MakeCommandParam(GetDlgCtrlID(), notification), 0);
}

// ---- buttons ----

void CButton::SetCheck(UINT state) {
  if (auto* b = qobject_cast<QAbstractButton*>(GetWidget())) {
    const QSignalBlocker block(b);
    // Any state other than BST_CHECKED unchecks the button.
    b->setChecked(state == BST_CHECKED);
  }
}

UINT CButton::GetCheck() const {
  auto* b = qobject_cast<QAbstractButton*>(GetWidget());
  return b != nullptr && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::Click() {
  if (auto* b = qobject_cast<QAbstractButton*>(GetWidget())) {
    if (!b->isEnabled()) return;
    // Qt's click() emits clicked, so this takes the same path as a mouse click: the handler from
    // Make adjusts the check state and posts BN_CLICKED.
    b->click();
  }
}

// ---- edits ----

void CEdit::LimitText(int maxChars) {
  // Zero or less restores the limit of 32767 that Make sets. Multi-line edits are not affected.
  if (auto* e = qobject_cast<QLineEdit*>(GetWidget())) e->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

void CEdit::SetSel(int start, int end) {
  if (auto* e = qobject_cast<QLineEdit*>(GetWidget())) {
    // The pair 0, -1 selects everything and a negative start removes the selection. Otherwise end
    // is exclusive: 2, 5 selects three characters, and an end before start selects none.
    if (start == 0 && end == -1) {
      e->selectAll();
    } else if (start >= 0) {
      e->setSelection(start, std::max(0, end - start));
    } else {
      e->deselect();
    }
  }
}

void CEdit::SetReadOnly(BOOL readOnly) {
  if (auto* e = qobject_cast<QLineEdit*>(GetWidget())) e->setReadOnly(readOnly != FALSE);
  if (auto* m = qobject_cast<QPlainTextEdit*>(GetWidget())) m->setReadOnly(readOnly != FALSE);
}

// ---- list boxes ----

namespace {
QListWidget* listOf(const CWnd* w) { return qobject_cast<QListWidget*>(w->GetWidget()); }
QComboBox* comboOf(const CWnd* w) { return qobject_cast<QComboBox*>(w->GetWidget()); }
}  // namespace

int CListBox::AddString(const std::string& text) {
  QListWidget* l = listOf(this);
  if (l == nullptr) return LB_ERR;
  const QSignalBlocker block(l);
  const QString t = qs(text);
  // Only the sorted kind looks for a place; the returned index tells the caller where the entry
  // went.
  const int at = kind_ == ControlKind::SortedListBox ? sortedPosition(l, t) : l->count();
  l->insertItem(at, t);
  return at;
}

int CListBox::InsertString(int index, const std::string& text) {
  QListWidget* l = listOf(this);
  if (l == nullptr || index > l->count()) return LB_ERR;
  const QSignalBlocker block(l);
  // A negative index appends. The position is used as given, even in a sorted list.
  const int at = index < 0 ? l->count() : index;
  l->insertItem(at, qs(text));
  return at;
}

int CListBox::DeleteString(int index) {
  QListWidget* l = listOf(this);
  if (l == nullptr || index < 0 || index >= l->count()) return LB_ERR;
  const QSignalBlocker block(l);
  // takeItem hands the item over to the caller, so it must be deleted here. The result is the
  // number of entries left.
  delete l->takeItem(index);
  return l->count();
}

void CListBox::ResetContent() {
  if (QListWidget* l = listOf(this)) {
    const QSignalBlocker block(l);
    l->clear();
  }
}

int CListBox::GetCount() const {
  QListWidget* l = listOf(this);
  return l != nullptr ? l->count() : LB_ERR;
}

int CListBox::GetCurSel() const {
  QListWidget* l = listOf(this);
  return l != nullptr && l->currentRow() >= 0 ? l->currentRow() : LB_ERR;
}

int CListBox::SetCurSel(int index) {
  QListWidget* l = listOf(this);
  if (l == nullptr) return LB_ERR;
  const QSignalBlocker block(l);
  // An index out of range clears the current row and returns LB_ERR, even when clearing was the
  // purpose, as with -1.
  if (index < 0 || index >= l->count()) {
    l->setCurrentRow(-1);
    return LB_ERR;
  }
  l->setCurrentRow(index);
  return index;
}

int CListBox::GetText(int index, std::string& text) const {
  QListWidget* l = listOf(this);
  if (l == nullptr || index < 0 || index >= l->count()) return LB_ERR;
  text = l->item(index)->text().toStdString();
  // The length counts the bytes of the UTF-8 text, not its characters.
  return static_cast<int>(text.size());
}

std::string CListBox::GetText(int index) const {
  std::string t;
  // A failed call leaves t untouched, so a bad index gives an empty string.
  GetText(index, t);
  return t;
}

int CListBox::FindStringExact(int startAfter, const std::string& text) const {
  QListWidget* l = listOf(this);
  if (l == nullptr) return LB_ERR;
  return findExact(l->count(), startAfter, text, [l](int i) { return l->item(i)->text().toStdString(); });
}

int CListBox::SetItemData(int index, DWORD data) {
  QListWidget* l = listOf(this);
  if (l == nullptr || index < 0 || index >= l->count()) return LB_ERR;
  l->item(index)->setData(Qt::UserRole, QVariant::fromValue<quint32>(data));
  return 0;
}

DWORD CListBox::GetItemData(int index) const {
  QListWidget* l = listOf(this);
  // The error value is LB_ERR as a DWORD, which cannot be told from an item that stores the same
  // number. An item without data gives 0.
  if (l == nullptr || index < 0 || index >= l->count()) return static_cast<DWORD>(LB_ERR);
  return l->item(index)->data(Qt::UserRole).value<quint32>();
}

int CListBox::GetSel(int index) const {
  QListWidget* l = listOf(this);
  if (l == nullptr || index < 0 || index >= l->count()) return LB_ERR;
  return l->item(index)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int index, BOOL select) {
  QListWidget* l = listOf(this);
  if (l == nullptr || index < -1 || index >= l->count()) return LB_ERR;
  const QSignalBlocker block(l);
  // Index -1 applies the change to all items.
  if (index == -1) {
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(select != FALSE);
  } else {
    l->item(index)->setSelected(select != FALSE);
  }
  l->viewport()->update();
  return 0;
}

int CListBox::GetSelCount() const {
  QListWidget* l = listOf(this);
  if (l == nullptr) return LB_ERR;
  int n = 0;
  for (int i = 0; i < l->count(); ++i) n += l->item(i)->isSelected() ? 1 : 0;
  return n;
}

int CListBox::GetSelItems(int maxItems, int* indexes) const {
  QListWidget* l = listOf(this);
  if (l == nullptr || indexes == nullptr) return LB_ERR;
  int n = 0;
  // Stops at maxItems, so the array needs no more room than that; the indexes come in ascending
  // order.
  for (int i = 0; i < l->count() && n < maxItems; ++i) {
    if (l->item(i)->isSelected()) indexes[n++] = i;
  }
  return n;
}

void CListBox::Choose(int index) {
  // SetCurSel is silent, so the notification is posted here, as if the user had picked the entry.
  // An index out of range posts nothing.
  if (SetCurSel(index) != LB_ERR) Notify(LBN_SELCHANGE);
}

// ---- combo boxes ----

int CComboBox::AddString(const std::string& text) {
  QComboBox* c = comboOf(this);
  if (c == nullptr) return CB_ERR;
  const QSignalBlocker block(c);
  c->addItem(qs(text));
  // Qt makes the first entry added to an empty combo box the current one; this puts it back to no
  // selection.
  if (c->count() == 1) c->setCurrentIndex(-1);
  return c->count() - 1;
}

int CComboBox::InsertString(int index, const std::string& text) {
  QComboBox* c = comboOf(this);
  if (c == nullptr || index > c->count()) return CB_ERR;
  const QSignalBlocker block(c);
  const int at = index < 0 ? c->count() : index;
  const int current = c->currentIndex();
  c->insertItem(at, qs(text));
  // Keeps the same entry selected. With entry 2 current, an insertion at 1 makes it 3, and one at
  // 3 leaves it at 2. With nothing selected, -1 stays -1, which also undoes Qt's automatic choice
  // in an empty box.
  c->setCurrentIndex(current >= at ? current + 1 : current);
  return at;
}

int CComboBox::DeleteString(int index) {
  QComboBox* c = comboOf(this);
  if (c == nullptr || index < 0 || index >= c->count()) return CB_ERR;
  const QSignalBlocker block(c);
  c->removeItem(index);
  return c->count();
}

void CComboBox::ResetContent() {
  if (QComboBox* c = comboOf(this)) {
    const QSignalBlocker block(c);
    c->clear();
  }
}

int CComboBox::GetCount() const {
  QComboBox* c = comboOf(this);
  return c != nullptr ? c->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  QComboBox* c = comboOf(this);
  return c != nullptr && c->currentIndex() >= 0 ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
  QComboBox* c = comboOf(this);
  if (c == nullptr) return CB_ERR;
  const QSignalBlocker block(c);
  // As in the list box, an index out of range clears the selection and returns CB_ERR, which keeps
  // Choose from notifying.
  if (index < 0 || index >= c->count()) {
    c->setCurrentIndex(-1);
    return CB_ERR;
  }
  c->setCurrentIndex(index);
  return index;
}

int CComboBox::GetLBText(int index, std::string& text) const {
  QComboBox* c = comboOf(this);
  if (c == nullptr || index < 0 || index >= c->count()) return CB_ERR;
  text = c->itemText(index).toStdString();
  return static_cast<int>(text.size());
}

std::string CComboBox::GetLBText(int index) const {
  std::string t;
  GetLBText(index, t);
  return t;
}

int CComboBox::FindStringExact(int startAfter, const std::string& text) const {
  QComboBox* c = comboOf(this);
  if (c == nullptr) return CB_ERR;
  return findExact(c->count(), startAfter, text, [c](int i) { return c->itemText(i).toStdString(); });
}

int CComboBox::SetItemData(int index, DWORD data) {
  QComboBox* c = comboOf(this);
  if (c == nullptr || index < 0 || index >= c->count()) return CB_ERR;
  c->setItemData(index, QVariant::fromValue<quint32>(data));
  return 0;
}

DWORD CComboBox::GetItemData(int index) const {
  QComboBox* c = comboOf(this);
  if (c == nullptr || index < 0 || index >= c->count()) return static_cast<DWORD>(CB_ERR);
  return c->itemData(index).value<quint32>();
}

void CComboBox::LimitText(int maxChars) {
  QComboBox* c = comboOf(this);
  // Only an editable combo box has a line edit; for a drop-down list the call does nothing.
  if (c != nullptr && c->lineEdit() != nullptr) c->lineEdit()->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

void CComboBox::Choose(int index) {
  // Posts the same CBN_SELCHANGE that a user's pick causes through activated.
  if (SetCurSel(index) != CB_ERR) Notify(CBN_SELCHANGE);
}
