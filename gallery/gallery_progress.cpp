/*
 * Connects the gallery reader's progress hook to a progress dialog: the installed factory makes
 * the dialog, and an adapter that owns it passes on messages and percentages until it is deleted.
 */
#include "gallery/gallery_progress.h"

#include "gallery/gallery_file.h"
#include "output/progress_dialog.h"

namespace {

class LoadingWindow : public GalleryLoadProgress {
 public:
  explicit LoadingWindow(CProgressDlg* dlg) : dlg_(dlg) {}
  ~LoadingWindow() override {
    dlg_->DestroyWindow();
    delete dlg_;
  }
  void SetMessage(const std::string& text) override { dlg_->SetDlgItemText(kProgressMessageControl, text); }
  int SetProgress(int percent) override {
    // Escape is reported as 2, every other answer of the dialog as 1.
    return dlg_->SetProgress(static_cast<SHORT>(percent)) == kProgressEscape ? 2 : 1;
  }

 private:
  CProgressDlg* dlg_;
};

GalleryLoadProgress* MakeLoadingWindow(const std::string& caption) {
  auto* dlg = new CProgressDlg(nullptr);
  // If the dialog has no window, the caller gets null and nothing is left to free.
  if (!dlg->IsCreated()) {
    delete dlg;
    return nullptr;
  }
  dlg->SetCaption(caption);
  return new LoadingWindow(dlg);
}

}  // namespace

void InstallGalleryLoadProgressWindow() { MakeGalleryLoadProgress = &MakeLoadingWindow; }
