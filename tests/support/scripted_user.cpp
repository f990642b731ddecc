/*
 * Stands in for the person at the screen during a test. The constructor puts this object's
 * services and hooks in place of the current ones; the test then queues steps, and each dialog
 * that opens takes the next step of its kind. A dialog without a step fails the test and is
 * cancelled, so that the program goes on instead of waiting. The destructor restores what was
 * there and reports steps that never ran. Mouse and drop helpers act at once, while scripted keys
 * wait for a given call of the message loop.
 */
#include "tests/support/scripted_user.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QUrl>
#include <algorithm>

#include "platform/framework/message_pump.h"
#include "platform/framework/window.h"
#include "platform/framework/toolbar.h"
#include "platform/framework/window_widget.h"

ScriptedUser::ScriptedUser() {
  previousFiles_ = SetFileDialogService(this);
  previousColors_ = SetColorDialogService(&colors_);
  previousHelp_ = SetHelpService(&help_);
  previousPrinting_ = SetPrintDialogService(&printing_);
  previousOpen_ = CDialog::SetOpenHook([this](CDialog& d) { opened(d); });
  previousIdle_ = CDialog::SetModalIdleHook([this](CDialog& d) { return idle(d); });
  // Restarts the count, so the call numbers given to KeyAtPump are counted from the start of this
  // script.
  frameworktest::ResetPumpCount();
  frameworktest::SetPumpHook([this](unsigned call) { pump(call); });
}

ScriptedUser::~ScriptedUser() {
  // The hooks capture this object, so they must be gone before its members are. The pump hook is
  // cleared, while the others go back to their earlier values.
  frameworktest::SetPumpHook(nullptr);
  CDialog::SetModalIdleHook(std::move(previousIdle_));
  CDialog::SetOpenHook(std::move(previousOpen_));
  SetFileDialogService(previousFiles_);
  SetColorDialogService(previousColors_);
  SetHelpService(previousHelp_);
  SetPrintDialogService(previousPrinting_);
  EXPECT_TRUE(printSteps_.empty()) << printSteps_.size() << " expected print dialog(s) never opened";
  EXPECT_TRUE(previewSteps_.empty()) << previewSteps_.size() << " expected print preview(s) never opened";
  EXPECT_TRUE(pageSetupSteps_.empty()) << pageSetupSteps_.size() << " expected page set-up(s) never opened";
  EXPECT_TRUE(colorSteps_.empty()) << colorSteps_.size() << " expected colour dialog(s) never opened";
  // An entry stays in the map after its steps have run, so an empty queue here is the good case.
  for (const auto& [id, steps] : dialogSteps_) {
    EXPECT_TRUE(steps.empty()) << steps.size() << " step(s) for dialog " << id << " never ran: the dialog did not open";
  }
  for (const auto& [id, steps] : idleSteps_) {
    EXPECT_TRUE(steps.empty()) << steps.size() << " idle step(s) for dialog " << id << " never ran";
  }
  EXPECT_TRUE(fileSteps_.empty()) << fileSteps_.size() << " expected file dialog(s) never opened";
  EXPECT_TRUE(keys_.empty()) << keys_.size() << " scripted key(s) never reached a loop; the first at call "
                             << (keys_.empty() ? 0u : keys_.begin()->first);
}

ScriptedUser& ScriptedUser::ExpectBox(const std::string& text, int answer) {
  messages_.Expect(text, answer);
  return *this;
}

ScriptedUser& ScriptedUser::OnDialog(UINT templateId, DialogStep step) {
  // Steps are kept per template and run in the order they were added, one for each opening.
  dialogSteps_[templateId].push_back(std::move(step));
  return *this;
}

ScriptedUser& ScriptedUser::WhenIdle(UINT templateId, DialogStep step) {
  idleSteps_[templateId].push_back(std::move(step));
  return *this;
}

ScriptedUser& ScriptedUser::ChooseFile(const std::string& path) {
  // The path is captured by value, as the step runs long after this call has returned.
  fileSteps_.push_back([path](CFileDialog& d) {
    EXPECT_TRUE(d.ConfirmPath(path)) << "the file dialog did not accept \"" << path << "\"";
  });
  return *this;
}

ScriptedUser& ScriptedUser::ChooseColor(COLORREF color) {
  return OnColorDialog([color](CColorDialog& d) { d.Choose(color); });
}

ScriptedUser& ScriptedUser::CancelColorDialog() {
  return OnColorDialog([](CColorDialog& d) { d.Cancel(); });
}

ScriptedUser& ScriptedUser::OnColorDialog(ColorDialogStep step) {
  colorSteps_.push_back(std::move(step));
  return *this;
}

void ScriptedUser::Colors::Run(CColorDialog& d) {
  // Recorded before the step runs, so the test sees the values the program passed in, not the ones
  // the step chose.
  user_.colorDialogs_.push_back(ShownColorDialog{d.GetInitialColor(), d.GetFlags(), d.CustomColors()});
  if (user_.colorSteps_.empty()) {
    ADD_FAILURE() << "unexpected colour dialog";
    d.Cancel();
    return;
  }
  // Taken out of the queue before it runs, so a step that leads to another colour dialog gets the
  // next step and not itself again.
  ColorDialogStep step = std::move(user_.colorSteps_.front());
  user_.colorSteps_.pop_front();
  step(d);
  EXPECT_TRUE(d.IsEnded()) << "the colour dialog step did not end the dialog";
}

ScriptedUser& ScriptedUser::PrintToFile(const std::string& pdf, UINT from, UINT to) {
  printSteps_.push_back([pdf, from, to](QPrinter& printer, CPrintInfo& info) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    // A from of 0 prints all pages, and to is then ignored. Otherwise the range is clipped to the
    // document: 2 to 9 of a document with pages 1 to 5 prints 2 to 5.
    if (from != 0) {
      info.SetFromToPage(std::max(from, info.GetMinPage()), std::min(to, info.GetMaxPage()));
    } else {
      info.SetFromToPage(info.GetMinPage(), info.GetMaxPage());
    }
    // True lets the printing go ahead; CancelPrintDialog queues a step that returns false.
    return true;
  });
  return *this;
}

ScriptedUser& ScriptedUser::CancelPrintDialog() {
  printSteps_.push_back([](QPrinter&, CPrintInfo&) { return false; });
  return *this;
}

ScriptedUser& ScriptedUser::OnPrintPreview(std::function<void(PrintPreviewJob&)> step) {
  previewSteps_.push_back(std::move(step));
  return *this;
}

ScriptedUser& ScriptedUser::OnPageSetup(std::function<void(QPrinter&)> step) {
  pageSetupSteps_.push_back(std::move(step));
  return *this;
}

bool ScriptedUser::Printing::RunPrintDialog(QPrinter& printer, CPrintInfo& info, CWnd*) {
  // Keeps the page range the program offered, even if the dialog turns out to be unexpected.
  user_.printDialogs_.emplace_back(info.GetMinPage(), info.GetMaxPage());
  if (user_.printSteps_.empty()) {
    ADD_FAILURE() << "unexpected print dialog";
    return false;
  }
  auto step = std::move(user_.printSteps_.front());
  user_.printSteps_.pop_front();
  return step(printer, info);
}

void ScriptedUser::Printing::RunPrintPreview(PrintPreviewJob& job) {
  if (user_.previewSteps_.empty()) {
    ADD_FAILURE() << "unexpected print preview";
    return;
  }
  auto step = std::move(user_.previewSteps_.front());
  user_.previewSteps_.pop_front();
  step(job);
}

void ScriptedUser::Printing::RunPageSetup(QPrinter& printer, CWnd*) {
  if (user_.pageSetupSteps_.empty()) {
    ADD_FAILURE() << "unexpected page set-up dialog";
    return;
  }
  auto step = std::move(user_.pageSetupSteps_.front());
  user_.pageSetupSteps_.pop_front();
  step(printer);
}

ScriptedUser& ScriptedUser::CancelFileDialog() {
  fileSteps_.push_back([](CFileDialog& d) { d.CancelDialog(); });
  return *this;
}

ScriptedUser& ScriptedUser::OnFileDialog(FileDialogStep step) {
  fileSteps_.push_back(std::move(step));
  return *this;
}

namespace {

// Turns one mouse step into a Qt event for the window's client widget, with point in client
// coordinates. The keys supply Shift and Ctrl, and for a move also whether the left button is
// held.
void SendMouseStep(CWnd* window, POINT point, UINT keys, QEvent::Type type, Qt::MouseButton button) {
  QWidget* widget = window->ClientWidget();
  if (widget == nullptr) {
    ADD_FAILURE() << "a mouse step on a window without a widget";
    return;
  }
  const QPointF local(point.x, point.y);
  const QPointF global = widget->mapToGlobal(local);
  // Qt wants the buttons held after the event: the pressed one for a press or double click, none
  // for a release.
  Qt::MouseButtons buttons = Qt::NoButton;
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons = button;
  if (type == QEvent::MouseMove && (keys & MK_LBUTTON) != 0) buttons = Qt::LeftButton;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  if ((keys & MK_SHIFT) != 0) modifiers |= Qt::ShiftModifier;
  if ((keys & MK_CONTROL) != 0) modifiers |= Qt::ControlModifier;
  // A move is not caused by a button, so its button argument is NoButton whatever the caller
  // passed.
  QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
  QApplication::sendEvent(widget, &e);
  // Messages the event has posted are handled before the next step, as they would be between two
  // actions of a real user.
  PumpWaitingMessages();
}

}  // namespace

ScriptedUser& ScriptedUser::MousePress(CWnd* window, POINT point, UINT keys) {
  SendMouseStep(window, point, keys, QEvent::MouseButtonPress, Qt::LeftButton);
  return *this;
}
ScriptedUser& ScriptedUser::MouseMove(CWnd* window, POINT point, UINT keys) {
  SendMouseStep(window, point, keys, QEvent::MouseMove, Qt::NoButton);
  return *this;
}
ScriptedUser& ScriptedUser::MouseRelease(CWnd* window, POINT point, UINT keys) {
  SendMouseStep(window, point, keys, QEvent::MouseButtonRelease, Qt::LeftButton);
  return *this;
}
ScriptedUser& ScriptedUser::RightPress(CWnd* window, POINT point, UINT keys) {
  SendMouseStep(window, point, keys, QEvent::MouseButtonPress, Qt::RightButton);
  return *this;
}
ScriptedUser& ScriptedUser::DoubleClick(CWnd* window, POINT point, UINT keys) {
  // Qt reports a double click as press, release, double click, release, with the double click in
  // place of the second press.
  SendMouseStep(window, point, keys, QEvent::MouseButtonPress, Qt::LeftButton);
  SendMouseStep(window, point, keys, QEvent::MouseButtonRelease, Qt::LeftButton);
  SendMouseStep(window, point, keys, QEvent::MouseButtonDblClick, Qt::LeftButton);
  SendMouseStep(window, point, keys, QEvent::MouseButtonRelease, Qt::LeftButton);
  return *this;
}

ScriptedUser& ScriptedUser::KeyAtPump(unsigned call, UINT virtualKey) {
  // Several keys may share one call; they are queued in the order they were added.
  keys_.emplace(call, virtualKey);
  return *this;
}

ScriptedUser& ScriptedUser::OnPump(std::function<void(unsigned call)> step) {
  // There is one such step at a time: a new one replaces the old. It runs at every call of the
  // loop, not just once.
  onPump_ = std::move(step);
  return *this;
}

void ScriptedUser::Run(CFileDialog& d) {
  ShownFileDialog shown;
  shown.open = d.IsOpenDialog();
  shown.title = d.m_title;
  shown.initialName = d.GetInitialName();
  shown.defExt = d.GetDefExt();
  shown.filters = d.GetFilters();
  shown.initialDir = d.GetInitialDir();
  shown.flags = d.m_flags;
  shown.templateId = d.m_templateId;
  // Stored ahead of the step, so even an unexpected dialog can be looked at afterwards.
  fileDialogs_.push_back(shown);
  if (fileSteps_.empty()) {
    ADD_FAILURE() << "unexpected file dialog \"" << d.m_title << "\"";
    d.CancelDialog();
    return;
  }
  FileDialogStep step = std::move(fileSteps_.front());
  fileSteps_.pop_front();
  step(d);
  // A step that neither confirms nor cancels is a mistake in the script; the dialog is cancelled
  // so that the program can go on.
  if (!d.IsEnded()) {
    ADD_FAILURE() << "the script left file dialog \"" << d.m_title << "\" open";
    d.CancelDialog();
  }
}

void ScriptedUser::opened(CDialog& d) {
  opened_.push_back(d.GetTemplateId());
  auto it = dialogSteps_.find(d.GetTemplateId());
  if (it == dialogSteps_.end() || it->second.empty()) {
    // A modeless dialog may open without a step, because nothing waits for it. A modal one would
    // hold up the test, so it is ended at once.
    if (d.IsModal()) {
      ADD_FAILURE() << "unexpected dialog " << d.GetTemplateId() << " (\"" << d.GetTemplate().caption << "\")";
      d.EndDialog(IDCANCEL);
    }
    return;
  }
  DialogStep step = std::move(it->second.front());
  // Removed before the step runs, since the step may open the same dialog again or queue more
  // steps for it.
  it->second.pop_front();
  step(d);
}

bool ScriptedUser::idle(CDialog& d) {
  auto it = idleSteps_.find(d.GetTemplateId());
  // Each idle call uses up one step, so a script can let the dialog handle its messages between
  // two steps.
  if (it != idleSteps_.end() && !it->second.empty()) {
    DialogStep step = std::move(it->second.front());
    it->second.pop_front();
    step(d);
    return true;
  }
  ADD_FAILURE() << "dialog " << d.GetTemplateId() << " waits for input that the script does not give";
  // Without a step nothing would ever end the dialog, so the test fails here instead of hanging.
  d.EndDialog(IDCANCEL);
  return true;
}

void ScriptedUser::pump(unsigned call) {
  // Runs before the keys are looked up, so it can still add keys for this very call.
  if (onPump_) onPump_(call);
  auto range = keys_.equal_range(call);
  for (auto it = range.first; it != range.second; ++it) {
    // The key goes to the topmost modal dialog, else to the window with the focus, else to the
    // last window in the list.
    CWnd* target = framework_detail::TopModal();
    if (target == nullptr) target = CWnd::GetFocus();
    if (target == nullptr && !AllWindows().empty()) target = AllWindows().back();
    if (target == nullptr) {
      ADD_FAILURE() << "no window for the scripted key at loop call " << call;
      continue;
    }
    // Escape also carries its character code; any other scripted key has character 0.
    QueueKeyDown(target, it->second, it->second == VK_ESCAPE ? VK_ESCAPE : 0);
  }
  // Also drops keys that found no window; they have been reported already and must not count again
  // in the destructor.
  keys_.erase(range.first, range.second);
}

void ClickButton(CDialog& dialog, int id) {
  CButton* b = dialog.GetButton(id);
  // ASSERT leaves only this function; the calling test runs on after the failure.
  ASSERT_NE(b, nullptr) << "dialog " << dialog.GetTemplateId() << " has no button " << id;
  ASSERT_TRUE(b->IsWindowEnabled()) << "button " << id << " is disabled";
  b->Click();
}

void TypeText(CDialog& dialog, int id, const std::string& text) {
  CWnd* c = dialog.GetDlgItem(id);
  ASSERT_NE(c, nullptr) << "dialog " << dialog.GetTemplateId() << " has no control " << id;
  c->SetWindowText(text);
  // Posted, so the dialog's handler runs when the queue is next read and not before this function
  // returns.
  PostMessage(&dialog, WM_COMMAND, MakeCommandParam(id, EN_CHANGE), 0);
}

void PressKey(CWnd& window, UINT virtualKey) {
  // For these keys the virtual key code is also the character, so a letter arrives as a capital:
  // 'A' gives 65. Other keys, such as the arrows, carry 0. The message is only queued.
  const UINT ch = (virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9') ||
                          virtualKey == VK_ESCAPE || virtualKey == VK_RETURN || virtualKey == VK_SPACE
                      ? virtualKey
                      : 0;
  QueueKeyDown(&window, virtualKey, ch);
}

namespace {
// The file dialog service for times when no ScriptedUser lives: any dialog fails the test and is
// cancelled.
class UnscriptedFileDialogs : public FileDialogService {
 public:
  void Run(CFileDialog& d) override {
    ADD_FAILURE() << "unexpected file dialog \"" << d.m_title << "\" (no scripted user)";
    d.CancelDialog();
  }
};
}  // namespace

namespace {
class UnscriptedColorDialogs : public ColorDialogService {
 public:
  void Run(CColorDialog& d) override {
    ADD_FAILURE() << "unexpected colour dialog (no scripted user)";
    d.Cancel();
  }
};
class UnscriptedPrintDialogs : public PrintDialogService {
 public:
  // False is the answer of a cancelled dialog, so nothing is printed.
  bool RunPrintDialog(QPrinter&, CPrintInfo&, CWnd*) override {
    ADD_FAILURE() << "unexpected print dialog (no scripted user)";
    return false;
  }
  void RunPrintPreview(PrintPreviewJob&) override { ADD_FAILURE() << "unexpected print preview (no scripted user)"; }
  void RunPageSetup(QPrinter&, CWnd*) override { ADD_FAILURE() << "unexpected page set-up (no scripted user)"; }
};
}  // namespace

void InstallUnscriptedUser() {
  // Static, because the address handed over must stay valid after this function returns. A
  // ScriptedUser saves these services and puts them back when it ends.
  static UnscriptedFileDialogs files;
  SetFileDialogService(&files);
  static UnscriptedColorDialogs colors;
  SetColorDialogService(&colors);
  static UnscriptedPrintDialogs printing;
  SetPrintDialogService(&printing);
  CDialog::SetOpenHook([](CDialog& d) {
    // As in a script, only modal dialogs are refused.
    if (!d.IsModal()) return;
    ADD_FAILURE() << "unexpected dialog " << d.GetTemplateId() << " (\"" << d.GetTemplate().caption
                  << "\", no scripted user)";
    d.EndDialog(IDCANCEL);
  });
}

bool DropFiles(CWnd& window, const std::vector<std::string>& paths, POINT point) {
  QWidget* w = window.GetWidget();
  if (w == nullptr) return false;
  QList<QUrl> urls;
  for (const std::string& p : paths) {
    const QString s = QString::fromStdString(p);
    // Text containing "://" is taken as a URL as it stands; anything else is a local path.
    urls.push_back(s.contains(QStringLiteral("://")) ? QUrl(s) : QUrl::fromLocalFile(s));
  }
  // The events only point at this object, which is enough because sendEvent returns after they are
  // handled.
  QMimeData data;
  data.setUrls(urls);
  const QPointF at(point.x, point.y);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::NoButton,
                        Qt::NoModifier);
  QApplication::sendEvent(w, &enter);
  // A window that refuses the drag never gets the drop, just as with a real mouse.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &drop);
  return drop.isAccepted();
}

bool ClickToolbarButton(CToolBar& toolbar, UINT id) {
  const int index = toolbar.CommandToIndex(id);
  if (index < 0) return false;
  RECT r;
  toolbar.GetItemRect(index, &r);
  // The middle of the button, where a user would hit it.
  const LPARAM at = MakePointParam((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  toolbar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
  toolbar.SendMessage(WM_LBUTTONUP, 0, at);
  // True says that the click was sent, not that the command ran; a disabled button gives true as
  // well.
  return true;
}
