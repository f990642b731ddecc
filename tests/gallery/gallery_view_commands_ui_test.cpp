// The gallery window's commands: display modes, thumbnail sizes, sorts, and their enabling.
#include <gtest/gtest.h>

#include "gallery/gallery_view.h"
#include "model/gallery_entry.h"
#include "tests/gallery/gallery_view_fixture.h"
#include "tests/support/scripted_user.h"
#include "model/text_block.h"
#include "platform/win/files.h"

namespace {

// Sends the gallery window its menu commands by number and checks the view, the gallery tree and
// the reopened file. Enabling and check marks are asked for separately, through a command-UI
// update that returns both as one value. The tests open generated galleries with the shared
// fixture, and scripted users and messages answer the dialogs that run inside a command. In the
// tree the root's first child is the gallery's own entry and the clips follow it through next, so
// firstChild->next is clip 0.
struct State {
  bool enabled;
  int check;
};

// Routes the id through the view's update handlers. TRUE asks, as in MFC, that a command without a
// handler be disabled, so a false result can also mean that nothing handles the id.
State Update(CGalleryView* v, UINT id) {
  CCmdUI ui;
  ui.m_nID = id;
  ui.DoUpdate(v, TRUE);
  return State{ui.m_bEnabled != 0, ui.m_nCheck};
}

class GalleryCommands : public galview::ViewTest {};

TEST_F(GalleryCommands, ModesAndSizesWithTheirEnabling) {
  galview::Window& w = Open(MakeGallery("g.gy", {galview::ClipSpec("a.bmp"), galview::ClipSpec("b.bmp")}));
  CGalleryView* v = w.view;
  struct Mode {
    UINT id;
    std::int16_t mode;
    int cellWidth;
  };
  // Each step picks a mode other than the one before it, so the change is visible; the command of
  // the current mode is then checked and disabled. Detail Text uses cells 850 wide, while the
  // other modes take the thumbnail edge, here still 75.
  for (const Mode m : {Mode{32801, 0, 850}, Mode{32809, 3, 75}, Mode{32808, 2, 75}, Mode{32800, 1, 75}}) {
    v->SendMessage(WM_COMMAND, m.id);
    EXPECT_EQ(v->displayMode, m.mode);
    EXPECT_EQ(v->cellWidth, m.cellWidth);
    const State s = Update(v, m.id);
    EXPECT_FALSE(s.enabled) << m.id;
    EXPECT_EQ(s.check, 1) << m.id;
  }

  struct Size {
    UINT id;
    int index, edge, sizeClass;
  };
  // The view's index and the class stored in the gallery number the sizes differently: edges 100,
  // 75 and 50 are indexes 0, 1 and 2 but classes 2, 0 and 1.
  for (const Size s : {Size{32929, 0, 100, 2}, Size{32931, 2, 50, 1}, Size{32930, 1, 75, 0}}) {
    v->SendMessage(WM_COMMAND, s.id);
    EXPECT_EQ(v->sizeIndex, s.index);
    EXPECT_EQ(v->cellWidth, s.edge);
    EXPECT_EQ(w.gallery.root->firstChild->thumbnailSizeClass, s.sizeClass) << "the gallery keeps the size";
    EXPECT_FALSE(Update(v, s.id).enabled);
    EXPECT_EQ(Update(v, s.id).check, 1);
  }

  // F2 and F3 go by the size index alone, also in Detail Text where the menu sizes are disabled.
  v->SendMessage(WM_COMMAND, 32801);
  // The loop ended at index 1, so the size 100 command is not the current one; it is the mode that
  // disables it.
  EXPECT_FALSE(Update(v, 32929).enabled);
  // 32923 steps towards the larger size, from index 1 to 0, and is disabled there. 32924 steps the
  // other way, and two of them reach index 2, the other end.
  v->SendMessage(WM_COMMAND, 32923);
  EXPECT_EQ(v->sizeIndex, 0);
  EXPECT_FALSE(Update(v, 32923).enabled);
  EXPECT_TRUE(Update(v, 32924).enabled);
  v->SendMessage(WM_COMMAND, 32924);
  v->SendMessage(WM_COMMAND, 32924);
  EXPECT_EQ(v->sizeIndex, 2);
  EXPECT_FALSE(Update(v, 32924).enabled);
  v->SendMessage(WM_COMMAND, 32800);
  EXPECT_EQ(v->cellWidth, 50) << "the cells take the size when the mode changes";
}

TEST_F(GalleryCommands, SortsKeepTheAnchorIndexAndAreOffForReadOnlyGalleries) {
  galview::Window& w = Open(MakeGallery("g.gy", {galview::ClipSpec("c.bmp"), galview::ClipSpec("a.bmp"),
                                                 galview::ClipSpec("b.bmp")}));
  CGalleryView* v = w.view;
  Click(v, OnName(v, 0));
  ASSERT_EQ(v->anchor, 0);
  EXPECT_TRUE(Update(v, 32814).enabled);
  v->SendMessage(WM_COMMAND, 32814);
  EXPECT_EQ(Names(w.gallery.root), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
  EXPECT_EQ(v->anchor, 0) << "the anchor keeps its index";
  // The third clip after the gallery entry is now c.bmp, which was clicked at index 0. After the
  // sort the anchor therefore points at a.bmp while the selected flag sits on c.bmp.
  EXPECT_EQ(w.gallery.root->firstChild->next->next->next->selected, 1) << "the flag travelled with its clip";
  w.doc->galleryWritable = 0;
  for (UINT id : {32814u, 32815u, 32816u, 32817u}) EXPECT_FALSE(Update(v, id).enabled) << id;
  w.doc->galleryWritable = 1;
  Close(w);
  // The closed window's document can still be read, because the fixture keeps the Window object
  // until teardown.
  galview::Window& again = Open(w.doc->galleryPath);
  EXPECT_EQ(Names(again.gallery.root), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}))
      << "the next index write keeps the order";
}

TEST_F(GalleryCommands, InformationDialogsShowTheClipAndTheGallery) {
  galview::ClipSpec a("a.bmp");
  a.description = "Sunset over the bay";
  galview::Window& w = Open(MakeGallery("g.gy", {a, galview::ClipSpec("b.bmp")}));
  CGalleryView* v = w.view;
  EXPECT_FALSE(Update(v, 32802).enabled) << "no anchor yet";
  Click(v, OnName(v, 0));
  EXPECT_TRUE(Update(v, 32802).enabled);
  ScriptedUser user;
  int shown = 0;
  // The handlers are registered before the commands are sent, because each dialog runs and ends
  // inside SendMessage.
  user.OnDialog(136, [&](CDialog& d) {
    ++shown;
    EXPECT_EQ(d.GetWindowText(), "Clip Information");
    EXPECT_EQ(d.GetDlgItemText(148), "BMP File");
    EXPECT_EQ(d.GetDlgItemText(202), "Image:");
    EXPECT_EQ(d.GetDlgItemText(149), "0x0 0bits");
    EXPECT_EQ(d.GetDlgItemText(155), "Sunset over the bay");
    d.EndDialog(IDOK);
  });
  user.OnDialog(137, [&](CDialog& d) {
    ++shown;
    EXPECT_EQ(d.GetDlgItemText(152), w.doc->galleryPath);
    EXPECT_EQ(d.GetDlgItemText(157), "2");
    EXPECT_EQ(d.GetDlgItemText(158), "Medium(75 x 75)");
    d.EndDialog(IDOK);
  });
  v->SendMessage(WM_COMMAND, 32802);
  v->SendMessage(WM_COMMAND, 32803);
  EXPECT_EQ(shown, 2);
  Click(v, OnName(v, 1), Qt::ControlModifier);
  EXPECT_FALSE(Update(v, 32802).enabled) << "two counted clips";
}

TEST_F(GalleryCommands, EnablingOfTheClipAndGalleryCommands) {
  galview::Window& w = Open(MakeGallery("g.gy", {galview::ClipSpec("a.bmp"), galview::ClipSpec("b.bmp")}));
  CGalleryView* v = w.view;
  GalleryEntry* first = w.gallery.root->firstChild->next;
  struct Row {
    bool writable;
    std::int16_t anchor, count;
    bool flag;  // the first clip's selected flag
    // Edit Clip, Clip Information, Delete, Collect, Edit Gallery, Split
    bool editClip, clipInfo, remove, collect, editGallery, split;
  };
  // Clip Information ignores the writable flag but needs an anchor and a count of one. Delete
  // needs a writable gallery and an anchor, Collect and Edit Gallery just a writable one. The
  // fourth row has an anchor but no clip flagged: Edit Clip and Split are off there, although Clip
  // Information and Delete stay on.
  const Row rows[] = {
      {true, -1, 0, false, false, false, false, true, true, false},
      {true, 0, 1, true, true, true, true, true, true, true},
      {true, 0, 2, true, false, false, true, true, true, true},
      {true, 1, 1, false, true, true, true, true, true, false},
      {false, 0, 1, true, false, true, false, false, false, false},
      {false, -1, 0, false, false, false, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.writable << " " << r.anchor << " " << r.count << " " << r.flag);
    // The state is written directly, which allows combinations such as a count of 2 with a single
    // flagged clip.
    w.doc->galleryWritable = r.writable ? 1 : 0;
    v->anchor = r.anchor;
    v->selectedCount = r.count;
    first->selected = r.flag ? 1 : 0;
    EXPECT_EQ(Update(v, 32783).enabled, r.editClip);
    EXPECT_EQ(Update(v, 32802).enabled, r.clipInfo);
    EXPECT_EQ(Update(v, 32789).enabled, r.remove);
    EXPECT_EQ(Update(v, 33038).enabled, r.collect);
    EXPECT_EQ(Update(v, 32907).enabled, r.editGallery);
    EXPECT_EQ(Update(v, 33081).enabled, r.split);
    EXPECT_TRUE(Update(v, 32803).enabled) << "Gallery Information";
  }
  w.doc->galleryWritable = 1;
  first->selected = 0;
  v->anchor = -1;
  v->selectedCount = 0;
}

// Kept outside the test because the hook is a plain function pointer and cannot capture; it is
// reset before each use.
int writes = 0;
// Fails exactly the second write to a .gy path. Other files pass uncounted, and so do later
// gallery writes, which leaves the rollback able to write the old texts back. The length test
// comes first because size() - 3 would wrap around on a shorter path.
bool FailSecondGalleryWrite(const std::string& path) {
  if (path.size() < 3 || path.compare(path.size() - 3, 3, ".gy") != 0) return true;
  return ++writes != 2;
}

TEST_F(GalleryCommands, EditClipWritesBothTextsOrNeither) {
  const std::string path = MakeGallery("g.gy", {galview::ClipSpec("a.bmp"), galview::ClipSpec("b.bmp")});
  {
    galview::Window& w = Open(path);
    CGalleryView* v = w.view;
    EXPECT_FALSE(Update(v, 32783).enabled);
    Click(v, OnName(v, 1));
    EXPECT_TRUE(Update(v, 32783).enabled);
    ScriptedUser user;
    user.OnDialog(118, [&](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(209), "b.bmp");
      d.SetDlgItemText(207, "Harbour");
      d.SetDlgItemText(125, "Boats at dawn");
      ClickButton(d, IDOK);
    });
    v->SendMessage(WM_COMMAND, 32783);
    GalleryEntry* b = w.gallery.root->firstChild->next->next;
    EXPECT_EQ(TextBlockString(b->title), "Harbour");
    EXPECT_EQ(TextBlockString(b->description), "Boats at dawn");

    // A failed title write plays the file back: the message, and the old texts everywhere.
    writes = 0;
    // Installed after the successful edit, so the count starts with the writes of the failing one.
    filetest::SetWriteHook(&FailSecondGalleryWrite);
    ScriptedMessages boxes;
    boxes.Expect("Unable to update clip title");
    user.OnDialog(118, [&](CDialog& d) {
      d.SetDlgItemText(207, "Lost");
      d.SetDlgItemText(125, "Lost too");
      ClickButton(d, IDOK);
    });
    v->SendMessage(WM_COMMAND, 32783);
    // Cleared as soon as the command returns, so that the write at closing and the other tests run
    // without it.
    filetest::SetWriteHook(nullptr);
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(TextBlockString(b->title), "Harbour");
    EXPECT_EQ(TextBlockString(b->description), "Boats at dawn");
    w.doc->galleryWritable = 0;
    EXPECT_FALSE(Update(v, 32783).enabled) << "read-only";
    w.doc->galleryWritable = 1;
    Close(w);
  }
  // Reading the file anew shows that the rollback restored the texts on disk and not just in the
  // tree.
  galview::Window& again = Open(path);
  GalleryEntry* b = again.gallery.root->firstChild->next->next;
  EXPECT_EQ(TextBlockString(b->title), "Harbour");
  EXPECT_EQ(TextBlockString(b->description), "Boats at dawn");
}

}  // namespace
