/*
 * Supplies tick counts, free memory and the local date from the system, with overrides for the
 * ticks and the date. Both tick functions go through one switch: the steady clock measured from
 * kStart, or manualNow while the manual flag is on. The date has a separate override, so freezing
 * one leaves the other running.
 */
#include "platform/win/clocks.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
const auto kStart = std::chrono::steady_clock::now();
std::atomic<bool> manual{false};
std::atomic<DWORD> manualNow{0};

DWORD realTicks() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStart).count();
  // The cast keeps the low 32 bits, so the count returns to 0 after 4294967295; unsigned
  // differences stay right across that wrap.
  return static_cast<DWORD>(static_cast<unsigned long long>(ms));
}
}  // namespace

DWORD GetTickCount() { return manual ? manualNow.load() : realTicks(); }

DWORD timeGetTime() { return GetTickCount(); }

DWORD GetFreeSpace(UINT /*flags*/) {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "MemAvailable:", 13) == 0) {
      std::sscanf(line + 13, "%llu", &kb);
      break;
    }
  }
  std::fclose(f);
  const unsigned long long bytes = kb * 1024ull;
  // Clamped because a plain cast would wrap: 8 GiB is 2^33 bytes, whose low 32 bits are 0.
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
}

UINT GetFreeSystemResources(UINT /*type*/) { return 100; }

namespace {
bool g_fixedDate = false;
LocalDateTime g_date;
}  // namespace

LocalDateTime GetLocalDateTime() {
  if (g_fixedDate) return g_date;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalDateTime out;
  if (localtime_r(&now, &local) == nullptr) return out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  return out;
}

void FormatShortDate(const LocalDateTime& when, char* out, std::size_t size) {
  std::snprintf(out, size, "%02d/%02d/%02d", when.month % 100, when.day % 100, ((when.year % 100) + 100) % 100);
}

namespace clocktest {
void SetLocalDateTime(const LocalDateTime* when) {
  g_fixedDate = when != nullptr;
  if (when != nullptr) g_date = *when;
}
void UseManualClock(bool on) {
  // Starting from the real count avoids a jump at the switch, and a repeated call keeps what
  // Advance has added.
  if (on && !manual) manualNow = realTicks();
  manual = on;
}
void Advance(DWORD ms) { manualNow += ms; }
bool ManualClockOn() { return manual; }
}  // namespace clocktest
