// The trace log: diagnostic entries appended to "qnwin.log" in the settings folder, under fixed
// switches. Nothing in the program reads it; writing it never shows a message.
#pragma once

#include <ctime>
#include <string>

#include "model/app_state.h"
#include "platform/win/win_types.h"

struct TraceLogSettings {
  WORD fieldBits;     // 0x01 on, 0x02 code, 0x04 date, 0x08 time, 0x10 label, 0x20 free memory, 0x40 free resources
  WORD highestTopic;  // entries of a greater topic (code / 10) are not written
  WORD highestLevel;  // entries of a greater level (code % 10) are not written; the indentation's divisor
};
constexpr TraceLogSettings kTraceLogSettings{0x7F, 10000, 9};

// The log file.
std::string TraceLogPath();
// Appends one entry (code = topic x 10 + level, label may be null); the file is opened and closed
// for the entry and made when missing. 1 when written; 0 when the settings filter it out or the
// file cannot be written.
int WriteTraceLog(const char* message, int code, const char* label);
// An entry as the log holds it, for the time and figures given.
std::string FormatTraceEntry(const char* message, int code, const char* label, const std::tm& now,
                             unsigned long freeMemory, int freeResources);
// Empties the log (at start-up); false when it cannot be written.
bool ResetTraceLog();
// The application's hook: the model's LogTrace writes here.
void InstallTraceLog(AppHooks& hooks);
