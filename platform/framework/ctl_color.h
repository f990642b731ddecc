// Control colours: before a dialog shows and at each update step of a window with controls, the
// window is asked (WM_CTLCOLOR, its OnCtlColor) for the brush and text colours of itself
// (CTLCOLOR_DLG, dialogs only) and of each of its controls; what it gives goes to the Qt
// controls' palettes, and a dialog's brush colour becomes its background.
#pragma once

#include "platform/framework/window.h"

constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

namespace framework_detail {
// WM_CTLCOLOR's lParam points to one (wParam is the CDC*).
struct CtlColorRequest {
  CWnd* window = nullptr;
  UINT type = CTLCOLOR_STATIC;
};
// Asks the window for its own colours (when it is a dialog) and its controls' and applies them.
void AskControlColors(CWnd* window);
}  // namespace framework_detail
