/*
 * Opens, creates, converts, patches and closes gallery files. Opening or creating hands the caller
 * a node tree and an exclusively opened file in an OpenedGallery, and CloseGalleryDocumentFile
 * takes both back. Such files are also entered in a shared list that IsOpenGalleryFile searches.
 * Changes to the index and the texts run inside a GalleryTransaction, while a file of the old
 * layout is rewritten beside the original and renamed over it. On opening, a leftover journal is
 * played back before any record is read.
 */
#include "gallery/gallery_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gallery/gallery_file.h"
#include "gallery/gallery_journal.h"
#include "model/app_state.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"
#include "platform/framework/doc_template.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"

namespace {

// The list does not own the files. Each must be taken out before it is deleted, or
// IsOpenGalleryFile would follow a dangling pointer.
std::vector<CFile*>& OpenFiles() {
  static std::vector<CFile*> files;
  return files;
}

constexpr UINT kExclusiveReadWrite = CFile::modeReadWrite | CFile::shareExclusive;
constexpr UINT kExclusiveRead = CFile::modeRead | CFile::shareExclusive;

}  // namespace

// The number is appended directly, so folder must be empty or end in a separator: "/a/" gives
// "/a/1.tmp". An empty result means that no file was made.
std::string CreateGalleryTempFile(const std::string& folder, CFile* out) {
  for (int n = 1; n < 100000; ++n) {
    const std::string candidate = folder + std::to_string(n) + ".tmp";
    if (FileExists(candidate)) continue;
    if (out->Open(candidate, CFile::modeCreate | CFile::modeCreateNew | kExclusiveReadWrite)) return candidate;
    if (FileExists(candidate)) continue;  // taken in between
    // The open failed although the name is free, so the trouble is not the name and further
    // numbers are not tried.
    return {};
  }
  return {};
}

// The folder must be writable too, because the journal and the conversion's temporary file are
// created in it. The path is resolved first, so for a link the target's folder counts.
bool GalleryPlaceWritable(const std::string& path) {
  const std::string folder = PathFolder(ResolvePath(path));
  return ::access(path.c_str(), W_OK) == 0 && ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

void RegisterOpenGalleryFile(CFile* file) { OpenFiles().push_back(file); }
void UnregisterOpenGalleryFile(CFile* file) {
  auto& files = OpenFiles();
  files.erase(std::remove(files.begin(), files.end(), file), files.end());
}

// Compares device and inode, so another spelling of the path or a link to the file is recognised
// as well. A path that does not exist is not open.
bool IsOpenGalleryFile(const std::string& path) {
  struct stat target {};
  if (::stat(ResolvePath(path).c_str(), &target) != 0) return false;
  const auto same = [&target](const CFile* file) {
    struct stat st {};
    return file != nullptr && file->IsOpen() && ::fstat(file->fd(), &st) == 0 && st.st_dev == target.st_dev &&
           st.st_ino == target.st_ino;
  };
  for (CFile* file : OpenFiles()) {
    if (same(file)) return true;
  }
  // The gallery documents of the template hold their files themselves.
  if (CDocTemplate* galleries = App().galleryTemplate) {
    for (CDocument* doc : galleries->GetDocuments()) {
      if (const auto* gallery = dynamic_cast<const CTestDoc*>(doc); gallery != nullptr && same(gallery->galleryFile)) {
        return true;
      }
    }
  }
  return false;
}

int WriteGalleryIndexSafely(GalleryEntry* gallery, CFile* file) {
  GalleryTransaction change(file);
  // The index is rewritten behind the last slot of the gallery's count (the length set there cuts
  // off whatever follows: all of it is saved), and the header patched.
  const std::uint64_t indexAt =
      kGalleryHeaderBytes + std::uint64_t{kGalleryRecordBytes} * static_cast<std::uint16_t>(gallery->clipCount);
  // For 3 clips the second range starts three records behind the header. If Begin fails, nothing
  // has been written yet, and 0 tells the caller so.
  if (!change.Begin({{0, kGalleryHeaderBytes}, {indexAt, kGalleryRangeToEnd}})) {
    return 0;
  }
  const int result = WriteGalleryIndex(gallery, file);
  if (result == 1 && change.Commit()) return 1;
  // Also reached when the write succeeded but Commit failed; the transaction is then still active
  // and can be undone.
  change.Rollback();
  return result == 0 ? 0 : -1;
}

int PatchGalleryText(CFile* file, unsigned offset, const std::string& text, unsigned width) {
  const int result = PatchGalleryTexts(file, {{offset, text, width}});
  return result < 0 ? -1 : result;
}

// Changes all fields or none. The result is 1 when done, 0 when nothing was written, and otherwise
// negative after a rollback: -2 means that the second field failed, and a failed commit gives
// minus the number of fields.
int PatchGalleryTexts(CFile* file, const std::vector<GalleryTextField>& fields) {
  std::vector<GalleryByteRange> ranges;
  for (const GalleryTextField& f : fields) {
    if (f.width == 0) return 0;
    ranges.push_back({f.offset, f.width});
  }
  GalleryTransaction change(file);
  if (!change.Begin(ranges)) return 0;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const GalleryTextField& f = fields[k];
    // Fills the whole field, so no tail of a longer old text survives, and keeps the last byte
    // zero. At width 8, "Landscape" is stored as "Landsca" and one zero, "Sea" as three letters
    // and five zeros.
    std::string bytes(f.width, '\0');
    bytes.replace(0, std::min<std::size_t>(f.text.size(), f.width - 1), f.text.substr(0, f.width - 1));
    bytes.resize(f.width);
    if (file->Seek(f.offset, CFile::begin) != static_cast<long long>(f.offset) || !file->Write(bytes.data(), f.width)) {
      change.Rollback();
      return -static_cast<int>(k + 1);
    }
  }
  if (change.Commit()) return 1;
  change.Rollback();
  return -static_cast<int>(fields.size());
}

// Until the rename the original is untouched, so a failure up to there costs only the temporary
// file. That file is made in the original's folder, which keeps the rename within one file system.
int ConvertOldGalleryFile(GalleryEntry* gallery, const std::string& path, CFile* file) {
  const std::string resolved = ResolvePath(path);
  struct stat original {};
  CFile temp;
  std::string tempPath;
  bool ok = ::fstat(file->fd(), &original) == 0;
  if (ok) tempPath = CreateGalleryTempFile(PathFolder(resolved), &temp);
  // The copy is flushed before it takes over the name, and it receives the original's permission
  // bits: mode 0100640 masked with 07777 gives 0640.
  ok = ok && !tempPath.empty() && CopyGalleryRecords(gallery, file, &temp) == 1 && temp.Flush() &&
       ::fchmod(temp.fd(), original.st_mode & 07777) == 0;
  temp.Close();
  ok = ok && CFile::Rename(tempPath, resolved);
  if (!ok) {
    if (!tempPath.empty()) DeleteFilePath(tempPath);
    AfxMessageBox(LoadStringText(kUnableToOutputFileStringId), MB_OK);
    return 0;
  }
  // The old file (now unlinked) is given up; its records live on under the same name.
  file->Close();
  if (!file->Open(resolved, kExclusiveReadWrite)) {
    AfxMessageBox(LoadStringText(kUnableToOutputFileStringId), MB_OK);
    return 0;
  }
  return 1;
}

int OpenGalleryDocumentFile(const std::string& path, OpenedGallery* out) {
  *out = OpenedGallery{};
  auto file = std::make_unique<CFile>();
  bool readOnly = !GalleryPlaceWritable(path);
  if (!file->Open(path, readOnly ? kExclusiveRead : kExclusiveReadWrite)) {
    ShowGalleryError(kGalleryErrorOpen);
    return 0;
  }
  // Must come before OpenGalleryFile, which would otherwise read a half-changed file. Begin names
  // the journal from GetFilePath too, so both arrive at the same name.
  if (RecoverGalleryJournal(file->GetFilePath(), file.get()) == kJournalFailed) {
    ShowGalleryError(kGalleryErrorOpen);
    return 0;
  }
  GalleryEntry* root = nullptr;
  bool stopped = false;
  const int result = OpenGalleryFile(path, &root, file.get(), &stopped);
  if (result == 0) return 0;
  bool older = result == 2;
  if (stopped) {
    // An index written from a partly loaded tree would list only the clips that were read, so the
    // gallery is held read-only and not converted.
    readOnly = true;
    AfxMessageBox(LoadStringText(kGalleryPartialLoadStringId), MB_OK | MB_ICONINFORMATION);
  } else if (older && !readOnly) {
    if (ConvertOldGalleryFile(FirstChild(root), path, file.get()) == 0) {
      FreeGalleryTree(&root);
      return 0;
    }
    // The flag stays set only for an old file that was not converted; closing then leaves its
    // index alone.
    older = false;
  }
  out->root = root;
  // From here on the caller owns the file; before this point the unique_ptr disposes of it on each
  // early return.
  out->file = file.release();
  out->readOnly = readOnly;
  out->partial = stopped;
  out->olderLayout = older;
  RegisterOpenGalleryFile(out->file);
  return 1;
}

// On failure, whatever part of the tree exists is freed and out is left as it was.
int MakeEmptyGalleryTree(const std::string& path, GalleryEntry** out) {
  GalleryEntry* root = nullptr;
  GalleryEntry* gallery = nullptr;
  bool ok = NewGalleryEntry(nullptr, nullptr, &root) != 0;
  if (ok) {
    root->kind = kGalleryRoot;
    root->marker = 'C';
    ok = NewGalleryEntry(nullptr, root, &gallery) != 0 && StoreEntryTexts(gallery, "", "", "") != 0;
  }
  if (!ok) {
    FreeGalleryTree(&root);
    return 0;
  }
  gallery->kind = kGalleryNode;
  gallery->marker = 'C';
  gallery->galleryPath = path;
  *out = root;
  return 1;
}

int CreateGalleryDocumentFile(const std::string& path, OpenedGallery* out) {
  *out = OpenedGallery{};
  auto file = std::make_unique<CFile>();
  // Creation refuses an existing file, so the deletion further down can only hit the file made
  // here.
  if (!file->Open(path, CFile::modeCreate | CFile::modeCreateNew | kExclusiveReadWrite)) return 0;
  GalleryEntry* root = nullptr;
  bool ok = MakeEmptyGalleryTree(path, &root) != 0;
  if (ok) {
    GalleryEntry* gallery = FirstChild(root);
    FillClipFileInfo(&gallery->fileInfo, path);
    ok = WriteGalleryHeader(gallery, file.get()) == 1 && file->Flush();
  }
  if (!ok) {
    FreeGalleryTree(&root);
    file->Close();
    DeleteFilePath(path);
    return 0;
  }
  out->root = root;
  out->file = file.release();
  RegisterOpenGalleryFile(out->file);
  return 1;
}

// Writes the index only for a gallery that is writable, fully loaded and in the current layout. A
// failed write is reported and returned as 0, yet the file is closed and the tree freed all the
// same.
int CloseGalleryDocumentFile(OpenedGallery* gallery, bool writeIndex) {
  int result = 1;
  if (gallery->file != nullptr) {
    if (writeIndex && !gallery->readOnly && !gallery->partial && !gallery->olderLayout && gallery->root != nullptr &&
        WriteGalleryIndexSafely(FirstChild(gallery->root), gallery->file) != 1) {
      ShowGalleryError(kGalleryErrorSave);
      result = 0;
    }
    UnregisterOpenGalleryFile(gallery->file);
    gallery->file->Close();
    delete gallery->file;
    gallery->file = nullptr;
  }
  FreeGalleryTree(&gallery->root);
  return result;
}
