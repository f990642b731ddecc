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
    EXPECT_EQ(dc->GetPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x00303132u);
    EXPECT_EQ(dc->GetPixel(r.left + 1, r.top + 1), 0x00303132u);
    frame->ReleaseDC(dc);
    d.SelectFile(text);
    EXPECT_EQ(d.GetDlgItemText(kGalleryPreviewTitle), "");
    dc = frame->GetDC();
    EXPECT_NE(dc->GetPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x00303132u);
    frame->ReleaseDC(dc);
    d.CancelDialog();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace
