#include "output/display_replay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "imaging/flc_writer.h"
#include "model/clip_operations.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window_widget.h"
#include "output/file_outputs.h"
#include "platform/win/clocks.h"
#include "platform/win/global_memory.h"
#include "platform/win/temp_files.h"
#include "tests/model/event_chain_check.h"
#include "tests/output/compile_fixture.h"
#include "tests/platform/vfw/vfw_fixtures.h"

using namespace compiletest;

namespace {

// An animation of solid frames of palette entries 1, 2 and 3.
std::string ThreeFrameFlc(const std::string& path) {
  const int w = 8, h = 4;
  const HGLOBAL frame = GlobalAlloc(GHND, 1064 + w * h);
  BYTE palette[768] = {};
  for (int i = 0; i < 256; ++i) palette[3 * i] = static_cast<BYTE>(i * 40);
  CFlcWriter writer;
  EXPECT_EQ(writer.Create(path, w, h, 200), 0);
  for (int k = 0; k < 3; ++k) {
    {
      GlobalLockGuard lock(frame);
      BITMAPINFOHEADER hd;
      hd.biSize = 40;
      hd.biWidth = w;
      hd.biHeight = h;
      hd.biPlanes = 1;
      hd.biBitCount = 8;
      hd.biSizeImage = w * h;
      hd.biClrUsed = 256;
      std::memcpy(lock.get(), &hd, sizeof hd);
      std::memset(lock.as<BYTE>() + 1064, k + 1, w * h);
    }
    writer.WriteFrame(frame, k == 0 ? kFlcChunkByteRun : kFlcChunkDelta, k == 0 ? palette : nullptr);
  }
  EXPECT_EQ(writer.Close(nullptr), 0);
  GlobalFree(frame);
  return path;
}

class DisplayReplayTest : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    clocktest::UseManualClock(true);
  }
  void TearDown() override {
    CMakeMovieDlg::SetCompile(nullptr);
    clocktest::UseManualClock(false);
    CompileTest::TearDown();
  }
  // Runs the replay over a play list of the entries (an unfilled one is added at the end) in a
  // compile dialog; the time code shown last.
  int Replay(const std::vector<PlayEntry>& entries, unsigned escapeAt, std::string* lastTimeCode,
             const char* box = nullptr, COLORREF* shown = nullptr) {
    CMakeMovieDlg::SetCompile([&](CMakeMovieDlg& dlg) {
      NormalCompile c(dlg);
      dlg.CompileFps = 5;
      PlayEntry** tail = &dlg.PlayList;
      for (const PlayEntry& e : entries) {
        *tail = new PlayEntry(e);
        tail = &(*tail)->next;
      }
      *tail = new PlayEntry;
      const int result = RunDisplayOnlyReplay(c);
      *lastTimeCode = dlg.GetDlgItemText(kTimeCodeControl);
      // The middle of the preview area: what the replay showed last.
      if (shown != nullptr && dlg.PaintDC != nullptr) *shown = dlg.PaintDC->GetPixel(c.previewX + 80, 80);
      c.ReleaseAll();
      return result;
    });
    return Compile(0, 1000, dir.file("unused.avi"), kOutputDisplayOnly, [&](ScriptedUser& u) {
      if (escapeAt != 0) u.KeyAtPump(escapeAt, VK_ESCAPE);
      if (box != nullptr) u.ExpectBox(box);
    });
  }
};

TEST_F(DisplayReplayTest, LoopsOverTheListUntilEscape) {
  const std::string flc = ThreeFrameFlc(dir.file("three.flc"));
  std::string last;
  // Passes 1 to 5 show entries 0, 1, 2, 0, 1; the sixth takes the ESC.
  EXPECT_EQ(Replay({PlayEntry{nullptr, flc, 1, 0}, PlayEntry{nullptr, "", 0, 1}, PlayEntry{nullptr, "", 0, 2}}, 6,
                   &last),
            1);
  EXPECT_EQ(last, "00:00:00:01");
}

// The entries are shown in list order: a frame of an animation, another of the same open source,
// a black one, then the first again.
TEST_F(DisplayReplayTest, ShowsTheEntriesInTheirOrder) {
  const std::string flc = ThreeFrameFlc(dir.file("three.flc"));
  const std::vector<PlayEntry> entries = {PlayEntry{nullptr, flc, 1, 0}, PlayEntry{nullptr, "", 0, 2},
                                          PlayEntry{nullptr, "", 1, 0}};
  struct Case {
    unsigned escapeAt;
    COLORREF colour;
  };
  for (const Case& c : {Case{2, RGB(40, 0, 0)}, Case{3, RGB(120, 0, 0)}, Case{4, RGB(0, 0, 0)}, Case{5, RGB(40, 0, 0)}}) {
    SCOPED_TRACE(c.escapeAt);
    std::string last;
    COLORREF shown = RGB(1, 2, 3);
    EXPECT_EQ(Replay(entries, c.escapeAt, &last, nullptr, &shown), 1);
    EXPECT_EQ(shown, c.colour);
  }
}

TEST_F(DisplayReplayTest, SourcesThatCannotBeShown) {
  std::string last;
  EXPECT_EQ(Replay({PlayEntry{nullptr, dir.file("gone.avi"), 1, 0}}, 0, &last,
                   "Error get video stream pointer in display only mode!"),
            -1);
  // A file that is no movie at all.
  const std::string text = dir.file("notes.avi");
  { std::FILE* f = std::fopen(text.c_str(), "wb"); std::fputs("no movie", f); std::fclose(f); }
  EXPECT_EQ(Replay({PlayEntry{nullptr, text, 1, 0}}, 0, &last,
                   "Error get video stream pointer in display only mode!"),
            -1);
}

TEST_F(DisplayReplayTest, PreviewOfStillsEndsWithEscapeAndLeavesNoScratchMovie) {
  SetCompileRenderer(TimelineRenderer());
  SetCompileOutputs(WithFileOutputs(CompileOutputs{}));
  for (int i = 0; i < 2; ++i) {
    const std::string still = SolidPicture(dir, "s" + std::to_string(i) + ".bmp", 200, 10 * i, 40);
    ASSERT_NE(AddTestClip(doc.eventList, 1, i * 200, (i + 1) * 200, still.c_str()), nullptr);
  }
  // Two frame pumps, then four replay passes.
  EXPECT_EQ(Compile(0, 400, dir.file("unused.avi"), kOutputDisplayOnly,
                    [](ScriptedUser& u) { u.KeyAtPump(6, VK_ESCAPE); }),
            1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(PrivateTempFolder() + "/recorder.avi"));
}

// What the preview area shows at its middle (the dialog's surface keeps 5 bits a channel): frame f
// of the test movie as 'a' + f (blue from its gradient, red 23 f + 40), the still as 'S', frame k of
// the animation (red 40 (k + 1) alone) as '1' + k, anything else as '?'.
char ShownKind(COLORREF c) {
  const auto near = [](int v, int want) { return std::abs(v - want) <= 12; };
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (near(r, 10) && near(g, 220) && near(b, 90)) return 'S';
  for (int k = 0; k < 3 && near(g, 0) && near(b, 0); ++k) {
    if (std::abs(r - 40 * (k + 1)) <= 5) return static_cast<char>('1' + k);
  }
  for (int f = 0; f < 10 && b >= 110; ++f) {
    if (std::abs(r - (23 * f + 40)) <= 5) return static_cast<char>('a' + f);
  }
  return '?';
}

// A movie, a still and an animation, 600 ms each, compiled at 5 frames a second: nine entries.
// Every pass of the replay shows the next entry in timeline order, the movie's frames from its own
// file, the still's and the animation's (which are never recorded) from the scratch movie, twice
// round the list; ESC
// then ends with 1 and no scratch movie. A source movie deleted while the replay shows other
// entries ends it with the stream text and -1 when it comes round again.
TEST_F(DisplayReplayTest, ACompiledPreviewShowsItsClipsInTimelineOrder) {
  SetCompileRenderer(TimelineRenderer());
  SetCompileOutputs(WithFileOutputs(CompileOutputs{}));
  const std::string avi = dir.file("movie.avi");
  ASSERT_EQ(vfwtest::WriteMovie(avi, vfwtest::MovieSpec{}), "");
  const std::string sources[3] = {avi, SolidPicture(dir, "still.bmp", 10, 220, 90), ThreeFrameFlc(dir.file("anim.flc"))};
  for (int i = 0; i < 3; ++i) {
    TimelineEvent* clip = AddTestClip(doc.eventList, 1, i * 600, (i + 1) * 600, sources[i].c_str());
    ASSERT_NE(clip, nullptr);
    ASSERT_GE(LoadMediaHeader(clip), 0) << sources[i];
    // As the preview command marks them: the movie's frames may be shown as they are, the others
    // are video clips without effects.
    clip->renderMark = i == 0 ? 2 : 1;
  }
  constexpr unsigned kFramePumps = 9;
  constexpr unsigned kEscapeAt = kFramePumps + 19;  // the 19th pass takes the key
  std::string shown;
  const auto look = [&](unsigned call) {
    clocktest::Advance(200);
    CWnd* dialog = framework_detail::TopModal();
    if (call <= kFramePumps + 1 || dialog == nullptr) return;
    RECT client;
    dialog->GetClientRect(&client);
    const QRgb p = dialog->BackingImage()->pixel((client.right - 160) / 2 + 80, 20 + 60);
    shown += ShownKind(RGB(qRed(p), qGreen(p), qBlue(p)));
  };
  EXPECT_EQ(Compile(0, 1800, dir.file("unused.avi"), kOutputDisplayOnly,
                    [&](ScriptedUser& u) { u.OnPump(look).KeyAtPump(kEscapeAt, VK_ESCAPE); }),
            1);
  // The movie's frames 0, 3 and 6 (15 frames a second), the still, the animation's three frames.
  EXPECT_EQ(shown, "adgSSS123adgSSS123") << "passes 1 to 18";
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(PrivateTempFolder() + "/recorder.avi"));

  EXPECT_EQ(Compile(0, 1800, dir.file("unused.avi"), kOutputDisplayOnly,
                    [&](ScriptedUser& u) {
                      u.OnPump([&](unsigned call) {
                         if (call == kFramePumps + 5) std::filesystem::remove(avi);
                         // A replay that does not fail is ended (and the missing box fails the test).
                         if (call == kEscapeAt) QueueKeyDown(framework_detail::TopModal(), VK_ESCAPE, VK_ESCAPE);
                       }).ExpectBox("Error get video stream pointer in display only mode!");
                    }),
            -1);
  EXPECT_FALSE(std::filesystem::exists(PrivateTempFolder() + "/recorder.avi"));
}

}  // namespace
