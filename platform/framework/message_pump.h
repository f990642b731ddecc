// The framework's message queue in front of our windows. Qt's event processing feeds it (key and
// mouse input, closing), code posts to it, and it makes the update requests of invalid windows and
// the ticks of due timers; the application's run loop and the modal loops take from it and
// dispatch. Long operations take from it with one of the loops below.
#pragma once

#include <functional>

#include "platform/framework/messages.h"

// Puts a message at the end of the queue (also a quit request when message is WM_QUIT).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Calls the window's handler at once.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void PostQuitMessage(int exitCode);

// Takes (PM_REMOVE) or looks at the next message for hwnd (nullptr: any window) between first and
// last (both 0: any message). Qt's pending events are processed first. Order: posted and input
// messages as they came, then update requests (WM_PAINT, which stays until the window is valid),
// then due timer ticks. FALSE when there is none.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Waits for the next message; FALSE for WM_QUIT.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
// A key-down that types a character queues the WM_CHAR for it.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// The application's pretranslation (the window chain's when there is no application object).
BOOL AfxPreTranslateMessage(MSG* msg);
// Processes Qt's events and dispatches every message there is (the run loop's step without
// waiting); tests call it to let windows paint and handle their input.
void PumpWaitingMessages();

// While it lives (around a Qt dialog's own modal loop: a message box, a file dialog), our windows
// keep getting their paints, timer ticks and posted messages; they are dispatched without the
// pretranslation, as the box's own loop would.
class DispatchDuringQtModal {
 public:
  DispatchDuringQtModal();
  ~DispatchDuringQtModal();
  DispatchDuringQtModal(const DispatchDuringQtModal&) = delete;
  DispatchDuringQtModal& operator=(const DispatchDuringQtModal&) = delete;

 private:
  class QTimer* timer_ = nullptr;
};

// The loops of the long operations. Each reports whether ESC was pressed; an ESC key-down taken
// by them is handed to escape (when given) and never reaches the dialog manager. Update requests
// are never dropped: a window stays invalid until its paint handler has run.
//
// Every pending message: ESC stops, anything else goes through the pretranslation and is
// dispatched.
bool PumpUntilEscape(MSG* escape = nullptr);
// Every pending message: ESC stops, anything else is dropped.
bool DropUntilEscape(MSG* escape = nullptr);
// One message: ESC is reported, anything else is dropped.
bool TakeOneForEscape(MSG* escape = nullptr);
// One key-down only: ESC removes every further key-down and is reported; another key is dropped.
bool TakeKeyDownForEscape();
// Whether an ESC key-down is waiting; nothing is taken.
bool IsEscapePending();
// The animation reader's check: when an ESC key-down is waiting, that one message is taken,
// translated and dispatched (to the window's key handler, not the dialog manager) and the result
// is true; every other message stays queued. Its signature fits the reader's cancel-check hook.
bool TakeEscapeIfPending();

// Waits until more than ms have passed since start (GetTickCount) while Qt's events are
// processed (windows keep repainting); nothing is taken from the queue, and it sleeps between
// looks. Under the manual clock of the tests it returns at once.
void WaitUntilTicksPassed(DWORD start, DWORD ms);
// Timers of a window: ids are per window (0 is valid); setting a running id restarts it. A timer
// has at most one tick waiting, however long the queue was not read. The clock is GetTickCount.
UINT SetTimer(HWND hwnd, UINT id, UINT elapse);
BOOL KillTimer(HWND hwnd, UINT id);

// Puts input into the queue as Qt's events do: a key-down (with the character it types) for the
// window.
void QueueKeyDown(HWND hwnd, UINT virtualKey, UINT charCode = 0);

// Hooks for tests. The pump hook runs at the start of each call of the five loops above with its
// running number (1, 2, ...); the modal idle hook runs when a modal loop has nothing to do and
// returns true when it did something.
namespace frameworktest {
void SetPumpHook(std::function<void(unsigned call)> hook);
void ResetPumpCount();
}  // namespace frameworktest

// The framework's own parts (windows, dialogs) call these.
namespace framework_detail {
void RemoveMessagesOf(HWND hwnd);
void RemoveTimersOf(HWND hwnd);
// The number of messages taken so far (the run loop restarts the idle count after one).
unsigned long long TakenCount();
// Wakes a waiting Qt event loop.
void WakeUp();
// Whether a message is in the queue or a paint or a timer tick is due.
bool HasWork();
}  // namespace framework_detail
