// The framework's document: title, path, modified flag and the views that show it, with the
// steps of its life (new, open, save, close) as virtual functions that a document class
// overrides. It needs no window system: the framework's views and frames (platform/framework)
// reach it through the views' pointers, and it reaches them through DocumentHooks.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/core/cmd_target.h"
#include "platform/framework/core/command_ids.h"
#include "platform/win/win_types.h"

class CView;         // a view of the framework (opaque here)
class CDocTemplate;  // the template that made the document (opaque here)
class CFrameWnd;     // a frame showing views of the document (opaque here)

class CDocument;

// What the document asks of the framework; each hook may be left empty.
struct DocumentHooks {
  // Calls view->OnUpdate(sender, hint, hintObject).
  void (*updateView)(CView* view, CView* sender, LPARAM hint, CObject* hintObject) = nullptr;
  // The title changed: the frames showing the document retitle.
  void (*titleChanged)(CDocument* doc) = nullptr;
  // Closes the frames that show the document (their views leave it) and takes the document out
  // of its template.
  void (*closeFrames)(CDocument* doc) = nullptr;
  // The Save As file dialog: true and the chosen path, false when cancelled.
  bool (*promptSaveName)(CDocument* doc, std::string& path) = nullptr;
  // A path opened or saved joins the recent-file list.
  void (*addToRecentFiles)(const std::string& path) = nullptr;
  // Whether a frame other than frame shows a view of the document.
  bool (*shownInOtherFrame)(CDocument* doc, CFrameWnd* frame) = nullptr;
};
void SetDocumentHooks(const DocumentHooks& hooks);
const DocumentHooks& GetDocumentHooks();

class CDocument : public CCmdTarget {
 public:
  CDocument();
  ~CDocument() override = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::string& title);
  const std::string& GetPathName() const { return m_strPathName; }
  // Sets the path; the title becomes its file name. addToMru: the path joins the recent files.
  virtual void SetPathName(const std::string& path, BOOL addToMru = TRUE);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  void SetDocTemplate(CDocTemplate* docTemplate) { m_pDocTemplate = docTemplate; }

  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  // Views register and leave as they are made and destroyed.
  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& GetViews() const { return m_views; }
  // Passes a hint to every view but the sender.
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

  // The steps of the document's life. The defaults: DeleteContents does nothing; new and open
  // empty the document and clear the modified flag; save clears the flag; close closes the
  // frames, empties the document and deletes it when m_bAutoDelete is set.
  virtual void DeleteContents();
  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(const char* path);
  virtual BOOL OnSaveDocument(const char* path);
  virtual void OnCloseDocument();
  // TRUE when the document may be closed: not modified, or saved or let go after the question
  // "Save changes in the "<title>"?" (Yes saves, No lets go, Cancel keeps it).
  virtual BOOL SaveModified();
  // Whether frame may close: always when another frame shows the document, else SaveModified.
  virtual BOOL CanCloseFrame(CFrameWnd* frame);
  // The File Close command: SaveModified, then OnCloseDocument.
  virtual void OnFileClose();

  // The File Save and Save As commands: save to the document's path, or ask for one (the
  // document's title proposed) when it has none or for Save As.
  virtual void OnFileSave();
  virtual void OnFileSaveAs();
  BOOL DoFileSave();
  // Saves to path, or asks for one when path is null or empty. replace: the saved path becomes
  // the document's path.
  BOOL DoSave(const char* path, BOOL replace = TRUE);

  BOOL m_bAutoDelete = TRUE;

 protected:
  std::string m_strTitle;
  std::string m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  BOOL m_bModified = FALSE;
  std::vector<CView*> m_views;
};
