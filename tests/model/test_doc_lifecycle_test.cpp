/*
 * Drives whole documents through new, open, save, save as and close, as timelines and as
 * galleries, and checks the files, messages and application state they leave. The fixture replaces
 * what lies around the document with a scripted save dialog, a fake gallery file format and
 * recording hooks, and sends temporary files to a directory of their own so that leftovers can be
 * found. Timelines share a flag that lets one be open at a time, so a test must destroy one before
 * it opens the next. A new gallery lives in a temporary file until it is saved under a name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/document_shell.h"
#include "model/event_store.h"
#include "model/gallery_entry.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/tle_file.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

// The cast addresses serve as identities that tell a timeline from a gallery. No CDocTemplate lies
// behind them, so the code under test must not use one.
struct FakeTemplate {
  int unused = 0;
};

// The scripted answers of the save-file question.
struct SaveQuestion {
  static inline std::vector<std::string> answers;  // "" cancels
  static inline std::vector<std::string> asked;    // filter|default extension
  static inline std::vector<std::string> offered;  // the name each dialog opened with
  // The path goes in as the proposed name and comes back as the answer. A question uses up one
  // answer; an empty one, or none left, cancels and leaves the path alone.
  static bool Ask(const std::string&, const std::string& filter, const std::string& defaultExt, std::string& path) {
    asked.push_back(filter + "|" + defaultExt);
    offered.push_back(path);
    if (answers.empty() || answers.front().empty()) {
      if (!answers.empty()) answers.erase(answers.begin());
      return false;
    }
    path = answers.front();
    answers.erase(answers.begin());
    return true;
  }
};

// A gallery file of the fake gallery: "GYHD" then "I" for each index written; "OLD!" for the
// older layout.
struct FakeGallery {
  static inline int indexWrites = 0;
  static inline bool copyFails = false;
  static int Header(CTestDoc*, CFile* f) { return f->Write("GYHD", 4) ? 1 : 0; }
  // Returns 1 for the current layout, 2 for the older one that needs conversion and 0 for a
  // failure. The root and its gallery node are made before the signature is judged, so a document
  // can hold them even after a failed open.
  static int Open(CTestDoc* doc, CFile* f) {
    char head[4] = {};
    f->Seek(0, CFile::begin);
    if (f->Read(head, 4) != 4) return 0;
    GalleryEntry* root = nullptr;
    GalleryEntry* gallery = nullptr;
    NewGalleryEntry(nullptr, nullptr, &root);
    root->kind = kGalleryRoot;
    NewGalleryEntry(nullptr, root, &gallery);
    gallery->kind = kGalleryNode;
    doc->galleryRoot = root;
    if (std::memcmp(head, "GYHD", 4) == 0) return 1;
    if (std::memcmp(head, "OLD!", 4) == 0) return 2;
    return 0;
  }
  // Writes the current signature whatever the source holds, so a converted file can be recognised
  // by its first four bytes.
  static int Copy(CTestDoc*, CFile*, CFile* to) {
    if (copyFails) return 0;
    return to->Write("GYHD", 4) ? 1 : 0;
  }
  // Appends at the end, so the file keeps its signature and grows by one byte per index write.
  static int Index(CTestDoc*, CFile* f) {
    ++indexWrites;
    f->SeekToEnd();
    return f->Write("I", 1) ? 1 : 0;
  }
};

class DocLifecycle : public testing::Test {
 protected:
  // temp_ is declared before tmp_, which takes its path while being built; TMPDIR thus points
  // there before the application state is made.
  DocLifecycle() : tmp_("TMPDIR", temp_.path()) {
    app_->galleryTemplate = reinterpret_cast<CDocTemplate*>(&galleryTemplate_);
    app_->timelineTemplate = reinterpret_cast<CDocTemplate*>(&timelineTemplate_);
    // The hooks are lambdas without captures, so they reach the vectors through static pointers,
    // which are set again for each test's fixture.
    static std::vector<std::string>* projectPaths;
    projectPaths = &projectPaths_;
    app_->hooks.projectPathChanged = [](const std::string& p) { projectPaths->push_back(p); };
    static std::vector<std::string>* status;
    status = &status_;
    app_->hooks.setStatusText = [](const std::string& t) { status->push_back(t); };
    AskSavePath() = SaveQuestion::Ask;
    SaveQuestion::answers.clear();
    SaveQuestion::asked.clear();
    GalleryFiles() = GalleryFileHooks{FakeGallery::Header, FakeGallery::Open, FakeGallery::Copy, FakeGallery::Index,
                                      nullptr};
    FakeGallery::indexWrites = 0;
    FakeGallery::copyFails = false;
  }
  // The save question and the gallery hooks outlive the fixture, so they are put back for the next
  // test.
  ~DocLifecycle() override {
    AskSavePath() = nullptr;
    GalleryFiles() = GalleryFileHooks{};
  }
  std::unique_ptr<CTestDoc> Timeline() {
    auto doc = std::make_unique<CTestDoc>();
    doc->SetDocTemplate(app_->timelineTemplate);
    // OnCloseDocument deletes a document whose m_bAutoDelete is set. Here the unique_ptr is the
    // owner, and the document would be deleted twice.
    doc->m_bAutoDelete = FALSE;
    return doc;
  }
  std::unique_ptr<CTestDoc> Gallery() {
    auto doc = std::make_unique<CTestDoc>();
    doc->SetDocTemplate(app_->galleryTemplate);
    doc->m_bAutoDelete = FALSE;
    return doc;
  }
  // A saved timeline file of a new timeline.
  std::string SavedTimeline(const std::string& name) {
    auto doc = Timeline();
    EXPECT_TRUE(doc->OnNewDocument());
    const std::string path = files_.file(name);
    EXPECT_EQ(SaveTimelineFile(path, doc.get()), 1);
    // The one-timeline flag goes down with this document, so the caller can open the file right
    // away.
    doc.reset();
    return path;
  }

  TempDir temp_;
  ScopedEnv tmp_;
  TempDir files_;
  ScopedAppState app_;
  FakeTemplate galleryTemplate_;
  FakeTemplate timelineTemplate_;
  std::vector<std::string> projectPaths_;
  std::vector<std::string> status_;
};

// Names the events by kind and track number in time order, so a whole chain can be compared at
// once.
std::vector<std::string> TimeChain(const TimelineEvent* list) {
  std::vector<std::string> names;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    names.push_back(std::string(1, e->kind) + std::to_string(e->trackNumber));
  }
  return names;
}

TEST_F(DocLifecycle, ANewTimelineHasItsDefaultTracksAndOnlyOneMayBeOpen) {
  auto doc = Timeline();
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  // The track heads b1 to b9 follow the list head, and the matching e entries come in reverse
  // order before E0, so the pair of track 1 encloses all the others.
  EXPECT_EQ(TimeChain(doc->eventList),
            (std::vector<std::string>{"B0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9", "e9", "e8", "e7", "e6",
                                      "e5", "e4", "e3", "e2", "e1", "E0"}));
  int track = 0;
  for (const TimelineEvent* e = doc->eventList->timeNext; e->kind == kEventTrackHead; e = e->timeNext) {
    ++track;
    // Track 2 is the X and tracks 6 to 9 are the A ones; those four are the ones with viewStatus
    // 1.
    EXPECT_EQ(e->trackType, "VXVVVAAAA"[track - 1]) << track;
    EXPECT_EQ(e->renderMark, 1);
    EXPECT_EQ(e->viewStatus, track >= 6 ? 1 : 0);
  }
  EXPECT_EQ(doc->trackCount, 9);
  EXPECT_EQ(doc->tracksHeight, 306);
  ASSERT_NE(doc->movieRanges, nullptr);
  EXPECT_STREQ(doc->movieRanges->name, "IM1");
  EXPECT_EQ(doc->movieRanges->end, 3000);
  ASSERT_NE(doc->snapshots, nullptr);
  EXPECT_EQ(doc->snapshots->time, 3000);
  ASSERT_NE(doc->timelineIndex, nullptr);
  EXPECT_EQ(doc->timelineIndex->time, 1000);
  EXPECT_EQ(doc->GetTitle(), "Untitled.tle");
  EXPECT_EQ(projectPaths_, std::vector<std::string>{"Untitled.pj"});
  EXPECT_EQ(app_->timelineOpen, 1);

  ScriptedMessages messages;
  messages.Expect("One project can only have one timeline. Close current timeline window first!");
  auto second = Timeline();
  EXPECT_FALSE(second->OnNewDocument());
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].flags & MB_ICONSTOP, 0u);

  // The document that set the flag clears it when it goes, with or without a frame.
  second.reset();
  // The refused document never set the flag, so its end must leave it at 1.
  EXPECT_EQ(app_->timelineOpen, 1);
  doc.reset();
  EXPECT_EQ(app_->timelineOpen, 0);
}

TEST_F(DocLifecycle, OpeningChecksTheExtensionAndTheFile) {
  const std::string good = SavedTimeline("good.tle");
  const std::string bad = files_.write("bad.tle", "[QN Win 1.0] and nothing more");
  struct Case {
    std::string path;
    std::string message;  // "" none
    bool result;
  };
  // The extension is judged before the file is looked for: a.txt does not exist either, yet the
  // message is about its extension. Case does not matter, so missing.TLE gets as far as the
  // existence check. bad.tle exists and has the right extension, so it is refused on its contents.
  const Case cases[] = {
      {files_.file("noext"), "No File Extension, Can Not Open it!", false},
      {files_.file("a.txt"), "Wrong File Extension, Can Not Open it!", false},
      {files_.file("missing.tle"), "\"" + files_.file("missing.tle") + "\" does NOT exist", false},
      {files_.file("missing.TLE"), "\"" + files_.file("missing.TLE") + "\" does NOT exist", false},
      {files_.file("missing.Tle"), "\"" + files_.file("missing.Tle") + "\" does NOT exist", false},
      {bad, "This timeline file is invalid !", false},
      {good, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A failed open must leave the application's output settings as they were.
    const OutputSettings before = app_->makeMovie;
    ScriptedMessages messages;
    if (!c.message.empty()) messages.Expect(c.message);
    auto doc = Timeline();
    EXPECT_EQ(doc->OnOpenDocument(c.path.c_str()), c.result ? TRUE : FALSE);
    EXPECT_EQ(messages.pending(), 0u);
    if (!c.result) {
      EXPECT_EQ(app_->makeMovie, before);
      EXPECT_EQ(doc->eventList, nullptr);
      EXPECT_EQ(app_->timelineOpen, 0);
      continue;
    }
    EXPECT_EQ(doc->trackCount, 9);
    EXPECT_EQ(doc->tracksHeight, 306);
    EXPECT_EQ(doc->scrollRange, doc->CalcHScrollRange());
    EXPECT_EQ(doc->GetPathName(), good);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(app_->timelineOpen, 1);

    // A second timeline while this one is open.
    ScriptedMessages again;
    again.Expect("One project can only have one timeline. Close current timeline window first!");
    auto other = Timeline();
    EXPECT_FALSE(other->OnOpenDocument(good.c_str()));
  }
  // Gallery extensions in any case pass the extension check.
  for (const char* name : {"g.gy", "g.GY"}) {
    ScriptedMessages messages;
    messages.Expect("File can NOT be read");
    auto doc = Gallery();
    EXPECT_FALSE(doc->OnOpenDocument(files_.file(name).c_str()));
    EXPECT_EQ(messages.pending(), 0u);
  }
}

TEST_F(DocLifecycle, SavingAnUntitledTimelineAsksForItsName) {
  auto doc = Timeline();
  ASSERT_TRUE(doc->OnNewDocument());
  doc->SetModifiedFlag(TRUE);
  // The answer has no extension; the save adds .tle to it.
  SaveQuestion::answers = {files_.file("movie")};
  ASSERT_TRUE(doc->OnSaveDocument(doc->GetPathName().c_str()));
  // The filter itself ends in two bars, and Ask joins the extension to it with a third.
  EXPECT_EQ(SaveQuestion::asked, std::vector<std::string>{"*.tle | *.tle |||tle"});
  EXPECT_EQ(doc->GetPathName(), files_.file("movie.tle"));
  EXPECT_TRUE(FileExists(files_.file("movie.tle")));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(status_.front(), "Saving \"" + files_.file("movie.tle") + "\"");
  EXPECT_EQ(doc->noFileYet, 0);

  // Named now: a plain save asks nothing.
  SaveQuestion::asked.clear();
  ASSERT_TRUE(doc->OnSaveDocument(doc->GetPathName().c_str()));
  EXPECT_TRUE(SaveQuestion::asked.empty());

  ScriptedMessages messages;
  messages.Expect("\"Wrong File Extension, Can Not Save it!\"");
  EXPECT_FALSE(doc->OnSaveDocument(files_.file("movie.txt").c_str()));
  EXPECT_FALSE(FileExists(files_.file("movie.txt")));
}

TEST_F(DocLifecycle, AFailedSaveOfANamedTimelineKeepsTheOldFile) {
  const std::string path = SavedTimeline("named.tle");
  auto doc = Timeline();
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  const std::string before = ReadFileBytes(path);
  // Changed so that the new file would differ, then saved where files may not grow.
  doc->timeScale = 7;
  // 4096 bytes is less than the new file needs, so writing it fails part way. The old file must
  // survive byte for byte, and neither directory may keep a partial one.
  EXPECT_TRUE(PassesWithFileSizeLimit(4096, [&] {
    ScriptedMessages messages;
    messages.AnswerAll(IDOK);
    const BOOL saved = doc->OnSaveDocument(path.c_str());
    return !saved && messages.shown().size() == 1 && messages.shown()[0].text.rfind("Unable to output file!", 0) == 0;
  }));
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(PlainFilesIn(files_.path()), std::vector<std::string>{"named.tle"});
  EXPECT_TRUE(PlainFilesIn(temp_.path()).empty());
}

TEST_F(DocLifecycle, TheSaveChangesQuestion) {
  struct Case {
    const char* what;
    bool modified;
    int answer;
    BOOL result;
    bool saved;
  };
  const Case cases[] = {{"unmodified", false, 0, TRUE, false},
                        {"Yes", true, IDYES, TRUE, true},
                        {"No", true, IDNO, TRUE, false},
                        {"Cancel", true, IDCANCEL, FALSE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = SavedTimeline("q.tle");
    auto doc = Timeline();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    // The mark to look for in the reread file: 8 there means that the save took place. In the
    // unmodified case the value has changed as well, so it is the flag that decides whether to
    // ask.
    doc->timeScale = 8;
    doc->SetModifiedFlag(c.modified ? TRUE : FALSE);
    ScriptedMessages messages;
    if (c.modified) messages.Expect("Save changes in the \"q.tle\"?", c.answer);
    EXPECT_EQ(doc->SaveModified(), c.result);
    EXPECT_EQ(messages.pending(), 0u);
    std::unique_ptr<CTestDoc> reread = Timeline();
    // Closed before the reread, because a second timeline would be refused while this one is open.
    doc.reset();
    ASSERT_TRUE(reread->OnOpenDocument(path.c_str()));
    EXPECT_EQ(reread->timeScale == 8, c.saved);
  }
}

TEST_F(DocLifecycle, AGalleryNamedLikeAnUntitledOneIsANamedGallery) {
  auto doc = Gallery();
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(app_->untitledGalleryCounter, 1);
  const std::string temporary = doc->galleryPath;
  EXPECT_EQ(ReadFileBytes(temporary), "GYHD");
  EXPECT_EQ(doc->galleryWritable, 1);  // clips can be collected into a new gallery at once
  // The name begins like an untitled one, yet after this save the gallery counts as named. Closing
  // an untitled gallery deletes its file and lowers the counter; here the file must stay and the
  // counter remain 1.
  const std::string named = files_.file("Untitled trip.gy");
  SaveQuestion::answers = {named};
  ASSERT_TRUE(doc->OnSaveDocument(doc->GetPathName().c_str()));
  EXPECT_EQ(SaveQuestion::asked, std::vector<std::string>{"*.gy | *.gy |||*.gy"});
  EXPECT_FALSE(FileExists(temporary));  // the untitled gallery's temporary file goes
  EXPECT_EQ(doc->GetTitle(), "Untitled trip.gy");

  // Closed: its index is written and its file stays; the counter is not decreased.
  const int indexes = FakeGallery::indexWrites;
  doc->OnCloseDocument();
  EXPECT_GT(FakeGallery::indexWrites, indexes);
  EXPECT_TRUE(FileExists(named));
  EXPECT_EQ(app_->untitledGalleryCounter, 1);

  // Reopened, it is a named gallery: a save asks for no name.
  auto again = Gallery();
  ASSERT_TRUE(again->OnOpenDocument(named.c_str()));
  SaveQuestion::asked.clear();
  ASSERT_TRUE(again->OnSaveDocument(named.c_str()));
  EXPECT_TRUE(SaveQuestion::asked.empty());
  again->OnCloseDocument();
  EXPECT_TRUE(FileExists(named));
  EXPECT_EQ(app_->untitledGalleryCounter, 1);
}

TEST_F(DocLifecycle, GalleryConversionsAndSaveAsNeverLoseAFile) {
  // An older-layout file whose conversion fails stays as it was.
  const std::string old = files_.write("old.gy", "OLD!records");
  // The older layout is converted through a copy. If that fails, the original must still be whole
  // and no half-made file may lie beside it.
  FakeGallery::copyFails = true;
  {
    ScriptedMessages messages;
    messages.Expect(LoadStringText(61298));
    auto doc = Gallery();
    EXPECT_FALSE(doc->OnOpenDocument(old.c_str()));
    EXPECT_EQ(messages.pending(), 0u);
  }
  EXPECT_EQ(ReadFileBytes(old), "OLD!records");
  EXPECT_EQ(PlainFilesIn(files_.path()), std::vector<std::string>{"old.gy"});
  // A conversion that works replaces it.
  FakeGallery::copyFails = false;
  {
    auto doc = Gallery();
    ASSERT_TRUE(doc->OnOpenDocument(old.c_str()));
  }
  // Compared by the signature alone, since index bytes may follow it.
  EXPECT_EQ(ReadFileBytes(old).substr(0, 4), "GYHD");
  EXPECT_EQ(PlainFilesIn(files_.path()), std::vector<std::string>{"old.gy"});

  // Save As onto its own path copies nothing; over another file a failed copy keeps that file;
  // a good Save As leaves the original named file where it was.
  auto doc = Gallery();
  ASSERT_TRUE(doc->OnOpenDocument(old.c_str()));
  doc->OnFileSave();
  EXPECT_EQ(PlainFilesIn(files_.path()), std::vector<std::string>{"old.gy"});
  // The copy over another file fails (a full disk): that file stays as it was.
  TempDir elsewhere;
  const std::string other = elsewhere.write("other.gy", "someone's gallery");
  // 2 bytes cannot hold even the 4-byte signature, so the copy is sure to fail. The document must
  // then keep its old path.
  EXPECT_TRUE(PassesWithFileSizeLimit(2, [&] {
    ScriptedMessages messages;
    messages.AnswerAll(IDOK);
    SaveQuestion::answers = {other};
    doc->OnFileSaveAs();
    return messages.shown().size() == 1 && messages.shown()[0].text == LoadStringText(61298) &&
           doc->GetPathName() == old;
  }));
  EXPECT_EQ(ReadFileBytes(other), "someone's gallery");
  EXPECT_EQ(PlainFilesIn(elsewhere.path()), std::vector<std::string>{"other.gy"});
  const std::string copy = files_.file("copy.gy");
  SaveQuestion::answers = {copy};
  doc->OnFileSaveAs();
  EXPECT_EQ(doc->GetPathName(), copy);
  EXPECT_TRUE(FileExists(old));
  EXPECT_EQ(ReadFileBytes(copy).substr(0, 4), "GYHD");
}

// A gallery's title carries its own title after the file name; Save As offers the file name alone,
// which saves as it stands.
TEST_F(DocLifecycle, SaveAsOffersTheNameWithoutTheGallerysTitle) {
  auto doc = Gallery();
  ASSERT_TRUE(doc->OnNewDocument());
  doc->SetTitle("Untitled1.gy  --  My Trip");
  SaveQuestion::offered.clear();
  // A cancelled dialog: the name it was offered is all that matters here.
  SaveQuestion::answers = {""};
  doc->OnFileSaveAs();
  EXPECT_EQ(SaveQuestion::offered, std::vector<std::string>{"Untitled1.gy"});
  // A named gallery offers its path.
  const std::string named = files_.file("trip.gy");
  SaveQuestion::answers = {named};
  doc->OnFileSaveAs();
  ASSERT_EQ(doc->GetPathName(), named);
  // The title differs from the path in case, so the offer can be seen to come from the path.
  doc->SetTitle("TRIP.GY  --  My Trip");
  SaveQuestion::offered.clear();
  SaveQuestion::answers = {""};
  doc->OnFileSaveAs();
  EXPECT_EQ(SaveQuestion::offered, std::vector<std::string>{named});
}

TEST_F(DocLifecycle, SaveAsRefusesTheFileOfAnotherOpenGallery) {
  // The hook captures nothing, so the path it compares with is static, which also lets the test
  // change it later.
  static std::string openElsewhere;
  openElsewhere = files_.write("busy.gy", "GYHDI");
  GalleryFiles().isOpenGalleryFile = [](const std::string& path) { return path == openElsewhere; };
  auto doc = Gallery();
  ASSERT_TRUE(doc->OnNewDocument());
  ScriptedMessages messages;
  messages.Expect(LoadStringText(61298));
  SaveQuestion::answers = {openElsewhere};
  doc->OnFileSaveAs();
  EXPECT_EQ(messages.pending(), 0u);
  EXPECT_EQ(ReadFileBytes(openElsewhere), "GYHDI") << "the other gallery's file is untouched";
  EXPECT_NE(doc->GetPathName(), openElsewhere);
  // Its own file is not another's: saving it again works.
  const std::string mine = files_.file("mine.gy");
  SaveQuestion::answers = {mine};
  doc->OnFileSaveAs();
  EXPECT_EQ(doc->GetPathName(), mine);
  // Now the hook reports the document's own file as open, which it is; saving to it must still
  // work.
  openElsewhere = mine;
  doc->OnFileSave();
  EXPECT_EQ(doc->GetPathName(), mine);
}

TEST_F(DocLifecycle, ClosingTheLastWindowOfAnUntitledProjectClearsItsPath) {
  static bool windowsLeft = false;
  app_->hooks.anyChildWindow = [] { return windowsLeft; };
  // Made with plain new and m_bAutoDelete left alone, as closing deletes the document itself.
  // Neither pointer may be used after its close.
  auto* doc = new CTestDoc;
  doc->SetDocTemplate(app_->timelineTemplate);
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(app_->projectPath, "Untitled.pj");
  // While a window is left, closing the gallery keeps the project path; the close that leaves none
  // clears it and passes the empty path to the hook.
  windowsLeft = true;
  auto* other = new CTestDoc;
  other->SetDocTemplate(app_->galleryTemplate);
  ASSERT_TRUE(other->OnNewDocument());
  EXPECT_EQ(app_->untitledGalleryCounter, 1);
  other->OnCloseDocument();  // deletes itself; a window is left
  EXPECT_EQ(app_->untitledGalleryCounter, 0);
  EXPECT_EQ(app_->projectPath, "Untitled.pj");
  windowsLeft = false;
  doc->OnCloseDocument();
  EXPECT_EQ(app_->projectPath, "");
  EXPECT_EQ(projectPaths_.back(), "");
  EXPECT_EQ(app_->timelineOpen, 0);
  EXPECT_TRUE(PlainFilesIn(temp_.path()).empty());  // the untitled gallery's file went with it
}

TEST_F(DocLifecycle, DeleteContentsLeavesNoLiveBlock) {
  // Counted before the document exists, so blocks made by its constructor have to be gone as well.
  // The document is still alive at the comparison, so DeleteContents alone has to free them.
  const std::size_t before = memtest::LiveBlocks();
  auto doc = Timeline();
  ASSERT_TRUE(doc->OnNewDocument());
  // Gives clipIndex an entry, so that finding it null afterwards proves something.
  doc->AddClipIndexMark("/m/a.avi", 0, 1, "1", 10, "n");
  doc->DeleteContents();
  EXPECT_EQ(doc->eventList, nullptr);
  EXPECT_EQ(doc->timelineIndex, nullptr);
  EXPECT_EQ(doc->clipIndex, nullptr);
  EXPECT_EQ(doc->movieRanges, nullptr);
  EXPECT_EQ(memtest::LiveBlocks(), before);
}

}  // namespace
