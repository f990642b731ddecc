// Menus: tables registered by id (like dialog templates) and CMenu, the model a frame's menu bar
// is made from. The model stays the truth: the program reads and changes it with the calls below,
// and the Qt menu bar shows it (see CFrameWnd).
//
//   MenuTemplate m;
//   m.id = 2;
//   m.items = {
//       MenuItemTemplate::Popup("&File", {
//           {"&New\tCtrl+N", 57600},
//           MenuItemTemplate::Separator(),
//           {"E&xit", 57665},
//       }),
//       {"&Upgrade", 33096},  // a command on the menu bar itself
//   };
//   RegisterMenuTemplate(m);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/core/cmd_target.h"
#include "platform/win/win_types.h"

// Item flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_SYSMENU = 0x2000;
constexpr UINT MF_MOUSESELECT = 0x8000;
// Shown with a round mark in place of a check (the update step's SetRadio).
constexpr UINT MF_RADIOCHECK = 0x0200;

struct MenuItemTemplate {
  std::string text;  // "&" marks the mnemonic, "&&" is an "&", "\t" starts the key text
  UINT id = 0;
  UINT flags = 0;    // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
  std::vector<MenuItemTemplate> items;  // a popup's items

  MenuItemTemplate() = default;
  MenuItemTemplate(std::string t, UINT i, UINT f = 0) : text(std::move(t)), id(i), flags(f) {}
  static MenuItemTemplate Separator() { return MenuItemTemplate("", 0, MF_SEPARATOR); }
  static MenuItemTemplate Popup(std::string t, std::vector<MenuItemTemplate> children, UINT f = 0) {
    MenuItemTemplate p(std::move(t), 0, f | MF_POPUP);
    p.items = std::move(children);
    return p;
  }
};

struct MenuTemplate {
  UINT id = 0;
  std::vector<MenuItemTemplate> items;
};

// A later table with the same id replaces the earlier one.
void RegisterMenuTemplate(const MenuTemplate& menuTemplate);
const MenuTemplate* FindMenuTemplate(UINT id);

struct MenuNode;
using HMENU = MenuNode*;

// A menu or popup. A CMenu made by the program owns its items (and the popups in them); the
// CMenu* of a popup (GetSubMenu, FromHandle) belongs to the popup and lives as long as it does.
class CMenu : public CObject {
 public:
  CMenu();
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL LoadMenu(UINT id);
  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  HMENU GetSafeHmenu() const { return node_; }
  static CMenu* FromHandle(HMENU menu);

  UINT GetMenuItemCount() const;
  // The command id at the position; 0 for a separator, 0xFFFFFFFF for a popup or no item.
  UINT GetMenuItemID(int position) const;
  CMenu* GetSubMenu(int position) const;
  // MF_BYCOMMAND (the item anywhere in the menu's popups) or MF_BYPOSITION. The length copied
  // (at most maxCount - 1), 0 when there is no item.
  int GetMenuString(UINT item, char* buffer, int maxCount, UINT flags) const;
  std::string GetMenuString(UINT item, UINT flags) const;
  // The item's MF_ flags, 0xFFFFFFFF when none. A popup's item count is in the high byte of the
  // low word, over MF_SEPARATOR's bit: test MF_POPUP first.
  UINT GetMenuState(UINT item, UINT flags) const;

  // idOrPopup: the command id, or with MF_POPUP the HMENU of the popup (reinterpret_cast), which
  // the menu then owns.
  BOOL AppendMenu(UINT flags, std::uintptr_t idOrPopup = 0, const char* text = nullptr);
  BOOL InsertMenu(UINT item, UINT flags, std::uintptr_t idOrPopup = 0, const char* text = nullptr);
  BOOL ModifyMenu(UINT item, UINT flags, std::uintptr_t idOrPopup = 0, const char* text = nullptr);
  // Deletes the item (a popup with its items); RemoveMenu is the same here.
  BOOL DeleteMenu(UINT item, UINT flags);
  BOOL RemoveMenu(UINT item, UINT flags) { return DeleteMenu(item, flags); }
  // The previous state (MF_GRAYED/MF_DISABLED or MF_CHECKED), 0xFFFFFFFF when there is no item.
  UINT EnableMenuItem(UINT item, UINT enable);
  UINT CheckMenuItem(UINT item, UINT check);

  // The menu's change count: it grows with every change of its items or of a popup's.
  unsigned Revision() const;

 private:
  std::shared_ptr<MenuNode> owned_;
  HMENU node_ = nullptr;
  friend struct MenuNode;
};

// One item of a menu.
struct MenuItem {
  std::string text;
  UINT id = 0;
  UINT flags = 0;
  std::shared_ptr<MenuNode> popup;
};

struct MenuNode {
  std::vector<MenuItem> items;
  MenuNode* parent = nullptr;
  unsigned revision = 0;
  std::unique_ptr<CMenu> wrapper;  // the CMenu* handed out for this node
  void Touch();
};

// The CCmdUI of a menu item: the update step's answers go into the menu.
class CMenuCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on = TRUE) override;
  void SetCheck(int check = 1) override;
  void SetRadio(BOOL on = TRUE) override;
  void SetText(const char* text) override;
  CMenu* menu() const { return static_cast<CMenu*>(m_pMenu); }
};

// The update step over the items of a popup against target: popup items and the window list
// stay enabled; every command item gets the route's answer.
void UpdateMenuItems(CMenu* popup, CCmdTarget* target);

// The first line of string id (empty when there is none): a command's prompt.
std::string PromptOfString(UINT id);
