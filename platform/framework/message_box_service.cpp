/*
 * Turns message box flags into a modal Qt box and the button pressed back into a command id. The
 * buttons, the default and the ESC answer are worked out from the flags while the box is built,
 * and each button carries its own id for the way back. While the box runs, the program's own
 * messages go on being dispatched.
 */
#include "platform/framework/message_box_service.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"

namespace {

const char kResultProperty[] = "qnwinResult";

QMessageBox::StandardButton standardOf(int id) {
  switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

// Keeps ESC from closing a box that has no answer for it.
class SwallowEscape : public QObject {
 public:
  using QObject::QObject;
  // Returning true keeps the event from the box. Close requests are refused as well as the key, so
  // such a box ends only through one of its buttons.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    return false;
  }
};

}  // namespace

// Yes, No and Cancel together give IDCANCEL; Yes and No alone give 0, which makes BuildMessageBox
// install the filter.
int MessageBoxEscapeResult(UINT flags) {
  int buttons[3] = {IDOK, 0, 0};
  const int n = MessageBoxButtons(flags, buttons);
  for (int i = 0; i < n; ++i) {
    if (buttons[i] == IDCANCEL) return IDCANCEL;
  }
  if (n == 1 && buttons[0] == IDOK) return IDOK;
  return 0;
}

std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  auto box = std::make_unique<QMessageBox>();
  box->setWindowTitle(QString::fromStdString(caption));
  // Left to itself Qt guesses the format, and a text containing tags could be shown as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(text));
  switch (flags & MB_ICONMASK) {
    case MB_ICONSTOP: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
  }
  int buttons[3] = {IDOK, 0, 0};
  const int n = MessageBoxButtons(flags, buttons);
  const int def = MessageBoxDefaultButton(flags);
  const int esc = MessageBoxEscapeResult(flags);
  for (int i = 0; i < n; ++i) {
    QPushButton* b = box->addButton(standardOf(buttons[i]));
    // The id travels with the button, so reading the result needs no mapping back from Qt's
    // standard buttons.
    b->setProperty(kResultProperty, buttons[i]);
    if (buttons[i] == def) box->setDefaultButton(b);
    if (buttons[i] == esc) box->setEscapeButton(b);
  }
  // The box is the filter's parent and deletes it.
  if (esc == 0) box->installEventFilter(new SwallowEscape(box.get()));
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

int MessageBoxResultOf(const QAbstractButton* button) {
  if (button == nullptr) return 0;
  const QVariant v = button->property(kResultProperty);
  return v.isValid() ? v.toInt() : 0;
}

int QtMessageService::ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  auto box = BuildMessageBox(text, caption, flags);
  // Both objects act for as long as they are in scope, so they must be made before exec and live
  // until it returns.
  const ArrowOverWait arrow;
  const DispatchDuringQtModal dispatch;
  box->exec();
  const int result = MessageBoxResultOf(box->clickedButton());
  if (result != 0) return result;
  // Reached when no button of ours was clicked: the ESC answer is used, or the default button's id
  // where ESC has none.
  const int esc = MessageBoxEscapeResult(flags);
  return esc != 0 ? esc : MessageBoxDefaultButton(flags);
}

void InstallQtMessageService() {
  static QtMessageService service;
  // The service is static because its address is handed over and must stay good after this call.
  if (GetMessageService() != &service) SetMessageService(&service);
}
