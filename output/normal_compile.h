// The normal compile: what the compile dialog's first paint runs for every kind of output. It
// reads the request's settings, fixes the frame size, rate and count, estimates the memory per
// frame and, for AVI files and the display-only preview, writes a temporary AVI with a video
// stream: every frame of the range rendered, compressed (or copied from its source), written and
// shown in the dialog, with ESC and low memory watched after each frame. An AVI file replaces
// OutputPath only when it is complete (or the user kept a stopped compile); a failure leaves an
// existing OutputPath as it was.
//
// The frame renderer and the outputs and passes built elsewhere (the audio stream and the
// interleaving, WAV, image sequence and animation output, the display-only replay) are reached
// through hooks; a request whose hook is not installed ends with "Output format not supported!".
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "output/make_movie_dialog.h"
#include "platform/gdi/draw_dib.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/vfw/avifile.h"
#include "platform/vfw/vcm.h"

struct OutputSettings;
struct TimelineEvent;
class NormalCompile;

// One call of the frame renderer: the timeline at `time` into `frame`, a packed 24-bit bitmap of
// width x height in a movable block.
struct CompileFrame {
  NormalCompile* compile = nullptr;
  std::string sourceName;  // the temporary AVI
  LONG time = 0;
  HGLOBAL frame = 0;
  SHORT width = 0;
  SHORT height = 0;
  WORD outputKind = kOutputAvi;
  LONG frameIndex = 0;  // the frame's number in an AVI file
  // Image sequences in a field mode: the field mode and the field of this frame, and the time
  // that picks the source frames (the pair's first field time); otherwise -1, 0 and the time.
  SHORT fieldSelect = -1;
  SHORT fieldSelect2 = 0;
  LONG sourceTime = 0;
};

struct CompileFrameResult {
  int result = 0;     // 0: done; anything else stops the compile
  WORD outcome = 0;   // 0 composed into the frame; 1 a source frame for direct copy; 2, 3 nothing to write
  HGLOBAL copied = 0;  // outcome 1: packed bitmap of the stored frame (its data after the format), or 0
  bool forceKeyFrame = false;  // the source of the frame changed: make it a key frame
};

// What the compile needs of the renderer. Each may be empty.
struct CompileRenderer {
  // Renders one frame.
  std::function<CompileFrameResult(const CompileFrame&)> render;
  // Bytes that rendering the time needs (the memory estimate).
  std::function<DWORD(const CompileFrame&)> memoryNeeded;
  // The compile begins (the renderer's state reset, its source cache made), the palette step is
  // over (the last source name forgotten), the frames begin and end (sources closed, the cache
  // kept), the compile ends (cache freed, state reset).
  std::function<void(NormalCompile&)> begin;
  // After begin: the renderer's own set-up for the compile's sizes; false after its message ends
  // the compile with -1.
  std::function<bool(NormalCompile&)> prepare;
  std::function<void(NormalCompile&)> afterPalette;
  std::function<void(NormalCompile&)> closeSources;
  std::function<void(NormalCompile&)> end;
  // Around the optimized palette's pass of an AVI compile: before it (working memory given back),
  // after it (taken again; false after its message ends the compile with -1).
  std::function<void(NormalCompile&)> beforePalette;
  std::function<bool(NormalCompile&)> resumeAfterPalette;
  // The per-frame free-memory watch of the frames loop.
  bool watchFreeMemory = true;
  // The interleaving also reads both streams' information and the video stream's format.
  bool interleaveReadsStreamInfo = false;
  // The text of a failed write of a compressed 8-bit frame (empty: the usual text).
  const char* compressed8WriteFailed = nullptr;
};
// Installs the renderer the compiles use; returns the one it replaces. At start the compiles use
// TimelineRenderer().
CompileRenderer SetCompileRenderer(CompileRenderer renderer);
// The frame renderer of the timeline (ComposeFrame with its source cache), as the compiles use it.
CompileRenderer TimelineRenderer();

// The outputs and passes of other parts of the compile; each returns false after its message
// (the compile then fails with -1). Empty: not available.
struct CompileOutputs {
  // The audio stream of an AVI file with IncludeAudio (after the video stream's format is set),
  // its samples up to `until` after the frames, and the interleaving of the finished temporary
  // file into OutputPath.
  std::function<bool(NormalCompile&)> openAudioStream;
  std::function<bool(NormalCompile&, LONG until)> writeAudio;
  std::function<bool(NormalCompile&)> interleave;
  // Whole outputs: WAV file, image sequence, animation. The result is the dialog's.
  std::function<int(NormalCompile&)> wavOutput;
  std::function<int(NormalCompile&)> imageSequenceOutput;
  std::function<int(NormalCompile&)> animationOutput;
  // The replay of a display-only preview after its frames; the temporary file is deleted after.
  std::function<int(NormalCompile&)> replay;
};
// Installs the outputs; returns the ones it replaces. At start the compiles have the audio of AVI
// files (MovieAudioOutputs()).
CompileOutputs SetCompileOutputs(CompileOutputs outputs);
CompileOutputs MovieAudioOutputs();

// Whether an AVI compile writes frame k beside the render of frame k + 1 (the start value: yes);
// returns the value it replaces. The file is the same either way.
bool SetCompilePipelined(bool pipelined);
// How many frames a pipelined compile compresses at once when its compressor's frames stand
// alone (0, the start value: by the processor count); returns the value it replaces. The file is
// the same either way.
int SetCompileEncoders(int count);

// The free-memory figure the compile watches (GetFreeSpace(1) unless a test sets one).
void SetCompileFreeMemory(std::function<DWORD()> freeMemory);

// The number of frames of a range at a rate (at least 1), and the time of frame k.
LONG CompileFrameCount(LONG rangeStart, LONG rangeEnd, LONG fps);
LONG CompileFrameTime(LONG rangeStart, LONG fps, LONG k);

// Runs the compile of the dialog's request; the dialog's result.
int RunNormalCompile(CMakeMovieDlg& dlg);

class NormalCompile {
 public:
  explicit NormalCompile(CMakeMovieDlg& dlg);
  ~NormalCompile();
  NormalCompile(const NormalCompile&) = delete;
  NormalCompile& operator=(const NormalCompile&) = delete;

  int Run();

  CMakeMovieDlg& dlg;
  TimelineEvent* listHead = nullptr;
  const OutputSettings* settings = nullptr;  // the block in use
  SHORT OutputWidth = 0;
  SHORT OutputHeight = 0;
  LONG FrameCount = 0;
  LONG frameIndex = 0;  // k
  LONG frameTime = 0;   // t
  WORD outputBits = 24;
  WORD paletteKind = 0;
  DWORD compressorCode = 0;
  WORD VQuality = 0;
  SHORT VKeyFrame = 0;
  SHORT VDataRate = 0;
  WORD VInterleave = 0;
  WORD IncludeAudio = 0;
  WORD ABitsPerSample = 0;
  DWORD ASamplePerSec = 0;
  WORD AChannels = 0;
  WORD doubleSize = 0;
  bool traceOn = false;
  DWORD imageSize24 = 0;
  DWORD imageSize8 = 0;
  int previewX = 0;  // left edge of the preview area (160 x 120 at y 20)

  std::string tempAviPath;  // the temporary AVI being written
  PAVIFILE aviFile = nullptr;
  PAVISTREAM videoStream = nullptr;
  PAVISTREAM audioStream = nullptr;
  HGLOBAL frame24 = 0;
  HGLOBAL frame24Spare = 0;  // pipelined: the block the next frame is rendered into
  HGLOBAL frame8 = 0;
  HGLOBAL outputBlock = 0;  // the compressor's output format, then room for one frame
  std::vector<BYTE> streamFormat;  // the video stream's format as set (direct copy compares it)
  DWORD formatSize = 0;
  DWORD maxFrameSize = 0;
  HIC compressor = nullptr;
  bool compressing = false;  // ICM_COMPRESS_BEGIN succeeded
  // Pipelined, for a compressor whose frames stand alone: further compressors begun with the same
  // settings, each with its output block, and the frame blocks of the frames in flight.
  std::vector<HIC> extraCompressors;
  std::vector<HGLOBAL> extraOutputs;
  std::vector<HGLOBAL> extraFrames;
  HDRAWDIB drawDib = nullptr;
  HPALETTE palette = 0;
  bool forceKeyFrame = false;
  bool stoppedByUser = false;  // ESC with the movie kept
  LONG stoppedAt = 0;
  LONG framesDone = 0;  // the count the completion text shows
  LONG writtenFrames = 0;  // display-only: frames written to the temporary file

  // Renders through the installed renderer.
  CompileFrameResult Render(LONG t, HGLOBAL frame, SHORT width, SHORT height, WORD kind);
  // The same for a field of an image sequence: field mode, field and source time as in CompileFrame.
  CompileFrameResult Render(LONG t, HGLOBAL frame, SHORT width, SHORT height, WORD kind, SHORT fieldSelect,
                            SHORT fieldSelect2, LONG sourceTime);
  // The time of frame k.
  LONG FrameTimeOf(LONG k) const;
  // Releases the streams and the file (which completes a created file); safe to call again.
  void ReleaseAvi();
  // Releases every resource the compile holds; safe to call again.
  void ReleaseAll();
  // For the outputs: the message (none for nullptr), everything released, the temporary AVI
  // removed: -1.
  int Fail(const char* message, UINT flags);
  // The normal end: the completion message (not for WAV and display-only), everything
  // released: 1.
  int Complete();
  void SetStatus(const std::string& text);
  void Trace(const char* text, WORD code, const char* label);
  // Draws a packed bitmap into the preview area through the compile's DrawDib.
  void DrawPreview(const BITMAPINFOHEADER* header, UINT flags);
  // The renderer's steps after the palette and before the frames.
  void AfterPalette();
  void CloseSources();
  // Whether an AVI compile writes frame k beside the render of frame k + 1 (the start value: yes);
// returns the value it replaces. The file is the same either way.
bool SetCompilePipelined(bool pipelined);

// The free-memory figure the compile watches.
  static DWORD FreeMemoryNow();
  // The renderer installed for the compiles.
  static const CompileRenderer& Renderer();

 private:
  int RunInside();
  bool ReadSettings();
  int RunAvi();
  bool SetUpAvi();
  enum class FramesEnd { Done, Stopped, LowMemory, Failed, Discarded };
  FramesEnd WriteFrames();
  // The compression of the frame in `input` (a frame24 or frame8 block) as frame `index`: the
  // compressor's result, and whether the frame was made a key frame (a delta frame that failed is
  // made again as one). Touches only the compressor, the frame blocks and the previous frame.
  struct Compression {
    DWORD result = ICERR_OK;
    bool key = false;
  };
  Compression Compress(bool key, HGLOBAL input, LONG index);
  // The same on a given compressor and output block, with the given previous frame (0: none).
  Compression Compress(bool key, HGLOBAL input, LONG index, HIC hic, HGLOBAL output, HGLOBAL previous);
  // The compression and the write of one frame, without a message, so that it may run beside the
  // next frame's render; FinishWrite then reports it as the frames loop does (false: the compile
  // failed after its message).
  struct FrameWrite {
    enum Outcome { Written, CompressFailed, WriteFailed } outcome = Written;
    bool key = false;
  };
  FrameWrite CompressAndWrite(bool key, HGLOBAL input, LONG index);
  // The write of a frame compressed into `output` (the previous frame becomes `input`).
  FrameWrite WriteCompressed(const Compression& c, HGLOBAL input, LONG index, HGLOBAL output);
  // Opens and begins up to `count` further compressors like the compile's own (with their output
  // and frame blocks); gives how many it made.
  std::size_t OpenExtraCompressors(std::size_t count);
  void CloseExtraCompressors();
  bool FinishWrite(const FrameWrite& write);
  bool WriteBlock(const void* data, LONG bytes, DWORD flags);
  bool WriteBlockAt(LONG index, const void* data, LONG bytes, DWORD flags);
  void ShowCopiedPicture();
  // A failed AVI compile: the frames so far go to OutputPath only when no file of that name is
  // there; the temporary file is removed.
  int FailKeepingPartial(const char* message, UINT flags);
  bool FinishTemporary();
  void FreePlayList();

  std::unique_ptr<CBitmap> copiedPicture_;
  bool ended_ = false;
};
