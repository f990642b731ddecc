// The compile dialog: time codes, the progress bar and its frame, the compile run once from the
// first paint, and the screen saver held while the dialog is open.
#include "output/make_movie_dialog.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/framework/message_pump.h"
#include "platform/framework/screen_saver.h"
#include "platform/gdi/dc.h"
#include "tests/support/scripted_user.h"

namespace {

// Installs itself while it lives and puts the previous service back, so it must outlive the dialog
// under test. The count held goes up in Inhibit and down in Release: 1 means held, 0 means
// balanced. The cookie 42 proves that the release passes back what Inhibit returned.
struct FakeScreenSaver : ScreenSaverService {
  FakeScreenSaver() : previous(SetScreenSaverService(this)) {}
  ~FakeScreenSaver() override { SetScreenSaverService(previous); }
  unsigned Inhibit(const std::string&) override {
    ++held;
    return 42;
  }
  void Release(unsigned cookie) override {
    EXPECT_EQ(cookie, 42u);
    --held;
  }
  int held = 0;
  ScreenSaverService* previous;
};

// Runs the compile given in a dialog of the request; the scripted user lets it open.
int RunCompile(CMakeMovieDlg& dlg, CMakeMovieDlg::Compile compile) {
  ScriptedUser user;
  user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
  // SetCompile hands back the function it replaces. It is process-wide state, so the old one goes
  // back after DoModal and later tests do not call a lambda whose captures are gone.
  CMakeMovieDlg::Compile old = CMakeMovieDlg::SetCompile(std::move(compile));
  const int result = dlg.DoModal();
  CMakeMovieDlg::SetCompile(std::move(old));
  return result;
}

TEST(MakeMovieDialog, TimeCodesCarryRoundedFramesIntoTheSecond) {
  struct Case {
    LONG ms;
    LONG fps;
    WORD fields;
    const char* text;
  };
  // The milliseconds past the whole second become frames, rounded to the nearest. 999 ms at 30 is
  // 29.97, so 30 frames, which carry into second 1; 35999950 ms leaves 950 ms, or 28.5, shown as
  // 29. With FieldOutput 1 the count is halved: 500 ms gives 7.5, shown as 08.
  const Case cases[] = {
      {1000, 30, 0, "00:00:01:00"},       {999, 30, 0, "00:00:01:00"},  {59999, 30, 0, "00:01:00:00"},
      {3599999, 30, 0, "01:00:00:00"},    {500, 30, 1, "00:00:00:08"},  {0, 30, 0, "00:00:00:00"},
      {41, 24, 0, "00:00:00:01"},         {1958, 24, 0, "00:00:01:23"}, {1980, 24, 0, "00:00:02:00"},
      {39, 25, 0, "00:00:00:01"},         {1959, 25, 0, "00:00:01:24"}, {1033, 30, 0, "00:00:01:01"},
      {1016, 30, 0, "00:00:01:00"},       {1017, 30, 0, "00:00:01:01"}, {36000000, 30, 0, "10:00:00:00"},
      {35999990, 30, 0, "10:00:00:00"},   {35999950, 30, 0, "09:59:59:29"},
      {1500, 0, 0, "00:00:01:00"},  // no rate: no frames, and nothing carried
  };
  CMakeMovieDlg dlg;
  for (const Case& c : cases) {
    dlg.CompileFps = c.fps;
    dlg.FieldOutput = c.fields;
    EXPECT_EQ(dlg.FormatTimeCode(c.ms), c.text) << c.ms << " ms at " << c.fps;
  }
}

// Turns a QImage pixel into a COLORREF, so that it can be compared directly with RGB() values,
// whose byte order differs from Qt's.
COLORREF At(const QImage& image, int x, int y) { return PixelToColor(image.pixel(x, y)); }

TEST(MakeMovieDialog, ProgressBarShowsItsShareOfTheRangeInItsFrame) {
  struct Case {
    LONG start, end, t;
    int red;  // pixels of the 220
  };
  // The bar is 220 pixels wide, so the expected red is 220 * (t - start) / (end - start). The
  // seven-hour case forms 25200000 * 220, over 5.5 billion, which does not fit 32 bits. The empty
  // range would divide by zero if it were not handled apart.
  const Case cases[] = {
      {0, 1000, 0, 0},
      {0, 1000, 500, 110},
      {0, 1000, 1000, 220},
      {5000, 5000, 5000, 0},                 // an empty range
      {0, 36000000, 25200000, 154},          // 7 hours of 10: 70 %
      {1000, 2000, 3000, 220},               // past the end: clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    CMakeMovieDlg dlg;
    dlg.RangeStart = c.start;
    dlg.RangeEnd = c.end;
    QImage image;
    // The drawing calls run inside the compile function, while the dialog is open. The backing
    // image is deep-copied there because the checks below run after DoModal has returned.
    const int result = RunCompile(dlg, [&](CMakeMovieDlg& d) {
      d.DrawProgressFrame(true);
      d.DrawCompileProgress(c.t);
      image = d.BackingImage()->copy();
      return 1;
    });
    ASSERT_EQ(result, 1);
    const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255), dark = RGB(64, 64, 64);
    // Row 218, the bar's last, lies below the percentage.
    int reds = 0;
    // The bar covers x = 45 to 264. A pixel must be pure red or pure white, so blended edges fail
    // as well as a wrong count.
    for (int x = 45; x < 265; ++x) {
      const COLORREF px = At(image, x, 218);
      ASSERT_TRUE(px == red || px == white) << x;
      reds += px == red ? 1 : 0;
    }
    EXPECT_EQ(reds, c.red);
    // With nothing filled, 45 + 0 - 1 would be column 44, which belongs to the frame and not to
    // the bar.
    if (c.red > 0) {
      EXPECT_EQ(At(image, 45 + c.red - 1, 205), red);
    }
    // The percentage in black over the bar.
    bool text = false;
    // One black pixel in the middle columns is enough. This proves that some text was drawn over
    // the bar, not which digits it shows.
    for (int y = 205; y < 219; ++y) {
      for (int x = 140; x < 200; ++x) text = text || At(image, x, y) == RGB(0, 0, 0);
    }
    EXPECT_TRUE(text);
    // The frame: raised outside, sunken 4 pixels in.
    EXPECT_EQ(At(image, 40, 200), white);
    EXPECT_EQ(At(image, 40, 223), white);
    EXPECT_EQ(At(image, 269, 200), white);
    EXPECT_EQ(At(image, 40, 224), dark);
    EXPECT_EQ(At(image, 269, 224), dark);
    EXPECT_EQ(At(image, 270, 223), dark) << "drawn upwards from the bottom edge";
    EXPECT_EQ(At(image, 270, 200), dark);
    EXPECT_EQ(At(image, 270, 224), kDialogBackground);
    EXPECT_EQ(At(image, 44, 204), dark);
    EXPECT_EQ(At(image, 265, 204), dark);
    EXPECT_EQ(At(image, 44, 220), white);
    EXPECT_EQ(At(image, 266, 219), white);
    EXPECT_EQ(At(image, 266, 203), white);
    EXPECT_EQ(At(image, 42, 210), kDialogBackground);
  }
}

// Answers a box as the real one would: our windows get their paints while it is up.
struct PumpingBoxes : MessageService {
  PumpingBoxes() : previous(SetMessageService(this)) {}
  ~PumpingBoxes() override { SetMessageService(previous); }
  int ShowMessageBox(const std::string& text, const std::string&, UINT) override {
    shown.push_back(text);
    // Delivers the paints that are pending while the box is up, as the modal loop of a real box
    // would. A paint handler that could start the compile again would be entered here.
    PumpWaitingMessages();
    return IDOK;
  }
  std::vector<std::string> shown;
  MessageService* previous;
};

TEST(MakeMovieDialog, CompileRunsOnceFromTheFirstPaintAndGivesTheResult) {
  for (int wanted : {1, -1}) {
    // Declared before the dialog, so it is destroyed after it and still receives the release.
    FakeScreenSaver saver;
    int runs = 0;
    int heldDuring = 0;
    CMakeMovieDlg dlg;
    const int result = RunCompile(dlg, [&](CMakeMovieDlg& d) {
      ++runs;
      // Sampled inside the compile because the count is back at 0 once DoModal returns; a check
      // made afterwards could not tell held from never held.
      heldDuring = saver.held;
      EXPECT_NE(d.PaintDC, nullptr);
      EXPECT_FALSE(d.GetDlgItem(kMovieAreaControl)->IsWindowVisible());
      // Five rounds of invalidating and pumping give the dialog more paints while its compile is
      // still on the stack. If a paint started another compile, runs would exceed 1.
      for (int frame = 0; frame < 5; ++frame) {
        d.Invalidate(FALSE);
        if (PumpUntilEscape()) break;
      }
      return wanted;
    });
    EXPECT_EQ(result, wanted);
    EXPECT_EQ(runs, 1) << "later paints only validate";
    EXPECT_EQ(heldDuring, 1) << "the screen saver is held while the dialog is open";
    EXPECT_EQ(saver.held, 0) << "and released when it has ended";
    EXPECT_TRUE(dlg.CompileStarted());
  }
}

TEST(MakeMovieDialog, PaintUnderAMessageBoxStartsNoSecondCompile) {
  ScriptedUser user;
  user.OnDialog(kMakeMovieDialogTemplate, [](CDialog&) {});
  PumpingBoxes boxes;
  int runs = 0;
  CMakeMovieDlg::Compile old = CMakeMovieDlg::SetCompile([&](CMakeMovieDlg& d) {
    ++runs;
    // Leaves a paint pending on purpose. The box on the next line pumps messages, so that paint
    // arrives in the middle of the compile.
    d.Invalidate(FALSE);
    AfxMessageBox("Do you want to save output avi file?", MB_YESNO);
    return 1;
  });
  CMakeMovieDlg dlg;
  EXPECT_EQ(dlg.DoModal(), 1);
  CMakeMovieDlg::SetCompile(std::move(old));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(boxes.shown.size(), 1u);
}

}  // namespace

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "render/active_clips.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds an effect node with its parameter, extra and point blocks allocated, since the test reads
// through these pointers. path2 is not set here; a file name found there after rendering was put
// there by the renderer.
FilterNode* TitleEffect() {
  auto* node = new FilterNode;
  node->id = 1552;
  node->paramList = new FilterParam;
  node->paramList->extra = new FilterParamExtra;
  node->paramList->pointSet = new PointSet;
  std::strcpy(node->paramList->path1, "*Hello");
  return node;
}

TEST(MakeMovieDialog, EndingRemovesOnlyTheTitleFilesTheRendererMade) {
  ScopedAppState app;
  app->makeMovie.VFramesPerSec = 10.0f;
  CTestDoc doc;
  doc.eventList = MakeTestTimeline("VVV", 100000);
  // The hook's lambda captures nothing, so it can reach the document only through a variable with
  // static storage.
  static CTestDoc* current = nullptr;
  current = &doc;
  // The pointer is just a token for a view: the hook ignores its argument and returns current. It
  // must not be used as a real CTLEView.
  app->currentTimelineView = reinterpret_cast<CTLEView*>(&doc);
  app->hooks.documentOfView = [](CTLEView*) { return current; };
  TimelineEvent* clips[3];
  for (int track = 1; track <= 3; ++track) {
    clips[track - 1] = AddTestClip(doc.eventList, track, 0, 1000, "/media/title.bmp");
    clips[track - 1]->filterList = TitleEffect();
  }
  // The renderer makes a title file for the first clip (frames above 320 x 240).
  FreeActiveClips(GetActiveClips(0, 0, doc.eventList, 0, 0, 400, 300));
  // Copied into a string of its own, because ending the dialog clears path2 and the test still
  // needs the name to look for the file.
  const std::string ours = clips[0]->filterList->paramList->path2;
  ASSERT_FALSE(ours.empty());
  ASSERT_TRUE(std::filesystem::exists(ours));
  // The second names a user's file, as a loaded timeline could; the third names none.
  TempDir dir;
  const std::string user = dir.write("mine.bmp", "user data");
  // Deletes what the renderer may have made for clips 2 and 3 and blanks their names. Clip 2 is
  // then given the user's file, so the clean-up meets one name of its own making, one foreign name
  // and one empty name.
  for (int i : {1, 2}) {
    const std::string made = clips[i]->filterList->paramList->path2;
    if (!made.empty()) std::filesystem::remove(made);
    std::memset(clips[i]->filterList->paramList->path2, 0, kFilterPathBytes);
  }
  std::strcpy(clips[1]->filterList->paramList->path2, user.c_str());
  for (int i : {0, 1}) clips[i]->filterList->paramList->pointSet->values[16] = 5;

  { CMakeMovieDlg dlg; }
  // The dialog was built and destroyed without DoModal, which is enough to trigger the clean-up.
  // Names and point values are reset for the three clips, but a file is deleted just where the
  // renderer made it.
  EXPECT_FALSE(std::filesystem::exists(ours));
  EXPECT_EQ(ReadFileBytes(user), "user data");
  for (TimelineEvent* c : clips) {
    EXPECT_EQ(c->filterList->paramList->path2[0], '\0');
    for (int v = 15; v <= 17; ++v) EXPECT_EQ(c->filterList->paramList->pointSet->values[v], 0);
  }
  // The static outlives doc, so it is cleared before doc goes out of scope.
  current = nullptr;
}

}  // namespace
