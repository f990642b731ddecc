/*
 * Runs the project commands on a real main frame with scripted answers in place of the user.
 * Projects are saved from the open document windows, closed and loaded back, and the tests follow
 * the state this touches: the project path, the recent list, the remembered documents, the gallery
 * counter and the flag for an open timeline. Dialog answers are queued before the command that
 * asks for them. The refusals get as much room as the successes, since a command that fails or is
 * cancelled must leave that state alone.
 */
#include "app/projects.h"

#include <gtest/gtest.h>

#include "app/main_frame.h"
#include "gallery/gallery_document.h"
#include "gallery/gallery_open.h"
#include "model/app_state.h"
#include "model/test_doc.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/mdi.h"
#include "tests/app/shell_fixture.h"

namespace {

// Adds gallery files and a temporary folder to the shell fixture. A test calls Start for the main
// frame before it opens documents, because Open goes through the application's gallery template.
class ProjectsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    InstallGalleryDocumentHooks();
    // The remembered project outlives a single test, and paths left in it would change what
    // IsProjectModified answers in the next one.
    Remembered() = RememberedProject{};
  }
  void TearDown() override {
    // The windows left open go with their documents.
    for (CDocTemplate* t : {App().galleryTemplate, App().timelineTemplate}) {
      // Has to come before the base TearDown, while the templates and the frame still exist.
      // Either template can be null here.
      if (t != nullptr) t->CloseAllDocuments(TRUE);
    }
    ShellTest::TearDown();
  }
  // An empty gallery file of its own.
  std::string Gallery(const std::string& name) {
    const std::string path = files_.file(name);
    OpenedGallery g;
    EXPECT_EQ(CreateGalleryDocumentFile(path, &g), 1);
    // The file is closed again at once, so the caller gets a path that a test can open as a
    // document, list in a project or leave alone.
    CloseGalleryDocumentFile(&g, true);
    return path;
  }
  CDocument* Open(const std::string& path) { return App().galleryTemplate->OpenDocumentFile(path.c_str()); }
  TempDir files_;
};

TEST_F(ProjectsTest, SavedProjectListsTitledWindowsTopFirstAndLoadsThemBack) {
  CMainFrame& frame = Start();
  const std::string a = Gallery("a.gy"), b = Gallery("b.gy");
  ASSERT_NE(Open(a), nullptr);
  ASSERT_NE(App().galleryTemplate->OpenDocumentFile(nullptr), nullptr);  // untitled: not written
  ASSERT_NE(Open(b), nullptr);
  // Taken before the save, as the order of these windows is what the records are compared with.
  const auto windows = DocumentWindows(&frame);
  ASSERT_EQ(windows.size(), 3u);

  const std::string project = files_.file("p.pj");
  user_.ChooseFile(project);
  // With true the save asks for a file name and gets the one queued above.
  ASSERT_EQ(SaveProjectFile(&frame, true), 1);
  std::vector<ProjectRecord> records;
  ASSERT_EQ(ReadProjectFile(project, &records), 1);
  ASSERT_EQ(records.size(), 2u);
  // The expected order is built from the window list, with the untitled gallery left out, so three
  // windows give two paths.
  std::vector<std::string> titledTopFirst;
  for (const DocumentWindow& w : windows) {
    if (!w.doc->noFileYet) titledTopFirst.push_back(w.doc->GetPathName());
  }
  EXPECT_EQ(records[0].path, titledTopFirst[0]);
  EXPECT_EQ(records[1].path, titledTopFirst[1]);
  for (const ProjectRecord& r : records) {
    EXPECT_EQ(r.type, kProjectGallery);
    EXPECT_EQ(r.placement.length, 22);
  }
  EXPECT_EQ(App().projectPath, project);
  EXPECT_EQ(frame.Recent()[0], project);
  // Counts the written records, not the windows. Three open windows against two remembered ones
  // are what make the project modified just below.
  EXPECT_EQ(Remembered().count, 2);

  // Saved: only the untitled gallery still makes it modified.
  EXPECT_EQ(IsProjectModified(&frame), 1);
  // One window is closed by itself and the others by the command. The list in windows holds
  // pointers to frames and documents, so it is not read after this.
  windows[0].frame->SendMessage(WM_CLOSE, 0, 0);
  user_.messages().AnswerAll(IDNO);
  ASSERT_EQ(CloseProjectWindows(&frame), 1);
  EXPECT_TRUE(DocumentWindows(&frame).empty());
  EXPECT_EQ(App().projectPath, "");

  user_.messages().AnswerAll(IDOK);
  ASSERT_EQ(LoadProjectFile(&frame, project), 1);
  const auto back = DocumentWindows(&frame);
  ASSERT_EQ(back.size(), 2u);
  // The counter goes up for each gallery the load opens, although both have titles of their own.
  EXPECT_EQ(App().untitledGalleryCounter, 2);
  EXPECT_EQ(App().projectPath, project);
  EXPECT_EQ(IsProjectModified(&frame), 0);
  for (const DocumentWindow& w : back) {
    const std::string name = ToUpperAscii(PathFileName(w.doc->GetPathName()));
    EXPECT_EQ(w.frame->GetWindowText(), "     " + name + "     ");
    // Matched by path, so the test does not depend on the order in which the loaded windows are
    // stacked.
    const auto it = std::find_if(records.begin(), records.end(), [&](const ProjectRecord& r) { return r.path == w.doc->GetPathName(); });
    ASSERT_NE(it, records.end());
    WINDOWPLACEMENT p;
    w.frame->GetWindowPlacement(&p);
    EXPECT_EQ(p.rcNormalPosition.left, it->placement.left);
    EXPECT_EQ(p.rcNormalPosition.top, it->placement.top);
    EXPECT_EQ(p.rcNormalPosition.right, it->placement.right);
    EXPECT_EQ(p.rcNormalPosition.bottom, it->placement.bottom);
  }
}

TEST_F(ProjectsTest, MissingDocumentsAreSkippedAndBadFilesOpenNothing) {
  CMainFrame& frame = Start();
  const std::string a = Gallery("a.gy");
  ProjectRecord present;
  present.path = a;
  // The fields not set here keep their defaults, and the type among them makes this a gallery
  // record.
  present.placement.right = 300;
  present.placement.bottom = 200;
  ProjectRecord missing = present;
  missing.path = files_.file("gone.gy");
  const std::string project = files_.write("m.pj", EncodeProjectFile({present, missing}));
  user_.ExpectBox("\"" + missing.path + "\" does NOT exist, Skip it");
  ASSERT_EQ(LoadProjectFile(&frame, project), 1);
  EXPECT_EQ(DocumentWindows(&frame).size(), 1u);
  EXPECT_EQ(App().untitledGalleryCounter, 1);
  EXPECT_EQ(frame.GetWindowText(), MainTitleFor(project));
  // Both records are remembered although one window opened. That difference, 1 against 2, is why
  // the project counts as modified right after loading.
  EXPECT_EQ(Remembered().count, 2);
  EXPECT_EQ(IsProjectModified(&frame), 1);  // the skipped one is remembered

  // The count, L, the placement and the type alone need 2 + 2 + 24 = 28 bytes, so 20 bytes cut the
  // record short whatever the path is. The load must find this out before it closes anything: the
  // window and the project path stay.
  const std::string bad = files_.write("bad.pj", EncodeProjectFile({present}).substr(0, 20));
  EXPECT_EQ(LoadProjectFile(&frame, bad), 0);
  EXPECT_EQ(App().projectPath, project);
  EXPECT_EQ(DocumentWindows(&frame).size(), 1u);
}

TEST_F(ProjectsTest, TenGalleriesAreTheLimit) {
  CMainFrame& frame = Start();
  for (int i = 0; i < 9; ++i) ASSERT_NE(App().galleryTemplate->OpenDocumentFile(nullptr), nullptr);
  // Asks whether there is room for one more, so nine open galleries give 0 and ten give 1.
  EXPECT_EQ(TooManyGalleries(&frame), 0);
  ASSERT_NE(App().galleryTemplate->OpenDocumentFile(nullptr), nullptr);
  EXPECT_EQ(TooManyGalleries(&frame), 1);
}

TEST_F(ProjectsTest, AWrongExtensionKeepsTheProjectPath) {
  CMainFrame& frame = Start();
  App().projectPath = kUntitledProject;
  const std::string notes = files_.write("notes.txt", "mine");
  user_.ChooseFile(notes);
  // The question about replacing comes first and is answered with Yes. The extension is checked
  // after it, so even then the file keeps its bytes and the project path does not change.
  user_.ExpectBox(notes + " already exists.\nDo you want to replace it?", IDYES);
  user_.ExpectBox("\"Wrong File Extension, Can Not Save it!\"");
  EXPECT_EQ(SaveProjectFile(&frame, true), 0);
  EXPECT_EQ(App().projectPath, kUntitledProject);
  EXPECT_EQ(ReadFileBytes(notes), "mine");
}

}  // namespace

#include "app/projects.h"
#include "gallery/confirm_all_dlg.h"
#include "gallery/gallery_file_dlg.h"
#include "model/event_store.h"
#include "model/tle_file.h"
#include "model/text_block.h"
#include "model/timeline_index.h"

namespace {

// Counts the open galleries for true and the open timelines for false.
int Count(CMainFrame& frame, bool galleries) {
  int n = 0;
  for (const DocumentWindow& w : DocumentWindows(&frame)) {
    n += (galleries ? w.doc->IsGalleryDocument() : w.doc->IsTimelineDocument()) ? 1 : 0;
  }
  return n;
}

TEST_F(ProjectsTest, NewProjectMakesAGalleryAndATimeline) {
  CMainFrame& frame = Start();
  OnNewProject(&frame);
  ASSERT_EQ(Count(frame, true), 1);
  ASSERT_EQ(Count(frame, false), 1);
  EXPECT_EQ(App().projectPath, kUntitledProject);
  EXPECT_EQ(frame.GetWindowText(), MainTitleFor(kUntitledProject));
  EXPECT_EQ(App().timelineOpen, 1);
  CTestDoc* timeline = nullptr;
  CTestDoc* gallery = nullptr;
  // Each pass sets one of the two pointers by the document's kind. The checks above for exactly
  // one of each make sure that neither is null when it is used below.
  for (const DocumentWindow& w : DocumentWindows(&frame)) (w.doc->IsTimelineDocument() ? timeline : gallery) = w.doc;
  EXPECT_EQ(gallery->GetTitle(), "Untitled1.gy");
  EXPECT_EQ(FrameOfDocument(gallery)->GetWindowText(), "     Untitled1.gy     ");
  EXPECT_EQ(timeline->GetTitle(), "Untitled.tle");
  int tracks = 0;
  // The event list holds other kinds of events too, so just the track heads are added up.
  for (const TimelineEvent* e = timeline->eventList; e != nullptr; e = e->timeNext) tracks += e->kind == kEventTrackHead;
  EXPECT_EQ(tracks, 9);
  int indexes = 0;
  for (const IndexEntry* e = timeline->timelineIndex; e != nullptr; e = e->next) {
    ++indexes;
    EXPECT_EQ(TextBlockString(e->number), "1");
  }
  EXPECT_EQ(indexes, 1);
  // The gallery is active.
  EXPECT_EQ(frame.MDIGetActive()->GetActiveDocument(), gallery);
}

TEST_F(ProjectsTest, LimitsOfGalleriesAndTheOneTimeline) {
  CMainFrame& frame = Start();
  for (int i = 0; i < 10; ++i) OnNewGallery(&frame);
  EXPECT_EQ(Count(frame, true), 10);
  user_.ExpectBox("Too Many Galleries Already Opened");
  OnNewGallery(&frame);
  user_.ExpectBox("Too Many Galleries Already Opened");
  // No file dialog is queued here, so the limit has to be checked before the command asks for a
  // file.
  OnOpenGallery(&frame);
  EXPECT_EQ(Count(frame, true), 10);
  OnNewTimeline(&frame);
  ASSERT_EQ(Count(frame, false), 1);
  // Its close refused (its own save question cancelled): no second timeline, and no new project.
  for (const DocumentWindow& w : DocumentWindows(&frame)) {
    if (w.doc->IsTimelineDocument()) w.doc->SetModifiedFlag(TRUE);
  }
  // The modified timeline asks to be saved when a command wants to close it, and Cancel stops that
  // command.
  user_.messages().AnswerAll(IDCANCEL);
  OnNewTimeline(&frame);
  EXPECT_EQ(Count(frame, false), 1);
  const std::size_t before = DocumentWindows(&frame).size();
  OnNewProject(&frame);
  // Galleries may already be closed by the time the timeline refuses, so the number of windows may
  // drop but must not grow.
  EXPECT_EQ(DocumentWindows(&frame).size() <= before, true);
  EXPECT_EQ(Count(frame, false), 1);
  EXPECT_EQ(App().timelineOpen, 1);
  for (const DocumentWindow& w : DocumentWindows(&frame)) w.doc->SetModifiedFlag(FALSE);
}

TEST_F(ProjectsTest, TheProjectQuestion) {
  CMainFrame& frame = Start();
  ASSERT_NE(Open(Gallery("a.gy")), nullptr);
  // Opening through the template does not go through the project commands, so the path is set by
  // hand. The question then names Untitled.pj.
  App().projectPath = kUntitledProject;
  CTestDoc* doc = DocumentWindows(&frame)[0].doc;
  doc->SetModifiedFlag(TRUE);
  {
    SCOPED_TRACE("No");
    user_.ExpectBox("\"Untitled.pj\" has been changed, save it?", IDNO);
    // The result tells the caller how to go on: 2 for No, where the documents stay as they are, 0
    // for Cancel and 1 after a save.
    EXPECT_EQ(PromptSaveProject(&frame, 0), 2);
    EXPECT_TRUE(doc->IsModified());
  }
  {
    SCOPED_TRACE("Cancel");
    user_.ExpectBox("\"Untitled.pj\" has been changed, save it?", IDCANCEL);
    EXPECT_EQ(PromptSaveProject(&frame, 0), 0);
  }
  {
    SCOPED_TRACE("Yes, then No for the document, then the project's name");
    user_.ExpectBox("\"Untitled.pj\" has been changed, save it?", IDYES);
    user_.OnDialog(kConfirmAllDialogTemplate, [](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(kConfirmAllText), "Would you like to save the changes in the \"A.GY\" ?");
      ClickButton(d, kConfirmAllNo);
    });
    const std::string project = files_.file("q.pj");
    user_.ChooseFile(project);
    EXPECT_EQ(PromptSaveProject(&frame, 0), 1);
    // No for a document gives up its changes but does not stop the save. The document is marked as
    // handled, its modified flag is cleared, and the project is written with its path.
    EXPECT_EQ(doc->handled, 1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(App().projectPath, project);
    EXPECT_EQ(IsProjectModified(&frame), 0);
  }
  {
    SCOPED_TRACE("Cancel at the document puts the modified flags back");
    doc->SetModifiedFlag(TRUE);
    // The project has a file by now, so the question shows its full path instead of Untitled.pj.
    user_.ExpectBox("\"" + App().projectPath + "\" has been changed, save it?", IDYES);
    user_.OnDialog(kConfirmAllDialogTemplate, [](CDialog& d) { ClickButton(d, kConfirmAllCancel); });
    EXPECT_EQ(PromptSaveProject(&frame, 0), 0);
    EXPECT_TRUE(doc->IsModified());
    doc->SetModifiedFlag(FALSE);
  }
}

// An untitled document saved from the project question asks for its name once, then the project
// asks for its own: whether the user answers Yes for the document or Yes to All.
TEST_F(ProjectsTest, AnUntitledDocumentSavedForTheProjectAsksForItsNameOnce) {
  CMainFrame& frame = Start();
  for (const int button : {kConfirmAllYes, kConfirmAllYesToAll}) {
    SCOPED_TRACE(button == kConfirmAllYes ? "Yes" : "Yes to All");
    OnNewTimeline(&frame);
    ASSERT_EQ(DocumentWindows(&frame).size(), 1u);
    CTestDoc* timeline = DocumentWindows(&frame)[0].doc;
    ASSERT_TRUE(timeline->noFileYet);
    timeline->SetModifiedFlag(TRUE);
    const std::string tle = files_.file(button == kConfirmAllYes ? "yes.tle" : "all.tle");
    const std::string project = files_.file(button == kConfirmAllYes ? "yes.pj" : "all.pj");
    user_.OnDialog(kConfirmAllDialogTemplate, [button](CDialog& d) { ClickButton(d, button); });
    // Answers are used in the order they are queued: the document's name comes first, because the
    // project can list the timeline just when it has a path.
    user_.ChooseFile(tle);
    user_.ChooseFile(project);
    // The list of file dialogs keeps growing over both passes, so the difference is checked. It
    // must be 2, one for the document and one for the project; a second question for the
    // timeline's name would make it 3.
    const std::size_t before = user_.fileDialogs().size();
    // With 2 the question about the project itself is skipped and the documents are asked about at
    // once, so no box is queued for it.
    EXPECT_EQ(PromptSaveProject(&frame, 2), 1);
    EXPECT_EQ(user_.fileDialogs().size() - before, 2u);
    EXPECT_EQ(timeline->GetPathName(), tle);
    EXPECT_FALSE(timeline->IsModified());
    EXPECT_EQ(App().projectPath, project);
    std::vector<ProjectRecord> records;
    ASSERT_EQ(ReadProjectFile(project, &records), 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, tle);
    EXPECT_EQ(records[0].type, kProjectTimeline);
    // The next pass expects its new timeline to be the single window.
    ASSERT_EQ(CloseProjectWindows(&frame), 1);
  }
}

TEST_F(ProjectsTest, AMissingRecentProjectChangesNothing) {
  CMainFrame& frame = Start();
  ASSERT_NE(Open(Gallery("a.gy")), nullptr);
  App().projectPath = kUntitledProject;
  frame.Recent() = {files_.file("gone.pj"), "", "", ""};
  user_.ExpectBox("File can NOT be read");
  // Entries are counted from 1, so this is the first one. The file is read before anything is
  // closed, so the open gallery stays, and the entry is not taken off the list.
  OnOpenRecentProject(&frame, 1);
  EXPECT_EQ(DocumentWindows(&frame).size(), 1u);
  EXPECT_EQ(frame.Recent()[0], files_.file("gone.pj"));
  EXPECT_EQ(App().projectPath, kUntitledProject);
}

}  // namespace

namespace {

TEST_F(ProjectsTest, OpenGalleryThroughItsDialog) {
  CMainFrame& frame = Start();
  const std::string a = Gallery("summer.gy");
  const std::string text = files_.write("notes.txt", "x");
  user_.OnFileDialog([&](CFileDialog& d) {
    EXPECT_EQ(d.m_title, "Open Gallery File");
    EXPECT_EQ(d.m_templateId, kGalleryFileDialogTemplate);
    // The dialog accepts the text file; it is the command that refuses it afterwards, with a box
    // and without opening a window.
    d.ConfirmPath(text);
  });
  user_.ExpectBox("Wrong File Type");
  OnOpenGallery(&frame);
  EXPECT_TRUE(DocumentWindows(&frame).empty());
  user_.ChooseFile(a);
  OnOpenGallery(&frame);
  const auto windows = DocumentWindows(&frame);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].frame->GetWindowText(), "     SUMMER.GY     ");
  // No project was loaded, so opening a gallery starts the untitled one.
  EXPECT_EQ(App().projectPath, kUntitledProject);
  EXPECT_EQ(IsOpenGalleryFile(a), true);
}

TEST_F(ProjectsTest, LoadProjectOfABadFileSaysSo) {
  CMainFrame& frame = Start();
  // A count of 5 with no record after it. The explicit length keeps the zero byte, which would
  // otherwise end the string.
  const std::string bad = files_.write("bad.pj", std::string("\x05\x00", 2));
  user_.ChooseFile(bad);
  user_.ExpectBox("File can NOT be read");
  OnLoadProject(&frame);
  EXPECT_TRUE(DocumentWindows(&frame).empty());
  EXPECT_EQ(App().projectPath, "");
  // A project that could not be read must not get into the recent list.
  EXPECT_EQ(frame.Recent()[0], "");
}

}  // namespace

namespace {

TEST_F(ProjectsTest, AProjectOfAGalleryAMissingGalleryAndATimeline) {
  CMainFrame& frame = Start();
  OnNewTimeline(&frame);
  ASSERT_EQ(DocumentWindows(&frame).size(), 1u);
  CTestDoc* timeline = DocumentWindows(&frame)[0].doc;
  const std::string tle = files_.file("movie.tle");
  ASSERT_EQ(SaveTimelineFile(tle, timeline), 1);
  // The file was written directly and not through the document's own save, so the flag is cleared
  // by hand and closing has nothing to ask.
  timeline->SetModifiedFlag(FALSE);
  ASSERT_EQ(CloseProjectWindows(&frame), 1);
  // The timeline must be gone first, as the load below has to open one of its own from the file.
  ASSERT_EQ(App().timelineOpen, 0);

  ProjectRecord gallery;
  gallery.path = Gallery("g.gy");
  gallery.placement.left = 10;
  gallery.placement.top = 20;
  gallery.placement.right = 210;
  gallery.placement.bottom = 220;
  // Copies the gallery's placement, as the timeline record does too before it changes its left and
  // right edges. The differing left edges, 10 and 30, show below that each window got its own
  // placement.
  ProjectRecord missing = gallery;
  missing.path = files_.file("gone.gy");
  ProjectRecord movie = gallery;
  movie.path = tle;
  movie.type = kProjectTimeline;
  movie.placement.left = 30;
  movie.placement.right = 330;
  const std::string project = files_.write("three.pj", EncodeProjectFile({gallery, missing, movie}));
  user_.ExpectBox("\"" + missing.path + "\" does NOT exist, Skip it");
  ASSERT_EQ(LoadProjectFile(&frame, project), 1);
  const auto windows = DocumentWindows(&frame);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(App().timelineOpen, 1);
  // Neither the skipped gallery nor the timeline counts here, so three records give 1.
  EXPECT_EQ(App().untitledGalleryCounter, 1);
  EXPECT_EQ(frame.GetWindowText(), MainTitleFor(project));
  for (const DocumentWindow& w : windows) {
    WINDOWPLACEMENT p;
    w.frame->GetWindowPlacement(&p);
    // Told apart by the kind of document, since the order of the windows is not what this test is
    // about.
    if (w.doc->IsTimelineDocument()) {
      EXPECT_EQ(p.rcNormalPosition.left, 30);
      EXPECT_EQ(w.doc->GetPathName(), tle);
    } else {
      EXPECT_EQ(p.rcNormalPosition.left, 10);
      EXPECT_EQ(w.frame->GetWindowText(), "     G.GY     ");
    }
  }
}

}  // namespace
