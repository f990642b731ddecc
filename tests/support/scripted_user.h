// The scripted user of the UI tests. While it lives it answers message boxes (through its
// ScriptedMessages), file dialogs (a path, Cancel, or a step of the test's own) and dialogs: when a
// dialog of a template opens, modal or modeless, the next step given for that template runs with
// the dialog (read and set controls by id, click a button, press keys, end it). It can put
// key-downs into the queue at the n-th call of the long operations' loops. A modal dialog, box or
// file dialog it was not told about fails the test; so does a modal dialog left waiting for input
// the script does not give, and a step never used.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/framework/color_dialog.h"
#include "platform/framework/dialog.h"
#include "platform/framework/help.h"
#include "platform/framework/printing.h"
#include "platform/framework/file_dialog.h"
#include "tests/support/scripted_messages.h"

struct ShownFileDialog {
  bool open = true;
  std::string title;
  std::string initialName;
  std::string defExt;
  std::vector<FileFilter> filters;
  std::string initialDir;
  DWORD flags = 0;
  UINT templateId = 0;
};

class ScriptedUser : public FileDialogService {
 public:
  using DialogStep = std::function<void(CDialog&)>;
  using FileDialogStep = std::function<void(CFileDialog&)>;

  ScriptedUser();
  ~ScriptedUser() override;
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  // Message boxes.
  ScriptedMessages& messages() { return messages_; }
  ScriptedUser& ExpectBox(const std::string& text, int answer = IDOK);

  // The next dialog of the template runs the step when it has opened.
  ScriptedUser& OnDialog(UINT templateId, DialogStep step);
  // When the next dialog of the template has nothing more to do (its queue is empty), the step
  // runs with it: the second act of a dialog, after a box its first one caused.
  ScriptedUser& WhenIdle(UINT templateId, DialogStep step);
  // The next file dialog confirms the path (relative: to the folder it opened in) or is cancelled;
  // or runs a step of the test's own, which ends it (ConfirmPath or CancelDialog).
  ScriptedUser& ChooseFile(const std::string& path);
  ScriptedUser& CancelFileDialog();
  ScriptedUser& OnFileDialog(FileDialogStep step);
  // At the n-th call (1, 2, ...) of the long operations' loops, a key-down goes into the queue
  // first (for the innermost modal dialog, else the focus window, else the newest window).
  ScriptedUser& KeyAtPump(unsigned call, UINT virtualKey);
  // A step run at every call of those loops (with its number), before the call's scripted keys:
  // to look at windows or change files while a long operation runs.
  ScriptedUser& OnPump(std::function<void(unsigned call)> step);

  // Mouse steps at a client point of a window, sent as Qt mouse events to the window's widget
  // (so capture and the window under the pointer decide who gets them); the queue runs after
  // each. keys: MK_SHIFT and MK_CONTROL are held; MK_LBUTTON makes a move a drag.
  ScriptedUser& MousePress(CWnd* window, POINT point, UINT keys = 0);
  ScriptedUser& MouseMove(CWnd* window, POINT point, UINT keys = 0);
  ScriptedUser& MouseRelease(CWnd* window, POINT point, UINT keys = 0);
  ScriptedUser& RightPress(CWnd* window, POINT point, UINT keys = 0);
  ScriptedUser& DoubleClick(CWnd* window, POINT point, UINT keys = 0);

  // The next colour dialog chooses the colour (OK) or is cancelled; or runs a step of the test's
  // own, which ends it (Choose or Cancel). The colours each dialog opened with are recorded.
  using ColorDialogStep = std::function<void(CColorDialog&)>;
  ScriptedUser& ChooseColor(COLORREF color);
  ScriptedUser& CancelColorDialog();
  ScriptedUser& OnColorDialog(ColorDialogStep step);
  struct ShownColorDialog {
    COLORREF initial;
    DWORD flags;
    std::array<COLORREF, 16> custom;
  };
  const std::vector<ShownColorDialog>& colorDialogs() const { return colorDialogs_; }
  // The next print dialog prints to the PDF file (the pages from to to; 0, 0: all), or is
  // cancelled. The next preview or page set-up runs the step.
  ScriptedUser& PrintToFile(const std::string& pdf, UINT from = 0, UINT to = 0);
  ScriptedUser& CancelPrintDialog();
  ScriptedUser& OnPrintPreview(std::function<void(PrintPreviewJob&)> step);
  ScriptedUser& OnPageSetup(std::function<void(QPrinter&)> step);
  // The page ranges the print dialogs offered (min, max).
  const std::vector<std::pair<UINT, UINT>>& printDialogs() const { return printDialogs_; }
  // Every help request, in order (the help window does not open).
  const std::vector<HelpRequest>& helpCalls() const { return helpCalls_; }

  const std::vector<ShownFileDialog>& fileDialogs() const { return fileDialogs_; }
  // The templates of the dialogs that opened, in order.
  const std::vector<UINT>& dialogsOpened() const { return opened_; }

  void Run(CFileDialog& dialog) override;

 private:
  void opened(CDialog& dialog);
  bool idle(CDialog& dialog);
  void pump(unsigned call);

  class Colors : public ColorDialogService {
   public:
    explicit Colors(ScriptedUser& user) : user_(user) {}
    void Run(CColorDialog& dialog) override;

   private:
    ScriptedUser& user_;
  };
  class Help : public HelpService {
   public:
    explicit Help(ScriptedUser& user) : user_(user) {}
    void Show(const HelpRequest& request) override { user_.helpCalls_.push_back(request); }

   private:
    ScriptedUser& user_;
  };

  class Printing : public PrintDialogService {
   public:
    explicit Printing(ScriptedUser& user) : user_(user) {}
    bool RunPrintDialog(QPrinter& printer, CPrintInfo& info, CWnd* owner) override;
    void RunPrintPreview(PrintPreviewJob& job) override;
    void RunPageSetup(QPrinter& printer, CWnd* owner) override;

   private:
    ScriptedUser& user_;
  };

  ScriptedMessages messages_;
  Printing printing_{*this};
  std::deque<std::function<bool(QPrinter&, CPrintInfo&)>> printSteps_;
  std::deque<std::function<void(PrintPreviewJob&)>> previewSteps_;
  std::deque<std::function<void(QPrinter&)>> pageSetupSteps_;
  std::vector<std::pair<UINT, UINT>> printDialogs_;
  PrintDialogService* previousPrinting_ = nullptr;
  Colors colors_{*this};
  Help help_{*this};
  std::deque<ColorDialogStep> colorSteps_;
  std::vector<ShownColorDialog> colorDialogs_;
  std::vector<HelpRequest> helpCalls_;
  ColorDialogService* previousColors_ = nullptr;
  HelpService* previousHelp_ = nullptr;
  std::map<UINT, std::deque<DialogStep>> dialogSteps_;
  std::map<UINT, std::deque<DialogStep>> idleSteps_;
  std::deque<FileDialogStep> fileSteps_;
  std::multimap<unsigned, UINT> keys_;
  std::function<void(unsigned)> onPump_;
  std::vector<ShownFileDialog> fileDialogs_;
  std::vector<UINT> opened_;
  FileDialogService* previousFiles_ = nullptr;
  CDialog::OpenHook previousOpen_;
  CDialog::IdleHook previousIdle_;
};

// Outside a scripted user, the UI tests' main installs these: a modal dialog or a file dialog
// fails the test (and is cancelled), as a message box does.
void InstallUnscriptedUser();

// What a step does as the user would.
// Clicks the button (an automatic check box toggles); the dialog hears BN_CLICKED.
void ClickButton(CDialog& dialog, int id);
// Types the text into the edit (replacing it); the dialog hears EN_CHANGE.
void TypeText(CDialog& dialog, int id, const std::string& text);
// A key-down for the window, as from the keyboard.
void PressKey(CWnd& window, UINT virtualKey);
// Drags the files (paths, or URLs with a scheme such as "https://") over the window and drops
// them at the point (client coordinates), as a file manager does: true when the window took the
// drop (it posts WM_DROPFILES), false when it refused the drag.
bool DropFiles(CWnd& window, const std::vector<std::string>& paths, POINT point);
// Clicks the toolbar's button of the command, as the mouse does (press and release on its
// middle); false when the bar has no such button.
class CToolBar;
bool ClickToolbarButton(CToolBar& toolbar, UINT id);
