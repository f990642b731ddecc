/*
 * Creates, finds, saves and closes documents through templates, and carries the application's New
 * and Open commands down to them. A command picks a template, which makes the document, then its
 * frame, then loads or initialises the content, and shows the frame only when all of that worked.
 * The list docs_ is the shared state: it decides whether a path is already open and which
 * documents are asked to save or close. The hooks installed at the end let a document reach its
 * views, frames and file dialog through callbacks.
 */
#include "platform/framework/doc_template.h"

#include <algorithm>
#include <cctype>

#include "platform/framework/application.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/file_dialog.h"
#include "platform/win/string_table.h"

namespace {

// Splits at each newline and keeps empty lines, because callers address a line by its position:
// "a\n\nb" gives "a", "" and "b". Text without a newline, even empty text, gives one line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    const auto nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char holds for bytes above 127 where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Returns the extension with its dot. A dot before the last slash belongs to a folder, so
// "/a.b/file" has no extension, while "/a.b/file.txt" gives ".txt".
std::string extensionOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

// The filterExt of a template as ".ext" (the string may hold "*.ext" or "ext").
std::string normalisedExt(const std::string& ext) {
  // "*.txt" loses its star and "txt" gains a dot, so both end as ".txt". A lone "*" or an empty
  // string ends empty, which callers take as no extension.
  std::string e = ext;
  if (!e.empty() && e[0] == '*') e.erase(0, 1);
  if (!e.empty() && e[0] != '.') e.insert(0, ".");
  return e;
}

// The frames showing the document's views, each once, in the views' order.
std::vector<CFrameWnd*> framesOf(CDocument* doc) {
  std::vector<CFrameWnd*> frames;
  for (CView* v : doc->GetViews()) {
    CFrameWnd* f = v->GetParentFrame();
    if (f != nullptr && std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
  }
  return frames;
}

// The New dialog: the file-new names of the templates that have one.
class NewTypeDialog : public CDialog {
 public:
  NewTypeDialog(const std::vector<CDocTemplate*>& templates, CWnd* parent) : CDialog(AFX_IDD_NEWTYPEDLG, parent) {
    // names_ and templates_ grow together, so one index serves both. A template without a file-new
    // name is left out, and the index can therefore differ from the template's place in the
    // application's list.
    for (CDocTemplate* t : templates) {
      std::string name;
      if (t->GetDocString(name, CDocTemplate::fileNewName)) {
        names_.push_back(name);
        templates_.push_back(t);
      }
    }
    MapCommand(AFX_IDC_LISTBOX, LBN_DBLCLK, [this] { OnOK(); });
  }
  CDocTemplate* chosen = nullptr;

 protected:
  BOOL OnInitDialog() override {
    CListBox* list = GetListBox(AFX_IDC_LISTBOX);
    if (list != nullptr) {
      for (const std::string& n : names_) list->AddString(n);
      list->SetCurSel(0);
    }
    return TRUE;
  }
  // The selected row is used directly as an index into templates_, so the list must keep the order
  // in which the names were added. Without a selection the dialog stays open. A double click on
  // the list comes here too.
  void OnOK() override {
    CListBox* list = GetListBox(AFX_IDC_LISTBOX);
    const int sel = list != nullptr ? list->GetCurSel() : -1;
    if (sel < 0 || static_cast<std::size_t>(sel) >= templates_.size()) return;
    chosen = templates_[static_cast<std::size_t>(sel)];
    EndDialog(IDOK);
  }

 private:
  std::vector<std::string> names_;
  std::vector<CDocTemplate*> templates_;
};

// Registers the dialog's layout on first use. A template already registered under the id is kept,
// so repeated calls add nothing and an application's own layout wins.
void registerNewDialog() {
  if (FindDialogTemplate(AFX_IDD_NEWTYPEDLG) != nullptr) return;
  DialogTemplate t;
  t.id = AFX_IDD_NEWTYPEDLG;
  t.caption = "New";
  t.x = 9;
  t.y = 26;
  t.cx = 148;
  t.cy = 70;
  t.controls = {
      {-1, ControlKind::Text, "&New:", 6, 5, 123, 8, 0},
      {AFX_IDC_LISTBOX, ControlKind::ListBox, "", 6, 15, 92, 48, 0},
      {IDOK, ControlKind::DefPushButton, "OK", 105, 6, 37, 14, 0},
      {IDCANCEL, ControlKind::PushButton, "Cancel", 105, 24, 37, 14, 0},
  };
  RegisterDialogTemplate(t);
}

// A document's filter for the file dialogs: "name|*.ext" of its template.
std::string filterOf(CDocTemplate* t) {
  // With the name "Text" and the extension "txt" the result is "Text|*.txt|". The closing bar lets
  // callers append further pairs directly. A missing template, name or extension gives an empty
  // string, which adds nothing to a joined filter.
  std::string name, ext;
  if (t == nullptr || !t->GetDocString(name, CDocTemplate::filterName) || !t->GetDocString(ext, CDocTemplate::filterExt)) {
    return "";
  }
  return name + "|*" + normalisedExt(ext) + "|";
}

}  // namespace

// ---- templates ----

CDocTemplate::CDocTemplate(UINT id, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_nIDResource(id), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {
  if (FindMenuTemplate(id) != nullptr) menu_.LoadMenu(id);
  m_hAccelTable = LoadAccelerators(id);
}

CDocTemplate::~CDocTemplate() {
  // The documents are not deleted here; they only lose their pointer to this template, which would
  // otherwise dangle.
  for (CDocument* d : docs_) d->SetDocTemplate(nullptr);
}

// The index is the line number within the resource string. out is cleared first, so after FALSE it
// is empty and holds no earlier value.
BOOL CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
  const std::vector<std::string> parts = lines(LoadStringText(m_nIDResource));
  out.clear();
  if (static_cast<std::size_t>(index) < parts.size()) out = parts[static_cast<std::size_t>(index)];
  return out.empty() ? FALSE : TRUE;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (m_pDocClass == nullptr) return nullptr;
  CObject* made = m_pDocClass->CreateObject();
  // The runtime class may make an object that is not a document. The cast then gives null and the
  // object is deleted here, since nobody else holds it.
  auto* doc = dynamic_cast<CDocument*>(made);
  if (doc == nullptr) {
    delete made;
    return nullptr;
  }
  AddDocument(doc);
  return doc;
}

// The context carries the document, the view class and this template to LoadFrame, so that the
// view can be made along with the frame. On failure the document is left alone; the caller has to
// dispose of it.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  if (m_pFrameClass == nullptr) return nullptr;
  CCreateContext context;
  context.m_pCurrentDoc = doc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  context.m_pCurrentFrame = other;
  CObject* made = m_pFrameClass->CreateObject();
  auto* frame = dynamic_cast<CFrameWnd*>(made);
  if (frame == nullptr) {
    delete made;
    return nullptr;
  }
  // A frame that fails is gone (it deletes itself, see CFrameWnd::Create).
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  if (frame != nullptr) frame->InitialUpdateFrame(doc, makeVisible);
}

// Adding a document twice has no effect, so docs_ holds each one once and a single RemoveDocument
// is enough to take it out.
void CDocTemplate::AddDocument(CDocument* doc) {
  if (doc == nullptr || std::find(docs_.begin(), docs_.end(), doc) != docs_.end()) return;
  docs_.push_back(doc);
  doc->SetDocTemplate(this);
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
  auto it = std::find(docs_.begin(), docs_.end(), doc);
  if (it == docs_.end()) return;
  docs_.erase(it);
  doc->SetDocTemplate(nullptr);
}

CDocument* CDocTemplate::OpenDocumentFile(const char* path, BOOL makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (doc == nullptr) return nullptr;
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  // Undoes a half-finished opening. The frame goes first, while the document its views refer to
  // still exists; the document then leaves docs_ before it is deleted, so the list never keeps a
  // dead pointer.
  auto discard = [this, doc](CFrameWnd* f) {
    if (f != nullptr) f->DestroyWindow();
    RemoveDocument(doc);
    delete doc;
  };
  if (frame == nullptr) {
    discard(nullptr);
    return nullptr;
  }
  if (path == nullptr) {
    // The title is set before OnNewDocument, so that call can replace it. The number is used up
    // even when the call fails: the next new document after a failed "Untitled1" is "Untitled2".
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      discard(frame);
      return nullptr;
    }
  } else {
    if (!doc->OnOpenDocument(path)) {
      discard(frame);
      return nullptr;
    }
    // The path is recorded only after the file has loaded, and from then on MatchDocType can find
    // the document by it.
    doc->SetPathName(path);
  }
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

// Open documents are compared by exact path text, with case, whereas the extension ignores case:
// with the filter "*.txt" the path "/a/NOTE.TXT" compares ".txt" with ".txt" and is native.
CDocTemplate::Confidence CDocTemplate::MatchDocType(const char* path, CDocument*& match) {
  match = nullptr;
  if (path == nullptr) return noAttempt;
  for (CDocument* d : docs_) {
    if (d->GetPathName() == path) {
      match = d;
      return yesAlreadyOpen;
    }
  }
  std::string ext;
  if (GetDocString(ext, filterExt) && lower(extensionOf(path)) == lower(normalisedExt(ext))) return yesAttemptNative;
  return yesAttemptForeign;
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
  std::string name;
  if (!GetDocString(name, docName)) name = "Untitled";
  doc->SetTitle(name + std::to_string(++m_nUntitledCount));
}

BOOL CDocTemplate::SaveAllModified() {
  // Works on a copy because saving or closing may change docs_. A document that has left docs_ in
  // the meantime may be deleted, so it is looked up by address before it is used.
  const std::vector<CDocument*> docs = docs_;
  for (CDocument* d : docs) {
    if (std::find(docs_.begin(), docs_.end(), d) == docs_.end()) continue;
    if (!d->SaveModified()) return FALSE;
  }
  return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL /*endSession*/) {
  // OnCloseDocument can take documents out of docs_, which would invalidate iterators into it;
  // hence the copy and the fresh lookup, as in SaveAllModified.
  const std::vector<CDocument*> docs = docs_;
  for (CDocument* d : docs) {
    if (std::find(docs_.begin(), docs_.end(), d) != docs_.end()) d->OnCloseDocument();
  }
}

// ---- the application's document commands ----

void CWinApp::OnFileNew() {
  if (templates_.empty()) return;
  CDocTemplate* t = templates_.front();
  // The question is asked only when there is a choice; a single template is used at once.
  // Cancelling returns before any document has been made.
  if (templates_.size() > 1) {
    registerNewDialog();
    NewTypeDialog dlg(templates_, m_pMainWnd);
    if (dlg.DoModal() != IDOK || dlg.chosen == nullptr) return;
    t = dlg.chosen;
  }
  t->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  std::string filter;
  // Each template adds its own pair and the catch-all ends the list, for example "Text|*.txt|All
  // Files (*.*)|*.*||". The filters thus stand in template order.
  for (CDocTemplate* t : templates_) filter += filterOf(t);
  filter += "All Files (*.*)|*.*||";
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str(), m_pMainWnd);
  dlg.m_title = "Open";
  if (dlg.DoModal() != IDOK) return;
  OpenDocumentFile(dlg.GetPathName().c_str());
}

CDocument* CWinApp::OpenDocumentFile(const char* path) {
  if (path == nullptr || templates_.empty()) return nullptr;
  CDocTemplate* best = nullptr;
  // The search goes on after a native match, because a later template may already have the file
  // open, and that beats opening it again. Among native matches the first template wins; with
  // none, the first template of all gets the file.
  for (CDocTemplate* t : templates_) {
    CDocument* open = nullptr;
    const CDocTemplate::Confidence c = t->MatchDocType(path, open);
    if (c == CDocTemplate::yesAlreadyOpen && open != nullptr) {
      if (CFrameWnd* f = FrameOfDocument(open)) f->ActivateFrame();
      return open;
    }
    if (c == CDocTemplate::yesAttemptNative && best == nullptr) best = t;
  }
  if (best == nullptr) best = templates_.front();
  return best->OpenDocumentFile(path);
}

// Stops at the first template that answers FALSE. Documents saved before that stay saved, and
// later templates are not asked.
BOOL CWinApp::SaveAllModified() {
  for (CDocTemplate* t : templates_) {
    if (!t->SaveAllModified()) return FALSE;
  }
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
  for (CDocTemplate* t : templates_) t->CloseAllDocuments(endSession);
}

// ---- the document hooks ----

CFrameWnd* FrameOfDocument(CDocument* doc) {
  if (doc == nullptr) return nullptr;
  const std::vector<CFrameWnd*> frames = framesOf(doc);
  return frames.empty() ? nullptr : frames.front();
}

void InstallFrameworkDocumentHooks() {
  DocumentHooks hooks;
  hooks.updateView = [](CView* view, CView* sender, LPARAM hint, CObject* hintObject) {
    view->OnUpdate(sender, hint, hintObject);
  };
  hooks.titleChanged = [](CDocument* doc) {
    for (CFrameWnd* f : framesOf(doc)) f->OnUpdateFrameTitle(TRUE);
  };
  hooks.closeFrames = [](CDocument* doc) {
    // framesOf returns its own list, so destroying a frame and its views does not disturb the
    // loop. The document leaves its template only after its frames are gone.
    for (CFrameWnd* f : framesOf(doc)) f->DestroyWindow();
    if (auto* t = doc->GetDocTemplate()) t->RemoveDocument(doc);
  };
  hooks.promptSaveName = [](CDocument* doc, std::string& path) {
    CDocTemplate* t = doc->GetDocTemplate();
    std::string ext;
    if (t != nullptr) t->GetDocString(ext, CDocTemplate::filterExt);
    ext = normalisedExt(ext);
    const std::string filter = filterOf(t) + "All Files (*.*)|*.*||";
    // The dialog takes the extension without its dot, so the pointer skips one character: ".txt"
    // is passed as "txt". path serves as the suggested name and changes only when the user
    // confirms.
    CFileDialog dlg(FALSE, ext.empty() ? nullptr : ext.c_str() + 1, path.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    filter.c_str(), AfxGetMainWnd());
    dlg.m_title = "Save As";
    if (dlg.DoModal() != IDOK) return false;
    path = dlg.GetPathName();
    return true;
  };
  hooks.shownInOtherFrame = [](CDocument* doc, CFrameWnd* frame) {
    for (CFrameWnd* f : framesOf(doc)) {
      if (f != frame) return true;
    }
    return false;
  };
  SetDocumentHooks(hooks);
}
