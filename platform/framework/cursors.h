// Mouse cursors over the drawing layer's cursor resources (standard IDC_ shapes and the program's
// own), and the wait cursor.
#pragma once

#include <Qt>

#include "platform/gdi/resources.h"
#include "platform/win/win_types.h"

class QWidget;

// Shows the cursor over the window that asked for it (the one handling WM_SETCURSOR); returns the
// previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The resource number the cursor was loaded with (the IDC_ number of a standard one).
UINT CursorId(HCURSOR cursor);

// The wait cursor, nested by count: it shows from the first Begin to the last End. Restore shows
// it again after something else replaced it.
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
// returns after it. A wait cursor begun while it lives (by the dialog's own work) shows until it
// ends.
class ArrowOverWait {
 public:
  ArrowOverWait();
  ~ArrowOverWait();
  ArrowOverWait(const ArrowOverWait&) = delete;
  ArrowOverWait& operator=(const ArrowOverWait&) = delete;

 private:
  bool active_ = false;
};

// The display count: ShowCursor(FALSE) lowers it, ShowCursor(TRUE) raises it; below 0 no cursor
// shows over our windows. Returns the new count.
int ShowCursor(BOOL show);
// Confines the mouse to a screen rectangle (nullptr: free again): while set, the points our
// windows are given lie inside it and the pointer is put back where the platform lets us move it.
BOOL ClipCursor(const RECT* rect);
// The confinement, or the whole coordinate range when there is none.
BOOL GetClipCursor(RECT* rect);
// The pointer's position in screen coordinates: the last one our windows saw or the program set.
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* point);

// The shape that shows now over the program's windows (the override cursor when there is one;
// Qt::BitmapCursor for a cursor of the program's own).
Qt::CursorShape CurrentCursorShape();

class QPoint;
namespace framework_detail {
// A mouse point from Qt in screen coordinates, clamped into the confinement (and remembered as
// the pointer's position).
QPoint TakeMousePoint(const QPoint& global);
// The window that SetCursor applies to while a WM_SETCURSOR is handled.
class CursorTargetScope {
 public:
  explicit CursorTargetScope(QWidget* widget);
  ~CursorTargetScope();

 private:
  QWidget* previous_;
};
}  // namespace framework_detail
