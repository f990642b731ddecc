// The slide show on the test clock and an 800 x 600 screen: the options dialog, stills with
// their drawn size, the clips shown, replay, image sequences, animations, sound and movies
// through the media devices, and the key that ends a show.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gallery/slide_show.h"
#include "gallery/gallery_view.h"
#include "platform/framework/color_dialog.h"
#include "platform/framework/cursors.h"
#include "platform/framework/special_controls.h"
#include "platform/maker/media_headers.h"
#include "platform/vfw/mci/mci.h"
#include "platform/win/clocks.h"
#include "tests/gallery/gallery_media.h"
#include "tests/gallery/gallery_view_fixture.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/scripted_user.h"

namespace {

constexpr UINT kSlideShowCommand = 33046;
constexpr COLORREF kBackground = RGB(128, 128, 255);

// A BMP of one colour.
void SolidBmp(const std::string& path, int w, int h, COLORREF c) {
  // The gradient supplies a valid header and buffer, and then every pixel is overwritten. Pixels
  // start after the 40-byte header, in blue, green, red order, and rows are padded to four bytes:
  // 10 pixels take 30 bytes and a stride of 32.
  std::vector<std::uint8_t> dib = galmedia::Gradient(w, h);
  const int stride = (w * 3 + 3) & ~3;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &dib[40 + static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(x)];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  }
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  // A failed assertion leaves this helper alone. The calling test is marked as failed but runs on
  // without the picture.
  ASSERT_GE(image, 0);
  ASSERT_GE(ImgSave(image, path, kImgSaveBmpPlain), 0);
  ImgFree(image);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed by the end of this statement and
  // can be opened as soon as the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A clip whose media file the test writes itself.
galview::ClipSpec Media(const std::string& name, std::int16_t type) {
  galview::ClipSpec spec(name, type);
  spec.present = false;
  return spec;
}

int CursorCount() {
  // ShowCursor returns the counter after its change, so going up and then down gives the present
  // count and leaves it as it was. A count below zero means that the cursor is hidden.
  ShowCursor(TRUE);
  return ShowCursor(FALSE);
}

std::vector<std::uint8_t> SequenceHeader(WORD fieldMode, WORD frames) {
  ImageSequenceHeader h;
  h.fieldMode = fieldMode;
  h.frameCount = frames;
  h.framesPerSecond = 10;
  // The header is handed over as its raw bytes, in the struct's own memory layout.
  const auto* b = reinterpret_cast<const std::uint8_t*>(&h);
  return std::vector<std::uint8_t>(b, b + sizeof h);
}

struct Options {
  int interval = 1;
  // This is a position in the dialog's list and not the transition code that the view stores; item
  // 2 has code 3.
  int transitionItem = 2;  // Left Wipe
  bool selectedOnly = false;
  bool replay = false;
};

class SlideShow : public galview::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    oldMetrics_ = GetDisplayMetrics();
    // The screen size has to be set before a test opens a gallery, because the full-screen window
    // is made with the view and takes its width and height then.
    SetDisplayMetrics(DisplayMetrics{800, 600, 96, 96});
    // From here on time moves when a test advances it, so timers can be checked to the
    // millisecond.
    clocktest::UseManualClock(true);
    mcitest::UseSilentOutput(true);
    cursorBefore_ = CursorCount();
  }
  void TearDown() override {
    // The base class goes first so that its windows are closed before devices and cursor are
    // counted. The clock, the sound output and the screen size are put back after those checks.
    ViewTest::TearDown();
    EXPECT_EQ(mcitest::OpenDevices(), 0) << "every device is closed with its window";
    EXPECT_EQ(CursorCount(), cursorBefore_) << "the cursor shows again";
    mcitest::UseSilentOutput(false);
    clocktest::UseManualClock(false);
    SetDisplayMetrics(oldMetrics_);
  }

  // The command with the options dialog answered: OK with the options.
  void Start(CGalleryView* v, const Options& o) {
    // The answers must be in place before the command is sent, since the dialog is opened and
    // answered within SendMessage.
    ScriptedUser user;
    user.OnDialog(kSlideShowDialog, [o](CDialog& d) {
      d.SetDlgItemInt(kSlidePlayInterval, static_cast<UINT>(o.interval), TRUE);
      d.GetComboBox(kSlideTransition)->SetCurSel(o.transitionItem);
      ClickButton(d, o.selectedOnly ? kSlideSelectedClips : kSlideAllClips);
      // The view remembers its settings from one show to the next, so the box is clicked just when
      // its state differs from the one wanted.
      if ((d.IsDlgButtonChecked(kSlideReplay) != 0) != o.replay) ClickButton(d, kSlideReplay);
      ClickButton(d, IDOK);
    });
    v->SendMessage(WM_COMMAND, kSlideShowCommand);
    // A step of zero handles the waiting messages without moving the clock, so the first clip is
    // up when the function returns.
    Step(0);
  }
  static void Step(DWORD ms) {
    // Advancing the clock doesn't run a timer's handler by itself; the pumping that follows
    // delivers the messages.
    clocktest::Advance(ms);
    PumpWaitingMessages();
    PumpWaitingMessages();
  }
  static CFullPlay* Screen(CGalleryView* v) { return v->fullPlay.get(); }
  static QRgb At(CGalleryView* v, int x, int y) {
    // Pending painting is done before the pixel is read. Otherwise the image could still show the
    // clip before.
    Screen(v)->UpdateWindow();
    return Screen(v)->BackingImage()->pixel(x, y);
  }
  static bool Showing(CGalleryView* v) { return Screen(v)->IsWindowVisible() != FALSE; }

  std::string Path(const std::string& name) const { return dir.file(name); }

  DisplayMetrics oldMetrics_;
  int cursorBefore_ = 0;
};

TEST_F(SlideShow, OptionsDialogKeepsItsSettingsInTheView) {
  SolidBmp(Path("a.bmp"), 10, 10, RGB(255, 0, 0));
  galview::Window& w = Open(MakeGallery("g.gy", {Media("a.bmp", 201)}));
  CGalleryView* v = w.view;
  ASSERT_NE(Screen(v), nullptr);
  EXPECT_FALSE(Showing(v)) << "made hidden with the view";
  EXPECT_EQ(Screen(v)->screenWidth, 800);
  EXPECT_EQ(Screen(v)->screenHeight, 600);

  struct Item {
    int item, code;
    const char* text;
  };
  // Each row pairs a list position with the stored code. After item 0 the codes are the odd
  // numbers 1, 3, 5 and 7, so position and code differ from item 2 on.
  for (const Item it : {Item{0, 0, "Random"}, Item{1, 1, "Top Wipe"}, Item{2, 3, "Left Wipe"}, Item{3, 5, "Blinds"},
                        Item{4, 7, "Center"}}) {
    v->slideTransition = static_cast<std::int16_t>(it.code);
    ScriptedUser user;
    user.OnDialog(kSlideShowDialog, [&](CDialog& d) {
      CComboBox* combo = d.GetComboBox(kSlideTransition);
      EXPECT_EQ(combo->GetCount(), 5);
      EXPECT_EQ(combo->GetCurSel(), it.item) << it.code;
      EXPECT_EQ(combo->GetLBText(it.item), it.text);
      // The mirrored item is chosen, so both directions are tested: code 7 must open on item 4,
      // and OK must then store the code of item 0. Item 2 mirrors onto itself.
      combo->SetCurSel(4 - it.item);
      ClickButton(d, IDOK);
    });
    v->SendMessage(WM_COMMAND, kSlideShowCommand);
    EXPECT_EQ(v->slideTransition, SlideTransitionOfItem(4 - it.item));
    // OK has started a show, and a key ends it so that the next pass opens the dialog with no show
    // running.
    PressKey(*Screen(v), 'A');
    PumpWaitingMessages();
  }

  // The spin stops at 1 and at 30; OK takes what is typed into 1 to 30 seconds.
  struct Typed {
    const char* text;
    int spinUps, spinDowns;
    int seconds;
  };
  const UINT up = AfxRegisterVBXEvent("SPINUP"), down = AfxRegisterVBXEvent("SPINDOWN");
  // From 2, three steps down stop at 1; from 29, three steps up stop at 30. Without the spin, a
  // typed 0 becomes 1 and 99 becomes 30.
  for (const Typed t : {Typed{"2", 0, 3, 1}, Typed{"29", 3, 0, 30}, Typed{"0", 0, 0, 1}, Typed{"99", 0, 0, 30},
                        Typed{"7", 1, 0, 8}}) {
    ScriptedUser user;
    user.OnDialog(kSlideShowDialog, [&](CDialog& d) {
      TypeText(d, kSlidePlayInterval, t.text);
      for (int i = 0; i < t.spinUps; ++i) d.SendMessage(up, kSlideIntervalSpin, 0);
      for (int i = 0; i < t.spinDowns; ++i) d.SendMessage(down, kSlideIntervalSpin, 0);
      ClickButton(d, IDOK);
    });
    v->SendMessage(WM_COMMAND, kSlideShowCommand);
    EXPECT_EQ(v->slideInterval, t.seconds) << t.text;
    // The view keeps seconds and the full-screen window milliseconds, so 8 becomes 8000.
    EXPECT_EQ(Screen(v)->interval, static_cast<DWORD>(t.seconds) * 1000) << t.text;
    PressKey(*Screen(v), 'A');
    PumpWaitingMessages();
  }

  // The colour dialog opens fully at the current colour; Cancel in the options keeps everything.
  {
    ScriptedUser user;
    user.ChooseColor(RGB(10, 200, 30));
    COLORREF chosen = 0;
    QRgb swatch = 0;
    user.OnDialog(kSlideShowDialog, [&](CDialog& d) { ClickButton(d, kSlideColorButton); });
    // The colour button is clicked in the first step and the outcome read in this later one, when
    // the dialog already holds the chosen colour.
    user.WhenIdle(kSlideShowDialog, [&](CDialog& d) {
      chosen = static_cast<CSlideShowDlg&>(d).color;
      d.UpdateWindow();
      RECT r;
      d.GetDlgItem(kSlideColorSwatch)->GetWindowRect(&r);
      // GetWindowRect gives screen coordinates, while the dialog's image is addressed from its
      // client corner.
      d.ScreenToClient(&r);
      swatch = d.BackingImage()->pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      ClickButton(d, kSlideSelectedClips);
      ClickButton(d, kSlideReplay);
      ClickButton(d, IDCANCEL);
    });
    v->SendMessage(WM_COMMAND, kSlideShowCommand);
    ASSERT_EQ(user.colorDialogs().size(), 1u);
    EXPECT_EQ(user.colorDialogs()[0].initial, kBackground);
    EXPECT_NE(user.colorDialogs()[0].flags & CC_FULLOPEN, 0u);
    EXPECT_EQ(chosen, RGB(10, 200, 30));
    EXPECT_EQ(swatch, qRgb(10, 200, 30));
    // The dialog had a new colour, selected clips and a flipped replay box when it was cancelled,
    // so these values show that nothing reached the view.
    EXPECT_EQ(v->slideBackground, kBackground);
    EXPECT_EQ(v->slideAllClips, 1);
    EXPECT_EQ(v->slideReplay, 1);
    EXPECT_FALSE(Showing(v));
  }
}

TEST_F(SlideShow, StillsChangeAtEachIntervalAtTheirDrawnSize) {
  SolidBmp(Path("wide.bmp"), 1600, 400, RGB(255, 0, 0));
  SolidBmp(Path("small.bmp"), 300, 200, RGB(0, 255, 0));
  SolidBmp(Path("third.bmp"), 20, 20, RGB(0, 0, 255));
  galview::Window& w = Open(MakeGallery(
      "g.gy", {Media("wide.bmp", 201), Media("small.bmp", 201), Media("third.bmp", 201)}));
  CGalleryView* v = w.view;
  Start(v, Options{});
  ASSERT_TRUE(Showing(v));
  EXPECT_LT(CursorCount(), 0) << "the cursor is hidden";
  // 1600 x 400 is squeezed to the screen's width: 800 x 400 in the middle.
  EXPECT_EQ(At(v, 400, 300), qRgb(255, 0, 0));
  // The height is not scaled with the width. 400 rows centred on 600 run from 100 to 499, so rows
  // 99 and 500 show the background.
  EXPECT_EQ(At(v, 0, 100), qRgb(255, 0, 0));
  EXPECT_EQ(At(v, 400, 99), galview::Rgb(kBackground));
  EXPECT_EQ(At(v, 400, 500), galview::Rgb(kBackground));
  // One millisecond short of the interval nothing may change; the next one completes 1000 and
  // brings the second picture.
  Step(999);
  EXPECT_EQ(At(v, 400, 300), qRgb(255, 0, 0));
  Step(1);
  // 300 x 200 at its own size, centred.
  EXPECT_EQ(At(v, 250, 200), qRgb(0, 255, 0));
  // The picture covers 250 to 549 across and 200 to 399 down, so the points lie on its corners and
  // just outside its edges.
  EXPECT_EQ(At(v, 549, 399), qRgb(0, 255, 0));
  EXPECT_EQ(At(v, 249, 300), galview::Rgb(kBackground));
  EXPECT_EQ(At(v, 550, 300), galview::Rgb(kBackground));
  EXPECT_EQ(At(v, 400, 400), galview::Rgb(kBackground));
  Step(1000);
  EXPECT_EQ(At(v, 400, 300), qRgb(0, 0, 255));
  // This was the corner of the picture before. The new one covers 20 x 20 pixels in the middle, so
  // the old one must have been erased.
  EXPECT_EQ(At(v, 250, 200), galview::Rgb(kBackground));
  Step(1000);
  EXPECT_FALSE(Showing(v)) << "without replay the window closes after the last clip";
  EXPECT_GE(CursorCount(), 0);
}

TEST_F(SlideShow, ClipsShownAndReplay) {
  SolidBmp(Path("a.bmp"), 50, 50, RGB(255, 0, 0));
  SolidBmp(Path("b.bmp"), 50, 50, RGB(0, 255, 0));
  galview::Window& w = Open(MakeGallery("g.gy", {Media("a.bmp", 201), Media("b.bmp", 201)}));
  CGalleryView* v = w.view;
  const int cursor = CursorCount();

  // The fields are interval, transition item, selected clips and replay, in that order. With
  // nothing to show, the cursor count must stay as it was too.
  Start(v, Options{1, 2, true, false});
  EXPECT_FALSE(Showing(v)) << "selected clips only, and none is selected";
  EXPECT_EQ(CursorCount(), cursor);

  w.gallery.root->firstChild->next->next->selected = 1;  // b
  Start(v, Options{1, 2, true, true});
  ASSERT_TRUE(Showing(v));
  EXPECT_EQ(At(v, 400, 300), qRgb(0, 255, 0));
  Step(1000);
  EXPECT_TRUE(Showing(v)) << "replay starts again at the first selected clip";
  EXPECT_EQ(At(v, 400, 300), qRgb(0, 255, 0));

  PressKey(*Screen(v), VK_ESCAPE);
  PumpWaitingMessages();
  EXPECT_FALSE(Showing(v));
  EXPECT_EQ(CursorCount(), cursor);
  Start(v, Options{1, 2, false, true});
  EXPECT_EQ(At(v, 400, 300), qRgb(255, 0, 0));
  Step(1000);
  EXPECT_EQ(At(v, 400, 300), qRgb(0, 255, 0));
  Step(1000);
  EXPECT_EQ(At(v, 400, 300), qRgb(255, 0, 0)) << "all clips, replayed";
  PressKey(*Screen(v), 'Q');
  PumpWaitingMessages();
  // Five intervals pass after the key. With replay on, a timer that was still running would have
  // had time to bring back a picture.
  Step(5000);
  EXPECT_FALSE(Showing(v)) << "the key killed the timers";
}

TEST_F(SlideShow, ImageSequencesShowEveryFile) {
  const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
  struct Case {
    WORD fieldMode, storedCount;
    int missing;  // index of a file that is not there, or -1
  };
  // There are four files in each case, but field mode 3 stores a count of 2 for them, so the count
  // can't be taken as the number of files in that mode. The last case lacks the second file.
  for (const Case c : {Case{0, 4, -1}, Case{3, 2, -1}, Case{0, 4, 1}}) {
    for (int i = 0; i < 4; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "seq%04d.bmp", i + 1);
      // The passes share one folder, so the file from an earlier pass has to go; otherwise the
      // missing one would still be found.
      std::filesystem::remove(Path(name));
      if (i != c.missing) SolidBmp(Path(name), 40, 30, colours[i]);
    }
    SolidBmp(Path("after.bmp"), 40, 30, RGB(255, 255, 255));
    galview::ClipSpec seq("seq0001.bmp", 501);
    seq.present = false;
    seq.mediaHeader = SequenceHeader(c.fieldMode, c.storedCount);
    galview::ClipSpec after("after.bmp", 201);
    after.present = false;
    galview::Window& w = Open(MakeGallery("s" + std::to_string(windows.size()) + ".gy", {seq, after}));
    CGalleryView* v = w.view;
    Start(v, Options{2, 2, false, false});
    for (int i = 0; i < 4; ++i) {
      // A missing file leaves the one before it on the screen for its tick.
      const int shown = i == c.missing ? i - 1 : i;
      EXPECT_EQ(At(v, 400, 300), galview::Rgb(colours[shown])) << "mode " << c.fieldMode << " file " << i;
      if (i < 3) Step(300);
    }
    // The interval of two seconds counts from the moment the last file appears and not from the
    // start of the sequence.
    Step(1999);
    EXPECT_EQ(At(v, 400, 300), galview::Rgb(colours[3])) << "the last file stays for the interval";
    Step(1);
    EXPECT_EQ(At(v, 400, 300), qRgb(255, 255, 255)) << "mode " << c.fieldMode;
    PressKey(*Screen(v), 'A');
    PumpWaitingMessages();
    Close(w);
  }
}

TEST_F(SlideShow, AnimationsRunAtTheirFramePace) {
  WriteBytes(Path("anim.flc"), mediafix::FlcBytes(64, 48, 3, 70));
  SolidBmp(Path("after.bmp"), 40, 30, RGB(255, 255, 255));
  galview::ClipSpec anim("anim.flc", 103);
  anim.present = false;
  galview::ClipSpec after("after.bmp", 201);
  after.present = false;
  galview::Window& w = Open(MakeGallery("g.gy", {anim, after}));
  CGalleryView* v = w.view;
  Start(v, Options{1, 2, false, false});
  ASSERT_TRUE(Showing(v));
  // The frames are compared with each other and not with fixed colours. The picture must hold
  // through 99 ms and change at 100.
  std::vector<QRgb> frames{At(v, 400, 300)};
  Step(99);
  EXPECT_EQ(At(v, 400, 300), frames[0]);
  Step(1);
  frames.push_back(At(v, 400, 300));
  Step(100);
  frames.push_back(At(v, 400, 300));
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);
  // 64 pixels centred on 800 run from 368 to 431, so 367 is the first background pixel on the
  // left.
  EXPECT_EQ(At(v, 400 - 33, 300), galview::Rgb(kBackground)) << "64 pixels wide, centred";
  Step(999);
  EXPECT_EQ(At(v, 400, 300), frames[2]) << "the last frame stays for the interval";
  Step(1);
  EXPECT_EQ(At(v, 400, 300), qRgb(255, 255, 255));
  PressKey(*Screen(v), 'A');
  PumpWaitingMessages();
}

TEST_F(SlideShow, SoundPlaysItsLengthThenTheShowGoesOn) {
  WriteBytes(Path("tone.wav"), galmedia::WaveBytes(1, 1, 8000, 8, 2));
  WriteBytes(Path("bad.wav"), "RIFF....not a wave");
  SolidBmp(Path("after.bmp"), 40, 30, RGB(255, 255, 255));
  for (const char* file : {"tone.wav", "bad.wav"}) {
    galview::ClipSpec sound(file, 301);
    sound.present = false;
    galview::ClipSpec after("after.bmp", 201);
    after.present = false;
    galview::Window& w = Open(MakeGallery(std::string(file) + ".gy", {sound, after}));
    CGalleryView* v = w.view;
    Start(v, Options{1, 2, false, false});
    const bool good = std::string(file) == "tone.wav";
    EXPECT_EQ(mcitest::OpenDevices(), good ? 1 : 0) << file;
    const DWORD length = good ? 2000 : 0;
    if (length > 0) {
      // The sound lasts two seconds. White is the colour of the next picture, so any other colour
      // means that it isn't up yet.
      Step(length - 20);
      EXPECT_NE(At(v, 400, 300), qRgb(255, 255, 255)) << "still playing";
      Step(20);
    }
    // The end of the play (or the failed open) starts the interval.
    Step(999);
    EXPECT_NE(At(v, 400, 300), qRgb(255, 255, 255)) << file;
    // This makes 1010 ms after the end of the play, ten more than the interval, so the change may
    // come slightly late but not before 1000.
    Step(11);
    EXPECT_EQ(At(v, 400, 300), qRgb(255, 255, 255)) << file;
    EXPECT_EQ(mcitest::OpenDevices(), 0) << "the next picture closes the device";
    PressKey(*Screen(v), 'A');
    PumpWaitingMessages();
    Close(w);
  }
}

TEST_F(SlideShow, MoviesPlayInAChildWindowAtTheirSize) {
  ASSERT_EQ(mediafix::WriteAvi(Path("movie.avi"), 160, 120, 10, 10, 1), "");
  galview::ClipSpec movie("movie.avi", 101);
  movie.present = false;
  galview::Window& w = Open(MakeGallery("g.gy", {movie}));
  CGalleryView* v = w.view;
  Start(v, Options{1, 2, false, true});
  ASSERT_EQ(mcitest::OpenDevices(), 1);
  // The movie runs in a child of the full-screen window. With 160 x 120 on 800 x 600 its corner
  // belongs at (800 - 160) / 2 = 320 and (600 - 120) / 2 = 240.
  CWnd* child = Screen(v)->GetWindow(GW_CHILD);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->IsWindowVisible());
  RECT r;
  child->GetWindowRect(&r);
  Screen(v)->ScreenToClient(&r);
  EXPECT_EQ(r.left, 320);
  EXPECT_EQ(r.top, 240);
  EXPECT_EQ(r.right - r.left, 160);
  EXPECT_EQ(r.bottom - r.top, 120);
  // Frame k has every byte k + 1.
  EXPECT_EQ(child->BackingImage()->pixel(80, 60), qRgb(1, 1, 1));
  // Half a second brings the play to frame 5, whose bytes are 6, so a frame lasts 100 ms.
  Step(500);
  EXPECT_EQ(child->BackingImage()->pixel(80, 60), qRgb(6, 6, 6));

  // A key during the play: the device closes, the window hides.
  PressKey(*Screen(v), 'A');
  PumpWaitingMessages();
  EXPECT_EQ(mcitest::OpenDevices(), 0);
  EXPECT_FALSE(Showing(v));
  // Replay was on, so three more intervals show that the key stopped the show for good.
  Step(3000);
  EXPECT_FALSE(Showing(v));

  // Closing the gallery window during a show ends it with the window.
  Start(v, Options{1, 2, false, true});
  ASSERT_EQ(mcitest::OpenDevices(), 1);
  EXPECT_LT(CursorCount(), 0);
  Close(w);
  EXPECT_EQ(mcitest::OpenDevices(), 0);
  // The view went with its window, so v can't be used any more; the last checks read global
  // counts.
  EXPECT_EQ(CursorCount(), cursorBefore_);
}

}  // namespace
