#include "platform/framework/mdi.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "platform/framework/application.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/window_widget.h"
#include "platform/win/string_table.h"

namespace {

bool isLive(const CWnd* w) {
  const auto& all = AllWindows();
  return std::find(all.begin(), all.end(), w) != all.end();
}

// A child frame's sub-window: closing it is the frame's WM_CLOSE.
class ChildSubWindow : public QMdiSubWindow {
 public:
  explicit ChildSubWindow(CMDIChildWnd* frame) : frame_(frame) {}
  void Disown() { frame_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (frame_ != nullptr && isLive(frame_) && framework_detail::AcceptsInput(frame_)) {
      framework_detail::QueueInput(frame_, WM_CLOSE, 0, 0);
    }
  }

 private:
  CMDIChildWnd* frame_;
};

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
  area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
  ownsWidget_ = true;
  Attach(area, parent, static_cast<int>(cs.id));
  SetClientWidget(area->viewport());
  area->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
  auto* frame = dynamic_cast<CMDIFrameWnd*>(parent);
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [frame](QMdiSubWindow*) {
    if (frame != nullptr && isLive(frame)) frame->OnActiveChildChanged();
  });
  return true;
}

CWnd* CWnd::GetWindow(UINT cmd) const {
  if (cmd == GW_CHILD) return framework_detail::WindowInZOrder(this, nullptr);
  if (cmd == GW_HWNDNEXT && parent_ != nullptr) return framework_detail::WindowInZOrder(parent_, this);
  return nullptr;
}

CWnd* framework_detail::WindowInZOrder(const CWnd* parent, const CWnd* after) {
  if (parent == nullptr || parent->ClientWidget() == nullptr) return nullptr;
  // Qt keeps siblings bottom first; raising moves a widget to the end.
  const QObjectList& list = parent->ClientWidget()->children();
  bool passed = after == nullptr;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto* w = qobject_cast<QWidget*>(*it);
    if (w == nullptr) continue;
    CWnd* window = WindowFromWidget(w);
    if (window == nullptr || window->GetParent() != parent || window->GetWidget() != w) continue;
    if (passed) return window;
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
  MapCommandRange(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + 0xFE, [this](UINT id) {
    const std::vector<CMDIChildWnd*> children = ChildrenInZOrder();
    // The list is numbered in the order the children were made.
    std::vector<CMDIChildWnd*> made;
    for (CWnd* c : client_ != nullptr ? client_->Children() : std::vector<CWnd*>{}) {
      if (auto* child = dynamic_cast<CMDIChildWnd*>(c)) made.push_back(child);
    }
    const std::size_t k = id - AFX_IDM_FIRST_MDICHILD;
    if (k < made.size()) MDIActivate(made[k]);
  });
}

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT* cs, CCreateContext* /*context*/) {
  client_ = new CMDIClientWnd;
  RECT r;
  GetClientRect(&r);
  const DWORD style = WS_CHILD | WS_VISIBLE | (cs != nullptr ? cs->style & (WS_HSCROLL | WS_VSCROLL) : 0);
  if (!client_->Create("", style, r, this, AFX_IDW_PANE_FIRST)) {
    // Nothing was made: the client never got a window to delete itself after.
    delete client_;
    client_ = nullptr;
    return FALSE;
  }
  return TRUE;
}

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
  probe.setWidget(new QWidget);
  probe.resize(200, 200);
  probe.ensurePolished();
  int top = probe.contentsMargins().top();
  if (top <= 0) {
    top = probe.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &probe) +
          probe.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &probe);
  }
  return std::max(1, top - 1);
}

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
  std::vector<CMDIChildWnd*> order = ChildrenInZOrder();
  std::reverse(order.begin(), order.end());  // bottom of the z-order first
  int k = 0;
  for (CMDIChildWnd* c : order) {
    if (c->IsIconic()) continue;
    if (c->IsZoomed()) c->MDIRestore();
    const int at = (k % (n + 1)) * s;
    c->SubWindow()->setGeometry(at, at, std::max(1, client.right - n * s), std::max(1, client.bottom - n * s));
    ++k;
  }
}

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
  if (order.size() != ChildrenInZOrder().size()) height = std::max(1, height - 75);  // the icon row stays free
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
    const int b0 = across * b / bands;
    const int b1 = across * (b + 1) / bands;
    for (int i = 0; i < inBand; ++i, ++index) {
      const int a0 = along * i / inBand;
      const int a1 = along * (i + 1) / inBand;
      CMDIChildWnd* child = order[static_cast<std::size_t>(index)];
      if (child->IsZoomed()) child->MDIRestore();
      if (horizontal) {
        child->SubWindow()->setGeometry(a0, b0, a1 - a0, b1 - b0);
      } else {
        child->SubWindow()->setGeometry(b0, a0, b1 - b0, a1 - a0);
      }
    }
  }
}

void CMDIFrameWnd::MDIIconArrange() {}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  if (CMDIChildWnd* c = MDIGetActive()) return c;
  return this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  if (CMDIChildWnd* c = MDIGetActive()) return c->GetActiveDocument();
  return CFrameWnd::GetActiveDocument();
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  if (CMDIChildWnd* c = MDIGetActive(); c != nullptr && c->OnCmdMsg(id, code, extra, info)) return TRUE;
  return CFrameWnd::OnCmdMsg(id, code, extra, info);
}

void CMDIFrameWnd::PreparePopup(CMenu* popup) {
  bool windowMenu = false;
  for (UINT id = ID_WINDOW_ARRANGE; id <= ID_WINDOW_TILE_HORZ; ++id) {
    if (popup->GetMenuState(id, MF_BYCOMMAND) != 0xFFFFFFFFu) windowMenu = true;
  }
  if (!windowMenu) return;
  // Take away the list shown before (and its separator), then list the children anew.
  for (int i = static_cast<int>(popup->GetMenuItemCount()) - 1; i >= 0; --i) {
    const UINT id = popup->GetMenuItemID(i);
    if (id >= AFX_IDM_FIRST_MDICHILD && id != 0xFFFFFFFFu) {
      popup->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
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
  if (made.empty()) return;
  popup->AppendMenu(MF_SEPARATOR);
  CMDIChildWnd* active = MDIGetActive();
  for (std::size_t k = 0; k < made.size(); ++k) {
    const std::string text = windowListText(static_cast<int>(k + 1), made[k]->GetWindowText());
    popup->AppendMenu(MF_STRING | (made[k] == active ? MF_CHECKED : 0), AFX_IDM_FIRST_MDICHILD + k, text.c_str());
  }
}

void CMDIFrameWnd::OnActiveChildChanged() {
  CMDIChildWnd* active = MDIGetActive();
  CMenu* wanted = active != nullptr && active->m_pMenuShared != nullptr ? active->m_pMenuShared : nullptr;
  if (GetMenu() != (wanted != nullptr ? wanted : &ownMenu_) || !inMenu_) {
    if (menu_ != (wanted != nullptr ? wanted : &ownMenu_)) SetMenu(wanted);
  }
  if (active != lastActive_) {
    CMDIChildWnd* old = lastActive_;
    lastActive_ = active;
    if (old != nullptr && isLive(old) && old->GetActiveView() != nullptr) {
      old->GetActiveView()->OnActivateView(FALSE, active != nullptr ? active->GetActiveView() : nullptr, old->GetActiveView());
    }
    if (active != nullptr && active->GetActiveView() != nullptr) {
      active->GetActiveView()->OnActivateView(TRUE, active->GetActiveView(), nullptr);
    }
  }
  // A maximized child's title is not added to the main window's.
  SetNativeText(GetWindowText());
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (!IsCreated()) return;
  CDocument* doc = GetActiveDocument();
  if (addToTitle && (m_dwStyle & FWS_ADDTOTITLE) && doc != nullptr) {
    SetWindowText(m_strTitle + " - " + doc->GetTitle());
  } else if (!m_strTitle.empty()) {
    SetWindowText(m_strTitle);
  }
}

// ---- child frames ----

CMDIChildWnd::CMDIChildWnd() = default;

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const { return dynamic_cast<CMDIFrameWnd*>(GetParentFrame()); }

QMdiSubWindow* CMDIChildWnd::SubWindow() const { return qobject_cast<QMdiSubWindow*>(GetWidget()); }

BOOL CMDIChildWnd::Create(const std::string& title, DWORD style, const RECT* rect, CMDIFrameWnd* parent, CCreateContext* context) {
  if (parent == nullptr) parent = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (parent == nullptr || parent->GetMDIClient() == nullptr) {
    if (m_bAutoDelete) delete this;
    return FALSE;
  }
  const RECT place = rect != nullptr ? *rect : parent->NewChildRect();
  m_strTitle = title;
  m_dwStyle = style | WS_CHILD;
  creating_ = context;
  bool deleted = false;
  deletedFlag_ = &deleted;
  const BOOL made = CWnd::Create(title, (style | WS_CHILD) & ~WS_VISIBLE, place, parent->GetMDIClient(), 0, context);
  if (deleted) return FALSE;
  deletedFlag_ = nullptr;
  creating_ = nullptr;
  if (!made) {
    if (m_bAutoDelete) delete this;
    return FALSE;
  }
  if (style & WS_VISIBLE) {
    SubWindow()->show();
    MDIActivate();
  }
  return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  std::string title = LoadStringText(id);
  if (const auto nl = title.find('\n'); nl != std::string::npos) title.erase(nl);
  if (context != nullptr && context->m_pNewDocTemplate != nullptr) {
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
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  client->Area()->addSubWindow(sub);
  ownsWidget_ = true;
  Attach(sub, client, static_cast<int>(cs.id));
  SetClientWidget(inner);
  sub->setGeometry(cs.x, cs.y, cs.cx, cs.cy);
  ResizeBacking(inner->width(), inner->height());
  QObject::connect(sub, &QMdiSubWindow::windowStateChanged, sub, [this](Qt::WindowStates, Qt::WindowStates) {
    if (CMDIFrameWnd* f = GetMDIFrame(); f != nullptr && isLive(f)) f->SetNativeText(f->GetWindowText());
  });
  return true;
}

void CMDIChildWnd::SetNativeText(const std::string& text) {
  if (QMdiSubWindow* sub = SubWindow()) sub->setWindowTitle(QString::fromStdString(text));
  if (CMDIFrameWnd* f = GetMDIFrame(); f != nullptr && isLive(f)) f->SetNativeText(f->GetWindowText());
}

CFrameWnd* CMDIChildWnd::MenuFrame() {
  CFrameWnd* top = GetTopLevelFrame();
  return top != nullptr ? top : this;
}

void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd* f = GetMDIFrame()) f->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() {
  if (QMdiSubWindow* sub = SubWindow()) sub->showMaximized();
}

void CMDIChildWnd::MDIRestore() {
  if (QMdiSubWindow* sub = SubWindow()) sub->showNormal();
}

BOOL CMDIChildWnd::IsIconic() const { return SubWindow() != nullptr && SubWindow()->isMinimized(); }

BOOL CMDIChildWnd::IsZoomed() const { return SubWindow() != nullptr && SubWindow()->isMaximized(); }

void CMDIChildWnd::ActivateFrame(int cmdShow) {
  QMdiSubWindow* sub = SubWindow();
  if (sub == nullptr) return;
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
  if (CMDIFrameWnd* f = GetMDIFrame()) f->OnUpdateFrameTitle(TRUE);
}

int CMDIChildWnd::OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message) {
  const int result = CFrameWnd::OnMouseActivate(topLevel, hitTest, message);
  if (CMDIFrameWnd* f = GetMDIFrame(); f != nullptr && f->MDIGetActive() != this) MDIActivate();
  return result;
}

void CMDIChildWnd::OnDestroy() {
  if (auto* sub = dynamic_cast<ChildSubWindow*>(GetWidget())) sub->Disown();
  CMDIFrameWnd* f = GetMDIFrame();
  if (f != nullptr && f->lastActive_ == this) f->lastActive_ = nullptr;
  CFrameWnd::OnDestroy();
  if (f != nullptr && f->client_ != nullptr && f->client_->IsCreated()) {
    QMdiArea* area = f->client_->Area();
    area->removeSubWindow(GetWidget());
    // As the older system does, the next child takes over when the active one goes.
    if (area->activeSubWindow() == nullptr) {
      const QList<QMdiSubWindow*> left = area->subWindowList(QMdiArea::StackingOrder);
      if (!left.isEmpty()) area->setActiveSubWindow(left.last());
    }
    f->OnActiveChildChanged();
  }
}
