/*
 * Plays WAV files and AVI movies through mciSendCommand. MCI_OPEN builds a Device and stores it in
 * Devices() under a new id; the other commands find it by that id, and MCI_CLOSE destroys it.
 * While a play runs, a PlayClock tells the time, either from an audio output that pulls PCM
 * through a SoundFeed or from the tick count. A timer on the device's window calls Poll, which
 * shows the movie frame due at that time and ends the play once the length is reached. A play's
 * end is posted to the callback window if notice was asked for.
 */
#include "platform/vfw/mci/mci.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>

#include "platform/framework/window_dc.h"
#include "platform/gdi/draw_dib.h"
#include "platform/vfw/avifile.h"
#include "platform/win/clocks.h"
#include "platform/win/frame_limits.h"

namespace {

constexpr UINT kPollTimer = 1;
// The tick does not set the speed of a movie: the frame is chosen by the clock, so a late tick
// skips frames instead of slowing the picture down.
constexpr UINT kPollMs = 10;

bool& ForcedSilent() {
  static bool on = false;
  return on;
}

// Builds the value byte by byte, so neither alignment nor the machine's byte order matters: 44 AC
// 00 00 in hex gives 44100. Widening before the shift keeps the top byte out of a signed int.
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// PCM sound read on demand: a WAV file's data chunk or an AVI file's audio stream.
class PcmSource {
 public:
  // Virtual because Device owns its source through a PcmSource pointer.
  virtual ~PcmSource() = default;
  // Up to `bytes` bytes from byte offset `at` of the sound; the count read.
  virtual long Read(long at, char* out, long bytes) = 0;
  PCMWAVEFORMAT format;
  long totalBytes = 0;
  // Multiplies in 64 bits because bytes times 1000 can exceed 32 bits. 441000 bytes at 176400
  // bytes per second give 2500 ms; a rate of 0 gives 0 instead of a division by zero.
  DWORD LengthMs() const {
    return format.nAvgBytesPerSec == 0
               ? 0
               : static_cast<DWORD>(static_cast<long long>(totalBytes) * 1000 / format.nAvgBytesPerSec);
  }
};

class WaveFileSource : public PcmSource {
 public:
  ~WaveFileSource() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  // The RIFF chunks of the file: its PCM "fmt " and "data" chunks. False for anything else.
  bool Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) return false;
    std::fseek(file_, 0, SEEK_END);
    const long size = std::ftell(file_);
    unsigned char head[12];
    std::fseek(file_, 0, SEEK_SET);
    if (size < 12 || std::fread(head, 1, 12, file_) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
      return false;
    bool haveFormat = false;
    long at = 12;
    // Stops when fewer than the 8 bytes of a chunk header are left.
    while (at + 8 <= size) {
      unsigned char chunk[8];
      std::fseek(file_, at, SEEK_SET);
      if (std::fread(chunk, 1, 8, file_) != 8) return false;
      const long length = static_cast<long>(Le32(chunk + 4));
      if (length < 0 || length > size - at - 8) {
        // A data chunk cut short by the file's end plays what is there.
        if (std::memcmp(chunk, "data", 4) != 0) return false;
      }
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        // Only the 16 bytes common to PCM formats are read. A longer chunk does no harm, as the
        // next one is found by its offset and not by the file position.
        unsigned char f[16];
        if (length < 16 || std::fread(f, 1, 16, file_) != 16) return false;
        format.wFormatTag = Le16(f);
        format.nChannels = Le16(f + 2);
        format.nSamplesPerSec = Le32(f + 4);
        format.nAvgBytesPerSec = Le32(f + 8);
        format.nBlockAlign = Le16(f + 12);
        format.wBitsPerSample = Le16(f + 14);
        haveFormat = true;
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        // The format must come before the samples, because it is checked as soon as the data chunk
        // is found.
        if (!haveFormat) return false;
        dataAt_ = at + 8;
        // Limits the sound to what the file holds: samples at offset 44 of a 1000-byte file give
        // at most 956 bytes, whatever the chunk claims.
        totalBytes = std::min(length, size - dataAt_);
        return Usable(format);
      }
      // RIFF chunks start at even offsets: a chunk of 5 bytes takes 8 + 5 + 1 = 14.
      at += 8 + length + (length & 1);
    }
    return false;
  }
  long Read(long at, char* out, long bytes) override {
    // Goes to zero or below at or past the end of the sound, and the next line then returns 0.
    bytes = std::min(bytes, totalBytes - at);
    if (bytes <= 0 || std::fseek(file_, dataAt_ + at, SEEK_SET) != 0) return 0;
    return static_cast<long>(std::fread(out, 1, static_cast<std::size_t>(bytes), file_));
  }
  // Accepts 8 or 16-bit PCM whose derived fields agree with each other: 16-bit stereo at 44100 Hz
  // needs a block of 4 bytes and 176400 bytes per second. LengthMs and the AVI reader divide by
  // these fields, so they must not be 0.
  static bool Usable(const PCMWAVEFORMAT& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.nChannels <= 8 && f.nSamplesPerSec > 0 &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
  }

 private:
  std::FILE* file_ = nullptr;
  long dataAt_ = 0;
};

// Reads the sound of an AVI file. One stream sample is one PCM block here, so byte offsets and
// sample numbers convert through nBlockAlign.
class AviAudioSource : public PcmSource {
 public:
  ~AviAudioSource() override {
    if (stream_ != nullptr) AVIStreamRelease(stream_);
  }
  bool Open(const std::string& path) {
    if (AVIStreamOpenFromFile(&stream_, path.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr) != 0) {
      // Keeps the destructor from releasing a stream that was never opened.
      stream_ = nullptr;
      return false;
    }
    LONG size = sizeof format;
    if (AVIStreamReadFormat(stream_, 0, &format, &size) != 0 || !WaveFileSource::Usable(format)) return false;
    start_ = AVIStreamStart(stream_);
    totalBytes = static_cast<long>(AVIStreamLength(stream_)) * format.nBlockAlign;
    return true;
  }
  long Read(long at, char* out, long bytes) override {
    const long block = format.nBlockAlign;
    // Rounds down to whole blocks: with 4-byte blocks, room for 10 bytes reads 2 samples, and room
    // for less than one block reads nothing.
    const LONG samples = static_cast<LONG>(std::min(bytes, totalBytes - at) / block);
    if (samples <= 0) return 0;
    LONG got = 0, gotSamples = 0;
    // Offset 0 of the sound is sample start_ of the stream, which need not be 0.
    if (AVIStreamRead(stream_, start_ + static_cast<LONG>(at / block), samples, out, static_cast<LONG>(bytes), &got,
                      &gotSamples) != 0)
      return 0;
    return got;
  }

 private:
  PAVISTREAM stream_ = nullptr;
  LONG start_ = 0;
};

// The samples pulled by the audio output from the source.
class SoundFeed : public QIODevice {
 public:
  // Holds a reference, so the source must outlive the feed.
  explicit SoundFeed(PcmSource& source) : source_(source) {}
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    // Caps one read at 1 MiB, which also keeps the size within the range of long.
    const long got = source_.Read(next_, data, static_cast<long>(std::min<qint64>(maxSize, 1 << 20)));
    next_ += got;
    return got;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  PcmSource& source_;
  // The next byte to hand out. Each play gets a new feed and so starts from the beginning.
  long next_ = 0;
};

// Where a play is: the audio output's position, or the platform clock's for the silent output
// (and for pictures without sound).
class PlayClock {
 public:
  // Each early return leaves sink_ empty, and ElapsedMs then runs on the tick count. Missing or
  // unsuitable audio hardware therefore makes a play silent but does not make it fail.
  PlayClock(PcmSource* sound, bool silent) {
    if (sound == nullptr || silent) return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat f;
    f.setSampleRate(static_cast<int>(sound->format.nSamplesPerSec));
    f.setChannelCount(sound->format.nChannels);
    f.setSampleFormat(sound->format.wBitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device.isFormatSupported(f)) return;
    feed_ = std::make_unique<SoundFeed>(*sound);
    // The feed has to be open before the sink starts to pull from it.
    feed_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, f);
    sink_->start(feed_.get());
    if (sink_->error() != QAudio::NoError) {
      // The sink goes first because it reads from the feed.
      sink_.reset();
      feed_.reset();
    }
  }
  ~PlayClock() {
    if (sink_) sink_->stop();
  }
  DWORD ElapsedMs() const {
    // The output's own progress in microseconds is the time, so the pictures follow the sound.
    if (sink_) return static_cast<DWORD>(sink_->processedUSecs() / 1000);
    // Unsigned subtraction stays right when the tick count wraps: a start at 0xFFFFFFF0 and a
    // reading of 0x10 give 32 ms.
    return GetTickCount() - started_;
  }

 private:
  DWORD started_ = GetTickCount();
  std::unique_ptr<SoundFeed> feed_;
  std::unique_ptr<QAudioSink> sink_;
};

class Device;

// The device's window: the picture window of a movie (a child of the caller's window), or a
// hidden one that only carries the device's timer.
class DeviceWindow : public CWnd {
 public:
  explicit DeviceWindow(Device* device) : device_(device) {}
  // Cuts the link before the window is destroyed, so that messages arriving during destruction do
  // not reach a Device that is being torn down.
  void Disconnect() { device_ = nullptr; }

 protected:
  void OnTimer(UINT id) override;
  void OnPaint() override;
  // Reports the background as erased without drawing it; Paint stretches the picture over the
  // whole client area, and erasing first would flicker.
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

 private:
  Device* device_;
};

class Device {
 public:
  Device(MCIDEVICEID id, bool movie) : id_(id), movie_(movie) {}
  ~Device() {
    // Comes first, while the window still exists to stop its timer and the sound source is still
    // there for the audio output.
    Stop(MCI_NOTIFY_ABORTED);
    if (getter_ != nullptr) AVIStreamGetFrameClose(getter_);
    if (video_ != nullptr) AVIStreamRelease(video_);
    if (window_) {
      window_->Disconnect();
      window_->DestroyWindow();
    }
  }

  MCIERROR OpenWave(const std::string& path) {
    auto wave = std::make_unique<WaveFileSource>();
    if (!wave->Open(path)) return std::fopen(path.c_str(), "rb") == nullptr ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE;
    sound_ = std::move(wave);
    lengthMs_ = sound_->LengthMs();
    // A sound needs a window as well, because the timer that drives Poll belongs to it.
    return MakeWindow(nullptr, 0) ? 0 : MCIERR_INVALID_FILE;
  }

  MCIERROR OpenMovie(const std::string& path, CWnd* parent, DWORD style) {
    if (AVIStreamOpenFromFile(&video_, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != 0) {
      video_ = nullptr;
      return MCIERR_INVALID_FILE;
    }
    AVISTREAMINFO info{};
    AVIStreamInfo(video_, &info, sizeof info);
    width_ = info.rcFrame.right - info.rcFrame.left;
    height_ = info.rcFrame.bottom - info.rcFrame.top;
    getter_ = AVIStreamGetFrameOpen(video_, nullptr);
    if (getter_ == nullptr) return MCIERR_INVALID_FILE;
    start_ = AVIStreamStart(video_);
    frames_ = AVIStreamLength(video_);
    // The time of the position just past the last frame. A negative result is raised to 0, as it
    // would turn into a huge DWORD.
    lengthMs_ = static_cast<DWORD>(std::max<LONG>(0, AVIStreamSampleToTime(video_, start_ + frames_)));
    if (width_ <= 0 || height_ <= 0) {
      // Without a usable frame rectangle in the stream header, the size is taken from the first
      // decoded picture.
      if (const auto* first = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(getter_, start_))) {
        width_ = first->biWidth;
        height_ = std::abs(first->biHeight);
      }
    }
    // The picture window is made at the movie's size: a hostile header gets no huge window.
    if (!FrameSizeAllowed(width_, height_)) return MCIERR_INVALID_FILE;
    auto audio = std::make_unique<AviAudioSource>();
    // Sound is optional: a movie whose audio is missing or not plain PCM still opens and plays
    // silently.
    if (audio->Open(path)) {
      sound_ = std::move(audio);
      // The longer of the two counts. If the sound outlasts the pictures, the last frame stays up,
      // since ShowFrameAt clamps to it.
      lengthMs_ = std::max(lengthMs_, sound_->LengthMs());
    }
    return MakeWindow(parent, style) ? 0 : MCIERR_INVALID_FILE;
  }

  MCIERROR Play(CWnd* callback, bool notify) {
    // Must run before callback_ is replaced, so that the notice about the earlier play goes to the
    // window that asked for it.
    Stop(MCI_NOTIFY_SUPERSEDED);
    callback_ = notify ? callback : nullptr;
    clock_ = std::make_unique<PlayClock>(sound_.get(), ForcedSilent());
    shownFrame_ = -1;
    playing_ = true;
    // Shows the first frame without waiting for a tick. It can also end the play at once, for
    // example at length 0, so playing_ is tested again before the timer starts.
    Poll();
    if (playing_ && window_) window_->SetTimer(kPollTimer, kPollMs);
    return 0;
  }

  // Ends a play: the callback hears `code` when it asked to.
  void Stop(WPARAM code) {
    // Makes a second Stop do nothing, so a play gives at most one notice.
    if (!playing_) return;
    playing_ = false;
    clock_.reset();
    if (window_ && window_->IsCreated()) window_->KillTimer(kPollTimer);
    // Posted and not sent, so the callback's handler does not run inside Stop, where it could send
    // commands to this device.
    if (callback_ != nullptr && callback_->IsCreated()) callback_->PostMessage(MM_MCINOTIFY, code, static_cast<LPARAM>(id_));
    callback_ = nullptr;
  }

  void Poll() {
    if (!playing_) return;
    // Read once, so that the frame and the end of the play are judged by the same moment.
    const DWORD at = clock_->ElapsedMs();
    // Stays 1 ms short of the end, because the end itself lies past the last frame: a length of
    // 2000 asks for at most 1999.
    if (movie_) ShowFrameAt(std::min(at, lengthMs_ > 0 ? lengthMs_ - 1 : 0));
    if (at >= lengthMs_) Stop(MCI_NOTIFY_SUCCESSFUL);
  }

  void Paint(CDC* dc) {
    if (!movie_ || getter_ == nullptr) return;
    // Before the first play shownFrame_ is -1, so the maximum selects the movie's first frame.
    const auto* frame =
        static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(getter_, std::max<LONG>(start_, shownFrame_)));
    if (frame == nullptr) return;
    RECT r;
    window_->GetClientRect(&r);
    HDRAWDIB dd = DrawDibOpen();
    DrawDibDraw(dd, dc, 0, 0, r.right, r.bottom, frame, nullptr, 0, 0, frame->biWidth, std::abs(frame->biHeight), 0);
    DrawDibClose(dd);
  }

  CWnd* Window() const { return window_.get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  DWORD LengthMs() const { return lengthMs_; }
  // An idle device reports 0, also after a play has ended. While playing, the clock can pass the
  // end before the next Poll, hence the limit.
  DWORD PositionMs() const { return playing_ ? std::min(clock_->ElapsedMs(), lengthMs_) : 0; }
  bool IsMovie() const { return movie_; }

 private:
  bool MakeWindow(CWnd* parent, DWORD style) {
    window_ = std::make_unique<DeviceWindow>(this);
    // A child window needs a movie, a parent and WS_CHILD in the style; otherwise a popup without
    // a parent is made.
    const bool child = movie_ && parent != nullptr && (style & WS_CHILD) != 0;
    // A wave device has size 0 by 0, so the window is made at least 1 by 1.
    const RECT r{0, 0, std::max(1, width_), std::max(1, height_)};
    return window_->CreateEx(0, nullptr, "", child ? WS_CHILD : WS_POPUP, r, child ? parent : nullptr) != FALSE;
  }

  void ShowFrameAt(DWORD ms) {
    const LONG frame = std::clamp<LONG>(AVIStreamTimeToSample(video_, static_cast<LONG>(ms)), start_, start_ + frames_ - 1);
    // Polls come faster than frames: at 25 frames a second one frame spans about four ticks and is
    // drawn once.
    if (frame == shownFrame_) return;
    // Set before Paint is called, because Paint takes the frame number from here.
    shownFrame_ = frame;
    CDC* dc = window_->GetDC();
    Paint(dc);
    window_->ReleaseDC(dc);
  }

  MCIDEVICEID id_;
  bool movie_;
  // Declared before clock_, so it is destroyed after the clock, whose feed refers to it.
  std::unique_ptr<PcmSource> sound_;
  PAVISTREAM video_ = nullptr;
  PGETFRAME getter_ = nullptr;
  LONG start_ = 0, frames_ = 0, shownFrame_ = -1;
  int width_ = 0, height_ = 0;
  DWORD lengthMs_ = 0;
  std::unique_ptr<DeviceWindow> window_;
  std::unique_ptr<PlayClock> clock_;
  // Not owned; null when the current play asked for no notice.
  CWnd* callback_ = nullptr;
  bool playing_ = false;
};

void DeviceWindow::OnTimer(UINT id) {
  if (id == kPollTimer && device_ != nullptr) device_->Poll();
}

void DeviceWindow::OnPaint() {
  CPaintDC dc(this);
  if (device_ != nullptr) device_->Paint(&dc);
}

// Owns the open devices; erasing an entry runs the Device destructor, which ends its play.
std::map<MCIDEVICEID, std::unique_ptr<Device>>& Devices() {
  static std::map<MCIDEVICEID, std::unique_ptr<Device>> devices;
  return devices;
}

MCIERROR Open(DWORD flags, void* params) {
  auto* open = static_cast<MCI_OPEN_PARMS*>(params);
  if ((flags & MCI_OPEN_TYPE) == 0 || open->lpstrDeviceType == nullptr) return MCIERR_INVALID_DEVICE_NAME;
  if ((flags & MCI_OPEN_ELEMENT) == 0 || open->lpstrElementName == nullptr) return MCIERR_UNSUPPORTED_FUNCTION;
  const bool movie = strcasecmp(open->lpstrDeviceType, "avivideo") == 0;
  if (!movie && strcasecmp(open->lpstrDeviceType, "waveaudio") != 0) return MCIERR_INVALID_DEVICE_NAME;
  static MCIDEVICEID next = 0;
  // Skips 0 when the counter wraps round, so no device gets that id.
  const MCIDEVICEID id = ++next == 0 ? ++next : next;
  // Held locally until it has opened: on an error it is destroyed here, no entry is stored and
  // wDeviceID stays untouched.
  auto device = std::make_unique<Device>(id, movie);
  MCIERROR error = 0;
  if (movie) {
    // Only avivideo reads the block as the larger animation structure, and the flags say which of
    // its extra fields are filled in.
    auto* anim = static_cast<MCI_ANIM_OPEN_PARMS*>(params);
    CWnd* parent = (flags & MCI_ANIM_OPEN_PARENT) ? anim->hWndParent : nullptr;
    const DWORD style = (flags & MCI_ANIM_OPEN_WS) ? anim->dwStyle : 0;
    error = device->OpenMovie(open->lpstrElementName, parent, style);
  } else {
    error = device->OpenWave(open->lpstrElementName);
  }
  if (error != 0) return error;
  open->wDeviceID = id;
  Devices()[id] = std::move(device);
  return 0;
}

}  // namespace

MCIERROR mciSendCommand(MCIDEVICEID id, UINT message, DWORD flags, void* params) {
  // Handled before the lookup, since no device exists yet for an open.
  if (message == MCI_OPEN) return params == nullptr ? MCIERR_NULL_PARAMETER_BLOCK : Open(flags, params);
  auto it = Devices().find(id);
  if (it == Devices().end()) return MCIERR_INVALID_DEVICE_ID;
  Device& device = *it->second;
  switch (message) {
    case MCI_CLOSE:
      Devices().erase(it);  // a play still running is aborted
      return 0;
    case MCI_PLAY: {
      // The block may be null here; the play then runs without a callback.
      const auto* play = static_cast<const MCI_PLAY_PARMS*>(params);
      return device.Play(play != nullptr ? play->dwCallback : nullptr, (flags & MCI_NOTIFY) != 0);
    }
    case MCI_STOP:
      device.Stop(MCI_NOTIFY_ABORTED);
      return 0;
    case MCI_STATUS: {
      auto* status = static_cast<MCI_STATUS_PARMS*>(params);
      if (status == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
      if (status->dwItem == MCI_ANIM_STATUS_HWND && device.IsMovie()) {
        // The window handle is a CWnd pointer, passed back as an integer.
        status->dwReturn = reinterpret_cast<std::uintptr_t>(device.Window());
      } else if (status->dwItem == MCI_STATUS_LENGTH) {
        status->dwReturn = device.LengthMs();
      } else if (status->dwItem == MCI_STATUS_POSITION) {
        status->dwReturn = device.PositionMs();
      } else {
        return MCIERR_UNSUPPORTED_FUNCTION;
      }
      return 0;
    }
    case MCI_WINDOW: {
      const auto* window = static_cast<const MCI_ANIM_WINDOW_PARMS*>(params);
      if (!device.IsMovie()) return MCIERR_UNSUPPORTED_FUNCTION;
      if (window != nullptr && (flags & MCI_ANIM_WINDOW_STATE)) device.Window()->ShowWindow(static_cast<int>(window->nCmdShow));
      return 0;
    }
    // Reports the size found when the movie was opened, not the window's present size.
    case MCI_WHERE: {
      auto* where = static_cast<MCI_ANIM_RECT_PARMS*>(params);
      if (!device.IsMovie()) return MCIERR_UNSUPPORTED_FUNCTION;
      if (where == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
      where->rc = RECT{0, 0, device.Width(), device.Height()};
      return 0;
    }
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

namespace mcitest {
// Play reads this when it makes its clock, so a change affects the next play and not one already
// running.
void UseSilentOutput(bool on) { ForcedSilent() = on; }
int OpenDevices() { return static_cast<int>(Devices().size()); }
}  // namespace mcitest
