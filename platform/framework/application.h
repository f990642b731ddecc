// The application object: the program's one CWinApp. Its run loop takes the framework's messages,
// lets the pretranslation see each one, and calls OnIdle(0), OnIdle(1), ... while the queue is
// empty, until OnIdle returns FALSE; after the next message the count starts from 0 again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/core/cmd_target.h"
#include "platform/framework/messages.h"
#include "platform/gdi/resources.h"

class CDocTemplate;
class CDocument;

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(const std::string& appName = std::string());
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  // The program's exit code.
  virtual int ExitInstance() { return exitCode_; }
  // TRUE while more idle work is wanted. OnIdle(0) sends WM_IDLEUPDATECMDUI to every window
  // (frames update their menu-bar command items, bars their buttons and panes) and returns TRUE;
  // OnIdle(1) returns FALSE.
  virtual BOOL OnIdle(LONG count);
  // TRUE when the message was taken; the default lets the window chain see it (the dialog
  // manager of a dialog included).
  virtual BOOL PreTranslateMessage(MSG* msg);
  // The run loop, until a quit request; then ExitInstance. Returns its result.
  virtual int Run();

  // The program's cursors and icons (resources/images) and the standard ones.
  HCURSOR LoadCursor(UINT id) const { return ::LoadCursor(id); }
  HCURSOR LoadStandardCursor(UINT id) const { return ::LoadStandardCursor(id); }
  HICON LoadIcon(UINT id) const { return ::LoadIcon(id); }
  // Dialogs keep their grey background and black text; the 3-D control look is the platform's
  // own here, so these only record the colours.
  void SetDialogBkColor(COLORREF background = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));
  BOOL Enable3dControls() { return TRUE; }
  // The page set-up dialog for the application's printer (command 57606).
  void OnFilePrintSetup();
  // Help on the program's help file (help.h), for the main window.
  void WinHelp(std::uintptr_t data, UINT command = 0x0001);

  // Document templates, in the order added; the application deletes them.
  void AddDocTemplate(CDocTemplate* docTemplate);
  const std::vector<CDocTemplate*>& GetDocTemplates() const { return templates_; }
  // New (57600): with several templates the New dialog picks one (Cancel: nothing); then the
  // template's OpenDocumentFile(nullptr).
  virtual void OnFileNew();
  // Open (57601): the open file dialog "Open" with a filter per template and "All Files (*.*)".
  virtual void OnFileOpen();
  // An open path activates its document's frame; otherwise the template whose filterExt
  // matches (any case), else the first, opens it. nullptr on failure.
  virtual CDocument* OpenDocumentFile(const char* path);
  // Every template's documents in order: TRUE when all were saved or let go.
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL endSession);

  CWnd* m_pMainWnd = nullptr;
  std::string m_appName;

 private:
  int exitCode_ = 0;
  std::vector<CDocTemplate*> templates_;
};

// The application object (nullptr before one is made).
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Lets the window chain from msg's window up to the top see the message: TRUE when one took it.
BOOL WalkPreTranslateTree(MSG* msg);

// Starts the program: installs the real message-box and file-dialog services, runs InitInstance
// and, when it succeeds, the run loop; the exit code.
int RunApplication(CWinApp& app);

namespace framework_detail {
// The idle step's update of every window's command items (WM_IDLEUPDATECMDUI).
void IdleUpdateCmdUI();
// The session's end: WM_QUERYENDSESSION to the main window; false when it refuses.
bool QueryEndSession();
}  // namespace framework_detail

namespace frameworktest {
// The application's idle step as the run loop takes it when the queue is empty: OnIdle(0) of the
// application object (the idle update alone when there is none).
void RunIdleStep();
}  // namespace frameworktest
