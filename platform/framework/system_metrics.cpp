/*
 * Answers questions about colours and sizes for drawing and layout code. Colours come from a fixed
 * table, while frame, title bar and scroll bar sizes are asked from the current Qt style on each
 * call, with fixed fallbacks when there is no style. The menu bar's height is measured once and
 * then kept.
 */
#include "platform/framework/system_metrics.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionTitleBar>

COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_CAPTIONTEXT:
    case COLOR_MENU: return RGB(255, 255, 255);
    case COLOR_BTNFACE:
    case COLOR_SCROLLBAR:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
    case COLOR_APPWORKSPACE:
    case COLOR_GRAYTEXT:
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT:
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    // The text colours, such as COLOR_BTNTEXT and COLOR_WINDOWTEXT, and COLOR_WINDOWFRAME have no
    // case above and get their black from here.
    default: return RGB(0, 0, 0);
  }
}

namespace {

int styleMetric(QStyle::PixelMetric metric, int fallback) {
  QStyle* style = QApplication::style();
  return style != nullptr ? style->pixelMetric(metric) : fallback;
}

// The title bar of a child frame as the style draws it; the system-menu box starts at its left.
QRect titleBarPart(QStyle::SubControl part) {
  QStyle* style = QApplication::style();
  if (style == nullptr) return QRect();
  QStyleOptionTitleBar option;
  // No real window is involved: the style lays out an imaginary title bar 400 wide, and callers
  // read the extent of one part from it.
  option.rect = QRect(0, 0, 400, styleMetric(QStyle::PM_TitleBarHeight, 18));
  option.titleBarFlags = Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                         Qt::WindowCloseButtonHint | Qt::WindowTitleHint;
  option.subControls = QStyle::SC_All;
  return style->subControlRect(QStyle::CC_TitleBar, &option, part);
}

// Measures a temporary menu bar with one entry, since an empty one would not show the height of a
// line of items. The result is static, so a style change later in the run does not alter it.
// Building the widget needs a running QApplication.
int menuBarHeight() {
  static const int height = [] {
    QMenuBar bar;
    bar.addMenu(QStringLiteral("&File"));
    return bar.sizeHint().height();
  }();
  return height;
}

}  // namespace

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      RECT r;
      CWnd::GetDesktopWindow()->GetWindowRect(&r);
      return index == SM_CXSCREEN ? r.right - r.left : r.bottom - r.top;
    }
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFRAME:
    case SM_CYFRAME: return styleMetric(QStyle::PM_MdiSubWindowFrameWidth, 4);
    case SM_CYCAPTION: return styleMetric(QStyle::PM_TitleBarHeight, 18);
    case SM_CXSIZE: {
      const QRect box = titleBarPart(QStyle::SC_TitleBarSysMenu);
      // QRect's right() is the last pixel inside the box, hence the + 1: a box at x 4 that is 16
      // wide has right() 19 and gives 20, which includes the space to its left. An invalid box
      // falls back to the title bar height.
      return box.isValid() ? box.right() + 1 : styleMetric(QStyle::PM_TitleBarHeight, 18);
    }
    case SM_CYSIZE: {
      const QRect box = titleBarPart(QStyle::SC_TitleBarCloseButton);
      return box.isValid() ? box.height() : styleMetric(QStyle::PM_TitleBarHeight, 18);
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return styleMetric(QStyle::PM_ScrollBarExtent, 16);
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CYMENU: return menuBarHeight();
    default: return 0;
  }
}
