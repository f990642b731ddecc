/*
 * Runs a message queue in the manner of Windows on top of Qt's event loop. Posted messages and
 * input wait in one queue, while quit, paint and timer messages are not stored but made up when a
 * loop asks and nothing queued matches. Every retrieval first lets Qt process its events, whose
 * handlers may add input, and then looks through these sources in a fixed order. Dispatching goes
 * straight to the window's procedure, with the key state recorded at the time of the input. All of
 * it shares one state object, including the stack of modal windows.
 */
#include "platform/framework/message_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/window.h"
#include "platform/framework/window_widget.h"
#include "platform/win/clocks.h"

namespace {

struct Timer {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT interval = 0;
  // The tick count at which the timer is next due; it may wrap around.
  DWORD next = 0;
};

// How often drawing through device contexts that are out is shown (about a screen refresh).
constexpr std::chrono::milliseconds kLiveShowInterval{16};

// The shortest interval a timer runs at, as on the system the program was written for.
constexpr UINT kMinimumInterval = 10;

struct State {
  std::deque<MSG> queue;
  std::vector<Timer> timers;
  bool quit = false;
  int exitCode = 0;
  // Messages removed by the loops, made-up paint and timer messages included; a quit request is
  // not counted.
  unsigned long long taken = 0;
  unsigned pumpCalls = 0;
  std::function<void(unsigned)> pumpHook;
  std::vector<CWnd*> modal;
  QTimer* wakeTimer = nullptr;
  // The last showing of what device contexts that are out have drawn, and the timer that shows
  // what was drawn after it.
  std::chrono::steady_clock::time_point lastLiveShow{};
  // Becomes null by itself when the application object deletes the timer, and the next use then
  // makes a new one.
  QPointer<QTimer> liveShowTimer;
  // The key states of the input messages being dispatched, innermost last.
  std::vector<UINT> dispatchedKeyStates;
};

State& state() {
  static State s;
  return s;
}

// Only compares addresses and never follows the pointer, so a handle to a destroyed window can be
// tested.
bool isLive(const CWnd* w) {
  const auto& all = AllWindows();
  return std::find(all.begin(), all.end(), w) != all.end();
}

bool isEscape(const MSG& m) { return m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE; }

bool inRange(UINT message, UINT first, UINT last) {
  // Zero for both ends means no filter.
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// The signed difference survives the wrap of the tick count: with next at 0xFFFFFFFB and now at 5
// it is 10, so the timer is due.
bool due(const Timer& t, DWORD now) { return static_cast<LONG>(now - t.next) >= 0; }

// The wait of a loop ends when the soonest of our timers is due: a Qt timer wakes it then.
void scheduleWake();

void armWake(bool fromWake) {
  State& s = state();
  if (QCoreApplication::instance() == nullptr) return;
  if (s.wakeTimer == nullptr) {
    s.wakeTimer = new QTimer(QCoreApplication::instance());
    s.wakeTimer->setSingleShot(true);
    // Precise: a coarse Qt timer may fire a little early, before our timer is due, and the loop
    // would then wait again with nothing left to wake it.
    s.wakeTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(s.wakeTimer, &QTimer::timeout, [] { armWake(true); });
  }
  if (s.timers.empty()) {
    s.wakeTimer->stop();
    return;
  }
  const DWORD now = GetTickCount();
  LONG soonest = 0x7FFFFFFF;
  for (const Timer& t : s.timers) soonest = std::min(soonest, static_cast<LONG>(t.next - now));
  // Woken with a timer due: the loop takes it now, and taking it arms the next wake.
  if (fromWake && soonest <= 0) return;
  // One millisecond is added so that the wake falls after the due tick: a timer due in 30 ms wakes
  // the loop in 31, an overdue one in 1.
  s.wakeTimer->start(std::max<LONG>(soonest, 0) + 1);
}

void scheduleWake() { armWake(false); }

// What is being drawn through device contexts that are out shows while the drawing goes on, as
// often as a screen shows it: a loop that draws and looks at its queue hundreds of times a
// second (a compile's preview) would otherwise have every window repainted each time. Drawing
// not yet shown is shown by a timer at the end of the interval.
void showLiveDrawing() {
  State& s = state();
  s.lastLiveShow = std::chrono::steady_clock::now();
  for (CWnd* w : AllWindows()) {
    if (w->HasLiveDCs()) w->ShowBackingImage();
  }
}

void feedLiveDrawing() {
  State& s = state();
  const auto since = std::chrono::steady_clock::now() - s.lastLiveShow;
  if (since >= kLiveShowInterval) {
    // This showing covers what the pending timer was to show.
    if (s.liveShowTimer != nullptr) s.liveShowTimer->stop();
    showLiveDrawing();
    return;
  }
  bool live = false;
  for (CWnd* w : AllWindows()) live = live || w->HasLiveDCs();
  if (!live) return;
  if (s.liveShowTimer == nullptr) {
    s.liveShowTimer = new QTimer(QCoreApplication::instance());
    s.liveShowTimer->setSingleShot(true);
    QObject::connect(s.liveShowTimer, &QTimer::timeout, [] { showLiveDrawing(); });
  }
  if (!s.liveShowTimer->isActive()) {
    // Rounded up so the timer does not fire inside the interval: 5.5 ms after the last showing,
    // 10.5 ms are left and it is set to 11.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(kLiveShowInterval - since);
    s.liveShowTimer->start(static_cast<int>(left.count()));
  }
}

// Must run before the queue is walked: Qt handlers called from here can add messages, which would
// invalidate an iterator into it.
void feedFromQt() {
  if (QCoreApplication::instance() == nullptr) return;
  feedLiveDrawing();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct TakeOptions {
  bool remove = true;
  bool paint = true;  // update requests may be taken (they stay until the window is valid)
  bool quit = false;  // a quit request may be taken
};

// Finds the next matching message without waiting. The order is queued messages, quit, paint,
// timers, so a steady stream of posted messages holds back repainting and timers. With remove off
// nothing is consumed, and the same message is found again next time.
bool take(MSG* out, HWND hwnd, UINT first, UINT last, TakeOptions o) {
  feedFromQt();
  State& s = state();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if ((hwnd == nullptr || it->hwnd == hwnd) && inRange(it->message, first, last)) {
      *out = *it;
      if (o.remove) {
        s.queue.erase(it);
        ++s.taken;
      }
      return true;
    }
  }
  // The exit code stays in the state; only the request is cleared when it is taken.
  if (o.quit && s.quit && inRange(WM_QUIT, first, last)) {
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(s.exitCode);
    if (o.remove) s.quit = false;
    return true;
  }
  if (o.paint && inRange(WM_PAINT, first, last)) {
    for (CWnd* w : AllWindows()) {
      if ((hwnd == nullptr || w == hwnd) && w->HasInvalidRegion() && (w->IsWindowVisible() || w->PaintsWhileHidden())) {
        *out = MSG{};
        out->hwnd = w;
        out->message = WM_PAINT;
        out->time = GetTickCount();
        // Taking a paint message does not clear the invalid region. Until the window is validated,
        // each further call gives WM_PAINT again.
        if (o.remove) ++s.taken;
        return true;
      }
    }
  }
  if (inRange(WM_TIMER, first, last)) {
    const DWORD now = GetTickCount();
    for (Timer& t : s.timers) {
      if ((hwnd == nullptr || t.hwnd == hwnd) && due(t, now)) {
        *out = MSG{};
        out->hwnd = t.hwnd;
        out->message = WM_TIMER;
        out->wParam = t.id;
        out->time = now;
        if (o.remove) {
          // Counted from now and not from the missed time, so delays do not pile up: a 100 ms
          // timer due at 1000 and taken at 1350 gives one message and is next due at 1450.
          t.next = now + t.interval;
          ++s.taken;
          scheduleWake();
        }
        return true;
      }
    }
  }
  return false;
}

void countPumpCall() {
  State& s = state();
  ++s.pumpCalls;
  if (s.pumpHook) s.pumpHook(s.pumpCalls);
}

void dispatchThrough(MSG* m) {
  // A message the pretranslation handles is finished there; it makes no WM_CHAR and reaches no
  // window procedure.
  if (!AfxPreTranslateMessage(m)) {
    TranslateMessage(m);
    DispatchMessage(m);
  }
}

}  // namespace

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Quit is kept as a flag and not queued, so messages already waiting are still delivered before
  // it.
  if (message == WM_QUIT) {
    PostQuitMessage(static_cast<int>(wParam));
    return TRUE;
  }
  // A null window is accepted here, but DispatchMessage drops such a message; only a loop that
  // looks at it itself can act on it.
  if (hwnd != nullptr && !isLive(hwnd)) return FALSE;
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  state().queue.push_back(m);
  framework_detail::WakeUp();
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == nullptr || !isLive(hwnd)) return 0;
  // Called directly, ahead of anything queued, and the result is the handler's own.
  return hwnd->WindowProc(message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  state().quit = true;
  // A second request before the first is taken replaces its exit code.
  state().exitCode = exitCode;
  framework_detail::WakeUp();
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  TakeOptions o;
  o.remove = (remove & PM_REMOVE) != 0;
  o.quit = true;
  return take(msg, hwnd, first, last, o) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  TakeOptions o;
  o.quit = true;
  for (;;) {
    if (take(msg, hwnd, first, last, o)) return msg->message == WM_QUIT ? FALSE : TRUE;
    // Without a Qt application there is no event loop to wait in, so the call ends instead of
    // spinning; msg is then not filled in.
    if (QCoreApplication::instance() == nullptr) return FALSE;
    // Sleeps until Qt has an event; the wake timer and WakeUp end the sleep for our own timers and
    // messages.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || msg->message != WM_KEYDOWN || msg->charCode == 0) return FALSE;
  MSG c = *msg;
  c.message = WM_CHAR;
  c.wParam = msg->charCode;
  c.charCode = 0;
  // Put at the front so the character comes before keys typed later: with B's key waiting,
  // translating A's key gives A's character, then B's key. The copy keeps the key state of the key
  // message.
  state().queue.push_front(c);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr || !isLive(msg->hwnd)) return 0;
  if (!msg->hasKeyState) return msg->hwnd->WindowProc(msg->message, msg->wParam, msg->lParam);
  // A stack, because a handler may run its own loop and dispatch further input. The guard pops the
  // entry on every way out, exceptions included.
  auto& states = state().dispatchedKeyStates;
  states.push_back(msg->keyState);
  struct Pop {
    std::vector<UINT>& s;
    ~Pop() { s.pop_back(); }
  } pop{states};
  return msg->hwnd->WindowProc(msg->message, msg->wParam, msg->lParam);
}

SHORT GetKeyState(int virtualKey) {
  const auto& states = state().dispatchedKeyStates;
  // Inside the dispatch of an input message the answer is the state when the input came; otherwise
  // it is what Qt reports now.
  const UINT held = states.empty() ? framework_detail::LiveKeyState() : states.back();
  UINT flag = 0;
  switch (static_cast<UINT>(virtualKey)) {
    case VK_SHIFT: flag = KS_SHIFT; break;
    case VK_CONTROL: flag = KS_CONTROL; break;
    case VK_MENU: flag = KS_ALT; break;
    case VK_LBUTTON: flag = KS_LBUTTON; break;
    case VK_RBUTTON: flag = KS_RBUTTON; break;
    default: return 0;
  }
  // -128 sets the high bit of the SHORT, so both a test for a negative value and a test of bit
  // 0x8000 see the key as down.
  return (held & flag) != 0 ? static_cast<SHORT>(-128) : static_cast<SHORT>(0);
}

BOOL AfxPreTranslateMessage(MSG* msg) {
  if (CWinApp* app = AfxGetApp()) return app->PreTranslateMessage(msg);
  return WalkPreTranslateTree(msg);
}

void WaitUntilTicksPassed(DWORD start, DWORD ms) {
  // The comparison includes ms, so the wait covers at least the full time: from tick 1000 with 20
  // ms it ends at 1021. The unsigned difference also holds across a wrap. Qt events run meanwhile,
  // but queued messages are left waiting.
  while (!clocktest::ManualClockOn() && GetTickCount() - start <= ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
}

// The default options do not take a quit request, so it stays for the loop outside that is meant
// to end on it.
void PumpWaitingMessages() {
  MSG m;
  while (take(&m, nullptr, 0, 0, TakeOptions{})) dispatchThrough(&m);
}

namespace {

// The loops that watch for ESC: every pending message or just one; the others dispatched or
// dropped. Dropping loops leave update requests where they are.
bool escapeLoop(MSG* escape, bool dispatch, bool once) {
  countPumpCall();
  TakeOptions o;
  // A dropped paint message would come back at once, since its window stays invalid, and the loop
  // would not end.
  o.paint = dispatch;
  MSG m;
  while (take(&m, nullptr, 0, 0, o)) {
    if (isEscape(m)) {
      if (escape != nullptr) *escape = m;
      // The ESC is taken but not dispatched, and whatever was queued behind it stays.
      return true;
    }
    if (dispatch) dispatchThrough(&m);
    if (once) break;
  }
  return false;
}

}  // namespace

DispatchDuringQtModal::DispatchDuringQtModal() {
  if (QCoreApplication::instance() == nullptr) return;
  timer_ = new QTimer;
  // Polled by a timer because the dialog's loop belongs to Qt and does not call GetMessage.
  timer_->setInterval(10);
  // The Qt dialog's loop stands in for the box's own: it dispatches our messages as they come,
  // without the pretranslation (no dialog manager of ours sees them).
  QObject::connect(timer_, &QTimer::timeout, [] {
    MSG m;
    while (take(&m, nullptr, 0, 0, TakeOptions{})) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  });
  timer_->start();
}

// Deleting the timer ends the dispatching.
DispatchDuringQtModal::~DispatchDuringQtModal() { delete timer_; }

bool PumpUntilEscape(MSG* escape) { return escapeLoop(escape, true, false); }

bool DropUntilEscape(MSG* escape) { return escapeLoop(escape, false, false); }

// Looks at a single message; if that is not ESC it is dropped, and false does not mean that no ESC
// waits further back.
bool TakeOneForEscape(MSG* escape) { return escapeLoop(escape, false, true); }

// Looks only at the first key press. Another key is used up and gives false, even with ESC behind
// it; after an ESC the remaining key presses are thrown away too, while other messages stay
// queued.
bool TakeKeyDownForEscape() {
  countPumpCall();
  TakeOptions o;
  o.paint = false;
  MSG m;
  if (!take(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, o)) return false;
  if (m.wParam != VK_ESCAPE) return false;
  while (take(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, o)) {
  }
  return true;
}

// Searches the whole queue and removes nothing, so repeated calls keep giving true until something
// takes the key.
bool IsEscapePending() {
  countPumpCall();
  feedFromQt();
  const auto& q = state().queue;
  return std::any_of(q.begin(), q.end(), isEscape);
}

bool TakeEscapeIfPending() {
  countPumpCall();
  feedFromQt();
  auto& q = state().queue;
  auto it = std::find_if(q.begin(), q.end(), isEscape);
  if (it == q.end()) return false;
  // Copied and removed before dispatch, since the handler may pump messages itself and change the
  // queue. This path skips the pretranslation.
  const MSG m = *it;
  q.erase(it);
  ++state().taken;
  TranslateMessage(&m);
  DispatchMessage(&m);
  return true;
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapse) {
  if (hwnd == nullptr || !isLive(hwnd)) return 0;
  State& s = state();
  // An interval of 0 becomes 10 ms.
  const UINT interval = std::max(elapse, kMinimumInterval);
  const DWORD next = GetTickCount() + interval;
  // Window and id together name a timer; setting it again changes the interval and restarts the
  // wait instead of adding a second one.
  auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != s.timers.end()) {
    it->interval = interval;
    it->next = next;
  } else {
    s.timers.push_back(Timer{hwnd, id, interval, next});
  }
  scheduleWake();
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  State& s = state();
  const auto before = s.timers.size();
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }),
                 s.timers.end());
  // Armed again because the timer removed may have been the soonest; with none left this stops the
  // wake timer.
  scheduleWake();
  return s.timers.size() != before ? TRUE : FALSE;
}

void QueueKeyDown(HWND hwnd, UINT virtualKey, UINT charCode) {
  framework_detail::QueueInput(hwnd, WM_KEYDOWN, virtualKey, 1, charCode);
}

namespace frameworktest {
void SetPumpHook(std::function<void(unsigned)> hook) { state().pumpHook = std::move(hook); }
void ResetPumpCount() { state().pumpCalls = 0; }
}  // namespace frameworktest

namespace framework_detail {

UINT LiveKeyState() {
  // Keyboard and mouse can only be asked for with a GUI application; without one no key counts as
  // held.
  if (QGuiApplication::instance() == nullptr) return 0;
  return KeyStateOf(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

UINT KeyStateOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  UINT s = 0;
  if (mods & Qt::ShiftModifier) s |= KS_SHIFT;
  if (mods & Qt::ControlModifier) s |= KS_CONTROL;
  if (mods & Qt::AltModifier) s |= KS_ALT;
  if (buttons & Qt::LeftButton) s |= KS_LBUTTON;
  if (buttons & Qt::RightButton) s |= KS_RBUTTON;
  return s;
}

void QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT charCode) {
  QueueInputWithState(hwnd, message, wParam, lParam, charCode, LiveKeyState());
}

void QueueInputWithState(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT charCode, UINT keyState) {
  // Unlike PostMessage, input without a live window is dropped silently.
  if (hwnd == nullptr || !isLive(hwnd)) return;
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.charCode = charCode;
  m.keyState = keyState;
  // Tells DispatchMessage to use this state, so a shortcut handled late still sees the modifiers
  // that were down when it was typed.
  m.hasKeyState = true;
  state().queue.push_back(m);
  WakeUp();
}

void RemoveMessagesOf(HWND hwnd) {
  auto& q = state().queue;
  // Live windows are told by address alone, so a message left behind could reach a new window
  // created at the same address.
  q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == hwnd; }), q.end());
  auto& modal = state().modal;
  modal.erase(std::remove(modal.begin(), modal.end(), hwnd), modal.end());
}

void RemoveTimersOf(HWND hwnd) {
  auto& t = state().timers;
  // The wake timer is left running; if it fires with nothing due, it only arms itself again or
  // stops.
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

unsigned long long TakenCount() { return state().taken; }

void WakeUp() {
  if (QCoreApplication::instance() == nullptr) return;
  // Ends a wait in processEvents, so a loop sleeping in GetMessage looks at the queue again.
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

// Asks without taking anything, but the question itself lets Qt process events, so handlers can
// run during the call.
bool HasWork() {
  MSG m;
  TakeOptions o;
  o.remove = false;
  o.quit = true;
  return take(&m, nullptr, 0, 0, o);
}

void PushModal(CWnd* window) { state().modal.push_back(window); }

void PopModal(CWnd* window) {
  auto& modal = state().modal;
  // Removed by value and not from the top, so windows may close in any order and one already gone
  // does no harm.
  modal.erase(std::remove(modal.begin(), modal.end(), window), modal.end());
}

CWnd* TopModal() { return state().modal.empty() ? nullptr : state().modal.back(); }

}  // namespace framework_detail

std::string MessageName(UINT message) {
  switch (message) {
    case WM_PAINT: return "WM_PAINT";
    case WM_TIMER: return "WM_TIMER";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_INITMENU: return "WM_INITMENU";
    case WM_INITMENUPOPUP: return "WM_INITMENUPOPUP";
    case WM_MENUSELECT: return "WM_MENUSELECT";
    case WM_CHAR: return "WM_CHAR";
    case WM_COMMAND: return "WM_COMMAND";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_QUIT: return "WM_QUIT";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_SETCURSOR: return "WM_SETCURSOR";
    // WM_USER plus 5 gives "WM_USER+5"; other unnamed messages give their plain decimal number.
    default: return message >= WM_USER ? "WM_USER+" + std::to_string(message - WM_USER) : std::to_string(message);
  }
}
