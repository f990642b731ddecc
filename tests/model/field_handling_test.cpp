/*
 * Checks how an AVI clip gets its field handling mode: a settings value such as "MJPG(2)" is
 * matched against the code in the clip's header, and the number in brackets is stored in
 * fieldOption. The parser is tested alone first, then the search through the numbered entries,
 * then the clips that must stay unchanged. Headers start with 7, which is no valid mode, so an
 * untouched field can be told from one set to 0.
 */
#include "model/field_handling.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/win/settings.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

VideoFileHeader AviHeader(const char code[5], DWORD fieldOption) {
  VideoFileHeader h;
  h.video.handler = mmioFOURCC(code[0], code[1], code[2], code[3]);
  h.main.fieldOption = fieldOption;
  return h;
}

TEST(FieldHandlingTest, EntryForms) {
  struct Case {
    const char* value;
    int want;  // -1: no match
  };
  // The whole value has to fit the form, with a mode from 0 to 4: "MJPG(2))" fails for its extra
  // bracket and "MJPG(5)" for its number. Since 0 is a valid mode, a mismatch needs -1.
  const Case cases[] = {
      {"MJPG(2)", 2}, {"MJPG(0)", 0}, {"MJPG(4)", 4}, {"mjpg(2)", -1}, {"DPSC(1)", -1}, {"MJPG", -1},
      {"MJPG2", -1},  {"MJPG(", -1},  {"MJPG()", -1}, {"MJPG(x)", -1}, {"MJPG(5)", -1}, {"MJPG(2", -1},
      {"MJPG(2))", -1}, {"MJPG[2]", -1}, {"MJP(2)", -1}, {"", -1},
  };
  for (const Case& c : cases) {
    const std::optional<DWORD> mode = FieldHandlingEntryMode(c.value, "MJPG");
    EXPECT_EQ(mode.has_value() ? static_cast<int>(*mode) : -1, c.want) << '"' << c.value << '"';
  }
}

TEST(FieldHandlingTest, LookupReadsTheSettingsEntries) {
  struct Case {
    const char* name;
    std::map<int, std::string> entries;
    const char* code;
    DWORD want;
  };
  const std::map<int, std::string> defaults = {{0, "DPSC(1)"}, {1, "TVMJ(1)"}, {2, "TVJP(1)"}};
  // insert keeps the values of keys already present, so added entries must use keys from 3 up to
  // have an effect.
  auto with = [&](std::map<int, std::string> more) {
    std::map<int, std::string> all = defaults;
    all.insert(more.begin(), more.end());
    return all;
  };
  const Case cases[] = {
      {"entry 3 names the code", with({{3, "MJPG(2)"}}), "MJPG", 2},
      {"codes compare with case", with({{3, "mjpg(2)"}}), "MJPG", 0},
      {"no entry names the code", with({{3, "MJPG(2)"}}), "cvid", 0},
      {"first matching entry wins", with({{3, "MJPG(2)"}, {7, "MJPG(3)"}}), "MJPG", 2},
      {"a gap in the keys is skipped", with({{19, "MJPG(4)"}}), "MJPG", 4},
      {"a value without a mode is skipped", with({{3, "DPSC"}, {4, "DPSC1"}}), "DPSC", 1},
      {"malformed values before a good one", {{0, "MJPG"}, {1, "MJPG2"}, {2, "MJPG(9)"}, {5, "MJPG(3)"}}, "MJPG", 3},
      {"only malformed values", {{0, "MJPG"}, {1, "MJPG1"}}, "MJPG", 0},
      {"keys past 19 are not read", {{20, "MJPG(2)"}}, "MJPG", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so entries of an earlier case cannot match.
    ScopedSettingsFolder settings;
    for (const auto& [k, value] : c.entries)
      ASSERT_TRUE(WriteProfileText(kAviFieldInfoSection, FieldHandlingEntryKey(k), value));
    mediafix::Clip clip(kMediaAvi, "/nowhere/clip.avi");
    VideoFileHeader* h = clip.SetHeader(AviHeader(c.code, 7));
    LookupFieldHandling(&clip.event);
    // A code without a match turns the 7 into 0; it is not left alone.
    EXPECT_EQ(h->main.fieldOption, c.want);
  }
}

TEST(FieldHandlingTest, OnlyAviClipsWithTheirHeaderAreChanged) {
  ScopedSettingsFolder settings;
  ASSERT_TRUE(WriteProfileText(kAviFieldInfoSection, "ENTRY0", "MJPG(2)"));
  for (std::int16_t type : {kMediaFlc, kMediaFli, kMediaImageSequence, kMediaBmp}) {
    mediafix::Clip clip(type, "/nowhere/clip");
    // The code matches ENTRY0, so only the media type keeps the 7 from becoming 2.
    VideoFileHeader* h = clip.SetHeader(AviHeader("MJPG", 7));
    LookupFieldHandling(&clip.event);
    EXPECT_EQ(h->main.fieldOption, 7u) << type;
  }
  // An AVI clip without its 428-byte header is left alone too.
  mediafix::Clip clip(kMediaAvi, "/nowhere/clip.avi");
  LookupFieldHandling(&clip.event);
  EXPECT_EQ(clip.event.mediaHeader, nullptr);
  LookupFieldHandling(nullptr);
}

}  // namespace
