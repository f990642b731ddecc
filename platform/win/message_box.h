// Questions to the user. Every message box of the program goes through one service: the Qt
// application installs the real one, tests a scripted one. Until one is installed, the default
// prints the box to stderr and answers with the default button.
#pragma once

#include <string>

#include "platform/win/win_types.h"

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class MessageService {
 public:
  virtual ~MessageService() = default;
  // Shows a box and returns the button chosen (IDOK, IDCANCEL, IDYES, ...).
  virtual int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) = 0;
};

// Installs a service (nullptr: the default); returns the one it replaces.
MessageService* SetMessageService(MessageService* service);
MessageService* GetMessageService();

// The buttons of a box's type, in order, and the button the default flag selects.
int MessageBoxButtons(UINT flags, int buttons[3]);
int MessageBoxDefaultButton(UINT flags);

// A box with the given caption.
int MessageBox(const std::string& text, const std::string& caption, UINT flags);
// A box captioned with the program's name, as the framework's message box.
int AfxMessageBox(const std::string& text, UINT flags = MB_OK);
// A box whose text is a string-table entry.
int AfxMessageBox(UINT stringId, UINT flags = MB_OK);

// The program's name, the caption of its message boxes.
std::string ProgramName();
