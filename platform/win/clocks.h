// Clocks and the free-memory figures.
#pragma once

#include "platform/win/win_types.h"

// Milliseconds since the program started (wraps after 49 days, as on Windows).
DWORD GetTickCount();
DWORD timeGetTime();

// Free memory in bytes (MemAvailable of /proc/meminfo, at most 0xFFFFFFFF). The flags are ignored.
DWORD GetFreeSpace(UINT flags);
// Free system resources in percent: always 100 here.
constexpr UINT GFSR_SYSTEMRESOURCES = 0;
constexpr UINT GFSR_GDIRESOURCES = 1;
constexpr UINT GFSR_USERRESOURCES = 2;
UINT GetFreeSystemResources(UINT type);

// A clock that tests advance by hand: while it is on, GetTickCount only moves by Advance.
namespace clocktest {
void UseManualClock(bool on);
void Advance(DWORD ms);
// Whether the manual clock is on (waits that count on the clock must not spin on it then).
bool ManualClockOn();
}  // namespace clocktest
