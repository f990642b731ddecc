/*
 * Keeps the program's cursor state and turns it into Qt calls. A cursor chosen with SetCursor goes
 * to the widget named by the innermost CursorTargetScope, while the wait and hidden states share
 * one application override cursor that covers the widgets' own. Changes to the counts or arrow
 * scopes end in applyWaitState, which works the override out afresh. Points set by the program or
 * reported by the mouse are clamped, then remembered for GetCursorPos. Without a QApplication the
 * state is still kept, but nothing is shown or moved.
 */
#include "platform/framework/cursors.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QPoint>
#include <algorithm>
#include <optional>
#include <QWidget>
#include <vector>

namespace {

Qt::CursorShape standardShape(UINT id) {
  switch (id) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_UPARROW: return Qt::UpArrowCursor;
    case IDC_SIZE:
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    case IDC_APPSTARTING: return Qt::BusyCursor;
    case IDC_HELP: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

QCursor qtCursorOf(HCURSOR c) {
  if (c == nullptr) return QCursor(Qt::BlankCursor);
  // With neither a standard number nor an image, the lookup falls back to the resource number,
  // which gives the arrow unless it matches a listed shape.
  if (c->standardId != 0 || c->image.isNull()) return QCursor(standardShape(c->standardId != 0 ? c->standardId : c->id));
  return QCursor(QPixmap::fromImage(c->image), c->hotspot.x, c->hotspot.y);
}

HCURSOR& current() {
  static HCURSOR c = nullptr;
  return c;
}

QWidget*& target() {
  static QWidget* w = nullptr;
  return w;
}

int& waitCount() {
  static int n = 0;
  return n;
}

// The boxes and dialogs open under the wait cursor, innermost last: the wait count when each
// opened. Over one of them the arrow shows, until the code inside begins a wait cursor of its own.
std::vector<int>& arrowScopes() {
  static std::vector<int> v;
  return v;
}

// Whether this layer has an override cursor pushed (it keeps at most one).
bool& overridePushed() {
  static bool b = false;
  return b;
}

// ShowCursor's display count: below 0 no cursor shows over our windows.
int& displayCount() {
  static int n = 0;
  return n;
}

std::optional<RECT>& clipRect() {
  static std::optional<RECT> r;
  return r;
}

std::optional<POINT>& lastPos() {
  static std::optional<POINT> p;
  return p;
}

bool haveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Shows what the wait count and the open boxes ask for: nothing of ours, the wait cursor or the
// arrow.
void applyWaitState() {
  if (!haveGui()) return;
  const bool hidden = displayCount() < 0;
  if (waitCount() == 0 && !hidden) {
    if (overridePushed()) QApplication::restoreOverrideCursor();
    overridePushed() = false;
    return;
  }
  // Example: a box opened at wait count 1 records 1, so 1 <= 1 shows the arrow. A BeginWaitCursor
  // inside makes the count 2 and the wait cursor shows; its end brings the arrow back.
  const bool arrow = !arrowScopes().empty() && waitCount() <= arrowScopes().back();
  const Qt::CursorShape shape = hidden ? Qt::BlankCursor : arrow ? Qt::ArrowCursor : Qt::WaitCursor;
  if (overridePushed()) {
    // Changing the pushed cursor instead of pushing another keeps one entry on Qt's stack, so a
    // single restore removes it.
    QApplication::changeOverrideCursor(shape);
  } else {
    QApplication::setOverrideCursor(shape);
    overridePushed() = true;
  }
}

}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = current();
  current() = cursor;
  // Outside a CursorTargetScope the handle is just remembered; no widget changes.
  if (target() != nullptr && haveGui()) target()->setCursor(qtCursorOf(cursor));
  return previous;
}

HCURSOR GetCursor() { return current(); }

UINT CursorId(HCURSOR cursor) { return cursor != nullptr ? cursor->id : 0; }

void BeginWaitCursor() {
  ++waitCount();
  applyWaitState();
}

void EndWaitCursor() {
  // An unmatched End is ignored; a negative count would swallow the next Begin.
  if (waitCount() == 0) return;
  --waitCount();
  applyWaitState();
}

void RestoreWaitCursor() { applyWaitState(); }

int WaitCursorCount() { return waitCount(); }

ArrowOverWait::ArrowOverWait() {
  // With no wait cursor nothing is pushed and active_ stays false, so the destructor does not pop
  // an entry belonging to an outer scope.
  if (waitCount() > 0) {
    arrowScopes().push_back(waitCount());
    active_ = true;
    applyWaitState();
  }
}

ArrowOverWait::~ArrowOverWait() {
  if (active_ && !arrowScopes().empty()) {
    arrowScopes().pop_back();
    applyWaitState();
  }
}

int ShowCursor(BOOL show) {
  displayCount() += show ? 1 : -1;
  applyWaitState();
  return displayCount();
}

namespace {
POINT clampedToClip(POINT p) {
  if (clipRect()) {
    const RECT& r = *clipRect();
    // The right and bottom edges are exclusive: left 10, right 20 allows 10 to 19. For an empty
    // rectangle the max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    p.x = std::clamp<LONG>(p.x, r.left, std::max<LONG>(r.left, r.right - 1));
    p.y = std::clamp<LONG>(p.y, r.top, std::max<LONG>(r.top, r.bottom - 1));
  }
  return p;
}
}  // namespace

BOOL ClipCursor(const RECT* rect) {
  if (rect == nullptr) {
    clipRect().reset();
    return TRUE;
  }
  RECT r = *rect;
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  clipRect() = r;
  POINT now;
  GetCursorPos(&now);
  const POINT inside = clampedToClip(now);
  if (inside.x != now.x || inside.y != now.y) SetCursorPos(inside.x, inside.y);
  return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (clipRect()) {
    *rect = *clipRect();
  } else {
    SetRect(rect, -32768, -32768, 32767, 32767);
  }
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  const POINT p = clampedToClip(POINT{x, y});
  lastPos() = p;
  if (haveGui()) QCursor::setPos(p.x, p.y);
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  // Qt is asked just once, while no position is known; later answers come from what SetCursorPos
  // and TakeMousePoint stored.
  if (!lastPos()) {
    const QPoint p = haveGui() ? QCursor::pos() : QPoint(0, 0);
    lastPos() = POINT{p.x(), p.y()};
  }
  *point = *lastPos();
  return TRUE;
}

Qt::CursorShape CurrentCursorShape() {
  if (haveGui() && QApplication::overrideCursor() != nullptr) return QApplication::overrideCursor()->shape();
  if (current() != nullptr) return qtCursorOf(current()).shape();
  return Qt::ArrowCursor;
}

namespace framework_detail {
QPoint TakeMousePoint(const QPoint& global) {
  const POINT p = clampedToClip(POINT{global.x(), global.y()});
  lastPos() = p;
  // The pointer is moved just when clamping changed the point, so ordinary mouse moves cause no
  // extra repositioning.
  if ((p.x != global.x() || p.y != global.y()) && haveGui()) QCursor::setPos(p.x, p.y);
  return QPoint(p.x, p.y);
}

// Saving the previous target lets scopes nest; they must end in reverse order of creation.
CursorTargetScope::CursorTargetScope(QWidget* widget) : previous_(target()) { target() = widget; }
CursorTargetScope::~CursorTargetScope() { target() = previous_; }
}  // namespace framework_detail
