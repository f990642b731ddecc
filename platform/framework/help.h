// Help: the program's pages (resources/help, embedded) in a help window of ours. Requests go
// through a service like the dialogs: the program shows the pages, tests record the calls.
//
// A help file name's ">window" suffix is ignored. HELP_CONTEXT opens the page of a context
// ("context-<n>.html") or, for a context without one, the contents; HELP_CONTENTS the contents;
// HELP_HELPONHELP the page on using help; HELP_PARTIALKEY the search for a keyword ("" opens the
// search empty); HELP_QUIT closes the window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/framework/window.h"

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_KEY = 0x0101;
constexpr UINT HELP_PARTIALKEY = 0x0105;

// The help file of the program.
constexpr const char kProgramHelpFile[] = "qnwin.hlp";

// data: a context number, or (HELP_KEY, HELP_PARTIALKEY) a const char* keyword.
using HelpData = std::uintptr_t;

struct HelpRequest {
  CWnd* window = nullptr;
  std::string file;  // as the caller gave it
  UINT command = 0;
  HelpData data = 0;  // the context number (0 for the keyword forms)
  std::string keyword;
};

// FALSE for an unknown command.
BOOL WinHelp(CWnd* window, const char* file, UINT command, HelpData data);

class HelpService {
 public:
  virtual ~HelpService() = default;
  virtual void Show(const HelpRequest& request) = 0;
};
// Installs a service (nullptr: none, requests are dropped); returns the one it replaces.
HelpService* SetHelpService(HelpService* service);
// Installs our help window (once).
void InstallHelpWindowService();

// The page a request opens: "contents.html", "helponhelp.html", "context-<n>.html" (when it
// exists), or empty for the search and HELP_QUIT.
std::string HelpPageFor(UINT command, HelpData data);
// The application may write the contents page itself (HTML); an empty function restores ours.
void SetHelpContentsProvider(std::function<std::string()> provider);

// The help window while it is open (tests look at it), else nullptr.
class QTextBrowser;
QTextBrowser* HelpWindowBrowser();
