// Clip audio in and mixed audio out for the audio pass: the readers of a clip's WAV or AVI
// samples into the pass's work buffer, the write of one step to a WAV file or an AVI audio stream,
// and the WAV output file with its 44-byte header.
#pragma once

#include <cstdint>
#include <string>

#include "output/audio_convert.h"
#include "platform/maker/media_headers.h"
#include "platform/vfw/avifile.h"
#include "platform/win/files.h"
#include "platform/win/win_types.h"

struct SourceFileNode;

// What the pass knows of one clip while it mixes one step.
struct ClipAudioSource {
  std::string path;        // the clip's full path
  PCMWAVEFORMAT format{};  // the source's PCM format
  std::int64_t position = 0;  // byte offset in the source's sample data of this step's samples
  std::int16_t speed = 100;   // percent
};

// The clip's samples for one step in the work buffer, in the output sample width b and the
// source's channels and rate, speed already changed. count is the byte count to read from the
// source, a the source bytes of a step at normal speed. ".wav" files (by the file name's
// extension, in any case) are read from their "data" chunk, ".avi" files through the open audio
// stream of the track's node in the source cache or, without one, through the maker's library;
// anything else, and a source that cannot be read, gives silence.
void ReadClipAudio(const AudioPassBuffers& buf, int b, std::int64_t position, std::int64_t count,
                   const ClipAudioSource& source, int sc, std::int64_t a, int sb, SourceFileNode* cache,
                   int trackNumber);

// The WAV output file: written into a hidden file beside the target and put in place only when
// complete. Destroyed unfinished, it deletes that file and leaves the target as it was.
class WavOutput {
 public:
  WavOutput() = default;
  ~WavOutput();
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;

  // mode 0: creates the file for `path` and writes the provisional header; 1 when done, 0 when
  // it could not be created. mode 1: completes the header with the data size and format, closes
  // the file and renames it over the path given to mode 0; 1 when done, 0 when a write failed
  // (the file is then deleted).
  int WriteWavHeader(WORD mode, std::uint64_t dataBytes, DWORD rate, WORD channels, WORD bits,
                     const std::string& path = {});
  // Appends samples; false (and the file is failed) when not every byte was written.
  bool Append(const void* data, std::size_t bytes);

  bool open() const { return file_.IsOpen(); }
  const std::string& tempPath() const { return temp_; }

 private:
  void Discard();

  CFile file_;
  std::string temp_;
  std::string target_;
  bool failed_ = false;
};

// The most sample bytes a WAV file can hold (its RIFF size is 32 bits and counts 36 more).
constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - 36;

// Writes the step's F bytes of the output buffer: appended to the WAV file, or to the AVI stream
// at the sample after the `written` bytes so far. false when the write failed.
bool WriteAudioFrame(bool toWav, WavOutput* wav, PAVISTREAM stream, const AudioPassBuffers& buf, int b,
                     std::uint64_t written, int c, std::uint32_t F);
