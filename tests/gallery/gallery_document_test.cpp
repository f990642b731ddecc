/*
 * Checks the gallery functions that work on a document: opening, index writing, copying to the
 * current layout and the caption. Open fills in the document's path and write flag, opens the
 * CFile and passes both to OpenDocumentGalleryFile, which answers 1 for a loaded gallery and 2 for
 * an older file that has to be converted. The tests then use the same document and file for the
 * next call and compare the bytes on disk with those the fixture builds. The write flag links the
 * steps: a stopped load or a failed write clears it.
 */
#include "gallery/gallery_document.h"

#include <gtest/gtest.h>

#include "gallery/gallery_file.h"
#include "gallery/gallery_open.h"
#include "model/app_state.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"
#include "platform/win/files.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

struct EscAtSecond : GalleryLoadProgress {
  // Static because the loader gets its object from a factory, so the test never holds it; the
  // count must be reset before each use.
  static inline int calls = 0;
  void SetMessage(const std::string&) override {}
  int SetProgress(int) override { return ++calls == 2 ? 2 : 1; }
};

class GalleryDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c"}) {
      galfix::Clip c;
      c.folder = dir.path() + "/";
      c.name = name;
      c.extension = "bmp";
      c.recordedSize = 1;
      c.slot2Seed = 3;
      dir.write(std::string(name) + ".bmp", "x");
      fixture.clips.push_back(c);
    }
    fixture.title = "Docs";
  }
  // Opens the file as the document opener does, through the hook.
  int Open(const std::string& path, CTestDoc& doc, CFile& file) {
    doc.galleryPath = path;
    // Starts as writable, so a 0 found later was set by the code under test.
    doc.galleryWritable = 1;
    EXPECT_TRUE(file.Open(path, CFile::modeReadWrite | CFile::shareExclusive));
    return OpenDocumentGalleryFile(&doc, &file);
  }
  TempDir dir;
  galfix::Gallery fixture;
};

TEST_F(GalleryDocumentTest, OpensReadsAndWritesItsIndex) {
  const std::string path = dir.write("g.gy", galfix::CurrentFile(fixture));
  CTestDoc doc;
  CFile file;
  ASSERT_EQ(Open(path, doc, file), 1);
  ASSERT_NE(doc.galleryRoot, nullptr);
  EXPECT_EQ(FirstChild(doc.galleryRoot)->clipCount, 3);
  EXPECT_EQ(doc.galleryWritable, 1);
  EXPECT_EQ(WriteDocumentGalleryIndex(&doc, &file), 1);
  // An unchanged list must give back exactly the same bytes.
  EXPECT_EQ(ReadFileBytes(path), galfix::CurrentFile(fixture));
  doc.SetPathName(path);
  UpdateDocumentGalleryCaption(&doc);
  EXPECT_EQ(doc.GetTitle(), "G.GY  --  Docs");
}

TEST_F(GalleryDocumentTest, AStoppedLoadIsReadOnlyAndNeverWritten) {
  const std::string older = galfix::OlderFile(fixture);
  const std::string path = dir.write("old.gy", older);
  EscAtSecond::calls = 0;
  // The factory is global, so it is cleared after the load to keep it out of other tests.
  MakeGalleryLoadProgress = [](const std::string&) -> GalleryLoadProgress* { return new EscAtSecond; };
  ScriptedMessages boxes;
  boxes.Expect("Loading was stopped: only the clips read so far are shown, and the gallery is read-only.");
  CTestDoc doc;
  CFile file;
  const int result = Open(path, doc, file);
  MakeGalleryLoadProgress = nullptr;
  EXPECT_EQ(result, 1);  // not 2: a partial list is not converted
  EXPECT_EQ(doc.galleryWritable, 0);
  // The clip being read when the stop arrives is kept, hence 2 and not 1.
  EXPECT_EQ(FirstChild(doc.galleryRoot)->clipCount, 2);
  // Writing a read-only gallery counts as success but leaves the file alone.
  EXPECT_EQ(WriteDocumentGalleryIndex(&doc, &file), 1);
  file.Close();
  EXPECT_EQ(ReadFileBytes(path), older);
}

TEST_F(GalleryDocumentTest, OlderFilesAreHandedToTheConversion) {
  const std::string path = dir.write("old.gy", galfix::OlderFile(fixture));
  CTestDoc doc;
  CFile file;
  ASSERT_EQ(Open(path, doc, file), 2);
  CFile target;
  ASSERT_TRUE(target.Open(dir.file("new.gy"), CFile::modeCreate | CFile::modeReadWrite));
  // The source file stays open for this call, since the records are copied from it.
  ASSERT_EQ(CopyDocumentGalleryRecords(&doc, &file, &target), 1);
  target.Close();
  EXPECT_EQ(ReadFileBytes(dir.file("new.gy")), galfix::CurrentFile(fixture));
}

TEST_F(GalleryDocumentTest, AFailedIndexWriteLeavesTheFileAndMakesItReadOnly) {
  const std::string path = dir.write("g.gy", galfix::CurrentFile(fixture));
  CTestDoc doc;
  CFile file;
  ASSERT_EQ(Open(path, doc, file), 1);
  // Only journal writes succeed; writes to the gallery itself fail, so the error comes once the
  // journal is in use.
  filetest::SetWriteHook([](const std::string& p) { return p.find("-journal") != std::string::npos; });
  ScriptedMessages boxes;
  boxes.Expect("Unable to Save Gallery or Project");
  const int result = WriteDocumentGalleryIndex(&doc, &file);
  filetest::SetWriteHook(nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(doc.galleryWritable, 0);
  EXPECT_EQ(ReadFileBytes(path), galfix::CurrentFile(fixture));
}

}  // namespace
