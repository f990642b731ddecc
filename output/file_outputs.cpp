/*
 * Runs the compiles that do not end in an AVI movie: a WAV file, a numbered series of image files,
 * or an FLI/FLC animation. InstallFileOutputs puts these runners, and the display-only replay,
 * into the table of output callbacks. The picture runners share one pattern: frames are rendered
 * in order into the 24-bit block held by the compile object, converted, written and followed by
 * checks for ESC and low memory. The animation renders its range twice, since one palette must be
 * settled before the first frame can be written. Failures end through Fail, finished or shortened
 * outputs through Complete.
 */
#include "output/file_outputs.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "imaging/fields.h"
#include "imaging/flc_writer.h"
#include "model/app_state.h"
#include "model/test_doc.h"
#include "output/audio_io.h"
#include "output/display_replay.h"
#include "output/audio_mix.h"
#include "output/movie_audio.h"
#include "output/palettes.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/cursors.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "render/compose_frame.h"
#include "render/render_pictures.h"

namespace {

constexpr DWORD kLowMemoryBytes = 5000000;
constexpr LONG kMaxAnimationFrames = 65535;
constexpr char kRenderFailed[] = "Processing stopped due to low/fragmented memory. Exit and restart Windows!";
constexpr char kWriteFailed[] = "Error writing frames. You may have run out of disk space!";

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// One block holding a 40-byte header and the pixels after it. GHND zeroes it, so the picture
// starts black. Returns 0 when the allocation fails, which callers must test before locking.
HGLOBAL NewFrame24(const NormalCompile& c) {
  const HGLOBAL frame = GlobalAlloc(GHND, 40 + c.imageSize24);
  if (frame == 0) return 0;
  GlobalLockGuard lock(frame);
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = c.OutputWidth;
  h.biHeight = c.OutputHeight;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = c.imageSize24;
  std::memcpy(lock.get(), &h, sizeof h);
  return frame;
}

void TraceFrame(NormalCompile& c, LONG k, const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "Frame %lu of %lu completed! (%s)", static_cast<unsigned long>(k),
                static_cast<unsigned long>(c.FrameCount), what);
  c.Trace(text, 35, "Topic 3, Level 5");
  std::snprintf(text, sizeof text, "Free memory left: %lu", static_cast<unsigned long>(NormalCompile::FreeMemoryNow()));
  c.Trace(text, 35, "Topic 3, Level 5");
}

// An image of the imaging library that frees itself.
struct Image {
  IMGHANDLE h = -1;
  ~Image() {
    if (h >= 0) ImgFree(h);
  }
};

// The animation being written into a temporary file beside the output.
struct Animation {
  CFlcWriter writer;
  std::string temp;
  bool created = false;
  // Closes the writer; the animation replaces the output (always, or only where none is) or is
  // deleted. False when the file is not complete.
  bool Finish(const std::string& output, bool replace) {
    // The writer is closed before the file is moved, and created is cleared so that the
    // destructor's later call does not close it twice. After a successful replacement temp is
    // empty and nothing is removed; in the other cases the temporary file is deleted. An empty
    // output name therefore means discard.
    bool complete = false;
    if (created) complete = writer.Close(nullptr) == 0;
    created = false;
    if (complete && !output.empty() && (replace || !Exists(output)) && ReplaceFile(temp, output)) temp.clear();
    if (!temp.empty()) std::remove(temp.c_str());
    temp.clear();
    return complete;
  }
  ~Animation() { Finish({}, false); }
};

}  // namespace

std::string ImageSequenceName(const std::string& prefix, unsigned long number, WORD fileType) {
  static const char* const kExtensions[] = {".BMP", ".GIF", ".PCX", ".TGA", ".TIF", ".JPG", ".PCT"};
  char digits[24];
  // Four digits are a minimum, not a limit: 7 becomes 0007 and 12345 keeps its five digits. A file
  // type of 7 or more gets no extension.
  std::snprintf(digits, sizeof digits, "%04lu", number);
  return prefix + digits + (fileType < 7 ? kExtensions[fileType] : "");
}

// Only types 0 (.BMP) and 4 (.TIF) have a choice of compression, 0 for plain and 1 for compressed.
// Other types, and other compression values, leave the format to the extension that
// ImageSaveCode's caller put in the name.
int ImageSaveCode(WORD fileType, WORD compression) {
  if (fileType == 0 && compression <= 1) return compression == 0 ? kImgSaveBmpPlain : kImgSaveBmpCompressed;
  if (fileType == 4 && compression <= 1) return compression == 0 ? kImgSaveTifPlain : kImgSaveTifCompressed;
  return kImgSaveByExtension;
}

int RunWavOutput(NormalCompile& c) {
  const OutputSettings& s = *c.settings;
  const CTestDoc* doc = CurrentTimelineDoc();
  // Without a document the time base is 0, which the format check refuses, so the run ends before
  // a file is created.
  const int timeBase = doc != nullptr ? doc->timeBase : 0;
  if (CheckAudioOutputFormat(s.ABitsPerSample, s.AChannels, s.ASamplePerSec, timeBase) != 0 ||
      CheckWavRange(s.ABitsPerSample, s.AChannels, s.ASamplePerSec, timeBase, c.dlg.RangeStart, c.dlg.RangeEnd) != 0) {
    // No text is passed because the check that failed has already shown its own message.
    return c.Fail(nullptr, 0);
  }
  CWaitCursor wait;
  WavOutput wav;
  if (wav.WriteWavHeader(0, 0, 0, 0, 0, c.dlg.OutputPath) == 0) {
    return c.Fail("Error create WAV file! Make sure the drive you select is accessible.", MB_ICONSTOP);
  }
  CompileDialogAudioHost host(c.dlg, c.dlg.TimeCodeControlId);
  const int r = CompileAudio(true, nullptr, c.listHead, s.ABitsPerSample, s.AChannels, s.ASamplePerSec,
                             static_cast<double>(c.dlg.CompileFps), 1, c.dlg.RangeStart, c.dlg.RangeEnd, host, &wav);
  // Only a negative result is a failure. A pass stopped by ESC returns 1 and completes normally,
  // as its WAV file is finished and kept.
  if (r < 0) return c.Fail(nullptr, 0);
  return c.Complete();
}

// Mode 0 writes each rendered frame as it is. Modes 1 and 2 weave the lines of two consecutive
// renders into one full-height picture, so they write half as many files. Modes 3 and 4 write one
// field of each render as a half-height picture. A second buffer holds the field picture for modes
// 1 to 4.
int RunImageSequenceOutput(NormalCompile& c) {
  CMakeMovieDlg& dlg = c.dlg;
  const OutputSettings& s = *c.settings;
  const WORD mode = s.IFieldSequence;
  c.frame24 = NewFrame24(c);
  if (c.frame24 == 0) return c.Fail("Not enough memory!", MB_ICONSTOP);
  c.drawDib = DrawDibOpen();
  dlg.DrawCompileProgress(dlg.RangeStart);
  // The field picture: a whole frame (modes 1, 2) or half of one (modes 3, 4).
  // (The field routines work on locked blocks of the memory layer.)
  struct Field {
    BYTE* bytes = nullptr;
    std::size_t count = 0;
    BYTE* data() const { return bytes; }
    std::size_t size() const { return count; }
    ~Field() { FreePicture(bytes); }
  } field;
  if (mode >= 1 && mode <= 4) {
    // For a 24-bit image of 921600 bytes this is 921640 in modes 1 and 2, and 460840 in modes 3
    // and 4.
    field.count = 40 + (mode <= 2 ? c.imageSize24 : c.imageSize24 / 2);
    field.bytes = AllocPicture(field.count);
    if (field.bytes == nullptr) return c.Fail("Not enough memory!", MB_ICONSTOP);
  }
  if (field.bytes != nullptr) {
    GlobalLockGuard f(c.frame24);
    BITMAPINFOHEADER h;
    std::memcpy(&h, f.get(), sizeof h);
    // The header is copied from the full frame, so height and image size must be halved here to
    // match the smaller buffer.
    if (mode >= 3) {
      h.biHeight = c.OutputHeight / 2;
      h.biSizeImage = c.imageSize24 / 2;
    }
    std::memcpy(field.data(), &h, sizeof h);
  }
  int parity = mode == 1 || mode == 3 ? 1 : 0;
  int pair = 0;
  const std::string prefix = App().preview.ImageSequencePath;
  unsigned long pairNumber = 0;
  LONG pairTime = 0;  // the time of the pair's first field
  for (LONG k = 0; k < c.FrameCount; ++k) {
    c.frameIndex = k;
    const LONG t = c.FrameTimeOf(k);
    c.frameTime = t;
    dlg.SetDlgItemText(dlg.TimeCodeControlId, dlg.FormatTimeCode(t));
    // Both fields of a pair take their source frames at the first field's time; the field to
    // read from field-based sources follows the parity (mode 2 has the other field first).
    if (mode != 0 && pair == 0) pairTime = t;
    const LONG sourceTime = mode == 0 ? t : pairTime;
    const SHORT fieldParity = mode == 0 ? 0 : mode == 2 ? static_cast<SHORT>(1 - parity) : static_cast<SHORT>(parity);
    const CompileFrameResult r = c.Render(t, c.frame24, c.OutputWidth, c.OutputHeight, kOutputImageSequence,
                                          static_cast<SHORT>(mode), fieldParity, sourceTime);
    // This output needs only the picture in frame24, so a separately returned copy is freed at
    // once, before the result is tested, and does not leak on failure.
    if (r.copied != 0) GlobalFree(r.copied);
    if (r.result != 0) return c.Fail(kRenderFailed, MB_ICONSTOP);
    if (mode != 0) parity = 1 - parity;
    Image image;
    unsigned long number = static_cast<unsigned long>(k);
    bool write = true;
    {
      // The lock is held only while the frame is read; the block is unlocked before the image is
      // saved and before the next render.
      GlobalLockGuard f(c.frame24);
      const auto* frame = f.as<BYTE>();
      switch (mode) {
        case 1:
        case 2: {
          const int first = mode == 1 ? 0 : 1;
          if (pair == 0) {
            // Clears the pixels but keeps the header, so no line of the previous pair shows
            // through. The second render then fills the other set of lines and completes the
            // picture.
            std::memset(field.data() + 40, 0, field.size() - 40);
            CopyFieldLines(field.data(), frame, first);
            write = false;
          } else {
            CopyFieldLines(field.data(), frame, 1 - first);
            c.DrawPreview(reinterpret_cast<const BITMAPINFOHEADER*>(field.data()), DDF_HALFTONE);
            image.h = ImgFromDib(field.data(), field.size());
            // Files are numbered by pair, not by render: renders 0 and 1 make number 0, renders 2
            // and 3 number 1. A lone last render of an odd count writes no file.
            number = pairNumber++;
          }
          pair = 1 - pair;
          break;
        }
        case 3:
        case 4:
          c.DrawPreview(f.as<BITMAPINFOHEADER>(), DDF_HALFTONE);
          // The field taken alternates with each render: 0, 1, 0, 1 in mode 3 and 1, 0, 1, 0 in
          // mode 4. Each gives a file numbered by k.
          ExtractField(field.data(), frame, mode == 3 ? pair : 1 - pair);
          pair = 1 - pair;
          c.DrawPreview(reinterpret_cast<const BITMAPINFOHEADER*>(field.data()), DDF_HALFTONE);
          image.h = ImgFromDib(field.data(), field.size());
          break;
        default:
          c.DrawPreview(f.as<BITMAPINFOHEADER>(), DDF_HALFTONE);
          image.h = ImgFromDib(frame, 40 + c.imageSize24);
          break;
      }
    }
    if (write) {
      const std::string name = ImageSequenceName(prefix, number, s.IFileType);
      dlg.OutputPath = name;
      if (s.IBitsPerPixel == 8 && image.h >= 0) ImgReduceTo8(image.h, 8, 0, 0, 256);
      if (s.IFileType == 5) ImgSetJpegQuality(s.IJpegQuality);
      // An image that could not be made has a negative handle and is caught here together with a
      // failed save, so both end with the same message.
      if (image.h < 0 || ImgSave(image.h, name, ImageSaveCode(s.IFileType, s.ICompression)) < 0) {
        return c.Fail("Failed to save Image file! Make sure the drive you select is accessible.", MB_ICONSTOP);
      }
    }
    dlg.DrawCompileProgress(t);
    MSG escape;
    if (PumpUntilEscape(&escape)) {
      // The ESC message was taken from the queue by the pump, so it is handed on to its window,
      // but only after Fail has run. Files already saved are not deleted here.
      c.Fail(nullptr, 0);
      TranslateMessage(&escape);
      DispatchMessage(&escape);
      return -1;
    }
    if (NormalCompile::FreeMemoryNow() <= kLowMemoryBytes) {
      AfxMessageBox("Not enough memory to continue!", MB_ICONSTOP);
      dlg.DrawCompileProgress(dlg.RangeEnd);
      // Counts files rather than renders in modes 1 and 2: stopping after k = 4 means five renders
      // and two files. The run still counts as complete.
      c.framesDone = mode == 1 || mode == 2 ? (k + 1) / 2 : k + 1;
      return c.Complete();
    }
    TraceFrame(c, k, "image sequence output");
  }
  dlg.DrawCompileProgress(dlg.RangeEnd);
  c.framesDone = mode == 1 || mode == 2 ? c.FrameCount / 2 : c.FrameCount;
  return c.Complete();
}

int RunAnimationOutput(NormalCompile& c) {
  CMakeMovieDlg& dlg = c.dlg;
  if (!HasExtension(dlg.OutputPath, ".fli") && !HasExtension(dlg.OutputPath, ".flc")) {
    return c.Fail("Output format not supported!", MB_ICONSTOP);
  }
  // The frame count in an FLI/FLC header is a 16-bit field, so 65535 is the largest it can hold.
  if (c.FrameCount > kMaxAnimationFrames) {
    return c.Fail("An FLI/FLC animation holds at most 65535 frames!", MB_ICONSTOP);
  }
  Animation animation;
  const int fd = CreateTempBeside(dlg.OutputPath, animation.temp);
  if (fd < 0) return c.Fail("Failed to Create Flic file! Make sure the drive you select is accessible. ", MB_ICONSTOP);
  // Only the reserved name is needed, since the writer is given the path and not the descriptor.
  // Being beside the output, the file can later take its place.
  close(fd);
  c.frame24 = NewFrame24(c);
  if (c.frame24 == 0) return c.Fail("Not enough memory!", MB_ICONSTOP);
  {
    GlobalLockGuard f(c.frame24);
    // The 8-bit frame is laid out from the header of frame24, so that block must exist first.
    c.frame8 = AllocPalFrame(*f.as<BITMAPINFOHEADER>());
  }
  if (c.frame8 == 0) return c.Fail("Out of memory!", MB_ICONSTOP);
  dlg.PlayCursor = nullptr;
  CopyState().LastSourceName.reset();
  c.drawDib = DrawDibOpen();

  PaletteSteps steps;
  // The palette builder calls this with a frame of its choosing, so the size is read from that
  // frame's own header instead of the output size. The lock ends before Render gets the handle.
  steps.render = [&c](LONG t, HGLOBAL frame) {
    SHORT w = 0, h = 0;
    {
      GlobalLockGuard lock(frame);
      if (!lock) return -1;
      w = static_cast<SHORT>(lock.as<BITMAPINFOHEADER>()->biWidth);
      h = static_cast<SHORT>(lock.as<BITMAPINFOHEADER>()->biHeight);
    }
    const CompileFrameResult r = c.Render(t, frame, w, h, kOutputAnimation);
    if (r.copied != 0) GlobalFree(r.copied);
    return r.result != 0 ? -1 : 0;
  };
  steps.status = [&c](const std::string& text) { c.SetStatus(text); };
  steps.progress = [&dlg](LONG t) { dlg.DrawCompileProgress(t); };
  steps.show = [&c](const void* dib) { c.DrawPreview(static_cast<const BITMAPINFOHEADER*>(dib), DDF_HALFTONE); };
  steps.showReduced = true;
  {
    GlobalLockGuard f24(c.frame24), f8(c.frame8);
    c.palette = BuildOptimizedPalette(dlg.RangeStart, dlg.RangeEnd, *f24.as<BITMAPINFOHEADER>(), f8.as<BYTE>(), steps);
  }
  if (c.palette == 0) return c.Fail(nullptr, 0);
  c.AfterPalette();
  dlg.DrawCompileProgress(dlg.RangeEnd);

  // The writer takes a delay in whole milliseconds, so the fraction is cut off: 15 frames per
  // second give 66.
  const int created = animation.writer.Create(animation.temp, c.OutputWidth, c.OutputHeight,
                                              static_cast<DWORD>(1000 / dlg.CompileFps));
  if (created == -2) return c.Fail("Out of memory!", MB_ICONSTOP);
  if (created != 0) {
    return c.Fail("Failed to Create Flic file! Make sure the drive you select is accessible. ", MB_ICONSTOP);
  }
  animation.created = true;
  BYTE palette[768];
  {
    GlobalLockGuard f8(c.frame8);
    // The colours are read after the palette step, from the table behind the 40-byte header of
    // frame8. A DIB stores each as blue, green, red and a spare byte, while the animation's
    // palette is packed red, green, blue, so bytes 2, 1, 0 of each entry become 0, 1, 2.
    const BYTE* table = f8.as<BYTE>() + 40;
    for (int i = 0; i < 256; ++i) {
      palette[3 * i] = table[4 * i + 2];
      palette[3 * i + 1] = table[4 * i + 1];
      palette[3 * i + 2] = table[4 * i];
    }
  }
  c.CloseSources();

  // A stop keeps the closed animation of the frames so far only where no file was.
  const auto stop = [&](const char* message) {
    if (message != nullptr) AfxMessageBox(message, MB_ICONSTOP);
    animation.Finish(dlg.OutputPath, false);
    c.Fail(nullptr, 0);
    return -1;
  };
  for (LONG k = 0; k < c.FrameCount; ++k) {
    c.frameIndex = k;
    const LONG t = c.FrameTimeOf(k);
    c.frameTime = t;
    if (k == 1) c.SetStatus("Creating animation frames...");
    if (k > 0) dlg.SetDlgItemText(dlg.TimeCodeControlId, dlg.FormatTimeCode(t));
    const CompileFrameResult r = c.Render(t, c.frame24, c.OutputWidth, c.OutputHeight, kOutputAnimation);
    if (r.copied != 0) GlobalFree(r.copied);
    if (r.result != 0) return stop(kRenderFailed);
    {
      GlobalLockGuard f8(c.frame8), f24(c.frame24);
      // All frames are mapped to the one palette stored with frame 0. Changing it during the loop
      // would show wrong colours.
      MapToPalette(f8.as<BYTE>(), f24.as<BYTE>(), c.palette);
      if (k > 0) c.DrawPreview(f8.as<BITMAPINFOHEADER>(), DDF_HALFTONE);
    }
    // Frame 0 is stored whole and carries the palette; later frames are stored as changes and pass
    // none. They must therefore be written in order, without gaps.
    animation.writer.WriteFrame(c.frame8, k == 0 ? kFlcChunkByteRun : kFlcChunkDelta, k == 0 ? palette : nullptr);
    if (animation.writer.Failed()) {
      AfxMessageBox(kWriteFailed, MB_ICONSTOP);
      // After a write error the empty name discards the temporary file, and an existing output is
      // left alone.
      animation.Finish({}, false);
      return c.Fail(nullptr, 0);
    }
    // Frame 0 skips the progress, memory and ESC checks, so an ESC takes effect after frame 1 at
    // the earliest.
    if (k == 0) continue;
    dlg.DrawCompileProgress(t);
    if (NormalCompile::FreeMemoryNow() <= kLowMemoryBytes) {
      AfxMessageBox("Not enough memory to continue!", MB_ICONSTOP);
      c.framesDone = k + 1;
      // Leaves the loop instead of stopping, so the shortened animation is closed and replaces the
      // output like a full one.
      break;
    }
    TraceFrame(c, k, "flc output");
    MSG escape;
    if (PumpUntilEscape(&escape)) {
      stop(nullptr);
      TranslateMessage(&escape);
      DispatchMessage(&escape);
      return -1;
    }
    c.framesDone = k + 1;
  }
  // A one-frame animation never reaches the counting line in the loop, so its count is set here.
  if (c.framesDone == 0) c.framesDone = c.FrameCount;
  dlg.DrawCompileProgress(dlg.RangeEnd);
  if (!animation.Finish(dlg.OutputPath, true)) return c.Fail(kWriteFailed, MB_ICONSTOP);
  return c.Complete();
}

// Sets four callbacks and passes the others through unchanged, such as those for the audio of a
// movie.
CompileOutputs WithFileOutputs(CompileOutputs outputs) {
  outputs.wavOutput = RunWavOutput;
  outputs.imageSequenceOutput = RunImageSequenceOutput;
  outputs.animationOutput = RunAnimationOutput;
  outputs.replay = RunDisplayOnlyReplay;
  return outputs;
}

void InstallFileOutputs() {
  // The current table is obtained by swapping in an empty one, then put back with the file outputs
  // added. Installing a fresh table directly would lose callbacks set earlier.
  CompileOutputs current = SetCompileOutputs(CompileOutputs{});
  SetCompileOutputs(WithFileOutputs(std::move(current)));
}
