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

class ProjectsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    InstallGalleryDocumentHooks();
    Remembered() = RememberedProject{};
  }
  void TearDown() override {
    // The windows left open go with their documents.
    for (CDocTemplate* t : {App().galleryTemplate, App().timelineTemplate}) {
      if (t != nullptr) t->CloseAllDocuments(TRUE);
    }
    ShellTest::TearDown();
  }
  // An empty gallery file of its own.
  std::string Gallery(const std::string& name) {
    const std::string path = files_.file(name);
    OpenedGallery g;
    EXPECT_EQ(CreateGalleryDocumentFile(path, &g), 1);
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
  const auto windows = DocumentWindows(&frame);
  ASSERT_EQ(windows.size(), 3u);

  const std::string project = files_.file("p.pj");
  user_.ChooseFile(project);
  ASSERT_EQ(SaveProjectFile(&frame, true), 1);
  std::vector<ProjectRecord> records;
  ASSERT_EQ(ReadProjectFile(project, &records), 1);
  ASSERT_EQ(records.size(), 2u);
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
  EXPECT_EQ(Remembered().count, 2);

  // Saved: only the untitled gallery still makes it modified.
  EXPECT_EQ(IsProjectModified(&frame), 1);
  windows[0].frame->SendMessage(WM_CLOSE, 0, 0);
  user_.messages().AnswerAll(IDNO);
  ASSERT_EQ(CloseProjectWindows(&frame), 1);
  EXPECT_TRUE(DocumentWindows(&frame).empty());
  EXPECT_EQ(App().projectPath, "");

  user_.messages().AnswerAll(IDOK);
  ASSERT_EQ(LoadProjectFile(&frame, project), 1);
  const auto back = DocumentWindows(&frame);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(App().untitledGalleryCounter, 2);
  EXPECT_EQ(App().projectPath, project);
  EXPECT_EQ(IsProjectModified(&frame), 0);
  for (const DocumentWindow& w : back) {
    const std::string name = PathFileName(w.doc->GetPathName());
    EXPECT_EQ(w.frame->GetWindowText(), "     " + name + "     ");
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
  EXPECT_EQ(Remembered().count, 2);
  EXPECT_EQ(IsProjectModified(&frame), 1);  // the skipped one is remembered

  const std::string bad = files_.write("bad.pj", EncodeProjectFile({present}).substr(0, 20));
  EXPECT_EQ(LoadProjectFile(&frame, bad), 0);
  EXPECT_EQ(App().projectPath, project);
  EXPECT_EQ(DocumentWindows(&frame).size(), 1u);
}

TEST_F(ProjectsTest, TenGalleriesAreTheLimit) {
  CMainFrame& frame = Start();
  for (int i = 0; i < 9; ++i) ASSERT_NE(App().galleryTemplate->OpenDocumentFile(nullptr), nullptr);
  EXPECT_EQ(TooManyGalleries(&frame), 0);
  ASSERT_NE(App().galleryTemplate->OpenDocumentFile(nullptr), nullptr);
  EXPECT_EQ(TooManyGalleries(&frame), 1);
}

TEST_F(ProjectsTest, AWrongExtensionKeepsTheProjectPath) {
  CMainFrame& frame = Start();
  App().projectPath = kUntitledProject;
  const std::string notes = files_.write("notes.txt", "mine");
  user_.ChooseFile(notes);
  user_.ExpectBox(notes + " already exists.\nDo you want to replace it?", IDYES);
  user_.ExpectBox("\"Wrong File Extension, Can Not Save it!\"");
  EXPECT_EQ(SaveProjectFile(&frame, true), 0);
  EXPECT_EQ(App().projectPath, kUntitledProject);
  EXPECT_EQ(ReadFileBytes(notes), "mine");
}

}  // namespace
