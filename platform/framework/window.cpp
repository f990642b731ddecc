/*
 * Turns Qt events into Windows-style messages and gives a CWnd an image to paint on. Input passes
 * through WindowWidget into a queue, while size and focus changes are sent to the owner at once;
 * WindowProc then hands a message to its handler. Painting goes to the backing image: invalidation
 * gathers a region, RunUpdate has it erased and painted, and paintEvent merely copies pixels to
 * the screen. Attach enters a window in the shared registry and in its parent's child list, Detach
 * takes it out, and a widget property leads back from a widget to its window.
 */
#include "platform/framework/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/framework/application.h"
#include "platform/framework/ctl_color.h"
#include "platform/framework/help.h"
#include "platform/framework/cursors.h"
#include "platform/framework/drop_files.h"
#include "platform/framework/status_bar.h"
#include "platform/gdi/dc.h"
#include "platform/win/message_box.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window_widget.h"

namespace {

// The dynamic property under which a widget carries its CWnd's address as an integer. It has to be
// cleared before the window goes, or WindowFromWidget would return a dead pointer.
const char kOwnerProperty[] = "qnwinWindow";

// The attached windows, not owned by the list. A static inside a function exists from its first
// use, whatever the order of static initialization.
std::vector<CWnd*>& registry() {
  static std::vector<CWnd*> windows;
  return windows;
}

// The one window that holds the mouse, or null. Detach clears it when that window goes and
// TakeOverWindow hands it on.
CWnd*& captureWindow() {
  static CWnd* w = nullptr;
  return w;
}

QRect toQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The right and bottom of a RECT lie one past the last pixel, so they are x + width and y +
// height: x 10 with width 5 gives 15, where QRect::right() would give 14.
RECT toRECT(const QRect& r) {
  RECT out;
  SetRect(&out, r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
  return out;
}

QColor toQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The desktop: a window without a widget whose rectangle is the primary screen's.
class DesktopWindow : public CWnd {};

// The window of ours under a global position, with the position in its client coordinates.
CWnd* windowAt(const QPoint& global, QPoint* local) {
  QWidget* w = QApplication::widgetAt(global);
  CWnd* window = WindowFromWidget(w);
  // *local is left untouched here, so a caller must test the result before using the position.
  if (window == nullptr) return nullptr;
  *local = window->ClientWidget()->mapFromGlobal(global);
  return window;
}

}  // namespace

// ---- the widget ----

WindowWidget::WindowWidget(CWnd* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  // Without tracking, Qt reports moves only while a button is held, and the cursor could not
  // follow a plain hover.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Copies the exposed rectangle from the same place in the backing image, so uncovering a window
// needs no WM_PAINT.
void WindowWidget::paintEvent(QPaintEvent* event) {
  if (owner_ == nullptr) return;
  QPainter painter(this);
  const QRect r = event->rect();
  painter.drawImage(r, *owner_->BackingImage(), r);
  // A top-level window with WS_BORDER (and no caption) has a one-pixel black border.
  if (isWindow() && (owner_->GetStyle() & WS_BORDER) && (owner_->GetStyle() & WS_CAPTION) != WS_CAPTION) {
    painter.setPen(Qt::black);
    // A one-pixel pen draws one pixel beyond the given size: at width 100 the rectangle of 99
    // covers columns 0 to 99.
    painter.drawRect(0, 0, width() - 1, height() - 1);
  }
}

void WindowWidget::resizeEvent(QResizeEvent*) {
  if (owner_ == nullptr) return;
  // The image gets its new size before WM_SIZE is sent, so a handler that draws finds room for it.
  owner_->ResizeBacking(width(), height());
  // This widget may be only the client part inside an outer one; the maximized or minimized state
  // is read from the outer widget.
  const QWidget* outer = owner_->GetWidget() != nullptr ? owner_->GetWidget() : this;
  const UINT type = outer->isMaximized() ? SIZE_MAXIMIZED : outer->isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED;
  ::SendMessage(owner_, WM_SIZE, type, MakePointParam(width(), height()));
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
  if (owner_ == nullptr || !framework_detail::AcceptsInput(owner_)) return;
  const UINT vk = framework_detail::VirtualKeyOf(event->key());
  // Ignoring the event lets it travel up to the Qt dialog, which uses Return and Escape for its
  // default and cancel buttons.
  if ((vk == VK_RETURN || vk == VK_ESCAPE) && framework_detail::InsideQtDialog(this)) {
    event->ignore();
    return;
  }
  const QString text = event->text();
  // The character that goes with the key: a single printable UTF-16 unit as it is, the key's own
  // code for Return, Escape, Backspace and Tab, whose texts are control characters, and otherwise
  // 0.
  const UINT ch = text.size() == 1 && text[0].unicode() >= 0x20 ? text[0].unicode()
                  : (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB) ? vk
                                                                                           : 0;
  // A key without a virtual code still goes on when it types something: ";" gives vk 0 but a
  // character, so it is queued.
  if (vk == 0 && ch == 0) return;
  const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
  // With Alt down the message becomes WM_SYSKEYDOWN and carries no character. The modifiers and
  // buttons are read now, because the message is handled later, when the keyboard may have
  // changed.
  framework_detail::QueueInputWithState(owner_, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1, alt ? 0 : ch,
                                       framework_detail::KeyStateOf(event->modifiers(), QGuiApplication::mouseButtons()));
}

namespace framework_detail {
// Hooks for accelerators and for frame borders; both are null until installed, so they are tested
// before a call.
bool (*acceleratorHoldsKey)(CWnd* window, UINT virtualKey, UINT modifiers) = nullptr;
bool (*nonClientRelease)(QPoint global) = nullptr;
}  // namespace framework_detail

bool WindowWidget::event(QEvent* event) {
  // A key an accelerator table holds is the window's, not a Qt shortcut's.
  if (event->type() == QEvent::ShortcutOverride && owner_ != nullptr && framework_detail::acceleratorHoldsKey != nullptr) {
    auto* key = static_cast<QKeyEvent*>(event);
    const UINT vk = framework_detail::VirtualKeyOf(key->key());
    UINT mods = 0;
    if (key->modifiers() & Qt::ShiftModifier) mods |= KS_SHIFT;
    if (key->modifiers() & Qt::ControlModifier) mods |= KS_CONTROL;
    if (key->modifiers() & Qt::AltModifier) mods |= KS_ALT;
    if (vk != 0 && framework_detail::acceleratorHoldsKey(owner_, vk, mods)) {
      // Qt sends ShortcutOverride before it tries its own shortcuts; once accepted, the key comes
      // back as an ordinary press and keyPressEvent queues it.
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void WindowWidget::keyReleaseEvent(QKeyEvent* event) {
  // While a key is held, Qt repeats releases as well as presses. Dropping the repeated releases
  // leaves a row of key-downs and one final key-up.
  if (owner_ == nullptr || event->isAutoRepeat() || !framework_detail::AcceptsInput(owner_)) return;
  const UINT vk = framework_detail::VirtualKeyOf(event->key());
  const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
  if (vk != 0) {
    framework_detail::QueueInputWithState(owner_, alt ? WM_SYSKEYUP : WM_KEYUP, vk, 1, 0,
                                         framework_detail::KeyStateOf(event->modifiers(), QGuiApplication::mouseButtons()));
  }
}

namespace {

// Mouse input goes to the capture window; without one, to the window under the cursor, also
// while a button is held.
void routeMouse(UINT message, QMouseEvent* event, bool setCursorFirst) {
  const QPoint global = framework_detail::TakeMousePoint(event->globalPosition().toPoint());
  CWnd* target = CWnd::GetCapture();
  QPoint local;
  if (target != nullptr && target->GetWidget() != nullptr) {
    // With capture the position may lie outside the window, so the coordinates can be negative or
    // beyond its size.
    local = target->ClientWidget()->mapFromGlobal(global);
  } else {
    // Without capture, a release over a child frame's border or title bar is that frame's.
    if (message == WM_LBUTTONUP && framework_detail::nonClientRelease != nullptr && framework_detail::nonClientRelease(global)) return;
    target = windowAt(global, &local);
  }
  // The modal check is made on the target, not on the widget that got the event, since capture can
  // send the input to a different window.
  if (target == nullptr || !framework_detail::AcceptsInput(target)) return;
  const UINT flags = framework_detail::MouseKeyFlags(event->buttons(), event->modifiers());
  // The queue order matters: first WM_MOUSEACTIVATE, then WM_SETCURSOR, then the button message
  // itself. While a window holds the capture, the first two are left out.
  if ((message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) && CWnd::GetCapture() == nullptr) {
    framework_detail::QueueInput(target, WM_MOUSEACTIVATE, 0, static_cast<LPARAM>(MAKELONG(HTCLIENT, message)));
  }
  if (setCursorFirst && CWnd::GetCapture() == nullptr) {
    framework_detail::QueueInput(target, WM_SETCURSOR, 0, static_cast<LPARAM>(MAKELONG(HTCLIENT, message)));
  }
  framework_detail::QueueInputWithState(target, message, flags, MakePointParam(local.x(), local.y()), 0,
                                       framework_detail::KeyStateOf(event->modifiers(), event->buttons()));
}

}  // namespace

void WindowWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) routeMouse(WM_LBUTTONDOWN, event, true);
  if (event->button() == Qt::RightButton) routeMouse(WM_RBUTTONDOWN, event, true);
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) routeMouse(WM_LBUTTONUP, event, false);
  if (event->button() == Qt::RightButton) routeMouse(WM_RBUTTONUP, event, false);
}

// Qt reports the second press of a double click as this event instead of a press, so
// WM_LBUTTONDBLCLK stands in place of a second WM_LBUTTONDOWN.
void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) routeMouse(WM_LBUTTONDBLCLK, event, false);
  if (event->button() == Qt::RightButton) routeMouse(WM_RBUTTONDBLCLK, event, false);
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) { routeMouse(WM_MOUSEMOVE, event, true); }

namespace {
// The window that last gained the focus. The pointer may outlive its window, so it must be looked
// up in the registry before use.
CWnd*& lastFocusWindow() {
  static CWnd* w = nullptr;
  return w;
}
}  // namespace

void WindowWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (owner_ == nullptr) return;
  CWnd* old = lastFocusWindow();
  const auto& all = AllWindows();
  // Only addresses are compared here, so a destroyed window does no harm: it is not found, and
  // WM_SETFOCUS names no previous window.
  if (std::find(all.begin(), all.end(), old) == all.end()) old = nullptr;
  lastFocusWindow() = owner_;
  ::SendMessage(owner_, WM_SETFOCUS, reinterpret_cast<WPARAM>(old == owner_ ? nullptr : old), 0);
}

void WindowWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (owner_ == nullptr) return;
  // Null when the focus goes to no window of ours, for example to another program.
  CWnd* next = WindowFromWidget(QApplication::focusWidget());
  ::SendMessage(owner_, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  // Qt would hide the widget if the event were accepted. The close is left to the queued WM_CLOSE,
  // whose handler may refuse it; by default DefWindowProc destroys the window.
  event->ignore();
  if (owner_ != nullptr && framework_detail::AcceptsInput(owner_)) {
    framework_detail::QueueInput(owner_, WM_CLOSE, 0, 0);
  }
}

namespace {
// Whether the window takes this drag: it accepts files and the drag holds a local one.
bool takesDrag(CWnd* owner, const QMimeData* data) {
  // The tests run from left to right: the null check comes first, and the file list is built only
  // when the window could take it.
  return owner != nullptr && owner->AcceptsDroppedFiles() && framework_detail::AcceptsInput(owner) &&
         !framework_detail::LocalFilesOf(data).empty();
}
}  // namespace

void WindowWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (!takesDrag(owner_, event->mimeData())) {
    event->ignore();
    return;
  }
  // Fixing the action to a copy keeps the source from treating the drop as a move and removing its
  // file.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void WindowWidget::dragMoveEvent(QDragMoveEvent* event) {
  // The question is asked again on each move, because a modal window may have opened since the
  // drag entered.
  if (!takesDrag(owner_, event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void WindowWidget::dropEvent(QDropEvent* event) {
  if (!takesDrag(owner_, event->mimeData())) {
    event->ignore();
    return;
  }
  const QPoint at = event->position().toPoint();
  // The drop belongs to this window until it is handled: Detach frees those still waiting, and
  // WindowProc frees one that its handler did not finish. The message is posted, so the drag
  // source need not wait for the handler.
  HDROP drop = framework_detail::MakeDrop(framework_detail::LocalFilesOf(event->mimeData()), POINT{at.x(), at.y()}, owner_);
  event->setDropAction(Qt::CopyAction);
  event->accept();
  ::PostMessage(owner_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

namespace framework_detail {

// Letters, digits and function keys run in unbroken order on both sides, so an offset is enough:
// Key_C is 2 past Key_A and gives 'C'. The other keys are matched singly.
UINT VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // The keys that type "$" and "+" with Shift on a US layout.
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    // 0 means no virtual key: a release is then dropped, and a press goes on only if it has a
    // character.
    default: return 0;
  }
}

// Qt's buttons() no longer holds the button being released, so WM_LBUTTONUP arrives without
// MK_LBUTTON.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  UINT f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) f |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

// True only for a widget embedded in a dialog; one that is itself a top-level window gives false.
bool InsideQtDialog(const QWidget* widget) {
  return widget != nullptr && !widget->isWindow() && qobject_cast<const QDialog*>(widget->window()) != nullptr;
}

// With a modal window open, only that window and its descendants take input. The walk follows
// parent_, so a pop-up whose parent is the modal window still gets its keys and clicks.
bool AcceptsInput(const CWnd* window) {
  CWnd* modal = TopModal();
  return modal == nullptr || modal->IsSelfOrDescendant(window);
}

}  // namespace framework_detail

// ---- the window ----

const std::vector<CWnd*>& AllWindows() { return registry(); }

// Climbs to the nearest widget that carries a window, so a plain Qt widget inside one of ours
// resolves to the window around it. Null gives null.
CWnd* WindowFromWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const QVariant v = w->property(kOwnerProperty);
    if (v.isValid()) {
      auto* window = reinterpret_cast<CWnd*>(v.value<quintptr>());
      if (window != nullptr) return window;
    }
  }
  return nullptr;
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // In a destructor virtual calls reach only CWnd's own versions, so a derived class that needs
  // its OnDestroy must have its window destroyed earlier.
  DestroyWindow();
  // Contexts that were never given back are freed here.
  for (CDC* dc : dcs_) delete dc;
}

// The context draws straight into the backing image, and nothing appears until ReleaseDC asks for
// a copy to the screen. The window keeps ownership: the caller must hand the pointer back and not
// delete it.
CDC* CWnd::GetDC() {
  if (widget_ == nullptr || !hasBacking_) return nullptr;
  auto* dc = new CDC(&backing_, DeviceKind::Display);
  dcs_.push_back(dc);
  ++liveDCs_;
  return dc;
}

int CWnd::ReleaseDC(CDC* dc) {
  auto it = std::find(dcs_.begin(), dcs_.end(), dc);
  // Only a context this window gave out counts. Null, another window's context or a second release
  // returns 0 and deletes nothing.
  if (dc == nullptr || it == dcs_.end()) return 0;
  dcs_.erase(it);
  delete dc;
  --liveDCs_;
  ShowBackingImage();
  return 1;
}

// The order is fixed: PreCreateWindow may change or refuse the request, the widgets are made,
// WM_CREATE runs, and the window is shown last. An object that already has a widget is refused.
BOOL CWnd::Create(const std::string& title, DWORD style, const RECT& rect, CWnd* parent, UINT id, void* createParams) {
  if (widget_ != nullptr) return FALSE;
  CREATESTRUCT cs;
  cs.lpCreateParams = createParams;
  cs.hwndParent = parent;
  cs.id = id;
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  cs.style = style;
  cs.lpszName = title;
  if (!PreCreateWindow(cs)) return FALSE;
  // Taken again from cs, since PreCreateWindow may have changed the style.
  style = cs.style;
  style_ = style;
  if (!MakeWidgets(cs) || widget_ == nullptr) return FALSE;
  text_ = cs.lpszName;
  SetNativeText(cs.lpszName);
  if (style & WS_DISABLED) widget_->setEnabled(false);
  // The handler gets a pointer to the local cs, which is valid only during this call. An answer of
  // -1 undoes the creation.
  if (::SendMessage(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow();
    return FALSE;
  }
  // Showing after WM_CREATE lets children made there appear together with the window. The handler
  // can also destroy it, so widget_ is tested again.
  if (widget_ != nullptr && (style & WS_VISIBLE)) ShowWindow(SW_SHOW);
  return widget_ != nullptr ? TRUE : FALSE;
}

bool CWnd::MakeWidgets(CREATESTRUCT& cs) {
  if (cs.style & (WS_HSCROLL | WS_VSCROLL)) return MakeScrolledWidgets(cs);
  CWnd* parent = cs.hwndParent;
  // WS_CHILD alone is not enough: without a parent that has a widget, the window becomes a
  // top-level one.
  const bool child = (cs.style & WS_CHILD) != 0 && parent != nullptr && parent->widget_ != nullptr;
  // A pop-up with an owner stays above it.
  QWidget* owner = !child && (cs.style & WS_POPUP) && parent != nullptr && parent->widget_ != nullptr
                       ? parent->widget_->window()
                       : nullptr;
  auto* w = new WindowWidget(this, child ? parent->ClientWidget() : owner);
  if (!child) framework_detail::ApplyTopLevelStyle(w, cs.style);
  Attach(w, parent, static_cast<int>(cs.id));
  w->setGeometry(QRect(cs.x, cs.y, cs.cx, cs.cy));
  // Qt holds back the resize event of a hidden widget until it is shown, so the image is sized
  // here and is ready when WM_CREATE runs.
  ResizeBacking(w->width(), w->height());
  return true;
}

// The client widget carries the same window pointer as the outer one, so a lookup from either
// finds this window.
void CWnd::SetClientWidget(QWidget* client) {
  client_ = client;
  if (client != nullptr) {
    client->setProperty(kOwnerProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
  }
}

void CWnd::Attach(QWidget* widget, CWnd* parent, int id) {
  // The initializer runs once, at the first Attach; any earlier there might be no application
  // object, and so no screen to ask.
  static const bool metricsSet = [] {
    // Display contexts report the real screen's size, at the resolution the dialogs are laid out for.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // Starts from the present metrics so that only width and height change.
      DisplayMetrics m = GetDisplayMetrics();
      m.width = screen->geometry().width();
      m.height = screen->geometry().height();
      SetDisplayMetrics(m);
    }
    return true;
  }();
  (void)metricsSet;
  widget_ = widget;
  parent_ = parent;
  id_ = id;
  widget->setProperty(kOwnerProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
  // New children go to the end, and DestroyWindow works from the end, so the newest is destroyed
  // first.
  if (parent != nullptr) parent->children_.push_back(this);
  registry().push_back(this);
}

// Moves a live widget from one CWnd to another without destroying it. It does nothing unless the
// other object has a widget and this one has none; afterwards the other is an object without a
// window.
void CWnd::TakeOverWindow(CWnd* other) {
  if (other == nullptr || other == this || other->widget_ == nullptr || widget_ != nullptr) return;
  // Leaving null behind makes a later DestroyWindow on the other object return at once, so its
  // destructor cannot delete the widget taken here.
  widget_ = std::exchange(other->widget_, nullptr);
  parent_ = std::exchange(other->parent_, nullptr);
  children_ = std::move(other->children_);
  other->children_.clear();
  for (CWnd* c : children_) c->parent_ = this;
  id_ = other->id_;
  text_ = other->text_;
  hasBacking_ = other->hasBacking_;
  backing_ = other->backing_;
  background_ = other->background_;
  widget_->setProperty(kOwnerProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
  if (auto* ww = dynamic_cast<WindowWidget*>(widget_)) ww->SetOwner(this);
  auto& r = registry();
  // Replacing in place keeps the window's position in the registry, and below in its parent's
  // child list.
  std::replace(r.begin(), r.end(), other, this);
  if (parent_ != nullptr) std::replace(parent_->children_.begin(), parent_->children_.end(), other, this);
  if (captureWindow() == other) captureWindow() = this;
  // Messages and timers still waiting for the old object are dropped, not carried over.
  framework_detail::RemoveMessagesOf(other);
  framework_detail::RemoveTimersOf(other);
}

// Removes the pointers to this window held by the registry, the parent, the capture, the queue,
// the timers and the drops. The widget is left alone; DestroyWindow deals with it.
void CWnd::Detach() {
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  if (parent_ != nullptr) {
    auto& c = parent_->children_;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
  }
  if (captureWindow() == this) captureWindow() = nullptr;
  framework_detail::RemoveMessagesOf(this);
  framework_detail::RemoveTimersOf(this);
  framework_detail::FreeDropsOf(this);
}

BOOL CWnd::DestroyWindow() {
  // destroying_ stops a second entry, for example when OnDestroy itself calls DestroyWindow.
  if (widget_ == nullptr || destroying_) return FALSE;
  destroying_ = true;
  // The help window closes with the main window.
  if (AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd == this) ::WinHelp(this, kProgramHelpFile, HELP_QUIT, 0);
  // Runs while the widget and the children still exist, so the handler can still read from them.
  OnDestroy();
  // Children first; a child owned by its C++ object stays alive as an object without a window.
  while (!children_.empty()) {
    CWnd* child = children_.back();
    // A child that was destroyed has left children_ through its own Detach and may have deleted
    // itself, so it is not touched again. FALSE means it had no widget or is already being
    // destroyed; it is then taken out by hand, or the loop would not end.
    if (!child->DestroyWindow()) {
      children_.pop_back();
      child->parent_ = nullptr;
    }
  }
  QWidget* w = widget_;
  // The tie is cut before the widget is hidden and deleted, because both can raise further events,
  // such as a loss of focus, for a window that is half gone.
  if (auto* ww = dynamic_cast<WindowWidget*>(w)) ww->Disown();
  w->setProperty(kOwnerProperty, QVariant());
  if (client_ != nullptr) {
    if (auto* cw = dynamic_cast<WindowWidget*>(client_)) cw->Disown();
    client_->setProperty(kOwnerProperty, QVariant());
    client_ = nullptr;
  }
  Detach();
  widget_ = nullptr;
  // A control's widget belongs to its parent's widget, which deletes it; a window's own is ours.
  if (w->parentWidget() == nullptr || dynamic_cast<WindowWidget*>(w) != nullptr || ownsWidget_) {
    w->hide();
    // Qt deletes the child widgets along with this one; their windows have been destroyed above,
    // so none is left with a dangling widget.
    delete w;
  }
  // With the region emptied and the flag below cleared, the object can be created again.
  invalid_ = QRegion();
  destroying_ = false;
  // The last the window hears; it may delete its object.
  PostNcDestroy();
  // The object may be gone by now, so no member may be touched after PostNcDestroy.
  return TRUE;
}

// The object serves as its own handle, and null stands for a window that does not exist.
CWnd* CWnd::GetSafeHwnd() const { return widget_ != nullptr ? const_cast<CWnd*>(this) : nullptr; }

// Looks at direct children only; when ids repeat, the first in the list wins.
CWnd* CWnd::GetDlgItem(int id) const {
  for (CWnd* c : children_) {
    if (c->id_ == id) return c;
  }
  return nullptr;
}

// Climbs from the other window towards the root. A window counts as its own descendant, and null
// gives false.
bool CWnd::IsSelfOrDescendant(const CWnd* other) const {
  for (const CWnd* w = other; w != nullptr; w = w->parent_) {
    if (w == this) return true;
  }
  return false;
}

BOOL CWnd::ShowWindow(int show) {
  if (widget_ == nullptr) return FALSE;
  // Read before the switch, since the result tells whether the window was visible before the call.
  const BOOL was = widget_->isVisible();
  switch (show) {
    case SW_HIDE: widget_->hide(); break;
    case SW_SHOWMAXIMIZED: widget_->showMaximized(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: widget_->showMinimized(); break;
    case SW_RESTORE: widget_->showNormal(); break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE: framework_detail::ShowWithoutActivating(widget_); break;
    default: widget_->show(); break;
  }
  return was;
}

BOOL CWnd::IsWindowVisible() const { return widget_ != nullptr && widget_->isVisible(); }

BOOL CWnd::EnableWindow(BOOL enable) {
  if (widget_ == nullptr) return FALSE;
  const BOOL wasDisabled = !widget_->isEnabled();
  widget_->setEnabled(enable != FALSE);
  // Both sides are equal exactly when the state changes: disabled and now enabled gives true ==
  // true, enabled and now disabled gives false == false. A call that changes nothing sends no
  // WM_ENABLE.
  if (wasDisabled == (enable != FALSE)) ::SendMessage(this, WM_ENABLE, enable != FALSE ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return widget_ != nullptr && widget_->isEnabled(); }

void CWnd::SetNativeText(const std::string& text) {
  // Only a top-level window has a title to set; a child keeps its text in text_ alone.
  if (widget_ != nullptr && widget_->isWindow()) widget_->setWindowTitle(QString::fromStdString(text));
}

std::string CWnd::NativeText() const { return text_; }

void CWnd::SetWindowText(const std::string& text) {
  text_ = text;
  SetNativeText(text);
}

std::string CWnd::GetWindowText() const { return NativeText(); }

int CWnd::GetWindowText(char* buffer, int maxCount) const {
  if (buffer == nullptr || maxCount <= 0) return 0;
  const std::string t = NativeText();
  // One place is kept for the terminator: "Hello" with maxCount 4 stores "Hel" and returns 3.
  const std::size_t n = std::min(t.size(), static_cast<std::size_t>(maxCount - 1));
  std::memcpy(buffer, t.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Counts bytes, not letters: the text is treated as UTF-8, where a letter outside ASCII takes more
// than one.
int CWnd::GetWindowTextLength() const { return static_cast<int>(NativeText().size()); }

namespace {
// Places a widget as a window rectangle: a top-level window's rectangle includes its frame.
void placeWindow(QWidget* w, int x, int y, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (!w->isWindow()) {
    w->setGeometry(x, y, width, height);
    return;
  }
  // The frame's share is taken off the requested size: with a 416 x 339 frame around a 400 x 300
  // client, a request for 500 x 400 leaves 484 x 361. For a top-level widget move() places the
  // frame's corner, so x and y need no correction.
  const QSize extra = w->frameGeometry().size() - w->size();
  w->resize(std::max(0, width - extra.width()), std::max(0, height - extra.height()));
  w->move(x, y);
}
}  // namespace

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  if (widget_ == nullptr) return;
  placeWindow(widget_, x, y, width, height);
  if (hasBacking_) {
    // Done at once, because a hidden widget gets its resize event only when shown. With a separate
    // client widget the outer size would be wrong for the image, so that case is skipped.
    if (client_ == nullptr) ResizeBacking(widget_->width(), widget_->height());
    if (repaint) Invalidate(TRUE);
  }
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (widget_ == nullptr) return FALSE;
  RECT now;
  GetWindowRect(&now);
  // A child's x and y are relative to its parent's client area, so its present place must be too.
  // With the parent's client area at screen (100, 100), a child at (130, 120) becomes (30, 20);
  // unconverted, SWP_NOMOVE would shift it.
  if (!widget_->isWindow() && parent_ != nullptr) parent_->ScreenToClient(&now);
  if (flags & SWP_NOMOVE) {
    x = now.left;
    y = now.top;
  }
  if (flags & SWP_NOSIZE) {
    cx = now.right - now.left;
    cy = now.bottom - now.top;
  }
  placeWindow(widget_, x, y, cx, cy);
  if (hasBacking_ && client_ == nullptr) ResizeBacking(widget_->width(), widget_->height());
  if (flags & SWP_SHOWWINDOW) ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  if (!(flags & SWP_NOZORDER)) framework_detail::PlaceInZOrder(widget_, insertAfter);
  return TRUE;
}

void CWnd::GetClientRect(RECT* rect) const {
  if (widget_ == nullptr) {
    SetRectEmpty(rect);
    return;
  }
  SetRect(rect, 0, 0, ClientWidget()->width(), ClientWidget()->height());
}

void CWnd::GetWindowRect(RECT* rect) const {
  if (widget_ == nullptr) {
    // The desktop window has no widget either, but it answers with the primary screen; other
    // windows without a widget give an empty rectangle.
    if (dynamic_cast<const DesktopWindow*>(this) != nullptr && QGuiApplication::primaryScreen() != nullptr) {
      *rect = toRECT(QGuiApplication::primaryScreen()->geometry());
    } else {
      SetRectEmpty(rect);
    }
    return;
  }
  if (widget_->isWindow()) {
    *rect = toRECT(widget_->frameGeometry());
    return;
  }
  const QPoint topLeft = widget_->mapToGlobal(QPoint(0, 0));
  *rect = toRECT(QRect(topLeft, widget_->size()));
}

void CWnd::ClientToScreen(POINT* point) const {
  // Without a widget the point stays as it was; the other conversions follow the same rule.
  if (widget_ == nullptr) return;
  const QPoint p = ClientWidget()->mapToGlobal(QPoint(point->x, point->y));
  point->x = p.x();
  point->y = p.y();
}

void CWnd::ClientToScreen(RECT* rect) const {
  POINT a{rect->left, rect->top};
  POINT b{rect->right, rect->bottom};
  ClientToScreen(&a);
  ClientToScreen(&b);
  SetRect(rect, a.x, a.y, b.x, b.y);
}

void CWnd::ScreenToClient(POINT* point) const {
  if (widget_ == nullptr) return;
  const QPoint p = ClientWidget()->mapFromGlobal(QPoint(point->x, point->y));
  point->x = p.x();
  point->y = p.y();
}

void CWnd::ScreenToClient(RECT* rect) const {
  POINT a{rect->left, rect->top};
  POINT b{rect->right, rect->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  SetRect(rect, a.x, a.y, b.x, b.y);
}

void CWnd::CenterWindow(CWnd* alternate) {
  if (widget_ == nullptr) return;
  CWnd* around = alternate != nullptr ? alternate : parent_;
  RECT area;
  // Centres over the alternate window, else over the parent, and over the primary screen when the
  // chosen one has no window.
  if (around != nullptr && around->IsCreated()) {
    around->GetWindowRect(&area);
  } else {
    GetDesktopWindow()->GetWindowRect(&area);
  }
  RECT me;
  GetWindowRect(&me);
  const int w = me.right - me.left;
  const int h = me.bottom - me.top;
  // Half the area minus half the window: an area from 0 to 1920 and a width of 400 give 960 - 200
  // = 760.
  int x = area.left + (area.right - area.left) / 2 - w / 2;
  int y = area.top + (area.bottom - area.top) / 2 - h / 2;
  // The position was worked out in screen coordinates, but a child is moved in its parent's client
  // coordinates.
  if (!widget_->isWindow() && parent_ != nullptr) {
    POINT p{x, y};
    parent_->ScreenToClient(&p);
    x = p.x;
    y = p.y;
  }
  widget_->move(x, y);
}

CWnd* CWnd::GetDesktopWindow() {
  static DesktopWindow desktop;
  return &desktop;
}

CWnd* GetDesktopWindow() { return CWnd::GetDesktopWindow(); }

CWnd* CWnd::SetFocus() {
  // Read before the change, since the caller gets the window that had the focus until now.
  CWnd* previous = GetFocus();
  if (widget_ != nullptr) ClientWidget()->setFocus(Qt::OtherFocusReason);
  return previous;
}

CWnd* CWnd::GetFocus() { return WindowFromWidget(QApplication::focusWidget()); }

// Returns the former holder, which gets no message about its loss. A holder without a widget is
// passed over by routeMouse, which then looks under the cursor.
CWnd* CWnd::SetCapture() {
  CWnd* previous = captureWindow();
  captureWindow() = this;
  return previous;
}

CWnd* CWnd::GetCapture() { return captureWindow(); }

BOOL ReleaseCapture() {
  captureWindow() = nullptr;
  return TRUE;
}

void CWnd::Invalidate(BOOL erase) {
  if (widget_ == nullptr || !hasBacking_) return;
  InvalidateRect(nullptr, erase);
}

// Only records the area; painting comes later with RunUpdate. Null means the whole client area,
// and a rectangle entirely outside it is dropped without waking the message loop.
void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
  if (widget_ == nullptr || !hasBacking_) return;
  const QRect client(0, 0, backing_.width(), backing_.height());
  const QRect r = rect != nullptr ? toQRect(*rect).intersected(client) : client;
  if (r.isEmpty()) return;
  invalid_ += r;
  // One flag serves the whole region, so a single request to erase makes the next update erase
  // everything pending, and a later call with FALSE does not take it back.
  if (erase) eraseInvalid_ = true;
  framework_detail::WakeUp();
}

void CWnd::ValidateRect(const RECT* rect) {
  if (rect == nullptr) {
    invalid_ = QRegion();
    eraseInvalid_ = false;
  } else {
    // The erase flag stays, because the rest of the region may still need it.
    invalid_ -= toQRect(*rect);
  }
}

// Gives the bounding box of the pending region, which may cover more than the region itself, and
// leaves the region pending.
BOOL CWnd::GetUpdateRect(RECT* rect, BOOL /*erase*/) const {
  if (rect != nullptr) *rect = toRECT(invalid_.boundingRect());
  return invalid_.isEmpty() ? FALSE : TRUE;
}

void CWnd::UpdateWindow() {
  // Paints at once, without the queue. A hidden window keeps its region for later.
  if (widget_ != nullptr && !invalid_.isEmpty() && ClientWidget()->isVisible()) RunUpdate();
}

void CWnd::RunUpdate() {
  if (widget_ == nullptr) return;
  const QRegion region = invalid_;
  const bool erase = eraseInvalid_;
  // Cleared before any handler runs, so an area invalidated during painting stays pending for the
  // next update instead of being wiped at the end.
  invalid_ = QRegion();
  eraseInvalid_ = false;
  if (region.isEmpty()) return;
  if (!children_.empty()) framework_detail::AskControlColors(this);
  if (erase) {
    CDC dc(&backing_, DeviceKind::Display);
    std::vector<RECT> rects;
    for (const QRect& r : region) rects.push_back(toRECT(r));
    // The clip keeps the erase inside the pending region, so valid pixels elsewhere in the image
    // survive.
    dc.SetSystemClip(rects);
    ::SendMessage(this, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
  }
  // OnPaint may lead to another update of the same window; saving and restoring gives the outer
  // pass its own region back.
  const QRegion outer = paintRegion_;
  paintRegion_ = region;
  OnPaint();
  paintRegion_ = outer;
  // Only now does the screen follow: Qt is asked to copy just the painted region, unless OnPaint
  // destroyed the window.
  if (widget_ != nullptr) ClientWidget()->update(region);
}

// Applies to later erases and to newly added image area; it repaints nothing by itself.
void CWnd::SetBackgroundColor(COLORREF color) { background_ = color; }

// Sends what is already in the image to the screen without calling OnPaint; a null rectangle means
// all of it.
void CWnd::ShowBackingImage(const RECT* rect) {
  if (widget_ == nullptr) return;
  if (rect != nullptr) {
    ClientWidget()->update(toQRect(*rect));
  } else {
    ClientWidget()->update();
  }
}

void CWnd::ResizeBacking(int width, int height) {
  if (!hasBacking_) return;
  // A QImage with a zero side is null and cannot be painted on, so each side is at least 1.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (backing_.width() == width && backing_.height() == height) return;
  QImage next(width, height, QImage::Format_RGB32);
  next.fill(toQColor(background_));
  if (!backing_.isNull()) {
    QPainter p(&next);
    // The old picture stays at the top left, so growing keeps it and shrinking cuts it off.
    p.drawImage(0, 0, backing_);
  }
  // Only new area needs painting: from 100 x 50 to 120 x 50 it is the 20 x 50 strip at x 100, and
  // a smaller size adds none. The strip already has the background colour from the fill.
  const QRegion added = QRegion(0, 0, width, height) - QRegion(0, 0, backing_.width(), backing_.height());
  const bool first = backing_.isNull();
  backing_ = next;
  if (first) {
    invalid_ = QRegion(0, 0, width, height);
  } else {
    invalid_ += added;
    // Pending parts that now lie outside the smaller image are dropped.
    invalid_ &= QRegion(0, 0, width, height);
  }
  framework_detail::WakeUp();
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
  return ::MessageBox(text, caption.empty() ? ProgramName() : caption, flags);
}

void CWnd::BeginWaitCursor() { ::BeginWaitCursor(); }
void CWnd::EndWaitCursor() { ::EndWaitCursor(); }
void CWnd::RestoreWaitCursor() { ::RestoreWaitCursor(); }


LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(this, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(this, message, wParam, lParam);
}

UINT CWnd::SetTimer(UINT id, UINT elapse) { return ::SetTimer(this, id, elapse); }

BOOL CWnd::KillTimer(UINT id) { return ::KillTimer(this, id); }

BOOL CWnd::OnEraseBkgnd(CDC* dc) {
  // FALSE tells the sender that nothing was erased.
  if (!hasBackground_ || dc == nullptr) return FALSE;
  RECT box;
  // The box spans the clip that RunUpdate set, and that clip still limits the fill to the pending
  // region.
  dc->GetClipBox(&box);
  dc->FillSolidRect(&box, background_);
  return TRUE;
}

void CWnd::DragAcceptFiles(BOOL accept) {
  // Kept beside the widget's own setting because takesDrag asks the window, while Qt offers drags
  // only to a widget that accepts them.
  acceptsFiles_ = accept != FALSE;
  if (widget_ != nullptr) widget_->setAcceptDrops(acceptsFiles_);
}

// FALSE lets WindowProc choose the cursor; an override that sets its own must return TRUE, or it
// is replaced at once.
BOOL CWnd::OnSetCursor(CWnd* /*window*/, UINT /*hitTest*/, UINT /*message*/) { return FALSE; }

namespace framework_detail {
// Set by the three default handlers below, which shows whether a non-client press reached CWnd or
// was kept by an override.
bool& NonClientDefaultRan() {
  static bool ran = false;
  return ran;
}
}  // namespace framework_detail

void CWnd::OnNcLButtonDown(UINT, POINT) { framework_detail::NonClientDefaultRan() = true; }
void CWnd::OnNcLButtonDblClk(UINT, POINT) { framework_detail::NonClientDefaultRan() = true; }
void CWnd::OnNcRButtonDown(UINT, POINT) { framework_detail::NonClientDefaultRan() = true; }

// Asks the parent first, and so on up to the top-level window; the first non-zero answer wins, and
// without one the click activates. A top-level window does not ask its owner.
int CWnd::OnMouseActivate(CWnd* topLevel, UINT hitTest, UINT message) {
  if (parent_ != nullptr && widget_ != nullptr && !widget_->isWindow()) {
    const LRESULT r = ::SendMessage(parent_, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(topLevel),
                                    static_cast<LPARAM>(MAKELONG(static_cast<WORD>(hitTest), static_cast<WORD>(message))));
    if (r != 0) return static_cast<int>(r);
  }
  return MA_ACTIVATE;
}

BOOL CWnd::PreTranslateMessage(MSG* /*msg*/) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Unpacked ahead for the mouse messages; for others the value has no meaning and is not used.
  const POINT point{PointParamX(lParam), PointParamY(lParam)};
  const UINT flags = static_cast<UINT>(wParam);
  switch (message) {
    case WM_PAINT: RunUpdate(); return 0;
    case WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 0;
    // The low word of lParam is the repeat count and the high word the key flags; the other key
    // messages are packed the same way.
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))); return 0;
    // The result goes back to Create, where -1 cancels the window.
    case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
    case WM_NCPAINT: OnNcPaint(); return 0;
    case WM_NCLBUTTONDOWN: OnNcLButtonDown(static_cast<UINT>(wParam), point); return 0;
    case WM_NCLBUTTONDBLCLK: OnNcLButtonDblClk(static_cast<UINT>(wParam), point); return 0;
    case WM_NCRBUTTONDOWN: OnNcRButtonDown(static_cast<UINT>(wParam), point); return 0;
    case WM_NCLBUTTONUP: OnNcLButtonUp(static_cast<UINT>(wParam), point); return 0;
    case WM_MOUSEACTIVATE:
      return OnMouseActivate(reinterpret_cast<CWnd*>(wParam), LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
    case WM_SETFOCUS: OnSetFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_KILLFOCUS: OnKillFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_SYSKEYDOWN: OnSysKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))); return 0;
    case WM_SYSKEYUP: OnSysKeyUp(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))); return 0;
    case WM_KEYUP: OnKeyUp(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))); return 0;
    case WM_CHAR: OnChar(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, point); return 0;
    case WM_LBUTTONUP: OnLButtonUp(flags, point); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, point); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, point); return 0;
    case WM_RBUTTONUP: OnRButtonUp(flags, point); return 0;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, point); return 0;
    case WM_MOUSEMOVE: OnMouseMove(flags, point); return 0;
    case WM_SETCURSOR: {
      const UINT hit = LOWORD(static_cast<DWORD>(lParam));
      const UINT mouse = HIWORD(static_cast<DWORD>(lParam));
      const framework_detail::CursorTargetScope target(widget_);
      // When the handler declines, the window's class cursor is used, or the arrow if it has none.
      if (!OnSetCursor(this, hit, mouse)) SetCursor(classCursor_ != nullptr ? classCursor_ : LoadStandardCursor(IDC_ARROW));
      return TRUE;
    }
    case WM_SIZE: OnSize(flags, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_HSCROLL: OnHScroll(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)), reinterpret_cast<CWnd*>(lParam)); return 0;
    case WM_VSCROLL: OnVScroll(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)), reinterpret_cast<CWnd*>(lParam)); return 0;
    case WM_IDLEUPDATECMDUI: OnIdleUpdateCmdUI(static_cast<BOOL>(wParam)); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    case WM_CTLCOLOR: {
      // lParam points to the sender's request, which is read only during this call.
      const auto* request = reinterpret_cast<const framework_detail::CtlColorRequest*>(lParam);
      return static_cast<LRESULT>(OnCtlColor(reinterpret_cast<CDC*>(wParam), request->window, request->type));
    }
    case WM_DROPFILES: {
      OnDropFiles(reinterpret_cast<HDROP>(wParam));
      // Comes after the handler, so a drop it left unfinished is not leaked.
      framework_detail::FreeUnfinishedDrop(reinterpret_cast<HDROP>(wParam));
      return 0;
    }
    default: return DefWindowProc(message, wParam, lParam);
  }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(static_cast<DWORD>(wParam));
  const UINT code = HIWORD(static_cast<DWORD>(wParam));
  // A zero lParam with code 0 or 1 means a menu item or an accelerator, not a control. A disabled
  // command ends here as handled, so its shortcut cannot run it; messages from controls skip the
  // test.
  if (lParam == 0 && (code == 0 || code == 1) && !IsCommandEnabled(this, id)) return TRUE;
  return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The object may be deleted by this call, so for WM_CLOSE nothing after it may use a member.
  if (message == WM_CLOSE) DestroyWindow();
  if (message == WM_SETMESSAGESTRING) return framework_detail::ShowMessageString(this, wParam, lParam);
  return 0;
}
