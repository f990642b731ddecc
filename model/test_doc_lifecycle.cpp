// The document's new, open, save and close steps for timelines and galleries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "model/app_state.h"
#include "model/document_shell.h"
#include "model/event_store.h"
#include "model/file_helpers.h"
#include "model/gallery_entry.h"
#include "model/model_alloc.h"
#include "model/movie_ranges.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/tle_file.h"
#include "model/tle_sections.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"
#include "platform/win/temp_files.h"

namespace {

constexpr UINT kOneTimelineString = 61422;
constexpr UINT kNoExtensionString = 61423;
constexpr UINT kWrongExtensionString = 61424;
constexpr UINT kCannotReadString = 61425;
constexpr UINT kCannotSaveExtensionString = 61427;
// OnCloseDocument compares the project path with this name to tell a placeholder project from a
// named one.
constexpr const char* kUntitledProject = "Untitled.pj";
constexpr const char* kUntitledTimeline = "Untitled.tle";

// The default tracks of a new timeline: V1, X2, V3..V5, A6..A9.

void Show(UINT id, UINT flags = MB_OK) { AfxMessageBox(LoadStringText(id), flags); }

bool IsTimelineExtension(const std::string& ext) { return EqualsNoCase(ext, ".tle"); }
bool IsGalleryExtension(const std::string& ext) { return EqualsNoCase(ext, ".gy"); }

// The chosen name with the extension added when it has none; false for another extension.
bool WithExtension(std::string* path, const char* extension) {
  // "movie" becomes "movie.tle", "MOVIE.TLE" passes unchanged, and "movie.avi" gives false with
  // the path untouched.
  const std::string ext = PathExtension(*path);
  if (ext.empty()) {
    *path += extension;
    return true;
  }
  return EqualsNoCase(ext, extension);
}

// A file may be written there without touching an existing one: the folder can be written and
// an existing target is a regular file.
bool CanWriteTarget(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  std::string folder = PathFolder(resolved);
  // A bare file name has no folder part and means the current directory.
  if (folder.empty()) folder = "./";
  if (::access(folder.c_str(), W_OK) != 0) return false;
  struct stat st {};
  // A failing stat is accepted, as the target usually does not exist yet.
  if (::stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  return true;
}

void SetUntitledProject() {
  // A project that already has a path keeps it.
  if (App().projectPath.empty()) SetProjectPath(kUntitledProject);
}

bool AnyChildWindow() {
  const AppHooks& hooks = App().hooks;
  // Without the hook the answer is that no child window exists.
  return hooks.anyChildWindow != nullptr && hooks.anyChildWindow();
}

// A unique "<number>.tmp" beside path, created; empty when none can be made.
std::string UniqueTempBeside(const std::string& path) {
  std::string folder = PathFolder(path);
  if (folder.empty()) folder = "./";
  // Starting at the process id keeps programs running side by side apart; process 1234 tries 1234,
  // then 9153, and so on below 1000000.
  for (unsigned n = static_cast<unsigned>(::getpid()) % 100000; n < 1000000; n += 7919) {
    const std::string candidate = folder + std::to_string(n) + ".tmp";
    // O_EXCL makes the existence check and the creation one step, so a file that is already there
    // is never taken over.
    const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Any other error, such as a folder that cannot be written, would meet the next names too, so
    // the search ends.
    if (errno != EEXIST) return {};
  }
  return {};
}

CFile* OpenGalleryFileExclusive(const std::string& path, bool writable) {
  // The caller gets either an open file that it must close and delete, or nullptr with nothing
  // left to free.
  auto* file = new CFile;
  const UINT mode = (writable ? CFile::modeReadWrite : CFile::modeRead) | CFile::shareExclusive;
  if (!file->Open(path, mode)) {
    delete file;
    return nullptr;
  }
  return file;
}

}  // namespace

AskSavePathHook& AskSavePath() {
  static AskSavePathHook hook = nullptr;
  return hook;
}

int CDocSaveFileDlg::DoModal() {
  const AskSavePathHook ask = AskSavePath();
  // With no dialog installed the save counts as cancelled and nothing is written.
  if (ask == nullptr) return IDCANCEL;
  return ask("Save As", filter_, defaultExt_, path_) ? IDOK : IDCANCEL;
}

GalleryFileHooks& GalleryFiles() {
  static GalleryFileHooks hooks;
  return hooks;
}

// Empties the document for reuse or closing. The gallery file is dealt with before the entry tree
// is freed, because its temporary path is read from the root entry.
void CTestDoc::DeleteContents() {
  FreeEventList(&eventList);
  FreeEventList(&undoList);
  FreeSelectionList(selection);
  selection = nullptr;
  selectedCount = 0;
  FreeClipEvents(clipboardClip);
  clipboardClip = nullptr;
  if (IsGalleryDocument() && galleryFile != nullptr) {
    // Skipped for a gallery without a file of its own, whose temporary file is deleted just below.
    if (!noFileYet && GalleryFiles().writeGalleryIndex != nullptr) GalleryFiles().writeGalleryIndex(this, galleryFile);
    galleryFile->Close();
    delete galleryFile;
    galleryFile = nullptr;
    // Only the temporary file of a gallery that never got a file of its own goes.
    if (noFileYet && galleryRoot != nullptr && !galleryRoot->galleryPath.empty()) {
      DeleteFilePath(galleryRoot->galleryPath);
    }
  }
  FreeGalleryTree(&galleryRoot);
  FreeMovieRangeList(&movieRanges);
  // It points into the list just freed, as currentSnapshot does into the snapshots.
  currentRange = nullptr;
  FreeSnapshotList(&snapshots);
  currentSnapshot = nullptr;
  FreeStoryboardTimes(&storyboardTimes);
  FreeIndexLists();
}

void CTestDoc::BuildNewTimeline() {
  eventList = NewDefaultEventList(duration, static_cast<std::int16_t>(timeBase));
  // A failure shows only as a null eventList, which OnNewDocument tests.
  if (eventList == nullptr) return;
  // Set before the layout update, which multiplies it into the height of all tracks.
  trackCount = static_cast<WORD>(kDefaultTrackCount);
  UpdateLayoutValues();
}

// Builds a root entry with one empty gallery node below it and backs them with a temporary file.
// FALSE is returned only when an entry cannot be made; failing to get the file still leaves a
// usable document.
BOOL CTestDoc::MakeUntitledGallery() {
  GalleryEntry* root = nullptr;
  GalleryEntry* gallery = nullptr;
  if (!NewGalleryEntry(nullptr, nullptr, &root)) return FALSE;
  root->kind = kGalleryRoot;
  // Attached at once, so that the document frees the root even when the second entry fails.
  galleryRoot = root;
  if (!NewGalleryEntry(nullptr, root, &gallery)) return FALSE;
  gallery->kind = kGalleryNode;
  StoreEntryTexts(gallery, "", "", "");
  std::string temporary;
  if (GetTempFileName(0, "brl", 0, temporary) != 0) {
    galleryPath = temporary;
    // This path on the root marks the temporary file that DeleteContents removes while the gallery
    // is unsaved.
    root->galleryPath = temporary;
    // The file was made for us alone; without it the gallery simply has no file. A new
    // gallery is never read-only: clips may be collected into it at once.
    galleryFile = OpenGalleryFileExclusive(temporary, true);
    galleryWritable = galleryFile != nullptr ? 1 : 0;
    if (galleryFile != nullptr && GalleryFiles().writeGalleryHeader != nullptr) {
      GalleryFiles().writeGalleryHeader(this, galleryFile);
    }
  }
  // OnCloseDocument takes this back when the gallery closes without a file of its own.
  ++App().untitledGalleryCounter;
  return TRUE;
}

BOOL CTestDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  // Tested before anything is built, so a second timeline is refused without touching the one that
  // is open.
  if (IsTimelineDocument() && App().timelineOpen) {
    Show(kOneTimelineString, MB_ICONSTOP);
    return FALSE;
  }
  movieRanges = NewMovieRange(1000, 3000, "IM1");
  snapshots = NewSnapshot(3000);
  storyboardTimes = ModelNew<StoryboardTime>(3000, kStoryboardFromSnapshot, nullptr, nullptr);
  dragOutside = 0;
  snapToClipEdge = 1;
  projectFlag = 1;
  // Marks the document as untitled: the next save asks for a name, and a gallery's file is treated
  // as temporary.
  noFileYet = 1;
  if (IsGalleryDocument() && !MakeUntitledGallery()) return FALSE;
  if (IsTimelineDocument()) {
    BuildNewTimeline();
    if (eventList == nullptr) return FALSE;
    // Raised only once the event list exists, so a failed attempt does not block the next
    // timeline. setTimelineOpen_ lets the destructor lower it again.
    App().timelineOpen = 1;
    setTimelineOpen_ = true;
    SetTitle(kUntitledTimeline);
    AddTimelineIndexEntry(1000, "1", "");
  }
  SetUntitledProject();
  return TRUE;
}

BOOL CTestDoc::OpenGallery(const std::string& path) {
  galleryPath = path;
  if (::access(path.c_str(), R_OK) != 0) {
    Show(kCannotReadString);
    return FALSE;
  }
  // Decides the open mode below as well: a gallery that cannot be written is opened for reading
  // only.
  galleryWritable = ::access(path.c_str(), W_OK) == 0 ? 1 : 0;
  galleryFile = OpenGalleryFileExclusive(path, galleryWritable != 0);
  const GalleryFileHooks& gallery = GalleryFiles();
  // 0 means the file could not be opened as a gallery, and 2 that it has the older layout and is
  // converted below.
  const int opened = galleryFile != nullptr && gallery.openGalleryFile != nullptr ? gallery.openGalleryFile(this, galleryFile) : 0;
  if (opened == 0) {
    Show(kCannotReadString);
    return FALSE;
  }
  SetPathName(path);
  if (opened == 2) {
    // The older layout is written anew beside it and replaces it only when complete.
    const std::string temporary = UniqueTempBeside(path);
    CFile* converted = temporary.empty() ? nullptr : new CFile;
    // Each step runs only if the one before succeeded, so ok means that the copy is complete.
    bool ok = converted != nullptr && converted->Open(temporary, CFile::modeReadWrite | CFile::shareExclusive) &&
              gallery.copyGalleryRecords != nullptr && gallery.copyGalleryRecords(this, galleryFile, converted) != 0;
    if (converted != nullptr) {
      converted->Close();
      delete converted;
    }
    if (ok) {
      // The gallery's own handle is given up before the file under it is replaced.
      galleryFile->Close();
      delete galleryFile;
      galleryFile = nullptr;
      ok = ReplaceFile(temporary, path);
      // Reopened even when the replacement failed, so that the document does not go on without a
      // file handle; ok still carries the failure.
      galleryFile = OpenGalleryFileExclusive(path, true);
      ok = ok && galleryFile != nullptr;
    }
    // Done on success and failure alike, so that a broken conversion does not leave its partial
    // copy behind.
    if (!temporary.empty()) DeleteFilePath(temporary);
    if (!ok) {
      Show(kSaveFailedString);
      return FALSE;
    }
  }
  SetUntitledProject();
  return TRUE;
}

BOOL CTestDoc::OpenTimeline(const std::string& path) {
  timelinePath = path;
  const HFILE file = _lopen(path.c_str(), OF_READ);
  if (file == HFILE_ERROR) {
    AfxMessageBox("\"" + path + "\" does NOT exist");
    return FALSE;
  }
  m_strPathName = path;  // the progress window's caption names it
  const int loaded = LoadTimelineFile(file, this);
  // Closed before the result is looked at, so both outcomes release the handle.
  _lclose(file);
  if (!loaded) {
    // The path was set only for the loading step; a document that failed to load must not keep it
    // as its own.
    m_strPathName.clear();
    Show(kInvalidTimelineString);
    return FALSE;
  }
  // From here on no second timeline can be created or opened until this document's destructor
  // clears the flag.
  App().timelineOpen = 1;
  setTimelineOpen_ = true;
  WORD tracks = 0;
  // The walk starts behind the list head, which is no track, and counts one track per track head.
  for (const TimelineEvent* e = eventList != nullptr ? eventList->timeNext : nullptr; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackHead) ++tracks;
  }
  trackCount = tracks;
  eventList->viewStatus = static_cast<std::int16_t>(timeBase);
  // Needs the track count just found and the values that loading stored in the document.
  UpdateLayoutValues();
  scrollRange = CalcHScrollRange();
  SetPathName(path);
  SetUntitledProject();
  return TRUE;
}

BOOL CTestDoc::OnOpenDocument(const char* path) {
  // A null path becomes an empty one and ends at the missing extension below.
  const std::string file = path != nullptr ? path : "";
  const std::string ext = PathExtension(file);
  if (ext.empty()) {
    Show(kNoExtensionString);
    return FALSE;
  }
  if (!IsGalleryExtension(ext) && !IsTimelineExtension(ext)) {
    Show(kWrongExtensionString);
    return FALSE;
  }
  // All refusals come before DeleteContents, so a rejected open leaves the present contents alone.
  if (IsTimelineDocument() && App().timelineOpen) {
    Show(kOneTimelineString, MB_ICONSTOP);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(FALSE);
  // Cleared only after DeleteContents, which still needs the old value to choose between writing
  // the index and deleting a temporary file.
  noFileYet = 0;
  // A document of neither template has nothing to load and counts as opened.
  const BOOL opened = IsGalleryDocument() ? OpenGallery(file) : IsTimelineDocument() ? OpenTimeline(file) : TRUE;
  // A timeline whose load removed clips stays modified; anything else opens unmodified.
  if (opened && !IsTimelineDocument()) SetModifiedFlag(FALSE);
  return opened;
}

BOOL CTestDoc::SaveGalleryTo(std::string path, bool ask) {
  // OnFileSaveAs passes ask as false because it has already shown the dialog.
  if (ask && noFileYet) {
    CDocSaveFileDlg dialog("*.gy | *.gy ||", "*.gy", "*.gy");
    if (dialog.DoModal() != IDOK) return FALSE;
    path = dialog.GetPathName();
  }
  if (!WithExtension(&path, ".gy")) {
    Show(kCannotSaveExtensionString);
    return FALSE;
  }
  const GalleryFileHooks& gallery = GalleryFiles();
  // Both paths are resolved first, so that two spellings of one file are not taken for different
  // files.
  const bool ownFile = ResolvePath(path) == ResolvePath(galleryPath);
  if (!ownFile && gallery.isOpenGalleryFile != nullptr && gallery.isOpenGalleryFile(ResolvePath(path))) {
    // Another open gallery keeps that file open and writes it: it is not ours to replace.
    Show(kSaveFailedString);
    return FALSE;
  }
  SetStatusText("Saving \"" + path + "\"");
  if (ownFile) {
    // Its own file: the records are there already; the index is brought up to date.
    if (galleryFile != nullptr && gallery.writeGalleryIndex != nullptr &&
        !gallery.writeGalleryIndex(this, galleryFile)) {
      Show(kSaveFailedString);
      return FALSE;
    }
  } else {
    // Written before the copy, so that the new file receives an up-to-date index.
    if (galleryFile != nullptr && gallery.writeGalleryIndex != nullptr) gallery.writeGalleryIndex(this, galleryFile);
    if (galleryFile != nullptr) {
      // The file is held exclusively, so it is closed before it is read as the source of the copy.
      galleryFile->Close();
      delete galleryFile;
      galleryFile = nullptr;
    }
    // The target is replaced only by a complete copy; a named gallery's own file stays.
    const std::string previous = galleryPath;
    // The target comes first and the source second.
    const bool copied = CopyFileByParts(path, previous) != 0;
    if (!copied) {
      // The document goes back to its old file, so its records stay reachable after the failed
      // save.
      galleryFile = OpenGalleryFileExclusive(previous, true);
      Show(kSaveFailedString);
      return FALSE;
    }
    // Only the temporary file of an untitled gallery is removed; after a save under another name
    // the former file remains.
    if (noFileYet) DeleteFilePath(previous);
    galleryPath = path;
    if (galleryRoot != nullptr) {
      if (galleryRoot->fileInfo == nullptr) galleryRoot->fileInfo = new ClipFileInfo;
      FillClipFileInfo(galleryRoot->fileInfo, path);
      // The root no longer names a temporary file, so none is left for DeleteContents to delete.
      galleryRoot->galleryPath.clear();
    }
    galleryFile = OpenGalleryFileExclusive(path, true);
    galleryWritable = galleryFile != nullptr ? 1 : 0;
  }
  // Reached only on success: every early return above leaves an untitled gallery untitled.
  noFileYet = 0;
  SetModifiedFlag(FALSE);
  SetPathName(path);
  return TRUE;
}

BOOL CTestDoc::SaveTimelineTo(std::string path, bool ask) {
  if (ask && noFileYet) {
    CDocSaveFileDlg dialog("*.tle | *.tle ||", "tle", "*.tle");
    if (dialog.DoModal() != IDOK) return FALSE;
    path = dialog.GetPathName();
  }
  if (!WithExtension(&path, ".tle")) {
    Show(kCannotSaveExtensionString);
    return FALSE;
  }
  // The target is checked first, so that no writing starts when the folder is closed to writing or
  // the target is, say, a directory.
  if (!CanWriteTarget(path) || !SaveTimelineFile(path, this)) {
    Show(kSaveFailedString);
    return FALSE;
  }
  // Path, title and modified state change only after the file is written; a failed save leaves the
  // document modified under its old name.
  noFileYet = 0;
  timelinePath = path;
  SetModifiedFlag(FALSE);
  SetPathName(path);
  return TRUE;
}

BOOL CTestDoc::SaveDocumentTo(std::string path, bool ask) {
  if (IsGalleryDocument()) return SaveGalleryTo(std::move(path), ask);
  if (IsTimelineDocument()) return SaveTimelineTo(std::move(path), ask);
  // A document of neither template is left to the base class.
  return CDocument::OnSaveDocument(path.c_str());
}

// A null path is passed on as an empty string; an untitled document replaces it with the name
// chosen in the dialog.
BOOL CTestDoc::OnSaveDocument(const char* path) { return SaveDocumentTo(path != nullptr ? path : "", true); }

void CTestDoc::OnCloseDocument() {
  // Counted down before the base call, since the members it reads may be gone afterwards.
  if (IsGalleryDocument() && noFileYet && App().untitledGalleryCounter > 0) --App().untitledGalleryCounter;
  // The base may delete the document: nothing of it is used afterwards.
  CDocument::OnCloseDocument();
  // Looks at application state only; the placeholder project name goes with the last child window,
  // while a named project stays.
  if (!AnyChildWindow() && App().projectPath == kUntitledProject) SetProjectPath("");
}

// TRUE lets the close go on. Cancel stops it, and so does answering yes when the save then fails
// or its dialog is cancelled. Answering no goes on and drops the changes.
BOOL CTestDoc::SaveModified() {
  if (!IsModified()) return TRUE;
  switch (AfxMessageBox("Save changes in the \"" + GetTitle() + "\"?", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      return OnSaveDocument(GetPathName().c_str());
    default:
      return TRUE;
  }
}

void CTestDoc::OnFileSave() {
  OnSaveDocument(GetPathName().c_str());
  // The caption is refreshed whether or not the save succeeded.
  if (IsGalleryDocument() && GalleryFiles().updateGalleryCaption != nullptr) GalleryFiles().updateGalleryCaption(this);
}

void CTestDoc::OnFileSaveAs() {
  const bool gallery = IsGalleryDocument();
  // An untitled document offers its title up to the first blank: a gallery's title goes on with
  // its own title, which is no part of a file name.
  const std::string title = GetTitle();
  // A title of "Untitled.gy - Clips" offers "Untitled.gy"; a title without a blank is offered
  // whole.
  const std::string offered = GetPathName().empty() ? title.substr(0, title.find(' ')) : GetPathName();
  CDocSaveFileDlg dialog(gallery ? "*.gy | *.gy ||" : "*.tle | *.tle ||", gallery ? "*.gy" : "tle", offered);
  if (dialog.DoModal() != IDOK) return;
  // ask is false because the name was just chosen; otherwise an untitled document would ask for it
  // twice.
  SaveDocumentTo(dialog.GetPathName(), false);
  if (gallery && GalleryFiles().updateGalleryCaption != nullptr) GalleryFiles().updateGalleryCaption(this);
}
