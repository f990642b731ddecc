// Top-level window styles over Qt's window flags: frameless windows, pop-ups above their owner,
// windows shown without taking activation, and the z-order of SetWindowPos.
#include <QWidget>

#include "platform/framework/window.h"
#include "platform/framework/window_widget.h"

const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

namespace framework_detail {

void ApplyTopLevelStyle(QWidget* w, DWORD style) {
  Qt::WindowFlags flags = Qt::Window;
  if ((style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
  w->setWindowFlags(flags);
}

void ShowWithoutActivating(QWidget* w) {
  w->setAttribute(Qt::WA_ShowWithoutActivating, true);
  if (w->isWindow()) {
    // Above the program's windows, without focus and without a task-bar entry: a frameless one
    // is a tip window to the window system, one with a frame a tool window.
    const bool frameless = (w->windowFlags() & Qt::FramelessWindowHint) != 0;
    const Qt::WindowFlags wanted = (frameless ? Qt::ToolTip | Qt::FramelessWindowHint : Qt::Tool) |
                                   Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
    if (w->windowFlags() != wanted) w->setWindowFlags(wanted);
  }
  w->show();
  w->raise();
}

void PlaceInZOrder(QWidget* w, const CWnd* insertAfter) {
  if (insertAfter == nullptr) return;
  if (insertAfter == &CWnd::wndTop) {
    w->raise();
  } else if (insertAfter == &CWnd::wndBottom) {
    w->lower();
  } else if (insertAfter == &CWnd::wndTopMost || insertAfter == &CWnd::wndNoTopMost) {
    const bool top = insertAfter == &CWnd::wndTopMost;
    if (w->isWindow() && ((w->windowFlags() & Qt::WindowStaysOnTopHint) != 0) != top) {
      const bool shown = w->isVisible();
      w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
      if (shown) w->show();
    }
    w->raise();
  } else if (insertAfter->GetWidget() != nullptr) {
    // Right below the window given.
    w->stackUnder(insertAfter->GetWidget());
  }
}

}  // namespace framework_detail
