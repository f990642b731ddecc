/*
 * Joins Win32-style frames and document views to Qt main windows. Creating a frame builds its
 * widgets, makes the client view from the creation context and fits that view into the space the
 * control bars leave; InitialUpdateFrame then picks the active view, updates the views and sets
 * the title. Qt menu and close events are turned into window messages, which WindowProc and the
 * handlers answer. Commands go to the active view first, then to the frame, and at a frame without
 * a parent frame to the application. Handlers may destroy windows at many points, so stored
 * pointers are checked with isLive before use, and the active view is shared by focus, title,
 * closing and command routing.
 */
#include "platform/framework/frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/framework/application.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window_dc.h"
#include "platform/framework/window_widget.h"
#include "platform/win/string_table.h"

namespace {

// The top-level widget of a frame: its menu bar above the client widget. A main window, so that a
// maximized MDI child puts its buttons into the menu bar.
class FrameContainer : public QMainWindow {
 public:
  explicit FrameContainer(CFrameWnd* frame) : frame_(frame) { setWindowFlag(Qt::Window, true); }
  void Disown() { frame_ = nullptr; }

 protected:
  // Refusing the Qt event keeps the widget open, because OnClose decides later, when the queued
  // WM_CLOSE arrives, and may still keep the window. A frame that doesn't accept input at the
  // moment gets no message at all.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (frame_ != nullptr && frame_->IsCreated() && framework_detail::AcceptsInput(frame_)) {
      framework_detail::QueueInput(frame_, WM_CLOSE, 0, 0);
    }
  }
  // Qt adds a maximized MDI child's title to the main window's: the frame's own title stays.
  void changeEvent(QEvent* event) override {
    QMainWindow::changeEvent(event);
    // setWindowTitle below raises another WindowTitleChange before it returns; restoring_ stops
    // that nested call from starting over.
    if (event->type() != QEvent::WindowTitleChange || frame_ == nullptr || restoring_) return;
    const QString own = QString::fromStdString(frame_->GetWindowText());
    if (windowTitle() == own) return;
    restoring_ = true;
    setWindowTitle(own);
    restoring_ = false;
  }

 private:
  CFrameWnd* frame_;
  bool restoring_ = false;
};

// Compares addresses without dereferencing w, so it can be asked about a pointer whose window may
// already be deleted. Null gives false unless the list itself holds null.
bool isLive(const CWnd* w) {
  const auto& all = AllWindows();
  return std::find(all.begin(), all.end(), w) != all.end();
}

// Visits parents before their children. The child list is copied because f may create or destroy
// windows, and siblings that f destroyed are skipped. The window handed to f must survive the
// call, since its own children are read next.
void forEachDescendant(CWnd* w, const std::function<void(CWnd*)>& f) {
  const std::vector<CWnd*> children = w->Children();
  for (CWnd* c : children) {
    if (!isLive(c)) continue;
    f(c);
    forEachDescendant(c, f);
  }
}

// Qt text of a menu item: the same "&" marks; the key text after "\t" shows in the key column.
QString qtText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---- windows and frames ----

CFrameWnd* CWnd::GetParentFrame() const {
  for (CWnd* w = parent_; w != nullptr; w = w->parent_) {
    if (auto* f = dynamic_cast<CFrameWnd*>(w)) return f;
  }
  return nullptr;
}

// The search starts with this window itself, so a main frame returns itself and a child frame
// returns the outermost frame around it. The result is null when neither the window nor an
// ancestor is a frame.
CFrameWnd* CWnd::GetTopLevelFrame() const {
  CFrameWnd* top = dynamic_cast<CFrameWnd*>(const_cast<CWnd*>(this));
  for (CFrameWnd* f = GetParentFrame(); f != nullptr; f = f->GetParentFrame()) top = f;
  return top;
}

// ---- views ----

CView::CView() = default;

// After OnDestroy m_pDocument is already null; this covers a view that is deleted while still
// attached, so that the document keeps no pointer to it.
CView::~CView() {
  if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
}

// Moves the view from its old document to doc; a null doc just detaches it. The early return for
// the same document keeps the view from being added twice.
void AttachViewToDocument(CView* view, CDocument* doc) {
  if (view == nullptr || view->m_pDocument == doc) return;
  if (view->m_pDocument != nullptr) view->m_pDocument->RemoveView(view);
  view->m_pDocument = doc;
  if (doc != nullptr) doc->AddView(view);
}

void CView::OnPrepareDC(CDC* /*dc*/, CPrintInfo* /*info*/) {}

void CView::OnUpdate(CView* /*sender*/, LPARAM /*hint*/, CObject* /*hintObject*/) { Invalidate(TRUE); }

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

// Takes the focus only when this view is the one being activated; a deactivation needs no action
// here.
void CView::OnActivateView(BOOL activate, CView* activateView, CView* /*deactiveView*/) {
  if (activate && activateView == this && IsCreated()) SetFocus();
}

// The document gets a command only after the view's own handlers have declined it, so a view can
// override its document.
BOOL CView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
  return m_pDocument != nullptr && m_pDocument->OnCmdMsg(id, code, extra, info);
}

// The creation context travels in lpCreateParams, passed down from CreateView. A view created
// without one is valid and starts with no document.
int CView::OnCreate(CREATESTRUCT* cs) {
  auto* context = cs != nullptr ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
  if (context != nullptr && context->m_pCurrentDoc != nullptr) AttachViewToDocument(this, context->m_pCurrentDoc);
  return 0;
}

// Every frame up the chain is checked, since a child frame and its main frame can both have this
// view as active. Clearing m_pDocument after RemoveView keeps the destructor from removing the
// view a second time.
void CView::OnDestroy() {
  for (CFrameWnd* f = GetParentFrame(); f != nullptr; f = f->GetParentFrame()) {
    if (f->m_pViewActive == this) f->m_pViewActive = nullptr;
  }
  if (m_pDocument != nullptr) {
    m_pDocument->RemoveView(this);
    m_pDocument = nullptr;
  }
}

// A view that owns itself ends here, so nothing may touch the object after this call.
void CView::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

// The base class decides the result; changing the active view doesn't alter it.
int CView::OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message) {
  const int result = CWnd::OnMouseActivate(topLevel, hitTest, message);
  if (CFrameWnd* frame = GetParentFrame()) {
    if (frame->GetActiveView() != this) frame->SetActiveView(this);
  }
  return result;
}

// Notification is off because the view is just receiving the focus, and OnActivateView would ask
// for it again.
void CView::OnSetFocus(CWnd* /*oldWindow*/) {
  if (CFrameWnd* frame = GetParentFrame(); frame != nullptr && frame->GetActiveView() != this) frame->SetActiveView(this, FALSE);
}

// ---- frames ----

CFrameWnd::CFrameWnd() {
  // menu_ points at the frame's own menu until SetMenu puts another in its place.
  menu_ = &ownMenu_;
  // Qt's shortcuts leave the keys of the frames' accelerator tables to the windows.
  if (framework_detail::acceleratorHoldsKey == nullptr) {
    // Installed by the first frame for all of them. It walks from the window up through its
    // parents, so a key held by a child frame's table or by its main frame's table both count.
    framework_detail::acceleratorHoldsKey = [](CWnd* window, UINT virtualKey, UINT modifiers) {
      for (CWnd* w = window; w != nullptr; w = w->GetParent()) {
        auto* f = dynamic_cast<CFrameWnd*>(w);
        if (f != nullptr && f->m_hAccelTable != nullptr && FindAccelerator(f->m_hAccelTable, virtualKey, modifiers) != 0) return true;
      }
      return false;
    };
  }
}

// The flag lives on the stack of CreateFrameWindow and tells it that the frame died during
// creation. Disown makes the container ignore later Qt events instead of calling into a deleted
// frame.
CFrameWnd::~CFrameWnd() {
  if (deletedFlag_ != nullptr) *deletedFlag_ = true;
  if (auto* c = dynamic_cast<FrameContainer*>(GetWidget())) c->Disown();
}

// A menuId of 0 leaves ownMenu_ as it is, which LoadFrame relies on after loading the menu itself.
// Without a rectangle the frame is 800 by 600 with its corner at (40, 40). The full style is kept
// in m_dwStyle, where OnUpdateFrameTitle later reads FWS_ADDTOTITLE.
BOOL CFrameWnd::Create(const std::string& title, DWORD style, const RECT* rect, CWnd* parent, UINT menuId,
                       CCreateContext* context) {
  if (menuId != 0 && !ownMenu_.LoadMenu(menuId)) return FALSE;
  m_strTitle = title;
  m_dwStyle = style;
  RECT r;
  if (rect != nullptr) {
    r = *rect;
  } else {
    SetRect(&r, 40, 40, 40 + 800, 40 + 600);
  }
  // WS_VISIBLE is held back during creation, so the frame is shown only once its client and layout
  // are in place.
  if (!CreateFrameWindow(title, style & ~WS_VISIBLE, r, parent, context)) return FALSE;
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

// The context is parked in creating_ so that OnCreate can pass it to OnCreateClient while
// CWnd::Create runs. On failure a self-owning frame is gone, so a caller must not use it after
// FALSE.
BOOL CFrameWnd::CreateFrameWindow(const std::string& title, DWORD style, const RECT& rect, CWnd* parent, CCreateContext* context) {
  creating_ = context;
  // A local variable, because no member can be read once the frame has been deleted.
  bool deleted = false;
  deletedFlag_ = &deleted;
  const BOOL made = CWnd::Create(title, style, rect, parent, 0, context);
  // A failed creation may have deleted the frame (PostNcDestroy); a self-owning frame that
  // failed is deleted either way.
  if (deleted) return FALSE;
  // Must be reset before returning, or the destructor would later write through a pointer to a
  // finished stack frame.
  deletedFlag_ = nullptr;
  creating_ = nullptr;
  if (!made) {
    if (m_bAutoDelete) delete this;
    return FALSE;
  }
  return TRUE;
}

// One id serves for the title, menu, accelerators, icon and help. The title ends at the first
// newline, so "Editor\nText" becomes "Editor". A missing menu template is no error: the menu is
// loaded here only if it exists, and Create gets 0 as its menu id.
BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  std::string title = LoadStringText(id);
  if (const auto nl = title.find('\n'); nl != std::string::npos) title.erase(nl);
  if (FindMenuTemplate(id) != nullptr) ownMenu_.LoadMenu(id);
  m_hAccelTable = LoadAccelerators(id);
  m_nIconId = id;
  m_nIDHelp = id;
  return Create(title, style, nullptr, parent, 0, context);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& /*cs*/) { return TRUE; }

// A child frame gets the plain widgets of CWnd and no menu bar. A top-level frame has two widgets:
// the container is the window, and the client inside it is the area the frame draws in.
bool CFrameWnd::MakeWidgets(CREATESTRUCT& cs) {
  if ((cs.style & WS_CHILD) != 0) return CWnd::MakeWidgets(cs);
  auto* container = new FrameContainer(this);
  framework_detail::ApplyTopLevelStyle(container, cs.style);
  menuBar_ = new QMenuBar(container);
  container->setMenuBar(menuBar_);
  auto* client = new WindowWidget(this, container);
  container->setCentralWidget(client);
  Attach(container, cs.hwndParent, static_cast<int>(cs.id));
  SetClientWidget(client);
  container->move(cs.x, cs.y);
  container->resize(std::max(1, cs.cx), std::max(1, cs.cy));
  RebuildMenuBar();
  // The layout is activated at once so that the client has its final size, less the menu bar, when
  // the backing is sized from it on the next line.
  if (container->layout() != nullptr) container->layout()->activate();
  ResizeBacking(client->width(), client->height());
  return true;
}

// Returning -1 makes the creation fail. The layout runs after the client exists, so that the first
// pane is fitted too.
int CFrameWnd::OnCreate(CREATESTRUCT* cs) {
  if (!OnCreateClient(cs, creating_)) return -1;
  RecalcLayout();
  return 0;
}

// A frame without a view class succeeds with no view; only a view that was asked for and couldn't
// be made is a failure.
BOOL CFrameWnd::OnCreateClient(CREATESTRUCT* /*cs*/, CCreateContext* context) {
  if (context != nullptr && context->m_pNewViewClass != nullptr) {
    if (CreateView(context, AFX_IDW_PANE_FIRST) == nullptr) return FALSE;
  }
  return TRUE;
}

// Creates the object from its runtime class and then its window, filling the client area. An
// object that is not a window is deleted, and null is returned.
CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  if (context == nullptr || context->m_pNewViewClass == nullptr) return nullptr;
  CObject* made = context->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CWnd*>(made);
  if (view == nullptr) {
    delete made;
    return nullptr;
  }
  RECT r;
  GetClientRect(&r);
  // A view that fails its creation deletes itself (or is deleted here when it does not own itself).
  auto* asView = dynamic_cast<CView*>(view);
  // Read before Create, because a self-owning view may already be deleted when Create returns
  // FALSE.
  const bool ownsItself = asView != nullptr && asView->m_bAutoDelete;
  if (!view->Create("", WS_CHILD | WS_VISIBLE, r, this, id, context)) {
    if (!ownsItself) delete view;
    return nullptr;
  }
  return view;
}

// The new view is stored before anyone is notified, so when OnActivateView takes the focus,
// OnSetFocus finds the view already active and stops there. The old view hears first; both are
// checked with isLive, since the first handler could destroy the second view.
void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* old = m_pViewActive;
  if (view == old) return;
  m_pViewActive = view;
  if (!notify) return;
  if (old != nullptr && isLive(old)) old->OnActivateView(FALSE, view, old);
  if (view != nullptr && isLive(view)) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* v = GetActiveView();
  return v != nullptr ? v->GetDocument() : nullptr;
}

// -1 means keep the present state: a hidden frame is shown and a visible one is left as it is.
// Other values go straight to ShowWindow.
void CFrameWnd::ActivateFrame(int cmdShow) {
  if (!IsCreated()) return;
  if (cmdShow == -1) {
    if (!IsWindowVisible()) ShowWindow(SW_SHOW);
  } else {
    ShowWindow(cmdShow);
  }
  GetWidget()->raise();
  GetWidget()->activateWindow();
  if (m_pViewActive != nullptr && isLive(m_pViewActive)) m_pViewActive->SetFocus();
}

// Called once the frame and its views exist. An active view that is already set is kept; otherwise
// the first pane is taken if it is a view, else the first view found among the descendants, as
// when the pane merely contains views. That choice is made silently, and the activation is
// announced at the end, after the views have been updated.
void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
  if (GetActiveView() == nullptr) {
    if (auto* v = dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST))) {
      SetActiveView(v, FALSE);
    } else {
      CView* first = nullptr;
      forEachDescendant(this, [&](CWnd* w) {
        if (first == nullptr) first = dynamic_cast<CView*>(w);
      });
      if (first != nullptr) SetActiveView(first, FALSE);
    }
  }
  // The views are gathered before any is updated, because OnInitialUpdate may create or destroy
  // windows; the check below skips those that have gone.
  std::vector<CView*> views;
  forEachDescendant(this, [&](CWnd* w) {
    if (auto* v = dynamic_cast<CView*>(w)) views.push_back(v);
  });
  for (CView* v : views) {
    if (isLive(v)) v->OnInitialUpdate();
  }
  // Every frame of the document retitles (several frames are told apart by number).
  if (doc != nullptr && GetDocumentHooks().titleChanged != nullptr) {
    GetDocumentHooks().titleChanged(doc);
  } else {
    OnUpdateFrameTitle(TRUE);
  }
  if (makeVisible) ActivateFrame();
  if (m_pViewActive != nullptr && isLive(m_pViewActive)) m_pViewActive->OnActivateView(TRUE, m_pViewActive, nullptr);
}

// With FWS_ADDTOTITLE, a frame title "Editor" and a document "Notes" give "Editor - Notes"; an
// empty frame title gives just "Notes". With neither a title nor a document to show, the caption
// stays unchanged.
void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!IsCreated()) return;
  CDocument* doc = GetActiveDocument();
  if (addToTitle && (m_dwStyle & FWS_ADDTOTITLE) && doc != nullptr) {
    SetWindowText(m_strTitle.empty() ? doc->GetTitle() : m_strTitle + " - " + doc->GetTitle());
  } else if (!m_strTitle.empty()) {
    SetWindowText(m_strTitle);
  }
}

// With delay the bar changes at once, but the other panes keep their places until the next
// RecalcLayout.
void CFrameWnd::ShowControlBar(CWnd* bar, BOOL show, BOOL delay) {
  if (bar == nullptr || !bar->IsCreated()) return;
  bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
  if (!delay) RecalcLayout();
}

// The bars are placed first, and the first pane gets the rectangle they leave. Its height is held
// at 0 or more: a rest from top 50 to bottom 30 would otherwise give -20.
void CFrameWnd::RecalcLayout(BOOL /*notify*/) {
  if (!IsCreated()) return;
  RECT rest;
  RepositionBars(this, &rest);
  if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) {
    pane->MoveWindow(rest.left, rest.top, rest.right - rest.left, std::max(0L, static_cast<long>(rest.bottom - rest.top)));
  }
}

void CFrameWnd::SetMessageBar(CStatusBar* bar) { SetFrameMessageBar(this, bar); }

// A frame without its own bar borrows the nearest one found up its chain of parent frames.
CStatusBar* CFrameWnd::GetMessageBar() {
  if (CStatusBar* bar = GetFrameMessageBar(this)) return bar;
  if (CFrameWnd* parent = GetParentFrame()) return parent->GetMessageBar();
  return nullptr;
}

// Sent as a message rather than called directly, so the text passes through WindowProc like any
// other WM_SETMESSAGESTRING.
void CFrameWnd::SetMessageText(UINT stringId) { ::SendMessage(this, WM_SETMESSAGESTRING, stringId, 0); }

LRESULT CFrameWnd::OnSetMessageString(WPARAM stringId, LPARAM lParam) {
  // A child frame's prompts show in its main frame's message bar.
  CFrameWnd* owner = GetFrameMessageBar(this) != nullptr ? this : GetTopLevelFrame();
  return framework_detail::ShowMessageString(owner != nullptr ? owner : this, stringId, lParam);
}

void CFrameWnd::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) { RecalcLayout(); }

// The frame hands the focus on, so that keys reach the active view after the frame is activated.
void CFrameWnd::OnSetFocus(CWnd* /*oldWindow*/) {
  if (m_pViewActive != nullptr && isLive(m_pViewActive)) m_pViewActive->SetFocus();
}

BOOL CFrameWnd::CanCloseFrame() {
  CDocument* doc = GetActiveDocument();
  return doc == nullptr || doc->CanCloseFrame(this);
}

// Has three endings: the main frame ends the program, the last frame of a document closes that
// document, and any other frame destroys only itself.
void CFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd == this) {
    // The main frame: every modified document is asked about (Cancel keeps the program), then
    // every document closes and the run loop ends.
    if (!app->SaveAllModified()) return;
    app->CloseAllDocuments(FALSE);
    // Closing the documents may already have destroyed and deleted this frame. In that case no
    // member may be touched, but the run loop must still be told to end.
    if (!isLive(this)) {
      PostQuitMessage(0);
      return;
    }
    DestroyWindow();
    PostQuitMessage(0);
    return;
  }
  CDocument* doc = GetActiveDocument();
  if (doc != nullptr) {
    if (!doc->CanCloseFrame(this)) return;
    // The document's last frame closes the document (and with it the frame).
    bool other = false;
    // A view whose nearest frame is a different one means the document is still shown elsewhere
    // and must stay open.
    for (CView* v : doc->GetViews()) {
      if (v->GetParentFrame() != this) other = true;
    }
    if (!other) {
      doc->OnCloseDocument();
      return;
    }
  }
  DestroyWindow();
}

// menuBar_ is cleared because the widgets are going away; RebuildMenuBar and PopupWidget check it
// for null. The application must not keep a main window that no longer exists.
void CFrameWnd::OnDestroy() {
  menuBar_ = nullptr;
  if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

void CFrameWnd::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

BOOL CFrameWnd::OnQueryEndSession() {
  CWinApp* app = AfxGetApp();
  return app == nullptr || app->SaveAllModified();
}

// The first handler to return TRUE ends the route, so a view or its document takes precedence over
// the frame for the same command.
BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  if (m_pViewActive != nullptr && isLive(m_pViewActive) && m_pViewActive->OnCmdMsg(id, code, extra, info)) return TRUE;
  if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
  // The application comes last, once: a child frame's route ends at its main frame.
  if (GetParentFrame() == nullptr) {
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->OnCmdMsg(id, code, extra, info)) return TRUE;
  }
  return FALSE;
}

BOOL CFrameWnd::LoadAccelTable(UINT id) {
  m_hAccelTable = LoadAccelerators(id);
  return m_hAccelTable != nullptr ? TRUE : FALSE;
}

// FALSE lets the message go on to its window as an ordinary key. Messages without a window are
// refused before the widget is looked at.
BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  if (m_hAccelTable == nullptr || msg->hwnd == nullptr || !IsCreated() || msg->hwnd->GetWidget() == nullptr) return FALSE;
  // Only keys of the frame's own window: a dialog's keys belong to the dialog.
  if (msg->hwnd->GetWidget()->window() != GetWidget()->window() || !IsSelfOrDescendant(msg->hwnd)) return FALSE;
  // The command goes to the frame whose menu it would be chosen from.
  return TranslateAccelerator(MenuFrame(), m_hAccelTable, msg);
}

// ---- menus ----

CMenu* CFrameWnd::GetMenu() const { return menu_ != nullptr && menu_->GetSafeHmenu() != nullptr ? menu_ : nullptr; }

// A null menu brings back the frame's own. The menu is kept by pointer and not deleted by the
// frame, so it must stay alive while it is set.
BOOL CFrameWnd::SetMenu(CMenu* menu) {
  menu_ = menu != nullptr ? menu : &ownMenu_;
  RebuildMenuBar();
  return TRUE;
}

void CFrameWnd::DrawMenuBar() { RebuildMenuBar(); }

// The position counts the actions on the Qt bar, which has none for separators, so it can be
// smaller than the index in the CMenu. A plain command on the bar has no popup and gives null.
QMenu* CFrameWnd::PopupWidget(int position) const {
  if (menuBar_ == nullptr) return nullptr;
  const QList<QAction*> actions = menuBar_->actions();
  if (position < 0 || position >= actions.size()) return nullptr;
  return actions[position]->menu();
}

namespace {
// When the last popup of a menu has gone, the menu closes.
void closeWhenHidden(CFrameWnd* frame, QMenuBar* bar) {
  QPointer<QMenuBar> guard(bar);
  // The check waits for the next turn of the event loop, because moving from one popup to its
  // neighbour hides the first before the second shows. Testing at once would end the menu in
  // between. The guard covers a bar that is deleted before the timer fires.
  QTimer::singleShot(0, bar, [frame, guard] {
    if (guard.isNull() || !isLive(frame) || !frame->InMenu()) return;
    const auto menus = guard->findChildren<QMenu*>();
    for (QMenu* m : menus) {
      if (m->isVisible()) return;
    }
    frame->EndMenu();
  });
}

// Popups are filled as they open: aboutToShow starts the menu if none is open, then ShowingPopup
// updates the items and copies them. The handle is captured instead of a CMenu pointer and is
// turned back into a menu at each opening.
void connectPopup(QMenu* qmenu, CFrameWnd* frame, HMENU popup, UINT index) {
  QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [frame, popup, index, qmenu] {
    if (!isLive(frame)) return;
    if (!frame->InMenu()) frame->BeginMenu();
    frame->ShowingPopup(CMenu::FromHandle(popup), index, qmenu);
  });
  QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [frame, qmenu] {
    if (isLive(frame) && frame->MenuBarWidget() != nullptr) closeWhenHidden(frame, frame->MenuBarWidget());
    (void)qmenu;
  });
}
}  // namespace

void framework_detail::FillQtMenu(QMenu* qmenu, CMenu* popup, CFrameWnd* frame) {
  for (QAction* a : qmenu->actions()) {
    // clear() does not delete submenus, as their actions belong to the submenus themselves. They
    // are deleted later, since this can run while Qt is still delivering a menu signal.
    if (a->menu() != nullptr) a->menu()->deleteLater();
  }
  qmenu->clear();
  if (popup == nullptr) return;
  const UINT count = popup->GetMenuItemCount();
  for (UINT i = 0; i < count; ++i) {
    const UINT state = popup->GetMenuState(i, MF_BYPOSITION);
    const std::string text = popup->GetMenuString(i, MF_BYPOSITION);
    // By the Win32 convention GetMenuState gives a popup's item count in the high byte, so 8 items
    // read as 0x0800, the same bit as MF_SEPARATOR. Testing MF_POPUP too keeps such a popup from
    // becoming a separator.
    if ((state & MF_SEPARATOR) && !(state & MF_POPUP)) {
      qmenu->addSeparator();
      continue;
    }
    if (state & MF_POPUP) {
      CMenu* sub = popup->GetSubMenu(static_cast<int>(i));
      QMenu* qsub = qmenu->addMenu(qtText(text));
      qsub->menuAction()->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
      // The submenu stays empty for now; it is filled by the same path when it opens.
      connectPopup(qsub, frame, sub->GetSafeHmenu(), i);
      // A highlighted popup item names its position, with MF_POPUP.
      const HMENU owner = popup->GetSafeHmenu();
      QObject::connect(qsub->menuAction(), &QAction::hovered, qsub, [frame, i, owner] {
        if (isLive(frame)) frame->HighlightMenuItem(i, MF_POPUP, CMenu::FromHandle(owner));
      });
      continue;
    }
    const UINT id = popup->GetMenuItemID(static_cast<int>(i));
    QAction* a = qmenu->addAction(qtText(text));
    a->setData(id);
    a->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
    if (state & MF_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    const HMENU h = popup->GetSafeHmenu();
    QObject::connect(a, &QAction::triggered, a, [frame, id] {
      if (isLive(frame)) frame->ChooseMenuCommand(id);
    });
    // The state is a copy from this fill. It stays current because ShowingPopup fills the popup
    // again at each opening.
    QObject::connect(a, &QAction::hovered, a, [frame, id, h, state] {
      if (isLive(frame)) frame->HighlightMenuItem(id, state & (MF_GRAYED | MF_DISABLED | MF_CHECKED), CMenu::FromHandle(h));
    });
  }
}

void CFrameWnd::RebuildMenuBar() {
  if (menuBar_ == nullptr) return;
  for (QAction* a : menuBar_->actions()) {
    if (a->menu() != nullptr) a->menu()->deleteLater();
  }
  menuBar_->clear();
  CMenu* menu = GetMenu();
  // Records what the bar is about to show, so that OnIdleUpdateCmdUI can tell when the menu or its
  // revision has moved on.
  shownMenu_ = menu;
  shownRevision_ = menu != nullptr ? menu->Revision() : 0;
  if (menu == nullptr) {
    menuBar_->hide();
    return;
  }
  menuBar_->show();
  const UINT count = menu->GetMenuItemCount();
  for (UINT i = 0; i < count; ++i) {
    const UINT state = menu->GetMenuState(i, MF_BYPOSITION);
    const std::string text = menu->GetMenuString(i, MF_BYPOSITION);
    // Separators get no action on the bar, which shifts the later positions; ShowingPopup allows
    // for this when it looks for a popup.
    if ((state & MF_SEPARATOR) && !(state & MF_POPUP)) continue;
    if (state & MF_POPUP) {
      auto* qmenu = new QMenu(qtText(text), menuBar_);
      menuBar_->addMenu(qmenu);
      qmenu->menuAction()->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
      connectPopup(qmenu, this, menu->GetSubMenu(static_cast<int>(i))->GetSafeHmenu(), i);
      continue;
    }
    const UINT id = menu->GetMenuItemID(static_cast<int>(i));
    QAction* a = menuBar_->addAction(qtText(text));
    a->setData(id);
    a->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
    QObject::connect(a, &QAction::triggered, a, [this, id] {
      if (isLive(this)) ChooseMenuCommand(id);
    });
  }
}

// A frame whose menu is shown by another frame passes the call on, so the open state is kept in a
// single place.
void CFrameWnd::BeginMenu() {
  CFrameWnd* target = MenuFrame();
  if (target != this) {
    target->BeginMenu();
    return;
  }
  // While this is set the idle update leaves the bar alone; a rebuild would delete the popups the
  // user has open.
  inMenu_ = true;
  CMenu* menu = GetMenu();
  ::SendMessage(this, WM_INITMENU, reinterpret_cast<WPARAM>(menu != nullptr ? menu->GetSafeHmenu() : nullptr), 0);
}

// WM_INITMENUPOPUP is sent and handled before anything is copied, so the Qt menu shows the items
// as the handlers left them. Those handlers may also destroy the frame, hence the check that
// follows.
void CFrameWnd::ShowingPopup(CMenu* popup, UINT index, QMenu* shownBy) {
  if (popup == nullptr) return;
  ::SendMessage(MenuFrame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->GetSafeHmenu()), static_cast<LPARAM>(MAKELONG(static_cast<WORD>(index), 0)));
  if (!isLive(this)) return;
  if (shownBy == nullptr) {
    // A popup of the menu bar: its Qt menu.
    CMenu* menu = GetMenu();
    for (UINT i = 0; menu != nullptr && i < menu->GetMenuItemCount(); ++i) {
      if (menu->GetSubMenu(static_cast<int>(i)) == popup) {
        // Turns the menu index into a bar position by counting the earlier items whose id is not
        // 0. With File, a separator and Help, Help has index 2 but position 1.
        int position = 0;
        for (UINT j = 0; j < i; ++j) {
          if (menu->GetMenuItemID(static_cast<int>(j)) != 0) ++position;
        }
        shownBy = PopupWidget(position);
        break;
      }
    }
  }
  if (shownBy != nullptr) framework_detail::FillQtMenu(shownBy, popup, this);
}

// The low word carries the command id, or the position for a popup, and the high word the flags:
// position 3 with MF_POPUP (0x10) gives 0x00100003. WindowProc splits them again for OnMenuSelect.
void CFrameWnd::HighlightMenuItem(UINT id, UINT flags, CMenu* menu) {
  ::SendMessage(MenuFrame(), WM_MENUSELECT, MAKELONG(static_cast<WORD>(id), static_cast<WORD>(flags)),
                reinterpret_cast<LPARAM>(menu != nullptr ? menu->GetSafeHmenu() : nullptr));
}

// Several popups may hide and each ask for the end; the inMenu_ test lets just the first send the
// closing WM_MENUSELECT, whose 0xFFFF flags and null menu bring back the idle message.
void CFrameWnd::EndMenu() {
  CFrameWnd* target = MenuFrame();
  if (target != this) {
    target->EndMenu();
    return;
  }
  if (!inMenu_) return;
  inMenu_ = false;
  ::SendMessage(this, WM_MENUSELECT, MAKELONG(0, 0xFFFF), 0);
}

// Posted, not sent, so the command runs from the message queue after Qt's triggered signal has
// returned, and a handler can destroy the frame or its menus.
void CFrameWnd::ChooseMenuCommand(UINT id) { ::PostMessage(MenuFrame(), WM_COMMAND, MakeCommandParam(static_cast<int>(id), 0), 0); }

void CFrameWnd::OnInitMenu(CMenu* /*menu*/) {}

// PreparePopup comes first, so that UpdateMenuItems works on the items as it left them.
void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT /*index*/, BOOL sysMenu) {
  if (sysMenu || popup == nullptr) return;
  PreparePopup(popup);
  UpdateMenuItems(popup, this);
}

// For a popup the item is a position, not a command id, so looking it up as a string id would show
// an unrelated prompt; 0 is passed instead.
void CFrameWnd::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
  if (flags == 0xFFFF && menu == nullptr) {
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    return;
  }
  SetMessageText((flags & (MF_POPUP | MF_SEPARATOR)) ? 0 : item);
}

void CFrameWnd::OnIdleUpdateCmdUI(BOOL /*disableIfNoHandler*/) {
  if (MenuFrame() != this || menuBar_ == nullptr) return;
  CMenu* menu = GetMenu();
  // The command items of the menu bar itself.
  for (UINT i = 0; menu != nullptr && i < menu->GetMenuItemCount(); ++i) {
    const UINT id = menu->GetMenuItemID(static_cast<int>(i));
    // Leaves out separators (0) and popups (0xFFFFFFFF), which have no command to update.
    if (id == 0 || id == 0xFFFFFFFFu) continue;
    CMenuCmdUI ui;
    ui.m_nID = id;
    ui.m_nIndex = i;
    ui.m_nIndexMax = menu->GetMenuItemCount();
    ui.m_pMenu = menu;
    ui.DoUpdate(this, TRUE);
  }
  // The updates above may have changed an item and with it the revision. While a menu is open the
  // rebuild is skipped, but the recorded revision stays old, so a later idle call still catches
  // the change.
  if (menu != shownMenu_ || (menu != nullptr && menu->Revision() != shownRevision_)) {
    // Popups rebuild when they open; only a change of the bar's own items is shown here.
    if (!inMenu_) RebuildMenuBar();
  }
}

// Unpacks the menu messages for their handlers. For WM_INITMENUPOPUP the low word is the popup's
// index and the high word tells whether it is the system menu, which ShowingPopup sends as 0.
LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITMENU: OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam))); return 0;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(static_cast<DWORD>(lParam)),
                      HIWORD(static_cast<DWORD>(lParam)));
      return 0;
    case WM_MENUSELECT:
      OnMenuSelect(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)), reinterpret_cast<HMENU>(lParam));
      return 0;
    case WM_SETMESSAGESTRING: return OnSetMessageString(wParam, lParam);
    case WM_QUERYENDSESSION: return OnQueryEndSession();
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}
