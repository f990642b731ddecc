// The real message boxes: QMessageBox behind the program's message service. Texts are plain text
// ("\n" breaks the line); the caption is the one given (the program's name for AfxMessageBox).
// ESC gives IDCANCEL when the box has Cancel, IDOK for a box with OK alone, and nothing for the
// other boxes. A box shows the arrow, also under the wait cursor.
#pragma once

#include <memory>
#include <string>

#include "platform/win/message_box.h"

class QMessageBox;
class QAbstractButton;

class QtMessageService : public MessageService {
 public:
  int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) override;
};

// Installs the real service (once; later calls do nothing).
void InstallQtMessageService();

// The box for a text and flags, ready to run; the result of a button of it.
std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& caption, UINT flags);
int MessageBoxResultOf(const QAbstractButton* button);
// The result when the box was closed with ESC, 0 when ESC does nothing.
int MessageBoxEscapeResult(UINT flags);
