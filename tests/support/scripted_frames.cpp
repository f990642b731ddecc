/*
 * Plays a user's menu, keyboard and mouse actions against frame windows. The menu functions work
 * on two structures side by side, the CMenu model and the Qt widgets showing it: they find a popup
 * in the model, announce it with BeginMenu and ShowingPopup, and only then read or trigger the Qt
 * actions. The mouse functions send their events directly, while PressKeyWith just queues its key.
 */
#include "tests/support/scripted_frames.h"

#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include "platform/framework/message_pump.h"
#include "platform/framework/window_widget.h"

namespace {

// The menu-bar position of the popup with the text, and its model index.
bool findPopup(CFrameWnd& frame, const std::string& text, int* position, UINT* index) {
  CMenu* menu = frame.GetMenu();
  if (menu == nullptr) return false;
  int shown = 0;
  for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
    const UINT state = menu->GetMenuState(i, MF_BYPOSITION);
    // Plain separators have a place in the model but none in the shown position: with File, a
    // separator and Edit, Edit has index 2 and position 1. In Win32 a popup's state carries its
    // item count in the high byte, so 8 items set the MF_SEPARATOR bit too; the MF_POPUP test
    // keeps such a popup from being skipped.
    if ((state & MF_SEPARATOR) && !(state & MF_POPUP)) continue;
    if ((state & MF_POPUP) && menu->GetMenuString(i, MF_BYPOSITION) == text) {
      *position = shown;
      *index = i;
      return true;
    }
    ++shown;
  }
  return false;
}

std::vector<ShownMenuItem> itemsOf(QMenu* qmenu) {
  std::vector<ShownMenuItem> items;
  for (QAction* a : qmenu->actions()) {
    ShownMenuItem item;
    item.separator = a->isSeparator();
    item.popup = a->menu() != nullptr;
    item.text = a->text().toStdString();
    item.id = item.separator || item.popup ? 0 : a->data().toUInt();
    item.enabled = a->isEnabled();
    item.checked = a->isChecked();
    items.push_back(item);
  }
  return items;
}

// The action of the command in the Qt menu, opening sub-popups on the way.
QAction* findAction(CFrameWnd& frame, QMenu* qmenu, CMenu* popup, UINT id) {
  const QList<QAction*> actions = qmenu->actions();
  // This level is searched completely before any sub-popup is opened.
  for (int i = 0; i < actions.size(); ++i) {
    QAction* a = actions[i];
    if (a->menu() == nullptr && !a->isSeparator() && a->data().toUInt() == id) return a;
  }
  for (int i = 0; i < actions.size(); ++i) {
    QAction* a = actions[i];
    if (a->menu() == nullptr || popup == nullptr) continue;
    // The same i indexes the Qt actions and the model, so both must list their items in the same
    // order, separators included.
    CMenu* sub = popup->GetSubMenu(i);
    if (sub == nullptr) continue;
    frame.ShowingPopup(sub, static_cast<UINT>(i), a->menu());
    if (QAction* found = findAction(frame, a->menu(), sub, id)) return found;
  }
  return nullptr;
}

}  // namespace

std::vector<ShownMenuItem> OpenMenu(CFrameWnd& frame, const std::string& text) {
  int position = 0;
  UINT index = 0;
  if (!findPopup(frame, text, &position, &index)) return {};
  // BeginMenu is left out when a menu is already open, so several popups can be opened in one menu
  // session. The menu stays open until CloseMenu.
  if (!frame.InMenu()) frame.BeginMenu();
  CMenu* popup = frame.GetMenu()->GetSubMenu(static_cast<int>(index));
  frame.ShowingPopup(popup, index);
  QMenu* qmenu = frame.PopupWidget(position);
  return qmenu != nullptr ? itemsOf(qmenu) : std::vector<ShownMenuItem>{};
}

void CloseMenu(CFrameWnd& frame) { frame.EndMenu(); }

bool ChooseMenuItem(CFrameWnd& frame, UINT id) {
  CMenu* menu = frame.GetMenu();
  if (menu == nullptr || frame.MenuBarWidget() == nullptr) return false;
  QAction* action = nullptr;
  // A command on the menu bar itself: as the idle step left it.
  for (QAction* a : frame.MenuBarWidget()->actions()) {
    if (a->menu() == nullptr && a->data().toUInt() == id) action = a;
  }
  int position = 0;
  for (UINT i = 0; action == nullptr && i < menu->GetMenuItemCount(); ++i) {
    const UINT state = menu->GetMenuState(i, MF_BYPOSITION);
    if ((state & MF_SEPARATOR) && !(state & MF_POPUP)) continue;
    if (state & MF_POPUP) {
      CMenu* popup = menu->GetSubMenu(static_cast<int>(i));
      // 0xFFFFFFFF means the popup's model has no such command. Ids from AFX_IDM_FIRST_MDICHILD up
      // are looked for in every popup regardless, since the model alone is not relied on for the
      // child window entries.
      if (popup->GetMenuState(id, MF_BYCOMMAND) != 0xFFFFFFFFu || (id >= AFX_IDM_FIRST_MDICHILD)) {
        if (!frame.InMenu()) frame.BeginMenu();
        frame.ShowingPopup(popup, i);
        if (QMenu* qmenu = frame.PopupWidget(position)) action = findAction(frame, qmenu, popup, id);
        // A popup opened in vain is closed again before the next one is tried.
        if (action == nullptr) frame.EndMenu();
      }
    }
    ++position;
  }
  if (action == nullptr) return false;
  // Read before the trigger, because the command may change the menu state. A disabled item still
  // closes the menu.
  const bool enabled = action->isEnabled();
  if (enabled) action->trigger();
  frame.EndMenu();
  PumpWaitingMessages();
  return enabled;
}

void HoverMenuItem(CFrameWnd& frame, UINT id) {
  QMenuBar* bar = frame.MenuBarWidget();
  if (bar == nullptr) return;
  // Opens nothing itself: it takes the first match among the menus that exist under the bar, and
  // does nothing without one.
  for (QMenu* m : bar->findChildren<QMenu*>()) {
    for (QAction* a : m->actions()) {
      if (a->menu() == nullptr && !a->isSeparator() && a->data().toUInt() == id) {
        a->hover();
        return;
      }
    }
  }
}

void PressKeyWith(CWnd& window, UINT virtualKey, UINT modifiers) {
  const bool alt = (modifiers & KS_ALT) != 0;
  // Letters carry lower case unless Shift is held: 'A' (65) becomes 97. With Alt or Ctrl, and for
  // keys other than letters and digits, the character stays 0.
  UINT ch = 0;
  if (!alt && !(modifiers & KS_CONTROL)) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') ch = (modifiers & KS_SHIFT) ? virtualKey : virtualKey + ('a' - 'A');
    if (virtualKey >= '0' && virtualKey <= '9') ch = virtualKey;
  }
  framework_detail::QueueInputWithState(&window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, 1, ch, modifiers);
}

void PressNonClient(CMDIChildWnd& frame, POINT point, Qt::MouseButton button) {
  QMdiSubWindow* sub = frame.SubWindow();
  if (sub == nullptr) return;
  const QPointF local(point.x, point.y);
  const QPointF global = sub->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
  QApplication::sendEvent(sub, &press);
  // The last button argument is the state after the event, so it is empty on release.
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(sub, &release);
}

void DragSplitter(CSplitterWnd& splitter, int y) {
  // Read before the button goes down, since the drag moves the bar.
  const RECT from = splitter.GetRowCount() < 2 ? splitter.SplitBoxRect() : splitter.SplitBarRect();
  const int x = (from.left + from.right) / 2;
  const int y0 = (from.top + from.bottom) / 2;
  splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(x, y0));
  // A stop halfway makes it a real drag: from 103 to 203 the first move goes to 153.
  splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(x, (y0 + y) / 2));
  splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(x, y));
  splitter.SendMessage(WM_LBUTTONUP, 0, MakePointParam(x, y));
  PumpWaitingMessages();
}
