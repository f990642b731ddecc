// The audio of an AVI output: the audio stream added to the compile's temporary movie at set-up,
// the audio pass after the video frames (run through the compile dialog), and the interleaving of
// the finished temporary movie into the output file.
#pragma once

#include <functional>
#include <string>

#include "output/audio_mix.h"
#include "platform/vfw/avifile.h"
#include "platform/win/win_types.h"

class CWnd;
class CMakeMovieDlg;
struct OutputSettings;
struct TimelineEvent;

// The stream information and 16-byte PCM format of an output's audio.
AVISTREAMINFO MovieAudioStreamInfo(const OutputSettings& s, DWORD initialFrames = 0);
PCMWAVEFORMAT MovieAudioFormat(const OutputSettings& s);

// Adds the audio stream to the temporary movie: 0, or -1 after "Error create audio stream!" or
// "Error set audio format!" (the stream is then released and *stream is null).
int CreateMovieAudioStream(PAVIFILE file, const OutputSettings& s, PAVISTREAM* stream, DWORD initialFrames = 0);

// The compile dialog as the pass's host: its time-code control, its progress bar and its source
// cache, at the time base of the current timeline's document.
class CompileDialogAudioHost : public AudioPassHost {
 public:
  CompileDialogAudioHost(CMakeMovieDlg& dialog, int timeCodeControl);
  WORD TimeBase() const override;
  void ShowTimeCode(DWORD ms) override;
  void DrawCompileProgress(DWORD ms) override;
  SourceFileNode* SourceCache() override;

 private:
  CMakeMovieDlg& dialog_;
  int timeCodeControl_;
};

// The audio pass of an AVI output into its audio stream, from the dialog's RangeStart to end:
// "Processing Audio..." in the status control, under the wait cursor. The pass's result (0 done,
// 1 stopped by ESC, -1 failed after its message).
int RunMovieAudioPass(CMakeMovieDlg& dialog, PAVISTREAM stream, TimelineEvent* listHead, const OutputSettings& s,
                      LONG end);

// Whether the video is copied as it is into the interleaved file (else recompressed at the data
// rate): a data rate of -1 or 0 is no limit; otherwise its 16-bit product with 1000, taken as an
// unsigned 32-bit value, must reach the movie's maximum data rate.
bool InterleaveCopiesVideo(SHORT dataRate, DWORD maxBytesPerSec);

// Rewrites the complete temporary movie (video and audio streams) as an interleaved file at
// outputPath, the status shown in the dialog's status control (dialog may be null). 0 when the
// file is in place and the temporary movie deleted. On a failure, -1 after its message: the
// temporary movie becomes outputPath only when no file of that name exists, else it is deleted and
// the existing file stays.
// With readStreamInfo, both streams' information and the video stream's format are read first.
int InterleaveMovie(CWnd* dialog, const std::string& tempPath, const std::string& outputPath, const OutputSettings& s,
                    bool readStreamInfo = false);

// The AVI output's audio as the normal compile's hooks: the format check and the stream at set-up,
// the pass after the frames and the interleave (CompileOutputs of output/normal_compile.h).
struct CompileOutputs;
void AddMovieAudioOutputs(CompileOutputs& outputs);
// Adds them to the compile's installed outputs (the application does this at start-up).
void InstallMovieAudioOutputs();

// The save behind the interleaving (AVISaveV by default); tests put a stand-in here. Returns the
// one it replaces.
using InterleaveSave = std::function<LONG(const char* path, int streamCount, PAVISTREAM* streams,
                                          LPAVICOMPRESSOPTIONS* options)>;
InterleaveSave SetInterleaveSave(InterleaveSave save);
