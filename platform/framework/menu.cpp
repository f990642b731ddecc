/*
 * Keeps menus as trees of nodes and items, built from tables registered by id or put together call
 * by call. A change raises the change count of the node it touches and of that node's ancestors,
 * so the count at the root tells that something below has moved. A registry of menus not yet
 * attached decides which popups can still be handed to another menu. The update step takes one
 * popup at a time and writes its answers back by position through the same public calls.
 */
#include "platform/framework/menu.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/framework/core/command_ids.h"
#include "platform/win/string_table.h"

namespace {

// Made at the first call, so tables can be registered while other statics are still being
// initialized.
std::map<UINT, MenuTemplate>& templates() {
  static std::map<UINT, MenuTemplate> t;
  return t;
}

std::shared_ptr<MenuNode> build(const std::vector<MenuItemTemplate>& items, MenuNode* parent) {
  auto node = std::make_shared<MenuNode>();
  // A plain pointer, since the parent owns the child through its item; a shared pointer back would
  // form a cycle that is never freed.
  node->parent = parent;
  for (const MenuItemTemplate& t : items) {
    MenuItem item;
    item.text = t.text;
    item.id = t.id;
    item.flags = t.flags & ~MF_BYPOSITION;
    if (t.flags & MF_POPUP) {
      item.popup = build(t.items, node.get());
      // A popup has no command of its own; the lookup by command goes into it instead of matching
      // it.
      item.id = 0;
    }
    node->items.push_back(std::move(item));
  }
  return node;
}

// The item by command (searched through the popups) or by position; its menu too.
MenuItem* findItem(MenuNode* node, UINT item, UINT flags, MenuNode** owner = nullptr) {
  if (node == nullptr) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= node->items.size()) return nullptr;
    if (owner != nullptr) *owner = node;
    return &node->items[item];
  }
  // The items of this level are tried before any popup is entered, so a command on the menu bar
  // wins over the same id deeper down. The pointer returned points into the vector and holds only
  // until that vector is changed.
  for (MenuItem& i : node->items) {
    if (!i.popup && !(i.flags & MF_SEPARATOR) && i.id == item) {
      if (owner != nullptr) *owner = node;
      return &i;
    }
  }
  for (MenuItem& i : node->items) {
    if (i.popup) {
      if (MenuItem* found = findItem(i.popup.get(), item, flags, owner)) return found;
    }
  }
  return nullptr;
}

// The shared owner of a node: the item that holds it, or the CMenu that made it.
std::map<MenuNode*, std::weak_ptr<MenuNode>>& roots() {
  // Weak entries: the registry can hand out shared ownership of a node but does not keep it alive.
  static std::map<MenuNode*, std::weak_ptr<MenuNode>> r;
  return r;
}

}  // namespace

void MenuNode::Touch() {
  for (MenuNode* n = this; n != nullptr; n = n->parent) ++n->revision;
}

void RegisterMenuTemplate(const MenuTemplate& t) { templates()[t.id] = t; }

// The pointer stays good while other ids are registered, since map entries do not move;
// registering the same id again changes the table it points to.
const MenuTemplate* FindMenuTemplate(UINT id) {
  auto it = templates().find(id);
  return it == templates().end() ? nullptr : &it->second;
}

CMenu::CMenu() = default;

CMenu::~CMenu() { DestroyMenu(); }

// The wrapper is made on first request and kept in the node, so the same CMenu comes back each
// time. Its owned_ stays empty: destroying it only lets go of the node.
CMenu* CMenu::FromHandle(HMENU menu) {
  if (menu == nullptr) return nullptr;
  if (!menu->wrapper) {
    menu->wrapper.reset(new CMenu);
    menu->wrapper->node_ = menu;
  }
  return menu->wrapper.get();
}

BOOL CMenu::LoadMenu(UINT id) {
  const MenuTemplate* t = FindMenuTemplate(id);
  // The lookup comes before DestroyMenu, so an unknown id leaves the current menu as it was.
  if (t == nullptr) return FALSE;
  DestroyMenu();
  owned_ = build(t->items, nullptr);
  node_ = owned_.get();
  roots()[node_] = owned_;
  return TRUE;
}

BOOL CMenu::CreateMenu() {
  DestroyMenu();
  owned_ = std::make_shared<MenuNode>();
  node_ = owned_.get();
  roots()[node_] = owned_;
  return TRUE;
}

BOOL CMenu::CreatePopupMenu() { return CreateMenu(); }

BOOL CMenu::DestroyMenu() {
  if (node_ == nullptr) return FALSE;
  if (owned_) {
    // Finds nothing when a menu has taken this popup over; that menu's item then still holds the
    // node, which outlives this CMenu.
    roots().erase(node_);
    // Detach the wrapper first: it must not outlive its node, nor be deleted while it runs.
    owned_.reset();
  }
  node_ = nullptr;
  return TRUE;
}

UINT CMenu::GetMenuItemCount() const { return node_ == nullptr ? 0xFFFFFFFFu : static_cast<UINT>(node_->items.size()); }

UINT CMenu::GetMenuItemID(int position) const {
  if (node_ == nullptr || position < 0 || static_cast<std::size_t>(position) >= node_->items.size()) return 0xFFFFFFFFu;
  const MenuItem& i = node_->items[static_cast<std::size_t>(position)];
  if (i.popup) return 0xFFFFFFFFu;
  if (i.flags & MF_SEPARATOR) return 0;
  return i.id;
}

CMenu* CMenu::GetSubMenu(int position) const {
  if (node_ == nullptr || position < 0 || static_cast<std::size_t>(position) >= node_->items.size()) return nullptr;
  const MenuItem& i = node_->items[static_cast<std::size_t>(position)];
  return i.popup ? FromHandle(i.popup.get()) : nullptr;
}

int CMenu::GetMenuString(UINT item, char* buffer, int maxCount, UINT flags) const {
  const MenuItem* i = findItem(node_, item, flags);
  if (i == nullptr) {
    if (buffer != nullptr && maxCount > 0) buffer[0] = '\0';
    return 0;
  }
  if (buffer == nullptr || maxCount <= 0) return static_cast<int>(i->text.size());
  // One byte is kept for the terminator: "&File" with maxCount 5 is copied as "&Fil" and gives 4.
  const std::size_t n = std::min(i->text.size(), static_cast<std::size_t>(maxCount - 1));
  std::memcpy(buffer, i->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

std::string CMenu::GetMenuString(UINT item, UINT flags) const {
  const MenuItem* i = findItem(node_, item, flags);
  return i == nullptr ? std::string() : i->text;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  const MenuItem* i = findItem(node_, item, flags);
  if (i == nullptr) return 0xFFFFFFFFu;
  UINT state = i->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_RADIOCHECK | MF_SEPARATOR | MF_POPUP | MF_HILITE);
  // A popup with three items and no other flags gives 0x0310. The cap at 255 keeps the count
  // within its byte.
  if (i->popup) state |= static_cast<UINT>(std::min<std::size_t>(i->popup->items.size(), 255)) << 8;
  return state;
}

namespace {
// Fills out from the caller's arguments and, for a popup, moves ownership to owner. The checks
// that can fail come before the registry or the popup is changed, so a refusal leaves both menus
// untouched.
bool makeItem(UINT flags, std::uintptr_t idOrPopup, const char* text, MenuNode* owner, MenuItem* out) {
  out->flags = flags & ~MF_BYPOSITION;
  out->text = (flags & MF_SEPARATOR) || text == nullptr ? "" : text;
  if (flags & MF_POPUP) {
    auto* node = reinterpret_cast<MenuNode*>(idOrPopup);
    if (node == nullptr || node == owner) return false;
    // Only a menu still registered as a root can be attached, so a popup that already sits in a
    // menu is refused a second time.
    auto it = roots().find(node);
    std::shared_ptr<MenuNode> shared = it != roots().end() ? it->second.lock() : nullptr;
    if (!shared) return false;
    // The menu takes the popup over: it is no longer a menu of its own.
    roots().erase(it);
    shared->parent = owner;
    out->popup = std::move(shared);
    out->id = 0;
  } else {
    out->id = static_cast<UINT>(idOrPopup);
  }
  return true;
}
}  // namespace

BOOL CMenu::AppendMenu(UINT flags, std::uintptr_t idOrPopup, const char* text) {
  if (node_ == nullptr) return FALSE;
  MenuItem item;
  if (!makeItem(flags, idOrPopup, text, node_, &item)) return FALSE;
  node_->items.push_back(std::move(item));
  node_->Touch();
  return TRUE;
}

BOOL CMenu::InsertMenu(UINT item, UINT flags, std::uintptr_t idOrPopup, const char* text) {
  if (node_ == nullptr) return FALSE;
  MenuNode* owner = node_;
  std::size_t at = node_->items.size();
  if (flags & MF_BYPOSITION) {
    // 0xFFFFFFFF and positions past the end both append.
    if (item != 0xFFFFFFFFu) at = std::min<std::size_t>(item, node_->items.size());
  } else {
    // The lookup may move owner to a nested popup; the new item then goes in front of the found
    // one there, not into this menu.
    MenuItem* before = findItem(node_, item, MF_BYCOMMAND, &owner);
    if (before == nullptr) return FALSE;
    at = static_cast<std::size_t>(before - owner->items.data());
  }
  MenuItem made;
  if (!makeItem(flags, idOrPopup, text, owner, &made)) return FALSE;
  owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(made));
  owner->Touch();
  return TRUE;
}

BOOL CMenu::ModifyMenu(UINT item, UINT flags, std::uintptr_t idOrPopup, const char* text) {
  MenuNode* owner = nullptr;
  MenuItem* found = findItem(node_, item, flags, &owner);
  if (found == nullptr) return FALSE;
  MenuItem made;
  // The new item is built from these arguments alone: state bits the caller does not pass are
  // lost, and a popup the old item held is released.
  if (!makeItem(flags, idOrPopup, text, owner, &made)) return FALSE;
  *found = std::move(made);
  owner->Touch();
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT item, UINT flags) {
  MenuNode* owner = nullptr;
  MenuItem* found = findItem(node_, item, flags, &owner);
  if (found == nullptr) return FALSE;
  owner->items.erase(owner->items.begin() + (found - owner->items.data()));
  owner->Touch();
  return TRUE;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  MenuNode* owner = nullptr;
  MenuItem* found = findItem(node_, item, enable, &owner);
  if (found == nullptr) return 0xFFFFFFFFu;
  const UINT before = found->flags & (MF_GRAYED | MF_DISABLED);
  const UINT after = enable & (MF_GRAYED | MF_DISABLED);
  // The count grows only on a real change, so an update step that repeats the same answer leaves
  // Revision as it was.
  if (before != after) {
    found->flags = (found->flags & ~(MF_GRAYED | MF_DISABLED)) | after;
    owner->Touch();
  }
  return before;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
  MenuNode* owner = nullptr;
  MenuItem* found = findItem(node_, item, check, &owner);
  if (found == nullptr) return 0xFFFFFFFFu;
  const UINT before = found->flags & MF_CHECKED;
  // Both bits are replaced together, so a plain check clears an earlier round mark. The value
  // returned reports only MF_CHECKED.
  const UINT after = (check & MF_CHECKED) | (check & MF_RADIOCHECK);
  if ((found->flags & (MF_CHECKED | MF_RADIOCHECK)) != after) {
    found->flags = (found->flags & ~(MF_CHECKED | MF_RADIOCHECK)) | after;
    owner->Touch();
  }
  return before;
}

unsigned CMenu::Revision() const { return node_ == nullptr ? 0 : node_->revision; }

void CMenuCmdUI::Enable(BOOL on) {
  CCmdUI::Enable(on);
  if (menu() != nullptr) menu()->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void CMenuCmdUI::SetCheck(int check) {
  CCmdUI::SetCheck(check);
  if (menu() != nullptr) menu()->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
}

void CMenuCmdUI::SetRadio(BOOL on) {
  CCmdUI::SetRadio(on);
  if (menu() != nullptr) menu()->CheckMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_CHECKED | MF_RADIOCHECK : MF_UNCHECKED));
}

void CMenuCmdUI::SetText(const char* text) {
  CCmdUI::SetText(text);
  if (menu() == nullptr) return;
  // ModifyMenu rebuilds the item, so its gray and check bits are read first and passed along with
  // the new text.
  const UINT state = menu()->GetMenuState(m_nIndex, MF_BYPOSITION);
  menu()->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)), m_nID, text);
}

void UpdateMenuItems(CMenu* popup, CCmdTarget* target) {
  if (popup == nullptr) return;
  const UINT count = popup->GetMenuItemCount();
  // The live count is tested again on each pass because an update handler may remove items; count
  // itself stays the value from the start.
  for (UINT i = 0; i < count && i < popup->GetMenuItemCount(); ++i) {
    const UINT id = popup->GetMenuItemID(static_cast<int>(i));
    // Separators, popups and the window list are left as they are.
    if (id == 0 || id == 0xFFFFFFFFu || id >= AFX_IDM_FIRST_MDICHILD) continue;
    CMenuCmdUI ui;
    ui.m_nID = id;
    ui.m_nIndex = i;
    ui.m_nIndexMax = count;
    ui.m_pMenu = popup;
    ui.DoUpdate(target, TRUE);
  }
}

std::string PromptOfString(UINT id) {
  std::string text = LoadStringText(id);
  // "Opens a file\nOpen" gives "Opens a file"; a text without a line break is returned whole.
  const auto newline = text.find('\n');
  if (newline != std::string::npos) text.erase(newline);
  return text;
}
