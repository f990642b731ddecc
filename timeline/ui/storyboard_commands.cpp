/*
 * Lets the user choose which timeline moments become storyboard pictures, then renders those
 * moments to BMP files and hands them to the gallery hooks. The options live in the document,
 * where the dialog writes them and the conversion reads them. The list of moments is rebuilt by
 * the menu update handler of the convert command, and ConvertToStoryboard walks the list it finds
 * there. A conversion settles the gallery path first, picks a counter whose picture names are
 * free, renders and saves one picture at a time, and finally makes the gallery from whatever was
 * saved.
 */
#include "timeline/ui/storyboard_commands.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "model/app_state.h"
#include "model/clip_file_info.h"
#include "model/document_shell.h"
#include "model/movie_ranges.h"
#include "model/storyboard_gallery.h"
#include "model/storyboard_times.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "output/progress_dialog.h"
#include "platform/framework/cursors.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/file_dialog.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/output_commands.h"
#include "timeline/ui/output_names.h"

namespace {

constexpr int kSnapshotOnly = 252;
constexpr int kClipEdgeOnly = 253;
constexpr int kSnapshotAndClipEdge = 254;
constexpr int kMovieRange = 311;
constexpr int kEntireTimeline = 312;
constexpr UINT kTooManyGalleriesString = 61437;
constexpr UINT kUnableToOutputFileString = 61298;
constexpr int kProgressEscLine = 252;

void RegisterStoryOptionsTemplate() {
  // The initializer of a static local runs once, so later dialogs reuse the registered template
  // instead of registering it again.
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kStoryOptionsTemplate;
    t.caption = "Storyboard Options";
    t.cx = 180;
    t.cy = 100;
    // The first radio button of each set carries kControlGroup and starts a new group, so the
    // capture choice and the time choice do not clear each other. The doubled ampersand in a label
    // shows as a single one.
    t.controls = {
        {-1, ControlKind::GroupBox, "Capture Option", 6, 4, 100, 52, 0},
        {kSnapshotOnly, ControlKind::AutoRadioButton, "Snapshot Only", 12, 14, 90, 12, kControlGroup},
        {kClipEdgeOnly, ControlKind::AutoRadioButton, "Clip Edge Only", 12, 26, 90, 12, 0},
        {kSnapshotAndClipEdge, ControlKind::AutoRadioButton, "Snapshot && Clip Edge", 12, 38, 90, 12, 0},
        {-1, ControlKind::GroupBox, "Time Option", 6, 60, 100, 36, 0},
        {kMovieRange, ControlKind::AutoRadioButton, "Movie", 12, 70, 90, 12, kControlGroup},
        {kEntireTimeline, ControlKind::AutoRadioButton, "Entire Timeline", 12, 82, 90, 12, 0},
        {IDOK, ControlKind::DefPushButton, "OK", 120, 8, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 120, 26, 50, 14, 0},
    };
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

// Capture 2 accepts snapshots, 1 accepts clip edges, and any other value accepts both. Counting
// and rendering must both use this test, or the picture numbers and percentages would not match.
bool Counted(const StoryboardTime* node, WORD capture) {
  if (capture == 2) return node->source == kStoryboardFromSnapshot;
  if (capture == 1) return node->source == kStoryboardFromClip;
  return true;
}

// The note of the first snapshot at the time, at most 79 bytes (whole characters).
std::string SnapshotNote(const CTestDoc& doc, LONG time) {
  // Only an exact match of the time counts, and the search ends at the first one even if its note
  // is missing, which gives an empty text.
  for (const SnapshotRecord* s = doc.snapshots; s != nullptr; s = s->next) {
    if (s->time == time) return s->note != 0 ? std::string(Utf8Prefix(TextBlockString(s->note), 79)) : std::string();
  }
  return {};
}

// The first counter from `from` on for which none of the conversion's picture names exists: an
// earlier storyboard's pictures are never written over.
unsigned FreeCounter(const std::string& galleryPath, unsigned from, int count) {
  // One existing picture is enough to reject a counter. If the search starts at 3 and picture 1 of
  // counter 3 exists, it goes on to 4. With a count of 0 nothing can be taken, and the starting
  // counter is returned if it is below the loop's end.
  for (unsigned c = from; c < 0xFFFF; ++c) {
    bool taken = false;
    for (int n = 0; n < count && !taken; ++n) taken = FileExists(StoryboardPicturePath(galleryPath, c, n));
    if (!taken) return c;
  }
  return 0xFFFF;
}

// Ties the progress window to a scope: the destructor takes the window down on each way out of the
// conversion loop, early stops included. Copying is disabled so that one object owns the window.
// With nothing to convert no window is made, and Step does nothing.
class StoryboardProgress {
 public:
  explicit StoryboardProgress(int count) {
    if (count <= 0) return;
    dialog_ = std::make_unique<CProgressDlg>(nullptr);
    dialog_->SetCaption("Converting Timeline to Story Board...");
    if (CWnd* esc = dialog_->GetDlgItem(kProgressEscLine)) esc->ShowWindow(SW_HIDE);
  }
  ~StoryboardProgress() {
    if (dialog_) dialog_->DestroyWindow();
  }
  StoryboardProgress(const StoryboardProgress&) = delete;
  StoryboardProgress& operator=(const StoryboardProgress&) = delete;
  void Step(const std::string& path, int percent) {
    if (!dialog_) return;
    dialog_->SetDlgItemText(kProgressMessageControl, path);
    dialog_->SetProgress(static_cast<SHORT>(percent));
  }

 private:
  std::unique_ptr<CProgressDlg> dialog_;
};

}  // namespace

// The comma expression registers the template before the base class receives its id, which has to
// happen before the dialog can be built from it.
CStoryOptDlg::CStoryOptDlg(CTestDoc* doc, CWnd* parent)
    : CDialog((RegisterStoryOptionsTemplate(), kStoryOptionsTemplate), parent), doc_(doc) {}

BOOL CStoryOptDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (doc_ == nullptr) return TRUE;
  // Indexed by the stored capture option: 0 is both, 1 clip edges and 2 snapshots. The check below
  // keeps a larger stored value from reading past the array and leaves that group with no button
  // chosen.
  const int capture[] = {kSnapshotAndClipEdge, kClipEdgeOnly, kSnapshotOnly};
  if (doc_->storyboardCapture <= 2) CheckDlgButton(capture[doc_->storyboardCapture], BST_CHECKED);
  if (doc_->storyboardRange == 0) CheckDlgButton(kEntireTimeline, BST_CHECKED);
  if (doc_->storyboardRange == 1) CheckDlgButton(kMovieRange, BST_CHECKED);
  return TRUE;
}

void CStoryOptDlg::OnOK() {
  if (doc_ != nullptr) {
    // When no button of a group is checked, none of its branches applies and the document keeps
    // its earlier value.
    if (IsDlgButtonChecked(kSnapshotOnly) == BST_CHECKED) {
      doc_->storyboardCapture = 2;
    } else if (IsDlgButtonChecked(kClipEdgeOnly) == BST_CHECKED) {
      doc_->storyboardCapture = 1;
    } else if (IsDlgButtonChecked(kSnapshotAndClipEdge) == BST_CHECKED) {
      doc_->storyboardCapture = 0;
    }
    if (IsDlgButtonChecked(kMovieRange) == BST_CHECKED) {
      doc_->storyboardRange = 1;
    } else if (IsDlgButtonChecked(kEntireTimeline) == BST_CHECKED) {
      doc_->storyboardRange = 0;
    }
  }
  CDialog::OnOK();
}

// For a gallery named holiday.gy, counter 12 and picture 5, the file name is holi12005.bmp.
// FreeCounter and the conversion loop both build names here, so the names tested are the names
// written.
std::string StoryboardPicturePath(const std::string& galleryPath, unsigned counter, int n) {
  const std::string name = SplitPath(galleryPath).name;
  // Four characters, never part of one.
  std::size_t end = 0;
  // Each round takes one lead byte and then the UTF-8 continuation bytes after it, which have 10
  // as their top bits. A shorter name is used whole.
  for (int chars = 0; end < name.size() && chars < 4; ++chars) {
    ++end;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
  }
  // Room for the worst case: 10 digits of counter, 11 characters of number, 4 of extension and the
  // terminator make 26.
  char tail[32];
  std::snprintf(tail, sizeof tail, "%u%03d.bmp", counter, n);
  return PathFolder(galleryPath) + name.substr(0, end) + tail;
}

void RunStoryboardSettings(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  CStoryOptDlg dialog(doc);
  if (dialog.DoModal() == IDOK && doc != nullptr) doc->SetModifiedFlag(TRUE);
}

void ConvertToStoryboard(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  const StoryboardGalleryHooks& gallery = StoryboardGallery();
  if (doc == nullptr || gallery.makeGallery == nullptr) return;
  if (gallery.tooManyGalleries != nullptr && gallery.tooManyGalleries()) {
    AfxMessageBox(LoadStringText(kTooManyGalleriesString), MB_OK);
    return;
  }
  EndTransientFeedback(&view);
  CFileDialog ask(FALSE, "gy", "*.gy", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.gy | *.gy | *.GY | *.GY ||");
  ask.m_title = "Save As Gallery File";
  if (ask.DoModal() != IDOK) return;
  const std::string path = ResolvePath(ask.GetPathName());
  if (!HasFileNameExtension(path)) {
    AfxMessageBox("Wrong File Type(ext)", MB_OK);
    return;
  }
  if (CheckBaseNameLength(path) == 0) {
    AfxMessageBox("File name length is too long", MB_OK);
    return;
  }
  // An open gallery's own file is never written over.
  if (GalleryFiles().isOpenGalleryFile != nullptr && GalleryFiles().isOpenGalleryFile(path)) {
    AfxMessageBox(LoadStringText(kUnableToOutputFileString), MB_OK);
    return;
  }
  // Tried before any rendering, so that a place where the file cannot be created ends the command
  // before the long work starts.
  if (TestCreateOutputFile(path) == 0) return;
  // Repaints what the closed file dialog covered, since the rendering below keeps this thread
  // busy.
  view.UpdateWindow();

  int count = 0;
  for (const StoryboardTime* t = doc->storyboardTimes; t != nullptr; t = t->next) {
    if (Counted(t, doc->storyboardCapture)) ++count;
  }
  AppState& app = App();
  const unsigned counter = FreeCounter(path, app.storyboardCounter, count);
  std::vector<StoryboardPicture> pictures;
  bool stopped = false;
  {
    // The enclosing block ends the progress window and the wait cursor before the gallery is made
    // and its error message can appear.
    StoryboardProgress progress(count);
    CWaitCursor wait;
    int n = 0;
    for (const StoryboardTime* t = doc->storyboardTimes; t != nullptr && !stopped; t = t->next) {
      if (!Counted(t, doc->storyboardCapture)) continue;
      const std::string picture = StoryboardPicturePath(path, counter, n);
      ++n;
      // The number has already been advanced, so the first of four pictures shows 25 percent and
      // the last 100. The division is sound because reaching this line means at least one moment
      // was counted.
      progress.Step(picture, n * 100 / count);
      const IMGHANDLE image = RenderTimelineFrame(*doc, t->time, app.preview.IResWidth, app.preview.IResHeight, 1, 0);
      if (image < 0) {
        stopped = true;
        break;
      }
      // The result is kept so that the image can be freed on both outcomes before the failure is
      // handled.
      const bool saved = ImgSave(image, picture, kImgSaveByExtension) >= 0;
      ImgFree(image);
      if (!saved) {
        // Removes what a failed save may have left on disk. The picture is not in the list yet, so
        // the gallery will not refer to it.
        DeleteFilePath(picture);
        AfxMessageBox(LoadStringText(kUnableToOutputFileString), MB_OK);
        stopped = true;
        break;
      }
      // With range 0 the time counts from the start of the timeline, otherwise from the document's
      // play-in point: a moment at 5000 ms with play-in at 2000 is stored as 3000. The note is
      // still looked up by the unshifted time.
      const LONG time = doc->storyboardRange == 0 ? t->time : t->time - doc->playIn;
      pictures.push_back(
          {picture, time, t->source == kStoryboardFromSnapshot ? SnapshotNote(*doc, t->time) : std::string()});
    }
  }
  // A stopped conversion still leaves the pictures made so far as a gallery, with no window.
  const int made = gallery.makeGallery(path, pictures, doc->timeBase, !stopped);
  if (made == -1) AfxMessageBox("wrong in Converting timeline to story board", MB_OK);
  // The next search starts after this counter only when a complete gallery was made. After a
  // stopped run the counter stays, and FreeCounter steps past the pictures left behind. The cast
  // turns 65536 into 0.
  if (made == 1 && !stopped) app.storyboardCounter = static_cast<WORD>(counter + 1);
}

void MapStoryboardCommands(CTLEView* view) {
  view->MapCommand(ID_STORYBOARD_SETTINGS, [view] { RunStoryboardSettings(*view); });
  view->MapUpdateCommandUI(ID_STORYBOARD_SETTINGS, [](CCmdUI* ui) { ui->Enable(TRUE); });
  view->MapCommand(ID_CONVERT_TO_STORYBOARD, [view] { ConvertToStoryboard(*view); });
  view->MapUpdateCommandUI(ID_CONVERT_TO_STORYBOARD, [view](CCmdUI* ui) {
    CTestDoc* doc = view->GetDocument();
    if (doc == nullptr) {
      ui->Enable(FALSE);
      return;
    }
    // The old list is released before a new one is collected into the same pointer, so the entry
    // reflects the current timeline each time its state is asked for.
    FreeStoryboardTimes(&doc->storyboardTimes);
    tle_get_timelist(&doc->storyboardTimes);
    // Any moment enables the command, whatever the capture option. If the option then filters out
    // all of them, the gallery is made from an empty picture list.
    ui->Enable(doc->storyboardTimes != nullptr);
  });
}
