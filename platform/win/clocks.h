// Clocks and the free-memory figures.
#pragma once

#include <cstddef>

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

// The local date and time of the wall clock (tests can set it).
struct LocalDateTime {
  int year = 1970;  // four digits
  int month = 1;    // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
LocalDateTime GetLocalDateTime();
// The date as "%m/%d/%y" (mm/dd/yy) into a buffer of at least 9 bytes.
void FormatShortDate(const LocalDateTime& when, char* out, std::size_t size);

// A clock that tests advance by hand: while it is on, GetTickCount only moves by Advance.
namespace clocktest {
void UseManualClock(bool on);
void Advance(DWORD ms);
// GetLocalDateTime gives this value while set; nullptr returns to the wall clock.
void SetLocalDateTime(const LocalDateTime* when);
// Whether the manual clock is on (waits that count on the clock must not spin on it then).
bool ManualClockOn();
}  // namespace clocktest
