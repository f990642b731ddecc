#include "app/projects.h"

#include <unistd.h>

#include <algorithm>

#include "app/main_frame.h"
#include "gallery/gallery_frame.h"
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
    docTemplate->RemoveDocument(doc);
    delete doc;
    return nullptr;
  }
  doc->SetPathName(record.path, FALSE);
  auto* child = dynamic_cast<CMDIChildWnd*>(docTemplate->CreateNewFrame(doc, nullptr));
  if (child == nullptr) {
    docTemplate->RemoveDocument(doc);
    delete doc;
    return nullptr;
  }
  WINDOWPLACEMENT placement = FromRecord(record.placement);
  const UINT show = placement.showCmd;
  placement.showCmd = SW_SHOWNORMAL;
  child->SetWindowPlacement(&placement);
  docTemplate->InitialUpdateFrame(child, doc, TRUE);
  if (!caption.empty()) child->SetWindowText(caption);
  if (show != SW_SHOWNORMAL) child->ShowWindow(static_cast<int>(show));
  (void)frame;
  return child;
}

}  // namespace

RememberedProject& Remembered() {
  static RememberedProject remembered;
  return remembered;
}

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
  return galleries >= kMaxGalleries ? 1 : 0;
}

int IsProjectModified(CMainFrame* frame) {
  std::vector<ProjectDocument> documents;
  for (const DocumentWindow& w : DocumentWindows(frame)) {
    if (w.doc == nullptr) continue;
    documents.push_back({w.doc->noFileYet ? std::string() : w.doc->GetPathName(), w.doc->IsModified() != FALSE});
  }
  return IsProjectModified(documents, App().projectPath, Remembered().paths, Remembered().count);
}

int LoadProjectFile(CMainFrame* frame, const std::string& path) {
  std::vector<ProjectRecord> records;
  if (ReadProjectFile(path, &records) == 0) return 0;
  Status("Loading project...");
  RememberedProject remembered;
  int galleries = 0;
  for (const ProjectRecord& record : records) {
    remembered.paths.push_back(record.path);
    ++remembered.count;
    if (record.type != kProjectGallery && record.type != kProjectTimeline) continue;
    if (::access(ResolvePath(record.path).c_str(), R_OK) != 0) {
      AfxMessageBox("\"" + record.path + "\" does NOT exist, Skip it", MB_OK);
      if (record.type == kProjectTimeline && !HasTimelineWindow(frame)) App().timelineOpen = 0;
      continue;
    }
    if (record.type == kProjectGallery) {
      CMDIChildWnd* child = OpenRecord(frame, App().galleryTemplate, record, "     " + PathFileName(record.path) + "     ");
      if (child == nullptr) continue;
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
  App().untitledGalleryCounter = static_cast<WORD>(galleries);
  Status("");
  SetProjectPath(frame, path);
  return 1;
}

int SaveProjectFile(CMainFrame* frame, bool saveAs) {
  std::string path = App().projectPath;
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
  Remembered().paths.clear();
  for (const ProjectRecord& r : records) Remembered().paths.push_back(r.path);
  Remembered().count = static_cast<int>(records.size());
  SetProjectPath(frame, path);
  NoteRecentProject(frame->Recent(), path);
  return 1;
}

int CloseProjectWindows(CMainFrame* frame) {
  for (;;) {
    CMDIChildWnd* active = frame->MDIGetActive();
    if (active == nullptr) break;
    active->SendMessage(WM_CLOSE, 0, 0);
    if (frame->MDIGetActive() == active) break;  // it refused to close
  }
  if (frame->MDIGetActive() != nullptr) {
    if (!HasTimelineWindow(frame)) App().timelineOpen = 0;
    return 0;
  }
  App().timelineOpen = 0;
  SetProjectPath(frame, "");
  return 1;
}
