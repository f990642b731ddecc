/*
 * Keeps the accelerator tables in one map by id and turns a key-down that matches an entry into a
 * WM_COMMAND sent straight to the given window.
 */
#include "platform/framework/accelerators.h"

#include <map>

#include "platform/framework/message_pump.h"
#include "platform/framework/window.h"

namespace {
std::map<UINT, AcceleratorTable>& tables() {
  static std::map<UINT, AcceleratorTable> t;
  return t;
}

UINT modifiersOf(BYTE fVirt) {
  UINT m = 0;
  if (fVirt & FSHIFT) m |= KS_SHIFT;
  if (fVirt & FCONTROL) m |= KS_CONTROL;
  if (fVirt & FALT) m |= KS_ALT;
  return m;
}
}  // namespace

void RegisterAcceleratorTable(const AcceleratorTable& table) { tables()[table.id] = table; }

HACCEL LoadAccelerators(UINT id) {
  auto it = tables().find(id);
  // The handle points into the map, so registering other ids leaves it valid, and registering the
  // same id again changes the entries seen through it.
  return it == tables().end() ? nullptr : &it->second;
}

UINT FindAccelerator(HACCEL table, UINT virtualKey, UINT modifiers) {
  if (table == nullptr) return 0;
  modifiers &= KS_SHIFT | KS_CONTROL | KS_ALT;
  for (const ACCEL& a : table->entries) {
    // Modifiers must be equal, not just included: an entry for Ctrl+X ignores Ctrl+Shift+X. The
    // first matching entry wins.
    if (a.key == virtualKey && modifiersOf(a.fVirt) == modifiers) return a.cmd;
  }
  return 0;
}

BOOL TranslateAccelerator(CWnd* window, HACCEL table, MSG* msg) {
  if (window == nullptr || table == nullptr || msg == nullptr) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  const UINT held = msg->hasKeyState ? msg->keyState : framework_detail::LiveKeyState();
  const UINT cmd = FindAccelerator(table, static_cast<UINT>(msg->wParam), held);
  if (cmd == 0) return FALSE;
  ::SendMessage(window, WM_COMMAND, MakeCommandParam(static_cast<int>(cmd), 1), 0);
  return TRUE;
}
