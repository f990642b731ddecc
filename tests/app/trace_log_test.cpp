/*
 * Checks the trace log from the layout of a single entry up to the file it is appended to. The
 * layout is tested on a fixed time and fixed memory figures, while the file tests write real
 * entries and look only for the parts that do not change. Each file test has a settings folder of
 * its own, so entries cannot leak from one to the next. The last test goes through the
 * application's hook instead of calling the writer.
 */
#include "app/trace_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/win/settings.h"
#include "tests/support/temp_dir.h"

namespace {

// Takes the calendar month and full year and converts them to what tm holds: March 2027 becomes
// month 2 and year 127.
std::tm At(int h, int m, int s, int mon, int day, int year) {
  std::tm t{};
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  t.tm_mon = mon - 1;
  t.tm_mday = day;
  t.tm_year = year - 1900;
  return t;
}

TEST(TraceLog, EntriesAreLaidOutWithTheirIndentation) {
  const std::tm t = At(9, 5, 7, 3, 4, 2027);
  struct Case {
    int code;
    const char* label;
    std::string secondLine;
  };
  // The indentation is one tab less than code % 9: 31 % 9 = 4 gives three tabs and 35 % 9 = 8
  // gives seven. A null label leaves the space before the colon empty.
  const Case cases[] = {
      {31, "Topic 3, Level 1", "\t\t\t<<Topic 3, Level 1:31>>\tStart compilation!\n"},
      {35, "Topic 3, Level 5", "\t\t\t\t\t\t\t<<Topic 3, Level 5:35>>\tStart compilation!\n"},
      {0, nullptr, "<<:0>>\tStart compilation!\n"},
      {9, nullptr, "<<:9>>\tStart compilation!\n"},  // 9 % 9 = 0: no indentation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(FormatTraceEntry("Start compilation!", c.code, c.label, t, 123456, 100),
              "\n09:05:07,\tFree Memory: 123456 Byte,\tFree Resources:100%,\t03/04/27,\t\n" + c.secondLine);
  }
}

TEST(TraceLog, EntriesAreAppendedAndTheFirstOneIsKept) {
  ScopedSettingsFolder settings;
  EXPECT_EQ(WriteTraceLog("one", 0, nullptr), 1) << "a missing log is made, the entry kept";
  EXPECT_EQ(WriteTraceLog("two", 31, "Topic 3, Level 1"), 1);
  const std::string log = ReadFileBytes(TraceLogPath());
  EXPECT_NE(log.find(">>\tone\n"), std::string::npos);
  EXPECT_GT(log.find(">>\ttwo\n"), log.find(">>\tone\n"));
  EXPECT_EQ(TraceLogPath(), SettingsPath("qnwin.log"));
  // A topic or level past the settings is filtered out.
  EXPECT_EQ(WriteTraceLog("far", 100010, nullptr), 0);
  // The refused entry must leave the file unchanged byte for byte.
  EXPECT_EQ(ReadFileBytes(TraceLogPath()), log);
  // Start-up empties it.
  EXPECT_TRUE(ResetTraceLog());
  EXPECT_EQ(ReadFileBytes(TraceLogPath()), "");
}

TEST(TraceLog, ALogThatCannotBeWrittenCostsOnlyThatEntry) {
  ScopedSettingsFolder settings;
  // mkdir makes a single level, so the settings folder has to be there before the directory that
  // blocks the log.
  ASSERT_TRUE(EnsureSettingsFolder());
  // Something that is not a file stands in the log's place for a while.
  ASSERT_EQ(mkdir(TraceLogPath().c_str(), 0755), 0);
  EXPECT_EQ(WriteTraceLog("lost", 0, nullptr), 0);
  ASSERT_EQ(rmdir(TraceLogPath().c_str()), 0);
  EXPECT_EQ(WriteTraceLog("after", 0, nullptr), 1);
  const std::string log = ReadFileBytes(TraceLogPath());
  // The failed entry is dropped, not kept back for the next write.
  EXPECT_EQ(log.find("lost"), std::string::npos);
  EXPECT_NE(log.find("after"), std::string::npos);
}

TEST(TraceLog, TheModelsCallsReachTheLogThroughTheHook) {
  ScopedSettingsFolder settings;
  ScopedAppState state;
  // LogTrace knows nothing of the file; it reaches the log through the hook installed here.
  InstallTraceLog(App().hooks);
  LogTrace("logged in GetDIB()", 0);
  EXPECT_NE(ReadFileBytes(TraceLogPath()).find("<<:0>>\tlogged in GetDIB()\n"), std::string::npos);
}

}  // namespace
