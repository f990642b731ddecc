/*
 * Checks the leading sections of a .tle file (header, two settings blocks, editing options, lists)
 * by building the expected bytes by hand and comparing them with what the writer produces. The
 * same bytes, whole, edited or cut short, then go through the reader into a TleStage, which starts
 * from the current application and document and changes neither until Apply. The fixture gives
 * each test a default application and document and counts live memory blocks around them, so a
 * leaked note or list node fails the test. Byte offsets used in the edits follow from fixed line
 * widths: 66 for a key, 10, 18 and 34 for int, long and float values.
 */
#include "model/tle_sections.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/tle_load_state.h"
#include "platform/win/global_memory.h"
#include "tests/model/tle_test_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace tlebytes;

// Fails its n-th write (1 = the first) and every one after it.
class FailingWriter : public TleWriter {
 public:
  explicit FailingWriter(int failAt) : failAt_(failAt) {}
  bool Write(const void* data, std::size_t count) override {
    if (++writes_ >= failAt_) return false;
    bytes.append(static_cast<const char*>(data), count);
    return true;
  }
  int writes() const { return writes_; }
  std::string bytes;

 private:
  int failAt_;
  int writes_ = 0;
};

// The clip count shares one line with its label: 16 + 8 + 232 characters and the line end make 258
// bytes, as long as a blank line. The whole header is therefore 2 * 66 + 4 * 258 = 1164 bytes,
// whatever the count, and one header can replace another without moving what follows.
std::string HeaderBytes(int clipCount) {
  return Key("[QN Win 1.0]") + Key("[Timeline]") + "Number of Clips:" + Padded(std::to_string(clipCount), 8, true) +
         std::string(232, ' ') + "\r\n" + Blank() + Blank() + Blank();
}

// The settings section of a block of defaults, line by line from the format's table.
std::string SettingsBytes(bool makeMovie, const std::string& palette = "", int temporal = 0) {
  // Just three keys take the prefix: VbRecompress, VbNoEffect and VbStdAA. Vb2xAA and the keys
  // after it are spelled the same in both blocks, so a search for one of them needs a start offset
  // to land in the right block.
  const std::string p = makeMovie ? "" : "Prev_";
  std::string s = Key(makeMovie ? "[MakeMovie]" : "[Preview]") + Key("[Description]") + std::string(256, ' ') + "\r\n" +
                  Key("VFramesPerSec") + Float("15.000") + Key("[Video]") + Key(p + "VbRecompress") + Int(0);
  // Temporal exists in the make-movie block alone. Its 66 + 10 bytes are the whole difference
  // between the 2822 and 2898 bytes of the two default blocks.
  if (makeMovie) s += Key("Temporal") + Int(temporal);
  s += Key(p + "VbNoEffect") + Int(0) + Key(p + "VbStdAA") + Int(0) + Key("Vb2xAA") + Int(0) + Key("VbUseHighRes") +
       Int(0) + Key("VResWidth") + Int(160) + Key("VResHeight") + Int(120) + Key("VCompressionType") +
       Long(1196444237) + Key("VBitsPerPixel") + Int(24) + Key("VQuality") + Int(6500) + Key("VDataRate") + Int(-1) +
       Key("VKeyFrame") + Int(4) + Key("VInterleave") + Int(1) + Key("VbCD") + Int(0);
  // An empty path writes no key at all, not a key with length 0. The reader has to take the
  // missing key as "no palette".
  if (!palette.empty()) s += Key(makeMovie ? "Movie Palette File" : "Preview Palette File") + Counted(palette);
  s += Key("[Audio]") + Key("ACompressionType") + Int(0) + Key("ABitsPerSample") + Int(8) + Key("ASamplePerSec") +
       Long(11025) + Key("AChannels") + Int(1) + Key("[Image]") + Key("IResWidth") + Int(160) + Key("IResHeight") +
       Int(120) + Key("IFileType") + Int(0) + Key("IBitsPerPixel") + Int(24) + Key("IJpegQuality") + Int(100) +
       Key("ICompression") + Int(0) + Key("IFieldSequence") + Int(0) + Key("[Animation]") + Key("FResWidth") +
       Int(160) + Key("FResHeight") + Int(120);
  return s;
}

// The marker is a bare 11-byte line, unlike the padded 66-byte keys. With its seven int lines it
// takes 81 bytes, and the six key and value pairs add 6 * 76, giving 537.
std::string OptionBytes() {
  return Mark("New Info1") + Int(1) + Int(1) + Int(0) + Int(0) + Int(1) + Int(1) + Int(1) + Key("Time Base") + Int(30) +
         Key("Snap Option") + Int(1) + Key("Cut Option") + Int(0) + Key("Paste Option") + Int(0) +
         Key("Snapshot Range Option") + Int(0) + Key("Snapshot Option") + Int(0);
}

// The sections of a new document: one range "IM1" 1000..3000, one snapshot at 3000.
std::string DefaultListBytes() {
  // A snapshot is its time and the size of its note; a range is start, end, name and note size. A
  // note size of 0 is followed directly by the next item, with no empty text line.
  return Mark("Snapshot Begin") + Long(3000) + Long(0) + Mark("Snapshot End") + Mark("Intermediate Movie Begin") +
         Long(1000) + Long(3000) + Counted("IM1") + Long(0) + Mark("Intermediate Movie End") + Mark("Play In") +
         Long(1000) + Mark("Play Out") + Long(3000);
}

std::string DefaultFileBytes() {
  return HeaderBytes(0) + SettingsBytes(false) + SettingsBytes(true) + OptionBytes() + DefaultListBytes();
}

// A block as a load gives it back: the description with its padding, the trace switch off.
OutputSettings AsLoaded(OutputSettings block, bool makeMovie) {
  // The field is 256 characters wide in the file, but 255 come back, so "Tour" returns as "Tour"
  // and 251 spaces. A comparison with the unpadded original would fail.
  block.Description.resize(255, ' ');
  if (makeMovie) block.ACompressionType = 0;
  return block;
}

// Uses EXPECT because a GoogleTest ASSERT can't be used in a function that returns a value. After
// a failed write the caller still gets the bytes written so far.
std::string Written(const AppState& app, const CTestDoc& doc, WORD clips = 0) {
  TleStringWriter w;
  EXPECT_EQ(WriteLeadingSections(w, app, doc, clips), 1);
  return w.bytes;
}

class TleSections : public testing::Test {
 protected:
  // The document has to go first, since its lists and notes are live blocks themselves. Stages
  // held by a test body are already destroyed when this runs.
  void TearDown() override {
    doc_.reset();
    EXPECT_EQ(memtest::LiveBlocks(), live_);
  }
  // Reads the bytes into a stage of the current application and document.
  int Read(const std::string& bytes, std::unique_ptr<TleStage>* out = nullptr) {
    auto stage = std::make_unique<TleStage>(*app_, *doc_);
    TleCursor in(bytes.data(), bytes.size());
    const int result = ReadLeadingSections(in, *stage, TimelineLoad(), "/x.tle");
    if (result == 1) {
      EXPECT_EQ(in.remaining(), 0u);
    }
    if (out != nullptr) *out = std::move(stage);
    return result;
  }

  // Must stay declared before app_ and doc_: members are initialized in declaration order, and the
  // count has to be taken before the document allocates its default lists.
  std::size_t live_ = memtest::LiveBlocks();
  ScopedAppState app_;
  std::unique_ptr<CTestDoc> doc_ = std::make_unique<CTestDoc>();
};

TEST_F(TleSections, SectionsOfDefaultsAreTheFormatsBytes) {
  TleStringWriter header;
  ASSERT_EQ(WriteTleHeader(header, 3), 1);
  EXPECT_EQ(header.bytes.size(), 1164u);
  EXPECT_EQ(header.bytes, HeaderBytes(3));

  // Both passes write the preview block. The key names and the Temporal line thus depend on the
  // makeMovie flag and not on which block is passed in.
  for (bool makeMovie : {false, true}) {
    TleStringWriter w;
    ASSERT_EQ(WriteSettingsSection(w, app_->preview, makeMovie, 0), 1);
    EXPECT_EQ(w.bytes.size(), makeMovie ? 2898u : 2822u);
    EXPECT_EQ(w.bytes, SettingsBytes(makeMovie));
  }
  TleStringWriter options;
  ASSERT_EQ(WriteEditingOptions(options, *app_, *doc_), 1);
  EXPECT_EQ(options.bytes.size(), 537u);
  EXPECT_EQ(options.bytes, OptionBytes());

  EXPECT_EQ(Written(*app_, *doc_), DefaultFileBytes());
}

TEST_F(TleSections, PalettesNotesAndRangesRoundTrip) {
  app_->preview.PaletteFile = "/pal/a.pal";
  app_->makeMovie.PaletteFile = "/home/user/" + std::string(300, 'p') + ".pal";  // longer than 127 bytes
  app_->Temporal = 1;
  app_->preview.Description = "Tour";
  // The list heads are plain pointers, so the default lists must be freed before new ones are
  // assigned, or TearDown finds their blocks still live.
  FreeSnapshotList(&doc_->snapshots);
  FreeMovieRangeList(&doc_->movieRanges);
  const std::string bigNote(39999, 'n');  // 40 000 bytes with its zero
  doc_->snapshots = NewSnapshot(500);
  doc_->snapshots->note = MakeTextBlock(bigNote);
  // Times are written as unsigned numbers: -1 becomes 4294967295 in the file and has to come back
  // as -1.
  doc_->snapshots->next = NewSnapshot(-1);
  doc_->movieRanges = NewMovieRange(0, 2000, "A");
  doc_->movieRanges->note = MakeTextBlock("first");
  doc_->movieRanges->next = NewMovieRange(2000, 4000, "");
  doc_->playIn = 40;
  doc_->playOut = 80;

  const std::string bytes = Written(*app_, *doc_);
  std::string settings = SettingsBytes(false, app_->preview.PaletteFile);
  // The description text starts after the [Preview] and [Description] keys, at 2 * 66 = 132.
  // Replacing four spaces keeps the line at its fixed width.
  settings.replace(66 * 2, 4, "Tour");
  // A note is stored with its terminating zero, and the size counts it: "first" has size 6,
  // followed by the line end. The explicit length 8 is needed because a plain string literal would
  // end at that zero. The empty range name is just a length line of 0.
  const std::string lists = Mark("Snapshot Begin") + Long(500) + Long(40000) + bigNote + std::string(1, '\0') +
                            "\r\n" + Long(4294967295u) + Long(0) + Mark("Snapshot End") +
                            Mark("Intermediate Movie Begin") + Long(0) + Long(2000) + Counted("A") + Long(6) +
                            std::string("first\0\r\n", 8) + Long(2000) + Long(4000) + Int(0) + Long(0) +
                            Mark("Intermediate Movie End") + "Play In\r\n" + Long(40) + "Play Out\r\n" + Long(80);
  EXPECT_EQ(bytes, HeaderBytes(0) + settings + SettingsBytes(true, app_->makeMovie.PaletteFile, 1) + OptionBytes() +
                       lists);

  // Read back into an application and a document of other values.
  const OutputSettings preview = app_->preview;
  const OutputSettings makeMovie = app_->makeMovie;
  // The stage starts from the current values, so these must differ from the written ones.
  // Otherwise a field the reader skipped would still compare equal.
  SetOutputDefaults(*app_);
  doc_ = std::make_unique<CTestDoc>();
  std::unique_ptr<TleStage> stage;
  ASSERT_EQ(Read(bytes, &stage), 1);
  const OutputSettings wantPreview = AsLoaded(preview, false);
  EXPECT_EQ(wantPreview.Description, "Tour" + std::string(251, ' '));
  EXPECT_EQ(stage->preview, wantPreview);
  EXPECT_EQ(stage->makeMovie, AsLoaded(makeMovie, true));
  EXPECT_EQ(stage->temporal, 1);
  ASSERT_NE(stage->snapshots, nullptr);
  EXPECT_EQ(TextBlockString(stage->snapshots->note), bigNote);
  ASSERT_NE(stage->snapshots->next, nullptr);
  EXPECT_EQ(stage->snapshots->next->time, -1);
  ASSERT_NE(stage->movieRanges, nullptr);
  EXPECT_STREQ(stage->movieRanges->name, "A");
  EXPECT_EQ(TextBlockString(stage->movieRanges->note), "first");
  ASSERT_NE(stage->movieRanges->next, nullptr);
  EXPECT_EQ(stage->movieRanges->next->start, 2000);
  EXPECT_EQ(stage->movieRanges->next->note, 0u);
  EXPECT_EQ(stage->playIn, 40);
  EXPECT_EQ(stage->playOut, 80);

  // Nothing changed until the stage is put in place; then the document owns the lists.
  EXPECT_EQ(app_->Temporal, 0);
  EXPECT_STREQ(doc_->movieRanges->name, "IM1");
  stage->Apply(*app_, *doc_);
  EXPECT_EQ(app_->preview, wantPreview);
  EXPECT_EQ(app_->Temporal, 1);
  EXPECT_EQ(doc_->playOut, 80);
  EXPECT_STREQ(doc_->movieRanges->name, "A");
  // The stage frees the lists it holds, so Apply has to leave it without them; otherwise the
  // document and the stage would free the same nodes.
  EXPECT_EQ(stage->movieRanges, nullptr);
}

TEST_F(TleSections, ValuesAtTheirLimitsRoundTrip) {
  struct Case {
    const char* what;
    void (*set)(AppState&, CTestDoc&);
    std::string line;  // expected somewhere in the file
  };
  // The expected line is checked as well as the value read back, because a writer and a reader
  // sharing the same mistake would still round-trip. 44100 is above the 32767 of a signed 16-bit
  // int and goes in a long line; 29.97 is written with three decimals, which is enough to get the
  // same float back.
  const Case cases[] = {
      {"no data rate limit", [](AppState& a, CTestDoc&) { a.preview.VDataRate = -1; }, Key("VDataRate") + Int(-1)},
      {"MJPG", [](AppState& a, CTestDoc&) { a.makeMovie.VCompressionType = mmioFOURCC('M', 'J', 'P', 'G'); },
       Key("VCompressionType") + Long(1196444237)},
      {"44100 Hz", [](AppState& a, CTestDoc&) { a.preview.ASamplePerSec = 44100; }, Key("ASamplePerSec") + Long(44100)},
      {"29.97 fps", [](AppState& a, CTestDoc&) { a.makeMovie.VFramesPerSec = 29.97f; },
       Key("VFramesPerSec") + Float("29.970")},
      {"a time of -1", [](AppState&, CTestDoc& d) { d.playOut = -1; }, "Play Out\r\n" + Long(4294967295u)},
      {"time base 25", [](AppState&, CTestDoc& d) { d.timeBase = 25; }, Key("Time Base") + Int(25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetOutputDefaults(*app_);
    doc_ = std::make_unique<CTestDoc>();
    c.set(*app_, *doc_);
    const std::string bytes = Written(*app_, *doc_);
    EXPECT_NE(bytes.find(c.line), std::string::npos);
    // Copies are taken before the reset to defaults below, which overwrites the application and
    // replaces the document.
    const OutputSettings preview = app_->preview;
    const OutputSettings makeMovie = app_->makeMovie;
    const LONG playOut = doc_->playOut;
    const WORD timeBase = doc_->timeBase;
    SetOutputDefaults(*app_);
    doc_ = std::make_unique<CTestDoc>();
    std::unique_ptr<TleStage> stage;
    ASSERT_EQ(Read(bytes, &stage), 1);
    EXPECT_EQ(stage->preview, AsLoaded(preview, false));
    EXPECT_EQ(stage->makeMovie, AsLoaded(makeMovie, true));
    EXPECT_EQ(stage->playOut, playOut);
    EXPECT_EQ(stage->timeBase, timeBase);
  }
}

TEST_F(TleSections, ReaderCases) {
  const std::string good = DefaultFileBytes();
  // Section starts are the sums of the default section sizes: 1164, 3986 and 6884. They hold for
  // files without palettes, as a palette key would shift everything after it.
  const std::size_t previewAt = 1164;
  const std::size_t makeMovieAt = previewAt + 2822;
  const std::size_t optionsAt = makeMovieAt + 2898;
  auto replaced = [&](std::size_t at, std::size_t n, const std::string& with) {
    std::string s = good;
    s.replace(at, n, with);
    return s;
  };
  // The search starts behind the header and removes the first match. Padding tells prefixed keys
  // apart: "VbRecompress" is followed by 52 spaces, but in "Prev_VbRecompress" by only 47, so the
  // make-movie key is the one found. A piece that isn't there fails the test and leaves the file
  // as it was.
  auto without = [&](const std::string& piece) {
    std::string s = good;
    const std::size_t at = s.find(piece, previewAt);
    EXPECT_NE(at, std::string::npos) << piece;
    if (at != std::string::npos) s.erase(at, piece.size());
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    void (*prepare)(AppState&, CTestDoc&);
    void (*check)(const TleStage&);
  };
  auto nothing = [](AppState&, CTestDoc&) {};
  // A missing key is not treated alike everywhere: Temporal, VbRecompress and the New Info1 fields
  // keep the application's or document's value, while a missing palette key clears the path. The
  // make-movie ACompressionType ends as 0 although the file says 5 and the application 1. In the
  // header the first key must match, but its padding and the text of the second key are free.
  // Blank() at 132 replaces the count line with one of equal length.
  const Case cases[] = {
      {"padding bytes after the first key", replaced(20, 5, "xyzzy"), 1, nothing, [](const TleStage&) {}},
      {"another first key", replaced(0, 12, "[QN Win 2.0]"), 0, nothing, [](const TleStage&) {}},
      {"any text at offset 66", replaced(66, 64, std::string(64, '#')), 1, nothing, [](const TleStage&) {}},
      {"the older layout without the clip count", replaced(132, 258, Blank()), 1, nothing, [](const TleStage&) {}},
      {"no palette key clears the path", good, 1,
       [](AppState& a, CTestDoc&) { a.preview.PaletteFile = "/old.pal"; },
       [](const TleStage& s) { EXPECT_EQ(s.preview.PaletteFile, ""); }},
      {"no Temporal key leaves it", without(Key("Temporal") + Int(0)), 1,
       [](AppState& a, CTestDoc&) { a.Temporal = 7; }, [](const TleStage& s) { EXPECT_EQ(s.temporal, 7); }},
      {"no VbRecompress key leaves it", without(Key("VbRecompress") + Int(0)), 1,
       [](AppState& a, CTestDoc&) { a.makeMovie.VbRecompress = 3; },
       [](const TleStage& s) { EXPECT_EQ(s.makeMovie.VbRecompress, 3); }},
      {"a stored make-movie ACompressionType of 5 is 0",
       replaced(good.find(Key("ACompressionType"), makeMovieAt) + 66, 10, Int(5)), 1,
       [](AppState& a, CTestDoc&) { a.makeMovie.ACompressionType = 1; },
       [](const TleStage& s) { EXPECT_EQ(s.makeMovie.ACompressionType, 0); }},
      {"no New Info1 leaves those fields", without(good.substr(optionsAt, 81)), 1,
       [](AppState& a, CTestDoc& d) {
         d.showMiniatures = 0;
         a.makeMovie.UseAviFieldDefaults = 0;
         a.preview.ExtraSetting = 9;
       },
       [](const TleStage& s) {
         EXPECT_EQ(s.showMiniatures, 0);
         EXPECT_EQ(s.makeMovie.UseAviFieldDefaults, 0);
         EXPECT_EQ(s.preview.ExtraSetting, 9);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetOutputDefaults(*app_);
    doc_ = std::make_unique<CTestDoc>();
    c.prepare(*app_, *doc_);
    std::unique_ptr<TleStage> stage;
    EXPECT_EQ(Read(c.bytes, &stage), c.result);
    // The stage of a refused file may be partly filled, so its fields are checked for accepted
    // files only.
    if (c.result == 1) c.check(*stage);
  }
}

// A progress window only when the header counts clips.
struct ProgressLog {
  // Shared by the static hook functions, which have no object to log to; each part of the test
  // clears it before reading.
  static inline std::vector<std::string> calls;
  static void* Create(const std::string& caption) {
    calls.push_back("create " + caption);
    // Any non-null pointer serves as the window handle here. It lets the test tell an open window
    // from the null LoadProgressDlg left after a failure.
    return &calls;
  }
  static void Text(void*, int item, const std::string& text) { calls.push_back(std::to_string(item) + " " + text); }
  static void Hide(void*, int item) { calls.push_back("hide " + std::to_string(item)); }
  static void Destroy(void*) { calls.push_back("destroy"); }
};

TEST_F(TleSections, TheClipCountOpensTheProgressWindow) {
  // A reference to the hooks the loader uses, so assigning to it redirects the loader itself. The
  // copy in saved is what the last line puts back.
  TimelineProgressHooks& hooks = ProgressHooks();
  const TimelineProgressHooks saved = hooks;
  hooks.create = ProgressLog::Create;
  hooks.setItemText = ProgressLog::Text;
  hooks.hideItem = ProgressLog::Hide;
  hooks.destroy = ProgressLog::Destroy;
  ProgressLog::calls.clear();
  ASSERT_EQ(Read(DefaultFileBytes()), 1);
  EXPECT_TRUE(ProgressLog::calls.empty());
  EXPECT_EQ(TimelineLoad().LoadClipCount, 0);

  std::string counted = DefaultFileBytes();
  // Both headers are 1164 bytes long, so only the count changes, from 0 to 12.
  counted.replace(0, 1164, HeaderBytes(12));
  ASSERT_EQ(Read(counted), 1);
  EXPECT_EQ(TimelineLoad().LoadClipCount, 12);
  const std::vector<std::string> opened = {"create Loading /x.tle", "251 Loading Header Information", "hide 252"};
  EXPECT_EQ(ProgressLog::calls, opened);
  // A successful read leaves the window open, since these sections are only the start of a load.
  // Ending the load is what destroys it.
  TimelineLoad().AbortTimelineLoad();
  EXPECT_EQ(ProgressLog::calls.back(), "destroy");

  // The older layout (a fourth blank line for the count) shows no window.
  ProgressLog::calls.clear();
  std::string older = DefaultFileBytes();
  older.replace(132, 258, Blank());
  ASSERT_EQ(Read(older), 1);
  EXPECT_TRUE(ProgressLog::calls.empty());

  // A file that fails closes the window it opened.
  ProgressLog::calls.clear();
  // Five bytes less cuts into the 18-byte value of Play Out, the last line. By then the header has
  // been read and the window is open, so the failure has something to close.
  EXPECT_EQ(Read(counted.substr(0, counted.size() - 5)), 0);
  EXPECT_EQ(ProgressLog::calls.back(), "destroy");
  EXPECT_EQ(TimelineLoad().LoadProgressDlg, nullptr);
  hooks = saved;
}

TEST_F(TleSections, ATruncatedFileFailsAtEveryOffsetAndLeavesNothing) {
  app_->makeMovie.PaletteFile = "/pal/movie.pal";
  doc_->snapshots->note = MakeTextBlock("a note");
  doc_->movieRanges->note = MakeTextBlock("range note");
  const std::string bytes = Written(*app_, *doc_);
  const OutputSettings preview = app_->preview;
  const std::size_t live = memtest::LiveBlocks();
  // Runs through each proper prefix, from the empty file to one missing its last byte. The notes
  // and the palette path put cuts inside counted text too, not just inside fixed-width lines.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const std::string cut = bytes.substr(0, n);
    auto stage = std::make_unique<TleStage>(*app_, *doc_);
    TleCursor in(cut.data(), cut.size());
    ASSERT_EQ(ReadLeadingSections(in, *stage, TimelineLoad(), "/x.tle"), 0) << n;
    // The stage goes before the count, because it may already own the snapshots and ranges read
    // ahead of the cut.
    stage.reset();
    ASSERT_EQ(memtest::LiveBlocks(), live) << n;
  }
  EXPECT_EQ(app_->preview, preview);
}

TEST_F(TleSections, HostileValuesAreRefused) {
  const std::string good = DefaultFileBytes();
  const std::size_t makeMovieAt = 1164 + 2822;
  // 3986 + 2898 + 537 = 7421. Starting here, the search for 3000 followed by 0 finds the
  // snapshot's time and note size.
  const std::size_t listsAt = makeMovieAt + 2898 + 537;
  auto withPalette = [&](const std::string& lengthLine, const std::string& rest) {
    std::string s = good;
    // The palette key belongs between the video values and [Audio], so it is inserted where the
    // reader looks for it.
    const std::size_t at = s.find(Key("[Audio]"), makeMovieAt);
    s.insert(at, Key("Movie Palette File") + lengthLine + rest);
    return s;
  };
  // The start offset chooses between equal lines: the 15.000 frame rate occurs in both blocks, and
  // searching from 1164 finds the preview's, from 3986 the make-movie one. The new line may have
  // another length.
  auto replacedLine = [&](const std::string& line, std::size_t from, const std::string& with) {
    std::string s = good;
    const std::size_t at = s.find(line, from);
    s.replace(at, line.size(), with);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The three float cases fail for different reasons: 1e40 is beyond the range of a float, nan is
  // not a number, and 1e30 is a valid float whose text, 31 digits and ".000", is 35 characters and
  // can't fit a 34-byte line.
  const Case cases[] = {
      {"palette path length 5000", withPalette(Int(5000), std::string(5000, 'p') + "\r\n")},
      {"palette path length -1", withPalette(Int(-1), "")},
      {"range name length 200", replacedLine(Counted("IM1"), listsAt, Counted(std::string(200, 'r')))},
      {"note size 0xFFFFFFFF", replacedLine(Long(3000) + Long(0), listsAt, Long(3000) + Long(0xFFFFFFFFu))},
      {"time base 0", replacedLine(Key("Time Base") + Int(30), makeMovieAt, Key("Time Base") + Int(0))},
      {"a float field 1e40", replacedLine(Float("15.000"), 1164, Float("1e40"))},
      {"a float field nan", replacedLine(Float("15.000"), makeMovieAt, Float("nan"))},
      {"a float field too long to write back", replacedLine(Float("15.000"), 1164, Float("1e30"))},
  };
  const std::size_t live = memtest::LiveBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.bytes), 0);
    EXPECT_EQ(memtest::LiveBlocks(), live);
  }
  // The unedited file still loads, which shows that the refusals came from the edits and that no
  // earlier failure lingers in the shared load state.
  EXPECT_EQ(Read(good), 1);
}

TEST_F(TleSections, NumbersIgnoreTheUsersLocale) {
  // A German locale of the machine, or one compiled for this test when the machine has the
  // locale sources but no compiled German locale.
  TempDir locales;
  std::unique_ptr<ScopedEnv> path;
  // Tries the common spellings of the name. A successful call also switches the number format of
  // the whole process, which stays in force until it is set back to "C" below.
  auto german = [] {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
    }
    return false;
  };
  bool found = german();
  if (!found && std::system(("localedef -i de_DE -f UTF-8 '" + locales.file("de_DE.UTF-8") + "' >/dev/null 2>&1").c_str()) == 0) {
    // LOCPATH makes the C library look for locales in the temporary directory, so it must be set
    // before the second attempt.
    path = std::make_unique<ScopedEnv>("LOCPATH", locales.path());
    found = german();
  }
  if (!found) GTEST_SKIP() << "no German locale on this machine";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", 15.0);
  const bool decimalComma = std::string(text) == "15,000";
  app_->makeMovie.VFramesPerSec = 29.97f;
  const std::string bytes = Written(*app_, *doc_);
  // Set back before the checks, and before the second Written, whose output in the "C" locale is
  // the reference for the bytes made under the German one.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_TRUE(decimalComma);  // the locale was really in force
  EXPECT_NE(bytes.find(Float("29.970")), std::string::npos);
  EXPECT_NE(bytes.find(Float("15.000")), std::string::npos);
  EXPECT_EQ(bytes, Written(*app_, *doc_));
}

TEST_F(TleSections, AFailedWriteFailsTheSectionsAtEveryWrite) {
  doc_->snapshots->note = MakeTextBlock("a note");
  app_->preview.PaletteFile = "/p.pal";
  // A limit far above any real number of writes, so this pass just counts them. The loop relies on
  // that count and must write the same application and document; the note and the palette path are
  // there to include the optional writes.
  FailingWriter counter(1 << 30);
  ASSERT_EQ(WriteLeadingSections(counter, *app_, *doc_, 0), 1);
  for (int n = 1; n <= counter.writes(); ++n) {
    FailingWriter w(n);
    EXPECT_EQ(WriteLeadingSections(w, *app_, *doc_, 0), 0) << n;
    EXPECT_EQ(w.writes(), n) << "went on after a failed write";
  }
  // A value whose text does not fit its field fails the save instead of being cut.
  app_->preview.VFramesPerSec = 1e30f;
  TleStringWriter w;
  EXPECT_EQ(WriteLeadingSections(w, *app_, *doc_, 0), 0);
}

TEST(TleEncoding, FieldsAndSlots) {
  char slot[34];
  ASSERT_EQ(FormatIntLine(slot, -32768), 1);
  EXPECT_EQ(std::string(slot, 10), Slot("-32768", 10));
  ASSERT_EQ(FormatLongLine(slot, 4294967295u), 1);
  EXPECT_EQ(std::string(slot, 18), Slot("4294967295", 18));
  ASSERT_EQ(FormatFloatLine(slot, -1.5f), 1);
  EXPECT_EQ(std::string(slot, 34), Slot("-1.500", 34));
  EXPECT_EQ(FormatFloatLine(slot, 1e28f), 0);  // 32 digits and more
  // A failed format blanks the slot, so the "-1.500" of the call before doesn't remain in it.
  EXPECT_EQ(std::string(slot, 34), std::string(34, ' '));

  struct Case {
    const char* field;
    long long value;
  };
  // Leading spaces and a sign are accepted, reading stops at the first character that is no digit,
  // and a field without leading digits counts as 0 and not as an error.
  const Case numbers[] = {{"12abc", 12}, {"  -7", -7}, {"", 0}, {"x1", 0}, {"+5", 5}};
  for (const Case& c : numbers) EXPECT_EQ(LeadingNumber(c.field, std::strlen(c.field)), c.value) << c.field;

  const std::string bytes = Int(70000) + Long(4294967295u) + Key("abc");
  TleCursor in(bytes.data(), bytes.size());
  std::int16_t small = 0;
  std::int32_t wide = 0;
  ASSERT_TRUE(in.ReadIntLine(&small));
  // An int line keeps the low 16 bits of a larger number: 70000 - 65536 = 4464.
  EXPECT_EQ(small, static_cast<std::int16_t>(70000 & 0xFFFF));
  ASSERT_TRUE(in.ReadLongLine(&wide));
  EXPECT_EQ(wide, -1);
  // A key that doesn't match must leave the position alone, or the probe for "abc" on the next
  // line would start past it. A match consumes the line, which leaves nothing remaining.
  EXPECT_FALSE(in.ProbeKey("abd"));
  EXPECT_TRUE(in.ProbeKey("abc"));
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_FALSE(in.Skip(1));
  EXPECT_FALSE(in.ReadIntLine(&small));
  // The cursor can go back exactly to the start and no further, just as Skip and the reads fail at
  // the end.
  EXPECT_TRUE(in.Back(bytes.size()));
  EXPECT_FALSE(in.Back(1));
}

}  // namespace
