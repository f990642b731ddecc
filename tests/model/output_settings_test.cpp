/*
 * Checks the start-up values of the output settings, the conversions used by the settings dialog,
 * and the program-wide state with its hooks. One table lists the numeric defaults, and
 * ExpectDefaults runs it against both the preview and the movie block. The state tests work on a
 * ScopedAppState, which takes the place of the program's own state until it goes out of scope. The
 * hooks are replaced inside that scope, so the changes do not reach other tests.
 */
#include "model/output_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/app_state.h"
#include "platform/win/settings.h"
#include "tests/support/temp_dir.h"

namespace {

// One numeric default: the getter turns the field into a double, so that integers, flags and the
// frame rate fit one table. Integers of 32 bits are exact in a double, which lets the check use
// plain equality.
struct Field {
  const char* name;
  std::function<double(const OutputSettings&)> get;
  double want;
};

// Every numeric field of a block with its start-up default.
const Field kNumericDefaults[] = {
    {"VFramesPerSec", [](const OutputSettings& s) { return s.VFramesPerSec; }, 15.0},
    {"VbRecompress", [](const OutputSettings& s) { return s.VbRecompress; }, 0},
    {"VbNoEffect", [](const OutputSettings& s) { return s.VbNoEffect; }, 0},
    {"VbStdAA", [](const OutputSettings& s) { return s.VbStdAA; }, 0},
    {"Vb2xAA", [](const OutputSettings& s) { return s.Vb2xAA; }, 0},
    {"VbUseHighRes", [](const OutputSettings& s) { return s.VbUseHighRes; }, 0},
    {"VResWidth", [](const OutputSettings& s) { return s.VResWidth; }, 160},
    {"VResHeight", [](const OutputSettings& s) { return s.VResHeight; }, 120},
    {"VCompressionType", [](const OutputSettings& s) { return s.VCompressionType; }, 0x47504A4D},  // "MJPG"
    {"VBitsPerPixel", [](const OutputSettings& s) { return s.VBitsPerPixel; }, 24},
    {"VQuality", [](const OutputSettings& s) { return s.VQuality; }, 6500},
    {"VDataRate", [](const OutputSettings& s) { return s.VDataRate; }, -1},
    {"VKeyFrame", [](const OutputSettings& s) { return s.VKeyFrame; }, 4},
    {"VInterleave", [](const OutputSettings& s) { return s.VInterleave; }, 1},
    {"VbCD", [](const OutputSettings& s) { return s.VbCD; }, 0},
    {"ExtraSetting", [](const OutputSettings& s) { return s.ExtraSetting; }, 0},
    {"IncludeAudio", [](const OutputSettings& s) { return s.IncludeAudio; }, 1},
    {"UseAviFieldDefaults", [](const OutputSettings& s) { return s.UseAviFieldDefaults; }, 1},
    {"ACompressionType", [](const OutputSettings& s) { return s.ACompressionType; }, 0},
    {"ABitsPerSample", [](const OutputSettings& s) { return s.ABitsPerSample; }, 8},
    {"ASamplePerSec", [](const OutputSettings& s) { return s.ASamplePerSec; }, 11025},
    {"AChannels", [](const OutputSettings& s) { return s.AChannels; }, 1},
    {"IResWidth", [](const OutputSettings& s) { return s.IResWidth; }, 160},
    {"IResHeight", [](const OutputSettings& s) { return s.IResHeight; }, 120},
    {"IFileType", [](const OutputSettings& s) { return s.IFileType; }, 0},
    {"IBitsPerPixel", [](const OutputSettings& s) { return s.IBitsPerPixel; }, 24},
    {"IJpegQuality", [](const OutputSettings& s) { return s.IJpegQuality; }, 100},
    {"ICompression", [](const OutputSettings& s) { return s.ICompression; }, 0},
    {"IFieldSequence", [](const OutputSettings& s) { return s.IFieldSequence; }, 0},
    {"FResWidth", [](const OutputSettings& s) { return s.FResWidth; }, 160},
    {"FResHeight", [](const OutputSettings& s) { return s.FResHeight; }, 120},
};

// The name is printed with a mismatch, since the loop would otherwise not tell which field failed.
// The text fields do not fit the numeric table and are checked one by one.
void ExpectDefaults(const OutputSettings& s) {
  for (const Field& f : kNumericDefaults) EXPECT_EQ(f.get(s), f.want) << f.name;
  EXPECT_EQ(s.Description, "");
  EXPECT_EQ(s.PaletteFile, "");
  EXPECT_EQ(s.ImageSequencePath, "");
}

TEST(OutputSettingsTest, BothBlocksStartWithTheDefaults) {
  ScopedAppState app;
  // Whatever a loaded timeline or a dialog left in the blocks, the start-up step resets them.
  app->preview.VQuality = 100;
  app->preview.ImageSequencePath = "/tmp/seq";
  app->makeMovie.VCompressionType = mmioFOURCC('I', 'V', '3', '2');
  app->makeMovie.PaletteFile = "/tmp/a.pal";
  app->makeMovie.Description = "x";
  app->makeMovie.VDataRate = 300;
  app->Temporal = 1;
  // Both blocks and the Temporal flag were changed above, so a field that this call misses would
  // keep its old value.
  SetOutputDefaults(*app);
  {
    SCOPED_TRACE("preview");
    ExpectDefaults(app->preview);
  }
  {
    SCOPED_TRACE("make movie");
    ExpectDefaults(app->makeMovie);
  }
  EXPECT_EQ(app->Temporal, 0);
  // A newly constructed block must equal one that was reset, so the two sources of defaults cannot
  // drift apart.
  EXPECT_EQ(app->makeMovie, OutputSettings{});
  // The first letter goes into the lowest byte, so MJPG is 0x47504A4D, the number in the table
  // above.
  EXPECT_EQ(kDefaultCompressor, mmioFOURCC('M', 'J', 'P', 'G'));
}

TEST(OutputSettingsTest, SettingsDialogRoundTrips) {
  struct QualityCase {
    WORD stored;
    WORD shown;
    WORD back;
  };
  // The dialog shows whole percent while the block stores hundredths. The division drops the
  // remainder, so 6550 shows as 65 and comes back as 6500, and 99 comes back as 0.
  for (const QualityCase& c : {QualityCase{6500, 65, 6500}, QualityCase{6550, 65, 6500}, QualityCase{99, 0, 0},
                               QualityCase{10000, 100, 10000}}) {
    EXPECT_EQ(QualityForDialog(c.stored), c.shown) << c.stored;
    EXPECT_EQ(QualityFromDialog(QualityForDialog(c.stored)), c.back) << c.stored;
  }

  struct MarkCase {
    WORD bits;
    bool marked;
    WORD after;
  };
  // The mark is the top bit of the sample size. 0x8010 is marked and leaves 0x10, which is 16
  // bits; 0x7F10 lacks that bit and must stay unchanged. Taking the mark also removes it from the
  // block, so the field holds a plain sample size afterwards.
  for (const MarkCase& c : {MarkCase{8, false, 8}, MarkCase{16, false, 16}, MarkCase{0x8010, true, 16},
                            MarkCase{0x8008, true, 8}, MarkCase{0x7F10, false, 0x7F10}}) {
    OutputSettings s;
    s.ABitsPerSample = c.bits;
    EXPECT_EQ(TakeTemporalMark(s), c.marked) << c.bits;
    EXPECT_EQ(s.ABitsPerSample, c.after) << c.bits;
  }
}

TEST(AppStateTest, RegisteredStateAndHooks) {
  // Kept to verify at the end that leaving the scope brings back the same state object.
  AppState& programWide = App();
  // Static, so that the hooks below can write to them without capturing anything.
  static std::string status;
  static std::string title;
  static std::string trace;
  // A made-up address that is only compared, never followed; the view set further down is of the
  // same kind.
  static CTestDoc* const kDoc = reinterpret_cast<CTestDoc*>(0x1000);
  {
    ScopedAppState app;
    EXPECT_EQ(&App(), &*app);
    // Without hooks every call does nothing.
    SetStatusText("a");
    LogTrace("b", 0);
    SetProjectPath("Untitled.pj");
    // The path is stored even when no hook is there to hear about it.
    EXPECT_EQ(app->projectPath, "Untitled.pj");
    EXPECT_EQ(CurrentTimelineDoc(), nullptr);

    app->hooks.setStatusText = [](const std::string& t) { status = t; };
    app->hooks.projectPathChanged = [](const std::string& p) { title = "title " + p; };
    app->hooks.logTrace = [](const char* t, WORD code, const char* label) {
      trace = std::string(t) + "|" + std::to_string(code) + "|" + (label ? label : "(none)");
    };
    app->hooks.documentOfView = [](CTLEView* v) { return v == nullptr ? nullptr : kDoc; };
    SetStatusText("Saving \"a.tle\"");
    EXPECT_EQ(status, "Saving \"a.tle\"");
    // An empty path is still a change: it is stored and the hook runs, leaving just the prefix in
    // the title.
    SetProjectPath("");
    EXPECT_EQ(title, "title ");
    EXPECT_EQ(app->projectPath, "");
    LogTrace("Start compilation!", 31, "Topic 3, Level 1");
    EXPECT_EQ(trace, "Start compilation!|31|Topic 3, Level 1");
    // Without a third argument the hook receives a null label, so a hook has to test it before
    // use.
    LogTrace("logged in GetDIB()", 0);
    EXPECT_EQ(trace, "logged in GetDIB()|0|(none)");
    EXPECT_EQ(CurrentTimelineDoc(), nullptr) << "no current view";
    app->currentTimelineView = reinterpret_cast<CTLEView*>(0x2000);
    EXPECT_EQ(CurrentTimelineDoc(), kDoc);
  }
  EXPECT_EQ(&App(), &programWide);
}

TEST(AppStateTest, ProfileLookupReadsTheProgramSettings) {
  ScopedSettingsFolder folder;
  // An entry that was never written reads as empty text, not as an error.
  EXPECT_EQ(AppProfileString("AVI Field Info", "ENTRY0"), "");
  ASSERT_TRUE(WriteProfileText("AVI Field Info", "ENTRY0", "DPSC(1)"));
  // Section and entry names are matched without regard to letter case.
  EXPECT_EQ(AppProfileString("avi field info", "entry0"), "DPSC(1)");
}

}  // namespace
