// The media devices: what they refuse to open, a sound that plays its length on the silent
// output and says so, a play ended early, and a movie's picture window.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/mdi.h"
#include "platform/framework/message_pump.h"
#include "platform/vfw/mci/mci.h"
#include "platform/win/clocks.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// A WAV file: the "fmt " chunk (format tag given), an odd-sized "LIST" chunk before the data
// when asked, and dataBytes bytes of samples; the data chunk may claim more than is there.
std::string Wave(WORD tag, DWORD rate, WORD bits, DWORD dataBytes, bool list = false, DWORD claimed = 0) {
  std::string s;
  auto u32 = [&](DWORD v) {
    // Writes the lowest byte first, as RIFF files store numbers, whatever the byte order of the
    // machine.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](WORD v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  // The sound has one channel, so the bytes of one sample are also the block size, and rate *
  // block is the bytes per second.
  const WORD block = static_cast<WORD>(bits / 8);
  s += "RIFF";
  // The RIFF size stays 0, so a device that opens these files must not rely on it.
  u32(0);
  s += "WAVEfmt ";
  u32(16);
  u16(tag);
  u16(1);
  u32(rate);
  u32(rate * block);
  u16(block);
  u16(bits);
  if (list) {
    s += "LIST";
    // The chunk size counts the three bytes of text but not the pad byte, so a reader has to round
    // up to find the "data" chunk.
    u32(3);
    s += "abc";
    s.push_back('\0');  // the pad byte of an odd-sized chunk
  }
  s += "data";
  u32(claimed != 0 ? claimed : dataBytes);
  // 0x80 is the middle level of unsigned 8-bit samples, that is, silence.
  s.append(dataBytes, static_cast<char>(0x80));
  return s;
}

// A window that records the notifications it is sent.
class Listener : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> heard;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The pair holds the outcome in wParam and the device id in lParam. The message still goes on
    // to the base class.
    if (message == MM_MCINOTIFY) heard.emplace_back(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Runs the devices on a hand-driven clock and a silent output, so a sound's length passes only
// when a test calls Step. The listener window receives the notifications and serves as the movie's
// parent. Each test must close its devices, because TearDown counts them before it puts the real
// clock and output back.
class Mci : public testing::Test {
 protected:
  void SetUp() override {
    clocktest::UseManualClock(true);
    mcitest::UseSilentOutput(true);
    RECT r{0, 0, 400, 300};
    ASSERT_TRUE(listener.Create("listener", WS_OVERLAPPEDWINDOW | WS_VISIBLE, r, nullptr));
  }
  void TearDown() override {
    listener.DestroyWindow();
    EXPECT_EQ(mcitest::OpenDevices(), 0);
    mcitest::UseSilentOutput(false);
    clocktest::UseManualClock(false);
  }
  MCIERROR Open(const char* type, const std::string& path, MCIDEVICEID* id, CWnd* parent = nullptr) {
    MCI_ANIM_OPEN_PARMS open;
    open.lpstrDeviceType = type;
    open.lpstrElementName = path.c_str();
    open.dwStyle = WS_CHILD;
    open.hWndParent = parent;
    // The parent and style fields count only when their flags are set, so a sound is opened with
    // the type and file name alone.
    const DWORD flags = MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | (parent != nullptr ? MCI_ANIM_OPEN_WS | MCI_ANIM_OPEN_PARENT : 0);
    // Opening goes to device 0 because the device has no id yet; the new one comes back in the
    // parameter block.
    const MCIERROR e = mciSendCommand(0, MCI_OPEN, flags, &open);
    *id = open.wDeviceID;
    return e;
  }
  MCIERROR Play(MCIDEVICEID id) {
    MCI_PLAY_PARMS play;
    play.dwCallback = &listener;
    // With MCI_NOTIFY the call returns at once and the outcome reaches the listener later, when
    // messages are pumped.
    return mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, &play);
  }
  // Moves the clock, then pumps twice so that a message posted during the first pass is also
  // delivered. Step(0) delivers what is waiting without letting time pass.
  static void Step(DWORD ms) {
    clocktest::Advance(ms);
    PumpWaitingMessages();
    PumpWaitingMessages();
  }
  std::string Write(const std::string& name, const std::string& bytes) { return dir.write(name, bytes); }

  TempDir dir;
  Listener listener;
};

TEST_F(Mci, RefusesWhatItCannotPlay) {
  struct Case {
    const char* type;
    std::string file;  // empty: no such file
    MCIERROR error;
  };
  const std::string good = Write("good.wav", Wave(1, 8000, 8, 800));
  // Format tag 2 is ADPCM; the rest of the file matches the good one, so the tag alone causes the
  // refusal.
  const std::string adpcm = Write("adpcm.wav", Wave(2, 8000, 8, 800));
  const std::string text = Write("text.wav", "RIFF....WAVEnot chunks at all");
  std::string noFormat = Wave(1, 8000, 8, 800);
  // Byte 12 is where the "fmt " name starts, after "RIFF", the size and "WAVE". Renaming it leaves
  // a well-formed file without a format.
  noFormat.replace(12, 4, "junk");
  const std::string unformatted = Write("nofmt.wav", noFormat);
  // A movie whose stream header asks for a frame wider than any allowed.
  const std::string wide = dir.file("wide.avi");
  ASSERT_EQ(vfwtest::WriteMovie(wide, vfwtest::MovieSpec{}), "");
  {
    std::ifstream in(wide, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reader is closed before the same path is opened for truncation below.
    in.close();
    const std::size_t strh = bytes.find("strh");
    ASSERT_NE(strh, std::string::npos);
    // The chunk's name and size take 8 bytes, and rcFrame.right lies 52 bytes into the stream
    // header. The bytes 0x20, 0x4E, low byte first, give 0x4E20 = 20000.
    bytes[strh + 8 + 52] = static_cast<char>(0x20);  // rcFrame.right = 20000
    bytes[strh + 8 + 53] = static_cast<char>(0x4E);
    std::ofstream(wide, std::ios::binary | std::ios::trunc) << bytes;
  }
  for (const Case& c : {Case{"avivideo", wide, MCIERR_INVALID_FILE}, Case{"cdaudio", good, MCIERR_INVALID_DEVICE_NAME}, Case{"waveaudio", "", MCIERR_FILE_NOT_FOUND},
                       Case{"waveaudio", text, MCIERR_INVALID_FILE}, Case{"waveaudio", adpcm, MCIERR_INVALID_FILE},
                       Case{"waveaudio", unformatted, MCIERR_INVALID_FILE}, Case{"avivideo", good, MCIERR_INVALID_FILE}}) {
    MCIDEVICEID id = 99;
    const std::string path = c.file.empty() ? dir.file("missing.wav") : c.file;
    EXPECT_EQ(Open(c.type, path, &id), c.error) << c.type << " " << path;
    // A refused open must leave no half-made device behind.
    EXPECT_EQ(mcitest::OpenDevices(), 0);
  }
  EXPECT_EQ(mciSendCommand(12345, MCI_PLAY, 0, nullptr), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(mciSendCommand(12345, MCI_CLOSE, 0, nullptr), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(Mci, SoundPlaysItsLengthAndSaysSo) {
  struct Case {
    std::string bytes;
    DWORD lengthMs;
  };
  // 8000 bytes a second: 4000 bytes are 500 ms, also behind a LIST chunk; a data chunk that
  // claims more than the file holds plays what is there.
  for (const Case& c : {Case{Wave(1, 8000, 8, 4000), 500}, Case{Wave(1, 8000, 8, 4000, true), 500},
                        Case{Wave(1, 8000, 8, 2000, false, 90000), 250}}) {
    const std::string path = Write("tone.wav", c.bytes);
    MCIDEVICEID id = 0;
    ASSERT_EQ(Open("waveaudio", path, &id), 0u);
    MCI_STATUS_PARMS status;
    status.dwItem = MCI_STATUS_LENGTH;
    ASSERT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &status), 0u);
    // In the third case the 2000 bytes present give 250 ms; the claimed 90000 would give 11250.
    EXPECT_EQ(status.dwReturn, c.lengthMs);
    listener.heard.clear();
    ASSERT_EQ(Play(id), 0u);
    // Stops 10 ms short, so a notification sent too early is caught; the next step lands exactly
    // on the end.
    Step(c.lengthMs - 10);
    EXPECT_TRUE(listener.heard.empty());
    Step(10);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0], (std::pair<WPARAM, LPARAM>{MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(id)}));
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, nullptr), 0u);
    Step(1000);
    EXPECT_EQ(listener.heard.size(), 1u) << "nothing more after the end";
  }
}

TEST_F(Mci, APlayEndedEarlyIsAbortedOrSuperseded) {
  // 8000 bytes at 8000 a second last 1000 ms.
  const std::string path = Write("tone.wav", Wave(1, 8000, 8, 8000));
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("waveaudio", path, &id), 0u);
  ASSERT_EQ(Play(id), 0u);
  Step(300);
  // Playing again while the first play runs replaces it, and the first one's notification says so.
  ASSERT_EQ(Play(id), 0u);
  Step(0);
  ASSERT_EQ(listener.heard.size(), 1u);
  EXPECT_EQ(listener.heard[0].first, MCI_NOTIFY_SUPERSEDED);
  // The second play is now at 900 ms of 1000. Had it gone on from 300 ms, it would have ended
  // after 700 and been heard here.
  Step(900);
  EXPECT_EQ(listener.heard.size(), 1u) << "the new play starts from the beginning";
  // Closing in the middle of a play ends it, and its notification still reaches the listener after
  // the device is gone.
  mciSendCommand(id, MCI_CLOSE, 0, nullptr);
  Step(0);
  ASSERT_EQ(listener.heard.size(), 2u);
  EXPECT_EQ(listener.heard[1].first, MCI_NOTIFY_ABORTED);
}

TEST_F(Mci, MovieShowsItsFramesInAChildWindow) {
  vfwtest::MovieSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.frames = 10;
  spec.rate = 10;
  spec.audio = true;
  spec.audioRate = 8000;
  const std::string path = dir.file("movie.avi");
  ASSERT_EQ(vfwtest::WriteMovie(path, spec), "");
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("avivideo", path, &id, &listener), 0u);
  MCI_STATUS_PARMS status;
  status.dwItem = MCI_ANIM_STATUS_HWND;
  ASSERT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &status), 0u);
  // The status value carries the window as a CWnd pointer.
  auto* movie = reinterpret_cast<CWnd*>(status.dwReturn);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetParent(), &listener);
  EXPECT_FALSE(movie->IsWindowVisible()) << "hidden until shown";
  MCI_ANIM_WINDOW_PARMS show;
  show.nCmdShow = SW_SHOW;
  ASSERT_EQ(mciSendCommand(id, MCI_WINDOW, MCI_ANIM_WINDOW_STATE, &show), 0u);
  EXPECT_TRUE(movie->IsWindowVisible());
  MCI_ANIM_RECT_PARMS where;
  ASSERT_EQ(mciSendCommand(id, MCI_WHERE, MCI_ANIM_WHERE_SOURCE, &where), 0u);
  EXPECT_EQ(where.rc.right, 64);
  EXPECT_EQ(where.rc.bottom, 48);

  ASSERT_EQ(Play(id), 0u);
  const std::vector<BYTE> frame0 = vfwtest::MakeFrame24(64, 48, 0), frame5 = vfwtest::MakeFrame24(64, 48, 5);
  auto pixel = [](const std::vector<BYTE>& dib, int x, int y) {
    const DWORD row = vfwtest::RowBytes(64, 24);
    // The rows are stored bottom up and the pixels as blue, green, red. For (10, 10) the row is 47
    // - 10 = 37, so the pixel starts at 40 + 192 * 37 + 30 = 7174.
    const BYTE* p = dib.data() + 40 + row * static_cast<DWORD>(47 - y) + 3 * static_cast<DWORD>(x);
    return qRgb(p[2], p[1], p[0]);
  };
  // The first frame must be in the picture as soon as Play returns, before any time has passed.
  EXPECT_EQ(movie->BackingImage()->pixel(10, 10), pixel(frame0, 10, 10));
  // At 10 frames a second, 500 ms lead to frame 5.
  Step(500);
  EXPECT_EQ(movie->BackingImage()->pixel(10, 10), pixel(frame5, 10, 10));
  // This makes 990 ms of the movie's 1000, so nothing may be heard yet; the next step passes the
  // end at 1010.
  Step(490);
  EXPECT_TRUE(listener.heard.empty());
  Step(20);
  ASSERT_EQ(listener.heard.size(), 1u);
  EXPECT_EQ(listener.heard[0].first, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, nullptr), 0u);
  EXPECT_EQ(listener.GetWindow(GW_CHILD), nullptr) << "the picture window goes with the device";
}

}  // namespace
