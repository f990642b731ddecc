/*
 * Carries out the project commands on the main frame: opening and closing gallery and timeline
 * windows, asking about unsaved work, and loading and saving project files. Commands that replace
 * the project first go through PromptSaveProject and then CloseProjectWindows, and stop when
 * either returns 0. Loading and saving both refresh the remembered paths, which the modified test
 * later compares with the open windows. App().projectPath is empty while no project is open, and
 * App().timelineOpen enforces one timeline at a time, so it has to be brought back in step
 * whenever a timeline window closes or refuses to.
 */
#include "app/projects.h"

#include <unistd.h>

#include <algorithm>

#include "app/main_frame.h"
#include "gallery/confirm_all_dlg.h"
#include "gallery/gallery_file_dlg.h"
#include "gallery/gallery_caption.h"
#include "gallery/gallery_document.h"
#include "gallery/gallery_frame.h"
#include "platform/framework/application.h"
#include "platform/framework/cursors.h"
#include "model/app_state.h"
#include "model/test_doc.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/mdi.h"
#include "platform/framework/messages.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"

namespace {

constexpr UINT kWrongSaveExtensionString = 61427;
constexpr int kMaxGalleries = 10;

// Each value is narrowed to the 16 bits the file stores, and length keeps its default of 22.
ProjectPlacement ToRecord(const WINDOWPLACEMENT& p) {
  ProjectPlacement r;
  r.flags = static_cast<std::int16_t>(p.flags);
  r.showCommand = static_cast<std::int16_t>(p.showCmd);
  r.minX = static_cast<std::int16_t>(p.ptMinPosition.x);
  r.minY = static_cast<std::int16_t>(p.ptMinPosition.y);
  r.maxX = static_cast<std::int16_t>(p.ptMaxPosition.x);
  r.maxY = static_cast<std::int16_t>(p.ptMaxPosition.y);
  r.left = static_cast<std::int16_t>(p.rcNormalPosition.left);
  r.top = static_cast<std::int16_t>(p.rcNormalPosition.top);
  r.right = static_cast<std::int16_t>(p.rcNormalPosition.right);
  r.bottom = static_cast<std::int16_t>(p.rcNormalPosition.bottom);
  return r;
}

WINDOWPLACEMENT FromRecord(const ProjectPlacement& r) {
  WINDOWPLACEMENT p;
  // Goes through the unsigned type to avoid sign extension: a stored -1 becomes 65535, not
  // 0xFFFFFFFF.
  p.flags = static_cast<UINT>(static_cast<std::uint16_t>(r.flags));
  p.showCmd = static_cast<UINT>(static_cast<std::uint16_t>(r.showCommand));
  p.ptMinPosition = POINT{r.minX, r.minY};
  p.ptMaxPosition = POINT{r.maxX, r.maxY};
  p.rcNormalPosition = RECT{r.left, r.top, r.right, r.bottom};
  return p;
}

void Status(const std::string& text) {
  if (App().hooks.setStatusText != nullptr) App().hooks.setStatusText(text);
}

void SetProjectPath(CMainFrame* frame, const std::string& path) {
  App().projectPath = path;
  frame->UpdateMainTitle();
}

bool HasTimelineWindow(CMainFrame* frame) {
  const auto windows = DocumentWindows(frame);
  return std::any_of(windows.begin(), windows.end(),
                     [](const DocumentWindow& w) { return w.doc != nullptr && w.doc->IsTimelineDocument(); });
}

// One document of a project record in a window of its template: its frame, or nullptr.
CMDIChildWnd* OpenRecord(CMainFrame* frame, CDocTemplate* docTemplate, const ProjectRecord& record,
                         const std::string& caption) {
  if (docTemplate == nullptr) return nullptr;
  CDocument* doc = docTemplate->CreateNewDocument();
  if (doc == nullptr) return nullptr;
  if (!doc->OnOpenDocument(record.path.c_str())) {
    // Taken off the template's list before the delete, so the template is not left pointing at a
    // freed document.
    docTemplate->RemoveDocument(doc);
    delete doc;
    return nullptr;
  }
  // FALSE keeps the path out of the recent-file list, as in MFC.
  doc->SetPathName(record.path, FALSE);
  auto* child = dynamic_cast<CMDIChildWnd*>(docTemplate->CreateNewFrame(doc, nullptr));
  if (child == nullptr) {
    docTemplate->RemoveDocument(doc);
    delete doc;
    return nullptr;
  }
  WINDOWPLACEMENT placement = FromRecord(record.placement);
  const UINT show = placement.showCmd;
  // The window is first placed as a normal one so that it gets its normal rectangle. The recorded
  // state is applied after the initial update: a record with SW_SHOWMAXIMIZED opens at its normal
  // size and is then maximized.
  placement.showCmd = SW_SHOWNORMAL;
  child->SetWindowPlacement(&placement);
  docTemplate->InitialUpdateFrame(child, doc, TRUE);
  if (!caption.empty()) child->SetWindowText(caption);
  if (show != SW_SHOWNORMAL) child->ShowWindow(static_cast<int>(show));
  (void)frame;
  return child;
}

}  // namespace

// Holds the documents of the project as last loaded or saved. LoadProjectFile and SaveProjectFile
// write it and IsProjectModified reads it.
RememberedProject& Remembered() {
  static RememberedProject remembered;
  return remembered;
}

// Gives one entry for each child frame, so a document with two windows appears twice. doc is null
// for a window whose document is not a CTestDoc.
std::vector<DocumentWindow> DocumentWindows(CMainFrame* frame) {
  std::vector<DocumentWindow> out;
  if (frame == nullptr) return out;
  for (CMDIChildWnd* child : frame->ChildrenInZOrder()) {
    out.push_back({child, dynamic_cast<CTestDoc*>(child->GetActiveDocument())});
  }
  return out;
}

int TooManyGalleries(CMainFrame* frame) {
  int galleries = 0;
  for (const DocumentWindow& w : DocumentWindows(frame)) {
    if (w.doc != nullptr && w.doc->IsGalleryDocument()) ++galleries;
  }
  // True from the tenth open gallery on, so callers must ask before they open another one.
  return galleries >= kMaxGalleries ? 1 : 0;
}

int IsProjectModified(CMainFrame* frame) {
  std::vector<ProjectDocument> documents;
  for (const DocumentWindow& w : DocumentWindows(frame)) {
    if (w.doc == nullptr) continue;
    // A document without a file is passed with an empty path, which the rule treats as untitled,
    // even if GetPathName would return something.
    documents.push_back({w.doc->noFileYet ? std::string() : w.doc->GetPathName(), w.doc->IsModified() != FALSE});
  }
  return IsProjectModified(documents, App().projectPath, Remembered().paths, Remembered().count);
}

// An unreadable file returns 0 before any window, path or remembered state has changed. After
// that, single records may fail and the load still returns 1.
int LoadProjectFile(CMainFrame* frame, const std::string& path) {
  std::vector<ProjectRecord> records;
  if (ReadProjectFile(path, &records) == 0) return 0;
  Status("Loading project...");
  RememberedProject remembered;
  int galleries = 0;
  for (const ProjectRecord& record : records) {
    // Remembered before it is known whether the record opens. With three records and one missing
    // file, two windows stand against a count of 3, so IsProjectModified returns 1.
    remembered.paths.push_back(record.path);
    ++remembered.count;
    // A record of another kind is remembered but opens nothing.
    if (record.type != kProjectGallery && record.type != kProjectTimeline) continue;
    if (::access(ResolvePath(record.path).c_str(), R_OK) != 0) {
      AfxMessageBox("\"" + record.path + "\" does NOT exist, Skip it", MB_OK);
      if (record.type == kProjectTimeline && !HasTimelineWindow(frame)) App().timelineOpen = 0;
      continue;
    }
    if (record.type == kProjectGallery) {
      CMDIChildWnd* child = OpenRecord(frame, App().galleryTemplate, record, "");
      if (child == nullptr) continue;
      if (auto* doc = dynamic_cast<CTestDoc*>(child->GetActiveDocument())) {
        // Must come before GetTitle, since the frame's caption is built from the title this call
        // updates.
        UpdateDocumentGalleryCaption(doc);
        child->SetWindowText(GalleryCaption(doc->GetTitle()));
      }
      // Set again for each gallery, so the last one opened ends up as the current view.
      App().currentGalleryView = dynamic_cast<CGalleryView*>(child->GetActiveView());
      ++galleries;
    } else {
      if (App().timelineOpen) continue;  // one timeline a project
      CMDIChildWnd* child = OpenRecord(frame, App().timelineTemplate, record, "");
      if (child == nullptr) continue;
      App().timelineOpen = 1;
    }
  }
  Remembered() = std::move(remembered);
  // The counter restarts from the number of galleries that really opened, without those skipped.
  App().untitledGalleryCounter = static_cast<WORD>(galleries);
  Status("");
  SetProjectPath(frame, path);
  return 1;
}

// Returns 0 on Cancel, a wrong extension or a failed write. The project path, the remembered
// documents and the recent list change only after the file has been written.
int SaveProjectFile(CMainFrame* frame, bool saveAs) {
  std::string path = App().projectPath;
  // A project without a real name needs the dialog even for a plain save.
  if (saveAs || path.empty() || path == kUntitledProject) {
    CFileDialog dialog(FALSE, "pj", "*.pj", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.pj | *.pj ||");
    dialog.m_title = "Save as Project File";
    if (dialog.DoModal() != IDOK) return 0;
    path = dialog.GetPathName();
    // The chosen path becomes the project's only once it is saved.
    if (!HasProjectExtension(path)) {
      AfxMessageBox(LoadStringText(kWrongSaveExtensionString), MB_OK);
      return 0;
    }
  }
  Status("Saving current project...");
  std::vector<ProjectRecord> records;
  for (const DocumentWindow& w : DocumentWindows(frame)) {
    if (w.doc == nullptr || (!w.doc->IsGalleryDocument() && !w.doc->IsTimelineDocument())) continue;
    // A document without a file has no path to record and is left out, which is why
    // PromptSaveProject offers to save the documents first.
    if (w.doc->noFileYet || w.doc->GetPathName().empty()) continue;
    WINDOWPLACEMENT placement;
    w.frame->GetWindowPlacement(&placement);
    ProjectRecord record;
    record.path = w.doc->GetPathName();
    record.placement = ToRecord(placement);
    record.type = w.doc->IsTimelineDocument() ? kProjectTimeline : kProjectGallery;
    records.push_back(std::move(record));
  }
  const int written = WriteProjectFile(path, records);
  Status("");
  if (!written) return 0;
  // Now matches exactly what was written, so the next comparison starts from this save.
  Remembered().paths.clear();
  for (const ProjectRecord& r : records) Remembered().paths.push_back(r.path);
  Remembered().count = static_cast<int>(records.size());
  SetProjectPath(frame, path);
  NoteRecentProject(frame->Recent(), path);
  return 1;
}

// Closes the active window again and again until none is left or one stays. Returns 1 only when
// all are gone, and only then is the project path cleared.
int CloseProjectWindows(CMainFrame* frame) {
  for (;;) {
    CMDIChildWnd* active = frame->MDIGetActive();
    if (active == nullptr) break;
    active->SendMessage(WM_CLOSE, 0, 0);
    // Compares with the window just asked: if it is still the active one, the loop would otherwise
    // ask it forever.
    if (frame->MDIGetActive() == active) break;  // it refused to close
  }
  if (frame->MDIGetActive() != nullptr) {
    // Some windows may have closed before one refused, so the timeline flag is worked out again
    // from those that remain.
    if (!HasTimelineWindow(frame)) App().timelineOpen = 0;
    return 0;
  }
  App().timelineOpen = 0;
  // The empty path means that no project is open; it also disables the save and close commands.
  SetProjectPath(frame, "");
  return 1;
}

namespace {

constexpr UINT kFileCannotBeRead = 61425;

// Names each document once however many windows show it, so that nobody is asked twice about the
// same one.
std::vector<CTestDoc*> Documents(CMainFrame* frame) {
  std::vector<CTestDoc*> docs;
  for (const DocumentWindow& w : DocumentWindows(frame)) {
    if (w.doc != nullptr && std::find(docs.begin(), docs.end(), w.doc) == docs.end()) docs.push_back(w.doc);
  }
  return docs;
}

// A document without a file needs saving even when unmodified, because a project record can only
// hold a path.
bool NeedsSaving(const CTestDoc* doc) { return doc->IsModified() || doc->noFileYet != 0 || doc->GetPathName().empty(); }

// Closes the open timeline window; false when it stays.
bool CloseTimelineWindow(CMainFrame* frame) {
  // DocumentWindows returns its own list, so windows that close during the loop do not disturb the
  // iteration.
  for (const DocumentWindow& w : DocumentWindows(frame)) {
    if (w.doc != nullptr && w.doc->IsTimelineDocument()) w.frame->SendMessage(WM_CLOSE, 0, 0);
  }
  // A window may refuse to close, so the result comes from looking at the windows again and not
  // from having sent the message.
  if (!HasTimelineWindow(frame)) {
    App().timelineOpen = 0;
    return true;
  }
  return false;
}

// The gallery's title by its file (or its untitled number) and its frame's caption.
void Caption(CDocument* doc) {
  auto* gallery = dynamic_cast<CTestDoc*>(doc);
  if (gallery == nullptr) return;
  UpdateDocumentGalleryCaption(gallery);
  if (CFrameWnd* f = FrameOfDocument(doc)) f->SetWindowText(GalleryCaption(gallery->GetTitle()));
}

void UntitledProject(CMainFrame* frame) {
  // A project that already has a path keeps it; only the first document opened without a project
  // starts an untitled one.
  if (App().projectPath.empty()) SetProjectPath(frame, kUntitledProject);
}

// The file the user opens with the dialog; false on Cancel or (with "Wrong File Type") for
// another extension.
bool ChooseFileOfType(CFileDialog& dialog, const char* title, const char* extension, std::string* path) {
  dialog.m_title = title;
  if (dialog.DoModal() != IDOK) return false;
  *path = dialog.GetPathName();
  if (!HasExtension(*path, extension)) {
    AfxMessageBox("Wrong File Type", MB_OK);
    return false;
  }
  return true;
}

CDocument* NewGallery(CMainFrame* frame) {
  CWaitCursor wait;
  // A null file name makes the template create a new, untitled document, as in MFC.
  CDocument* doc = App().galleryTemplate != nullptr ? App().galleryTemplate->OpenDocumentFile(nullptr) : nullptr;
  if (doc == nullptr) return nullptr;
  Caption(doc);
  if (CFrameWnd* f = FrameOfDocument(doc)) App().currentGalleryView = dynamic_cast<CGalleryView*>(f->GetActiveView());
  UntitledProject(frame);
  return doc;
}

CDocument* NewTimeline(CMainFrame* frame) {
  // The old timeline has to go first. If it stays open, no new one is made and the result is
  // nullptr.
  if (App().timelineOpen && !CloseTimelineWindow(frame)) return nullptr;
  CDocument* doc = App().timelineTemplate != nullptr ? App().timelineTemplate->OpenDocumentFile(nullptr) : nullptr;
  if (doc != nullptr) UntitledProject(frame);
  return doc;
}

// The document saves itself to its path; an untitled one asks for its name itself, once.
BOOL SaveToItsPath(CTestDoc* doc) { return doc->OnSaveDocument(doc->GetPathName().c_str()); }

}  // namespace

// Undoes the flag changes of an abandoned save. handled is 1 for documents already saved or
// answered with No in this round, and marking them modified makes a later command ask about them
// again.
void RestoreModifiedFlags(CMainFrame* frame) {
  for (CTestDoc* doc : Documents(frame)) {
    if (doc->handled == 1) doc->SetModifiedFlag(TRUE);
  }
}

int SaveAllDocuments(CMainFrame* frame, bool saveAs) {
  for (CTestDoc* doc : Documents(frame)) {
    if (!NeedsSaving(doc)) continue;
    // Stops at the first document that is not saved. Those before it keep handled at 1, so the
    // caller can restore their flags.
    if (!SaveToItsPath(doc)) return 0;
    doc->handled = 1;
  }
  return SaveProjectFile(frame, saveAs);
}

// Mode 0 asks first whether to save at all, 1 saves, and 2 saves under a new name. The result is 0
// when cancelled or failed, 1 when saved or unchanged, and 2 when the user declined. Callers go on
// for anything but 0, so declining lets them continue.
int PromptSaveProject(CMainFrame* frame, int mode) {
  if (mode == 0) {
    if (!IsProjectModified(frame)) return 1;
    const std::string name = App().projectPath.empty() ? std::string(kUntitledProject) : App().projectPath;
    const int answer = AfxMessageBox("\"" + name + "\" has been changed, save it?", MB_YESNOCANCEL);
    if (answer == IDCANCEL) return 0;
    if (answer == IDNO) return 2;
  }
  const std::vector<CTestDoc*> docs = Documents(frame);
  // All marks are cleared before the first question; a leftover 1 from an earlier round would make
  // RestoreModifiedFlags mark a document this round never touched.
  for (CTestDoc* doc : docs) doc->handled = 0;
  for (CTestDoc* doc : docs) {
    if (!NeedsSaving(doc)) continue;
    CConfirmAllDlg question(frame);
    question.mode = CConfirmAllDlg::kSaveQuestion;
    question.name = doc->GetTitle();
    question.DoModal();
    switch (question.result) {
      case CConfirmAllDlg::kYes:
        if (!SaveToItsPath(doc)) {
          RestoreModifiedFlags(frame);
          return 0;
        }
        doc->handled = 1;
        break;
      case CConfirmAllDlg::kNo:
        doc->handled = 1;
        // With the flag cleared, a titled document no longer counts as needing to be saved.
        // RestoreModifiedFlags brings the flag back if a later step is cancelled.
        doc->SetModifiedFlag(FALSE);
        break;
      // Saves the remaining documents and the project in one go, so the function returns here
      // without the final save below.
      case CConfirmAllDlg::kYesToAll: {
        const int saved = SaveAllDocuments(frame, mode == 2);
        if (!saved) RestoreModifiedFlags(frame);
        return saved;
      }
      // Cancel and results not named above end the whole command, not just this question.
      default:
        RestoreModifiedFlags(frame);
        return 0;
    }
  }
  // Reached when each document has been saved, declined or needed nothing. The project file itself
  // can still fail or be cancelled, and then the flags come back too.
  const int saved = SaveProjectFile(frame, mode == 2);
  if (!saved) RestoreModifiedFlags(frame);
  return saved;
}

void OnNewGallery(CMainFrame* frame) {
  // Checked before the dialog opens, so the user does not choose a file that would then be
  // refused.
  if (TooManyGalleries(frame)) {
    AfxMessageBox(LoadStringText(kTooManyGalleriesStringId), MB_OK);
    return;
  }
  NewGallery(frame);
}

void OnNewTimeline(CMainFrame* frame) { NewTimeline(frame); }

void OnOpenGallery(CMainFrame* frame) {
  if (TooManyGalleries(frame)) {
    AfxMessageBox(LoadStringText(kTooManyGalleriesStringId), MB_OK);
    return;
  }
  CGalleryFileDlg dialog(TRUE, frame);
  std::string path;
  if (!ChooseFileOfType(dialog, "Open Gallery File", ".gy", &path)) return;
  CWaitCursor wait;
  CDocument* doc = App().galleryTemplate != nullptr ? App().galleryTemplate->OpenDocumentFile(path.c_str()) : nullptr;
  if (doc == nullptr) return;
  Caption(doc);
  if (CFrameWnd* f = FrameOfDocument(doc)) App().currentGalleryView = dynamic_cast<CGalleryView*>(f->GetActiveView());
  UntitledProject(frame);
}

void OnOpenTimeline(CMainFrame* frame) {
  CFileDialog dialog(TRUE, "tle", "*.tle", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.tle | *.tle ||", frame);
  std::string path;
  if (!ChooseFileOfType(dialog, "Open Timeline File", ".tle", &path)) return;
  // The old timeline closes only after a valid file has been chosen, so Cancel or a wrong type
  // leaves it open.
  if (App().timelineOpen && !CloseTimelineWindow(frame)) return;
  CWaitCursor wait;
  if (App().timelineTemplate != nullptr && App().timelineTemplate->OpenDocumentFile(path.c_str()) != nullptr) {
    UntitledProject(frame);
  }
}

// Starts with one empty gallery and one empty timeline, tiled. Cancelling the question leaves
// everything as it is.
void OnNewProject(CMainFrame* frame) {
  if (PromptSaveProject(frame, 0) == 0) return;
  // Windows that refused to close stay, and so does the project.
  if (!CloseProjectWindows(frame)) return;
  CWaitCursor wait;
  CDocument* gallery = NewGallery(frame);
  NewTimeline(frame);
  frame->MDITile(MDITILE_HORIZONTAL);
  // Set without a condition, so the project has its name even if neither window could be created.
  SetProjectPath(frame, kUntitledProject);
  if (gallery != nullptr) {
    // The timeline was created after the gallery, so the gallery is made active again at the end.
    if (CFrameWnd* f = FrameOfDocument(gallery)) frame->MDIActivate(f);
  }
}

void OnLoadProject(CMainFrame* frame) {
  // The old project closes before the file dialog opens, so Cancel there leaves no project open.
  if (PromptSaveProject(frame, 0) == 0 || CloseProjectWindows(frame) == 0) return;
  CFileDialog dialog(TRUE, "pj", "*.pj", OFN_HIDEREADONLY, "*.pj | *.pj | *.PJ | *.PJ ||", frame);
  dialog.m_title = "Open Project File";
  if (dialog.DoModal() != IDOK) return;
  CWaitCursor wait;
  const std::string path = dialog.GetPathName();
  if (!LoadProjectFile(frame, path)) {
    AfxMessageBox(LoadStringText(kFileCannotBeRead), MB_OK);
    return;
  }
  // Noted only after a successful load, so a file that cannot be read does not enter the recent
  // list.
  NoteRecentProject(frame->Recent(), path);
}

void OnCloseProject(CMainFrame* frame) {
  // Both saved (1) and declined (2) let the windows close; only 0 keeps the project open.
  if (PromptSaveProject(frame, 0) != 0) CloseProjectWindows(frame);
}

void OnOpenRecentProject(CMainFrame* frame, int k) {
  if (k < 1 || k > 4) return;
  // A copy, since the list is reordered before the path is used for loading.
  const std::string path = frame->Recent()[static_cast<std::size_t>(k - 1)];
  // A project that cannot be read changes nothing.
  std::vector<ProjectRecord> records;
  if (path.empty() || !ReadProjectFile(path, &records)) {
    AfxMessageBox(LoadStringText(kFileCannotBeRead), MB_OK);
    return;
  }
  // Unlike OnLoadProject, the file was already test-read, so the old project is given up only for
  // one that could be decoded.
  if (PromptSaveProject(frame, 0) == 0 || CloseProjectWindows(frame) == 0) return;
  MoveRecentProjectToTop(frame->Recent(), k);
  CWaitCursor wait;
  LoadProjectFile(frame, path);
}

// The handlers keep the frame pointer and are registered on that same frame. The question hook at
// the end looks the main window up at each call instead.
void InstallProjectCommands(CMainFrame* frame) {
  frame->MapCommand(ID_NEW_PROJECT, [frame] { OnNewProject(frame); });
  frame->MapCommand(ID_LOAD_PROJECT, [frame] { OnLoadProject(frame); });
  frame->MapCommand(ID_SAVE_PROJECT, [frame] { PromptSaveProject(frame, 1); });
  frame->MapCommand(ID_SAVE_PROJECT_AS, [frame] { PromptSaveProject(frame, 2); });
  frame->MapCommand(ID_CLOSE_PROJECT, [frame] { OnCloseProject(frame); });
  // The id gives the place in the list: kFirstRecentProjectId + 2 becomes k = 3.
  frame->MapCommandRange(kFirstRecentProjectId, kFirstRecentProjectId + 3,
                         [frame](UINT id) { OnOpenRecentProject(frame, static_cast<int>(id - kFirstRecentProjectId) + 1); });
  frame->MapCommand(ID_NEW_GALLERY, [frame] { OnNewGallery(frame); });
  frame->MapCommand(ID_NEW_TIMELINE, [frame] { OnNewTimeline(frame); });
  frame->MapCommand(ID_OPEN_GALLERY, [frame] { OnOpenGallery(frame); });
  frame->MapCommand(ID_OPEN_TIMELINE, [frame] { OnOpenTimeline(frame); });
  for (UINT id : {ID_SAVE_PROJECT, ID_SAVE_PROJECT_AS, ID_CLOSE_PROJECT}) {
    // The project path is tested at each update, so the three commands turn on as soon as a
    // project is named and off when it closes.
    frame->MapUpdateCommandUI(id, [](CCmdUI* ui) { ui->Enable(!App().projectPath.empty()); });
  }
  ProjectQuestion() = [](int mode) {
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    // Without a main frame there is nothing to ask about, and 1 tells the caller to go on.
    return main != nullptr ? PromptSaveProject(main, mode) : 1;
  };
}
