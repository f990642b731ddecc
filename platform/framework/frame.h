// Frames and views. A frame window is a top-level window with a menu bar made from its menu
// model (CMenu), control bars docked at its top and bottom, and a client window (a view, an MDI
// client, a splitter) in the rest. It routes commands along the active view, the view's document,
// itself and the application, translates its accelerators, and runs the menus' steps
// (WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT). A view shows a document in a frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/accelerators.h"
#include "platform/framework/control_bar.h"
#include "platform/framework/core/command_ids.h"
#include "platform/framework/core/document.h"
#include "platform/framework/menu.h"
#include "platform/framework/printing.h"
#include "platform/framework/status_bar.h"
#include "platform/framework/window.h"

class CDC;
class CPrintInfo;
class CFrameWnd;
class CView;
class QMenuBar;
class QMenu;

// The class of an object that the framework makes: the templates' documents, frames and views.
struct CRuntimeClass {
  const char* m_lpszClassName = "";
  std::function<CObject*()> create;
  CObject* CreateObject() const { return create ? create() : nullptr; }
};
// The runtime class of T (made with new T).
template <class T>
const CRuntimeClass* RuntimeClassOf(const char* name = "") {
  static const CRuntimeClass rc{name, [] { return static_cast<CObject*>(new T); }};
  return &rc;
}

// What a frame's creation passes on to the views it makes.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

// Frame styles.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

class CView : public CWnd, public CPrintable {
 public:
  CView();
  ~CView() override;

  // Printing (view_printing.cpp): OnPreparePrinting shows the print dialog (DoPreparePrinting),
  // OnPrint draws with OnDraw; the print and preview commands for a view's command map (57607,
  // 57608: MapCommand(ID_FILE_PRINT, &CMyView::OnFilePrint)).
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  std::string GetPrintTitle() const override;
  CWnd* GetPrintOwner() const override;
  void OnFilePrint();
  void OnFilePrintPreview();

  CDocument* GetDocument() const { return m_pDocument; }
  // Drawing: OnPaint prepares a paint context (OnPrepareDC) and calls OnDraw.
  virtual void OnDraw(CDC* /*dc*/) {}
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  // The document changed: the default invalidates the whole view.
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
  // After the frame is made: the default is OnUpdate(nullptr, 0, nullptr).
  virtual void OnInitialUpdate();
  virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
  // Commands go to the view, then to its document.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
  // A view in a splitter pane uses the splitter's bars for its own.
  class CScrollBar* GetScrollBarCtrl(int bar) const override;

  // Views made by a frame's creation context belong to themselves (deleted after their window).
  BOOL m_bAutoDelete = TRUE;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  void OnPaint() override;
  // A press makes the view's frame active and the view its active view.
  int OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message) override;
  // A focused view becomes its frame's active view.
  void OnSetFocus(CWnd* oldWindow) override;

  CDocument* m_pDocument = nullptr;
  friend class CFrameWnd;
  friend void AttachViewToDocument(CView* view, CDocument* doc);
};
// Puts the view into the document's list of views (the view's document becomes doc).
void AttachViewToDocument(CView* view, CDocument* doc);

class CFrameWnd : public CWnd {
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  // A frame: WS_CHILD makes it a child window of parent (an MDI child is made by CMDIChildWnd).
  // menuId: the menu of the frame (0: none). A frame that owns itself (m_bAutoDelete) and fails
  // is deleted.
  BOOL Create(const std::string& title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT* rect = nullptr, CWnd* parent = nullptr,
              UINT menuId = 0, CCreateContext* context = nullptr);
  // Creates the frame from resource id: its menu, its icon and, as its title, the first line of
  // string id (see CDocTemplate::GetDocString), and loads accelerator table id when there is one.
  virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);

  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view, BOOL notify = TRUE);
  virtual CDocument* GetActiveDocument();
  // The frame whose view is active: itself here, the active child for an MDI frame.
  virtual CFrameWnd* GetActiveFrame() { return this; }
  // Shows the frame and makes it active (an MDI child: the active child).
  virtual void ActivateFrame(int cmdShow = -1);
  // After a template made the frame: the views' OnInitialUpdate, an active view, and the frame
  // shown when visible.
  virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  // The frame's title (what OnUpdateFrameTitle puts before the document's title).
  void SetTitle(const std::string& title) { m_strTitle = title; }
  const std::string& GetTitle() const { return m_strTitle; }

  // The control bars (CControlBar children) go along the top and bottom edges (RepositionBars);
  // RecalcLayout puts the client window (id AFX_IDW_PANE_FIRST) in the rest. Hidden bars take no
  // room.
  void ShowControlBar(CWnd* bar, BOOL show, BOOL delay = FALSE);
  virtual void RecalcLayout(BOOL notify = TRUE);
  // The status bar that shows the frame's prompts (WM_SETMESSAGESTRING); an MDI child's is its
  // main frame's.
  void SetMessageBar(CStatusBar* bar);
  virtual CStatusBar* GetMessageBar();
  // Puts a prompt into the message bar (string id; AFX_IDS_IDLEMESSAGE is "Ready").
  void SetMessageText(UINT stringId);

  // The menu shown by the frame's menu bar. SetMenu takes a menu the frame does not own
  // (nullptr: the frame's own); DrawMenuBar shows the model's changes.
  CMenu* GetMenu() const;
  BOOL SetMenu(CMenu* menu);
  void DrawMenuBar();
  QMenuBar* MenuBarWidget() const { return menuBar_; }
  // The Qt popup of the top-level item at position (nullptr: none or a command item).
  QMenu* PopupWidget(int position) const;

  // The steps of a menu as the menu bar runs them (the scripted user calls them too): starting
  // a menu (WM_INITMENU), a popup about to show (WM_INITMENUPOPUP; its Qt items then follow the
  // model), an item highlighted (WM_MENUSELECT), the menu closed (WM_MENUSELECT 0xFFFF, no menu)
  // and an item chosen (WM_COMMAND posted to the frame).
  void BeginMenu();
  void ShowingPopup(CMenu* popup, UINT index, QMenu* shownBy = nullptr);
  void HighlightMenuItem(UINT id, UINT flags, CMenu* menu);
  void EndMenu();
  void ChooseMenuCommand(UINT id);
  bool InMenu() const { return inMenu_; }

  // Accelerators: the frame translates key-downs of itself and its descendants in its own
  // window (never those of a dialog's window).
  BOOL LoadAccelTable(UINT id);
  HACCEL m_hAccelTable = nullptr;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The route: the active view (and its document), the frame, the application.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
  // The document's frames: whether the frame closes (CanCloseFrame of its document).
  virtual BOOL CanCloseFrame();

  // Frames made by templates and LoadFrame belong to themselves (deleted after their window).
  BOOL m_bAutoDelete = TRUE;
  UINT m_nIDHelp = 0;
  std::string m_strTitle;
  DWORD m_dwStyle = 0;
  // The icon of the frame's resource id (0: none): the picture of a minimized child.
  UINT m_nIconId = 0;

 protected:
  // The client: the default makes a view of the context's class (id AFX_IDW_PANE_FIRST).
  virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
  // Makes the frame's window with the context for OnCreateClient. FALSE when it failed; a frame
  // that owns itself is then gone.
  BOOL CreateFrameWindow(const std::string& title, DWORD style, const RECT& rect, CWnd* parent, CCreateContext* context);
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate(CREATESTRUCT* cs) override;
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnSetFocus(CWnd* oldWindow) override;
  void OnIdleUpdateCmdUI(BOOL disableIfNoHandler) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void OnInitMenu(CMenu* menu);
  // The default runs the update step over the popup's items (window list left enabled).
  virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  // The default puts the prompt of the item (the first line of its string) into the message
  // bar, or, when the menu closes (flags 0xFFFF, no menu), "Ready".
  virtual void OnMenuSelect(UINT item, UINT flags, HMENU menu);
  virtual LRESULT OnSetMessageString(WPARAM stringId, LPARAM lParam);
  // Session end: the default is SaveAllModified of the application's templates.
  virtual BOOL OnQueryEndSession();
  // Makes the frame's widgets: a top-level window with its menu bar and the client widget.
  bool MakeWidgets(CREATESTRUCT& cs) override;
  // The frame that shows the frame's menu: itself; an MDI child's is its main frame.
  virtual CFrameWnd* MenuFrame() { return this; }
  // Fills the popup before the update step (an MDI frame adds its window list).
  virtual void PreparePopup(CMenu* /*popup*/) {}
  // Makes the Qt menu bar from the model.
  void RebuildMenuBar();

  CView* m_pViewActive = nullptr;
  CMenu ownMenu_;
  CMenu* menu_ = nullptr;  // the menu shown: ownMenu_ or one the frame does not own
  QMenuBar* menuBar_ = nullptr;
  bool inMenu_ = false;
  unsigned shownRevision_ = 0;
  CMenu* shownMenu_ = nullptr;
  CCreateContext* creating_ = nullptr;
  bool* deletedFlag_ = nullptr;
  friend class CView;
  friend class CMDIChildWnd;
  friend class CMDIFrameWnd;
};

namespace framework_detail {
// Fills the Qt popup from the model popup (text, enabled, checked, separators, sub-popups).
void FillQtMenu(QMenu* qmenu, CMenu* popup, CFrameWnd* frame);
}  // namespace framework_detail
