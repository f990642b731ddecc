// What the scripted user does with frames: opening menus, choosing and highlighting their items,
// pressing keys with modifiers. Each runs the steps a real menu or keyboard would, in order.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/frame.h"
#include "platform/framework/mdi.h"
#include "platform/framework/splitter.h"

struct ShownMenuItem {
  std::string text;  // as the Qt menu shows it ("&" marks, "\t" key text)
  UINT id = 0;       // 0: separator or popup
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  bool popup = false;
  bool operator==(const ShownMenuItem&) const = default;
};

// Opens the menu-bar popup with the text ("&File"): WM_INITMENU when no menu is open, then
// WM_INITMENUPOPUP; the items as the Qt popup shows them. Empty when there is no such popup.
std::vector<ShownMenuItem> OpenMenu(CFrameWnd& frame, const std::string& text);
// Closes the menu (WM_MENUSELECT 0xFFFF).
void CloseMenu(CFrameWnd& frame);
// Chooses the item as a click would: its popup opens, the item is clicked when enabled, the menu
// closes and the queue is read. False when the item is disabled or missing (nothing is sent).
bool ChooseMenuItem(CFrameWnd& frame, UINT id);
// Highlights the item of an open popup (WM_MENUSELECT).
void HoverMenuItem(CFrameWnd& frame, UINT id);
// A key-down for the window with the held modifiers (KS_SHIFT, KS_CONTROL, KS_ALT); with Alt it
// is WM_SYSKEYDOWN. The queue is not read.
void PressKeyWith(CWnd& window, UINT virtualKey, UINT modifiers);
// A press and release of the button at point (the child frame's window coordinates, from the
// top-left of its border) as the mouse gives it to the sub-window.
void PressNonClient(CMDIChildWnd& frame, POINT point, Qt::MouseButton button = Qt::LeftButton);
// Drags the splitter's split box (one pane) or split bar (two panes) to y, as the mouse would.
void DragSplitter(CSplitterWnd& splitter, int y);
