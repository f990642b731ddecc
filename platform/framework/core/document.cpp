/*
 * Takes a document through new, open, save and close. It reaches its views and frames through one
 * table of hooks shared by all documents, testing each hook for null before the call. Save and
 * Save As meet in DoSave; Close asks through SaveModified and then runs OnCloseDocument, which may
 * delete the object.
 */
#include "platform/framework/core/document.h"

#include <algorithm>

#include "platform/win/message_box.h"
#include "platform/win/paths.h"

namespace {

DocumentHooks g_hooks;

}  // namespace

CDocument::CDocument() {
  // The lambdas call virtual functions, so a derived document's overrides run without mapping the
  // ids again.
  MapCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
  MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
  MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

void SetDocumentHooks(const DocumentHooks& hooks) { g_hooks = hooks; }

const DocumentHooks& GetDocumentHooks() { return g_hooks; }

void CDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  if (g_hooks.titleChanged != nullptr) g_hooks.titleChanged(this);
}

void CDocument::SetPathName(const std::string& path, BOOL addToMru) {
  m_strPathName = path;
  SetTitle(PathFileName(path));
  if (addToMru && g_hooks.addToRecentFiles != nullptr) g_hooks.addToRecentFiles(path);
}

void CDocument::AddView(CView* view) {
  // Null and repeated views are ignored, so a view gets each hint once.
  if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CDocument::RemoveView(CView* view) { m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end()); }

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  if (g_hooks.updateView == nullptr) return;
  // A view may leave while it updates: walk a copy.
  const std::vector<CView*> views = m_views;
  for (CView* v : views) {
    if (v != sender) g_hooks.updateView(v, sender, hint, hintObject);
  }
}

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  // Without a path the next Save asks for a name. The title stays as it was.
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* /*path*/) {
  DeleteContents();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(const char* /*path*/) {
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // The frames close and the template lets the document go, but its contents are deleted
  // while it still knows its template: what a document holds follows from its kind.
  CDocTemplate* const docTemplate = m_pDocTemplate;
  if (g_hooks.closeFrames != nullptr) g_hooks.closeFrames(this);
  m_views.clear();
  // The hook may have changed the template pointer; what it left is put back once the contents are
  // gone.
  CDocTemplate* const afterClose = m_pDocTemplate;
  m_pDocTemplate = docTemplate;
  DeleteContents();
  m_pDocTemplate = afterClose;
  // No member may be touched after this, here or in a caller such as OnFileClose.
  if (m_bAutoDelete) delete this;
}

BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  switch (AfxMessageBox("Save changes in the \"" + m_strTitle + "\"?", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      // A failed or cancelled save gives FALSE, which keeps the document open.
      return DoFileSave();
    default:
      return TRUE;
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
  if (g_hooks.shownInOtherFrame != nullptr && g_hooks.shownInOtherFrame(this, frame)) return TRUE;
  return SaveModified();
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }

BOOL CDocument::DoFileSave() { return DoSave(m_strPathName.empty() ? nullptr : m_strPathName.c_str()); }

BOOL CDocument::DoSave(const char* path, BOOL replace) {
  // The copy matters: DoFileSave passes a pointer into m_strPathName, which SetPathName assigns
  // below.
  std::string target = path == nullptr ? "" : path;
  if (target.empty()) {
    target = m_strPathName.empty() ? m_strTitle : m_strPathName;
    if (g_hooks.promptSaveName == nullptr || !g_hooks.promptSaveName(this, target)) return FALSE;
  }
  // The path and title change only after a successful save, so a failure leaves the old ones.
  if (!OnSaveDocument(target.c_str())) return FALSE;
  if (replace) SetPathName(target);
  return TRUE;
}
