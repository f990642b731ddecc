/*
 * Sends message boxes to the installed service, or to a fallback that prints to stderr and answers
 * at once. The AfxMessageBox forms fill in text or caption and end in MessageBox, which looks up
 * the current service on every call. The button functions turn a box's flags into its choices, and
 * the fallback takes its answer from them.
 */
#include "platform/win/message_box.h"

#include <cstdio>

#include "platform/win/string_table.h"

namespace {

class DefaultMessageService : public MessageService {
 public:
  int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return MessageBoxDefaultButton(flags);
  }
};

DefaultMessageService& defaultService() {
  static DefaultMessageService s;
  return s;
}

MessageService*& current() {
  static MessageService* s = nullptr;
  return s;
}

}  // namespace

// The service is only pointed to, so it must outlive its time as the current one. Passing the
// returned pointer back, even nullptr, restores the earlier state.
MessageService* SetMessageService(MessageService* service) {
  MessageService* old = current();
  current() = service;
  return old;
}

MessageService* GetMessageService() { return current() != nullptr ? current() : &defaultService(); }

// Returns the count and writes only that many entries; an unlisted type gets a lone IDOK.
int MessageBoxButtons(UINT flags, int buttons[3]) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons[0] = IDOK;
      buttons[1] = IDCANCEL;
      return 2;
    case MB_ABORTRETRYIGNORE:
      buttons[0] = IDABORT;
      buttons[1] = IDRETRY;
      buttons[2] = IDIGNORE;
      return 3;
    case MB_YESNOCANCEL:
      buttons[0] = IDYES;
      buttons[1] = IDNO;
      buttons[2] = IDCANCEL;
      return 3;
    case MB_YESNO:
      buttons[0] = IDYES;
      buttons[1] = IDNO;
      return 2;
    case MB_RETRYCANCEL:
      buttons[0] = IDRETRY;
      buttons[1] = IDCANCEL;
      return 2;
    default:
      buttons[0] = IDOK;
      return 1;
  }
}

int MessageBoxDefaultButton(UINT flags) {
  int buttons[3] = {IDOK, 0, 0};
  const int n = MessageBoxButtons(flags, buttons);
  // MB_YESNO with MB_DEFBUTTON2 gives 0x0100 >> 8 = 1, so IDNO; with MB_DEFBUTTON3 the index 2 is
  // past both buttons and falls back to IDYES.
  int index = static_cast<int>((flags & MB_DEFMASK) >> 8);
  if (index >= n) index = 0;
  return buttons[index];
}

int MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  return GetMessageService()->ShowMessageBox(text, caption, flags);
}

int AfxMessageBox(const std::string& text, UINT flags) { return MessageBox(text, ProgramName(), flags); }

int AfxMessageBox(UINT stringId, UINT flags) { return AfxMessageBox(LoadStringText(stringId), flags); }

std::string ProgramName() {
  const std::string name = LoadStringText(kProgramNameStringId);
  return name.empty() ? "qnwin" : name;
}
