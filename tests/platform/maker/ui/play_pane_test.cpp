/*
 * Follows a clip from PlaySource, which maps times to frames and samples, to the CPlayPane windows
 * that INITPLAYPANE opens on it. The fixture switches sound off, puts the clock under manual
 * control and writes a small AVI. Time then moves through clocktest::Advance, and a modeless pane
 * reacts when PumpWaitingMessages runs, so tests advance, pump and then look. Modal panes are
 * driven by steps that ScriptedUser runs while INITPLAYPANE is waiting.
 */
#include "platform/maker/ui/play_pane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/framework/message_pump.h"
#include "platform/imagelib/imagelib.h"
#include "platform/vfw/avifile.h"
#include "platform/win/bytes.h"
#include "platform/win/clocks.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kW = 8, kH = 6, kFrames = 10;
// Rows are padded to a multiple of 4 bytes; 8 pixels give 24, which needs no padding, so a frame
// is 24 * 6 = 144 bytes.
constexpr int kStride = ((kW * 3) + 3) & ~3;

// An uncompressed AVI of kFrames frames at 10 per second; every byte of frame k is 10 * k + 5.
void WriteAvi(const std::string& path) {
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  AVISTREAMINFO vi;
  vi.fccType = streamtypeVIDEO;
  vi.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
  // Rate over scale is 10 frames per second: a frame lasts 100 ms and the clip 1000.
  vi.dwScale = 1;
  vi.dwRate = 10;
  vi.dwSuggestedBufferSize = kStride * kH;
  vi.rcFrame = {0, 0, kW, kH};
  PAVISTREAM video = nullptr;
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  BITMAPINFOHEADER bi;
  bi.biSize = 40;
  bi.biWidth = kW;
  bi.biHeight = kH;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biSizeImage = kStride * kH;
  ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof bi), AVIERR_OK);
  for (int n = 0; n < kFrames; ++n) {
    std::vector<std::uint8_t> frame(kStride * kH, static_cast<std::uint8_t>(10 * n + 5));
    ASSERT_EQ(AVIStreamWrite(video, n, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr,
                             nullptr),
              AVIERR_OK);
  }
  // Both references are given up so that the file is closed and complete before a test opens it.
  AVIStreamRelease(video);
  AVIFileRelease(file);
}

// 8-bit mono PCM at 8000 Hz, `samples` samples.
std::string WaveBytes(DWORD samples) {
  ByteWriter w;
  w.bytes("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk, 8 for the
  // data chunk's header, plus one byte per sample.
  w.u32(36 + samples);
  w.bytes("WAVEfmt ", 8);
  w.u32(16);
  w.u16(1);
  w.u16(1);
  w.u32(8000);
  w.u32(8000);
  w.u16(1);
  w.u16(8);
  w.bytes("data", 4);
  w.u32(samples);
  w.data().insert(w.data().end(), samples, 0x80);
  return std::string(w.data().begin(), w.data().end());
}

// The first pixel byte of the picture the player holds.
int FirstPixelByte(const std::vector<std::uint8_t>& dib) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  // Pixels follow the header and the palette; for 8 bits or fewer a biClrUsed of 0 counts as 256
  // entries of 4 bytes. With 24 bits there is no palette and the offset is 40.
  return dib[h.biSize + (h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 256) * 4 : 0)];
}

class PlayPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clocktest::UseManualClock(true);
    SetPlayPaneSoundEnabled(false);
    WriteAvi(avi_);
  }
  void TearDown() override {
    CloseAllPlayPanes();
    // The pump handles what closing has queued while the clock is still manual; after that, sound
    // and clock go back to their normal state for later tests.
    PumpWaitingMessages();
    SetPlayPaneSoundEnabled(true);
    clocktest::UseManualClock(false);
  }
  TempDir dir_;
  // Declared after dir_ because members are initialised in the order of declaration and this one
  // calls dir_.
  std::string avi_ = dir_.file("clip.avi");
};

TEST_F(PlayPaneTest, SourcesOfEachKindGiveTheirLengthFramesAndPictures) {
  PlaySource video;
  ASSERT_TRUE(video.Open(avi_, nullptr, 25));
  EXPECT_EQ(video.Kind(), PlayKind::Video);
  EXPECT_EQ(video.DurationMs(), 1000);
  EXPECT_EQ(video.Width(), kW);
  EXPECT_EQ(video.Height(), kH);
  struct Case {
    LONG ms, frame;
  };
  // A frame holds from its start until the next one starts, so 99 is still frame 0 and 100 is
  // frame 1. Times outside the clip give the first or last frame.
  for (const Case c : {Case{0, 0}, Case{99, 0}, Case{100, 1}, Case{950, 9}, Case{5000, 9}, Case{-5, 0}}) {
    EXPECT_EQ(video.FrameAt(c.ms), c.frame) << c.ms;
  }
  EXPECT_EQ(video.FrameStartMs(3), 300);
  EXPECT_EQ(video.FrameAt(video.FrameStartMs(7)), 7);
  std::vector<std::uint8_t> picture;
  LONG frame = -1;
  ASSERT_TRUE(video.PictureAt(420, &picture, &frame));
  EXPECT_EQ(frame, 4);
  EXPECT_EQ(FirstPixelByte(picture), 45);

  PlaySource sound;
  // The extension matches in capitals too. 4000 samples at 8000 per second last 500 ms.
  ASSERT_TRUE(sound.Open(dir_.write("s.WAV", WaveBytes(4000)), nullptr, 25));
  EXPECT_EQ(sound.Kind(), PlayKind::Sound);
  EXPECT_TRUE(sound.HasSound());
  EXPECT_EQ(sound.DurationMs(), 500);
  EXPECT_EQ(sound.SampleAt(250), 2000);
  std::vector<std::uint8_t> buffer(3000);
  EXPECT_EQ(sound.ReadSound(3000, buffer.data(), 3000), 1000) << "only what is left";
  EXPECT_EQ(sound.ReadSound(4000, buffer.data(), 3000), 0);
  EXPECT_FALSE(sound.PictureAt(0, &picture));

  // A still picture made by the imaging library.
  std::vector<std::uint8_t> dib(40 + kStride * kH, 0x33);
  BITMAPINFOHEADER bi{};
  bi.biSize = 40;
  bi.biWidth = kW;
  bi.biHeight = kH;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  std::memcpy(dib.data(), &bi, 40);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  ASSERT_GT(image, 0);
  const std::string bmp = dir_.file("still.bmp");
  ASSERT_GE(ImgSave(image, bmp, kImgSaveByExtension), 0);
  ImgFree(image);
  PlaySource still;
  ASSERT_TRUE(still.Open(bmp, nullptr, 25));
  EXPECT_EQ(still.Kind(), PlayKind::Still);
  EXPECT_EQ(still.DurationMs(), 0);
  ASSERT_TRUE(still.PictureAt(1234, &picture));
  EXPECT_EQ(FirstPixelByte(picture), 0x33);

  PlaySource none;
  EXPECT_FALSE(none.Open(dir_.file("missing.avi"), nullptr, 25));
  // The right extension does not help a file whose contents are not a movie or a sound.
  EXPECT_FALSE(none.Open(dir_.write("text.avi", "not a movie"), nullptr, 25));
  EXPECT_FALSE(none.Open(dir_.write("text.wav", "not a sound"), nullptr, 25));
}

TEST_F(PlayPaneTest, TimeCodesCountFramesWithinTheSecond) {
  EXPECT_EQ(PlayTimeCode(0, 25), "00:00:00:00");
  // 3723480 ms is 1 h, 2 min, 3 s and 480 ms, and 480 * 25 / 1000 = 12. The next case cuts 29.97
  // down to 29; a negative time at rate 0 gives zeros.
  EXPECT_EQ(PlayTimeCode(3723480, 25), "01:02:03:12");
  EXPECT_EQ(PlayTimeCode(999, 30), "00:00:00:29");
  EXPECT_EQ(PlayTimeCode(-40, 0), "00:00:00:00");
}

TEST_F(PlayPaneTest, AFileThatCannotBePlayedSaysSoAndOpensNoWindow) {
  ScriptedUser user;
  const std::string missing = dir_.file("gone.avi");
  user.ExpectBox("Unable to play " + missing);
  LONG start = 0, end = 1000;
  EXPECT_EQ(INITPLAYPANE(missing, &start, &end, RECT{0, 0, 320, 240}, 25, nullptr), 0);
  EXPECT_TRUE(OpenPlayPanes().empty());
}

TEST_F(PlayPaneTest, AModelessPlayerPlaysTheRangeOnTheClockAndStopsOnItsLastFrame) {
  LONG start = 200, end = 700;
  ASSERT_EQ(INITPLAYPANE(avi_, &start, &end, RECT{0, 0, 64, 48}, 10, nullptr), 1);
  EXPECT_EQ(start, 200);
  EXPECT_EQ(end, 700);
  const auto panes = OpenPlayPanes();
  ASSERT_EQ(panes.size(), 1u);
  CPlayPane* pane = panes.front();
  EXPECT_EQ(pane->GetWindowText(), "clip.avi");
  EXPECT_TRUE(pane->IsPlaying());
  EXPECT_FALSE(pane->HasSoundOutput());
  EXPECT_EQ(pane->ShownFrame(), 2);

  clocktest::Advance(250);
  PumpWaitingMessages();
  // The range began at 200 ms, so 250 more gives 450, within frame 4.
  EXPECT_EQ(pane->Position(), 450);
  EXPECT_EQ(pane->ShownFrame(), 4);
  EXPECT_EQ(pane->GetDlgItemText(kTimeCodeText), "00:00:00:04");
  EXPECT_EQ(pane->GetDlgItemText(kPlayButton), "Pause");
  // The picture area shows the frame, stretched to the size asked for.
  EXPECT_EQ(pane->BackingImage()->pixel(4 + 32, 4 + 24) & 0xFFFFFFu, 0x2D2D2Du);

  clocktest::Advance(2000);
  PumpWaitingMessages();
  EXPECT_FALSE(pane->IsPlaying());
  EXPECT_EQ(pane->ShownFrame(), 6) << "the last frame that starts before the end";
  EXPECT_EQ(pane->GetDlgItemText(kPlayButton), "Play");

  // Stepping and stopping keep within the range.
  pane->StepForward();
  EXPECT_EQ(pane->ShownFrame(), 6);
  pane->Stop();
  EXPECT_EQ(pane->Position(), 200);
  pane->StepBack();
  EXPECT_EQ(pane->Position(), 200);
  pane->StepForward();
  EXPECT_EQ(pane->ShownFrame(), 3);

  PostMessage(pane, WM_CLOSE);
  PumpWaitingMessages();
  EXPECT_TRUE(OpenPlayPanes().empty());
}

TEST_F(PlayPaneTest, ALengthOfZeroPlaysTheWholeSource) {
  LONG start = 0, end = 0;
  ASSERT_EQ(INITPLAYPANE(avi_, &start, &end, RECT{0, 0, 32, 24}, 10, nullptr), 1);
  CPlayPane* pane = OpenPlayPanes().front();
  EXPECT_EQ(pane->RangeEnd(), 1000);
  EXPECT_EQ(end, 0) << "a modeless player writes nothing back";
}

TEST_F(PlayPaneTest, EditingTheRangeWritesTheMarksOnOkOnly) {
  struct Case {
    int button;
    LONG in, out;
  };
  for (const Case c : {Case{IDOK, 300, 600}, Case{IDCANCEL, 100, 900}}) {
    ScriptedUser user;
    user.OnDialog(kPlayPaneTemplateId, [&](CDialog& d) {
      auto& pane = static_cast<CPlayPane&>(d);
      EXPECT_TRUE(pane.IsModal());
      pane.SeekTo(300);
      ClickButton(d, kSetInButton);
      // Pumped before the next seek, so that the in mark is taken at 300 and not at 600.
      PumpWaitingMessages();
      pane.SeekTo(600);
      ClickButton(d, kSetOutButton);
      PumpWaitingMessages();
      ClickButton(d, c.button);
    });
    LONG start = 100, end = 900;
    // A modal player returns the id of the button that closed it, where a modeless one returns 1
    // at once.
    EXPECT_EQ(INITPLAYPANE(avi_, &start, &end, RECT{0, 0, 32, 24}, 10, nullptr, true), c.button);
    EXPECT_EQ(start, c.in);
    EXPECT_EQ(end, c.out);
  }
}

}  // namespace
