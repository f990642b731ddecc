// The Qt widget under each of our windows (internal to the framework).
#pragma once

#include <QWidget>

#include "platform/framework/messages.h"

class CWnd;

class WindowWidget : public QWidget {
 public:
  WindowWidget(CWnd* owner, QWidget* parent);
  void Disown() { owner_ = nullptr; }
  void SetOwner(CWnd* owner) { owner_ = owner; }
  CWnd* owner() const { return owner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  CWnd* owner_;
};

namespace framework_detail {
// Whether a key of the window (with the KS_ modifiers) is one an accelerator table of its frames
// holds: Qt's shortcuts leave it to the window.
extern bool (*acceleratorHoldsKey)(CWnd* window, UINT virtualKey, UINT modifiers);
// A left-button release at the global point outside any capture: true when it fell on a child
// frame's non-client area and went to that frame as WM_NCLBUTTONUP.
extern bool (*nonClientRelease)(QPoint global);
// Set by the defaults of the non-client presses: the press goes on to Qt.
bool& NonClientDefaultRan();
// The virtual key of a Qt key (0 when there is none).
UINT VirtualKeyOf(int qtKey);
// The MK_ flags of Qt's buttons and modifiers.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// Whether the widget lies inside a Qt dialog (a file dialog's template panel): Enter and ESC there
// are that dialog's OK and Cancel.
bool InsideQtDialog(const QWidget* widget);
// Whether input may reach the window now (false while a modal dialog it is not part of runs).
bool AcceptsInput(const CWnd* window);
// The modal dialogs running, innermost last.
void PushModal(CWnd* window);
void PopModal(CWnd* window);
CWnd* TopModal();
// Puts a message from Qt's input into the queue.
void QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT charCode = 0);
// The KS_ flags of Qt's modifiers and buttons.
UINT KeyStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
// The same with the held keys and buttons given (KS_ flags).
void QueueInputWithState(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT charCode, UINT keyState);
}  // namespace framework_detail
