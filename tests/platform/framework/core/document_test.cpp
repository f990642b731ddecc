/*
 * Checks how a document keeps its path, title, modified flag and view list, and in which order its
 * save and close steps run. The fixture installs hooks in place of the frames, the file dialog and
 * the recent file list, and they write into the same log as the document's own overridden steps. A
 * test can therefore compare one sequence that covers both sides. The log is emptied before each
 * test, and again after preparations that would add lines of their own.
 */
#include "platform/framework/core/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_messages.h"

namespace {

std::vector<std::string> g_log;

// A document that records its steps.
class RecordingDoc : public CDocument {
 public:
  explicit RecordingDoc(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  // Tells a test about the deletion of a document it can no longer touch. The flag must outlive
  // the document.
  ~RecordingDoc() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  void DeleteContents() override { g_log.push_back("delete contents"); }
  BOOL OnSaveDocument(const char* path) override {
    // The attempt is logged before saveWorks is looked at, so a failing save still leaves its
    // "save" line, but no title or recent line after it.
    g_log.push_back(std::string("save ") + path);
    if (!saveWorks) return FALSE;
    return CDocument::OnSaveDocument(path);
  }
  bool saveWorks = true;

 private:
  bool* destroyed_;
};

// Made-up addresses with no view behind them, so nothing may dereference them. The updateView hook
// prints them as numbers: 0x20 appears in the log as 32.
CView* const kView1 = reinterpret_cast<CView*>(0x10);
CView* const kView2 = reinterpret_cast<CView*>(0x20);
CView* const kView3 = reinterpret_cast<CView*>(0x30);

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    DocumentHooks hooks;
    hooks.updateView = [](CView* v, CView*, LPARAM hint, CObject*) {
      g_log.push_back("update " + std::to_string(reinterpret_cast<std::uintptr_t>(v)) + " " + std::to_string(hint));
    };
    hooks.titleChanged = [](CDocument* d) { g_log.push_back("title " + d->GetTitle()); };
    hooks.closeFrames = [](CDocument*) { g_log.push_back("close frames"); };
    hooks.promptSaveName = [](CDocument*, std::string& path) {
      g_log.push_back("prompt " + path);
      // An empty answer plays the cancelled file dialog: the path stays as it was and the save
      // stops.
      if (answer.empty()) return false;
      path = answer;
      return true;
    };
    hooks.addToRecentFiles = [](const std::string& p) { g_log.push_back("recent " + p); };
    SetDocumentHooks(hooks);
  }
  void TearDown() override { SetDocumentHooks(DocumentHooks{}); }
  // Static so that the prompt hook, a lambda without captures, can read it. It keeps its value
  // between tests, so a test that prompts sets it first.
  static std::string answer;
};
std::string DocumentTest::answer;

TEST_F(DocumentTest, PathTitleAndViews) {
  RecordingDoc doc;
  doc.SetPathName("/home/u/clips/movie.tle");
  EXPECT_EQ(doc.GetPathName(), "/home/u/clips/movie.tle");
  EXPECT_EQ(doc.GetTitle(), "movie.tle");
  EXPECT_EQ(g_log, (std::vector<std::string>{"title movie.tle", "recent /home/u/clips/movie.tle"}));

  doc.AddView(kView1);
  doc.AddView(kView2);
  // Adding a view the document already has changes nothing, so kView2 is listed once.
  doc.AddView(kView2);
  doc.AddView(kView3);
  doc.RemoveView(kView3);
  EXPECT_EQ(doc.GetViews(), (std::vector<CView*>{kView1, kView2}));
  g_log.clear();
  doc.UpdateAllViews(kView1, 7);
  EXPECT_EQ(g_log, (std::vector<std::string>{"update 32 7"})) << "the sender is left out";
  g_log.clear();
  doc.UpdateAllViews(nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"update 16 0", "update 32 0"}));

  EXPECT_FALSE(doc.IsModified());
  doc.SetModifiedFlag();
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetPathName(), "");
}

TEST_F(DocumentTest, SaveAndSaveAs) {
  struct Case {
    const char* name;
    std::string path;  // the document's path before
    bool saveAs;
    std::string answer;  // "" cancels the file dialog
    bool saveWorks;
    BOOL want;
    std::vector<std::string> log;
    std::string pathAfter;
  };
  // DoFileSave asks for a name only when there is no path; DoSave(nullptr) asks even when there is
  // one. The prompt offers the current path or, without one, the title.
  const Case cases[] = {
      {"save to the document's path", "/d/a.tle", false, "", true, TRUE, {"save /d/a.tle", "title a.tle", "recent /d/a.tle"}, "/d/a.tle"},
      {"untitled: asks with the title", "", false, "/d/b.tle", true, TRUE,
       {"prompt Untitled.tle", "save /d/b.tle", "title b.tle", "recent /d/b.tle"}, "/d/b.tle"},
      {"untitled, dialog cancelled", "", false, "", true, FALSE, {"prompt Untitled.tle"}, ""},
      {"save as asks with the path", "/d/a.tle", true, "/d/c.tle", true, TRUE,
       {"prompt /d/a.tle", "save /d/c.tle", "title c.tle", "recent /d/c.tle"}, "/d/c.tle"},
      {"failed save keeps the path", "/d/a.tle", true, "/d/c.tle", false, FALSE, {"prompt /d/a.tle", "save /d/c.tle"}, "/d/a.tle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDoc doc;
    // The title is set first because setting a path replaces it with the file's name.
    doc.SetTitle("Untitled.tle");
    if (!c.path.empty()) doc.SetPathName(c.path, FALSE);
    doc.SetModifiedFlag();
    doc.saveWorks = c.saveWorks;
    answer = c.answer;
    g_log.clear();
    const BOOL result = c.saveAs ? doc.DoSave(nullptr) : doc.DoFileSave();
    EXPECT_EQ(result, c.want);
    EXPECT_EQ(g_log, c.log);
    EXPECT_EQ(doc.GetPathName(), c.pathAfter);
    // Only a completed save clears the flag; after a cancel or a failure the changes still count
    // as unsaved.
    EXPECT_EQ(doc.IsModified(), !c.want);
  }
}

TEST_F(DocumentTest, SaveModifiedAsksOnlyWhenModified) {
  struct Case {
    bool modified;
    int answer;
    BOOL want;
    bool saved;
  };
  // TRUE means that the caller may go on, not that a file was written: answering No gives TRUE
  // without a save.
  for (const Case& c : {Case{false, 0, TRUE, false}, Case{true, IDYES, TRUE, true}, Case{true, IDNO, TRUE, false},
                        Case{true, IDCANCEL, FALSE, false}}) {
    SCOPED_TRACE(c.answer);
    ScriptedMessages boxes;
    if (c.modified) boxes.Expect("Save changes in the \"a.tle\"?", c.answer);
    RecordingDoc doc;
    doc.SetPathName("/d/a.tle", FALSE);
    doc.SetModifiedFlag(c.modified);
    g_log.clear();
    EXPECT_EQ(doc.SaveModified(), c.want);
    EXPECT_EQ(!g_log.empty() && g_log[0] == "save /d/a.tle", c.saved);
    EXPECT_EQ(boxes.pending(), 0u);
  }
}

TEST_F(DocumentTest, CloseClosesFramesEmptiesAndDeletes) {
  bool destroyed = false;
  auto* doc = new RecordingDoc(&destroyed);
  doc->AddView(kView1);
  // The document deletes itself here, so doc dangles afterwards and only the flag may be read.
  doc->OnCloseDocument();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(g_log, (std::vector<std::string>{"close frames", "delete contents"}));

  destroyed = false;
  RecordingDoc kept(&destroyed);
  // This document lives on the stack, so deleting itself on closing has to be switched off.
  kept.m_bAutoDelete = FALSE;
  kept.AddView(kView1);
  kept.OnCloseDocument();
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(kept.GetViews().empty());
}

}  // namespace
