// Document templates: a resource id (its string, menu, icon and accelerators) with the classes of
// a document, its frames and its views. The application keeps its templates in order; New, Open,
// closing and the session's end go through them. InstallFrameworkDocumentHooks connects the
// documents (platform/framework/core) to the views and frames here.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/frame.h"

// The dialog of New when there are several templates: list "&New:" of their file-new names.
constexpr UINT AFX_IDD_NEWTYPEDLG = 30721;
constexpr int AFX_IDC_LISTBOX = 100;

class CDocTemplate : public CCmdTarget {
 public:
  // The lines of string <id>: "windowTitle\ndocName\nfileNewName\nfilterName\nfilterExt\n
  // regFileTypeId\nregFileTypeName".
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

  CDocTemplate(UINT id, const CRuntimeClass* docClass, const CRuntimeClass* frameClass, const CRuntimeClass* viewClass);
  ~CDocTemplate() override;

  UINT GetResourceId() const { return m_nIDResource; }
  // FALSE when the line is empty or missing.
  BOOL GetDocString(std::string& out, DocStringIndex index) const;
  // Menu <id> (nullptr when there is none), shown by the frames of the template.
  CMenu* GetSharedMenu() { return menu_.GetSafeHmenu() != nullptr ? &menu_ : nullptr; }
  HACCEL m_hAccelTable = nullptr;

  virtual CDocument* CreateNewDocument();
  // A frame (and its view) for doc; other: a frame to copy from (unused).
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
  virtual void AddDocument(CDocument* doc);
  virtual void RemoveDocument(CDocument* doc);
  const std::vector<CDocument*>& GetDocuments() const { return docs_; }
  // A new document (path nullptr: OnNewDocument) or the file opened (OnOpenDocument), in a new
  // frame. A failure destroys the frame and deletes the document: nothing stays.
  virtual CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE);
  // yesAlreadyOpen (and match) when a document of the template has the path; yesAttemptNative
  // when the extension is the template's filterExt (any case); else yesAttemptForeign.
  virtual Confidence MatchDocType(const char* path, CDocument*& match);
  // docName and the count of untitled documents made ("UNTITLED1").
  virtual void SetDefaultTitle(CDocument* doc);
  // TRUE when every modified document was saved or let go; Cancel or a failed save stops.
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL endSession);

  UINT m_nUntitledCount = 0;

 protected:
  UINT m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
  CMenu menu_;
  std::vector<CDocument*> docs_;
};

class CMultiDocTemplate : public CDocTemplate {
 public:
  using CDocTemplate::CDocTemplate;
};

// Fills the document hooks: views' OnUpdate, frames retitled or closed, the Save As dialog with
// the template's filter and extension, another frame showing a document; the recent-file hook
// stays empty.
void InstallFrameworkDocumentHooks();

// The template of a frame's document: the frame a document is shown in.
CFrameWnd* FrameOfDocument(CDocument* doc);
