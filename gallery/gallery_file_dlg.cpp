/*
 * Validates a gallery or macro file on disk without loading it, and feeds what it finds to a file
 * dialog whose behaviour depends on its mode. Selecting a file runs OnFileSelected, which calls
 * one of the two readers and fills the title field, plus the frame in gallery mode. The mode must
 * be set before DoModal, because OnInitDialog reads it to set up the controls. A title typed in
 * save mode travels the other way: OnOK copies it into the dialog object, and the installed hook
 * hands it on after the dialog has closed.
 */
#include "gallery/gallery_file_dlg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gallery/gallery_file.h"
#include "platform/framework/dialog_template.h"
#include "platform/gdi/draw_dib.h"
#include "platform/win/bytes.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "render/apply_effects_dialog.h"

namespace {

constexpr COLORREF kPreviewBackground = 0x00C0C0C0;

// A short read counts as failure, so callers never decode a partly filled buffer.
bool ReadAt(CFile& file, std::uint64_t offset, void* buffer, std::size_t n) {
  return file.Seek(static_cast<long long>(offset), CFile::begin) == static_cast<long long>(offset) &&
         file.Read(buffer, static_cast<UINT>(n)) == n;
}

}  // namespace

int ReadGalleryPreview(const std::string& path, GalleryPreview* out) {
  *out = GalleryPreview{};
  CFile file;
  if (!HasExtension(path, ".gy") || !file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
  std::uint8_t raw[kGalleryHeaderBytes];
  GalleryFileHeader h;
  // The count is range-checked here because it is widened to unsigned below, where a negative
  // value would become huge.
  if (!ReadAt(file, 0, raw, sizeof raw) || !DecodeGalleryHeader(raw, sizeof raw, &h) || raw[0] != 'N' ||
      raw[1] != 'G' || h.headerLength != kGalleryHeaderBytes || h.clipCount < 0 || h.clipCount > kGalleryMaxClips) {
    return 0;
  }
  const std::uint64_t count = static_cast<std::uint64_t>(h.clipCount);
  // The index position is computed from the count, not taken from the header. With 2 clips it is
  // 194 + 2 x 50535 = 101264, and the file must then hold at least 101264 + 32 = 101296 bytes.
  const std::uint64_t indexAt = kGalleryHeaderBytes + std::uint64_t{kGalleryRecordBytes} * count;
  const long long length = file.GetLength();
  if (length < 0 || static_cast<std::uint64_t>(length) < indexAt + kGalleryIndexEntryBytes * count) return 0;
  out->title.assign(h.title, strnlen(h.title, sizeof h.title));
  if (count < 2) return 1;
  std::uint8_t entryBytes[kGalleryIndexEntryBytes];
  GalleryIndexEntry e;
  std::uint8_t recordBytes[kGalleryRecordHeaderBytes];
  GalleryRecordHeader rec;
  // The first index entry may point to any record, but it must hit a record boundary: 50729 passes
  // as the second record, since 50729 - 194 = 50535, and its slot 1 must then be at 51504. The
  // lower bound is tested first because the subtraction is unsigned. The accepted thumbnail size
  // is at most one slot, which bounds the allocation and the read below.
  bool ok = ReadAt(file, indexAt, entryBytes, sizeof entryBytes) &&
            DecodeGalleryIndexEntry(entryBytes, sizeof entryBytes, &e) && e.recordOffset >= kGalleryHeaderBytes &&
            (e.recordOffset - kGalleryHeaderBytes) % kGalleryRecordBytes == 0 &&
            (e.recordOffset - kGalleryHeaderBytes) / kGalleryRecordBytes < count &&
            e.slot1Offset == e.recordOffset + kGallerySlot1Offset &&
            ReadAt(file, e.recordOffset, recordBytes, sizeof recordBytes) &&
            DecodeGalleryRecordHeader(recordBytes, sizeof recordBytes, &rec) &&
            rec.recordLength == kGalleryRecordBytes && rec.headerLength == kGalleryRecordHeaderBytes &&
            rec.thumbnailSize != 0 && GalleryThumbnailFieldsValid(rec.thumbnailWidth, rec.thumbnailHeight, rec.thumbnailSize);
  // The title was already stored, so it is cleared to keep a failed result empty.
  if (!ok) {
    out->title.clear();
    return 0;
  }
  const HGLOBAL block = GlobalAlloc(GHND, rec.thumbnailSize);
  // Without memory for the picture the title alone is still a valid result.
  if (block == 0) return 1;
  {
    // The inner scope ends the lock before the block is freed or handed to the caller.
    GlobalLockGuard lock(block);
    ok = lock && ReadAt(file, e.slot1Offset, lock.get(), rec.thumbnailSize);
  }
  if (!ok) {
    GlobalFree(block);
    out->title.clear();
    return 0;
  }
  out->thumbnail = block;
  return 1;
}

// The whole 110-byte header must be present. The title occupies bytes 10 to 89 and may fill them
// without a terminating zero, hence the bounded length. On failure *title is left untouched.
int ReadMacroTitle(const std::string& path, std::string* title) {
  CFile file;
  std::uint8_t raw[110];
  if (!HasExtension(path, ".flt") || !file.Open(path, CFile::modeRead | CFile::shareDenyNone) ||
      !ReadAt(file, 0, raw, sizeof raw)) {
    return 0;
  }
  ByteReader r(raw, sizeof raw);
  r.skip(6);
  if (raw[0] != 'N' || raw[1] != 'F' || r.u32() != 110) return 0;
  const char* text = reinterpret_cast<const char*>(raw + 10);
  title->assign(text, strnlen(text, kMacroTitleChars));
  return 1;
}

void RegisterGalleryFileDialogTemplate() {
  // The static initializer runs once, so both constructors can call this for every dialog they
  // build.
  static const bool registered = [] {
    DialogTemplate t;
    t.id = kGalleryFileDialogTemplate;
    t.caption = "Open";
    t.cx = 120;
    t.cy = 48;
    t.controls = {
        {kGalleryPreviewFrame, ControlKind::Custom, "", 6, 6, 33, 33, 0},
        {-1, ControlKind::Text, "Title:", 46, 4, 40, 8, 0},
        {kGalleryPreviewTitle, ControlKind::MultiLineEdit, "", 46, 14, 70, 28, kControlReadOnly},
    };
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

CGalleryFileDlg::CGalleryFileDlg(BOOL openFileDialog, CWnd* parent)
    : CFileDialog(openFileDialog, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLETEMPLATE,
                  "Gallery Files (.GY)|*.gy||", parent) {
  RegisterGalleryFileDialogTemplate();
  m_templateId = kGalleryFileDialogTemplate;
}

CGalleryFileDlg::CGalleryFileDlg(BOOL openFileDialog, CWnd* parent, const char* defExt, const char* filter)
    : CFileDialog(openFileDialog, defExt, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLETEMPLATE, filter,
                  parent) {
  RegisterGalleryFileDialogTemplate();
  m_templateId = kGalleryFileDialogTemplate;
}

void InstallGalleryMacroFileDialog() {
  SetMacroFileDialogHook([](const MacroFileRequest& request, CWnd* parent) {
    CGalleryFileDlg dialog(request.open ? TRUE : FALSE, parent,
                           request.defaultExtension.empty() ? nullptr : request.defaultExtension.c_str(),
                           request.filter.empty() ? nullptr : request.filter.c_str());
    // Any request mode other than 2 is treated as loading, whatever request.open says.
    dialog.mode = request.mode == 2 ? CGalleryFileDlg::kSaveMacroMode : CGalleryFileDlg::kLoadMacroMode;
    dialog.m_title = request.title;
    MacroFileChoice choice;
    choice.confirmed = dialog.DoModal() == IDOK;
    if (choice.confirmed) {
      choice.path = dialog.GetPathName();
      // Filled by OnOK in save mode; after a load it is still empty.
      choice.macroTitle = dialog.title;
    }
    return choice;
  });
}

BOOL CGalleryFileDlg::OnInitDialog() {
  CFileDialog::OnInitDialog();
  // The template creates the field read-only, so save mode has to unlock it for typing.
  if (CEdit* edit = GetEdit(kGalleryPreviewTitle)) edit->SetReadOnly(mode != kSaveMacroMode);
  if (CWnd* frame = GetDlgItem(kGalleryPreviewFrame)) frame->ShowWindow(mode == kGalleryMode ? SW_SHOW : SW_HIDE);
  return TRUE;
}

void CGalleryFileDlg::ClearPreview() {
  CWnd* frame = GetDlgItem(kGalleryPreviewFrame);
  if (frame == nullptr) return;
  CDC* dc = frame->GetDC();
  if (dc == nullptr) return;
  RECT r;
  frame->GetClientRect(&r);
  // Leaves a one-pixel border of the frame unpainted; DrawThumbnail uses the same inset, so this
  // erases exactly the area it draws on.
  InflateRect(&r, -1, -1);
  dc->FillSolidRect(&r, kPreviewBackground);
  frame->ReleaseDC(dc);
}

// Borrows the block for the duration of the call; the caller still has to free it. The picture is
// stretched to the frame's inner area without keeping its proportions.
void CGalleryFileDlg::DrawThumbnail(HGLOBAL thumbnail) {
  CWnd* frame = GetDlgItem(kGalleryPreviewFrame);
  GlobalLockGuard lock(thumbnail);
  if (frame == nullptr || !lock) return;
  CDC* dc = frame->GetDC();
  if (dc == nullptr) return;
  RECT r;
  frame->GetClientRect(&r);
  InflateRect(&r, -1, -1);
  HDRAWDIB dd = DrawDibOpen();
  DrawDibDraw(dd, dc->GetSafeHdc(), r.left, r.top, r.right - r.left, r.bottom - r.top,
              lock.as<const BITMAPINFOHEADER>(), nullptr, 0, 0, -1, -1, 0);
  DrawDibClose(dd);
  frame->ReleaseDC(dc);
}

void CGalleryFileDlg::OnFileSelected(const std::string& path) {
  if (mode == kGalleryMode) {
    // Clearing comes first so that an unreadable file, or a gallery without a preview picture,
    // does not leave the previous selection's thumbnail on screen.
    ClearPreview();
    GalleryPreview preview;
    if (ReadGalleryPreview(path, &preview)) {
      if (preview.thumbnail != 0) {
        DrawThumbnail(preview.thumbnail);
        GlobalFree(preview.thumbnail);
      }
      SetDlgItemText(kGalleryPreviewTitle, preview.title);
    } else {
      SetDlgItemText(kGalleryPreviewTitle, "");
    }
  } else if (mode == kLoadMacroMode) {
    std::string macroTitle;
    SetDlgItemText(kGalleryPreviewTitle, ReadMacroTitle(path, &macroTitle) ? macroTitle : "");
  }
}

void CGalleryFileDlg::OnOK() {
  // The text is fetched before the base class handles OK, while the control still exists, and cut
  // to the 80 characters the macro title field can hold.
  if (mode == kSaveMacroMode) {
    const std::string typed = GetDlgItemText(kGalleryPreviewTitle);
    title = typed.substr(0, kMacroTitleChars);
  }
  CFileDialog::OnOK();
}
