/*
 * Gives an AVI compile its sound in three steps, which AddMovieAudioOutputs binds to the compile's
 * hooks. At set-up the format is checked and a stream created, after the frames the mixing pass
 * fills that stream, and at the end InterleaveMovie rewrites the finished file. The stream's
 * information and its format both come from the same OutputSettings, so the two must be changed
 * together. InterleaveMovie opens the temporary movie by its path, so the compile has to release
 * its own file and streams first. The one piece of state kept here is the replaceable save
 * function in SaveHook.
 */
#include "output/movie_audio.h"

#include <utility>
#include <vector>

#include "model/app_state.h"
#include "model/output_settings.h"
#include "model/test_doc.h"
#include "output/make_movie_dialog.h"
#include "output/normal_compile.h"
#include "platform/framework/cursors.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"

namespace {

// Built on first use. While it is empty, InterleaveMovie calls AVISaveV.
InterleaveSave& SaveHook() {
  static InterleaveSave save;
  return save;
}

// A compile dialog names its own status control; another window falls back to kStatusControl. A
// null dialog passes through the cast as null and nothing is shown.
void ShowStatus(CWnd* dialog, const char* text) {
  const auto* compile = dynamic_cast<CMakeMovieDlg*>(dialog);
  const int id = compile != nullptr ? compile->StatusControlId : kStatusControl;
  CWnd* status = dialog != nullptr ? dialog->GetDlgItem(id) : nullptr;
  if (status != nullptr) status->SetWindowText(text);
}

// Returns -1 so that a caller can report and fail in one statement.
int Stop(const char* text) {
  AfxMessageBox(text, MB_OK | MB_ICONSTOP);
  return -1;
}

}  // namespace

AVISTREAMINFO MovieAudioStreamInfo(const OutputSettings& s, DWORD initialFrames) {
  AVISTREAMINFO info;
  info.fccType = streamtypeAUDIO;
  info.dwInitialFrames = initialFrames;
  info.dwScale = 1;
  // With a scale of 1 the rate is in samples per second, so stream positions count sample blocks,
  // not bytes.
  info.dwRate = s.ASamplePerSec;
  // Bytes of one sample over all channels: 2 channels of 16 bits give 32 >> 3 = 4.
  info.dwSampleSize = static_cast<WORD>((s.AChannels * s.ABitsPerSample) >> 3);
  return info;
}

PCMWAVEFORMAT MovieAudioFormat(const OutputSettings& s) {
  PCMWAVEFORMAT f;
  f.wFormatTag = 1;
  f.nChannels = s.AChannels;
  f.nSamplesPerSec = s.ASamplePerSec;
  // Bytes per sample times channels times rate: 16 bits, 2 channels and 44100 samples give 44100 *
  // 4 = 176400.
  f.nAvgBytesPerSec = s.ASamplePerSec * static_cast<DWORD>((static_cast<SHORT>(s.ABitsPerSample) / 8) * s.AChannels);
  f.nBlockAlign = static_cast<WORD>((s.AChannels * s.ABitsPerSample) >> 3);
  f.wBitsPerSample = s.ABitsPerSample;
  return f;
}

int CreateMovieAudioStream(PAVIFILE file, const OutputSettings& s, PAVISTREAM* stream, DWORD initialFrames) {
  *stream = nullptr;
  const AVISTREAMINFO info = MovieAudioStreamInfo(s, initialFrames);
  if (AVIFileCreateStream(file, stream, &info) != AVIERR_OK) {
    *stream = nullptr;
    // *stream is null by now, so a caller that releases non-null streams has nothing to release.
    return Stop("Error create audio stream!");
  }
  const PCMWAVEFORMAT format = MovieAudioFormat(s);
  if (AVIStreamSetFormat(*stream, 0, &format, sizeof format) != AVIERR_OK) {
    // The stream exists but has no format; it is given back here so that the caller holds either a
    // usable stream or null.
    AVIStreamRelease(*stream);
    *stream = nullptr;
    return Stop("Error set audio format!");
  }
  return 0;
}

CompileDialogAudioHost::CompileDialogAudioHost(CMakeMovieDlg& dialog, int timeCodeControl)
    : dialog_(dialog), timeCodeControl_(timeCodeControl) {}

WORD CompileDialogAudioHost::TimeBase() const {
  const CTestDoc* doc = CurrentTimelineDoc();
  return doc != nullptr ? doc->timeBase : 0;
}

void CompileDialogAudioHost::ShowTimeCode(DWORD ms) {
  dialog_.SetDlgItemText(timeCodeControl_, dialog_.FormatTimeCode(static_cast<LONG>(ms)));
}

void CompileDialogAudioHost::DrawCompileProgress(DWORD ms) { dialog_.DrawCompileProgress(static_cast<LONG>(ms)); }

SourceFileNode* CompileDialogAudioHost::SourceCache() { return dialog_.SourceCache; }

int RunMovieAudioPass(CMakeMovieDlg& dialog, PAVISTREAM stream, TimelineEvent* listHead, const OutputSettings& s,
                      LONG end) {
  ShowStatus(&dialog, "Processing Audio...");
  CWaitCursor wait;
  // The host lives only as long as this call, so the pass must not keep a reference to it.
  CompileDialogAudioHost host(dialog, dialog.TimeCodeControlId);
  return CompileAudio(false, stream, listHead, s.ABitsPerSample, s.AChannels, s.ASamplePerSec, dialog.CompileFps, 1,
                      dialog.RangeStart, end, host, nullptr);
}

// A rate of 150 gives 150000: a movie whose maximum is 120000 is copied, one of 200000 is
// recompressed. A rate of -1 gives -1000, which is 4294966296 unsigned and so passes as no limit.
// A rate of 0 would give 0 and fail the comparison, hence the early return.
bool InterleaveCopiesVideo(SHORT dataRate, DWORD maxBytesPerSec) {
  if (dataRate == 0) return true;
  const auto product = static_cast<std::int32_t>(dataRate) * 1000;
  return static_cast<DWORD>(product) >= maxBytesPerSec;
}

// An empty function brings AVISaveV back.
InterleaveSave SetInterleaveSave(InterleaveSave save) { return std::exchange(SaveHook(), std::move(save)); }

int InterleaveMovie(CWnd* dialog, const std::string& tempPath, const std::string& outputPath, const OutputSettings& s,
                    bool readStreamInfo) {
  ShowStatus(dialog, "Interleaving Video/Audio...");
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, audio = nullptr;
  // The pointers are cleared, so a second call does nothing. The streams go before the file they
  // belong to.
  auto release = [&]() {
    if (video != nullptr) AVIStreamRelease(video);
    if (audio != nullptr) AVIStreamRelease(audio);
    if (file != nullptr) AVIFileRelease(file);
    video = audio = nullptr;
    file = nullptr;
  };
  // A failure keeps the complete, not interleaved, movie only where it replaces nothing.
  auto fail = [&](const char* text) {
    // Released first, so the temporary movie is closed before it is moved or deleted.
    release();
    Stop(text);
    if (!FileExists(outputPath) && ReplaceFile(tempPath, outputPath)) return -1;
    DeleteFilePath(tempPath);
    return -1;
  };
  if (AVIFileOpen(&file, tempPath.c_str(), OF_WRITE, nullptr) != AVIERR_OK) {
    file = nullptr;
    return fail("Error open AVI file !");
  }
  AVIFILEINFO info;
  AVIFileInfo(file, &info, sizeof info);
  const bool copy = InterleaveCopiesVideo(s.VDataRate, info.dwMaxBytesPerSec);
  // The -1 of a copy ends as 4294966272 in dwBytesPerSecond below, while a rate of 150 ends as
  // 153600.
  const SHORT dataRate = copy ? SHORT{-1} : s.VDataRate;
  if (AVIFileGetStream(file, &video, streamtypeVIDEO, 0) != AVIERR_OK) {
    video = nullptr;
    return fail("Error get video stream pointer!");
  }
  if (AVIFileGetStream(file, &audio, streamtypeAUDIO, 0) != AVIERR_OK) {
    audio = nullptr;
    return fail("Error get audio stream pointer!");
  }
  // These reads act as a check: a failure in one of them ends the interleave before the save
  // starts.
  if (readStreamInfo) {
    AVISTREAMINFO videoInfo, audioInfo;
    if (AVIStreamInfo(video, &videoInfo, sizeof videoInfo) != AVIERR_OK ||
        AVIStreamInfo(audio, &audioInfo, sizeof audioInfo) != AVIERR_OK) {
      return fail("Error read stream information!");
    }
    LONG videoFormatSize = 0;
    // With a null buffer the call only reports the size; the second call fills a buffer of that
    // size.
    if (AVIStreamReadFormat(video, 0, nullptr, &videoFormatSize) != AVIERR_OK || videoFormatSize <= 0) {
      return fail("Error read video stream format information!");
    }
    std::vector<BYTE> videoFormat(static_cast<std::size_t>(videoFormatSize));
    if (AVIStreamReadFormat(video, 0, videoFormat.data(), &videoFormatSize) != AVIERR_OK) {
      return fail("Error read video stream format information!");
    }
  }
  LONG formatSize = 0;
  PCMWAVEFORMAT format;
  if (AVIStreamReadFormat(audio, 0, nullptr, &formatSize) != AVIERR_OK || formatSize < 14) {
    return fail("Error read audio stream format information!");
  }
  // The size goes in as the room available, so a longer format is cut to the structure instead of
  // running past it.
  formatSize = sizeof format;
  if (AVIStreamReadFormat(audio, 0, &format, &formatSize) != AVIERR_OK) {
    return fail("Error read audio stream format information!");
  }
  AVICOMPRESSOPTIONS videoOptions, audioOptions;
  videoOptions.fccType = streamtypeVIDEO;
  videoOptions.fccHandler = copy ? 0 : s.VCompressionType;
  videoOptions.dwKeyFrameEvery = s.VKeyFrame;
  videoOptions.dwQuality = s.VQuality;
  videoOptions.dwBytesPerSecond = static_cast<DWORD>(static_cast<LONG>(dataRate) * 1024);
  videoOptions.dwFlags = AVICOMPRESSF_DATARATE | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
  audioOptions.fccType = streamtypeAUDIO;
  audioOptions.dwFlags = AVICOMPRESSF_INTERLEAVE | AVICOMPRESSF_VALID;
  // Points at the local format, which has to stay alive until the save returns.
  audioOptions.lpFormat = &format;
  audioOptions.cbFormat = sizeof format;
  audioOptions.dwInterleaveEvery = s.VInterleave;
  // The two arrays are matched by index: each stream's options stand at the same place.
  PAVISTREAM streams[2] = {video, audio};
  LPAVICOMPRESSOPTIONS options[2] = {&videoOptions, &audioOptions};
  LONG saved;
  {
    // The save writes beside outputPath and replaces it only with a complete file.
    CWaitCursor wait;
    saved = SaveHook() ? SaveHook()(outputPath.c_str(), 2, streams, options)
                       : AVISaveV(outputPath.c_str(), nullptr, nullptr, 2, streams, options);
  }
  if (saved != AVIERR_OK) return fail("Interleave not completed!");
  // The file must be closed before it is deleted.
  release();
  DeleteFilePath(tempPath);
  return 0;
}

// Sets three hooks and leaves the others in outputs as they are.
void AddMovieAudioOutputs(CompileOutputs& outputs) {
  outputs.openAudioStream = [](NormalCompile& c) {
    // The pass refuses what it cannot mix before the stream exists: the set-up then fails and the
    // temporary movie is removed.
    const CTestDoc* doc = CurrentTimelineDoc();
    if (CheckAudioOutputFormat(c.settings->ABitsPerSample, c.settings->AChannels, c.settings->ASamplePerSec,
                               doc != nullptr ? doc->timeBase : 0) != 0) {
      return false;
    }
    return CreateMovieAudioStream(c.aviFile, *c.settings, &c.audioStream, c.dlg.AudioInitialFrames) == 0;
  };
  outputs.writeAudio = [](NormalCompile& c, LONG until) {
    // ESC in the pass ends the audio there; the movie keeps what was done.
    return RunMovieAudioPass(c.dlg, c.audioStream, c.listHead, *c.settings, until) >= 0;
  };
  outputs.interleave = [](NormalCompile& c) {
    return InterleaveMovie(&c.dlg, c.tempAviPath, c.dlg.OutputPath, *c.settings,
                           NormalCompile::Renderer().interleaveReadsStreamInfo) == 0;
  };
}

void InstallMovieAudioOutputs() {
  // The installed hooks are taken out, extended and put back. In between an empty set is
  // installed, so this must not run during a compile.
  CompileOutputs outputs = SetCompileOutputs(CompileOutputs{});
  AddMovieAudioOutputs(outputs);
  SetCompileOutputs(std::move(outputs));
}
