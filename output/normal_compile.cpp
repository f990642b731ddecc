/*
 * Runs one compile, from the timeline to a finished output. Run sets up the dialog, ReadSettings
 * copies the values of the chosen output kind, and RunInside estimates the memory and picks the
 * output path. AVI and display-only outputs go through RunAvi: SetUpAvi opens the file and the
 * compressor, WriteFrames renders and writes, then the audio is added and the temporary file is
 * put in place or replayed. Pictures come from the installed CompileRenderer, the other outputs
 * from the CompileOutputs hooks. Compression may run on worker threads beside the rendering, but
 * frames reach the stream in order. Fail and FailKeepingPartial release everything before they
 * return.
 */
#include "output/normal_compile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "imaging/rgb_dib.h"
#include "model/app_state.h"
#include "model/output_settings.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "output/palettes.h"
#include "platform/framework/message_pump.h"
#include "platform/gdi/dc.h"
#include "platform/win/clocks.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/kept_worker.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/temp_files.h"

namespace {

constexpr DWORD kMsvc = mmioFOURCC('M', 'S', 'V', 'C');
// The limit WriteFrames applies after a frame when the renderer asks for free memory to be
// watched.
constexpr DWORD kLowMemoryBytes = 2000000;
constexpr UINT kCopiedFrameBitmap = 313;

constexpr const char* kNotEnoughMemory = "Not enough memory!";
constexpr const char* kWriteFailed = "Error writing frames. You may have run out of disk space!";
constexpr const char* kCreateFailed = "Error create AVI file! Make sure the drive you select is accessible.";

// The default renderer is made on first use, so SetCompileRenderer can hand it back even when it
// is called before the first compile.
CompileRenderer& renderer() {
  static CompileRenderer r = TimelineRenderer();
  return r;
}

CompileOutputs& outputs() {
  static CompileOutputs o = MovieAudioOutputs();
  return o;
}

// While it is empty, FreeMemory asks the system.
std::function<DWORD()>& freeMemoryHook() {
  static std::function<DWORD()> f;
  return f;
}

std::atomic<bool> g_pipelined{true};
// 0 leaves the choice to EncoderCount.
std::atomic<int> g_encoders{0};

// The compressors a pipelined compile runs at once when its frames stand alone: the compiling
// thread renders about as fast as two or three compress.
std::size_t EncoderCount() {
  // A count that was set is taken as it is. Otherwise one core is left for rendering and 4 is the
  // ceiling: 2 cores (or an unknown number, reported as 0) give 1, 4 cores give 3 and 16 cores
  // give 4.
  const int set = g_encoders.load();
  if (set > 0) return static_cast<std::size_t>(set);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 2 ? 1 : std::min<std::size_t>(cores - 1, 4);
}

DWORD FreeMemory() { return freeMemoryHook() ? freeMemoryHook()() : GetFreeSpace(1); }

// A missing or unreadable file counts as having no bytes; the error code keeps file_size from
// throwing.
bool FileHasBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return !error && size > 0;
}

bool PathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// An empty path means there is no file. Errors are dropped, because this also runs in the
// destructor and during clean-up after a failure.
void RemoveFile(const std::string& path) {
  std::error_code error;
  if (!path.empty()) std::filesystem::remove(path, error);
}

// Every frame takes and gives back blocks of a frame's size many times over (sources, working
// pictures, the preview, the compressor's buffers). Left to the allocator's defaults they are
// mapped afresh or trimmed off the heap and faulted in again each time, which costs about as much
// as the pixel work; for the compile they stay in the heap, and what is free is given back at the
// end.
class FrameHeap {
 public:
  // The thresholds hold for the whole process, not just this object. Without glibc the class does
  // nothing.
  FrameHeap() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kKeptBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
#endif
  }
  ~FrameHeap() {
#ifdef __GLIBC__
    // The thresholds go back to 128 KB first; then the free memory at the top of the heap is
    // returned to the system.
    mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
    mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
    malloc_trim(0);
#endif
  }
  // A copy would put the thresholds back while the compile still runs.
  FrameHeap(const FrameHeap&) = delete;
  FrameHeap& operator=(const FrameHeap&) = delete;

 private:
  static constexpr int kKeptBlock = 32 << 20;    // blocks up to this size come from the heap
  static constexpr int kKeptFree = 256 << 20;    // free memory kept at the heap's top
  static constexpr int kDefaultThreshold = 128 << 10;
};

}  // namespace

// The hooks are plain objects without a lock, so they should be changed only while no compile is
// running.
CompileRenderer SetCompileRenderer(CompileRenderer r) { return std::exchange(renderer(), std::move(r)); }
CompileOutputs SetCompileOutputs(CompileOutputs o) { return std::exchange(outputs(), std::move(o)); }
bool SetCompilePipelined(bool pipelined) { return g_pipelined.exchange(pipelined); }
// Negative counts become 0, the automatic choice.
int SetCompileEncoders(int count) { return g_encoders.exchange(std::max(count, 0)); }
void SetCompileFreeMemory(std::function<DWORD()> f) { freeMemoryHook() = std::move(f); }

int RunNormalCompile(CMakeMovieDlg& dlg) {
  // A local object, so its destructor cleans up even when an exception that Run does not catch
  // leaves it.
  NormalCompile compile(dlg);
  return compile.Run();
}

NormalCompile::NormalCompile(CMakeMovieDlg& d) : dlg(d) {}

// By now ReleaseAll has usually run; it clears what it frees, so a second run does no harm. A path
// still set here belongs to a temporary movie that never became the output, and the file is
// removed.
NormalCompile::~NormalCompile() {
  ReleaseAll();
  RemoveFile(tempAviPath);
}

void NormalCompile::SetStatus(const std::string& text) { dlg.SetDlgItemText(dlg.StatusControlId, text); }

// traceOn is set in ReadSettings, so the trace begins there.
void NormalCompile::Trace(const char* text, WORD code, const char* label) {
  if (traceOn) LogTrace(text, code, label);
}

// Rounds to the nearest whole frame: 10000 ms at 25 fps give 250.5, cut to 250. The arithmetic is
// in doubles because the product can exceed a LONG. An empty or reversed range still gives 1
// frame.
LONG CompileFrameCount(LONG rangeStart, LONG rangeEnd, LONG fps) {
  const double n =
      std::trunc((static_cast<double>(rangeEnd) - rangeStart) * static_cast<double>(fps) * 0.001 + 0.5);
  return n >= 1.0 ? static_cast<LONG>(std::min(n, 2147483647.0)) : 1;
}

// Worked out from k each time, so the cut to whole milliseconds does not add up: at 30 fps frames
// 1, 2 and 3 fall at 33, 66 and 100 ms after the start.
LONG CompileFrameTime(LONG rangeStart, LONG fps, LONG k) {
  if (fps <= 0) return rangeStart;
  return rangeStart + static_cast<LONG>(static_cast<double>(k) / fps * 1000.0);
}

LONG NormalCompile::FrameTimeOf(LONG k) const { return CompileFrameTime(dlg.RangeStart, dlg.CompileFps, k); }

// The plain form: no field selected (-1 and 0), and the source is read at the frame's own time.
CompileFrameResult NormalCompile::Render(LONG t, HGLOBAL frame, SHORT width, SHORT height, WORD kind) {
  return Render(t, frame, width, height, kind, -1, 0, t);
}

CompileFrameResult NormalCompile::Render(LONG t, HGLOBAL frame, SHORT width, SHORT height, WORD kind,
                                         SHORT fieldSelect, SHORT fieldSelect2, LONG sourceTime) {
  CompileFrameResult r;
  // Without a render hook the result is -1, which callers treat as a failed render.
  if (!renderer().render) {
    r.result = -1;
    return r;
  }
  CompileFrame f;
  f.compile = this;
  f.sourceName = tempAviPath;
  f.time = t;
  f.frame = frame;
  f.width = width;
  f.height = height;
  f.outputKind = kind;
  // Taken from the member, so WriteFrames has to set frameIndex before it renders.
  f.frameIndex = frameIndex;
  f.fieldSelect = fieldSelect;
  f.fieldSelect2 = fieldSelect2;
  f.sourceTime = sourceTime;
  return renderer().render(f);
}

// Gives 1 from Complete, -1 after a failure, or whatever an output hook returns.
int NormalCompile::Run() {
  // Declared first so that it is destroyed last: its trim then finds the frame blocks already
  // freed.
  const FrameHeap heap;
  // Status texts and the caption by kind.
  dlg.SetDlgItemText(dlg.AbortHintControlId, "Press ESC Once To Abort...");
  if (CWnd* status = dlg.GetDlgItem(dlg.StatusControlId)) status->ShowWindow(SW_SHOW);
  switch (dlg.OutputKind) {
    case kOutputAvi:
      dlg.SetWindowText("Generating Movie...");
      SetStatus("Creating " + dlg.OutputPath);
      break;
    case kOutputDisplayOnly:
      dlg.SetWindowText("Display Only Preview...");
      SetStatus("Creating temporary file recorder.avi");
      break;
    case kOutputImageSequence:
      dlg.SetWindowText("Generating Image Sequence...");
      SetStatus("Creating image sequence...");
      break;
    case kOutputAnimation:
      dlg.SetWindowText("Generating Animation (FLI/FLC)...");
      SetStatus("Creating " + dlg.OutputPath);
      break;
    default:
      dlg.SetWindowText("Generating Wave File...");
      SetStatus("Creating " + dlg.OutputPath);
      break;
  }
  if (CTestDoc* doc = CurrentTimelineDoc()) listHead = doc->eventList;
  // The list of a former compile goes first. The new one starts with a head entry that stands for
  // no frame; PlayCursor marks the last entry, where WriteFrames appends.
  FreePlayList();
  dlg.PlayList = new PlayEntry;
  dlg.PlayCursor = dlg.PlayList;
  dlg.DrawProgressFrame(true);
  RECT client;
  dlg.GetClientRect(&client);
  // Centres the 160 pixel wide preview: a client width of 400 puts it at 120.
  previewX = (client.right - 160) / 2;
  forceKeyFrame = false;

  // A failure of the renderer, the codecs or the memory layer ends here with everything released.
  try {
    // The settings come first, so that the sizes, the rate and the frame count are set when the
    // renderer's hooks receive this object.
    if (!ReadSettings()) return Fail("FrameRate equals zero!", MB_ICONSTOP);
    if (renderer().begin) renderer().begin(*this);
    if (renderer().prepare && !renderer().prepare(*this)) return Fail(nullptr, 0);
    return RunInside();
  } catch (const std::exception&) {
    // The frames written before the exception may still become the movie.
    return FailKeepingPartial("Processing stopped due to low memory. Exit and restart Windows!", MB_ICONSTOP);
  }
}

bool NormalCompile::ReadSettings() {
  AppState& app = App();
  settings = dlg.IsPreview != 0 ? &app.preview : &app.makeMovie;
  const OutputSettings& s = *settings;
  doubleSize = dlg.IsPreview != 0 ? 0 : app.makeMovie.Vb2xAA;
  // Limited before the cast, since a value outside a LONG has no defined result. A rate of 29.97
  // is cut to 29, and one below 1 makes the function return false at its end.
  const LONG fps = static_cast<LONG>(std::clamp(std::trunc(static_cast<double>(s.VFramesPerSec)), -1.0, 1000000.0));
  switch (dlg.OutputKind) {
    case kOutputAvi:
      OutputWidth = static_cast<SHORT>(s.VResWidth);
      OutputHeight = static_cast<SHORT>(s.VResHeight);
      dlg.CompileFps = fps;
      compressorCode = s.VCompressionType;
      paletteKind = PaletteKindOf(s.VBitsPerPixel);
      // A palette of any kind means 8-bit frames; without one they are 24-bit.
      outputBits = paletteKind == kPaletteNone ? 24 : 8;
      VKeyFrame = static_cast<SHORT>(s.VKeyFrame);
      VQuality = s.VQuality;
      VDataRate = s.VDataRate;
      VInterleave = s.VInterleave;
      break;
    case kOutputImageSequence:
      OutputWidth = static_cast<SHORT>(s.IResWidth);
      OutputHeight = static_cast<SHORT>(s.IResHeight);
      dlg.CompileFps = fps;
      // Field modes write a field per frame: twice the rate.
      if (s.IFieldSequence != 0) {
        dlg.FieldOutput = 1;
        // Doubled before the cut: 29.97 gives 59, where doubling the cut rate would give 58.
        dlg.CompileFps = static_cast<LONG>(
            std::clamp(std::trunc(static_cast<double>(s.VFramesPerSec) * 2.0), -1.0, 1000000.0));
      }
      break;
    case kOutputAnimation:
      OutputWidth = static_cast<SHORT>(s.FResWidth);
      OutputHeight = static_cast<SHORT>(s.FResHeight);
      dlg.CompileFps = fps;
      paletteKind = kPaletteOptimized;
      outputBits = 8;
      break;
    default:  // WAV and display-only: fixed video values
      OutputWidth = 160;
      OutputHeight = 120;
      dlg.CompileFps = 5;
      compressorCode = kMsvc;
      VQuality = 7500;
      outputBits = 24;
      VDataRate = 150;
      VKeyFrame = 1;
      break;
  }
  ABitsPerSample = s.ABitsPerSample;
  ASamplePerSec = s.ASamplePerSec;
  AChannels = s.AChannels;

  // Multiples of 4 within 4..32764: a smaller size would make empty frames and divide by 0.
  const auto held = [](SHORT v) { return static_cast<SHORT>(std::clamp<int>(static_cast<WORD>(v), 4, 32764) / 4 * 4); };
  OutputHeight = held(OutputHeight);
  OutputWidth = held(OutputWidth);
  // With widths a multiple of 4 the rows need no padding: 320 x 240 takes 230400 bytes at 24 bits
  // and 76800 at 8.
  imageSize24 = DibStride(OutputWidth, 24) * static_cast<DWORD>(std::max<SHORT>(OutputHeight, 0));
  imageSize8 = DibStride(OutputWidth, 8) * static_cast<DWORD>(std::max<SHORT>(OutputHeight, 0));
  traceOn = app.makeMovie.ACompressionType == 1;
  Trace("Start compilation!", 31, "Topic 3, Level 1");
  // The list head's reverse field carries the compile rate here, held to what 16 bits can store.
  if (listHead != nullptr) listHead->reverse = static_cast<std::int16_t>(std::clamp<LONG>(dlg.CompileFps, 0, 32767));
  FrameCount = CompileFrameCount(dlg.RangeStart, dlg.RangeEnd, dlg.CompileFps);
  // Below one frame per second FrameTimeOf could not step through the range.
  return dlg.CompileFps >= 1;
}

int NormalCompile::RunInside() {
  // The memory estimate: until the first time that needs more than half of what is free.
  if ((dlg.OutputKind == kOutputAvi || dlg.OutputKind == kOutputImageSequence ||
       dlg.OutputKind == kOutputAnimation) &&
      renderer().memoryNeeded) {
    // Measured once, before the loop, so each frame time is compared with the same limit.
    const DWORD half = FreeMemory() / 2;
    for (LONG k = 0; k < FrameCount; ++k) {
      CompileFrame f;
      f.compile = this;
      f.time = FrameTimeOf(k);
      f.sourceTime = f.time;
      f.width = OutputWidth;
      f.height = OutputHeight;
      f.outputKind = dlg.OutputKind;
      const DWORD need = renderer().memoryNeeded(f);
      if (need > half) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Possibly not enough virtual memory. An estimated %lu MB required to generate effect/output. "
                      "Do you want to continue anyways?",
                      static_cast<unsigned long>(need / 1000000));
        if (AfxMessageBox(text, MB_YESNO) != IDYES) return Fail(nullptr, 0);
        // One consent covers the whole compile; the remaining times are not estimated.
        break;
      }
    }
  }

  // Audio needs all three hooks. Later code tests IncludeAudio alone before it calls them, so this
  // condition must keep covering each of them.
  IncludeAudio = settings->IncludeAudio != 0 && outputs().openAudioStream && outputs().writeAudio &&
                         outputs().interleave
                     ? 1
                     : 0;
  switch (dlg.OutputKind) {
    case kOutputWav:
      // A wrong extension or a missing hook falls through to the message at the end.
      if (HasExtension(dlg.OutputPath, ".wav") && outputs().wavOutput) return outputs().wavOutput(*this);
      break;
    case kOutputAvi:
      if (HasExtension(dlg.OutputPath, ".avi")) return RunAvi();
      break;
    case kOutputDisplayOnly:
      // No extension check here: the frames go to recorder.avi, not to OutputPath.
      return RunAvi();
    case kOutputImageSequence:
      if (outputs().imageSequenceOutput) return outputs().imageSequenceOutput(*this);
      break;
    case kOutputAnimation:
      if (outputs().animationOutput) return outputs().animationOutput(*this);
      break;
    default:
      break;
  }
  return Fail("Output format not supported!", MB_ICONSTOP);
}

// Ends the compile and keeps nothing. A null message is for failures already reported, or for the
// user's own choice. The release comes before the removal because the AVI file is still open until
// then.
int NormalCompile::Fail(const char* message, UINT flags) {
  if (message != nullptr) AfxMessageBox(message, flags);
  ReleaseAll();
  RemoveFile(tempAviPath);
  tempAviPath.clear();
  return -1;
}

int NormalCompile::FailKeepingPartial(const char* message, UINT flags) {
  if (message != nullptr) AfxMessageBox(message, flags);
  // The last release completes the temporary file, so its size can be tested only after this.
  ReleaseAll();
  // The frames so far become the movie only where no file of that name is in the way.
  if (dlg.OutputKind == kOutputAvi && FileHasBytes(tempAviPath) && !PathExists(dlg.OutputPath) &&
      ReplaceFile(tempAviPath, dlg.OutputPath)) {
    // The file now is the movie; clearing the path keeps the removal below away from it.
    tempAviPath.clear();
  }
  RemoveFile(tempAviPath);
  tempAviPath.clear();
  return -1;
}

// Prepares the file, the stream, the frame blocks, the palette and the compressor. Where it
// returns false, Fail has already reported and released, so the caller only has to leave.
bool NormalCompile::SetUpAvi() {
  // The temporary AVI: a new hidden file beside the output (so that the movie is put in place by
  // a rename), or recorder.avi in the program's private folder for the display-only preview.
  if (dlg.OutputKind == kOutputAvi) {
    std::string folder = PathFolder(dlg.OutputPath);
    if (folder.empty()) folder = GetCurrentDir();
    tempAviPath = CreateUniqueFile(folder, ".recorder-", ".avi");
  } else {
    const std::string folder = PrivateTempFolder();
    tempAviPath = folder.empty() ? std::string() : folder + "/recorder.avi";
    // Takes away a recorder.avi left by an earlier preview.
    RemoveFile(tempAviPath);
  }
  if (tempAviPath.empty() || AVIFileOpen(&aviFile, tempAviPath.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) {
    // Cleared so that the release in Fail does not touch a file that was never opened.
    aviFile = nullptr;
    Fail(kCreateFailed, MB_ICONSTOP);
    return false;
  }

  AVISTREAMINFO info;
  info.fccType = streamtypeVIDEO;
  info.fccHandler = compressorCode;
  info.dwFlags = AVISTREAMINFO_FORMATCHANGES;
  // With a scale of 1 and the frame rate as rate, a stream position is a frame number.
  info.dwScale = 1;
  info.dwRate = static_cast<DWORD>(dlg.CompileFps);
  info.dwSuggestedBufferSize = outputBits == 8 ? imageSize8 : imageSize24;
  info.dwQuality = VQuality;
  SetRect(&info.rcFrame, 0, 0, OutputWidth, OutputHeight);
  if (AVIFileCreateStream(aviFile, &videoStream, &info) != AVIERR_OK) {
    videoStream = nullptr;
    Fail("Error create video stream!", MB_ICONSTOP);
    return false;
  }

  // GHND fills the block with zeros, so the picture starts black. The 40 bytes are the header; the
  // pixels follow it directly.
  frame24 = GlobalAlloc(GHND, 40 + imageSize24);
  if (frame24 == 0) {
    Fail(kNotEnoughMemory, MB_ICONSTOP);
    return false;
  }
  BITMAPINFOHEADER h24;
  h24.biSize = 40;
  h24.biWidth = OutputWidth;
  h24.biHeight = OutputHeight;
  h24.biPlanes = 1;
  h24.biBitCount = 24;
  h24.biSizeImage = imageSize24;
  {
    GlobalLockGuard lock(frame24);
    std::memcpy(lock.get(), &h24, sizeof h24);
  }
  drawDib = DrawDibOpen();

  if (outputBits == 8) {
    frame8 = AllocPalFrame(h24);
    if (frame8 == 0) {
      Fail("Not enough memeory!", MB_ICONSTOP);
      return false;
    }
    if (paletteKind == 4 && renderer().beforePalette) renderer().beforePalette(*this);
    PaletteSteps steps;
    // Renders one frame for the palette search. The size is read from the block itself, and the
    // lock ends before Render is given the handle. The palette needs pixels, so a copied block is
    // freed and an outcome other than 0 counts as a failure.
    steps.render = [this](LONG t, HGLOBAL frame) {
      SHORT w = 0, h = 0;
      {
        GlobalLockGuard lock(frame);
        if (!lock) return -1;
        w = static_cast<SHORT>(lock.as<BITMAPINFOHEADER>()->biWidth);
        h = static_cast<SHORT>(lock.as<BITMAPINFOHEADER>()->biHeight);
      }
      const CompileFrameResult r = Render(t, frame, w, h, kOutputAvi);
      if (r.copied != 0) GlobalFree(r.copied);
      return r.result != 0 || r.outcome != 0 ? -1 : 0;
    };
    steps.status = [this](const std::string& text) { SetStatus(text); };
    steps.progress = [this](LONG t) { dlg.DrawCompileProgress(t); };
    steps.show = [this](const void* dib) { DrawPreview(static_cast<const BITMAPINFOHEADER*>(dib), DDF_HALFTONE); };
    bool ok = false;
    {
      GlobalLockGuard lock8(frame8);
      ok = PreparePalette(paletteKind, dlg.RangeStart, dlg.RangeEnd, frame24, lock8.as<BYTE>(),
                          App().makeMovie.PaletteFile, steps, &palette);
    }
    if (!ok) {
      Fail(nullptr, 0);
      return false;
    }
    if (renderer().afterPalette) renderer().afterPalette(*this);
    if (paletteKind == 4 && renderer().resumeAfterPalette && !renderer().resumeAfterPalette(*this)) {
      Fail(nullptr, 0);
      return false;
    }
  }

  HGLOBAL input = outputBits == 8 ? frame8 : frame24;
  GlobalLockGuard in(input);
  const auto* inHeader = in.as<BITMAPINFOHEADER>();
  DrawDibBegin(drawDib, dlg.PaintDC, 160, 120, inHeader, OutputWidth, OutputHeight, DDF_HALFTONE);

  // An instance used for questions about formats only; the one that compresses is opened further
  // down. A code of 0 means uncompressed frames, and then no compressor is opened at all.
  HIC query = compressorCode != 0 ? ICOpen(ICTYPE_VIDEO, compressorCode, ICMODE_QUERY) : nullptr;
  if (compressorCode != 0 && query == nullptr) {
    Fail("Error open compressor!", MB_ICONSTOP);
    return false;
  }
  // Used on the failure paths as well as on success. The handle is cleared, so it is closed once.
  const auto closeQuery = [&query] {
    if (query != nullptr) ICClose(query);
    query = nullptr;
  };
  const LRESULT size = compressorCode != 0 ? ICCompressGetFormatSize(query, inHeader) : 40;
  // The block is read as a BITMAPINFOHEADER below, so a smaller size cannot be used.
  if (size < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER))) {
    closeQuery();
    Fail("Error set video stream format!", MB_ICONSTOP);
    return false;
  }
  formatSize = static_cast<DWORD>(size);
  // Holds the stream format for now. With a compressor it grows below: the format stays in front
  // and the compressed data starts at formatSize.
  outputBlock = GlobalAlloc(GHND, formatSize);
  if (outputBlock == 0) {
    closeQuery();
    Fail(kNotEnoughMemory, MB_ICONSTOP);
    return false;
  }
  {
    GlobalLockGuard out(outputBlock);
    auto* outFormat = out.as<BITMAPINFOHEADER>();
    bool formatOk = true;
    if (compressorCode != 0) formatOk = ICCompressGetFormat(query, inHeader, outFormat) == ICERR_OK;
    const BITMAPINFOHEADER* streamFormat = compressorCode != 0 ? outFormat : inHeader;
    // A compressor's format is the size it reported, all of it (data its header does not count
    // included; never more than the block holds); the input header is its size and its colours.
    const LONG streamFormatSize = compressorCode != 0
                                      ? static_cast<LONG>(formatSize)
                                      : static_cast<LONG>(streamFormat->biSize + streamFormat->biClrUsed * 4);
    if (!formatOk || AVIStreamSetFormat(videoStream, 0, streamFormat, streamFormatSize) != AVIERR_OK) {
      closeQuery();
      Fail("Error set video stream format!", MB_ICONSTOP);
      return false;
    }
    // The exact bytes given to the stream are also kept in the member, which the local pointer of
    // the same name hides; hence this->.
    const auto* bytes = reinterpret_cast<const BYTE*>(streamFormat);
    this->streamFormat.assign(bytes, bytes + streamFormatSize);
  }
  if (compressorCode != 0) {
    LRESULT maxSize = 0;
    {
      GlobalLockGuard out(outputBlock);
      maxSize = ICCompressGetSize(query, inHeader, out.as<BITMAPINFOHEADER>());
    }
    if (maxSize <= 0) {
      closeQuery();
      Fail("Error set video stream format!", MB_ICONSTOP);
      return false;
    }
    maxFrameSize = static_cast<DWORD>(maxSize);
    // The block may move, so the locks taken above have to end before this call. On failure the
    // old block stays in outputBlock and Fail frees it.
    const HGLOBAL grown = GlobalReAlloc(outputBlock, formatSize + maxFrameSize, GHND);
    if (grown == 0) {
      closeQuery();
      Fail(kNotEnoughMemory, MB_ICONSTOP);
      return false;
    }
    outputBlock = grown;
    GlobalLockGuard out(outputBlock);
    // The largest frame the compressor may produce; the block was grown by this much.
    out.as<BITMAPINFOHEADER>()->biSizeImage = maxFrameSize;
    if (outputBits == 24) out.as<BITMAPINFOHEADER>()->biSize = 40;
  }

  // The audio stream is added once the video stream has its format. The hook is known to exist
  // because IncludeAudio is set.
  if (dlg.OutputKind == kOutputAvi && IncludeAudio != 0 && !outputs().openAudioStream(*this)) {
    closeQuery();
    Fail(nullptr, 0);
    return false;
  }

  dlg.DrawCompileProgress(dlg.RangeStart);
  closeQuery();
  if (compressorCode != 0) {
    compressor = ICOpen(ICTYPE_VIDEO, compressorCode, ICMODE_COMPRESS);
    if (compressor == nullptr) {
      Fail("Error open compressor!", MB_ICONSTOP);
      return false;
    }
    const DWORD inputBytes = GlobalSize(input);
    // Starts as a full copy of the input block, header included, so the compressor finds a valid
    // header in front of the previous picture.
    dlg.PreviousFrame = GlobalAlloc(GHND, inputBytes);
    if (dlg.PreviousFrame == 0) {
      Fail(kNotEnoughMemory, MB_ICONSTOP);
      return false;
    }
    {
      GlobalLockGuard prev(dlg.PreviousFrame);
      std::memcpy(prev.get(), in.get(), inputBytes);
    }
    GlobalLockGuard out(outputBlock);
    GlobalLockGuard prev(dlg.PreviousFrame);
    const auto* beginHeader = outputBits == 24 ? prev.as<BITMAPINFOHEADER>() : inHeader;
    if (ICCompressBegin(compressor, beginHeader, out.as<BITMAPINFOHEADER>()) != ICERR_OK) {
      Fail("Fail to begin compressor!", MB_OK);
      return false;
    }
    // ICCompressEnd is called for this compressor only when this is set, that is, after a begin
    // that succeeded.
    compressing = true;
  }
  SetStatus("Processing Video...");
  if (renderer().closeSources) renderer().closeSources(*this);
  return true;
}

// The preview is optional: without a paint DC, a DrawDib handle or a picture this does nothing.
// The whole frame is scaled to 160 x 120.
void NormalCompile::DrawPreview(const BITMAPINFOHEADER* header, UINT flags) {
  if (dlg.PaintDC == nullptr || drawDib == nullptr || header == nullptr) return;
  DrawDibDraw(drawDib, dlg.PaintDC, previewX, 20, 160, 120, header, nullptr, 0, 0, header->biWidth, header->biHeight,
              flags);
}

void NormalCompile::ShowCopiedPicture() {
  if (dlg.PaintDC == nullptr) return;
  // Loaded at the first copied frame and kept until ReleaseAll.
  if (!copiedPicture_) {
    copiedPicture_ = std::make_unique<CBitmap>();
    copiedPicture_->LoadBitmap(kCopiedFrameBitmap);
  }
  CDC memory;
  memory.CreateCompatibleDC(dlg.PaintDC);
  CBitmap* old = memory.SelectObject(copiedPicture_.get());
  dlg.PaintDC->BitBlt(previewX, 20, 160, 120, &memory, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before either of them is destroyed.
  memory.SelectObject(old);
}

bool NormalCompile::WriteBlock(const void* data, LONG bytes, DWORD flags) {
  return WriteBlockAt(frameIndex, data, bytes, flags);
}

// An AVI output keeps the frame's own number, so a frame without data leaves its position
// unwritten. The display-only file is packed instead: if frame 5 writes nothing, frame 6 takes
// position 5, and each block is marked as a key frame.
bool NormalCompile::WriteBlockAt(LONG index, const void* data, LONG bytes, DWORD flags) {
  LONG position = index;
  if (dlg.OutputKind == kOutputDisplayOnly) {
    position = writtenFrames;
    flags = AVIIF_KEYFRAME;
  }
  if (AVIStreamWrite(videoStream, position, 1, data, bytes, flags, nullptr, nullptr) != AVIERR_OK) return false;
  // Counts successful writes only. It needs no lock, because WriteFrames takes a worker's result
  // before it writes a block itself.
  ++writtenFrames;
  return true;
}

NormalCompile::Compression NormalCompile::Compress(bool key, HGLOBAL input, LONG index) {
  return Compress(key, input, index, compressor, outputBlock, dlg.PreviousFrame);
}

// Changes only the output block it is given and otherwise reads members that stay fixed during the
// frames. Workers may therefore run it at the same time, provided each has its own compressor and
// output block.
NormalCompile::Compression NormalCompile::Compress(bool key, HGLOBAL input, LONG index, HIC hic, HGLOBAL output,
                                                   HGLOBAL previous) {
  // The pixels of an 8-bit frame follow the header and the palette, those of a 24-bit frame the
  // 40-byte header.
  const DWORD pixelsAt = outputBits == 8 ? kPalFrameHeaderBytes : 40;
  GlobalLockGuard in(input), out(output), prev(previous);
  auto* outFormat = out.as<BITMAPINFOHEADER>();
  BYTE* outData = out.as<BYTE>() + formatSize;
  const auto compress = [&](bool asKey) {
    // A key frame is made without reference to another picture; the same holds when no previous
    // block is given.
    const auto* prevHeader = asKey || previous == 0 ? nullptr : prev.as<BITMAPINFOHEADER>();
    const BYTE* prevBits = asKey || previous == 0 ? nullptr : prev.as<BYTE>() + pixelsAt;
    const DWORD frameSize = outputBits == 8 && asKey ? maxFrameSize : 0;
    DWORD chunk = 0, outFlags = 0;
    return ICCompress(hic, asKey ? ICCOMPRESS_KEYFRAME : 0, outFormat, outData, in.as<BITMAPINFOHEADER>(),
                      in.as<BYTE>() + pixelsAt, &chunk, &outFlags, index, frameSize, VQuality, prevHeader, prevBits);
  };
  Compression c{compress(key), key};
  // A delta frame that failed is made again as a key frame, so nothing stale is written.
  if (c.result != ICERR_OK && outputBits == 24 && !key) c = Compression{compress(true), true};
  return c;
}

NormalCompile::FrameWrite NormalCompile::CompressAndWrite(bool key, HGLOBAL input, LONG index) {
  return WriteCompressed(Compress(key, input, index), input, index, outputBlock);
}

// Writes one compressed frame and, for compressors that need it, makes the input the previous
// frame of the next call. A failed compression writes nothing and leaves the previous frame as it
// was.
NormalCompile::FrameWrite NormalCompile::WriteCompressed(const Compression& c, HGLOBAL input, LONG index,
                                                         HGLOBAL output) {
  FrameWrite w;
  w.key = c.key;
  if (c.result != ICERR_OK) {
    w.outcome = FrameWrite::CompressFailed;
    return w;
  }
  GlobalLockGuard in(input), out(output), prev(dlg.PreviousFrame);
  // The previous frame is kept for compressors that read it; one whose frames stand alone never does.
  if (!ICCompressFramesStandAlone(compressor))
    std::memcpy(prev.get(), in.get(), std::min(GlobalSize(input), GlobalSize(dlg.PreviousFrame)));
  // The compressor leaves the real size of its data in biSizeImage, so the output block must not
  // be used for another frame before this write.
  const bool written = WriteBlockAt(index, out.as<BYTE>() + formatSize,
                                    static_cast<LONG>(out.as<BITMAPINFOHEADER>()->biSizeImage), c.key ? AVIIF_KEYFRAME : 0);
  w.outcome = written ? FrameWrite::Written : FrameWrite::WriteFailed;
  return w;
}

// Opens further compressors until there are count of them and returns how many there are, which
// may be fewer. Gives 0 when frames depend on the one before, since those cannot be compressed
// side by side.
std::size_t NormalCompile::OpenExtraCompressors(std::size_t count) {
  if (compressor == nullptr || !ICCompressFramesStandAlone(compressor)) return 0;
  while (extraCompressors.size() < count) {
    HGLOBAL output = GlobalAlloc(GHND, GlobalSize(outputBlock));
    HGLOBAL frame = output != 0 ? GlobalAlloc(GHND, GlobalSize(frame24)) : 0;
    // Each step runs only if the one before it succeeded, so the clean-up below can tell from the
    // handles what there is to free.
    HIC hic = frame != 0 ? ICOpen(ICTYPE_VIDEO, compressorCode, ICMODE_COMPRESS) : nullptr;
    bool begun = false;
    if (hic != nullptr) {
      GlobalLockGuard from(outputBlock), to(output), first(frame24), copy(frame);
      // Only the format is copied, with biSizeImage still at its maximum because no frame has been
      // compressed yet. The frame block gets just a header; rendering fills in the pixels.
      std::memcpy(to.get(), from.get(), formatSize);
      std::memcpy(copy.get(), first.get(), sizeof(BITMAPINFOHEADER));
      begun = ICCompressBegin(hic, first.as<BITMAPINFOHEADER>(), to.as<BITMAPINFOHEADER>()) == ICERR_OK;
    }
    if (!begun) {
      // Fewer frames at once, the same file.
      if (hic != nullptr) ICClose(hic);
      if (frame != 0) GlobalFree(frame);
      if (output != 0) GlobalFree(output);
      break;
    }
    // The three lists grow together: entry i of each belongs to the same compressor.
    extraCompressors.push_back(hic);
    extraOutputs.push_back(output);
    extraFrames.push_back(frame);
  }
  return extraCompressors.size();
}

// WriteFrames exchanges frame blocks between these slots, frame24 and frame24Spare. Handles are
// swapped and not copied, so freeing by slot still frees each block once.
void NormalCompile::CloseExtraCompressors() {
  for (HIC hic : extraCompressors) {
    ICCompressEnd(hic);
    ICClose(hic);
  }
  for (HGLOBAL block : extraOutputs) GlobalFree(block);
  for (HGLOBAL block : extraFrames) GlobalFree(block);
  extraCompressors.clear();
  extraOutputs.clear();
  extraFrames.clear();
}

// Turns the result of a write into messages. After false the compile has been released, and the
// caller must leave without using the frames.
bool NormalCompile::FinishWrite(const FrameWrite& w) {
  if (w.outcome == FrameWrite::CompressFailed) {
    AfxMessageBox("Fail to compress image!", MB_OK);
    FailKeepingPartial(nullptr, 0);
    return false;
  }
  if (w.outcome == FrameWrite::WriteFailed) {
    // The renderer may supply its own text for 8-bit frames.
    const char* text = outputBits == 8 && renderer().compressed8WriteFailed != nullptr
                           ? renderer().compressed8WriteFailed
                           : kWriteFailed;
    FailKeepingPartial(text, MB_ICONSTOP);
    return false;
  }
  // The key frame the renderer asked for is written.
  if (w.key) forceKeyFrame = false;
  return true;
}

// Renders the frames one by one and says how they ended. After Failed or Discarded everything is
// already released. After Done, Stopped or LowMemory the file and streams are still open, and
// RunAvi completes them.
NormalCompile::FramesEnd NormalCompile::WriteFrames() {
  // Pipelined, frame k's compression and write run beside everything the compile does up to the
  // render of frame k + 1 (into the other frame block); their result is taken right after that
  // render, or at once when the frames end in any other way, so every end is reported as if the
  // write had been done first.
  // Without room for a second frame the frames are written one after the other.
  if (g_pipelined.load() && compressor != nullptr && frame24Spare == 0) {
    frame24Spare = GlobalAlloc(GHND, GlobalSize(frame24));
    if (frame24Spare != 0) {
      GlobalLockGuard from(frame24), to(frame24Spare);
      // The spare needs the same header, because frames are rendered into both blocks in turn.
      std::memcpy(to.get(), from.get(), sizeof(BITMAPINFOHEADER));
    }
  }
  const bool pipelined = frame24Spare != 0;
  KeptWorker<FrameWrite> pending;
  // Frames that stand alone are compressed several at once, each on a compressor of its own (the
  // compile's own is the first), and written strictly in frame order by this thread.
  const std::size_t encoders =
      pipelined && outputBits == 24 && EncoderCount() > 1 ? 1 + OpenExtraCompressors(EncoderCount() - 1) : 1;
  // With an EncoderCount of 4, three more compressors are asked for. If one opens, two work in
  // parallel; if none does, the single worker in pending is used.
  const bool parallel = encoders > 1;
  struct InFlight {
    std::size_t encoder;
    HGLOBAL* block;  // where the frame's block is kept while it is in flight
    LONG k;
  };
  std::deque<InFlight> inFlight;
  std::vector<std::unique_ptr<KeptWorker<Compression>>> workers;
  std::vector<std::size_t> freeEncoders;
  std::vector<HGLOBAL*> freeBlocks;
  if (parallel) {
    for (std::size_t e = 0; e < encoders; ++e) {
      workers.push_back(std::make_unique<KeptWorker<Compression>>());
      // Filled backwards because numbers are taken from the end: with 3 encoders the list is 2, 1,
      // 0, and the compile's own compressor, 0, goes first.
      freeEncoders.push_back(encoders - 1 - e);
    }
    freeBlocks.push_back(&frame24Spare);
    // One block for each compressor, besides frame24 for rendering. The pointers lead into
    // extraFrames, so that vector must not grow while they are in use.
    for (HGLOBAL& block : extraFrames) freeBlocks.push_back(&block);
  }
  const auto outputOf = [&](std::size_t e) { return e == 0 ? outputBlock : extraOutputs[e - 1]; };
  // Writes the oldest frame in flight; false: the compile failed after its message, and the frames
  // after it are not written.
  const auto settleOldest = [&] {
    // Frames are queued in the order of k, so the front is the next one due in the file, even if a
    // later one has finished compressing.
    const InFlight f = inFlight.front();
    inFlight.pop_front();
    FrameWrite w = WriteCompressed(workers[f.encoder]->Take(), *f.block, f.k, outputOf(f.encoder));
    freeEncoders.push_back(f.encoder);
    freeBlocks.push_back(f.block);
    w.key = false;  // a key frame was accounted for when its compression started
    if (FinishWrite(w)) return true;
    for (; !inFlight.empty(); inFlight.pop_front()) {
      workers[inFlight.front().encoder]->Take();
      freeEncoders.push_back(inFlight.front().encoder);
      freeBlocks.push_back(inFlight.front().block);
    }
    return false;
  };
  // Brings the outstanding work to its end: at most one frame in pending, or the whole queue in
  // parallel. True also when there was nothing to do.
  const auto settle = [&] {
    if (!parallel) return !pending.Busy() || FinishWrite(pending.Take());
    while (!inFlight.empty()) {
      if (!settleOldest()) return false;
    }
    return true;
  };
  for (LONG k = 0; k < FrameCount; ++k) {
    frameIndex = k;
    const LONG t = FrameTimeOf(k);
    frameTime = t;
    dlg.SetDlgItemText(dlg.TimeCodeControlId, dlg.FormatTimeCode(t));
    CompileFrameResult r;
    try {
      r = Render(t, frame24, OutputWidth, OutputHeight, dlg.OutputKind);
    } catch (...) {
      // The frame before is settled first. If its write failed, that is what gets reported;
      // otherwise the exception goes on to Run.
      if (!settle()) return FramesEnd::Failed;
      throw;
    }
    // In parallel, the oldest frame is written once every compressor is busy.
    if (parallel ? inFlight.size() == encoders && !settleOldest() : !settle()) {
      // A copied block belongs to this loop once Render has returned, so the ways out of the loop
      // from here have to free it.
      if (r.copied != 0) GlobalFree(r.copied);
      return FramesEnd::Failed;
    }
    if (r.result != 0) {
      if (r.copied != 0) GlobalFree(r.copied);
      // The frames before this one are still written, so a partial movie contains them.
      if (!settle()) return FramesEnd::Failed;
      FailKeepingPartial("Processing stopped due to low/fragmented memory. Exit and restart Windows!", MB_ICONSTOP);
      return FramesEnd::Failed;
    }
    if (r.forceKeyFrame) forceKeyFrame = true;
    // An interval of 10 makes frames 0, 10 and 20 key frames; 0 or less makes only frame 0 one. A
    // key frame the renderer asked for comes on top of either.
    const bool key = (VKeyFrame > 0 ? k % VKeyFrame == 0 : k == 0) || forceKeyFrame;
    bool started = false;
    const auto startWrite = [&](HGLOBAL input) {
      started = true;
      if (!parallel) {
        // The values are captured by copy, because the work runs on into the next pass of the
        // loop.
        pending.Start([this, key, input, k] { return CompressAndWrite(key, input, k); });
        return;
      }
      const std::size_t e = freeEncoders.back();
      freeEncoders.pop_back();
      HGLOBAL* block = freeBlocks.back();
      freeBlocks.pop_back();
      // The frame is kept in the free block's place; the next frame is rendered into that block.
      std::swap(frame24, *block);
      inFlight.push_back(InFlight{e, block, k});
      HIC hic = e == 0 ? compressor : extraCompressors[e - 1];
      HGLOBAL output = outputOf(e);
      // No previous frame is passed: this path is taken only for compressors whose frames stand
      // alone.
      workers[e]->Start([this, key, input, k, hic, output] { return Compress(key, input, k, hic, output, 0); });
      // Asked for, the key frame is made (or the compile ends).
      if (key) forceKeyFrame = false;
    };
    if (outputBits == 24 && r.outcome != 1) {
      // Both the compression and the preview only read the frame.
      const HGLOBAL shown = frame24;
      if (pipelined && r.outcome == 0 && compressor != nullptr) startWrite(frame24);
      GlobalLockGuard f(shown);
      DrawPreview(f.as<BITMAPINFOHEADER>(), DDF_SAME_DRAW);
    }
    if (r.outcome == 0) {
      if (outputBits == 8) {
        // There is only one 8-bit block. It can be filled here because the worker that read it for
        // the previous frame was settled right after the render.
        GlobalLockGuard f8(frame8), f24(frame24);
        MapFrameToPalette(paletteKind, f8.as<BYTE>(), f24.as<BYTE>(), palette);
        DrawPreview(f8.as<BITMAPINFOHEADER>(), DDF_HALFTONE);
      }
      if (compressor != nullptr) {
        if (!started && pipelined) {
          // An 8-bit frame can be started only now, after its colours have been mapped.
          startWrite(frame8);
        } else if (!started && !FinishWrite(CompressAndWrite(key, outputBits == 8 ? frame8 : frame24, k))) {
          return FramesEnd::Failed;
        }
      } else {
        HGLOBAL input = outputBits == 8 ? frame8 : frame24;
        const DWORD pixelsAt = outputBits == 8 ? kPalFrameHeaderBytes : 40;
        bool written = false;
        {
          GlobalLockGuard in(input);
          // Without a compressor the bare pixels are written, and each frame is a key frame.
          written = WriteBlock(in.as<BYTE>() + pixelsAt,
                               static_cast<LONG>(outputBits == 8 ? imageSize8 : imageSize24), AVIIF_KEYFRAME);
        }
        if (!written) {
          FailKeepingPartial(kWriteFailed, MB_ICONSTOP);
          return FramesEnd::Failed;
        }
        forceKeyFrame = false;
      }
    } else if (r.outcome == 1) {
      // Written here, after the frames before it.
      if (parallel && !settle()) {
        if (r.copied != 0) GlobalFree(r.copied);
        return FramesEnd::Failed;
      }
      ShowCopiedPicture();
      // The data is written as it came, so it is marked as a key frame only when one was asked
      // for.
      const DWORD flags = forceKeyFrame ? AVIIF_KEYFRAME : 0;
      forceKeyFrame = false;
      if (r.copied != 0) {
        bool ok = false;
        {
          GlobalLockGuard c(r.copied);
          const auto* h = c.as<BITMAPINFOHEADER>();
          // The data lies behind the header and its colours: 40 + 256 * 4 = 1064 for a full
          // palette.
          const DWORD at = h->biSize + h->biClrUsed * 4;
          // The sizes come from the copied header, so they are checked against the block before
          // anything is read from it.
          ok = at + h->biSizeImage <= GlobalSize(r.copied) &&
               WriteBlock(c.as<BYTE>() + at, static_cast<LONG>(h->biSizeImage), flags);
        }
        GlobalFree(r.copied);
        if (!ok) {
          FailKeepingPartial(kWriteFailed, MB_ICONSTOP);
          return FramesEnd::Failed;
        }
      }
    }
    if (dlg.OutputKind == kOutputDisplayOnly && dlg.PlayCursor != nullptr) {
      // The replay list gets an entry for each frame, including one that wrote no data.
      auto* entry = new PlayEntry;
      entry->frame = k;
      dlg.PlayCursor->next = entry;
      dlg.PlayCursor = entry;
    }
    dlg.DrawCompileProgress(t);

    MSG escape;
    if (PumpUntilEscape(&escape)) {
      // Settled before the question is asked, so a failed write is reported first and a saved
      // movie includes the last frame.
      if (!settle()) return FramesEnd::Failed;
      if (dlg.PaintDC != nullptr) {
        RECT client;
        dlg.GetClientRect(&client);
        dlg.PaintDC->SelectStockObject(LTGRAY_BRUSH);
        dlg.PaintDC->PatBlt(0, 0, client.right, client.bottom, PATCOPY);
      }
      const bool keep =
          dlg.OutputKind == kOutputAvi && AfxMessageBox("Do you want to save output avi file?", MB_YESNO) == IDYES;
      if (!keep) {
        Fail(nullptr, 0);
        // The key message held back by the pump is passed on once the compile has been released.
        TranslateMessage(&escape);
        DispatchMessage(&escape);
        return FramesEnd::Discarded;
      }
      AfxMessageBox("Compilation stopped at " + dlg.FormatTimeCode(t), MB_OK);
      stoppedByUser = true;
      // RunAvi ends the audio at this time, so the sound does not run on past the pictures.
      stoppedAt = t;
      dlg.DrawProgressFrame(false);
      framesDone = k;
      return FramesEnd::Stopped;
    }
    const DWORD free = FreeMemory();
    if (renderer().watchFreeMemory && free <= kLowMemoryBytes) {
      if (!settle()) return FramesEnd::Failed;
      AfxMessageBox("Not enough memory to continue!", MB_ICONSTOP);
      dlg.DrawCompileProgress(dlg.RangeEnd);
      framesDone = k;
      return FramesEnd::LowMemory;
    }
    if (traceOn) {
      char line[120];
      std::snprintf(line, sizeof line, "Frame %lu of %lu completed! (avi output)", static_cast<unsigned long>(k),
                    static_cast<unsigned long>(FrameCount));
      Trace(line, 35, "Topic 3, Level 5");
      std::snprintf(line, sizeof line, "Free memory left: %lu", static_cast<unsigned long>(free));
      Trace(line, 35, "Topic 3, Level 5");
    }
    // The next frame is rendered into the other block while this one is written.
    if (pending.Busy()) std::swap(frame24, frame24Spare);
  }
  // The last frames are still in flight when the loop ends.
  if (!settle()) return FramesEnd::Failed;
  dlg.DrawCompileProgress(dlg.RangeEnd);
  framesDone = FrameCount;
  return FramesEnd::Done;
}

// The order matters: frames, compressor, audio, release of the file, then the output. The audio
// needs its stream still open, while the interleaving and the rename need the file complete.
int NormalCompile::RunAvi() {
  if (!SetUpAvi()) return -1;
  const FramesEnd end = WriteFrames();
  if (end == FramesEnd::Failed || end == FramesEnd::Discarded) return -1;

  // The end of the frames: the compressor, the audio, then the file is completed.
  CloseExtraCompressors();
  if (compressor != nullptr) {
    if (compressing) ICCompressEnd(compressor);
    compressing = false;
    ICClose(compressor);
    // Cleared so that ReleaseAll does not close it again.
    compressor = nullptr;
  }
  if (dlg.PreviousFrame != 0) GlobalFree(dlg.PreviousFrame);
  dlg.PreviousFrame = 0;
  if (renderer().closeSources) renderer().closeSources(*this);
  if (dlg.OutputKind == kOutputAvi && IncludeAudio != 0 &&
      !outputs().writeAudio(*this, stoppedByUser ? stoppedAt : dlg.RangeEnd)) {
    return FailKeepingPartial(nullptr, 0);
  }
  if (drawDib != nullptr) {
    DrawDibEnd(drawDib);
    DrawDibClose(drawDib);
    drawDib = nullptr;
  }
  // Completes the temporary file, which is opened again by its path for the replay or the
  // interleaving.
  ReleaseAvi();
  if (!FinishTemporary()) return -1;

  if (dlg.OutputKind == kOutputDisplayOnly) {
    // A missing replay hook counts as success; only -1 is a failure. The temporary file is removed
    // either way.
    const int result = outputs().replay ? outputs().replay(*this) : 1;
    RemoveFile(tempAviPath);
    tempAviPath.clear();
    if (result == -1) return Fail(nullptr, 0);
    return Complete();
  }
  if (IncludeAudio != 0) {
    // The hook reports its own failure, so Fail is given no message.
    if (!outputs().interleave(*this)) return Fail(nullptr, 0);
    // The hook may have deleted the file already; removing a missing file is no error.
    RemoveFile(tempAviPath);
    tempAviPath.clear();
    return Complete();
  }
  if (!ReplaceFile(tempAviPath, dlg.OutputPath)) return Fail(kCreateFailed, MB_ICONSTOP);
  // Cleared because the file is now the output; otherwise the destructor would look for it under
  // its old name.
  tempAviPath.clear();
  return Complete();
}

bool NormalCompile::FinishTemporary() {
  // The AVI layer puts a complete file in place of the empty one on the last release; one that
  // failed to write is never put there.
  if (FileHasBytes(tempAviPath)) return true;
  Fail(kWriteFailed, MB_ICONSTOP);
  return false;
}

void NormalCompile::AfterPalette() {
  if (renderer().afterPalette) renderer().afterPalette(*this);
}

void NormalCompile::CloseSources() {
  if (renderer().closeSources) renderer().closeSources(*this);
}

DWORD NormalCompile::FreeMemoryNow() { return FreeMemory(); }

const CompileRenderer& NormalCompile::Renderer() { return renderer(); }

// The successful end. The path of the temporary file must be cleared before the object is
// destroyed. WAV and display-only outputs end without the message.
int NormalCompile::Complete() {
  Trace("End compilation", 31, "Topic 3, Level 1");
  if (dlg.OutputKind != kOutputWav && dlg.OutputKind != kOutputDisplayOnly) {
    char count[32];
    std::snprintf(count, sizeof count, "%lu", static_cast<unsigned long>(framesDone));
    AfxMessageBox(std::string("Movie/Preview completed! \n Frames compiled: ") + count + " \nOutput File: " +
                      dlg.OutputPath,
                  MB_ICONINFORMATION);
  }
  ReleaseAll();
  return 1;
}

// The streams are released before their file. Cleared pointers let RunAvi call this early and
// ReleaseAll call it again.
void NormalCompile::ReleaseAvi() {
  if (audioStream != nullptr) AVIStreamRelease(audioStream);
  if (videoStream != nullptr) AVIStreamRelease(videoStream);
  if (aviFile != nullptr) AVIFileRelease(aviFile);
  audioStream = nullptr;
  videoStream = nullptr;
  aviFile = nullptr;
}

void NormalCompile::FreePlayList() {
  for (PlayEntry* e = dlg.PlayList; e != nullptr;) {
    // Read before the entry is deleted.
    PlayEntry* next = e->next;
    delete e;
    e = next;
  }
  dlg.PlayList = nullptr;
  dlg.PlayCursor = nullptr;
}

// Frees what the compile holds, from whatever point it had reached. Each handle is tested and then
// cleared, because Fail, Complete and the destructor may run this one after another. The
// compressors go before the blocks they work on.
void NormalCompile::ReleaseAll() {
  CloseExtraCompressors();
  if (compressor != nullptr) {
    if (compressing) ICCompressEnd(compressor);
    ICClose(compressor);
  }
  compressor = nullptr;
  compressing = false;
  if (dlg.PreviousFrame != 0) GlobalFree(dlg.PreviousFrame);
  dlg.PreviousFrame = 0;
  if (drawDib != nullptr) {
    DrawDibEnd(drawDib);
    DrawDibClose(drawDib);
  }
  drawDib = nullptr;
  ReleaseAvi();
  for (HGLOBAL* block : {&frame24, &frame24Spare, &frame8, &outputBlock}) {
    if (*block != 0) GlobalFree(*block);
    *block = 0;
  }
  if (palette != 0) DeleteObject(palette);
  palette = 0;
  FreePlayList();
  // Called once for each compile, even when it failed before the renderer's begin.
  if (!ended_ && renderer().end) renderer().end(*this);
  ended_ = true;
  // The old brush goes back into the DC before ProgressBrush is deleted, since GDI does not delete
  // an object that is still selected.
  if (dlg.PaintDC != nullptr && dlg.SavedBrush != nullptr) dlg.PaintDC->SelectObject(dlg.SavedBrush);
  dlg.SavedBrush = nullptr;
  dlg.ProgressBrush.DeleteObject();
  copiedPicture_.reset();
}
