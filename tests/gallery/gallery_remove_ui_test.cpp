// Deleting the selected clips of a gallery window with the question for each, editing the
// gallery's texts, and splitting the selected clips off into a new gallery window.
#include <gtest/gtest.h>

#include "gallery/confirm_all_dlg.h"
#include "gallery/gallery_document.h"
#include "gallery/gallery_frame.h"
#include "model/document_shell.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_journal.h"
#include "gallery/gallery_view.h"
#include "model/gallery_entry.h"
#include "model/text_block.h"
#include "platform/framework/doc_template.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "tests/gallery/gallery_view_fixture.h"
#include "tests/support/scripted_user.h"

namespace {

// Again 775 + 2 * 24880 bytes, and each clip also adds a 16-byte index entry to the file.
constexpr std::size_t kRecord = 50535;

// Asks the view's update handler the way a menu would. With TRUE, a command that has no handler
// counts as disabled too.
bool Enabled(CGalleryView* v, UINT id) {
  CCmdUI ui;
  ui.m_nID = id;
  ui.DoUpdate(v, TRUE);
  return ui.m_bEnabled != 0;
}

class GalleryRemoveCommands : public galview::ViewTest {
 protected:
  // One solid colour per clip lets a single painted pixel tell which clip's thumbnail was drawn.
  std::string ThreeClips(const std::string& name = "g.gy") {
    return MakeGallery(name, {galview::ClipSpec("a.bmp", 201, RGB(255, 0, 0)), galview::ClipSpec("b.bmp", 201, RGB(0, 255, 0)),
                              galview::ClipSpec("c.bmp", 201, RGB(0, 0, 255))});
  }
  // The plain click starts a new selection; the Ctrl clicks extend it. Without the modifier only
  // the last clip would stay selected.
  void SelectAll(CGalleryView* v) {
    Click(v, OnName(v, 0));
    for (int k = 1; k < v->clipCount; ++k) Click(v, OnName(v, k), Qt::ControlModifier);
  }
};

TEST_F(GalleryRemoveCommands, DeleteAsksForEachSelectedClipInListOrder) {
  struct Case {
    const char* what;
    std::vector<int> answers;  // buttons, in the order the questions come
    std::vector<std::string> remaining;
  };
  // Cancel also drops the answers already given: after Yes for a.bmp and then Cancel, all three
  // clips remain. Yes to All covers the clip being asked about and those after it, so no further
  // dialog is scripted.
  const Case cases[] = {
      {"No for all", {kConfirmAllNo, kConfirmAllNo, kConfirmAllNo}, {"a.bmp", "b.bmp", "c.bmp"}},
      {"Yes then Cancel", {kConfirmAllYes, kConfirmAllCancel}, {"a.bmp", "b.bmp", "c.bmp"}},
      {"Yes to All", {kConfirmAllYesToAll}, {}},
      {"No, Yes, No", {kConfirmAllNo, kConfirmAllYes, kConfirmAllNo}, {"a.bmp", "c.bmp"}},
      {"Yes, then Yes to All", {kConfirmAllYes, kConfirmAllYesToAll}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    galview::Window& w = Open(ThreeClips());
    CGalleryView* v = w.view;
    SelectAll(v);
    ASSERT_EQ(v->selectedCount, 3);
    // Kept for the cases that delete nothing, where the anchor must not move. A deletion resets it
    // to -1.
    const std::int16_t anchor = v->anchor;
    ScriptedUser user;
    std::vector<std::string> asked;
    for (int button : c.answers) {
      // The button is captured by value because the dialog opens only after this loop has ended.
      // The list of questions is shared by reference so that every dialog adds to it.
      user.OnDialog(kConfirmAllDialogTemplate, [&, button](CDialog& d) {
        asked.push_back(d.GetDlgItemText(kConfirmAllText));
        EXPECT_TRUE(d.GetDlgItem(kConfirmAllYesToAll)->IsWindowEnabled()) << "three clips selected";
        ClickButton(d, button);
      });
    }
    EXPECT_TRUE(Enabled(v, 32789));
    // SendMessage returns only when the handler is done, so all the scripted dialogs have run by
    // the next line.
    v->SendMessage(WM_COMMAND, 32789);
    ASSERT_GE(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Delete Clip: a.bmp ?");
    EXPECT_EQ(Names(w.gallery.root), c.remaining);
    const bool deleted = c.remaining.size() < 3;
    // The count drops to 0 after any deletion, even when clips answered No remain.
    EXPECT_EQ(v->selectedCount, deleted ? 0 : 3);
    EXPECT_EQ(v->anchor, deleted ? -1 : anchor);
    if (c.remaining.size() == 2) {
      // The clips answered No keep their flags.
      EXPECT_EQ(w.gallery.root->firstChild->next->selected, 1);
      EXPECT_EQ(w.gallery.root->firstChild->next->next->selected, 1);
    }
    // Copied first, so that the check after Close does not need the document any more.
    const std::string path = w.doc->galleryPath;
    Close(w);
    // With two clips left this is 194 + 2 * (50535 + 16) = 101296; with none, the 194-byte header
    // alone.
    EXPECT_EQ(ReadFileBytes(path).size(), 194 + c.remaining.size() * (kRecord + 16));
    // Each case builds g.gy again under the same name, so the old window has to be gone before the
    // next round.
    windows.clear();
  }
}

TEST_F(GalleryRemoveCommands, OneSelectedClipAndNoneAndReadOnly) {
  galview::Window& w = Open(ThreeClips());
  CGalleryView* v = w.view;
  EXPECT_FALSE(Enabled(v, 32789)) << "no anchor";
  {
    // The key makes no anchor test of its own.
    ScriptedUser user;
    user.ExpectBox("No Clip Selected.");
    v->SendMessage(WM_KEYDOWN, 46, 0);
  }
  Click(v, OnName(v, 1));
  {
    ScriptedUser user;
    user.OnDialog(kConfirmAllDialogTemplate, [](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(kConfirmAllText), "Delete Clip: b.bmp ?");
      // Yes to All is offered only when more than one clip is selected; the test above sees it
      // enabled for three.
      EXPECT_FALSE(d.GetDlgItem(kConfirmAllYesToAll)->IsWindowEnabled());
      ClickButton(d, kConfirmAllYes);
    });
    v->SendMessage(WM_KEYDOWN, 46, 0);
  }
  EXPECT_EQ(Names(w.gallery.root), (std::vector<std::string>{"a.bmp", "c.bmp"}));
  // The moved record reads its own thumbnail: c's blue now stands in b's old slot.
  const QImage& image = Paint(v);
  EXPECT_EQ(image.pixel(OnPicture(v, 1).x, OnPicture(v, 1).y), galview::Rgb(RGB(0, 0, 255)));

  // A clip is selected first, so that the cleared writable flag is the only reason left for the
  // command to be disabled.
  Click(v, OnName(v, 0));
  w.doc->galleryWritable = 0;
  EXPECT_FALSE(Enabled(v, 32789));
  v->SendMessage(WM_KEYDOWN, 46, 0);  // no question: an unscripted dialog would fail the test
  EXPECT_EQ(Names(w.gallery.root).size(), 2u);
  // Put back so that the fixture closes the window in its usual state.
  w.doc->galleryWritable = 1;
}

// Shared by the tests that make writes fail. Set writes to 0 and choose failAt before installing
// the hook, since the counter is not reset by the hook itself.
int writes = 0;
int failAt = 0;
std::string failSuffix = ".gy";
// Fails the failAt-th write into a file whose name ends in failSuffix.
bool FailNthGalleryWrite(const std::string& path) {
  // Writes to other files succeed and are not counted, so failAt numbers only the writes to files
  // with the suffix.
  if (path.size() < failSuffix.size() || path.compare(path.size() - failSuffix.size(), failSuffix.size(), failSuffix) != 0) {
    return true;
  }
  // Exactly one write fails. With failAt 2, the first passes, the second fails and the third
  // passes again, so whatever the code writes to recover can succeed.
  return ++writes != failAt;
}

TEST_F(GalleryRemoveCommands, AFailedDeletionKeepsTheFileAndMakesTheGalleryReadOnly) {
  const std::string path = ThreeClips();
  const std::string before = ReadFileBytes(path);
  galview::Window& w = Open(path);
  CGalleryView* v = w.view;
  // Removing the first of three clips leaves a hole in slot 0, so the last record has to move
  // before the index is written. Removing the last clip would need no move, and the second write
  // would not be the index.
  Click(v, OnName(v, 0));
  writes = 0;
  failAt = 2;  // the index, after the record move
  filetest::SetWriteHook(&FailNthGalleryWrite);
  {
    ScriptedUser user;
    user.OnDialog(kConfirmAllDialogTemplate, [](CDialog& d) { ClickButton(d, kConfirmAllYes); });
    user.ExpectBox("Unable to Save Gallery or Project");
    v->SendMessage(WM_COMMAND, 32789);
  }
  filetest::SetWriteHook(nullptr);
  // The record move had already reached the file when the index write failed, so equal bytes mean
  // that the move was undone. The journal must then be gone as well.
  EXPECT_TRUE(ReadFileBytes(path) == before);
  EXPECT_FALSE(FileExists(GalleryJournalPath(path)));
  EXPECT_EQ(w.doc->galleryWritable, 0);
  EXPECT_FALSE(Enabled(v, 32789));
}

TEST_F(GalleryRemoveCommands, EditGalleryWritesTheTextsAppliesTheSizeAndRetitles) {
  const std::string path = ThreeClips("name.gy");
  const std::string before = ReadFileBytes(path);
  galview::Window& w = Open(path);
  w.doc->noFileYet = 0;
  CGalleryView* v = w.view;
  EXPECT_TRUE(Enabled(v, 32907));
  struct Case {
    const char* title;
    const char* description;
    int sizeButton;
    const char* docTitle;
  };
  // The second case clears both texts. It shows that the separator leaves the caption with the
  // title, and that the bytes of the longer earlier texts are wiped.
  const Case cases[] = {{"Holiday", "Summer by the sea", 162, "NAME.GY  --  Holiday"}, {"", "", 164, "NAME.GY"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.docTitle);
    ScriptedUser user;
    user.OnDialog(183, [&](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(194), path);
      // The size buttons have consecutive ids from 162, so button 164 means sizeIndex 2. The
      // second case thereby also checks that the dialog opens with the size chosen in the first.
      EXPECT_EQ(d.IsDlgButtonChecked(162 + v->sizeIndex), 1u);
      TypeText(d, 210, c.title);
      TypeText(d, 182, c.description);
      ClickButton(d, c.sizeButton);
      ClickButton(d, IDOK);
    });
    v->SendMessage(WM_COMMAND, 32907);
    EXPECT_EQ(w.doc->GetTitle(), c.docTitle);
    EXPECT_EQ(w.frame->GetWindowText(), std::string("     ") + c.docTitle + "     ");
    EXPECT_EQ(v->sizeIndex, c.sizeButton - 162);
    EXPECT_EQ(TextBlockString(w.gallery.root->firstChild->title), c.title);
    const std::string now = ReadFileBytes(path);
    // The 120 bytes start at file offset 10: 80 for the description, then 40 for the title from
    // offset 90. The rest is zero, so leftovers of a longer text would fail the comparison.
    std::string texts(120, '\0');
    texts.replace(0, std::strlen(c.description), c.description);
    texts.replace(80, std::strlen(c.title), c.title);
    EXPECT_EQ(now.substr(10, 120), texts);
    // The new size is not written at this point; its field at offset 172 lies outside the range
    // that may change.
    EXPECT_TRUE(now.substr(0, 10) + now.substr(130) == before.substr(0, 10) + before.substr(130))
        << "only bytes 10 to 129 change";
  }

  // A failed title write: the size stays, the texts and the file do not change.
  const std::string kept = ReadFileBytes(path);
  writes = 0;
  // The first write of the edit passes and the second fails, so unchanged bytes afterwards cover
  // the first write too.
  failAt = 2;
  filetest::SetWriteHook(&FailNthGalleryWrite);
  {
    ScriptedUser user;
    user.OnDialog(183, [&](CDialog& d) {
      TypeText(d, 210, "Lost");
      ClickButton(d, 162);
      ClickButton(d, IDOK);
    });
    user.ExpectBox("Unable to update gallery title");
    v->SendMessage(WM_COMMAND, 32907);
  }
  filetest::SetWriteHook(nullptr);
  EXPECT_TRUE(ReadFileBytes(path) == kept);
  // The last case left sizeIndex at 2, so 0 shows that the size picked in the dialog applies
  // although the texts were refused.
  EXPECT_EQ(v->sizeIndex, 0);
  EXPECT_EQ(TextBlockString(w.gallery.root->firstChild->title), "");
  Close(w);
  // sizeIndex was 0 just before closing and 2 is expected in the file, so the stored number must
  // not be compared directly with sizeIndex.
  EXPECT_EQ(galfix::Get16(ReadFileBytes(path), 172), 2) << "large kept by the index write at closing";
}

// Split needs the gallery template: the new gallery opens in a window of its own.
class GallerySplit : public GalleryRemoveCommands {
 protected:
  void SetUp() override {
    // The base class goes first, because app and state are used below.
    GalleryRemoveCommands::SetUp();
    InstallFrameworkDocumentHooks();
    InstallGalleryDocumentHooks();
    galleries = new CMultiDocTemplate(3, RuntimeClassOf<CTestDoc>("CTestDoc"), CGalFrame::RuntimeClass(),
                                      CGalleryView::RuntimeClass());
    app->AddDocTemplate(galleries);
    // Split opens its new document through this template.
    state->galleryTemplate = galleries;
  }
  void TearDown() override {
    // Documents close and their pending messages are delivered while the base fixture still
    // stands.
    galleries->CloseAllDocuments(TRUE);
    PumpWaitingMessages();
    GalleryRemoveCommands::TearDown();
  }
  // Gives the template's first document, or null if it has none. Windows made with Open() are not
  // counted: the last test has two of them and still expects null.
  CTestDoc* SplitDocument() {
    for (CDocument* d : galleries->GetDocuments()) return dynamic_cast<CTestDoc*>(d);
    return nullptr;
  }
  CDocTemplate* galleries = nullptr;
};

TEST_F(GallerySplit, AllClipsMoveByteForByteIntoTheNewGallery) {
  galview::ClipSpec b("b.bmp", 201, RGB(0, 255, 0));
  const std::string path = MakeGallery("g.gy", {galview::ClipSpec("a.bmp"), b, galview::ClipSpec("c.bmp")});
  // Slot 2 of the second record carries a long-path block, and its extra text is set.
  std::string bytes = ReadFileBytes(path);
  // The second record starts at 194 + 50535, and its slot 2 lies 775 + 24880 = 25655 bytes further
  // on.
  ASSERT_TRUE(EncodeGalleryLongPath(dir.file("b.bmp"), reinterpret_cast<std::uint8_t*>(&bytes[194 + kRecord + 25655]),
                                    24880));
  // Five bytes replace five, so no later offset shifts. The file must be written back before it is
  // opened below.
  bytes.replace(194 + kRecord + 688, 5, "extra");
  dir.write("g.gy", bytes);
  galview::Window& w = Open(path);
  CGalleryView* v = w.view;
  EXPECT_FALSE(Enabled(v, 33081)) << "nothing selected";
  SelectAll(v);
  EXPECT_TRUE(Enabled(v, 33081));
  ScriptedUser user;
  user.ChooseFile(dir.file("new.gy"));
  v->SendMessage(WM_COMMAND, 33081);
  ASSERT_EQ(user.fileDialogs().size(), 1u);
  EXPECT_EQ(user.fileDialogs()[0].title, "Save As Gallery File");
  EXPECT_EQ(user.fileDialogs()[0].defExt, "gy");
  EXPECT_TRUE(Names(w.gallery.root).empty());
  EXPECT_EQ(v->anchor, -1);
  // Every clip has left, so only the header remains, without records or index.
  EXPECT_EQ(ReadFileBytes(path).size(), 194u);
  CTestDoc* split = SplitDocument();
  ASSERT_NE(split, nullptr);
  EXPECT_FALSE(split->IsModified());
  EXPECT_EQ(Names(split->galleryRoot), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
  // The text is absent from the new node in memory, while the byte comparison below finds it in
  // the copied record.
  EXPECT_EQ(TextBlockString(split->galleryRoot->firstChild->next->next->extraText), "") << "the node starts without";
  EXPECT_EQ(App().currentGalleryView, split->GetViews().at(0));
  const std::string made = ReadFileBytes(dir.file("new.gy"));
  ASSERT_EQ(made.size(), 194 + 3 * (kRecord + 16));
  EXPECT_TRUE(made.compare(194, 3 * kRecord, bytes, 194, 3 * kRecord) == 0) << "records copied whole";
}

TEST_F(GallerySplit, ASaveRetitlesTheFrameAndRedrawsItsButton) {
  const std::string path = ThreeClips("holiday.gy");
  // Opened through the template so that the document gets a real gallery frame, whose caption and
  // button are tested.
  auto* doc = dynamic_cast<CTestDoc*>(galleries->OpenDocumentFile(path.c_str()));
  ASSERT_NE(doc, nullptr);
  auto* frame = dynamic_cast<CGalFrame*>(doc->GetViews().at(0)->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  // Changing the entry's title alone does not touch the frame; the call after it brings the
  // caption up to date, and the pump delivers the repaint.
  SetEntryTitle(doc->galleryRoot->firstChild, "Summer");
  GalleryFiles().updateGalleryCaption(doc);
  PumpWaitingMessages();
  EXPECT_EQ(frame->GetWindowText(), "     HOLIDAY.GY  --  Summer     ");
  EXPECT_EQ(frame->NonClientImage().pixel(frame->buttonX + 9, frame->buttonY + 9), qRgb(0x40, 0x80, 0xC0))
      << "the button over the new caption";
}

TEST_F(GallerySplit, RefusedTargetsAndAFailedSplitChangeNothing) {
  const std::string path = ThreeClips();
  const std::string other = MakeGallery("other.gy", {galview::ClipSpec("d.bmp")});
  const std::string existing = dir.write("old.gy", "the user's file");
  const std::string before = ReadFileBytes(path);
  galview::Window& w = Open(path);
  // Keeps other.gy in use by a second window, which makes it a refused target just like the source
  // itself.
  Open(other, RECT{430, 0, 850, 340});
  CGalleryView* v = w.view;
  Click(v, OnName(v, 1));
  const auto replace = [](const std::string& file) { return file + " already exists.\nDo you want to replace it?"; };
  for (const std::string& target : {path, other}) {
    ScriptedUser user;
    user.ChooseFile(target);
    // The user agrees to replace the file, and the split is refused all the same.
    user.ExpectBox(replace(target), IDYES);
    user.ExpectBox(
        "Unable to output file! Make sure the destination drive/directory is not write protected and has enough space !");
    v->SendMessage(WM_COMMAND, 33081);
  }
  // A failure in the header, in a record or in the index of the new file.
  failSuffix = ".tmp";
  // One clip is selected, so the new file takes three writes: 1 the header, 2 the record, 3 the
  // index. The selection has to survive each failure, since the command is sent again without
  // another click.
  for (int fail : {1, 2, 3}) {
    SCOPED_TRACE(fail);
    writes = 0;
    failAt = fail;
    filetest::SetWriteHook(&FailNthGalleryWrite);
    {
      ScriptedUser user;
      user.ChooseFile(existing);
      user.ExpectBox(replace(existing), IDYES);
      user.ExpectBox("Unable to output file! Make sure the destination drive/directory is not write protected and has enough space !");
      v->SendMessage(WM_COMMAND, 33081);
    }
    filetest::SetWriteHook(nullptr);
  }
  // The suffix is shared with the other tests, which count writes to .gy files.
  failSuffix = ".gy";
  // The output goes to a temporary file first, so the file to be replaced keeps its content
  // whichever write fails.
  EXPECT_EQ(ReadFileBytes(existing), "the user's file");
  EXPECT_TRUE(ReadFileBytes(path) == before);
  EXPECT_EQ(Names(w.gallery.root).size(), 3u);
  EXPECT_EQ(SplitDocument(), nullptr);
  EXPECT_FALSE(FileExists(dir.file("1.tmp")));
}

}  // namespace
