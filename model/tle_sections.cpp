/*
 * Reads and writes the part of a timeline file that comes before the track data, as lines in a
 * fixed order. The settings and the keyed options each have one field table, run with a
 * FieldWriter to save or a FieldReader to load, so both directions stay in step. A save takes its
 * values straight from the application and the document through WriteLeadingSections. A load goes
 * through ReadLeadingSections into a TleStage, whose Apply later moves values and lists into
 * place. Many keys are skipped by length rather than compared, so changing an order or a width on
 * one side shifts everything the other side reads.
 */
#include "model/tle_sections.h"

#include <cstring>

#include "model/app_state.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/tle_load_state.h"
#include "platform/win/global_memory.h"

namespace {

// The description takes 256 bytes in the file; the last one is a space when written and is ignored
// when read.
constexpr std::size_t kDescriptionFieldBytes = 256;
constexpr std::size_t kDescriptionReadBytes = 255;
constexpr const char* kClipCountLabel = "Number of Clips:";
// The bytes between the clip count and the line end, which the reader skips unseen.
constexpr std::size_t kClipCountPadding = 232;
constexpr int kHeaderBlankLines = 3;

// One table of the settings section for the writer and the reader: the key of each line, its
// kind and the field of the block it carries.
template <typename IO>
void SettingsFields(IO& io, OutputSettings& s, WORD& temporal, bool makeMovie) {
  // The order of the calls below is the file layout. A line moved, added or removed here changes
  // the format for saving and loading alike, and existing files would then be read out of step.
  io.Section(makeMovie ? "[MakeMovie]" : "[Preview]");
  io.Description("[Description]", s.Description);
  io.Float("VFramesPerSec", s.VFramesPerSec);
  io.Section("[Video]");
  // When a file has no such line, the reader leaves the field at the value it already had.
  io.OptionalInt(makeMovie ? "VbRecompress" : "Prev_VbRecompress", s.VbRecompress);
  if (makeMovie) io.OptionalInt("Temporal", temporal);
  io.Int(makeMovie ? "VbNoEffect" : "Prev_VbNoEffect", s.VbNoEffect);
  io.Int(makeMovie ? "VbStdAA" : "Prev_VbStdAA", s.VbStdAA);
  io.Int("Vb2xAA", s.Vb2xAA);
  io.Int("VbUseHighRes", s.VbUseHighRes);
  io.Int("VResWidth", s.VResWidth);
  io.Int("VResHeight", s.VResHeight);
  io.Long("VCompressionType", s.VCompressionType);
  io.Int("VBitsPerPixel", s.VBitsPerPixel);
  io.Int("VQuality", s.VQuality);
  io.Int("VDataRate", s.VDataRate);
  io.Int("VKeyFrame", s.VKeyFrame);
  io.Int("VInterleave", s.VInterleave);
  io.Int("VbCD", s.VbCD);
  io.Palette(makeMovie ? "Movie Palette File" : "Preview Palette File", s.PaletteFile);
  io.Section("[Audio]");
  io.Int("ACompressionType", s.ACompressionType);
  io.Int("ABitsPerSample", s.ABitsPerSample);
  io.Long("ASamplePerSec", s.ASamplePerSec);
  io.Int("AChannels", s.AChannels);
  io.Section("[Image]");
  io.Int("IResWidth", s.IResWidth);
  io.Int("IResHeight", s.IResHeight);
  io.Int("IFileType", s.IFileType);
  io.Int("IBitsPerPixel", s.IBitsPerPixel);
  io.Int("IJpegQuality", s.IJpegQuality);
  io.Int("ICompression", s.ICompression);
  io.Int("IFieldSequence", s.IFieldSequence);
  io.Section("[Animation]");
  io.Int("FResWidth", s.FResWidth);
  io.Int("FResHeight", s.FResHeight);
}

// The six keyed options after "New Info1".
template <typename IO, typename Values>
void OptionFields(IO& io, Values& v) {
  // Saving runs this with the document and loading with the stage, so both must have members of
  // these names. The key texts are only labels in the file: "Cut Option", for instance, carries
  // saveBeforeMovie.
  io.Int("Time Base", v.timeBase);
  io.Int("Snap Option", v.snapToClipEdge);
  io.Int("Cut Option", v.saveBeforeMovie);
  io.Int("Paste Option", v.warnTransitionDelete);
  io.Int("Snapshot Range Option", v.storyboardRange);
  io.Int("Snapshot Option", v.storyboardCapture);
}

// Writes the fields of a table. Once a write fails, ok stays false and the later calls write
// nothing, so the tables need no checks and the caller tests ok once at the end.
struct FieldWriter {
  TleWriter& w;
  bool ok = true;

  void Section(const char* key) { ok = ok && WriteKeyLine(w, key); }
  void Description(const char* key, const std::string& text) {
    Section(key);
    char field[kDescriptionFieldBytes];
    // Padding with spaces keeps the field at 256 bytes: "Test" becomes 4 characters and 252
    // spaces. A longer text is cut after 255 bytes.
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), kDescriptionReadBytes));
    ok = ok && WriteBytes(w, field, sizeof field) && WriteBytes(w, "\r\n", kLineEndBytes);
  }
  void Float(const char* key, float value) {
    Section(key);
    ok = ok && WriteFloatLine(w, value);
  }
  template <typename T>
  void Int(const char* key, T value) {
    Section(key);
    // The field holds a signed 16-bit number, so a WORD of 65535 goes out as -1; the reader's cast
    // back to WORD gives 65535 again.
    ok = ok && WriteIntLine(w, static_cast<std::int16_t>(value));
  }
  template <typename T>
  void OptionalInt(const char* key, T value) {
    Int(key, value);
  }
  void Long(const char* key, DWORD value) {
    Section(key);
    ok = ok && WriteLongLine(w, value);
  }
  void Palette(const char* key, const std::string& path) {
    // An empty path is saved as no line at all, which the reader takes as empty. A path over the
    // stored limit fails the save instead of being cut.
    if (path.empty()) return;
    Section(key);
    ok = ok && path.size() <= kMaxStoredPathBytes && WriteCountedText(w, path);
  }
};

// Reads the fields of a table with the same lasting ok flag. A field whose line cannot be read
// keeps its old value, except the palette path, which is cleared first.
struct FieldReader {
  TleCursor& in;
  bool ok = true;

  // The key is not compared; its line is passed over by width, so only the position tells which
  // field follows.
  void Section(const char*) { ok = ok && in.Skip(kKeyLineBytes); }
  void Description(const char* key, std::string& text) {
    Section(key);
    char field[kDescriptionFieldBytes];
    if (!ok || !in.Read(field, sizeof field) || !in.Skip(kLineEndBytes)) {
      ok = false;
      return;
    }
    // The first 255 bytes, padding included, up to a zero byte.
    text.assign(field, strnlen(field, kDescriptionReadBytes));
  }
  void Float(const char* key, float& value) {
    Section(key);
    ok = ok && in.ReadFloatLine(&value);
  }
  template <typename T>
  void Int(const char* key, T& value) {
    Section(key);
    std::int16_t v = 0;
    ok = ok && in.ReadIntLine(&v);
    if (ok) value = static_cast<T>(v);
  }
  template <typename T>
  void OptionalInt(const char* key, T& value) {
    // The key is consumed only when it is the next one. Otherwise the cursor stays put and the
    // next field of the table reads that line.
    if (!ok || !in.ProbeKey(key)) return;
    std::int16_t v = 0;
    ok = in.ReadIntLine(&v);
    if (ok) value = static_cast<T>(v);
  }
  void Long(const char* key, DWORD& value) {
    Section(key);
    std::uint32_t v = 0;
    ok = ok && in.ReadLongLine(&v);
    if (ok) value = v;
  }
  void Palette(const char* key, std::string& path) {
    // Clearing first makes a missing line mean no palette, where OptionalInt would keep the
    // present value.
    path.clear();
    if (!ok || !in.ProbeKey(key)) return;
    ok = in.ReadCountedText(&path, kMaxStoredPathBytes);
  }
};

// Links a record at the end of a list without walking it. The tail refers to the pointer to be
// filled, the list head or the last record's next, so an empty list needs no special case.
template <typename Record>
void Append(Record**& tail, Record* record) {
  *tail = record;
  tail = &record->next;
}

}  // namespace

int WriteNoteBlock(TleWriter& w, HGLOBAL note) {
  const std::string text = TextBlockString(note);
  if (text.empty()) return WriteLongLine(w, 0);
  return WriteLongLine(w, static_cast<std::uint32_t>(text.size() + 1)) && WriteBytes(w, text.c_str(), text.size() + 1) &&
         WriteBytes(w, "\r\n", kLineEndBytes);
}

bool ReadNoteBlock(TleCursor& in, HGLOBAL* note) {
  std::uint32_t size = 0;
  if (!in.ReadLongLine(&size)) return false;
  // No bytes follow a size of 0, and the caller's handle is left as it was.
  if (size == 0) return true;
  // The size is compared with the remaining bytes before the subtraction, which could otherwise
  // wrap below zero and let a huge size through.
  if (size > in.remaining() || in.remaining() - size < kLineEndBytes) return false;
  // GHND fills the block with zeros, so the extra byte ends the text even when the stored bytes
  // have no zero: a size of 4 gives a block of 5.
  const HGLOBAL h = GlobalAlloc(GHND, size + 1);
  if (h == 0) return false;
  {
    GlobalLockGuard lock(h);
    if (!lock) {
      GlobalFree(h);
      return false;
    }
    in.Read(lock.get(), size);
  }
  in.Skip(kLineEndBytes);
  *note = h;
  return true;
}

// Starting from the current values matters for lines a file may lack: they leave the present
// setting in place. The two lists are not copied and start empty, so the stage owns only records
// read from the file.
TleStage::TleStage(const AppState& app, const CTestDoc& doc)
    : preview(app.preview),
      makeMovie(app.makeMovie),
      temporal(app.Temporal),
      showMiniatures(doc.showMiniatures),
      snapToIndex(doc.snapToIndex),
      timeBase(doc.timeBase),
      snapToClipEdge(doc.snapToClipEdge),
      saveBeforeMovie(doc.saveBeforeMovie),
      warnTransitionDelete(doc.warnTransitionDelete),
      storyboardRange(doc.storyboardRange),
      storyboardCapture(doc.storyboardCapture),
      playIn(doc.playIn),
      playOut(doc.playOut) {}

// Frees the lists of a load that never reached Apply. After Apply both heads are null and the
// document's lists are not touched.
TleStage::~TleStage() {
  FreeSnapshotList(&snapshots);
  FreeMovieRangeList(&movieRanges);
}

void TleStage::Apply(AppState& app, CTestDoc& doc) {
  app.preview = preview;
  app.makeMovie = makeMovie;
  app.Temporal = temporal;
  doc.showMiniatures = showMiniatures;
  doc.snapToIndex = snapToIndex;
  doc.timeBase = timeBase;
  doc.snapToClipEdge = snapToClipEdge;
  doc.saveBeforeMovie = saveBeforeMovie;
  doc.warnTransitionDelete = warnTransitionDelete;
  doc.storyboardRange = storyboardRange;
  doc.storyboardCapture = storyboardCapture;
  doc.playIn = playIn;
  doc.playOut = playOut;
  // The old lists are freed before their heads are overwritten. The current snapshot and range are
  // cleared as well, since they could point at freed records.
  FreeSnapshotList(&doc.snapshots);
  FreeMovieRangeList(&doc.movieRanges);
  doc.currentSnapshot = nullptr;
  doc.currentRange = nullptr;
  doc.snapshots = snapshots;
  doc.movieRanges = movieRanges;
  // The document owns the records now; without these two lines the destructor would free them a
  // second time.
  snapshots = nullptr;
  movieRanges = nullptr;
}

// Writes two key lines, the clip count line and three blank lines. ReadTleHeader steps over the
// same widths, so the two must change together.
int WriteTleHeader(TleWriter& w, WORD clipCount) {
  char line[kBlankLineBytes];
  std::memset(line, ' ', sizeof line);
  std::memcpy(line, kClipCountLabel, std::strlen(kClipCountLabel));
  // The label "Number of Clips:" has 16 characters, so the number starts right behind it.
  FormatIntField(line + 16, kIntFieldBytes, static_cast<std::int16_t>(clipCount));
  line[kBlankLineBytes - 2] = '\r';
  line[kBlankLineBytes - 1] = '\n';
  if (!WriteKeyLine(w, kTimelineFileKey) || !WriteKeyLine(w, kTimelineSecondKey) ||
      !WriteBytes(w, line, 16 + kIntFieldBytes + kClipCountPadding + kLineEndBytes)) {
    return 0;
  }
  for (int i = 0; i < kHeaderBlankLines; ++i) {
    if (!WriteBlankLine(w)) return 0;
  }
  return 1;
}

int WriteSettingsSection(TleWriter& w, const OutputSettings& block, bool makeMovie, WORD temporal) {
  FieldWriter io{w};
  // The table takes references; the writer only reads through them.
  SettingsFields(io, const_cast<OutputSettings&>(block), temporal, makeMovie);
  return io.ok ? 1 : 0;
}

int WriteEditingOptions(TleWriter& w, const AppState& app, const CTestDoc& doc) {
  // These seven lines carry no keys. ReadEditingOptions assigns them purely by position, so its
  // list of fields must keep this order.
  const WORD values[] = {doc.showMiniatures,       doc.snapToIndex,         app.makeMovie.ExtraSetting,
                         app.preview.ExtraSetting, app.makeMovie.IncludeAudio, app.preview.IncludeAudio,
                         app.makeMovie.UseAviFieldDefaults};
  if (!WriteMarkLine(w, "New Info1")) return 0;
  for (WORD v : values) {
    if (!WriteIntLine(w, static_cast<std::int16_t>(v))) return 0;
  }
  FieldWriter io{w};
  OptionFields(io, doc);
  return io.ok ? 1 : 0;
}

// No record count is stored; the end mark alone closes the list, and an empty list is the two
// marks in a row.
int WriteSnapshotSection(TleWriter& w, const SnapshotRecord* first) {
  if (!WriteMarkLine(w, "Snapshot Begin")) return 0;
  for (const SnapshotRecord* s = first; s != nullptr; s = s->next) {
    if (!WriteLongLine(w, static_cast<std::uint32_t>(s->time)) || !WriteNoteBlock(w, s->note)) return 0;
  }
  return WriteMarkLine(w, "Snapshot End");
}

int WriteMovieRangeSection(TleWriter& w, const IntermediateMovieRange* first) {
  if (!WriteMarkLine(w, "Intermediate Movie Begin")) return 0;
  for (const IntermediateMovieRange* r = first; r != nullptr; r = r->next) {
    // The length is bounded because the name sits in a fixed array: at most 127 bytes are looked
    // at, whether or not a zero is found.
    const std::string_view name(r->name, strnlen(r->name, kMaxRangeNameBytes));
    if (!WriteLongLine(w, static_cast<std::uint32_t>(r->start)) || !WriteLongLine(w, static_cast<std::uint32_t>(r->end)) ||
        !WriteCountedText(w, name) || !WriteNoteBlock(w, r->note)) {
      return 0;
    }
  }
  return WriteMarkLine(w, "Intermediate Movie End");
}

int WritePlayRange(TleWriter& w, LONG playIn, LONG playOut) {
  return WriteMarkLine(w, "Play In") && WriteLongLine(w, static_cast<std::uint32_t>(playIn)) &&
         WriteMarkLine(w, "Play Out") && WriteLongLine(w, static_cast<std::uint32_t>(playOut));
}

// Each section is written only after the one before it succeeded, in the order ReadLeadingSections
// expects.
int WriteLeadingSections(TleWriter& w, const AppState& app, const CTestDoc& doc, WORD clipCount) {
  return WriteTleHeader(w, clipCount) && WriteSettingsSection(w, app.preview, false, app.Temporal) &&
         WriteSettingsSection(w, app.makeMovie, true, app.Temporal) && WriteEditingOptions(w, app, doc) &&
         WriteSnapshotSection(w, doc.snapshots) && WriteMovieRangeSection(w, doc.movieRanges) &&
         WritePlayRange(w, doc.playIn, doc.playOut);
}

int ReadTleHeader(TleCursor& in, WORD* clipCount) {
  *clipCount = 0;
  const std::size_t keyLength = std::strlen(kTimelineFileKey);
  if (!in.Match(kTimelineFileKey) || !in.Skip(kKeyLineBytes - keyLength) || !in.Skip(kKeyLineBytes)) return 0;
  // Three blank lines follow a count line. Without one the label does not match, nothing is
  // consumed, and four blank lines are skipped instead.
  int blankLines = kHeaderBlankLines;
  if (in.Match(kClipCountLabel)) {
    std::uint16_t count = 0;
    char field[kIntFieldBytes];
    if (!in.Read(field, sizeof field) || !in.Skip(kClipCountPadding + kLineEndBytes)) return 0;
    count = static_cast<std::uint16_t>(LeadingNumber(field, sizeof field));
    *clipCount = count;
  } else {
    ++blankLines;  // the older layout: a fourth blank line in place of the count
  }
  return in.Skip(blankLines * kBlankLineBytes) ? 1 : 0;
}

// The block and temporal may be partly overwritten when this fails, which is harmless to the
// application as long as they belong to a stage.
int ReadSettingsSection(TleCursor& in, OutputSettings& block, bool makeMovie, WORD* temporal) {
  FieldReader io{in};
  SettingsFields(io, block, *temporal, makeMovie);
  // That word is the compiles' trace switch: a load always turns it off.
  if (makeMovie) block.ACompressionType = 0;
  return io.ok ? 1 : 0;
}

int ReadEditingOptions(TleCursor& in, TleStage& stage) {
  // A file without this mark goes straight on to the keyed options, and the seven staged values
  // stay as the stage was built.
  if (in.Match("New Info1")) {
    WORD* fields[] = {&stage.showMiniatures,       &stage.snapToIndex,          &stage.makeMovie.ExtraSetting,
                      &stage.preview.ExtraSetting, &stage.makeMovie.IncludeAudio, &stage.preview.IncludeAudio,
                      &stage.makeMovie.UseAviFieldDefaults};
    if (!in.Skip(kLineEndBytes)) return 0;
    for (WORD* field : fields) {
      if (!in.ReadIntLine(field)) return 0;
    }
  }
  FieldReader io{in};
  OptionFields(io, stage);
  // The time base divides every frame time.
  if (!io.ok || static_cast<std::int16_t>(stage.timeBase) <= 0) return 0;
  return 1;
}

// Adds to the end of the list at first. Records finished before a failure stay linked there for
// the owner of the list to free.
int ReadSnapshotSection(TleCursor& in, SnapshotRecord** first) {
  SnapshotRecord** tail = first;
  while (*tail != nullptr) tail = &(*tail)->next;
  if (!in.Skip(std::strlen("Snapshot Begin") + kLineEndBytes)) return 0;
  // Anything other than the end mark is taken as another record, so data that ends early stops the
  // loop through a failed read.
  while (!in.Match("Snapshot End")) {
    SnapshotRecord* snapshot = NewSnapshot(0);
    if (snapshot == nullptr) return 0;
    if (!in.ReadLongLine(&snapshot->time) || !ReadNoteBlock(in, &snapshot->note)) {
      // This record is not yet in the list, so nobody else could free it.
      FreeSnapshot(snapshot);
      return 0;
    }
    Append(tail, snapshot);
  }
  return in.Skip(kLineEndBytes) ? 1 : 0;
}

int ReadMovieRangeSection(TleCursor& in, IntermediateMovieRange** first) {
  IntermediateMovieRange** tail = first;
  while (*tail != nullptr) tail = &(*tail)->next;
  if (!in.Skip(std::strlen("Intermediate Movie Begin") + kLineEndBytes)) return 0;
  while (!in.Match("Intermediate Movie End")) {
    IntermediateMovieRange* range = NewMovieRange(0, 0, nullptr);
    if (range == nullptr) return 0;
    // Start and end as one piece of two long lines.
    char times[2 * kLongLineBytes];
    std::string name;
    const bool ok = in.Read(times, sizeof times) && in.ReadCountedText(&name, kMaxRangeNameBytes) &&
                    ReadNoteBlock(in, &range->note);
    if (!ok) {
      FreeMovieRange(range);
      return 0;
    }
    // Times are stored as unsigned 32-bit numbers: -1 is written as 4294967295, and the two casts
    // turn it into -1 again.
    range->start = static_cast<std::int32_t>(static_cast<std::uint32_t>(LeadingNumber(times, kLongFieldBytes)));
    range->end = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(LeadingNumber(times + kLongLineBytes, kLongFieldBytes)));
    std::memcpy(range->name, name.data(), name.size());
    Append(tail, range);
  }
  return in.Skip(kLineEndBytes) ? 1 : 0;
}

// Both results are set only after both times have been read, so a failure leaves the caller's
// range unchanged.
int ReadPlayRange(TleCursor& in, LONG* playIn, LONG* playOut) {
  std::int32_t in_ = 0;
  std::int32_t out = 0;
  if (!in.Skip(std::strlen("Play In") + kLineEndBytes) || !in.ReadLongLine(&in_) ||
      !in.Skip(std::strlen("Play Out") + kLineEndBytes) || !in.ReadLongLine(&out)) {
    return 0;
  }
  *playIn = in_;
  *playOut = out;
  return 1;
}

int ReadLeadingSections(TleCursor& in, TleStage& stage, TimelineLoader& loader, const std::string& path) {
  // The loader outlives a single load, so the counts of the previous one must be cleared before
  // the header is read.
  loader.LoadClipCount = 0;
  loader.LoadedClipCount = 0;
  WORD clipCount = 0;
  if (!ReadTleHeader(in, &clipCount)) return 0;
  loader.LoadClipCount = clipCount;
  // The percentage is a share of this count, so a count of 0 gets no window.
  if (clipCount != 0) loader.OpenProgress(path);
  const bool ok = ReadSettingsSection(in, stage.preview, false, &stage.temporal) &&
                  ReadSettingsSection(in, stage.makeMovie, true, &stage.temporal) && ReadEditingOptions(in, stage) &&
                  ReadSnapshotSection(in, &stage.snapshots) && ReadMovieRangeSection(in, &stage.movieRanges) &&
                  ReadPlayRange(in, &stage.playIn, &stage.playOut);
  if (!ok) {
    // Closes the window opened above and frees clips held by the loader; the records read so far
    // stay with the stage, whose destructor frees them.
    loader.AbortTimelineLoad();
    return 0;
  }
  return 1;
}
