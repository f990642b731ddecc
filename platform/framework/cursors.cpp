#include "platform/framework/cursors.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <map>
#include <memory>

struct CursorShape {
  UINT id = 0;
  QCursor cursor;
};

namespace {

std::map<UINT, std::unique_ptr<CursorShape>>& systemCursors() {
  static std::map<UINT, std::unique_ptr<CursorShape>> m;
  return m;
}

std::map<UINT, std::unique_ptr<CursorShape>>& resourceCursors() {
  static std::map<UINT, std::unique_ptr<CursorShape>> m;
  return m;
}

Qt::CursorShape systemShape(UINT id, bool* known) {
  *known = true;
  switch (id) {
    case IDC_ARROW: return Qt::ArrowCursor;
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_UPARROW: return Qt::UpArrowCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    default: *known = false; return Qt::ArrowCursor;
  }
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

// Override cursors that this layer pushed (the wait cursor and arrows over it).
int& pushedOverrides() {
  static int n = 0;
  return n;
}

bool haveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

void RegisterCursorResource(UINT id, const QImage& image, int hotX, int hotY) {
  auto shape = std::make_unique<CursorShape>();
  shape->id = id;
  shape->cursor = QCursor(QPixmap::fromImage(image), hotX, hotY);
  resourceCursors()[id] = std::move(shape);
}

HCURSOR LoadCursor(int instance, UINT id) {
  if (instance != 0) return LoadCursorResource(id);
  auto& m = systemCursors();
  auto it = m.find(id);
  if (it != m.end()) return it->second.get();
  bool known = false;
  const Qt::CursorShape shape = systemShape(id, &known);
  if (!known) return nullptr;
  auto c = std::make_unique<CursorShape>();
  c->id = id;
  c->cursor = QCursor(shape);
  HCURSOR h = c.get();
  m[id] = std::move(c);
  return h;
}

HCURSOR LoadCursorResource(UINT id) {
  auto& m = resourceCursors();
  auto it = m.find(id);
  return it != m.end() ? it->second.get() : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = current();
  current() = cursor;
  if (target() != nullptr && haveGui()) {
    if (cursor != nullptr) {
      target()->setCursor(cursor->cursor);
    } else {
      target()->setCursor(Qt::BlankCursor);
    }
  }
  return previous;
}

HCURSOR GetCursor() { return current(); }

UINT CursorId(HCURSOR cursor) { return cursor != nullptr ? cursor->id : 0; }

void BeginWaitCursor() {
  if (++waitCount() == 1 && haveGui()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++pushedOverrides();
  }
}

void EndWaitCursor() {
  if (waitCount() == 0) return;
  if (--waitCount() == 0 && haveGui() && pushedOverrides() > 0) {
    // Whatever arrows were pushed over it go with it.
    while (pushedOverrides() > 0) {
      QApplication::restoreOverrideCursor();
      --pushedOverrides();
    }
  }
}

void RestoreWaitCursor() {
  if (waitCount() > 0 && haveGui() && QApplication::overrideCursor() != nullptr) {
    QApplication::changeOverrideCursor(Qt::WaitCursor);
  }
}

int WaitCursorCount() { return waitCount(); }

ArrowOverWait::ArrowOverWait() {
  if (waitCount() > 0 && haveGui()) {
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    ++pushedOverrides();
    active_ = true;
  }
}

ArrowOverWait::~ArrowOverWait() {
  if (active_ && pushedOverrides() > 0 && haveGui()) {
    QApplication::restoreOverrideCursor();
    --pushedOverrides();
  }
}

Qt::CursorShape CurrentCursorShape() {
  if (haveGui() && QApplication::overrideCursor() != nullptr) return QApplication::overrideCursor()->shape();
  if (current() != nullptr) return current()->cursor.shape();
  return Qt::ArrowCursor;
}

namespace framework_detail {
CursorTargetScope::CursorTargetScope(QWidget* widget) : previous_(target()) { target() = widget; }
CursorTargetScope::~CursorTargetScope() { target() = previous_; }
}  // namespace framework_detail
