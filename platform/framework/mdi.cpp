/*
 * Builds multiple-document windows on Qt's QMdiArea: a client window wraps the area and child
 * frames wrap its sub-windows. The main frame must have its client before children can be made. Qt
 * reports activation to OnActiveChildChanged, which switches the menu and tells the old and new
 * views; lastActive_ keeps a change from being told twice. A minimized child is hidden and
 * replaced by a small icon window, and icon_ marks that state. Presses on a child's border or
 * title go through an event filter to the frame first, and what the program draws there is laid
 * over Qt's decoration.
 */
#include "platform/framework/mdi.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QPainter>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <algorithm>
#include <cmath>

#include "platform/framework/application.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/window_dc.h"
#include "platform/framework/window_widget.h"
#include "platform/gdi/dc.h"
#include "platform/win/string_table.h"

namespace {

// Compares addresses only and never reads through w, so it can be asked about a window that may
// already be destroyed.
bool isLive(const CWnd* w) {
  const auto& all = AllWindows();
  return std::find(all.begin(), all.end(), w) != all.end();
}

// A child frame's sub-window: closing it is the frame's WM_CLOSE.
class ChildSubWindow : public QMdiSubWindow {
 public:
  explicit ChildSubWindow(CMDIChildWnd* frame) : frame_(frame) {}
  // Called when the frame is being destroyed, so that a late close event of the sub-window queues
  // nothing for it.
  void Disown() { frame_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Qt must not close the sub-window on its own. The frame gets WM_CLOSE through the queue and
    // decides, for example after asking about its document.
    event->ignore();
    if (frame_ != nullptr && isLive(frame_) && framework_detail::AcceptsInput(frame_)) {
      framework_detail::QueueInput(frame_, WM_CLOSE, 0, 0);
    }
  }

 private:
  CMDIChildWnd* frame_;
};

}  // namespace

void installNonClientFilter(CMDIChildWnd* frame, QMdiSubWindow* sub);

namespace {

// The digit becomes the mnemonic and ampersands in the title are doubled so that they show as
// text: window 2 titled "R&D" gives "&2 R&&D".
std::string windowListText(int number, const std::string& title) {
  std::string escaped;
  for (char c : title) {
    escaped += c;
    if (c == '&') escaped += '&';
  }
  return "&" + std::to_string(number) + " " + escaped;
}

}  // namespace

// ---- the client ----

QMdiArea* CMDIClientWnd::Area() const { return static_cast<QMdiArea*>(GetWidget()); }

bool CMDIClientWnd::MakeWidgets(CREATESTRUCT& cs) {
  CWnd* parent = cs.hwndParent;
  if (parent == nullptr || parent->GetWidget() == nullptr) return false;
  auto* area = new QMdiArea(parent->ClientWidget());
  area->setBackground(QBrush(QColor(128, 128, 128)));
  const bool bars = (cs.style & (WS_HSCROLL | WS_VSCROLL)) != 0;
  area->setHorizontalScrollBarPolicy(bars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(bars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Without this option Qt maximizes the next sub-window activated after a maximized one, which
  // would change a child's state merely by switching to it.
  area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
  ownsWidget_ = true;
  Attach(area, parent, static_cast<int>(cs.id));
  // Sub-windows are children of the area's viewport, not of the area itself. WindowInZOrder walks
  // the client widget's children, so it depends on this choice.
  SetClientWidget(area->viewport());
  area->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
  auto* frame = dynamic_cast<CMDIFrameWnd*>(parent);
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [frame](QMdiSubWindow*) {
    // The signal can still arrive while the windows are being taken down, hence the check before
    // the frame is used.
    if (frame != nullptr && isLive(frame)) frame->OnActiveChildChanged();
  });
  return true;
}

// Only the first child and the next sibling are supported, both in z-order from the top; other
// commands give nullptr. Together they let a caller walk the siblings as ChildrenInZOrder does.
CWnd* CWnd::GetWindow(UINT cmd) const {
  if (cmd == GW_CHILD) return framework_detail::WindowInZOrder(this, nullptr);
  if (cmd == GW_HWNDNEXT && parent_ != nullptr) return framework_detail::WindowInZOrder(parent_, this);
  return nullptr;
}

CWnd* framework_detail::WindowInZOrder(const CWnd* parent, const CWnd* after) {
  if (parent == nullptr || parent->ClientWidget() == nullptr) return nullptr;
  // Qt keeps siblings bottom first; raising moves a widget to the end.
  const QObjectList& list = parent->ClientWidget()->children();
  // Without a window to start after, the first match is returned, which is the topmost one.
  bool passed = after == nullptr;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto* w = qobject_cast<QWidget*>(*it);
    if (w == nullptr) continue;
    CWnd* window = WindowFromWidget(w);
    // Helper widgets of Qt and nested widgets are passed over: the widget must be the window's own
    // outer widget, and the window a direct child of parent.
    if (window == nullptr || window->GetParent() != parent || window->GetWidget() != w) continue;
    if (passed) return window;
    // Tested after the return above, so the search yields the window below "after" and not "after"
    // itself.
    if (window == after) passed = true;
  }
  return nullptr;
}

// ---- the MDI frame ----

CMDIFrameWnd::CMDIFrameWnd() {
  auto anyChild = [this](CCmdUI* ui) { ui->Enable(MDIGetActive() != nullptr); };
  MapCommand(ID_WINDOW_ARRANGE, [this] { MDIIconArrange(); });
  MapCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
  MapCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(MDITILE_HORIZONTAL); });
  MapCommand(ID_WINDOW_TILE_VERT, [this] { MDITile(MDITILE_VERTICAL); });
  MapUpdateCommandUI(ID_WINDOW_ARRANGE, anyChild);
  MapUpdateCommandUI(ID_WINDOW_CASCADE, anyChild);
  MapUpdateCommandUI(ID_WINDOW_TILE_HORZ, anyChild);
  MapUpdateCommandUI(ID_WINDOW_TILE_VERT, anyChild);
  // Handles the numbered entries that PreparePopup adds to the window menu. Both must list the
  // children in the same order, or an entry would activate the wrong window.
  MapCommandRange(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + 0xFE, [this](UINT id) {
    const std::vector<CMDIChildWnd*> children = ChildrenInZOrder();
    // The list is numbered in the order the children were made.
    std::vector<CMDIChildWnd*> made;
    for (CWnd* c : client_ != nullptr ? client_->Children() : std::vector<CWnd*>{}) {
      if (auto* child = dynamic_cast<CMDIChildWnd*>(c)) made.push_back(child);
    }
    // The first id gives index 0, so the first id plus 2 means the third child made. An index past
    // the end is ignored, as when a child has gone since the list was shown.
    const std::size_t k = id - AFX_IDM_FIRST_MDICHILD;
    if (k < made.size()) MDIActivate(made[k]);
  });
}

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT* cs, CCreateContext* /*context*/) {
  client_ = new CMDIClientWnd;
  RECT r;
  GetClientRect(&r);
  // The frame's scroll bar styles are handed to the client, where they decide whether the area may
  // show scroll bars.
  const DWORD style = WS_CHILD | WS_VISIBLE | (cs != nullptr ? cs->style & (WS_HSCROLL | WS_VSCROLL) : 0);
  if (!client_->Create("", style, r, this, AFX_IDW_PANE_FIRST)) {
    // Nothing was made: the client never got a window to delete itself after.
    delete client_;
    client_ = nullptr;
    return FALSE;
  }
  return TRUE;
}

// Asks Qt at the time of the call instead of using lastActive_, which may lag behind during a
// change. The maximized flag is written even without an active child, as FALSE.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  CMDIChildWnd* active = nullptr;
  if (client_ != nullptr && client_->IsCreated()) {
    if (QMdiSubWindow* sub = client_->Area()->activeSubWindow()) {
      active = dynamic_cast<CMDIChildWnd*>(WindowFromWidget(sub));
    }
  }
  if (maximized != nullptr) *maximized = active != nullptr && active->IsZoomed();
  return active;
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
  auto* c = dynamic_cast<CMDIChildWnd*>(child);
  if (c == nullptr || client_ == nullptr || !c->IsCreated()) return;
  client_->Area()->setActiveSubWindow(c->SubWindow());
  // Qt sends no signal when the child is already active, so the update is run here as well. A
  // second run after the signal notifies no view again, because lastActive_ already matches.
  OnActiveChildChanged();
}

void CMDIFrameWnd::MDINext() {
  if (client_ != nullptr) client_->Area()->activateNextSubWindow();
}

void CMDIFrameWnd::MDIMaximize(CWnd* child) {
  if (auto* c = dynamic_cast<CMDIChildWnd*>(child)) c->MDIMaximize();
}

void CMDIFrameWnd::MDIRestore(CWnd* child) {
  if (auto* c = dynamic_cast<CMDIChildWnd*>(child)) c->MDIRestore();
}

// The topmost child comes first. Icon windows are also children of the client, and the cast leaves
// them out.
std::vector<CMDIChildWnd*> CMDIFrameWnd::ChildrenInZOrder() const {
  std::vector<CMDIChildWnd*> out;
  if (client_ == nullptr) return out;
  for (CWnd* w = client_->GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
    if (auto* c = dynamic_cast<CMDIChildWnd*>(w)) out.push_back(c);
  }
  return out;
}

int CMDIFrameWnd::PlacementStep() const {
  // Caption height + frame width of a sub-window: where its client starts.
  QMdiSubWindow probe;
  // The probe takes over the inner widget and deletes it when it goes out of scope.
  probe.setWidget(new QWidget);
  probe.resize(200, 200);
  probe.ensurePolished();
  int top = probe.contentsMargins().top();
  // A style that reports no top margin is measured by its title bar height and frame width
  // instead.
  if (top <= 0) {
    top = probe.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &probe) +
          probe.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &probe);
  }
  // At least 1, because callers divide by three times this step. A top margin of 24 gives a step
  // of 23.
  return std::max(1, top - 1);
}

// Places a new child along the cascade diagonal. With a step of 23 and a client of 800 x 600, n is
// 600 / 69 = 8, so the positions repeat after nine children. With ten children present, k is 10 %
// 9 = 1 and the rectangle runs from (23, 23) to (639, 439). The child must not be created yet, or
// it would count itself.
RECT CMDIFrameWnd::NewChildRect() const {
  RECT client{0, 0, 0, 0};
  if (client_ != nullptr) client_->GetClientRect(&client);
  const int s = PlacementStep();
  const int n = std::max(0, client.bottom / (3 * s));
  std::size_t count = 0;
  if (client_ != nullptr) {
    for (CWnd* c : client_->Children()) {
      if (dynamic_cast<CMDIChildWnd*>(c) != nullptr) ++count;
    }
  }
  const int k = static_cast<int>(count % static_cast<std::size_t>(n + 1));
  RECT r;
  SetRect(&r, k * s, k * s, k * s + std::max(1, client.right - n * s), k * s + std::max(1, client.bottom - n * s));
  return r;
}

void CMDIFrameWnd::MDICascade() {
  if (client_ == nullptr) return;
  RECT client;
  client_->GetClientRect(&client);
  const int s = PlacementStep();
  const int n = std::max(0, client.bottom / (3 * s));
  // Working from the bottom up leaves the topmost child furthest down the diagonal, so the title
  // bars behind it stay visible. The z-order itself is not changed.
  std::vector<CMDIChildWnd*> order = ChildrenInZOrder();
  std::reverse(order.begin(), order.end());  // bottom of the z-order first
  int k = 0;
  for (CMDIChildWnd* c : order) {
    if (c->IsIconic()) continue;
    // A maximized child is restored first, so that the new geometry applies to its normal state.
    if (c->IsZoomed()) c->MDIRestore();
    const int at = (k % (n + 1)) * s;
    c->SubWindow()->setGeometry(at, at, std::max(1, client.right - n * s), std::max(1, client.bottom - n * s));
    // Only placed children advance the position, so minimized ones leave no hole in the cascade.
    ++k;
  }
}

// Lays the children that are not minimized out in bands. Five children give r = 2 and two bands:
// the first holds 2 windows and the last the remaining 3. In a client of 800 x 600 tiled
// vertically, the bands are 400 wide and the last one has windows 200 high.
void CMDIFrameWnd::MDITile(UINT how) {
  if (client_ == nullptr) return;
  std::vector<CMDIChildWnd*> order;
  for (CMDIChildWnd* c : ChildrenInZOrder()) {
    if (!c->IsIconic()) order.push_back(c);
  }
  const int count = static_cast<int>(order.size());
  if (count == 0) return;
  RECT client;
  client_->GetClientRect(&client);
  const int width = client.right;
  int height = client.bottom;
  // The icon row stays free.
  if (order.size() != ChildrenInZOrder().size()) height = std::max(1, height - GetSystemMetrics(SM_CYICONSPACING));
  const int r = std::max(1, static_cast<int>(std::floor(std::sqrt(static_cast<double>(count)))));
  const int c = count / r;
  const bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
  // Bands (columns, or rows when horizontal) of r windows each; the last band takes the rest.
  const int bands = c;
  const int across = horizontal ? height : width;
  const int along = horizontal ? width : height;
  int index = 0;
  for (int b = 0; b < bands; ++b) {
    const int inBand = b == bands - 1 ? count - index : r;
    // Both edges come from the same formula, so neighbours meet without gaps and rounding is
    // spread out: 100 pixels in three bands give the edges 0, 33, 66 and 100.
    const int b0 = across * b / bands;
    const int b1 = across * (b + 1) / bands;
    for (int i = 0; i < inBand; ++i, ++index) {
      const int a0 = along * i / inBand;
      const int a1 = along * (i + 1) / inBand;
      CMDIChildWnd* child = order[static_cast<std::size_t>(index)];
      if (child->IsZoomed()) child->MDIRestore();
      // The sums are the same for both directions; only the roles of x and y are swapped.
      if (horizontal) {
        child->SubWindow()->setGeometry(a0, b0, a1 - a0, b1 - b0);
      } else {
        child->SubWindow()->setGeometry(b0, a0, b1 - b0, a1 - a0);
      }
    }
  }
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  if (CMDIChildWnd* c = MDIGetActive()) return c;
  return this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  if (CMDIChildWnd* c = MDIGetActive()) return c->GetActiveDocument();
  return CFrameWnd::GetActiveDocument();
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg) {
  // The key must come from a window in the same top-level window, which leaves out the keys of
  // dialogs.
  if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && msg->hwnd != nullptr && IsCreated() &&
      msg->hwnd->GetWidget() != nullptr && msg->hwnd->GetWidget()->window() == GetWidget()->window()) {
    // Keys inside the child were its own already (the window chain passes the child first).
    CMDIChildWnd* active = MDIGetActive();
    // Covers focus outside the child, for example in a control bar. The child's table is used, but
    // the command goes to this frame, whose OnCmdMsg offers it to the child first.
    if (active != nullptr && !active->IsSelfOrDescendant(msg->hwnd) && active->m_hAccelTable != nullptr &&
        TranslateAccelerator(this, active->m_hAccelTable, msg)) {
      return TRUE;
    }
  }
  return CFrameWnd::PreTranslateMessage(msg);
}

// The active child, with its view and document, has the first chance at a command. The main
// frame's own route runs only when the child did not handle it.
BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  if (CMDIChildWnd* c = MDIGetActive(); c != nullptr && c->OnCmdMsg(id, code, extra, info)) return TRUE;
  return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

void CMDIFrameWnd::PreparePopup(CMenu* popup) {
  bool windowMenu = false;
  // The popup is known as the window menu by its commands, not by its position or text. The loop
  // relies on the arrange, cascade and tile ids lying in one run.
  for (UINT id = ID_WINDOW_ARRANGE; id <= ID_WINDOW_TILE_HORZ; ++id) {
    if (popup->GetMenuState(id, MF_BYCOMMAND) != 0xFFFFFFFFu) windowMenu = true;
  }
  if (!windowMenu) return;
  // Take away the list shown before (and its separator), then list the children anew.
  for (int i = static_cast<int>(popup->GetMenuItemCount()) - 1; i >= 0; --i) {
    const UINT id = popup->GetMenuItemID(i);
    // A sub-popup has the id 0xFFFFFFFF, which is above the list's first id too and has to be kept
    // out. Going backwards means that a deletion does not shift items still to be visited.
    if (id >= AFX_IDM_FIRST_MDICHILD && id != 0xFFFFFFFFu) {
      popup->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
      // Only the first list entry has the separator just above it. Removing that as well takes two
      // items away, so the index steps back once more.
      if (i > 0 && popup->GetMenuItemID(i - 1) == 0) {
        popup->DeleteMenu(static_cast<UINT>(i - 1), MF_BYPOSITION);
        --i;
      }
    }
  }
  std::vector<CMDIChildWnd*> made;
  for (CWnd* c : client_ != nullptr ? client_->Children() : std::vector<CWnd*>{}) {
    if (auto* child = dynamic_cast<CMDIChildWnd*>(c)) made.push_back(child);
  }
  // Without children the separator is not added either, so the menu does not end in a bare line.
  if (made.empty()) return;
  popup->AppendMenu(MF_SEPARATOR);
  CMDIChildWnd* active = MDIGetActive();
  for (std::size_t k = 0; k < made.size(); ++k) {
    const std::string text = windowListText(static_cast<int>(k + 1), made[k]->GetWindowText());
    // The id holds the child's place in creation order, which the command range handler turns back
    // into the same child.
    popup->AppendMenu(MF_STRING | (made[k] == active ? MF_CHECKED : 0), AFX_IDM_FIRST_MDICHILD + k, text.c_str());
  }
}

void CMDIFrameWnd::OnActiveChildChanged() {
  CMDIChildWnd* active = MDIGetActive();
  // A child without a shared menu, or no child at all, leaves nullptr, which SetMenu takes as the
  // frame's own menu.
  CMenu* wanted = active != nullptr && active->m_pMenuShared != nullptr ? active->m_pMenuShared : nullptr;
  if (GetMenu() != (wanted != nullptr ? wanted : &ownMenu_) || !inMenu_) {
    // The menu is changed only when it differs, since this method also runs for activations that
    // keep the same menu.
    if (menu_ != (wanted != nullptr ? wanted : &ownMenu_)) SetMenu(wanted);
  }
  if (active != lastActive_) {
    CMDIChildWnd* old = lastActive_;
    // Stored before the views are told: if a view's handler causes another activation, the nested
    // call compares against the new child and does not repeat this change.
    lastActive_ = active;
    // The previous child may have been destroyed since it was stored, so it is looked up before
    // use. The old view is told before the new one.
    if (old != nullptr && isLive(old) && old->GetActiveView() != nullptr) {
      old->GetActiveView()->OnActivateView(FALSE, active != nullptr ? active->GetActiveView() : nullptr, old->GetActiveView());
    }
    if (active != nullptr && active->GetActiveView() != nullptr) {
      active->GetActiveView()->OnActivateView(TRUE, active->GetActiveView(), nullptr);
    }
  }
  // A maximized child's title is not added to the main window's.
  SetNativeText(GetWindowText());
  // Activation repaints the children's decoration.
  for (CWnd* c : client_ != nullptr ? client_->Children() : std::vector<CWnd*>{}) {
    if (auto* child = dynamic_cast<CMDIChildWnd*>(c)) child->postNcPaint();
  }
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!IsCreated()) return;
  CDocument* doc = GetActiveDocument();
  // Gives "Program - Report" for a frame titled "Program" and a document titled "Report". Without
  // a document only the frame's title is left, and an empty frame title then changes nothing.
  if (addToTitle && (m_dwStyle & FWS_ADDTOTITLE) && doc != nullptr) {
    SetWindowText(m_strTitle + " - " + doc->GetTitle());
  } else if (!m_strTitle.empty()) {
    SetWindowText(m_strTitle);
  }
}

// ---- child frames ----

CMDIChildWnd::CMDIChildWnd() = default;

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const { return dynamic_cast<CMDIFrameWnd*>(GetParentFrame()); }

// Gives nullptr while the frame has no window, which the other methods use as their test for that.
QMdiSubWindow* CMDIChildWnd::SubWindow() const { return qobject_cast<QMdiSubWindow*>(GetWidget()); }

BOOL CMDIChildWnd::Create(const std::string& title, DWORD style, const RECT* rect, CMDIFrameWnd* parent, CCreateContext* context) {
  if (parent == nullptr) parent = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (parent == nullptr || parent->GetMDIClient() == nullptr) {
    // The frame is gone after this, so a caller must not touch it once Create has returned FALSE.
    if (m_bAutoDelete) delete this;
    return FALSE;
  }
  const RECT place = rect != nullptr ? *rect : parent->NewChildRect();
  m_strTitle = title;
  m_dwStyle = style | WS_CHILD;
  // The window is made hidden, so the view can be created before the child first appears. On
  // failure a frame that owns itself has already been deleted, so no member may be used after this
  // return.
  if (!CreateFrameWindow(title, (style | WS_CHILD) & ~WS_VISIBLE, place, parent->GetMDIClient(), context)) return FALSE;
  if (style & WS_VISIBLE) {
    SubWindow()->show();
    MDIActivate();
  }
  return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  std::string title = LoadStringText(id);
  // Only the first line of the string is the title: "Sheet\nReport" gives "Sheet".
  if (const auto nl = title.find('\n'); nl != std::string::npos) title.erase(nl);
  if (context != nullptr && context->m_pNewDocTemplate != nullptr) {
    // A template's menu and accelerators are borrowed by all its frames. Without a template the
    // frame loads an accelerator table and keeps the main frame's menu.
    m_pMenuShared = context->m_pNewDocTemplate->GetSharedMenu();
    m_hAccelTable = context->m_pNewDocTemplate->m_hAccelTable;
  } else {
    m_hAccelTable = LoadAccelerators(id);
  }
  m_nIconId = id;
  m_nIDHelp = id;
  // A template's frame shows when InitialUpdateFrame activates it.
  return Create(title, style & ~WS_VISIBLE, nullptr, dynamic_cast<CMDIFrameWnd*>(parent), context);
}

bool CMDIChildWnd::MakeWidgets(CREATESTRUCT& cs) {
  auto* client = dynamic_cast<CMDIClientWnd*>(cs.hwndParent);
  if (client == nullptr || !client->IsCreated()) return false;
  auto* sub = new ChildSubWindow(this);
  auto* inner = new WindowWidget(this, nullptr);
  sub->setWidget(inner);
  // The sub-window must live as long as the frame's window, so closing it may not delete it.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  client->Area()->addSubWindow(sub);
  ownsWidget_ = true;
  Attach(sub, client, static_cast<int>(cs.id));
  SetClientWidget(inner);
  sub->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
  // The sub-window now has its size, so the backing image can be made to fit the inner widget.
  ResizeBacking(inner->width(), inner->height());
  installNonClientFilter(this, sub);
  QObject::connect(sub, &QMdiSubWindow::windowStateChanged, sub, [this](Qt::WindowStates, Qt::WindowStates now) {
    // Catches Qt's own minimizing, such as by the title bar button, and turns it into our icon. It
    // waits for the event loop because Qt is still inside its state change. The sub-window is the
    // timer's context, so the call is dropped if that goes first.
    if ((now & Qt::WindowMinimized) && icon_ == nullptr) {
      QTimer::singleShot(0, SubWindow(), [this] { MDIMinimize(); });
    }
    if (CMDIFrameWnd* f = GetMDIFrame(); f != nullptr && isLive(f)) f->SetNativeText(f->GetWindowText());
  });
  return true;
}

void CMDIChildWnd::SetNativeText(const std::string& text) {
  if (QMdiSubWindow* sub = SubWindow()) sub->setWindowTitle(QString::fromStdString(text));
  // Qt may put a maximized child's title into the main window's title, so the main frame's text is
  // set again.
  if (CMDIFrameWnd* f = GetMDIFrame(); f != nullptr && isLive(f)) f->SetNativeText(f->GetWindowText());
}

CFrameWnd* CMDIChildWnd::MenuFrame() {
  CFrameWnd* top = GetTopLevelFrame();
  return top != nullptr ? top : this;
}

void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() { ShowWindow(SW_SHOWMAXIMIZED); }

void CMDIChildWnd::MDIRestore() { ShowWindow(SW_RESTORE); }

// The icon decides, not Qt's state: MDIMinimize resets Qt's minimized state and hides the
// sub-window.
BOOL CMDIChildWnd::IsIconic() const { return icon_ != nullptr; }

BOOL CMDIChildWnd::IsZoomed() const { return SubWindow() != nullptr && SubWindow()->isMaximized(); }

void CMDIChildWnd::ActivateFrame(int cmdShow) {
  QMdiSubWindow* sub = SubWindow();
  if (sub == nullptr) return;
  // Only the maximized form of cmdShow matters here; with other values a hidden child is shown and
  // a visible one keeps its state.
  if (cmdShow == SW_SHOWMAXIMIZED) {
    sub->showMaximized();
  } else if (!sub->isVisible()) {
    sub->show();
  }
  MDIActivate();
  if (m_pViewActive != nullptr) m_pViewActive->SetFocus();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!IsCreated()) return;
  CDocument* doc = GetActiveDocument();
  if (addToTitle && (m_dwStyle & FWS_ADDTOTITLE) && doc != nullptr) {
    // Several frames of one document are told apart by ":n".
    std::vector<CFrameWnd*> frames;
    // Frames are gathered in the order of the document's views, without duplicates, so a frame
    // with two split views counts once. The second of two frames on "Report" is titled "Report:2".
    for (CView* v : doc->GetViews()) {
      CFrameWnd* f = v->GetParentFrame();
      if (f != nullptr && std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
    }
    std::string title = doc->GetTitle();
    if (frames.size() > 1) {
      const auto at = std::find(frames.begin(), frames.end(), this);
      title += ":" + std::to_string((at - frames.begin()) + 1);
    }
    SetWindowText(title);
  }
  // The main title may hold the active document's title, so it is refreshed with the child's.
  if (CMDIFrameWnd* f = GetMDIFrame()) f->OnUpdateFrameTitle(TRUE);
}

int CMDIChildWnd::OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message) {
  const int result = CFrameWnd::OnMouseActivate(topLevel, hitTest, message);
  // A press in a child that is already active skips the activation and its menu and title updates.
  if (CMDIFrameWnd* f = GetMDIFrame(); f != nullptr && f->MDIGetActive() != this) MDIActivate();
  return result;
}

void CMDIChildWnd::OnDestroy() {
  // First of all, so that close events during the teardown no longer reach this frame.
  if (auto* sub = dynamic_cast<ChildSubWindow*>(GetWidget())) sub->Disown();
  // Window contexts that were not given back with ReleaseDC are deleted here.
  for (CDC* dc : ncDCs_) delete dc;
  ncDCs_.clear();
  if (icon_ != nullptr) {
    CWnd* icon = icon_;
    // Cleared before the icon is destroyed: the icon's own OnDestroy then finds no match, and
    // other code no longer sees a minimized child.
    icon_ = nullptr;
    icon->DestroyWindow();
  }
  CMDIFrameWnd* f = GetMDIFrame();
  // The dying child must not be told that it lost the activation in the update below.
  if (f != nullptr && f->lastActive_ == this) f->lastActive_ = nullptr;
  CFrameWnd::OnDestroy();
  if (f != nullptr && f->client_ != nullptr && f->client_->IsCreated()) {
    QMdiArea* area = f->client_->Area();
    // Taken out of the area before the active child is asked for, so the dying sub-window can't be
    // chosen again.
    area->removeSubWindow(GetWidget());
    // As the older system does, the next child takes over when the active one goes.
    if (area->activeSubWindow() == nullptr) {
      const QList<QMdiSubWindow*> left = area->subWindowList(QMdiArea::StackingOrder);
      // The stacking order runs from bottom to top, so the last entry is the topmost child left.
      if (!left.isEmpty()) area->setActiveSubWindow(left.last());
    }
    f->OnActiveChildChanged();
  }
}

// ---- minimized children ----

namespace {
constexpr int kIconPicture = 32;
}  // namespace

// The icon of a minimized child: its picture, the title below. A double click restores, a drag
// moves it, a click opens the system menu, a right press is the frame's non-client right press.
class MinimizedIcon : public CWnd {
 public:
  explicit MinimizedIcon(CMDIChildWnd* frame) : frame_(frame) { SetBackgroundColor(RGB(128, 128, 128)); }
  // The icon deletes itself after its window, so it has to be made with new and callers only
  // destroy the window.
  void PostNcDestroy() override { delete this; }

 protected:
  // The MDI client may take the icon away before its frame.
  void OnDestroy() override {
    if (frame_->icon_ == this) frame_->icon_ = nullptr;
  }
  void OnPaint() override {
    // The context is needed to begin and end the paint, although the drawing goes straight into
    // the backing image.
    CPaintDC dc(this);
    QImage* target = BackingImage();
    QPainter p(target);
    p.fillRect(target->rect(), QColor(128, 128, 128));
    const int x = (target->width() - kIconPicture) / 2;
    // The class icon comes first, then the icon of the resource id. If neither gives an image, the
    // frame's own 32 x 32 painting is used.
    HICON icon = frame_->ClassIcon() != nullptr ? frame_->ClassIcon() : frame_->m_nIconId != 0 ? ::LoadIcon(frame_->m_nIconId) : nullptr;
    if (icon != nullptr && !icon->image.isNull()) {
      p.drawImage(QRect(x, 2, kIconPicture, kIconPicture), icon->image);
    } else {
      // A frame class without an icon paints its own, as its 32 x 32 client.
      p.drawImage(QPoint(x, 2), frame_->BackingImage()->copy(0, 0, kIconPicture, kIconPicture));
    }
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRect(0, kIconPicture + 4, target->width(), target->height() - kIconPicture - 4),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(frame_->GetWindowText()));
  }
  void OnLButtonDblClk(UINT, POINT) override { frame_->MDIRestore(); }
  void OnLButtonDown(UINT, POINT point) override {
    // Capture keeps the moves coming to the icon when the pointer leaves it during a fast drag.
    SetCapture();
    pressed_ = point;
    moved_ = false;
  }
  void OnMouseMove(UINT flags, POINT point) override {
    if (GetCapture() != this || !(flags & MK_LBUTTON)) return;
    const int dx = point.x - pressed_.x;
    const int dy = point.y - pressed_.y;
    // Movement under 3 pixels in both directions still counts as a click and opens the menu. Once
    // a drag has begun the limit no longer applies, so small steps follow the pointer.
    if (!moved_ && std::abs(dx) < 3 && std::abs(dy) < 3) return;
    moved_ = true;
    QWidget* w = GetWidget();
    // The point is relative to the icon, which moves along, so the difference from the press point
    // is just the step still missing. A press at (10, 10) now seen at (14, 10) moves the icon by
    // 4.
    w->move(w->pos() + QPoint(dx, dy));
    // Kept in the frame, so the next minimizing puts the icon in the same place.
    frame_->iconPos_ = POINT{w->x(), w->y()};
  }
  void OnLButtonUp(UINT, POINT) override {
    // The capture is given up before the menu opens, which needs the mouse for itself.
    if (GetCapture() == this) ReleaseCapture();
    if (!moved_) showSystemMenu();
  }
  void OnRButtonDown(UINT, POINT point) override {
    // Non-client messages carry screen coordinates, unlike the client press received here.
    ClientToScreen(&point);
    ::SendMessage(frame_, WM_NCRBUTTONDOWN, HTCAPTION, MakePointParam(point.x, point.y));
  }

 private:
  void showSystemMenu() {
    // The menu belongs to the client: its Restore takes the icon away while the menu still runs.
    QWidget* owner = GetParent() != nullptr && GetParent()->GetWidget() != nullptr ? GetParent()->GetWidget() : GetWidget();
    auto* menu = new QMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions capture the frame and not the icon, because restoring or maximizing deletes the
    // icon before the action has returned.
    CMDIChildWnd* frame = frame_;
    QObject::connect(menu->addAction("&Restore"), &QAction::triggered, menu, [frame] { frame->MDIRestore(); });
    QObject::connect(menu->addAction("Ma&ximize"), &QAction::triggered, menu, [frame] { frame->MDIMaximize(); });
    menu->addSeparator();
    // Posted instead of sent, so the frame is not closed from inside the menu's own signal.
    QObject::connect(menu->addAction("&Close"), &QAction::triggered, menu, [frame] { ::PostMessage(frame, WM_CLOSE, 0, 0); });
    QObject::connect(menu->addAction("Nex&t"), &QAction::triggered, menu, [frame] {
      if (CMDIFrameWnd* f = frame->GetMDIFrame()) f->MDINext();
    });
    menu->popup(QCursor::pos());
  }

  CMDIChildWnd* frame_;
  POINT pressed_{0, 0};
  bool moved_ = false;
};

// Finds the first free cell, filling rows from the bottom left upwards. With cells of 75 x 75 in a
// client of 300 x 200 there are 4 columns, and k = 5 gives column 1 of the second row: (75, 50).
// The icon passed as except does not block a cell.
POINT CMDIFrameWnd::NextIconCell(const CWnd* except) const {
  RECT client{0, 0, 0, 0};
  if (client_ != nullptr) client_->GetClientRect(&client);
  const int cx = GetSystemMetrics(SM_CXICONSPACING);
  const int cy = GetSystemMetrics(SM_CYICONSPACING);
  const int columns = std::max(1, static_cast<int>(client.right) / cx);
  for (int k = 0;; ++k) {
    const POINT cell{(k % columns) * cx, client.bottom - (k / columns + 1) * cy};
    bool taken = false;
    for (CWnd* c : client_ != nullptr ? client_->Children() : std::vector<CWnd*>{}) {
      auto* child = dynamic_cast<CMDIChildWnd*>(c);
      if (child == nullptr || child->icon_ == nullptr || child->icon_ == except) continue;
      if (child->icon_->GetWidget()->pos() == QPoint(cell.x, cell.y)) taken = true;
    }
    // The limit ends the search when the cells tried are all taken; the icon then shares a cell.
    if (!taken || k > 1000) return cell;
  }
}

void CMDIFrameWnd::MDIIconArrange() {
  if (client_ == nullptr) return;
  // Every icon into the cells from the bottom left, in the order the children were made.
  std::vector<CMDIChildWnd*> icons;
  for (CWnd* c : client_->Children()) {
    if (auto* child = dynamic_cast<CMDIChildWnd*>(c); child != nullptr && child->icon_ != nullptr) icons.push_back(child);
  }
  // All icons are moved out of sight first. Otherwise one not yet placed could occupy a cell and
  // push an earlier one further along.
  for (CMDIChildWnd* c : icons) c->icon_->GetWidget()->move(-10000, -10000);
  for (CMDIChildWnd* c : icons) {
    const POINT cell = NextIconCell(c->icon_);
    c->icon_->GetWidget()->move(cell.x, cell.y);
    c->iconPos_ = cell;
  }
}

void CMDIChildWnd::MDIMinimize() {
  QMdiSubWindow* sub = SubWindow();
  CMDIFrameWnd* f = GetMDIFrame();
  if (sub == nullptr || f == nullptr || icon_ != nullptr) return;
  // The geometry is saved only from the normal state, because that of a maximized child is not
  // what a later restore should use.
  if (!sub->isMaximized() && !sub->isMinimized()) normal_ = sub->geometry();
  {
    // The state change below would run the handler connected in MakeWidgets, so the sub-window's
    // signals are held back for this step.
    const QSignalBlocker block(sub);
    sub->setWindowState(Qt::WindowNoState);
  }
  sub->hide();
  // A negative x means that no place is remembered yet. A dragged, arranged or set position is
  // used again.
  const POINT at = iconPos_.x >= 0 ? iconPos_ : f->NextIconCell();
  iconPos_ = at;
  auto* icon = new MinimizedIcon(this);
  const int cx = GetSystemMetrics(SM_CXICONSPACING);
  const int cy = GetSystemMetrics(SM_CYICONSPACING);
  RECT r{at.x, at.y, at.x + cx, at.y + cy};
  // Stored before the icon's window is made, so the frame already counts as minimized for code
  // that runs during the creation and for PaintsWhileHidden below.
  icon_ = icon;
  // A frame without an icon paints its own into a 32 x 32 client.
  icon->Create("", WS_CHILD | WS_VISIBLE, r, f->GetMDIClient());
  if (PaintsWhileHidden()) {
    // The hidden client shrinks to the picture's size and paints at once, so that the icon finds a
    // finished image to copy.
    ClientWidget()->resize(kIconPicture, kIconPicture);
    ResizeBacking(kIconPicture, kIconPicture);
    Invalidate(TRUE);
    RunUpdate();
  }
  icon->GetWidget()->raise();
  ::SendMessage(this, WM_SIZE, SIZE_MINIMIZED, MakePointParam(kIconPicture, kIconPicture));
  // Hiding the sub-window can change which child is active, so the menu and the views are brought
  // up to date.
  f->OnActiveChildChanged();
}

bool CMDIChildWnd::PaintsWhileHidden() const {
  // True only for a minimized frame that has neither a class icon nor a loadable resource icon,
  // and so must paint its own picture.
  return icon_ != nullptr && ClassIcon() == nullptr && (m_nIconId == 0 || ::LoadIcon(m_nIconId) == nullptr);
}

LRESULT CMDIChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CFrameWnd::WindowProc(message, wParam, lParam);
  // What the frame painted while minimized is its icon's picture.
  if (message == WM_PAINT && icon_ != nullptr) icon_->Invalidate(FALSE);
  return result;
}

void CMDIChildWnd::restoreFromIcon() {
  if (icon_ == nullptr) return;
  CWnd* icon = icon_;
  // Cleared before the destruction, as in OnDestroy, so that the child no longer counts as
  // minimized while its icon goes.
  icon_ = nullptr;
  icon->DestroyWindow();
  if (QMdiSubWindow* sub = SubWindow()) {
    // An unset rectangle is not valid, and the sub-window then keeps the geometry it has.
    if (normal_.isValid()) sub->setGeometry(normal_);
    sub->show();
  }
}

BOOL CMDIChildWnd::ShowWindow(int show) {
  QMdiSubWindow* sub = SubWindow();
  if (sub == nullptr) return FALSE;
  // The result is the earlier visibility, and a minimized child counts as visible although its
  // sub-window is hidden.
  const BOOL was = sub->isVisible() || icon_ != nullptr;
  switch (show) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: MDIMinimize(); return was;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      restoreFromIcon();
      sub->showNormal();
      return was;
    case SW_SHOWMAXIMIZED:
      restoreFromIcon();
      sub->showMaximized();
      return was;
    case SW_HIDE:
      if (icon_ != nullptr) icon_->ShowWindow(SW_HIDE);
      return CWnd::ShowWindow(show);
    default:
      // Other show commands leave a minimized child alone; passing them on could show the
      // sub-window beside its icon.
      if (icon_ != nullptr) return was;
      return CWnd::ShowWindow(show);
  }
}

BOOL CMDIChildWnd::GetWindowPlacement(WINDOWPLACEMENT* wp) const {
  QMdiSubWindow* sub = SubWindow();
  if (wp == nullptr || sub == nullptr) return FALSE;
  wp->length = sizeof(WINDOWPLACEMENT);
  // The flag says that the icon position is meaningful, using the same negative x as the mark for
  // "none".
  wp->flags = iconPos_.x >= 0 ? WPF_SETMINPOSITION : 0;
  wp->showCmd = icon_ != nullptr ? SW_SHOWMINIMIZED : sub->isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  wp->ptMinPosition = iconPos_;
  wp->ptMaxPosition = maxPos_;
  // A minimized or maximized child reports the size it would return to: the saved one when valid,
  // else Qt's. Only a normal child reports its present geometry.
  const QRect normal = icon_ != nullptr || sub->isMaximized() ? (normal_.isValid() ? normal_ : sub->normalGeometry()) : sub->geometry();
  SetRect(&wp->rcNormalPosition, normal.x(), normal.y(), normal.x() + normal.width(), normal.y() + normal.height());
  return TRUE;
}

BOOL CMDIChildWnd::SetWindowPlacement(const WINDOWPLACEMENT* wp) {
  QMdiSubWindow* sub = SubWindow();
  if (wp == nullptr || sub == nullptr) return FALSE;
  const RECT& r = wp->rcNormalPosition;
  // The right and bottom edges are exclusive, so left 10 and right 210 give a width of 200.
  normal_ = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  maxPos_ = wp->ptMaxPosition;
  if (wp->flags & WPF_SETMINPOSITION) iconPos_ = wp->ptMinPosition;
  if (icon_ != nullptr && iconPos_.x >= 0) icon_->GetWidget()->move(iconPos_.x, iconPos_.y);
  switch (wp->showCmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      if (icon_ == nullptr) {
        // Set before minimizing, because MDIMinimize saves the present geometry as the normal one.
        // For a child that is already an icon, the new rectangle just waits in normal_.
        sub->setGeometry(normal_);
        MDIMinimize();
      }
      break;
    case SW_SHOWMAXIMIZED:
      restoreFromIcon();
      sub->setGeometry(normal_);
      sub->showMaximized();
      break;
    default:
      restoreFromIcon();
      // The maximized state has to end first, so that the geometry set next is the normal one.
      if (sub->isMaximized()) sub->showNormal();
      sub->setGeometry(normal_);
      sub->show();
      break;
  }
  return TRUE;
}

// ---- the non-client area of child frames ----

// Shows the pixels the program drew on the non-client image over Qt's decoration.
class NcOverlay : public QWidget {
 public:
  explicit NcOverlay(const QImage* image, QWidget* parent) : QWidget(parent), image_(image) {
    // The overlay covers the whole sub-window, so mouse events must pass through it to the title
    // bar, the border and the client.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_->isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, *image_);
  }

 private:
  // Points to the frame's overlay image and is not owned. The frame may assign a new image to that
  // member, and the next paint then shows it.
  const QImage* image_;
};

// Presses outside a child frame's client: sent at once to the frame; Qt gets them only when the
// frame's handler ran the default.
class NonClientFilter : public QObject {
 public:
  NonClientFilter(CMDIChildWnd* frame, QObject* parent) : QObject(parent), frame_(frame) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    // The sub-window can still receive events while its frame is going away; those are left to Qt.
    if (sub == nullptr || !isLive(frame_)) return false;
    switch (event->type()) {
      case QEvent::Resize:
        if (frame_->overlay_ != nullptr) frame_->overlay_->setGeometry(sub->rect());
        // The grabbed decoration no longer fits the new size, so it has to be taken again.
        frame_->postNcPaint();
        return false;
      case QEvent::WindowTitleChange:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate: frame_->postNcPaint(); return false;
      case QEvent::MouseMove:
        // The drag of a press the frame kept from Qt goes nowhere.
        return swallowing_ && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton);
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease: break;
      default: return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    // Read before a release clears it, so the release that ends a kept press is kept from Qt as
    // well.
    const bool swallowed = swallowing_;
    if (event->type() == QEvent::MouseButtonRelease) swallowing_ = false;
    // Client presses are not handled here. A release over the client still belongs to the earlier
    // press outside it and follows that press.
    if (sub->widget() != nullptr && sub->widget()->geometry().contains(at)) return swallowed;
    const UINT hit = frame_->NonClientHitTest(at);
    const QPoint g = mouse->globalPosition().toPoint();
    const LPARAM point = MakePointParam(g.x(), g.y());
    if (event->type() == QEvent::MouseButtonRelease) {
      if (mouse->button() == Qt::LeftButton) framework_detail::QueueInput(frame_, WM_NCLBUTTONUP, hit, point);
      return swallowed;
    }
    UINT message = 0;
    if (mouse->button() == Qt::LeftButton) message = event->type() == QEvent::MouseButtonDblClick ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN;
    if (mouse->button() == Qt::RightButton) message = WM_NCRBUTTONDOWN;
    if (message == 0) return false;
    // Reset before the message is sent; after it the flag tells whether this very message reached
    // the default handling.
    framework_detail::NonClientDefaultRan() = false;
    ::SendMessage(frame_, message, hit, point);
    const bool kept = !framework_detail::NonClientDefaultRan();
    // If the frame handles a caption press without the default, Qt gets neither the press nor the
    // moves and release that follow, so it starts no drag of its own.
    if (kept && message == WM_NCLBUTTONDOWN) swallowing_ = true;
    return kept;
  }

 private:
  CMDIChildWnd* frame_;
  bool swallowing_ = false;
};

// Finds the part of the decoration at a point given in sub-window coordinates. Corners are tested
// before edges, since a corner lies on two of them. With a width of 200 and a border of 4, the
// point (198, 1) is the top right corner, not the top or right edge.
UINT CMDIChildWnd::NonClientHitTest(QPoint at) const {
  QMdiSubWindow* sub = SubWindow();
  if (sub == nullptr || sub->widget() == nullptr) return HTNOWHERE;
  const QRect inner = sub->widget()->geometry();
  const int border = inner.x();
  const int w = sub->width();
  const int h = sub->height();
  if (inner.contains(at)) return HTCLIENT;
  const bool left = at.x() < border, right = at.x() >= w - border;
  const bool top = at.y() < border, bottom = at.y() >= h - border;
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  // The title bar fills the space between the top border and the client, inside the side borders.
  opt.rect = QRect(border, border, w - 2 * border, inner.y() - border);
  opt.subControls = QStyle::SC_All;
  // The style places the buttons by the window's flags and state, so it needs the real ones to
  // find the button that is shown there.
  opt.titleBarFlags = sub->windowFlags();
  opt.titleBarState = static_cast<int>(sub->windowState());
  opt.text = sub->windowTitle();
  switch (sub->style()->hitTestComplexControl(QStyle::CC_TitleBar, &opt, at, sub)) {
    case QStyle::SC_TitleBarSysMenu: return HTSYSMENU;
    case QStyle::SC_TitleBarMinButton: return HTMINBUTTON;
    case QStyle::SC_TitleBarMaxButton:
    // On a maximized child the restore button takes the place of the maximize button and reports
    // the same code.
    case QStyle::SC_TitleBarNormalButton: return HTMAXBUTTON;
    case QStyle::SC_TitleBarCloseButton: return HTCLOSE;
    default: return HTCAPTION;
  }
}

// Several changes in a row, such as a resize with an activation, lead to a single WM_NCPAINT. The
// flag stays set until OnNcPaint runs.
void CMDIChildWnd::postNcPaint() {
  if (ncPaintPosted_) return;
  ncPaintPosted_ = true;
  ::PostMessage(this, WM_NCPAINT, 0, 0);
}

void CMDIChildWnd::OnNcPaint() {
  // Cleared at the start, so a change that comes during the painting can ask for another one.
  ncPaintPosted_ = false;
  QMdiSubWindow* sub = SubWindow();
  if (sub == nullptr) return;
  // Qt's drawing of the border and title bar, without what the program drew before.
  if (overlay_ != nullptr) overlay_->hide();
  ncBase_ = sub->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Both images start out equal. The program then draws on ncImage_, and the difference from
  // ncBase_ is what showNcOverlay puts on the screen.
  ncImage_ = ncBase_;
  // Drops what the program drew before; it has to draw again on the fresh decoration.
  ncOverlay_ = QImage();
  if (overlay_ != nullptr) {
    overlay_->setGeometry(sub->rect());
    overlay_->show();
    overlay_->raise();
    overlay_->update();
  }
}

CDC* CMDIChildWnd::GetWindowDC() {
  if (SubWindow() == nullptr) return nullptr;
  // A first caller may come before any non-client paint, so the image to draw on is made here if
  // needed.
  if (ncImage_.isNull()) OnNcPaint();
  auto* dc = new CDC(&ncImage_, DeviceKind::Display);
  // The frame owns the context: ReleaseDC deletes it, or OnDestroy does if it was not given back.
  ncDCs_.push_back(dc);
  return dc;
}

void CMDIChildWnd::showNcOverlay() {
  // With different sizes the pixels can't be compared row by row.
  if (ncImage_.isNull() || ncBase_.size() != ncImage_.size()) return;
  ncOverlay_ = QImage(ncImage_.size(), QImage::Format_ARGB32);
  ncOverlay_.fill(Qt::transparent);
  for (int y = 0; y < ncImage_.height(); ++y) {
    const auto* now = reinterpret_cast<const QRgb*>(ncImage_.constScanLine(y));
    const auto* base = reinterpret_cast<const QRgb*>(ncBase_.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(ncOverlay_.scanLine(y));
    for (int x = 0; x < ncImage_.width(); ++x) {
      // The top byte carries no colour in this format, so it is left out of the comparison and set
      // to opaque in the copy. A pixel 0x00FF0000 over a grey 0xFFC0C0C0 becomes 0xFFFF0000, while
      // an unchanged one stays transparent and lets Qt's decoration show.
      if ((now[x] & 0xFFFFFF) != (base[x] & 0xFFFFFF)) out[x] = now[x] | 0xFF000000u;
    }
  }
  if (overlay_ == nullptr && SubWindow() != nullptr) {
    // Made only when the program first draws outside the client. As a child of the sub-window it
    // is deleted along with it.
    overlay_ = new NcOverlay(&ncOverlay_, SubWindow());
    overlay_->setGeometry(SubWindow()->rect());
    overlay_->show();
  }
  if (overlay_ != nullptr) {
    overlay_->raise();
    overlay_->update();
  }
}

int CMDIChildWnd::ReleaseDC(CDC* dc) {
  auto it = std::find(ncDCs_.begin(), ncDCs_.end(), dc);
  // A context that is not in the list did not come from GetWindowDC and goes to the base class.
  if (it == ncDCs_.end()) return CWnd::ReleaseDC(dc);
  ncDCs_.erase(it);
  delete dc;
  // The drawing becomes visible only now, so a program has to release its window context to see
  // the result.
  showNcOverlay();
  return 1;
}

void installNonClientFilter(CMDIChildWnd* frame, QMdiSubWindow* sub) {
  // The filter is a child of the sub-window, which deletes it.
  sub->installEventFilter(new NonClientFilter(frame, sub));
  // The hook is shared by all child frames, so only the first one sets it. It captures nothing and
  // finds the child from the release position.
  if (framework_detail::nonClientRelease == nullptr) {
    framework_detail::nonClientRelease = [](QPoint global) {
      // Climbs from the widget under the pointer to the nearest sub-window around it. A release
      // inside a client or outside all sub-windows gives false and queues nothing.
      for (QWidget* w = QApplication::widgetAt(global); w != nullptr; w = w->parentWidget()) {
        auto* sub = qobject_cast<QMdiSubWindow*>(w);
        if (sub == nullptr) continue;
        auto* child = dynamic_cast<CMDIChildWnd*>(WindowFromWidget(sub));
        const QPoint at = sub->mapFromGlobal(global);
        if (child == nullptr || sub->widget() == nullptr || sub->widget()->geometry().contains(at)) return false;
        framework_detail::QueueInput(child, WM_NCLBUTTONUP, child->NonClientHitTest(at), MakePointParam(global.x(), global.y()));
        return true;
      }
      return false;
    };
  }
}
