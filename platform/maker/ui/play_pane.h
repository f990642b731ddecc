// The player window: plays a video, animation, image sequence, still picture or sound file from a
// start to an end time of the source, at a frame rate, in a picture of a given size. It has
// Play/Pause, Stop, step back and step forward buttons, a position bar and the position as a time
// code; when asked to edit the range it is modal and has Set In, Set Out, OK and Cancel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/gdi/draw_dib.h"
#include "platform/maker/ui/play_source.h"

// The player window's own template id, and its control ids.
constexpr UINT kPlayPaneTemplateId = 30800;
constexpr int kPlayButton = 1001;
constexpr int kStopButton = 1002;
constexpr int kStepBackButton = 1003;
constexpr int kStepForwardButton = 1004;
constexpr int kPositionBar = 1005;
constexpr int kTimeCodeText = 1006;
constexpr int kSetInButton = 1007;
constexpr int kSetOutButton = 1008;

class PlaySoundOutput;
class PlayPositionBar;

class CPlayPane : public CDialog {
 public:
  // The values are copied at the call; end <= start plays to the end of the source.
  CPlayPane(const std::string& path, LONG start, LONG end, int width, int height, int fps,
            const ImageSequenceHeader* sequence, bool editRange);
  ~CPlayPane() override;

  // Opens the source; false when it cannot be played.
  bool OpenSource();

  // The player's state, for its buttons and for tests.
  bool IsPlaying() const { return playing_; }
  LONG Position() const { return position_; }
  LONG RangeStart() const { return start_; }
  LONG RangeEnd() const { return end_; }
  LONG MarkIn() const { return markIn_; }
  LONG MarkOut() const { return markOut_; }
  LONG ShownFrame() const { return shownFrame_; }
  const PlaySource& Source() const { return source_; }
  bool HasSoundOutput() const { return sound_ != nullptr; }

  void Play();
  void Pause();
  void Stop();
  void StepBack();
  void StepForward();
  // Moves to a position of the source (kept within the range) and shows its picture.
  void SeekTo(LONG ms);

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  void OnTimer(UINT id) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  static DialogTemplate MakeTemplate(const std::string& path, int width, int height, bool editRange);
  void OnPlayButton();
  void OnSetIn();
  void OnSetOut();
  void ShowPosition();
  void LoadPicture();
  void StartSound();
  void StopSound();
  // The position the clock (or the sound output) gives while playing.
  LONG ClockPosition() const;
  LONG FrameStepMs() const;

  PlaySource source_;
  std::string path_;
  ImageSequenceHeader sequence_{};
  bool hasSequence_ = false;
  int width_;
  int height_;
  int fps_;
  bool editRange_;
  LONG start_;
  LONG end_;
  LONG markIn_;
  LONG markOut_;
  LONG position_;
  bool playing_ = false;
  LONG playFrom_ = 0;
  DWORD playTick_ = 0;
  LONG shownFrame_ = -1;
  std::vector<std::uint8_t> picture_;
  HDRAWDIB drawDib_ = nullptr;
  std::unique_ptr<PlayPositionBar> bar_;
  std::unique_ptr<PlaySoundOutput> sound_;
};

// Opens a player window on the file (see CPlayPane). `rect` gives the picture's size (its width and
// height), `fps` the pace of sequences and stills, `sequence` the header of an image sequence
// (else null). Without editRange the window is modeless, the call returns at once (1) and nothing
// is written back. With editRange it is modal, its marks start at *start and *end and may be set
// anywhere in the source: OK writes the marked range into *start and *end and returns IDOK, Cancel
// writes nothing and returns IDCANCEL. A file that cannot be played shows
// "Unable to play " and the path, opens no window and returns 0.
int INITPLAYPANE(const std::string& path, LONG* start, LONG* end, const RECT& rect, int fps,
                 const ImageSequenceHeader* sequence, bool editRange = false);

// The modeless player windows still open (closed ones are deleted on the next call).
std::vector<CPlayPane*> OpenPlayPanes();
// Closes and deletes every player window (at exit).
void CloseAllPlayPanes();
// Tests: whether sound may go to the audio device (off: the platform clock paces the pictures).
void SetPlayPaneSoundEnabled(bool enabled);
