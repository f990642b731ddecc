/*
 * Lets the user pick media files in a file dialog, gather them in a list and add the whole list to
 * the gallery. Add, Add All and OK pass paths through AddFiles, where CheckSequence decides
 * whether a path gets its own line and may record it as the first file of a numbered image
 * sequence. A sequence is tied to its line only by that path, so the list and the records have to
 * change together. The options dialog edits a new record before it is stored.
 * AddListedFilesToGallery then walks the list and hands each path, with its sequence header if
 * there is one, to a gallery batch.
 */
#include "gallery/collect_dlg.h"

#include <algorithm>
#include <cstdio>

#include "gallery/gallery_add.h"
#include "gallery/gallery_view.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "output/progress_dialog.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/special_controls.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/message_box.h"
#include "platform/win/numbered_names.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"

// Pairs of a description and its patterns, split by bars and closed by two. The position of the
// shown filter is kept in fileType when the dialog closes, so changing the order of the pairs
// changes what that number means.
const char kCollectFilter[] =
    "All Multimedia Files|*.avi;*.bmp;*.dib;*.flc;*.fli;*.jpg;*.pcd;*.pct;*.pcx;*.tga;*.tif;*.wav;*.wpg|"
    "AVI Files (.AVI)|*.avi|Bitmap Files (.BMP)|*.bmp|DIB Files (.DIB)|*.dib|FLIC Files (.FLC)|*.flc|"
    "FLIC Files (.FLI)|*.fli|JPEG Files (.JPG)|*.jpg|Photo CD Files (.PCD)|*.pcd|PCT Files (.PCT)|*.pct|"
    "PCX Files (.PCX)|*.pcx|TARGA Files (.TGA)|*.tga|TIFF Files (.TIF)|*.tif|WAVE Files (.WAV)|*.wav|"
    "WPG Files (.WPG)|*.wpg||";

namespace {

constexpr UINT kCollectingFilesString = 61219;
constexpr UINT kNoFileSelectedString = 61279;
constexpr UINT kFrameCountRangeString = 61280;
constexpr UINT kFrameRateRangeString = 61438;
constexpr int kSeqPath = 367;
constexpr int kSeqFieldMode = 140;
constexpr int kSeqFiles = 368;
constexpr int kSeqRate = 369;
constexpr int kSeqUseDefault = 370;
constexpr int kSeqFilesSpin = 102;
constexpr int kSeqRateSpin = 103;
// The rate a newly found sequence starts with; the options dialog or the stored defaults may
// replace it.
constexpr WORD kSequenceFrameRate = 15;
// Colours are stored as 0x00BBGGRR, so this is red 0x40 with green and blue 0x80.
constexpr COLORREF kSelectedLine = 0x00808040;

// The position in this table is the field mode itself: the options dialog stores the index of the
// chosen line. OneFieldPerFile relies on the last two being 3 and 4.
const char* const kFieldModes[] = {"No Field ", "2 Fields per File, Fld Order A", "2 Fields per File, Fld Order B",
                                   "1 Field per File, Order A", "1 Field per File, Order B"};

bool OneFieldPerFile(WORD mode) { return mode == 3 || mode == 4; }

// Both dialog constructors call this. The static's initialiser runs on the first call only, so
// each template is registered once.
void RegisterCollectTemplates() {
  static const bool registered = [] {
    const UINT hidden = kControlHidden;
    DialogTemplate collect;
    collect.id = kCollectDialogTemplate;
    collect.caption = "Collect";
    collect.cx = 330;
    collect.cy = 96;
    collect.controls = {
        // The standard controls (the file dialog itself stands in for them).
        {kFileNameEditId, ControlKind::Edit, "", 6, 4, 90, 12, 0},
        {kFileListId, ControlKind::ListBox, "", 6, 18, 90, 40, 0},
        {kFolderListId, ControlKind::ListBox, "", 100, 18, 90, 40, 0},
        {kFileTypeComboId, ControlKind::DropDownList, "", 6, 60, 90, 40, 0},
        {kDriveComboId, ControlKind::DropDownList, "", 100, 60, 90, 40, hidden},
        {kReadOnlyCheckId, ControlKind::CheckBox, "Read Only", 200, 60, 60, 10, hidden},
        {kHelpButtonId, ControlKind::PushButton, "&Help", 270, 60, 50, 14, hidden},
        {IDOK, ControlKind::DefPushButton, "OK", 270, 4, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 270, 20, 50, 14, 0},
        // The program's own.
        {kCollectImageSwitch, ControlKind::AutoCheckBox, "Enable Image", 6, 4, 60, 10, 0},
        {-1, ControlKind::Text, "sequence", 18, 14, 50, 8, 0},
        {-1, ControlKind::Text, "collection", 18, 22, 50, 8, 0},
        {kCollectAviSwitch, ControlKind::AutoCheckBox, "Avi field", 6, 34, 60, 10, hidden},
        {-1, ControlKind::Text, "information", 18, 44, 50, 8, hidden},
        {-1, ControlKind::Text, "File Selected:", 74, 4, 80, 8, 0},
        {kCollectList, ControlKind::ListBox, "", 74, 14, 190, 76, kControlOwnerDraw | kControlExtendedSel},
        {kCollectAdd, ControlKind::PushButton, "&Add", 270, 40, 50, 14, 0},
        {kCollectAddAll, ControlKind::PushButton, "Add A&ll", 270, 56, 50, 14, 0},
        {kCollectDelete, ControlKind::PushButton, "&Delete", 270, 72, 50, 14, 0},
    };
    RegisterDialogTemplate(collect);

    DialogTemplate options;
    options.id = kImageSequenceOptionsTemplate;
    options.caption = "Image Sequence Options";
    options.cx = 220;
    options.cy = 124;
    options.controls = {
        {kSeqPath, ControlKind::Text, "", 8, 6, 204, 8, kControlNoPrefix},
        {-1, ControlKind::Text, "Field Handling:", 8, 20, 70, 8, 0},
        {kSeqFieldMode, ControlKind::DropDownList, "", 80, 18, 132, 70, 0},
        {-1, ControlKind::Text, "Number of files in sequence:", 8, 38, 110, 8, 0},
        {kSeqFiles, ControlKind::Edit, "", 120, 36, 40, 12, 0},
        {kSeqFilesSpin, ControlKind::SpinButton, "", 160, 36, 10, 12, 0},
        {-1, ControlKind::Text, "Frame rate:", 8, 56, 110, 8, 0},
        {kSeqRate, ControlKind::Edit, "", 120, 54, 40, 12, 0},
        {kSeqRateSpin, ControlKind::SpinButton, "", 160, 54, 10, 12, 0},
        {kSeqUseDefault, ControlKind::AutoCheckBox, "Use above field handling and frame rate as default", 8, 74, 204,
         10, 0},
        {IDOK, ControlKind::DefPushButton, "OK", 50, 100, 50, 14, 0},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 120, 100, 50, 14, 0},
    };
    RegisterDialogTemplate(options);
    return true;
  }();
  (void)registered;
}

// Files of one sequence must agree in width, height and colour depth.
bool SamePicture(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
  return a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biBitCount == b.biBitCount;
}

// Text that doesn't start with a number reads as 0, which the options dialog refuses on OK for
// both of its fields.
int ReadNumber(CDialog* dialog, int id) {
  const std::string text = dialog->GetDlgItemText(id);
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// The colour of the square before a line: yellow for the first file of a sequence, blue for
// another image, red for video and green for audio. 0 means no square, so black can't be used for
// a kind.
COLORREF CollectKindColour(const std::string& path, bool sequenceFirst) {
  const std::string ext = PathExtension(path);
  if (ext.empty()) return 0;
  if (IsImageFile(ext)) return sequenceFirst ? RGB(255, 255, 0) : RGB(0, 0, 255);
  if (IsVideoFile(ext)) return RGB(255, 0, 0);
  if (IsAudioFile(ext)) return RGB(0, 255, 0);
  return 0;
}

void CCollectListBox::MeasureItem(LPMEASUREITEMSTRUCT) {
  // One text line: the height the list gives before this handler.
}

// Paints the line's background, the kind square and the path. A line whose text has no extension
// is left unpainted.
void CCollectListBox::DrawItem(LPDRAWITEMSTRUCT item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  const std::string path = GetText(static_cast<int>(item->itemID));
  if (dc == nullptr || PathExtension(path).empty()) return;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  const RECT& r = item->rcItem;
  dc->FillSolidRect(&r, selected ? kSelectedLine : RGB(255, 255, 255));
  // Without an owner no sequence can be looked up, and an image then gets the plain image colour.
  const bool first = owner != nullptr && owner->FindSequence(path) != nullptr;
  const COLORREF kind = CollectKindColour(path, first);
  if (kind != 0) {
    // The square is 19 pixels wide and ends at 20, which leaves a gap before the text at 25.
    const RECT square{r.left + 1, r.top + 1, r.left + 20, r.bottom - 1};
    dc->FillSolidRect(&square, kind);
  }
  // Transparent text keeps the fill of the line behind the letters.
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  dc->TextOut(r.left + 25, r.top, path);
}

CCollectFileDlg::CCollectFileDlg(CGalleryView* target, CWnd* parent)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_ENABLETEMPLATE, kCollectFilter,
                  parent),
      target_(target) {
  // The template has to be registered before its number is of use to the dialog.
  RegisterCollectTemplates();
  m_templateId = kCollectDialogTemplate;
  // The list asks its owner for sequences while it draws.
  selectionList.owner = this;
  MapCommand(kCollectAdd, BN_CLICKED, [this] { OnAdd(); });
  MapCommand(kCollectAddAll, BN_CLICKED, [this] { OnAddAll(); });
  MapCommand(kCollectDelete, BN_CLICKED, [this] { OnDelete(); });
  // A double click on a line removes it, just as the Delete button does.
  MapCommand(kCollectList, LBN_DBLCLK, [this] { OnDelete(); });
  MapCommand(kCollectList, LBN_SELCHANGE, [this] {
    if (CWnd* del = GetDlgItem(kCollectDelete)) del->EnableWindow(selectionList.GetSelCount() > 0);
  });
  // The member mirrors the check box. CheckSequence reads it, and OnInitDialog sets the box from
  // it.
  MapCommand(kCollectImageSwitch, BN_CLICKED,
             [this] { imageSwitch = IsDlgButtonChecked(kCollectImageSwitch) == BST_CHECKED ? 1 : 0; });
}

BOOL CCollectFileDlg::OnInitDialog() {
  selectionList.SubclassDlgItem(kCollectList, this);
  for (int id : {kCollectAdd, kCollectDelete}) {
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(FALSE);
  }
  // The "use as default" choice lasts for one showing of the dialog, unlike imageSwitch, which is
  // carried over into the box below.
  useDefault = 0;
  CheckDlgButton(kCollectImageSwitch, imageSwitch != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kCollectAviSwitch, BST_UNCHECKED);
  CFileDialog::OnInitDialog();
  // Called after the base class has set up the dialog, so that Add and Add All match its file
  // list.
  OnSelectionChanged();
  return TRUE;
}

// Add needs a selection, Add All only a folder with entries. This also turns Add All on again
// after OnAddAll has switched it off.
void CCollectFileDlg::OnSelectionChanged() {
  if (CWnd* add = GetDlgItem(kCollectAdd)) add->EnableWindow(!GetSelectedFiles().empty());
  if (CWnd* all = GetDlgItem(kCollectAddAll)) all->EnableWindow(!GetFileListEntries().empty());
}

// The pointer belongs to the record in sequences and is valid until OnDelete erases that record.
const CImageSeqItem* CCollectFileDlg::FindSequence(const std::string& firstPath) const {
  for (const auto& item : sequences) {
    if (item->path == firstPath) return item.get();
  }
  return nullptr;
}

// Returns 1 if the path should get a line of its own and 0 if it should be left out, either
// because a recorded sequence already covers it or because the user cancelled the options. May add
// a record to sequences and show the options dialog. With the image switch off, each path is
// simply accepted.
int CCollectFileDlg::CheckSequence(const std::string& path, int addAll) {
  if (imageSwitch == 0) return 1;
  const std::vector<std::string> entries = GetFileListEntries();
  const std::vector<std::string>& selected = GetSelectedFiles();
  for (const auto& item : sequences) {
    // Joining a dummy name to the shown folder and splitting it off again brings the folder into
    // the form PathFolder gives, so that the two can be compared.
    const bool shown = PathFolder(item->path) == PathFolder(PathCombine(GetShownFolder(), "x")) &&
                       std::find(entries.begin(), entries.end(), PathFileName(item->path)) != entries.end();
    const bool chosen = std::find(selected.begin(), selected.end(), item->path) != selected.end();
    // With plain Add, a sequence whose first file is in view but not selected doesn't hold back
    // its members: the user picked them by themselves. Add All checks against all recorded
    // sequences.
    if (addAll == 0 && shown && !chosen) continue;
    // The record counts frames, not files. With one field per file, 5 frames stand for 10 files,
    // so the count is doubled again before the names are compared.
    const int files = item->header.frameCount * (OneFieldPerFile(item->header.fieldMode) ? 2 : 1);
    for (int i = 0; i < files; ++i) {
      std::string name;
      if (NextNumberedName(item->path, i, name) == 1 && name == path) return 0;
    }
  }
  BITMAPINFOHEADER first{};
  // Anything but a readable image can't start a sequence and is listed as a single file.
  if (!IsImageFile(PathExtension(path)) || ImgFileInfo(path, &first) < 0) return 1;
  BeginWaitCursor();
  int n = 1;
  // Counts the files that follow without a gap and have the same picture format. With ten matching
  // files, offsets 1 to 9 pass and n ends at 10. The limit keeps the count within the 16-bit
  // frameCount.
  for (std::string next; n < 0xFFFF && NextNumberedName(path, n, next) == 1; ++n) {
    BITMAPINFOHEADER info{};
    if (ImgFileInfo(next, &info) < 0 || !SamePicture(info, first)) break;
  }
  EndWaitCursor();
  // No matching follower: an ordinary single image.
  if (n == 1) return 1;
  auto item = std::make_unique<CImageSeqItem>();
  item->header.fieldMode = 0;
  item->header.frameCount = static_cast<WORD>(n);
  item->header.framesPerSecond = kSequenceFrameRate;
  SetSequenceBitmapInfo(&item->header, first);
  item->path = path;
  // Once defaults are set, later sequences take their field mode and rate from them without a
  // question. The number of files is not part of the defaults.
  if (useDefault != 0) {
    item->header.fieldMode = defaultFieldMode;
    item->header.framesPerSecond = defaultFrameRate;
  } else {
    CImageSeqOptDlg options(item.get(), this);
    options.useDefault = useDefault;
    // The dialog writes straight into the new record. After a cancel the record is dropped here
    // and the path isn't listed.
    if (options.DoModal() != IDOK) return 0;
    useDefault = options.useDefault;
    if (useDefault != 0) {
      defaultFieldMode = item->header.fieldMode;
      defaultFrameRate = item->header.framesPerSecond;
    }
  }
  // Two field files make one frame.
  if (OneFieldPerFile(item->header.fieldMode)) item->header.frameCount = static_cast<WORD>(item->header.frameCount / 2);
  sequences.push_back(std::move(item));
  return 1;
}

void CCollectFileDlg::AddFiles(const std::vector<std::string>& paths, int addAll) {
  for (const std::string& path : paths) {
    // Paths already listed are skipped before the sequence check, so adding one twice doesn't
    // bring up the options again.
    if (selectionList.FindStringExact(-1, path) != LB_ERR) continue;
    if (CheckSequence(path, addAll) == 1) selectionList.AddString(path);
  }
}

void CCollectFileDlg::OnAdd() { AddFiles(GetSelectedFiles(), 0); }

void CCollectFileDlg::OnAddAll() {
  std::vector<std::string> paths;
  // The list entries are bare names, so the shown folder is put before each one.
  for (const std::string& entry : GetFileListEntries()) paths.push_back(PathCombine(GetShownFolder(), entry));
  AddFiles(paths, 1);
  if (CWnd* all = GetDlgItem(kCollectAddAll)) all->EnableWindow(FALSE);
}

void CCollectFileDlg::OnDelete() {
  const int count = selectionList.GetSelCount();
  if (count <= 0) {
    AfxMessageBox(LoadStringText(kNoFileSelectedString), MB_OK | MB_ICONINFORMATION);
    return;
  }
  std::vector<int> lines(static_cast<std::size_t>(count));
  const int got = selectionList.GetSelItems(count, lines.data());
  // Keeps only the lines really returned; an error code, which is negative, leaves none.
  lines.resize(static_cast<std::size_t>(std::max(got, 0)));
  std::sort(lines.rbegin(), lines.rend());
  for (int line : lines) {
    const std::string path = selectionList.GetText(line);
    // The record goes with its line. If it stayed, CheckSequence could still refuse the sequence's
    // files as already covered.
    const auto seq = std::find_if(sequences.begin(), sequences.end(), [&](const auto& s) { return s->path == path; });
    if (seq != sequences.end()) sequences.erase(seq);
    const auto avi = std::find_if(aviItems.begin(), aviItems.end(), [&](const auto& a) { return a.path == path; });
    if (avi != aviItems.end()) aviItems.erase(avi);
    selectionList.DeleteString(line);
  }
  if (selectionList.GetCount() == 0) {
    if (CWnd* del = GetDlgItem(kCollectDelete)) del->EnableWindow(FALSE);
  }
}

std::vector<std::string> CCollectFileDlg::ListedPaths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < selectionList.GetCount(); ++i) paths.push_back(selectionList.GetText(i));
  return paths;
}

void CCollectFileDlg::OnOK() {
  // The files confirmed with OK (or, from the button, those selected) are added to the list first.
  AddFiles(GetPathNames().empty() ? GetSelectedFiles() : GetPathNames(), 0);
  if (selectionList.GetCount() == 0) {
    AfxMessageBox(LoadStringText(kNoFileSelectedString), MB_OK | MB_ICONINFORMATION);
    return;
  }
  AddListedFilesToGallery();
}

// Does nothing, and leaves the dialog open, without a gallery document that has a root and can be
// written. Otherwise it adds the listed files in order, with a progress window for two or more,
// and closes the dialog.
void CCollectFileDlg::AddListedFilesToGallery() {
  CTestDoc* doc = target_ != nullptr ? target_->GetGalleryDocument() : nullptr;
  if (doc == nullptr || doc->galleryRoot == nullptr || doc->galleryWritable == 0) return;
  const std::vector<std::string> paths = ListedPaths();
  BeginWaitCursor();
  bool started = false;
  {
    // The inner block ends the batch's life before the wait cursor is taken away and the dialog
    // closes.
    GalleryAddBatch batch(doc->galleryRoot, doc->galleryFile);
    started = !batch.stopped();
    if (started) {
      CProgressDlg* progress = nullptr;
      if (paths.size() >= 2) {
        progress = new CProgressDlg(nullptr);
        progress->SetCaption(LoadStringText(kCollectingFilesString));
      }
      for (std::size_t i = 0; i < paths.size(); ++i) {
        if (progress != nullptr) progress->SetDlgItemText(kProgressMessageControl, paths[i]);
        ImageSequenceHeader header;
        const CImageSeqItem* sequence = FindSequence(paths[i]);
        if (sequence != nullptr) header = sequence->header;
        // The header is a local copy, passed only for a sequence; null marks a single file. A
        // failed add ends the loop, but the clean-up and Finish below still run.
        if (batch.Add(paths[i], "", "", "", kGalleryAddTimeMs, 30, sequence != nullptr ? &header : nullptr, 0) ==
            kAddFailed) {
          break;
        }
        // The percentage counts the file just added: the first of three gives 33, the last 100.
        // Escape therefore stops the run after that file, not before it.
        if (progress != nullptr &&
            progress->SetProgress(static_cast<SHORT>((i + 1) * 100 / paths.size())) == kProgressEscape) {
          break;
        }
      }
      if (progress != nullptr) {
        progress->DestroyWindow();
        delete progress;
      }
      // A failed finish marks the gallery as not writable, and the check at the top then turns
      // away further adds to this document.
      if (batch.Finish() == -1) doc->galleryWritable = 0;
    }
  }
  EndWaitCursor();
  // A gallery file that could not be positioned adds nothing: the dialog stays.
  if (!started) return;
  // The dialog closes with IDCANCEL even after adding files, so a caller has to look at
  // filesAdded, not at the dialog's result. It is also set when the loop stopped early.
  filesAdded = 1;
  fileType = static_cast<WORD>(GetShownFilter() + 1);
  EndDialog(IDCANCEL);
}

// Edits a record that the caller keeps and must hold alive while the dialog runs. The comma
// expression registers the templates before the base class receives the number. The count found at
// the start becomes the upper limit for the files field.
CImageSeqOptDlg::CImageSeqOptDlg(CImageSeqItem* edited, CWnd* parent)
    : CDialog((RegisterCollectTemplates(), kImageSequenceOptionsTemplate), parent), item(edited) {
  detected = item->header.frameCount;
  files = detected;
  frameRate = item->header.framesPerSecond;
  MapCommand(kSeqFieldMode, CBN_SELCHANGE, [this] {
    const int mode = GetComboBox(kSeqFieldMode)->GetCurSel();
    // The mode goes into the record at once, while count and rate wait for OK. That works because
    // the caller throws the record away on a cancel.
    if (mode >= 0) item->header.fieldMode = static_cast<WORD>(mode);
  });
  // The box toggles itself, and this toggles the member along with it. The two stay in step
  // because OnInitDialog sets the box from useDefault, so a caller has to set that before DoModal.
  MapCommand(kSeqUseDefault, BN_CLICKED, [this] { useDefault = useDefault != 0 ? 0 : 1; });
  const UINT up = AfxRegisterVBXEvent("SPINUP"), down = AfxRegisterVBXEvent("SPINDOWN");
  MapVbxEvent(kSeqFilesSpin, up, [this] { Spin(kSeqFiles, true); });
  MapVbxEvent(kSeqFilesSpin, down, [this] { Spin(kSeqFiles, false); });
  MapVbxEvent(kSeqRateSpin, up, [this] { Spin(kSeqRate, true); });
  MapVbxEvent(kSeqRateSpin, down, [this] { Spin(kSeqRate, false); });
}

BOOL CImageSeqOptDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kSeqPath, item->path);
  CComboBox* modes = GetComboBox(kSeqFieldMode);
  for (const char* mode : kFieldModes) modes->AddString(mode);
  // A mode above 4 would have no line in the list, so the last one is shown.
  modes->SetCurSel(std::min<int>(item->header.fieldMode, 4));
  SetDlgItemText(kSeqFiles, std::to_string(files));
  SetDlgItemText(kSeqRate, std::to_string(frameRate));
  CheckDlgButton(kSeqUseDefault, useDefault != 0 ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// Both values are 16-bit, so typed numbers are brought into range before the cast: -3 becomes 0
// and 70000 becomes 65535.
void CImageSeqOptDlg::ReadFields() {
  files = static_cast<WORD>(std::clamp(ReadNumber(this, kSeqFiles), 0, 0xFFFF));
  frameRate = static_cast<WORD>(std::clamp(ReadNumber(this, kSeqRate), 0, 0xFFFF));
}

void CImageSeqOptDlg::Spin(int field, bool up) {
  // The fields are read first, so that a step starts from what the user has typed and not from the
  // last stored value.
  ReadFields();
  if (field == kSeqFiles) {
    // Steps keep the count between 2 and the number of files found: going down stops once 3 has
    // become 2.
    if (up && files < detected) ++files;
    if (!up && files >= 3) --files;
    SetDlgItemText(kSeqFiles, std::to_string(files));
  } else {
    if (up && frameRate <= 31) ++frameRate;
    if (!up && frameRate >= 2) --frameRate;
    SetDlgItemText(kSeqRate, std::to_string(frameRate));
  }
}

// Takes the values over only if both are in range. Otherwise it shows a message, puts the focus on
// the field concerned and keeps the dialog open with the record's count and rate unchanged.
void CImageSeqOptDlg::OnOK() {
  ReadFields();
  // A sequence has at least two files and can't have more than were found; the message names that
  // upper limit.
  if (files > detected || files < 2) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %d", LoadStringText(kFrameCountRangeString).c_str(), detected);
    AfxMessageBox(text, MB_OK);
    if (CWnd* field = GetDlgItem(kSeqFiles)) field->SetFocus();
    return;
  }
  if (frameRate < 1 || frameRate > 30) {
    AfxMessageBox(LoadStringText(kFrameRateRangeString), MB_OK);
    if (CWnd* field = GetDlgItem(kSeqRate)) field->SetFocus();
    return;
  }
  // This is still a number of files. CheckSequence halves it afterwards when each file holds a
  // single field.
  item->header.frameCount = files;
  item->header.framesPerSecond = frameRate;
  CDialog::OnOK();
}
