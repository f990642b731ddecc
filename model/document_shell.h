// What the document's new, open, save and close steps need of the application shell and of the
// gallery: a save-file question, and the gallery file's own operations. The application and the
// gallery fill these at start-up; without them a gallery cannot be opened or saved, and the save
// question is answered with Cancel.
#pragma once

#include <string>

#include "platform/win/win_types.h"

class CFile;
class CTestDoc;

// The save-file question of a document that has no file yet: title, filter, default extension
// and the proposed name; true with the chosen path, false for Cancel.
using AskSavePathHook = bool (*)(const std::string& title, const std::string& filter, const std::string& defaultExt,
                                 std::string& path);
AskSavePathHook& AskSavePath();

class CDocSaveFileDlg {
 public:
  CDocSaveFileDlg(std::string filter, std::string defaultExt, std::string initialName)
      : filter_(std::move(filter)), defaultExt_(std::move(defaultExt)), path_(std::move(initialName)) {}
  // IDOK with the chosen path, or IDCANCEL.
  int DoModal();
  const std::string& GetPathName() const { return path_; }

 private:
  std::string filter_;
  std::string defaultExt_;
  std::string path_;
};

// The gallery file's operations (the gallery fills them).
struct GalleryFileHooks {
  // A fresh header into a new gallery file; 1, or 0.
  int (*writeGalleryHeader)(CTestDoc* doc, CFile* file) = nullptr;
  // Builds the gallery tree from an open file: 1, 2 for a file of the older layout, 0 on failure.
  int (*openGalleryFile)(CTestDoc* doc, CFile* file) = nullptr;
  // Writes the records of an older-layout file in the current layout; 1, or 0.
  int (*copyGalleryRecords)(CTestDoc* doc, CFile* from, CFile* to) = nullptr;
  // Writes the gallery's index into its file; 1, or 0.
  int (*writeGalleryIndex)(CTestDoc* doc, CFile* file) = nullptr;
  // Retitles the gallery's frame after a save and repaints its caption.
  void (*updateGalleryCaption)(CTestDoc* doc) = nullptr;
  // Whether another open gallery document uses the file (a save must not write over it).
  bool (*isOpenGalleryFile)(const std::string& path) = nullptr;
};
GalleryFileHooks& GalleryFiles();
