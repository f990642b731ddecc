#include "platform/framework/cursors.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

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

// Override cursors that this layer pushed (the wait cursor and arrows over it).
int& pushedOverrides() {
  static int n = 0;
  return n;
}

bool haveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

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
  if (current() != nullptr) return qtCursorOf(current()).shape();
  return Qt::ArrowCursor;
}

namespace framework_detail {
CursorTargetScope::CursorTargetScope(QWidget* widget) : previous_(target()) { target() = widget; }
CursorTargetScope::~CursorTargetScope() { target() = previous_; }
}  // namespace framework_detail
