/*
 * Shows a media source in a window with a picture, sound, a position bar and buttons, either as a
 * modal range editor or as a free window that starts playing at once. INITPLAYPANE builds the pane
 * and opens its source before the window exists, because window set-up already loads a picture.
 * Everything then revolves around position_: the timer sets it from a clock, while the bar and the
 * buttons set it through SeekTo, and both routes end in LoadPicture and ShowPosition. The sound
 * output, while there is one, is the clock that the picture follows.
 */
#include "platform/maker/ui/play_pane.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <cstring>

#include "platform/framework/window_dc.h"
#include "platform/win/clocks.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"

namespace {

constexpr UINT kPlayTimer = 1;
constexpr int kPadding = 4;         // pixels around the picture and between the rows
constexpr int kButtonRowPx = 22;
constexpr int kBarPx = 14;

// Read when sound starts, so a change leaves sound that is already running alone until the next
// start or seek.
bool& SoundEnabled() {
  static bool enabled = true;
  return enabled;
}

// Owns the free windows. A range editor is never listed here, as it lives only as long as the
// INITPLAYPANE call that runs it.
std::vector<std::unique_ptr<CPlayPane>>& Panes() {
  static std::vector<std::unique_ptr<CPlayPane>> panes;
  return panes;
}

// A pane closes its window from within its own methods and so cannot be deleted there. The object
// stays in the list until this sweep, which runs when panes are opened or listed.
void DeleteClosedPanes() {
  auto& panes = Panes();
  panes.erase(std::remove_if(panes.begin(), panes.end(), [](const auto& p) { return !p->IsCreated(); }),
              panes.end());
}

}  // namespace

// Sound of the source, pulled by the audio device from a position of the source on.
class PlaySoundOutput : public QIODevice {
 public:
  // Keeps a reference to the source, which must therefore outlive this object.
  PlaySoundOutput(const PlaySource& source, const QAudioDevice& device, const QAudioFormat& format)
      : source_(source), sink_(device, format) {}
  ~PlaySoundOutput() override { Stop(); }

  bool Start(LONG fromMs) {
    Stop();
    // next_ counts sample blocks, while fromMs_ remembers the same place in milliseconds as the
    // base for PlayedMs, because the sink counts its played time from zero at each start.
    next_ = source_.SampleAt(fromMs);
    fromMs_ = fromMs;
    // The sink pulls its data through readData, so the device has to be open before the sink
    // starts.
    open(QIODevice::ReadOnly);
    sink_.start(this);
    return sink_.error() == QAudio::NoError;
  }
  void Stop() {
    sink_.stop();
    if (isOpen()) close();
  }
  // The position in the source the device has played up to.
  LONG PlayedMs() const { return fromMs_ + static_cast<LONG>(sink_.processedUSecs() / 1000); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const LONG block = source_.SoundFormat().nBlockAlign;
    // Rounds the request down to whole sample blocks and caps it at 1 MiB. With 4-byte blocks a
    // request of 4098 bytes becomes 4096, and next_ then moves on by 1024 when all of it is read.
    const LONG want = static_cast<LONG>(std::min<qint64>(maxSize, 1 << 20)) / block * block;
    const LONG got = want > 0 ? source_.ReadSound(next_, data, want) : 0;
    next_ += got / block;
    return got;
  }
  qint64 writeData(const char*, qint64) override { return -1; }
  bool isSequential() const override { return true; }

 private:
  const PlaySource& source_;
  QAudioSink sink_;
  LONG next_ = 0;
  LONG fromMs_ = 0;
};

// The position bar: a groove from the range's start to its end with a thumb at the position and,
// when the range is edited, the marked part. Pressing or dragging on it moves the position.
class PlayPositionBar : public CWnd {
 public:
  explicit PlayPositionBar(CPlayPane* pane) : pane_(pane) {}

  // No background erase is needed, because OnPaint fills the whole client area.
  void Refresh() { Invalidate(FALSE); }

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(192, 192, 192));
    const int w = r.right - r.left, h = r.bottom - r.top;
    RECT groove{kPadding, h / 2 - 2, w - kPadding, h / 2 + 2};
    dc.Draw3dRect(&groove, RGB(128, 128, 128), RGB(255, 255, 255));
    // Equal marks leave the groove bare.
    if (pane_->MarkOut() > pane_->MarkIn()) {
      RECT marked{XOf(pane_->MarkIn()), h / 2 - 1, XOf(pane_->MarkOut()), h / 2 + 1};
      dc.FillSolidRect(&marked, RGB(0, 0, 128));
    }
    const int x = XOf(pane_->Position());
    // Seven pixels wide and centred on x. The padding of 4 leaves room for it at both ends of the
    // groove.
    RECT thumb{x - 3, 1, x + 4, h - 1};
    dc.FillSolidRect(&thumb, RGB(192, 192, 192));
    dc.Draw3dRect(&thumb, RGB(255, 255, 255), RGB(0, 0, 0));
  }
  void OnLButtonDown(UINT, POINT p) override {
    // With the mouse captured, the drag goes on when the pointer leaves the bar; TimeOf clamps
    // such points to the ends.
    SetCapture();
    dragging_ = true;
    pane_->SeekTo(TimeOf(p.x));
  }
  void OnMouseMove(UINT, POINT p) override {
    if (dragging_) pane_->SeekTo(TimeOf(p.x));
  }
  void OnLButtonUp(UINT, POINT p) override {
    if (!dragging_) return;
    dragging_ = false;
    ReleaseCapture();
    pane_->SeekTo(TimeOf(p.x));
  }

 private:
  int Span() const {
    RECT r;
    GetClientRect(&r);
    // At least 1, because TimeOf divides by it even when the bar is narrower than its padding.
    return std::max(1, static_cast<int>(r.right - r.left) - 2 * kPadding);
  }
  // Maps a time to a pixel. With a range of 0..10000 ms and a span of 300, 2500 ms lands at 4 + 75
  // = 79. The product is 64-bit since an hour of 3600000 ms times 600 pixels already exceeds 32
  // bits. An empty range puts everything at the left end.
  int XOf(LONG ms) const {
    const LONG len = pane_->RangeEnd() - pane_->RangeStart();
    if (len <= 0) return kPadding;
    return kPadding + static_cast<int>(static_cast<long long>(ms - pane_->RangeStart()) * Span() / len);
  }
  // The inverse of XOf: pixel 79 in the same example gives 75 * 10000 / 300 = 2500 ms.
  LONG TimeOf(int x) const {
    const LONG len = pane_->RangeEnd() - pane_->RangeStart();
    const int clamped = std::clamp(x - kPadding, 0, Span());
    return pane_->RangeStart() + static_cast<LONG>(static_cast<long long>(clamped) * len / Span());
  }

  CPlayPane* pane_;
  bool dragging_ = false;
};

// Lays the pane out in pixels and converts to dialog units, 4 to the base width and 8 to the base
// height. It runs before the members are set, so it works from its arguments alone.
DialogTemplate CPlayPane::MakeTemplate(const std::string& path, int width, int height, bool editRange) {
  const DialogBaseUnits base = BaseUnitsOf("MS Sans Serif", 8);
  const auto du_x = [&](int px) { return static_cast<short>(px * 4 / std::max(1, base.x)); };
  const auto du_y = [&](int px) { return static_cast<short>(px * 8 / std::max(1, base.y)); };
  // The first button row needs 240 pixels: controls of 44, 44, 24, 24 and 80 plus six gaps of 4. A
  // narrower picture therefore does not narrow the window.
  const int clientW = std::max(width + 2 * kPadding, editRange ? 300 : 240);
  const int rows = editRange ? 2 : 1;
  // For a picture 240 high the buttons start at 240 + 8 + 14 + 4 = 266, and the client height is
  // 292 with one row or 318 with two.
  const int top = height + 2 * kPadding + kBarPx + kPadding;
  const int clientH = top + rows * (kButtonRowPx + kPadding);

  DialogTemplate t;
  t.id = kPlayPaneTemplateId;
  t.caption = PathFileName(path);
  t.x = 20;
  t.y = 20;
  t.cx = du_x(clientW);
  t.cy = du_y(clientH);
  // The conversion above rounds down, so the exact pixel size is passed along as well.
  t.minClientWidth = clientW;
  t.minClientHeight = clientH;
  const short y = du_y(top), bh = du_y(kButtonRowPx), bw = du_x(44);
  short x = du_x(kPadding);
  const short gap = du_x(kPadding);
  t.controls.push_back({kPlayButton, ControlKind::PushButton, "Play", x, y, bw, bh, 0});
  x = static_cast<short>(x + bw + gap);
  t.controls.push_back({kStopButton, ControlKind::PushButton, "Stop", x, y, bw, bh, 0});
  x = static_cast<short>(x + bw + gap);
  t.controls.push_back({kStepBackButton, ControlKind::PushButton, "<", x, y, du_x(24), bh, 0});
  x = static_cast<short>(x + du_x(24) + gap);
  t.controls.push_back({kStepForwardButton, ControlKind::PushButton, ">", x, y, du_x(24), bh, 0});
  x = static_cast<short>(x + du_x(24) + gap);
  t.controls.push_back({kTimeCodeText, ControlKind::Text, "00:00:00:00", x, static_cast<short>(y + du_y(4)),
                        du_x(80), du_y(14), kControlNoPrefix});
  if (editRange) {
    const short y2 = du_y(top + kButtonRowPx + kPadding);
    short x2 = du_x(kPadding);
    t.controls.push_back({kSetInButton, ControlKind::PushButton, "Set In", x2, y2, bw, bh, 0});
    x2 = static_cast<short>(x2 + bw + gap);
    t.controls.push_back({kSetOutButton, ControlKind::PushButton, "Set Out", x2, y2, bw, bh, 0});
    x2 = static_cast<short>(x2 + bw + gap);
    t.controls.push_back({IDOK, ControlKind::DefPushButton, "OK", x2, y2, bw, bh, 0});
    x2 = static_cast<short>(x2 + bw + gap);
    t.controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", x2, y2, bw, bh, 0});
  }
  return t;
}

// Width, height and fps are raised to at least 1, as fps is a divisor later on. The end is taken
// unchecked and only settled by OpenSource, once the duration is known. markIn_ and position_ copy
// start_, so start_ has to be declared before them.
CPlayPane::CPlayPane(const std::string& path, LONG start, LONG end, int width, int height, int fps,
                     const ImageSequenceHeader* sequence, bool editRange)
    : CDialog(MakeTemplate(path, std::max(width, 1), std::max(height, 1), editRange)),
      path_(path),
      width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      fps_(fps > 0 ? fps : 1),
      editRange_(editRange),
      start_(std::max<LONG>(start, 0)),
      end_(end),
      markIn_(start_),
      markOut_(end),
      position_(start_) {
  if (sequence != nullptr) {
    sequence_ = *sequence;
    hasSequence_ = true;
  }
}

CPlayPane::~CPlayPane() {
  // The sound goes first because it reads from source_.
  StopSound();
  if (drawDib_ != nullptr) DrawDibClose(drawDib_);
  if (bar_ && bar_->IsCreated()) bar_->DestroyWindow();
}

bool CPlayPane::OpenSource() {
  if (!source_.Open(path_, hasSequence_ ? &sequence_ : nullptr, fps_)) return false;
  const LONG length = source_.DurationMs();
  // A missing or too large end becomes the end of the source: start 2000 and end 0 in a 10000 ms
  // source give 2000..10000. A start beyond the source gives an empty range at that start.
  if (end_ <= start_ || end_ > length) end_ = std::max(length, start_);
  start_ = std::min(start_, end_);
  // Taken before the range may widen below. Given 2000..5000 of a 10000 ms source, a range editor
  // has its marks at 2000 and 5000, its position at 2000 and a range of 0..10000.
  markIn_ = start_;
  markOut_ = end_;
  position_ = start_;
  // Editing a range, the marks start at the range given and may go anywhere in the source.
  if (editRange_ && length > 0) {
    start_ = 0;
    end_ = length;
  }
  return true;
}

BOOL CPlayPane::OnInitDialog() {
  drawDib_ = DrawDibOpen();
  MapCommand(kPlayButton, BN_CLICKED, [this] { OnPlayButton(); });
  MapCommand(kStopButton, BN_CLICKED, [this] { Stop(); });
  MapCommand(kStepBackButton, BN_CLICKED, [this] { StepBack(); });
  MapCommand(kStepForwardButton, BN_CLICKED, [this] { StepForward(); });
  MapCommand(kSetInButton, BN_CLICKED, [this] { OnSetIn(); });
  MapCommand(kSetOutButton, BN_CLICKED, [this] { OnSetOut(); });
  RECT client;
  GetClientRect(&client);
  // The bar is not part of the template; it is placed by hand below the picture once the client
  // width is known.
  bar_ = std::make_unique<PlayPositionBar>(this);
  const RECT barRect{kPadding, height_ + 2 * kPadding, client.right - kPadding, height_ + 2 * kPadding + kBarPx};
  bar_->Create("", WS_CHILD | WS_VISIBLE, barRect, this, kPositionBar);
  LoadPicture();
  ShowPosition();
  return TRUE;
}

void CPlayPane::OnPaint() {
  CPaintDC dc(this);
  RECT area{kPadding, kPadding, kPadding + width_, kPadding + height_};
  // Anything shorter than a header counts as no picture and is painted black, as for a source with
  // sound only.
  if (picture_.size() >= sizeof(BITMAPINFOHEADER)) {
    // The pixels follow the header in the same block.
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(picture_.data());
    DrawDibDraw(drawDib_, &dc, area.left, area.top, width_, height_, header, nullptr, 0, 0, -1, -1, DDF_HALFTONE);
  } else {
    dc.FillSolidRect(&area, RGB(0, 0, 0));
  }
}

void CPlayPane::LoadPicture() {
  LONG frame = 0;
  if (source_.Kind() == PlayKind::Sound || source_.Kind() == PlayKind::None) {
    if (!picture_.empty()) {
      picture_.clear();
      InvalidateRect(nullptr, FALSE);
    }
    return;
  }
  // At the end of the range the last frame that starts inside it stays on.
  const LONG at = position_ >= end_ && end_ > start_ ? end_ - 1 : position_;
  // With a range ending at 10000 and the position there, the frame is looked up at 9999.
  frame = source_.FrameAt(at);
  // The timer can fire several times within one frame; this avoids fetching and repainting the
  // same picture.
  if (frame == shownFrame_ && !picture_.empty()) return;
  std::vector<std::uint8_t> next;
  // When the fetch fails, the previous picture and its frame number stay, so the next call tries
  // again.
  if (source_.PictureAt(at, &next, &frame)) {
    picture_ = std::move(next);
    shownFrame_ = frame;
    RECT area{kPadding, kPadding, kPadding + width_, kPadding + height_};
    InvalidateRect(&area, FALSE);
  }
}

// Has to follow any change of position, marks or playing state, since the time text, the
// Play/Pause label and the bar are refreshed only here.
void CPlayPane::ShowPosition() {
  SetDlgItemText(kTimeCodeText, PlayTimeCode(position_, fps_));
  SetDlgItemText(kPlayButton, playing_ ? "Pause" : "Play");
  if (bar_) bar_->Refresh();
}

// While sound plays, the device's own progress is the time, which keeps the picture in step with
// what is heard. Otherwise it is the time elapsed since playFrom_ was set.
LONG CPlayPane::ClockPosition() const {
  if (sound_ != nullptr) return sound_->PlayedMs();
  return playFrom_ + static_cast<LONG>(GetTickCount() - playTick_);
}

// The step for sources without frames: 33 ms at 30 fps, and never 0 however high the rate.
LONG CPlayPane::FrameStepMs() const { return std::max<LONG>(1, 1000 / fps_); }

// Every early return leaves sound_ null, which makes ClockPosition use the tick count, so the pane
// plays on silently.
void CPlayPane::StartSound() {
  StopSound();
  if (!SoundEnabled() || !source_.HasSound()) return;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return;
  const PCMWAVEFORMAT& f = source_.SoundFormat();
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(f.nSamplesPerSec));
  format.setChannelCount(f.nChannels);
  // 8-bit PCM is unsigned; any other depth is played as signed 16-bit.
  format.setSampleFormat(f.wBitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) return;
  sound_ = std::make_unique<PlaySoundOutput>(source_, device, format);
  // A sink that failed to start must not stay, or ClockPosition would wait on a device that makes
  // no progress.
  if (!sound_->Start(position_)) sound_.reset();
}

void CPlayPane::StopSound() {
  if (sound_ != nullptr) sound_->Stop();
  sound_.reset();
}

void CPlayPane::Play() {
  if (playing_) return;
  // Playing from the end starts the range over.
  if (position_ >= end_) position_ = start_;
  playing_ = true;
  // Set even when sound is expected, because the tick clock takes over if StartSound gives none.
  playFrom_ = position_;
  playTick_ = GetTickCount();
  StartSound();
  // The timer only polls the clock, so its interval affects smoothness, not speed. 25 fps gives 40
  // ms; 1 fps is cut to 200 and 200 fps raised to 10.
  SetTimer(kPlayTimer, static_cast<UINT>(std::clamp(1000 / fps_, 10, 200)));
  ShowPosition();
}

// The position stays where the last timer call or seek put it. Calling this on a resting pane does
// nothing, so other methods call it freely.
void CPlayPane::Pause() {
  if (!playing_) return;
  playing_ = false;
  KillTimer(kPlayTimer);
  StopSound();
  ShowPosition();
}

void CPlayPane::Stop() {
  // Pausing first keeps SeekTo from restarting the sound at the new place.
  Pause();
  SeekTo(start_);
}

void CPlayPane::OnPlayButton() {
  if (playing_) {
    Pause();
  } else {
    Play();
  }
}

void CPlayPane::OnTimer(UINT id) {
  // Drops a timer message that arrives after playing has ended.
  if (id != kPlayTimer || !playing_) return;
  LONG now = ClockPosition();
  if (now >= end_) {
    // Stops on the last frame of the range.
    playing_ = false;
    KillTimer(kPlayTimer);
    StopSound();
    // Lies just past the last frame; LoadPicture steps back into the range for the picture, and
    // the next Play starts over.
    position_ = end_;
  } else {
    position_ = std::max(now, start_);
  }
  LoadPicture();
  ShowPosition();
}

// Clamps to the range, so callers may pass any time. During play the tick clock is rebased before
// the sound restarts, which keeps the time right if the sound does not come back.
void CPlayPane::SeekTo(LONG ms) {
  position_ = std::clamp(ms, start_, end_);
  if (playing_) {
    playFrom_ = position_;
    playTick_ = GetTickCount();
    if (sound_ != nullptr) StartSound();
  }
  LoadPicture();
  ShowPosition();
}

void CPlayPane::StepBack() {
  Pause();
  if (source_.Kind() == PlayKind::Video || source_.Kind() == PlayKind::Sequence) {
    const LONG frame = source_.FrameAt(position_);
    // From anywhere in frame 5 this goes to the start of frame 4, not of frame 5.
    SeekTo(frame > 0 ? source_.FrameStartMs(frame - 1) : start_);
  } else {
    SeekTo(position_ - FrameStepMs());
  }
}

void CPlayPane::StepForward() {
  Pause();
  if (source_.Kind() == PlayKind::Video || source_.Kind() == PlayKind::Sequence) {
    const LONG frame = source_.FrameAt(position_);
    // From the last frame there is no next start, so the position moves to the end of the range.
    if (frame + 1 < source_.FrameCount()) SeekTo(source_.FrameStartMs(frame + 1));
    else SeekTo(end_);
  } else {
    SeekTo(position_ + FrameStepMs());
  }
}

void CPlayPane::OnSetIn() {
  markIn_ = position_;
  // Keeps in at or before out by dragging the other mark along: with marks 2000 and 5000, setting
  // in at 6000 puts both at 6000. OnSetOut mirrors this.
  if (markOut_ < markIn_) markOut_ = markIn_;
  ShowPosition();
}

void CPlayPane::OnSetOut() {
  markOut_ = position_;
  if (markIn_ > markOut_) markIn_ = markOut_;
  ShowPosition();
}

void CPlayPane::OnOK() {
  // Stops timer and sound while the window still exists. A free pane then loses only its window,
  // and its object waits for the next sweep.
  Pause();
  if (IsModal()) {
    EndDialog(IDOK);
  } else {
    DestroyWindow();
  }
}

void CPlayPane::OnCancel() {
  Pause();
  if (IsModal()) {
    EndDialog(IDCANCEL);
  } else {
    DestroyWindow();
  }
}

// Returns 0 on failure, the dialog result for a range editor and 1 for a free window. A null start
// or end counts as 0, and an end of 0 plays to the end of the source.
int INITPLAYPANE(const std::string& path, LONG* start, LONG* end, const RECT& rect, int fps,
                 const ImageSequenceHeader* sequence, bool editRange) {
  DeleteClosedPanes();
  const LONG from = start != nullptr ? *start : 0;
  const LONG to = end != nullptr ? *end : 0;
  auto pane = std::make_unique<CPlayPane>(path, from, to, static_cast<int>(rect.right - rect.left),
                                          static_cast<int>(rect.bottom - rect.top), fps, sequence, editRange);
  if (!pane->OpenSource()) {
    AfxMessageBox("Unable to play " + path, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  if (editRange) {
    const int result = pane->DoModal();
    // The caller's times are written only on OK; Cancel leaves them untouched.
    if (result == IDOK) {
      if (start != nullptr) *start = pane->MarkIn();
      if (end != nullptr) *end = pane->MarkOut();
    }
    return result;
  }
  if (!pane->Create()) return 0;
  // Comes after Create because the timer needs a window.
  pane->Play();
  Panes().push_back(std::move(pane));
  return 1;
}

// The pointers are borrowed; they hold until the next sweep or CloseAllPlayPanes deletes the
// panes.
std::vector<CPlayPane*> OpenPlayPanes() {
  DeleteClosedPanes();
  std::vector<CPlayPane*> out;
  for (const auto& p : Panes()) out.push_back(p.get());
  return out;
}

void CloseAllPlayPanes() {
  for (const auto& p : Panes()) {
    if (p->IsCreated()) p->DestroyWindow();
  }
  Panes().clear();
}

void SetPlayPaneSoundEnabled(bool enabled) { SoundEnabled() = enabled; }
