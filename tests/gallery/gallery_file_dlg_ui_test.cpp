/*
 * Drives the file dialog with its preview through a scripted user, for galleries and for macros. A
 * handler is registered first and runs while the modal call is active, so it selects files, looks
 * at the controls and closes the dialog from inside. The macro tests reach the same dialog through
 * the hook that InstallGalleryMacroFileDialog sets up, and check the choice it returns.
 */
#include "gallery/gallery_file_dlg.h"

#include <gtest/gtest.h>

#include "platform/gdi/dc.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(GalleryFileDlg, PreviewFollowsTheSelection) {
  TempDir dir;
  galfix::Gallery g;
  g.title = "Two clips";
  for (const char* name : {"a", "b"}) {
    galfix::Clip c;
    c.folder = "/x/";
    c.name = name;
    c.extension = "bmp";
    // A thumbnail of one pixel gives the whole picture one colour, so any point inside the frame
    // can be compared.
    c.thumbWidth = 1;
    c.thumbHeight = 1;
    c.pixelSeed = 0x30;  // one pixel: blue 0x30, green 0x31, red 0x32
    g.clips.push_back(c);
  }
  const std::string two = dir.write("two.gy", galfix::CurrentFile(g));
  const std::string text = dir.write("notes.txt", "hello");

  ScriptedUser user;
  CGalleryFileDlg dlg(TRUE);
  EXPECT_EQ(dlg.m_templateId, kGalleryFileDialogTemplate);
  EXPECT_EQ(dlg.GetFilters(), (std::vector<FileFilter>{{"Gallery Files (.GY)", "*.gy"}}));
  user.OnFileDialog([&](CFileDialog& d) {
    CWnd* frame = d.GetDlgItem(kGalleryPreviewFrame);
    ASSERT_NE(frame, nullptr);
    d.SelectFile(two);
    EXPECT_EQ(d.GetDlgItemText(kGalleryPreviewTitle), "Two clips");
    CDC* dc = frame->GetDC();
    RECT r;
    frame->GetClientRect(&r);
    // GetPixel returns blue in the high byte and red in the low one: 0x30, 0x31, 0x32.
    EXPECT_EQ(dc->GetPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x00303132u);
    // A second point near the corner shows that the picture is stretched over the frame, not drawn
    // at its own size.
    EXPECT_EQ(dc->GetPixel(r.left + 1, r.top + 1), 0x00303132u);
    frame->ReleaseDC(dc);
    d.SelectFile(text);
    // A file that is no gallery must clear the preview, or the last title and picture would seem
    // to belong to it.
    EXPECT_EQ(d.GetDlgItemText(kGalleryPreviewTitle), "");
    dc = frame->GetDC();
    EXPECT_NE(dc->GetPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x00303132u);
    frame->ReleaseDC(dc);
    d.CancelDialog();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace

#include "model/effect_records.h"
#include "render/apply_effects_dialog.h"
#include "render/effect_macro.h"

namespace {

TEST(GalleryFileDlg, MacroCommandsShowAndTakeTitles) {
  TempDir dir;
  // A macro header made by hand: the letters N and F, the total length 110 at offset 6 and the
  // title at offset 10. The zeros around it end the title.
  std::string macro(110, '\0');
  macro[0] = 'N';
  macro[1] = 'F';
  macro[6] = 110;
  macro.replace(10, 9, "Sepia mix");
  const std::string path = dir.write("mix.flt", macro);
  InstallGalleryMacroFileDialog();
  // Setting a null hook returns the installed one and also removes it, so it does not stay behind
  // for other tests.
  const MacroFileDialogHook hook = SetMacroFileDialogHook(nullptr);
  ASSERT_TRUE(hook);
  ScriptedUser user;
  {
    user.OnFileDialog([&](CFileDialog& d) {
      EXPECT_EQ(d.m_title, "Load Macro");
      // A macro has no thumbnail, so the picture frame is hidden and only the title is shown.
      EXPECT_TRUE(d.GetDlgItem(kGalleryPreviewFrame)->IsWindowVisible() == FALSE);
      d.SelectFile(path);
      EXPECT_EQ(d.GetDlgItemText(kGalleryPreviewTitle), "Sepia mix");
      d.ConfirmPath(path);
    });
    MacroFileRequest open;
    open.title = "Load Macro";
    open.filter = "Macro Files (.FLT)|*.flt||";
    open.defaultExtension = "flt";
    const MacroFileChoice choice = hook(open, nullptr);
    EXPECT_TRUE(choice.confirmed);
    EXPECT_EQ(choice.path, path);
  }
  {
    const std::string target = dir.file("new.flt");
    user.OnFileDialog([&](CFileDialog& d) {
      // 90 characters go in and 80 come back: the title is cut, and saving is not refused.
      d.SetDlgItemText(kGalleryPreviewTitle, std::string(90, 't'));
      d.ConfirmPath(target);
    });
    MacroFileRequest save;
    save.open = false;
    save.mode = 2;
    save.title = "Save Macro";
    save.filter = "Macro Files (.FLT)|*.flt||";
    save.defaultExtension = "flt";
    const MacroFileChoice choice = hook(save, nullptr);
    EXPECT_TRUE(choice.confirmed);
    EXPECT_EQ(choice.path, target);
    EXPECT_EQ(choice.macroTitle, std::string(80, 't'));
  }
}

// A macro saved by the effects dialog shows its title when the gallery's dialog opens it.
TEST(GalleryFileDlg, ASavedMacroShowsItsTitle) {
  TempDir dir;
  const std::string path = dir.file("warm.flt");
  FilterNode node;
  node.id = 1207;
  node.paramList = new FilterParam;
  ASSERT_TRUE(SaveEffectMacroFile(path, "Warm look", &node));
  // The node is on the stack, so only what it points to is freed.
  FreeFilterNodeContents(&node);
  std::string title;
  // Reading the title directly first separates a fault in the file from one in the dialog.
  ASSERT_EQ(ReadMacroTitle(path, &title), 1);
  EXPECT_EQ(title, "Warm look");
  InstallGalleryMacroFileDialog();
  const MacroFileDialogHook hook = SetMacroFileDialogHook(nullptr);
  ASSERT_TRUE(hook);
  ScriptedUser user;
  user.OnFileDialog([&](CFileDialog& d) {
    d.SelectFile(path);
    EXPECT_EQ(d.GetDlgItemText(kGalleryPreviewTitle), "Warm look");
    d.ConfirmPath(path);
  });
  MacroFileRequest open;
  open.filter = "Macro Files (.FLT)|*.flt||";
  open.defaultExtension = "flt";
  EXPECT_TRUE(hook(open, nullptr).confirmed);
}

}  // namespace
