// The Collect dialog on a folder of pictures: sequences detected and confirmed, the list filled by
// Add, Add All and Delete, and OK adding the listed files to the gallery.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <functional>

#include "gallery/collect_dlg.h"
#include "gallery/gallery_frame.h"
#include "gallery/gallery_view.h"
#include "model/gallery_entry.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/special_controls.h"
#include "platform/maker/media_headers.h"
#include "tests/gallery/gallery_media.h"
#include "tests/gallery/gallery_view_fixture.h"
#include "tests/support/scripted_user.h"

namespace {

// Clicks, then drains the message queue, so that whatever the click posted is handled before the
// caller checks the dialog.
void Press(CDialog& d, int id) {
  ClickButton(d, id);
  PumpWaitingMessages();
}

// The switch toggles, so it is pressed only while off; a dialog that opens with it already checked
// would otherwise have it cleared.
void ImageSwitchOn(CDialog& d) {
  if (d.IsDlgButtonChecked(kCollectImageSwitch) != BST_CHECKED) Press(d, kCollectImageSwitch);
}

std::vector<std::string> Listed(CDialog& d) {
  std::vector<std::string> out;
  CListBox* list = d.GetListBox(kCollectList);
  for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetText(i));
  return out;
}

// Returns null for another media type and for a sequence without a header. The type is tested
// before the cast because mediaHeader is untyped, and only type 501 is read as an
// ImageSequenceHeader here.
const ImageSequenceHeader* SequenceOf(const GalleryEntry* clip) {
  return clip->mediaType == 501 && clip->mediaHeader != nullptr
             ? static_cast<const ImageSequenceHeader*>(clip->mediaHeader)
             : nullptr;
}

// A test writes pictures into dir, opens an empty gallery with Gallery() and registers its
// handlers on a ScriptedUser. RunCollect then drives the dialog, and Clips reads back what reached
// the gallery.
class Collect : public galview::ViewTest {
 protected:
  // prefix0007.bmp and on, 12 x 9 (20 x 9 at the odd number).
  void Pictures(const std::string& prefix, int first, int last, int oddNumber = -1) {
    for (int n = first; n <= last; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "%s%04d.bmp", prefix.c_str(), n);
      // A failed ASSERT leaves only Pictures; the calling test goes on. The wider picture breaks a
      // run: with 7 to 12 and oddNumber 10, only 7, 8 and 9 match from the start.
      ASSERT_TRUE(galmedia::WriteBmp(dir.file(name), n == oddNumber ? 20 : 12, 9));
    }
  }
  galview::Window& Gallery() { return Open(MakeGallery("g.gy", {})); }
  // Runs the view's Collect command with the step in the dialog, shown on the test's folder.
  void RunCollect(CGalleryView* v, ScriptedUser& user, std::function<void(CFileDialog&)> step) {
    // The handler is registered first because the command opens the dialog while SendMessage is
    // running.
    user.OnFileDialog([this, step](CFileDialog& d) {
      d.ShowFolder(dir.path());
      step(d);
      // A step may leave the dialog open; it is cancelled here so that the command can return.
      // After OK the dialog has already ended and must keep that result.
      if (!d.IsEnded()) d.CancelDialog();
    });
    v->SendMessage(WM_COMMAND, 33038);
  }
  // The gallery's clips in list order.
  std::vector<GalleryEntry*> Clips(galview::Window& w) {
    std::vector<GalleryEntry*> out;
    // The root's first child is the gallery's own entry and is skipped; the clips follow it as
    // siblings.
    for (GalleryEntry* c = w.gallery.root->firstChild->next; c != nullptr; c = c->next) out.push_back(c);
    return out;
  }
};

TEST_F(Collect, AddOffersTheFilesOfTheSameSizeThatFollow) {
  struct Case {
    int odd;      // a picture of another size at this number (-1: none)
    int offered;  // the count the options dialog shows (0: a single still, no dialog)
  };
  // The run starts at 7. With no odd picture all six files match; an odd 10 leaves 7, 8 and 9, so
  // 3; an odd 8 leaves 7 alone, which is a still.
  for (const Case c : {Case{-1, 6}, Case{10, 3}, Case{8, 0}}) {
    SCOPED_TRACE(c.odd);
    Pictures("img", 7, 12, c.odd);
    galview::Window& w = Gallery();
    ScriptedUser user;
    if (c.offered > 0) {
      user.OnDialog(kImageSequenceOptionsTemplate, [&](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(368), std::to_string(c.offered));
        EXPECT_EQ(d.GetDlgItemText(369), "15");
        EXPECT_EQ(d.GetDlgItemText(367), dir.file("img0007.bmp"));
        EXPECT_EQ(d.GetComboBox(140)->GetLBText(0), "No Field ");
        ClickButton(d, IDOK);
      });
    }
    RunCollect(w.view, user, [&](CFileDialog& d) {
      ImageSwitchOn(d);
      // Only the first file is named, so the offered count has to come from its neighbours in the
      // folder.
      d.SelectFiles({"img0007.bmp"});
      Press(d, kCollectAdd);
      EXPECT_EQ(Listed(d), std::vector<std::string>{dir.file("img0007.bmp")});
      Press(d, IDOK);
      EXPECT_TRUE(d.IsEnded());
    });
    const std::vector<GalleryEntry*> clips = Clips(w);
    ASSERT_EQ(clips.size(), 1u);
    const ImageSequenceHeader* sequence = SequenceOf(clips[0]);
    if (c.offered > 0) {
      ASSERT_NE(sequence, nullptr);
      EXPECT_EQ(sequence->frameCount, c.offered);
      EXPECT_EQ(sequence->fieldMode, 0);
    } else {
      EXPECT_EQ(sequence, nullptr) << "a single still";
    }
    // The window is closed and dropped before the next pass rewrites the pictures and opens g.gy
    // again.
    Close(w);
    windows.clear();
  }
}

TEST_F(Collect, OneFieldPerFileKeepsHalfTheCountAtDoubleHeight) {
  Pictures("img", 7, 12);
  galview::Window& w = Gallery();
  ScriptedUser user;
  user.OnDialog(kImageSequenceOptionsTemplate, [](CDialog& d) {
    d.GetComboBox(140)->Choose(3);
    PumpWaitingMessages();
    ClickButton(d, IDOK);
  });
  RunCollect(w.view, user, [&](CFileDialog& d) {
    ImageSwitchOn(d);
    d.SelectFiles({"img0007.bmp"});
    // No Add is pressed: OK takes the selected file although the list is empty. Six files of
    // height 9 then give 6 / 2 = 3 frames of height 2 x 9 = 18.
    Press(d, IDOK);
  });
  ASSERT_EQ(Clips(w).size(), 1u);
  const ImageSequenceHeader* sequence = SequenceOf(Clips(w)[0]);
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->fieldMode, 3);
  EXPECT_EQ(sequence->frameCount, 3) << "two field files make a frame";
  EXPECT_EQ(Clips(w)[0]->mediaHeight, 18);
}

TEST_F(Collect, AddAllListsASequenceByItsFirstFileAndNamesExactly) {
  Pictures("img", 7, 12);
  ASSERT_TRUE(galmedia::WriteBmp(dir.file("Shot.BMP"), 12, 9));
  dir.write("notes.txt", "not shown");
  galview::Window& w = Gallery();
  ScriptedUser user;
  // Counts the options dialogs: Add All asks about the sequence once, and adding its files a
  // second time must not ask again.
  int asked = 0;
  user.OnDialog(kImageSequenceOptionsTemplate, [&](CDialog& d) {
    ++asked;
    ClickButton(d, IDOK);
  });
  RunCollect(w.view, user, [&](CFileDialog& d) {
    ImageSwitchOn(d);
    d.ShowFilter(2);  // "*.bmp" shows "Shot.BMP" too
    Press(d, kCollectAddAll);
    EXPECT_EQ(Listed(d), (std::vector<std::string>{dir.file("Shot.BMP"), dir.file("img0007.bmp")}));
    EXPECT_FALSE(d.GetDlgItem(kCollectAddAll)->IsWindowEnabled());
    // Adding files of the sequence again leaves them out.
    d.SelectFiles({"img0007.bmp", "img0009.bmp"});
    // img0007 heads the listed sequence and img0009 lies inside it, so neither makes a new line.
    Press(d, kCollectAdd);
    EXPECT_EQ(Listed(d).size(), 2u);
    // OK with no file named takes the list as it stands.
    d.SelectFiles({});
    EXPECT_TRUE(d.ConfirmWithoutName());
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Names(w.gallery.root), (std::vector<std::string>{"Shot.BMP", "img0007.bmp"}));
  std::string path;
  GetEntryPath(Clips(w)[0], &path);
  EXPECT_EQ(path, dir.file("Shot.BMP"));
}

TEST_F(Collect, UseAsDefaultAnswersTheNextSequences) {
  Pictures("aa", 1, 3);
  Pictures("bb", 1, 4);
  galview::Window& w = Gallery();
  ScriptedUser user;
  user.OnDialog(kImageSequenceOptionsTemplate, [](CDialog& d) {
    d.GetComboBox(140)->Choose(1);
    TypeText(d, 369, "20");
    // Pressed after the field choice and the rate are set, since those are the values the next
    // sequence gets. The count is not among them: bb keeps its own 4.
    ClickButton(d, 370);
    PumpWaitingMessages();
    ClickButton(d, IDOK);
  });
  RunCollect(w.view, user, [&](CFileDialog& d) {
    ImageSwitchOn(d);
    d.SelectFiles({"aa0001.bmp", "bb0001.bmp"});
    Press(d, kCollectAdd);  // one question: the second takes the defaults
    Press(d, IDOK);
  });
  ASSERT_EQ(Clips(w).size(), 2u);
  // Field mode 1 leaves one frame per file, so the counts stay 3 and 4, where mode 3 would halve
  // them.
  for (const auto& [clip, count] : {std::pair{Clips(w)[0], 3}, std::pair{Clips(w)[1], 4}}) {
    const ImageSequenceHeader* s = SequenceOf(clip);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, count);
    EXPECT_EQ(s->fieldMode, 1);
    EXPECT_EQ(s->framesPerSecond, 20);
  }
}

TEST_F(Collect, OptionsDialogRefusesCountsAndRatesOutOfRangeAndSpinsWithinLimits) {
  Pictures("img", 7, 12);
  galview::Window& w = Gallery();
  ScriptedUser user;
  const std::string countText = "Number of frames to collect must be between 2 and 6";
  const std::string rateText = "Framerate must be between 1 and 30";
  user.OnDialog(kImageSequenceOptionsTemplate, [&](CDialog& d) {
    struct Entry {
      const char* files;
      const char* rate;
      const std::string* message;
      int focus;
    };
    // Each row has one bad value just past a limit: 1 and 7 around 2 to 6, 0 and 31 around 1 to
    // 30. The focus must land on the field that holds it.
    for (const Entry e : {Entry{"1", "15", &countText, 368}, Entry{"7", "15", &countText, 368},
                          Entry{"6", "0", &rateText, 369}, Entry{"6", "31", &rateText, 369}}) {
      SCOPED_TRACE(std::string(e.files) + " " + e.rate);
      d.SetDlgItemText(368, e.files);
      d.SetDlgItemText(369, e.rate);
      user.ExpectBox(*e.message);
      ClickButton(d, IDOK);
      PumpWaitingMessages();
      EXPECT_FALSE(d.IsEnded());
      EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(e.focus));
    }
    const auto spin = [&d](int spinId, const char* event, int times) {
      for (int i = 0; i < times; ++i) {
        // Sends the spin control's named event straight to the dialog, with the control's id in
        // wParam and its pointer in lParam.
        d.SendMessage(AfxRegisterVBXEvent(event), static_cast<WPARAM>(spinId),
                      reinterpret_cast<LPARAM>(d.GetDlgItem(spinId)));
      }
    };
    d.SetDlgItemText(368, "6");
    d.SetDlgItemText(369, "15");
    // Ten steps down from 6 would pass the lower limit, so the count has to stop at 2.
    spin(102, "SPINDOWN", 10);
    EXPECT_EQ(d.GetDlgItemText(368), "2");
    spin(102, "SPINUP", 10);
    EXPECT_EQ(d.GetDlgItemText(368), "6") << "up to the detected count";
    spin(103, "SPINDOWN", 20);
    EXPECT_EQ(d.GetDlgItemText(369), "1");
    spin(103, "SPINUP", 40);
    EXPECT_EQ(d.GetDlgItemText(369), "32");
    ClickButton(d, IDCANCEL);
  });
  RunCollect(w.view, user, [&](CFileDialog& d) {
    ImageSwitchOn(d);
    d.SelectFiles({"img0007.bmp"});
    Press(d, kCollectAdd);
    EXPECT_TRUE(Listed(d).empty()) << "a cancelled sequence is left out";
  });
  EXPECT_TRUE(Clips(w).empty());
}

TEST_F(Collect, NothingListedOrSelectedSaysSoAndStays) {
  galview::Window& w = Gallery();
  ScriptedUser user;
  RunCollect(w.view, user, [&](CFileDialog& d) {
    EXPECT_FALSE(d.GetDlgItem(kCollectAdd)->IsWindowEnabled());
    EXPECT_FALSE(d.GetDlgItem(kCollectDelete)->IsWindowEnabled());
    user.ExpectBox("No File Selected !");
    Press(d, IDOK);
    EXPECT_FALSE(d.IsEnded());
    user.ExpectBox("No File Selected !");
    // The Delete button is disabled, so its command is sent directly to reach the dialog's own
    // answer to an empty selection.
    d.SendMessage(WM_COMMAND, MakeCommandParam(kCollectDelete, BN_CLICKED), 0);
    EXPECT_FALSE(d.IsEnded());
  });
  EXPECT_EQ(w.view->collectFilter, 1) << "nothing added: nothing kept";
}

TEST_F(Collect, ListLinesShowTheKindOfTheirFile) {
  Pictures("img", 7, 8);
  ASSERT_TRUE(galmedia::WriteBmp(dir.file("still.bmp"), 12, 9));
  // One byte is enough, since the kind shown does not depend on readable movie or sound data.
  dir.write("movie.avi", "x");
  dir.write("sound.wav", "x");
  galview::Window& w = Gallery();
  ScriptedUser user;
  user.OnDialog(kImageSequenceOptionsTemplate, [](CDialog& d) { ClickButton(d, IDOK); });
  RunCollect(w.view, user, [&](CFileDialog& d) {
    ImageSwitchOn(d);
    d.SelectFiles({"still.bmp", "img0007.bmp", "movie.avi", "sound.wav"});
    Press(d, kCollectAdd);
    ASSERT_EQ(Listed(d).size(), 4u);
    auto* list = qobject_cast<QListWidget*>(d.GetListBox(kCollectList)->GetWidget());
    ASSERT_NE(list, nullptr);
    d.ShowWindow(SW_SHOW);  // the script's dialog is never shown otherwise
    // The list is widened so that the paths end before the right edge, where the background is
    // sampled.
    list->resize(700, 200);
    d.GetListBox(kCollectList)->SetSel(3);
    QApplication::processEvents();
    const QImage shot = list->viewport()->grab().toImage();
    const QRgb kinds[] = {qRgb(0, 0, 255), qRgb(255, 255, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)};
    // The background is sampled right of the text.
    for (int i = 0; i < 4; ++i) {
      const int y = list->visualItemRect(list->item(i)).center().y();
      EXPECT_EQ(shot.pixel(list->visualItemRect(list->item(i)).left() + 10, y), kinds[i]) << i;
      EXPECT_EQ(shot.pixel(shot.width() - 4, y), i == 3 ? qRgb(0x40, 0x80, 0x80) : qRgb(255, 255, 255)) << "line background " << i;
    }
    // Deleting the sequence's line forgets the sequence.
    d.GetListBox(kCollectList)->Choose(1);
    PumpWaitingMessages();
    Press(d, kCollectDelete);
    EXPECT_EQ(Listed(d).size(), 3u);
    EXPECT_EQ(static_cast<CCollectFileDlg&>(d).FindSequence(dir.file("img0007.bmp")), nullptr);
  });
}

TEST_F(Collect, TheViewKeepsTheFileTypeAndTheSwitch) {
  ASSERT_TRUE(galmedia::WriteBmp(dir.file("still.bmp"), 12, 9));
  galview::Window& w = Gallery();
  w.doc->noFileYet = 1;
  ScriptedUser user;
  RunCollect(w.view, user, [&](CFileDialog& d) {
    EXPECT_EQ(d.GetShownFilter(), 0);
    ImageSwitchOn(d);
    d.ShowFilter(2);
    d.SelectFiles({"still.bmp"});
    Press(d, IDOK);
  });
  // The view counts filters from 1 and the dialog from 0: ShowFilter(2) is kept as 3 and comes
  // back as 2 at the next opening.
  EXPECT_EQ(w.view->collectFilter, 3);
  EXPECT_EQ(w.view->collectOptions[0], 1);
  EXPECT_TRUE(w.doc->IsModified()) << "an untitled gallery becomes modified";
  RunCollect(w.view, user, [&](CFileDialog& d) {
    EXPECT_EQ(d.GetShownFilter(), 2);
    EXPECT_EQ(d.IsDlgButtonChecked(kCollectImageSwitch), static_cast<UINT>(BST_CHECKED));
  });
  w.doc->galleryWritable = 0;
  CCmdUI ui;
  ui.m_nID = 33038;
  ui.DoUpdate(w.view, TRUE);
  EXPECT_FALSE(ui.m_bEnabled) << "read-only";
  w.doc->galleryWritable = 1;
}

TEST_F(Collect, TheFramesCaptionButtonOpensIt) {
  galview::Window& w = Gallery();
  CGalFrame* f = w.frame;
  // The caption is painted before buttonX and buttonY are read. They are offsets from the window's
  // corner, and 9 further each way lies on the button; press and release use that same point.
  f->SendMessage(WM_NCPAINT);
  PumpWaitingMessages();
  RECT window;
  f->GetWindowRect(&window);
  const POINT inside{window.left + f->buttonX + 9, window.top + f->buttonY + 9};
  ScriptedUser user;
  user.OnFileDialog([](CFileDialog& d) {
    EXPECT_EQ(d.m_templateId, kCollectDialogTemplate);
    EXPECT_TRUE(d.m_flags & OFN_ALLOWMULTISELECT);
    d.CancelDialog();
  });
  f->OnNcLButtonDown(HTCAPTION, inside);
  f->OnNcLButtonUp(HTCAPTION, inside);
  // Runs what the click posted before the dialogs are counted.
  PumpWaitingMessages();
  EXPECT_EQ(user.fileDialogs().size(), 1u);
}

}  // namespace
