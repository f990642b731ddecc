// Mouse cursors: the system's shapes, the cursors of the program's resources, and the wait cursor.
#pragma once

#include <QCursor>
#include <QImage>

#include "platform/win/win_types.h"

struct CursorShape;
using HCURSOR = const CursorShape*;

// The system's cursors.
constexpr UINT IDC_ARROW = 32512;
constexpr UINT IDC_IBEAM = 32513;
constexpr UINT IDC_WAIT = 32514;
constexpr UINT IDC_CROSS = 32515;
constexpr UINT IDC_UPARROW = 32516;
constexpr UINT IDC_SIZEALL = 32646;
constexpr UINT IDC_SIZENWSE = 32642;
constexpr UINT IDC_SIZENESW = 32643;
constexpr UINT IDC_SIZEWE = 32644;
constexpr UINT IDC_SIZENS = 32645;
constexpr UINT IDC_NO = 32648;

// A cursor of the program's resources, registered once at start-up (hotspot in image pixels).
void RegisterCursorResource(UINT id, const QImage& image, int hotX, int hotY);
// instance 0: a system cursor by IDC_ id; otherwise a registered resource cursor. nullptr when
// there is none.
HCURSOR LoadCursor(int instance, UINT id);
HCURSOR LoadCursorResource(UINT id);
// Shows the cursor over the window that asked for it (the one handling WM_SETCURSOR, or the
// capture window); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The id the cursor was loaded with.
UINT CursorId(HCURSOR cursor);

// The wait cursor, nested by count: it shows from the first Begin to the last End. Restore shows
// it again after something else (a box, a dialog) replaced it.
void BeginWaitCursor();
void EndWaitCursor();
void RestoreWaitCursor();
int WaitCursorCount();
class CWaitCursor {
 public:
  CWaitCursor() { BeginWaitCursor(); }
  ~CWaitCursor() { EndWaitCursor(); }
  void Restore() { RestoreWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// While it lives, a box or dialog shows the arrow even under the wait cursor; the wait cursor
// returns after it.
class ArrowOverWait {
 public:
  ArrowOverWait();
  ~ArrowOverWait();
  ArrowOverWait(const ArrowOverWait&) = delete;
  ArrowOverWait& operator=(const ArrowOverWait&) = delete;

 private:
  bool active_ = false;
};

// The shape that shows now over the program's windows (the override cursor when there is one).
Qt::CursorShape CurrentCursorShape();

namespace framework_detail {
class CursorTargetScope {
 public:
  explicit CursorTargetScope(class QWidget* widget);
  ~CursorTargetScope();

 private:
  QWidget* previous_;
};
}  // namespace framework_detail
