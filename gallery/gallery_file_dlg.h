// The file dialog of galleries, with a preview of the selected gallery's title and first
// thumbnail; in two more modes it loads and saves effect macro files (their title shown or typed
// in the same field).
#pragma once

#include <string>

#include "platform/framework/file_dialog.h"

constexpr UINT kGalleryFileDialogTemplate = 1537;
constexpr int kGalleryPreviewFrame = 1213;
constexpr int kGalleryPreviewTitle = 379;
constexpr std::size_t kMacroTitleChars = 80;

// What the preview shows of a file: the gallery's title and, for two clips or more, the first
// listed clip's thumbnail (a packed bitmap the caller frees). Every value is checked as the
// gallery reader checks it; 0 (nothing to show) for anything else.
struct GalleryPreview {
  std::string title;
  HGLOBAL thumbnail = 0;
};
int ReadGalleryPreview(const std::string& path, GalleryPreview* out);
// The title of an effect macro file (it begins "N", "F" and holds 110 at offset 6): 1, or 0.
int ReadMacroTitle(const std::string& path, std::string* title);

void RegisterGalleryFileDialogTemplate();

class CGalleryFileDlg : public CFileDialog {
 public:
  enum Mode : WORD { kGalleryMode = 0, kLoadMacroMode = 1, kSaveMacroMode = 2 };
  explicit CGalleryFileDlg(BOOL openFileDialog, CWnd* parent = nullptr);
  // With the caller's filter and default extension (the macro commands).
  CGalleryFileDlg(BOOL openFileDialog, CWnd* parent, const char* defExt, const char* filter);

  WORD mode = kGalleryMode;
  std::string title;  // mode 2: the title typed, read at OK

 protected:
  BOOL OnInitDialog() override;
  void OnFileSelected(const std::string& path) override;
  void OnOK() override;

 private:
  void ClearPreview();
  void DrawThumbnail(HGLOBAL thumbnail);
};

// Fills the macro commands' file-dialog hook with this dialog in mode 1 (open) or 2 (save).
void InstallGalleryMacroFileDialog();
