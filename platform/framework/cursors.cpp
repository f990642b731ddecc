#include "platform/framework/cursors.h"

#include <QApplication>
#include <QPixmap>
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

bool haveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Shows what the wait count and the open boxes ask for: nothing of ours, the wait cursor or the
// arrow.
void applyWaitState() {
  if (!haveGui()) return;
  if (waitCount() == 0) {
    if (overridePushed()) QApplication::restoreOverrideCursor();
    overridePushed() = false;
    return;
  }
  const bool arrow = !arrowScopes().empty() && waitCount() <= arrowScopes().back();
  const Qt::CursorShape shape = arrow ? Qt::ArrowCursor : Qt::WaitCursor;
  if (overridePushed()) {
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
  if (waitCount() == 0) return;
  --waitCount();
  applyWaitState();
}

void RestoreWaitCursor() { applyWaitState(); }

int WaitCursorCount() { return waitCount(); }

ArrowOverWait::ArrowOverWait() {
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

Qt::CursorShape CurrentCursorShape() {
  if (haveGui() && QApplication::overrideCursor() != nullptr) return QApplication::overrideCursor()->shape();
  if (current() != nullptr) return qtCursorOf(current()).shape();
  return Qt::ArrowCursor;
}

namespace framework_detail {
CursorTargetScope::CursorTargetScope(QWidget* widget) : previous_(target()) { target() = widget; }
CursorTargetScope::~CursorTargetScope() { target() = previous_; }
}  // namespace framework_detail
