// Accelerator tables: key (virtual key with Ctrl, Shift, Alt) to command, registered by id.
//
//   RegisterAcceleratorTable({246, {{FCONTROL, 'X', 57635}, {FALT | FSHIFT, 'D', 32809}, {0, VK_F2, 32923}}});
//
// A frame loads a table (CFrameWnd::LoadAccelTable) and translates the key-downs of its window.
#pragma once

#include <vector>

#include "platform/framework/messages.h"

// Modifiers of an entry; every key is a virtual key.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
  BYTE fVirt = 0;
  WORD key = 0;
  WORD cmd = 0;
};

struct AcceleratorTable {
  UINT id = 0;
  std::vector<ACCEL> entries;
};
using HACCEL = const AcceleratorTable*;

// A later table with the same id replaces the earlier one.
void RegisterAcceleratorTable(const AcceleratorTable& table);
HACCEL LoadAccelerators(UINT id);

// The command of a key with exactly the modifiers (KS_SHIFT, KS_CONTROL, KS_ALT), 0 when none.
UINT FindAccelerator(HACCEL table, UINT virtualKey, UINT modifiers);
// A key-down (WM_KEYDOWN or WM_SYSKEYDOWN) whose key and held modifiers match an entry becomes
// WM_COMMAND(entry, 1) sent to window: TRUE, and the key goes no further.
BOOL TranslateAccelerator(CWnd* window, HACCEL table, MSG* msg);
