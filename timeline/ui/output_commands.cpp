/*
 * Runs a timeline's output commands: compiling movies, sound, animations and image sequences,
 * rendering single frames, and playing a chosen file. MapOutputCommands ties the command ids to
 * RunOutputCommand, which checks that the command is enabled and then either finds a row in a
 * table of movie commands or calls a dedicated function. The compile commands collect a path and a
 * time range, mark clips where needed, and hand over to a modal dialog in RunCompile. Single
 * frames go through RenderTimelineFrame into an image that is then saved and shown. Playback
 * leaves through one replaceable hook, and a second replaceable function supplies the free memory
 * figure for the render check.
 */
#include "timeline/ui/output_commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "model/app_state.h"
#include "model/output_settings.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "output/clip_marking.h"
#include "output/file_outputs.h"
#include "output/image_seq_output_dialog.h"
#include "output/make_movie_dialog.h"
#include "output/make_movie_trail_dialog.h"
#include "platform/framework/cursors.h"
#include "platform/framework/file_dialog.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi.h"
#include "platform/maker/ui/play_pane.h"
#include "platform/win/clocks.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"
#include "platform/win/temp_files.h"
#include "render/compose_frame.h"
#include "render/render_memory.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/output_names.h"

namespace {

constexpr UINT kUnableToOutput = 61298;
constexpr UINT kSaveFirstQuestion = 61301;
constexpr UINT kReplaceSequenceQuestion = 61960;
constexpr const char* kWrongType = "Wrong File Type(ext)";
constexpr const char* kNameTooLong = "File name length is too long";
constexpr const char* kReservedName = "Can NOT pick this file name since it has been reserved !";
constexpr const char* kOnTimeline = "Can NOT pick this file name since this file is on the timeline !";
constexpr const char* kNoMemory =
    "Possibly not enough virtual memory. An estimated %lu MB required to generate effect/output.";
constexpr const char* kNoImage = "Did Not Get Image";
constexpr const char* kNoSpace = "C Driver doesn't have enough space !";
constexpr const char* kCorrupted = "Corrupted File";
constexpr int kPlayerWidth = 320;
constexpr int kPlayerHeight = 240;

// Gives INITPLAYPANE the signature of the play hook, so it can be the hook's initial value.
int OpenPlayer(const std::string& path, LONG* start, LONG* length, const RECT& rect, int fps,
               const ImageSequenceHeader* sequence) {
  return INITPLAYPANE(path, start, length, rect, fps, sequence);
}

// Holds the replacement set through SetSingleFrameFreeMemory. While it is empty, FreeMemoryNow
// asks GetFreeSpace instead.
std::function<DWORD()>& FreeMemoryFigure() {
  static std::function<DWORD()> figure;
  return figure;
}

DWORD FreeMemoryNow() { return FreeMemoryFigure() ? FreeMemoryFigure()() : GetFreeSpace(0); }

// Limits width and height separately, so the rectangle need not keep the picture's proportions:
// 640 by 360 becomes 320 by 240, while 160 by 120 stays as it is. The hook gets pointers to local
// copies of start and length, so anything it writes there ends with this call.
void Play(const std::string& path, LONG length, int width, int height, int fps) {
  LONG start = 0;
  const RECT rect{0, 0, std::min(width, kPlayerWidth), std::min(height, kPlayerHeight)};
  OutputPlayHook()(path, &start, &length, rect, fps, nullptr);
}

// The null sender leaves no view out of the document's update. Without a document only this view
// is invalidated.
void Repaint(CTLEView& view) {
  view.Invalidate(TRUE);
  if (CTestDoc* doc = view.GetDocument()) doc->UpdateAllViews(nullptr);
}

void EndFeedbackAndRepaint(CTLEView& view) {
  EndTransientFeedback(&view);
  Repaint(view);
}

// The save question before a Make Movie command: false never (the command goes on either way).
void OfferSave(CTestDoc& doc) {
  // Asks nothing when the option is off or the document has no unsaved changes.
  if (doc.saveBeforeMovie == 0 || !doc.IsModified()) return;
  if (AfxMessageBox(kSaveFirstQuestion, MB_YESNO) == IDYES) doc.OnFileSave();
}

// A save file dialog; the chosen path, or empty on Cancel.
std::string AskSavePath(const char* ext, const std::string& initialName, const std::string& filter,
                        const char* title) {
  // The dialog itself asks before an existing file is chosen, so callers taking a path from here
  // don't ask again.
  CFileDialog dialog(FALSE, ext, initialName.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
  dialog.m_title = title;
  if (dialog.DoModal() != IDOK) return {};
  return dialog.GetPathName();
}

enum class FileKind { Avi, PreviewWav, MovieWav, Animation, ImageSequence, None };
enum class PlayerRate { None, FramesPerSec, TimeBase };

// One row describes one movie command to RunMovieCommand, so differences between the commands
// belong in the table and not in the function.
struct MovieCommand {
  UINT id;
  WORD kind;
  // 1 selects the preview range and the preview settings, 0 the play in and out points and the
  // Make Movie settings. 0 also brings the save question first.
  WORD preview;
  FileKind dialog;
  // Adds the reserved name test to the name checks; only the AVI rows set it.
  bool checkReserved;
  // Has the clips marked for rendering before the compile; the WAV rows go without.
  bool marks;
  // Permits the trail dialog, which RunCompile still uses only when ACompressionType in the
  // preview settings is nonzero.
  bool trailAllowed;
  // Where the playback rate comes from: the settings block or the document's time base. None ends
  // the command after the compile, without playback.
  PlayerRate player;
  // When true the player gets the length of the compiled range, otherwise 0.
  bool playRangeLength;
};

constexpr MovieCommand kMovieCommands[] = {
    {ID_PREVIEW_AVI, kOutputAvi, 1, FileKind::Avi, true, true, true, PlayerRate::FramesPerSec, false},
    {ID_MAKE_MOVIE_AVI, kOutputAvi, 0, FileKind::Avi, true, true, true, PlayerRate::FramesPerSec, false},
    {ID_PREVIEW_WAV, kOutputWav, 1, FileKind::PreviewWav, false, false, false, PlayerRate::TimeBase, true},
    {ID_MAKE_MOVIE_WAV, kOutputWav, 0, FileKind::MovieWav, false, false, false, PlayerRate::TimeBase, true},
    {ID_PREVIEW_ANIMATION, kOutputAnimation, 1, FileKind::Animation, false, true, true, PlayerRate::FramesPerSec,
     false},
    {ID_MAKE_MOVIE_ANIMATION, kOutputAnimation, 0, FileKind::Animation, false, true, true,
     PlayerRate::FramesPerSec, false},
};

std::string AskOutputPath(FileKind kind) {
  switch (kind) {
    case FileKind::Avi:
      return AskSavePath("avi", "*.avi", "*.avi | *.avi | *.AVI | *.AVI ||", "Save As AVI File");
    case FileKind::PreviewWav:
      return AskSavePath("wav", "*.wav", "*.wav | *.wav ||", "Save As WAV File");
    case FileKind::MovieWav:
      return AskSavePath("wav", "*.wav", "*.wav | *.wav | *.WAV | *.WAV ||", "Save As WAV File");
    case FileKind::Animation:
      return AskSavePath("flc", "*.flc", "*.flc | *.flc | *.FLC | *.FLC | *.fli | *.fli | *.FLI | *.FLI ||",
                         "Save As Animation File");
    // A kind without a dialog here gives an empty path, which RunMovieCommand treats like Cancel.
    default:
      return {};
  }
}

// The name checks in their order; the first failure shows its message. True when all pass.
bool CheckOutputName(const std::string& path, bool checkReserved, const CTestDoc& doc) {
  const char* refusal = nullptr;
  if (!HasFileNameExtension(path)) {
    refusal = kWrongType;
  } else if (CheckBaseNameLength(path) == 0) {
    refusal = kNameTooLong;
  } else if (checkReserved && IsReservedOutputName(path)) {
    refusal = kReservedName;
  } else if (CheckNameNotOnTimeline(path, doc.eventList) == 0) {
    refusal = kOnTimeline;
  }
  if (refusal != nullptr) {
    AfxMessageBox(refusal, MB_OK);
    return false;
  }
  // Reached only by a name that passed the checks above. A failure here returns false without a
  // message from this function.
  return TestCreateOutputFile(path) != 0;
}

// Runs the compile dialog of the request; its result.
int RunCompile(bool trailAllowed, WORD kind, WORD preview, LONG start, LONG end, const std::string& path) {
  std::unique_ptr<CMakeMovieDlg> dialog;
  // Both dialogs are run through the CMakeMovieDlg pointer, so the fields below are filled in the
  // same way for either one. They must be set before DoModal, which does not return until the
  // dialog has closed.
  if (trailAllowed && App().preview.ACompressionType != 0) {
    dialog = std::make_unique<CMakeMovieTrailDlg>();
  } else {
    dialog = std::make_unique<CMakeMovieDlg>();
  }
  dialog->OutputKind = kind;
  dialog->IsPreview = preview;
  dialog->RangeStart = start;
  dialog->RangeEnd = end;
  dialog->OutputPath = path;
  return dialog->DoModal();
}

// Takes both ends from the same pair. BlockOf tests preview in the same way, which keeps the
// preview range together with the preview settings.
void RangeOf(const CTestDoc& doc, WORD preview, LONG* start, LONG* end) {
  *start = preview == 1 ? doc.previewRangeStart : doc.playIn;
  *end = preview == 1 ? doc.previewRangeEnd : doc.playOut;
}

const OutputSettings& BlockOf(WORD preview) { return preview == 1 ? App().preview : App().makeMovie; }

void RunMovieCommand(const MovieCommand& command, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  if (command.preview == 0) OfferSave(*doc);
  const std::string path = AskOutputPath(command.dialog);
  // Cancel and a refused name both leave before the feedback is ended or a clip is marked.
  if (path.empty() || !CheckOutputName(path, command.checkReserved, *doc)) return;
  EndFeedbackAndRepaint(view);
  // The inner scope ends the wait cursor before the compile dialog opens.
  if (command.marks) {
    CWaitCursor wait;
    MarkClipsForRender(command.preview, *doc);
  }
  LONG start = 0;
  LONG end = 0;
  RangeOf(*doc, command.preview, &start, &end);
  // The preview WAV's wait cursor shows from just before its compile dialog until it ends.
  std::optional<CWaitCursor> wait;
  if (command.id == ID_PREVIEW_WAV) wait.emplace();
  const int result = RunCompile(command.trailAllowed, command.kind, command.preview, start, end, path);
  wait.reset();
  // Only a result of -1 skips playback for a row that has a player rate.
  if (result == -1 || command.player == PlayerRate::None) return;
  const OutputSettings& block = BlockOf(command.preview);
  const int fps = command.player == PlayerRate::TimeBase ? doc->timeBase : static_cast<int>(block.VFramesPerSec);
  // For a WAV range from 1000 to 4000 the length passed is 3000; the other rows pass 0.
  Play(path, command.playRangeLength ? end - start : 0, block.VResWidth, block.VResHeight, fps);
}

// Fills the %s places from left to right, each search finding the first one still left. With
// "shot", ".bmp" and "C:\out", the text "%s*%s in %s" becomes "shot*.bmp in C:\out". Arguments
// beyond the last place are dropped, and the string grows as needed, so no buffer size limits the
// folder name.
std::string FormatText(const char* format, const std::string& a, const std::string& b, const std::string& c) {
  std::string text = format;
  for (const std::string* arg : {&a, &b, &c}) {
    const std::size_t at = text.find("%s");
    if (at == std::string::npos) break;
    text.replace(at, 2, *arg);
  }
  return text;
}

void RunImageSequenceCommand(WORD preview, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  if (preview == 0) OfferSave(*doc);
  CImageSeqOutputDlg dialog;
  dialog.DoModal();
  // The dialog's Accepted field decides, not the DoModal result.
  if (dialog.Accepted != 1) return;
  // Read after the dialog has closed, so a file type changed while it was open counts.
  const std::string ext = ImageTypeExtension(BlockOf(preview).IFileType);
  // At most four characters are kept: "sunset" becomes "suns", and a shorter prefix stays whole.
  // The checks below and the output path all use this cut form.
  const std::string prefix = dialog.Prefix.substr(0, 4);
  // The sequence goes to whatever directory is current once the dialog has closed.
  const std::string folder = GetCurrentDir();
  if (ext.empty() || TestCreateOutputFolder(folder) == 0) return;
  // This check comes before the replace question, so the user is never offered to overwrite
  // pictures that the timeline uses.
  if (SequenceOnTimeline(folder, prefix, ext, doc->eventList)) {
    AfxMessageBox(kOnTimeline, MB_OK);
    return;
  }
  // Here the code must ask about replacing by itself, as no save file dialog with its own prompt
  // was shown. Any answer but Yes ends the command.
  if (!SequenceFilesIn(folder, prefix, ext).empty()) {
    const std::string question = FormatText(LoadStringText(kReplaceSequenceQuestion).c_str(), prefix, ext, folder);
    if (AfxMessageBox(question, MB_YESNO) != IDYES) return;
  }
  EndFeedbackAndRepaint(view);
  // Folder and prefix together form the path, without number or extension. The same value goes to
  // the compile dialog below.
  App().preview.ImageSequencePath = PathCombine(folder, prefix);
  LONG start = 0;
  LONG end = 0;
  RangeOf(*doc, preview, &start, &end);
  RunCompile(true, kOutputImageSequence, preview, start, end, App().preview.ImageSequencePath);
}

void RunDisplayOnlyPreview(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  EndTransientFeedback(&view);
  const std::string folder = PrivateTempFolder();
  if (folder.empty()) {
    AfxMessageBox(kUnableToOutput, MB_OK);
    return;
  }
  // The name is fixed, so the file left by an earlier run is deleted before the new compile.
  const std::string path = PathCombine(folder, "temp.avi");
  DeleteFilePath(path);
  {
    CWaitCursor wait;
    MarkClipsForRender(1, *doc);
  }
  Repaint(view);
  // The trail dialog is ruled out here whatever the settings say, and this function starts no
  // player afterwards.
  RunCompile(false, kOutputDisplayOnly, 1, doc->previewRangeStart, doc->previewRangeEnd, path);
}

// The list head's render frame rate for the time of a render, given back afterwards.
class ScopedRenderRate {
 public:
  ScopedRenderRate(TimelineEvent* head, std::int16_t fps) : head_(head) {
    if (head_ != nullptr) {
      saved_ = head_->reverse;
      // On the list head the reverse field carries the frame rate during a render, so its own
      // value must be kept aside. A null head is left alone both here and in the destructor.
      head_->reverse = fps;
    }
  }
  ~ScopedRenderRate() {
    if (head_ != nullptr) head_->reverse = saved_;
  }
  // A copy would write the saved value back a second time, perhaps in the middle of a later
  // render.
  ScopedRenderRate(const ScopedRenderRate&) = delete;
  ScopedRenderRate& operator=(const ScopedRenderRate&) = delete;

 private:
  TimelineEvent* head_;
  std::int16_t saved_ = 0;
};

}  // namespace

// Composes the timeline at time t into a 24-bit bitmap in memory and turns that into an image. A
// negative result means that a message has already been shown, so callers just stop. Otherwise the
// caller owns the image and must release it with ImgFree.
IMGHANDLE RenderTimelineFrame(CTestDoc& doc, LONG t, int width, int height, std::int16_t preview,
                              std::int16_t doubleSize) {
  // Bitmap rows are padded to a multiple of 4 bytes: 101 pixels take 303 bytes of colour and 304
  // in the row.
  const LONG rowBytes = DibRowBytes(width, 24);
  // Header and pixels share one block, with the pixels directly after the header because a 24-bit
  // bitmap needs no colour table. The zero fill makes the frame start black and leaves the header
  // fields not set below at 0, which for biCompression means uncompressed.
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(rowBytes) * height, 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biSizeImage = static_cast<DWORD>(rowBytes) * height;

  // Must come before the memory estimate and the composing, so that both see the rate of 30.
  ScopedRenderRate rate(doc.eventList, 30);
  const DWORD need = GetRenderMemory(t, doc.eventList, t, width, height, preview, doubleSize, nullptr);
  // The render may take at most half of the free memory. With 40,000,000 bytes free, a need of
  // 20,000,000 passes and one byte more is refused. The message counts in whole millions and drops
  // the rest, so 21,900,000 shows as 21.
  if (need > FreeMemoryNow() / 2) {
    char text[160];
    std::snprintf(text, sizeof text, kNoMemory, static_cast<unsigned long>(need / 1000000));
    AfxMessageBox(text, MB_OK);
    return -1;
  }
  RenderRequest request;
  request.outputName = PathCombine(PrivateTempFolder(), "recorder.avi");
  request.time = t;
  // The request only points into the buffer, so dib must not be resized or destroyed before
  // ComposeFrame returns.
  request.frame = dib.data();
  request.listHead = doc.eventList;
  request.sourceTime = t;
  request.width = width;
  request.height = height;
  request.mode = kComposeRender;
  request.isPreview = preview;
  request.doubleSize = doubleSize;
  ComposeFrame(request);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  if (image < 0) AfxMessageBox(kNoImage, MB_OK);
  return image;
}

namespace {

// Renders the frame nearest the current time into a new image; negative after its message.
IMGHANDLE RenderSingleFrame(CTestDoc& doc, int width, int height, std::int16_t preview, std::int16_t doubleSize) {
  return RenderTimelineFrame(doc, FindNearestClipBoundary(doc), width, height, preview, doubleSize);
}

void RunSingleFrameDisplay(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  EndTransientFeedback(&view);
  std::string path;
  {
    CWaitCursor wait;
    const OutputSettings& block = App().preview;
    const IMGHANDLE image = RenderSingleFrame(*doc, block.IResWidth, block.IResHeight, 1, 0);
    // RenderTimelineFrame has already told the user why.
    if (image < 0) return;
    // A new name each time: a player still showing an earlier frame keeps its file.
    const std::string folder = PrivateTempFolder();
    path = folder.empty() ? std::string() : CreateUniqueFile(folder, "kelo", ".bmp");
    // An empty path skips the save, so a missing temp folder, a failed file creation and a failed
    // save all end in the same message below.
    const bool saved = !path.empty() && ImgSave(image, path, kImgSaveByExtension) >= 0;
    // Released before the outcome is looked at, so neither path can leak it.
    ImgFree(image);
    Repaint(view);
    if (!saved) {
      // CreateUniqueFile has already made the file, so a failed save would otherwise leave it
      // behind.
      if (!path.empty()) DeleteFilePath(path);
      AfxMessageBox(kNoSpace, MB_OK);
      return;
    }
  }
  // Runs after the inner scope, so the wait cursor is gone before the player opens.
  Play(path, 0, kPlayerWidth, kPlayerHeight, doc->timeBase);
}

// The save code of a single frame, after the depth changes its settings ask for: 8-bit pictures,
// and compressed BMP (run-length needs 8 bits); JPEG takes its quality first.
int PrepareSingleFrameSave(IMGHANDLE image, const OutputSettings& block) {
  const bool compressedBmp = block.IFileType == kImageBmp && block.ICompression == 1;
  // A 24-bit BMP is reduced when ICompression is 1 and keeps its 24 bits when it is 0. A setting
  // of 8 bits reduces every file type.
  if (block.IBitsPerPixel == 8 || (compressedBmp && block.IBitsPerPixel == 24)) ImgReduceTo8(image, 8, 0, 0, 256);
  if (block.IFileType == kImageJpg) ImgSetJpegQuality(block.IJpegQuality);
  return ImageSaveCode(block.IFileType, block.ICompression);
}

// Renders and saves one frame under a name the user picks, then shows it. Only a failed save leads
// back to the file dialog; Cancel, a refused name and a failed render end the command.
void RunMakeSingleFrame(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  OfferSave(*doc);
  const OutputSettings& block = App().makeMovie;
  std::string upper = ImageTypeExtension(block.IFileType);
  if (upper.empty()) return;
  // Drops the leading dot: ".BMP" gives "BMP", from which the filter becomes "*.bmp | *.bmp |
  // *.BMP | *.BMP ||" and the title "Save As BMP File".
  upper.erase(0, 1);
  const std::string lower = ToLowerAscii(upper);
  const std::string initialName = "*." + lower;
  const std::string filter = "*." + lower + " | *." + lower + " | *." + upper + " | *." + upper + " ||";
  const std::string title = "Save As " + upper + " File";
  for (;;) {
    const std::string path = AskSavePath(lower.c_str(), initialName, filter, title.c_str());
    if (path.empty()) return;
    const char* refusal = nullptr;
    if (!HasFileNameExtension(path)) {
      refusal = kWrongType;
    } else if (CheckBaseNameLength(path) == 0) {
      refusal = kNameTooLong;
    } else if (CheckNameNotOnTimeline(path, doc->eventList) == 0) {
      refusal = kOnTimeline;
    }
    if (refusal != nullptr) {
      AfxMessageBox(refusal, MB_OK);
      return;
    }
    if (TestCreateOutputFile(path) == 0) return;
    bool saved = false;
    {
      CWaitCursor wait;
      // Each pass renders again, because the image of a failed save has been freed and its depth
      // may have been reduced.
      const IMGHANDLE image =
          RenderSingleFrame(*doc, block.IResWidth, block.IResHeight, 0, static_cast<std::int16_t>(block.Vb2xAA));
      if (image < 0) return;
      // Must come before ImgSave, since it changes the image and sets the JPEG quality as well as
      // choosing the code.
      const int code = PrepareSingleFrameSave(image, block);
      // The library writes a whole new file and renames it, so a failed save keeps the old one.
      saved = ImgSave(image, path, code) >= 0;
      ImgFree(image);
    }
    if (!saved) {
      AfxMessageBox(kUnableToOutput, MB_OK);
      continue;
    }
    Repaint(view);
    Play(path, 0, block.IResWidth, block.IResHeight, doc->timeBase);
    return;
  }
}

// Expects the extension with its dot, as in ".bmp"; case does not matter.
bool IsImageExtension(const std::string& ext) {
  static const char* const kImages[] = {".BMP", ".GIF", ".JPG", ".PCT", ".PCX", ".TGA", ".TIF", ".DIB", ".PCD", ".WPG"};
  return std::any_of(std::begin(kImages), std::end(kImages), [&](const char* e) { return EqualsNoCase(ext, e); });
}

void RunPlay(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  EndTransientFeedback(&view);
  CFileDialog dialog(TRUE, "*.*", "*.*", OFN_HIDEREADONLY,
                     "All Files (*.*) | *.*|AVI Files (.AVI)|*.avi|FLIC Files (.FLC)|*.flc|FLIC Files (.FLI)|*.fli|"
                     "WAVE Files (.WAV)|*.wav|Bitmap Files (.BMP)|*.bmp|GIF Files (.GIF)|*.gif|JPEG Files "
                     "(.JPG)|*.jpg|PCT Files (.PCT)|*.pct|PCX Files (.PCX)|*.pcx|TARGA Files (.TGA)|*.tga|TIFF "
                     "Files (.TIF)|*.tif|DIB File (.DIB)|*.dib|PCD File (.PCD)|*.pcd|WPG Files (.WPG)|*.wpg|| ");
  dialog.m_title = "Open File to be Played";
  if (dialog.DoModal() != IDOK) return;
  const std::string path = dialog.GetPathName();
  const std::string ext = PathExtension(path);
  if (ext.empty()) {
    AfxMessageBox("Wrong file type(ext) !", MB_OK);
    return;
  }
  // These defaults stand for a file whose extension matches none of the branches below: length 0,
  // the standard player size and the document's time base.
  LONG length = 0;
  int width = kPlayerWidth;
  int height = kPlayerHeight;
  int fps = doc->timeBase;
  if (EqualsNoCase(ext, ".avi") || EqualsNoCase(ext, ".flc") || EqualsNoCase(ext, ".fli")) {
    VideoMainHeader main{};
    VideoStreamInfo info{};
    BITMAPINFOHEADER format{};
    // The reads stop at the first failure. A zero scale is refused as well because the rate below
    // divides by it.
    if (BRL_AVIMAINHEADER(path.c_str(), &main) == 0 || BRL_AVIVIDEOSTREAMINFO(path.c_str(), &info) == 0 ||
        BRL_AVIVIDEOSTREAMFORMAT(path.c_str(), &format) == 0 || info.scale == 0) {
      AfxMessageBox(kCorrupted, MB_OK);
      return;
    }
    width = format.biWidth;
    // A negative height in a bitmap header marks rows stored top to bottom; the player needs the
    // plain size.
    height = format.biHeight < 0 ? -format.biHeight : format.biHeight;
    // Rate over scale, rounded to the nearest whole number: 30000 / 1001 is about 29.97 and gives
    // 30.
    fps = static_cast<int>(static_cast<double>(info.rate) / info.scale + 0.5);
  } else if (EqualsNoCase(ext, ".wav")) {
    WaveFileHeader wave{};
    // A zero byte rate is refused because the length is divided by it.
    if (BRL_AVIMAINHEADER(path.c_str(), &wave) == 0 || wave.format.nAvgBytesPerSec == 0) {
      AfxMessageBox(kCorrupted, MB_OK);
      return;
    }
    // Length in milliseconds. The 64-bit product matters: 10,000,000 bytes times 1000 is beyond 32
    // bits, and at 176,400 bytes per second it gives 56,689.
    length = static_cast<LONG>(static_cast<std::uint64_t>(wave.dataSize) * 1000 / wave.format.nAvgBytesPerSec);
  } else if (IsImageExtension(ext)) {
    length = 1000;
    BITMAPINFOHEADER info{};
    // If the picture's header can't be read, the default size stays and the file still goes to the
    // player.
    if (ImgFileInfo(path, &info) >= 0) {
      width = info.biWidth;
      height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    }
  }
  Repaint(view);
  Play(path, length, width, height, fps);
}

}  // namespace

// Returns a reference, so assigning to the result replaces the player for all later playback from
// these commands.
OutputPlayFunction& OutputPlayHook() {
  static OutputPlayFunction hook = &OpenPlayer;
  return hook;
}

// Passing an empty function brings back the system's own figure.
void SetSingleFrameFreeMemory(std::function<DWORD()> freeMemory) { FreeMemoryFigure() = std::move(freeMemory); }

// The preview commands need the preview range switched on and the single frame commands need it
// off, so the two groups are never enabled together. An unknown id is disabled.
bool OutputCommandEnabled(UINT id, const CTestDoc& doc) {
  switch (id) {
    case ID_PREVIEW_AVI:
    case ID_PREVIEW_DISPLAY_ONLY:
    case ID_PREVIEW_WAV:
    case ID_PREVIEW_IMAGE_SEQUENCE:
    case ID_PREVIEW_ANIMATION:
      return doc.previewRangeOn != 0;
    case ID_SINGLE_FRAME_DISPLAY:
    case ID_MAKE_SINGLE_FRAME:
      return doc.previewRangeOn == 0;
    case ID_MAKE_MOVIE_AVI:
    case ID_MAKE_MOVIE_WAV:
    case ID_MAKE_MOVIE_IMAGE_SEQUENCE:
    case ID_MAKE_MOVIE_ANIMATION:
    case ID_PLAY_FILE:
      return true;
    default:
      return false;
  }
}

void RunOutputCommand(UINT id, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  // Checked again here, so a disabled command does nothing even when it is called without going
  // through the menu state.
  if (doc == nullptr || !OutputCommandEnabled(id, *doc)) return;
  for (const MovieCommand& command : kMovieCommands) {
    if (command.id == id) {
      RunMovieCommand(command, view);
      return;
    }
  }
  switch (id) {
    case ID_PREVIEW_IMAGE_SEQUENCE:
      RunImageSequenceCommand(1, view);
      break;
    case ID_MAKE_MOVIE_IMAGE_SEQUENCE:
      RunImageSequenceCommand(0, view);
      break;
    case ID_PREVIEW_DISPLAY_ONLY:
      RunDisplayOnlyPreview(view);
      break;
    case ID_SINGLE_FRAME_DISPLAY:
      RunSingleFrameDisplay(view);
      break;
    case ID_MAKE_SINGLE_FRAME:
      RunMakeSingleFrame(view);
      break;
    case ID_PLAY_FILE:
      RunPlay(view);
      break;
    default:
      break;
  }
}

// The handlers keep the bare view pointer, so they must not run after the view is destroyed. The
// document is fetched anew at each call, and without one the commands are greyed out.
void MapOutputCommands(CTLEView* view) {
  // A new command needs its id here, a case in OutputCommandEnabled, and either a row in
  // kMovieCommands or a case in RunOutputCommand.
  static constexpr UINT kIds[] = {ID_PREVIEW_AVI,          ID_PREVIEW_DISPLAY_ONLY,   ID_PREVIEW_WAV,
                                  ID_PREVIEW_IMAGE_SEQUENCE, ID_PREVIEW_ANIMATION,   ID_SINGLE_FRAME_DISPLAY,
                                  ID_MAKE_MOVIE_AVI,       ID_MAKE_MOVIE_WAV,         ID_MAKE_MOVIE_IMAGE_SEQUENCE,
                                  ID_MAKE_MOVIE_ANIMATION, ID_MAKE_SINGLE_FRAME,      ID_PLAY_FILE};
  for (UINT id : kIds) {
    view->MapCommand(id, [view, id] { RunOutputCommand(id, *view); });
    view->MapUpdateCommandUI(id, [view, id](CCmdUI* ui) {
      const CTestDoc* doc = view->GetDocument();
      ui->Enable(doc != nullptr && OutputCommandEnabled(id, *doc) ? TRUE : FALSE);
    });
  }
}
