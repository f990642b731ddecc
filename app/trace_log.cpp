/*
 * Filters trace calls by the compile-time settings, formats each entry as text and appends it to
 * the log. WriteTraceLog gathers the local time and the free-memory figures and passes them to
 * FormatTraceEntry, which reads no clock itself, so its output depends only on its arguments and
 * the settings. The file is opened anew for each call and no descriptor is shared between calls.
 */
#include "app/trace_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/win/clocks.h"
#include "platform/win/settings.h"

namespace {

constexpr const char* kTraceLogName = "qnwin.log";

// write may take only part of the text, so the loop continues from the bytes already done; on
// false, a part of the entry may already be in the file.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string TraceLogPath() { return SettingsPath(kTraceLogName); }

std::string FormatTraceEntry(const char* message, int code, const char* label, const std::tm& now,
                             unsigned long freeMemory, int freeResources) {
  const TraceLogSettings& s = kTraceLogSettings;
  char buffer[64];
  std::string out = "\n";
  if (s.fieldBits & 0x08) {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    out += buffer;
    out += ",\t";
  }
  if (s.fieldBits & 0x20) {
    std::snprintf(buffer, sizeof buffer, "Free Memory: %lu Byte", freeMemory);
    out += buffer;
    out += ",\t";
  }
  if (s.fieldBits & 0x40) {
    std::snprintf(buffer, sizeof buffer, "Free Resources:%d%%", freeResources);
    out += buffer;
    out += ",\t";
  }
  if (s.fieldBits & 0x04) {
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", now.tm_mon + 1, now.tm_mday, now.tm_year % 100);
    out += buffer;
    out += ",\t";
  }
  out += "\n";
  // The remainder is taken before the subtraction: code 12 gives 12 % 9 - 1 = 2 tabs. Code 9 gives
  // -1, which the test below keeps from becoming a huge unsigned count.
  const int tabs = code % s.highestLevel - 1;
  if (tabs > 0) out.append(static_cast<std::size_t>(tabs), '\t');
  out += "<<";
  if ((s.fieldBits & 0x10) && label != nullptr) out += label;
  if (s.fieldBits & 0x02) {
    out += ":";
    out += std::to_string(code);
  }
  out += ">>\t";
  if (message != nullptr) out += message;
  out += "\n";
  return out;
}

int WriteTraceLog(const char* message, int code, const char* label) {
  const TraceLogSettings& s = kTraceLogSettings;
  if (!(s.fieldBits & 0x01) || code / 10 > s.highestTopic || code % 10 > s.highestLevel) return 0;
  if (!EnsureSettingsFolder()) return 0;
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  const std::string entry = FormatTraceEntry(message, code, label, now, GetFreeSpace(0),
                                             static_cast<int>(GetFreeSystemResources(GFSR_GDIRESOURCES)));
  // Appended, never truncated: a passing failure to open costs only its own entry.
  const int fd = ::open(TraceLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  const bool ok = WriteAll(fd, entry);
  // Closed even after a failed write, so the descriptor does not leak; a failing close also makes
  // the result 0.
  const bool closed = ::close(fd) == 0;
  return ok && closed ? 1 : 0;
}

bool ResetTraceLog() {
  if (!EnsureSettingsFolder()) return false;
  const int fd = ::open(TraceLogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

void InstallTraceLog(AppHooks& hooks) {
  // The WORD is read back as a signed 16-bit number, so 0xFFFF reaches the log as -1.
  hooks.logTrace = [](const char* text, WORD code, const char* label) {
    WriteTraceLog(text, static_cast<std::int16_t>(code), label);
  };
}
