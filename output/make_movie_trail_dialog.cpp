/*
 * Runs the normal compile with a frame renderer that goes through RenderTrailFrames. OnPaint
 * installs that renderer for one compile, and its hooks call back into the dialog: the set-up
 * allocates buffers and trail files, the palette pass borrows the buffers' memory, each frame is
 * rendered into the buffers and copied out, and the end releases everything. The trail files carry
 * state from one render to the next, so they are made anew before frame 0.
 */
#include "output/make_movie_trail_dialog.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "model/app_state.h"
#include "model/test_doc.h"
#include "output/normal_compile.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/dc.h"
#include "platform/win/clocks.h"
#include "platform/win/disk_space.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/temp_files.h"
#include "render/active_clips.h"
#include "render/render_memory.h"
#include "render/render_pictures.h"

namespace {

constexpr std::size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

// The frame renderer of this dialog's compiles: the trailing-effects renderer for frames of the
// output size, the timeline renderer (with its source cache) for the palette's small samples.
CompileRenderer TrailRenderer(CMakeMovieTrailDlg& dlg) {
  CompileRenderer timeline = TimelineRenderer();
  // Starting from a copy keeps the timeline renderer's behaviour for hooks not replaced below. The
  // lambdas capture their own copy of it, because they outlive this function.
  CompileRenderer r = timeline;
  r.memoryNeeded = nullptr;  // this compile asks no memory question
  r.watchFreeMemory = false;
  r.interleaveReadsStreamInfo = true;
  r.compressed8WriteFailed = "Error writing frames.You may have run out of disk space!";
  // The optimized palette's pass gets the working buffers' memory; they are made again after it.
  r.beforePalette = [&dlg](NormalCompile&) { dlg.FreeTrailBuffers(); };
  r.resumeAfterPalette = [&dlg](NormalCompile&) { return dlg.CreateTrailBuffers(); };
  r.prepare = [&dlg](NormalCompile& c) { return dlg.BeginCompile(c); };
  r.afterPalette = [&dlg, timeline](NormalCompile& c) {
    if (timeline.afterPalette) timeline.afterPalette(c);
    // The palette's render at the range start left a trail: frame 0 starts with none.
    if (dlg.Buffers.dibIn != nullptr && CreateTrailFiles(dlg.WorkWidth(), dlg.WorkHeight()) != 0) {
      // This hook returns no result, so a failure to make the files leaves it as an exception.
      throw std::bad_alloc();
    }
  };
  r.render = [&dlg, timeline](const CompileFrame& f) {
    NormalCompile& c = *f.compile;
    // The null test also sends full-size frames to the timeline renderer while the working buffers
    // are given up.
    if (f.width != dlg.OutputWidth || f.height != dlg.OutputHeight || dlg.Buffers.dibIn == nullptr) {
      return timeline.render(f);
    }
    CompileFrameResult result;
    // Recorded before rendering, so that a paint arriving meanwhile draws the bar at this frame.
    dlg.FrameTime = f.time;
    TrailFileCounter() = 0;
    try {
      const TrailRenderArgs args = dlg.Args(c);
      // Start and end are the same time, so the call covers this one frame.
      result.result = RenderTrailFrames(args, nullptr, f.time, f.time) == 0 ? 0 : -1;
      GlobalLockGuard frame(f.frame);
      BYTE* out = frame.as<BYTE>();
      if (result.result == 0 && out != nullptr) {
        // With doubling the picture is rendered at twice the output size, 640x480 for 320x240, and
        // then scaled down. dibOut serves as the source copy. The output header has to be written
        // first, because ResizeDibInto is passed no sizes.
        if (dlg.DoubleSize != 0) {
          std::memcpy(args.buffers.dibOut, args.buffers.dibIn, Dib24Bytes(dlg.WorkWidth(), dlg.WorkHeight()));
          WriteDib24Header(out, dlg.OutputWidth, dlg.OutputHeight);
          if (ResizeDibInto(out, args.buffers.dibOut) == 0) result.result = -1;
        } else {
          // Without doubling the working size equals the output size, so the picture is copied as
          // it stands.
          std::memcpy(out, args.buffers.dibIn, Dib24Bytes(dlg.OutputWidth, dlg.OutputHeight));
        }
      }
    } catch (const std::exception&) {
      // Low memory in a layer: the frame cannot be rendered.
      result.result = -1;
    }
    return result;
  };
  r.end = [&dlg, timeline](NormalCompile& c) {
    dlg.EndCompile();
    if (timeline.end) timeline.end(c);
  };
  return r;
}

// The renderer of a compile in this dialog, restored afterwards.
class ScopedRenderer {
 public:
  // Keeps the renderer it replaces; the destructor puts that one back even if the compile throws.
  explicit ScopedRenderer(CompileRenderer r) : previous_(SetCompileRenderer(std::move(r))) {}
  ~ScopedRenderer() { SetCompileRenderer(std::move(previous_)); }
  // A copy would restore the previous renderer a second time.
  ScopedRenderer(const ScopedRenderer&) = delete;
  ScopedRenderer& operator=(const ScopedRenderer&) = delete;

 private:
  CompileRenderer previous_;
};

std::function<void(const CMakeMovieTrailDlg&)>& BeginObserver() {
  static std::function<void(const CMakeMovieTrailDlg&)> observer;
  return observer;
}

// Returns a locked, zero-filled block, or null on failure. The handle is not returned, so the
// block is later released through its pointer by FreePicture. tooSmall separates a block that was
// locked but came out short from one that could not be had at all.
BYTE* LockedBlock(std::uint64_t bytes, bool checkSize, bool* tooSmall) {
  *tooSmall = false;
  // The cast to DWORD below would drop the high bits: a request for 0x100000010 bytes would
  // quietly become one for 16.
  if (bytes > 0xFFFFFFFFull) return nullptr;
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(bytes));
  if (h == 0) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  if (p == nullptr || (checkSize && GlobalSize(h) < bytes)) {
    *tooSmall = p != nullptr;
    if (p != nullptr) GlobalUnlock(h);
    GlobalFree(h);
    return nullptr;
  }
  return p;
}

}  // namespace

void RegisterMakeMovieTrailDialogTemplate() {
  static const bool registered = [] {
    RegisterCompileDialogTemplate(kMakeMovieTrailDialogTemplate, kTrailPreviewControl, kTrailTimeCodeControl,
                                  kTrailStatusControl, kTrailAbortHintControl);
    return true;
  }();
  (void)registered;
}

CMakeMovieTrailDlg::CMakeMovieTrailDlg(CWnd* parent)
    : CMakeMovieDlg((RegisterMakeMovieTrailDialogTemplate(), kMakeMovieTrailDialogTemplate), parent) {
  // The base class has set the ids of its own template; the compile addresses the controls through
  // these members, so they must name this template's controls.
  TimeCodeControlId = kTrailTimeCodeControl;
  StatusControlId = kTrailStatusControl;
  AbortHintControlId = kTrailAbortHintControl;
  ProgressColour = RGB(0, 0, 255);
  AudioInitialFrames = 12;
}

CMakeMovieTrailDlg::~CMakeMovieTrailDlg() { EndCompile(); }

// Passes the output size together with the doubling flag, not the working size. The buffers are
// copied as pointers, so the result is valid only until FreeTrailBuffers; the renderer therefore
// builds it anew for each frame.
TrailRenderArgs CMakeMovieTrailDlg::Args(const NormalCompile& c) const {
  TrailRenderArgs a;
  a.outputPath = OutputPath;
  a.listHead = c.listHead;
  a.width = OutputWidth;
  a.height = OutputHeight;
  a.isPreview = static_cast<std::int16_t>(IsPreview);
  a.doubleSize = static_cast<std::int16_t>(DoubleSize);
  a.buffers = Buffers;
  return a;
}

BOOL CMakeMovieTrailDlg::OnInitDialog() {
  CMakeMovieDlg::OnInitDialog();
  RECT client;
  GetClientRect(&client);
  if (CWnd* area = GetDlgItem(kTrailPreviewControl)) {
    // Centres the 160-pixel area: a client width of 400 puts it at x = 120.
    area->SetWindowPos(nullptr, (client.right - client.left - 160) / 2, 20, 160, 120, SWP_SHOWWINDOW);
    area->ShowWindow(SW_HIDE);
  }
  FieldOutput = 0;
  TrailFileCounter() = 0;
  compileStarted_ = false;
  return TRUE;
}

void CMakeMovieTrailDlg::OnPaint() {
  CPaintDC dc(this);
  if (compileStarted_) {
    // A paint during the compile: the frame and the bar at the frame in progress.
    if (PaintDC != nullptr) {
      // Passing false keeps the existing brush instead of making a new one at each paint.
      DrawProgressFrame(false);
      DrawCompileProgress(FrameTime);
    }
    return;
  }
  compileStarted_ = true;
  PaintDC = &dc;
  // A paint before the first frame thus draws the bar at 0%.
  FrameTime = RangeStart;
  int result = -1;
  {
    // The block ends the renderer's scope, so the previous one is back before the dialog closes.
    ScopedRenderer renderer(TrailRenderer(*this));
    result = RunNormalCompile(*this);
  }
  // Also covers a compile that returns without reaching its end hook; after one that did, the
  // second call does no harm.
  EndCompile();
  PaintDC = nullptr;
  if (!IsEnded()) EndDialog(result);
}

bool CMakeMovieTrailDlg::AllocBuffers(bool checkSize) {
  const std::uint64_t s = ImageSize;
  // Doubling both sides gives four times the pixels, and (s + 10) * 4 adds 40 bytes in total for
  // the bitmap header. At 320x240, s is 230400 and the request is at least 921640 bytes, enough
  // for 640x480 at 921600 plus the header.
  const std::uint64_t asked = std::max<std::uint64_t>(DoubleSize != 0 ? (s + 10) * 4 : s + 40,
                                                      TrailBufferBytes(WorkWidth(), WorkHeight()));
  struct Slot {
    BYTE** buffer;
    const char* name;
  };
  const Slot slots[] = {{&Buffers.dibIn, "lpDIBIn"},
                        {&Buffers.dibOut, "lpDIBOut"},
                        {&Buffers.alphaIn, "lpAlphaIn"},
                        {&Buffers.alphaOut, "lpAlphaOut"}};
  for (const Slot& slot : slots) {
    bool tooSmall = false;
    *slot.buffer = LockedBlock(asked, checkSize, &tooSmall);
    if (*slot.buffer != nullptr) continue;
    // One failure gives up the buffers already made, so the caller gets either four or none.
    FreeTrailBuffers();
    std::string text;
    // The set-up checks the block sizes, the remake after the palette does not; the flag also
    // picks the wording of the message.
    if (!checkSize) {
      text = std::string("Not enough memory for ") + slot.name + "!";
    } else if (DoubleSize != 0) {
      const char* code = tooSmall && slot.buffer == &Buffers.alphaIn ? "pAlphaIn" : slot.name;
      text = std::string("Not enough memory for this operation. Please restart windows (Code: ") + code + ")!";
    } else {
      text = std::string("Not enough memory. Code: ") + slot.name + "!";
    }
    AfxMessageBox(text.c_str(), MB_OK);
    return false;
  }
  // Every buffer starts as a black picture of the working size.
  WriteDib24Header(Buffers.dibIn, WorkWidth(), WorkHeight());
  const std::size_t bytes = Dib24Bytes(WorkWidth(), WorkHeight());
  // The blocks came zero-filled, which is black, so dibIn needed only a header before being copied
  // to the other three.
  for (BYTE* b : {Buffers.dibOut, Buffers.alphaIn, Buffers.alphaOut}) std::memcpy(b, Buffers.dibIn, bytes);
  return true;
}

bool CMakeMovieTrailDlg::MakeTrailFiles() {
  const int files = CreateTrailFiles(WorkWidth(), WorkHeight());
  if (files == 0) return true;
  // Without its trail files the trailing step would blend through garbage: the set-up fails.
  FreeTrailBuffers();
  // The failure may have come after one file was made, so whatever exists is removed.
  DeleteTrailFiles();
  AfxMessageBox(files == 1 ? "Fail to create trailing buffer file!" : "Fail to create trailing alpha buffer file!",
                MB_OK);
  return false;
}

bool CMakeMovieTrailDlg::CreateTrailBuffers() {
  // Freeing first means that a call with buffers still in place does not leak them.
  FreeTrailBuffers();
  return AllocBuffers(false) && MakeTrailFiles();
}

// The pointers are cleared as well: the renderer tests dibIn to see whether buffers exist, and a
// repeated call must not free the same block twice.
void CMakeMovieTrailDlg::FreeTrailBuffers() {
  for (BYTE** b : {&Buffers.dibIn, &Buffers.dibOut, &Buffers.alphaIn, &Buffers.alphaOut}) {
    FreePicture(*b);
    *b = nullptr;
  }
}

bool CMakeMovieTrailDlg::BeginCompile(NormalCompile& c) {
  CopyState().CompileFrameCounter = 0;
  // The sizes are copied first, because WorkWidth, WorkHeight and the allocations below are
  // computed from them.
  DoubleSize = c.doubleSize;
  OutputWidth = c.OutputWidth;
  OutputHeight = c.OutputHeight;
  ImageSize = static_cast<std::uint64_t>(DibRowBytes(OutputWidth, 24)) * static_cast<std::uint64_t>(OutputHeight);
  FrameTime = RangeStart;

  // The swap reserve: one frame for every nested render of the heaviest frame, and six more.
  int heaviest = 0;
  // Goes through each frame of the range, so the time this takes grows with the frame count.
  for (LONG k = 0; k < c.FrameCount; ++k) {
    const LONG t = CompileFrameTime(RangeStart, CompileFps, k);
    heaviest = std::max(heaviest, NestedRenderCount(t, c.listHead, t, static_cast<std::int16_t>(IsPreview),
                                                    static_cast<std::int16_t>(DoubleSize), nullptr));
  }
  // A heaviest frame of 4 nested renders at 320x240 reserves 10 * 230400 = 2304000 bytes.
  SwapReserve = static_cast<std::uint64_t>(heaviest + 6) * ImageSize;
  const std::string temp = PrivateTempFolder();
  const std::uint64_t free = FreeDiskBytes(temp);
  const bool sameDisk = SameFilesystem(PathFolder(OutputPath), temp);
  // On a shared disk an exact fit is refused, as it would leave no room for the output itself; on
  // separate disks an exact fit is enough.
  if (sameDisk ? free <= SwapReserve : free < SwapReserve) {
    AfxMessageBox("Not enough disk space for swap file!", MB_ICONSTOP);
    return false;
  }

  if (!AllocBuffers(true)) return false;
  // Tested with the buffers already allocated, so it asks for four more images' worth of memory
  // beyond them.
  if (!(4 * ImageSize < GetFreeSpace(0))) {
    FreeTrailBuffers();
    AfxMessageBox("Not enough memory!", MB_OK);
    return false;
  }
  // Comes last, so that the earlier failures have no new files to clean up.
  if (!MakeTrailFiles()) return false;
  if (BeginObserver()) BeginObserver()(*this);
  return true;
}

void CMakeMovieTrailDlg::SetBeginObserver(std::function<void(const CMakeMovieTrailDlg&)> observer) {
  BeginObserver() = std::move(observer);
}

// Called from the renderer's end hook, from OnPaint and from the destructor, so whatever is added
// here must bear being run repeatedly.
void CMakeMovieTrailDlg::EndCompile() {
  FreeTrailBuffers();
  DeleteTrailFiles();
  if (CTestDoc* doc = CurrentTimelineDoc()) DeleteTitleTempFiles(doc->eventList);
}
