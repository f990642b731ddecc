// What the player window plays: a video or animation file, a numbered image sequence, a still
// picture or a sound file, read through the maker's movie library and the imaging library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/maker/media_headers.h"
#include "platform/win/win_types.h"

enum class PlayKind { None, Video, Sequence, Still, Sound };

class PlaySource {
 public:
  PlaySource() = default;
  PlaySource(const PlaySource&) = delete;
  PlaySource& operator=(const PlaySource&) = delete;
  PlaySource(PlaySource&&) = default;
  PlaySource& operator=(PlaySource&&) = default;

  // Opens the file: an image sequence when `sequence` is given (its first file named by path),
  // else by the file's extension (".avi", ".flc", ".fli", ".wav", or a still picture). `fps` is
  // the pace for sequences and stills (1 when 0). False when there is nothing to play.
  bool Open(const std::string& path, const ImageSequenceHeader* sequence, int fps);

  PlayKind Kind() const { return kind_; }
  const std::string& Path() const { return path_; }
  // The source's length in ms (0 for a still picture).
  LONG DurationMs() const { return durationMs_; }
  // The size of the source's pictures (0 x 0 for sound).
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The source picture shown at `ms` of the source, as a packed 24-bit bitmap (header, colour
  // table when 8 bits, rows bottom-up), in `out`; the frame index in *frame. False when the
  // source has no pictures or the frame cannot be read (out is left as it was).
  bool PictureAt(LONG ms, std::vector<std::uint8_t>* out, LONG* frame = nullptr) const;
  // The frame index shown at `ms` (0 for stills and sound).
  LONG FrameAt(LONG ms) const;
  // The start in ms of a frame (the inverse of FrameAt at the frame's first millisecond).
  LONG FrameStartMs(LONG frame) const;
  LONG FrameCount() const { return frameCount_; }

  // 8- or 16-bit PCM sound of the file (a WAV, or an AVI's audio stream), if any.
  bool HasSound() const { return hasSound_; }
  const PCMWAVEFORMAT& SoundFormat() const { return soundFormat_; }
  // Up to `bytes` bytes of sound from sample `first` on; the bytes stored (0 at the end).
  LONG ReadSound(LONG first, void* buffer, LONG bytes) const;
  // The sample at `ms` of the source.
  LONG SampleAt(LONG ms) const;

 private:
  PlayKind kind_ = PlayKind::None;
  std::string path_;
  LONG durationMs_ = 0;
  int width_ = 0;
  int height_ = 0;
  // Frames of videos and sequences: frame n starts at n * scale * 1000 / rate ms.
  DWORD rate_ = 0;
  DWORD scale_ = 1;
  LONG frameCount_ = 0;
  ImageSequenceHeader sequence_{};
  std::vector<std::uint8_t> still_;  // the still picture's packed bitmap
  bool hasSound_ = false;
  PCMWAVEFORMAT soundFormat_{};
  LONG soundSamples_ = 0;
};

// The time code of a position: "hh:mm:ss:ff" with ff the frame within the second at fps.
std::string PlayTimeCode(LONG ms, int fps);
