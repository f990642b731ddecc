/*
 * Writes the HTML contents page of the help window from the menu templates and the accelerator
 * table. ShellHelpContents goes through the sections in order, and AddItems walks down the
 * submenus and adds a table row for each command. Installing hands over the function, not a
 * finished page, so the text is built when the function is called.
 */
#include "app/help_contents.h"

#include <utility>
#include <vector>

#include "app/shell_resources.h"
#include "platform/framework/help.h"
#include "platform/framework/menu.h"
#include "platform/framework/messages.h"

namespace {

struct MenuSection {
  UINT menuId;
  const char* title;
};
constexpr MenuSection kSections[] = {{kMainMenu, "No window open"},
                                     {kGalleryResource, "Gallery window"},
                                     {kTimelineResource, "Timeline window"}};

// Looks at each character of the input once, so the "&" of an added entity is not escaped again.
// This must come after the mnemonic marks are removed, since it adds "&" characters of its own.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A menu text without its mnemonic marks ("&&" stays one "&") and without its key part.
std::string PlainMenuText(const std::string& text) {
  std::string out;
  // Stops at the tab, behind which a menu text holds its key: "&Save R&&D\tCtrl+S" becomes "Save
  // R&D".
  for (std::size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// A command with several accelerators gets them all, as in "Ctrl+X, Shift+Del"; one without any
// gives an empty cell.
std::string KeyOf(UINT command) {
  HACCEL table = LoadAccelerators(kMainAccelerators);
  if (table == nullptr) return {};
  std::string keys;
  for (const ACCEL& entry : table->entries) {
    if (entry.cmd != command) continue;
    if (!keys.empty()) keys += ", ";
    keys += AcceleratorKeyText(entry);
  }
  return keys;
}

void AddItems(std::string& page, const std::vector<MenuItemTemplate>& items, const std::string& path) {
  for (const MenuItemTemplate& item : items) {
    if (item.flags & MF_SEPARATOR) continue;
    const std::string name = PlainMenuText(item.text);
    if (item.flags & MF_POPUP) {
      // A submenu gets no row itself. Its name goes into the path of its items, so "Open" under
      // "File" is listed as "File > Open".
      AddItems(page, item.items, path + name + " > ");
      continue;
    }
    page += "<tr><td>" + Escaped(path + name) + "</td><td>" + Escaped(KeyOf(item.id)) + "</td><td>" +
            Escaped(MenuPromptOf(item.id)) + "</td></tr>\n";
  }
}

}  // namespace

std::string AcceleratorKeyText(const ACCEL& entry) {
  std::string text;
  if (entry.fVirt & FCONTROL) text += "Ctrl+";
  if (entry.fVirt & FALT) text += "Alt+";
  if (entry.fVirt & FSHIFT) text += "Shift+";
  // The codes of F1 to F12 follow one another, so VK_F1 + 4 gives "F5".
  if (entry.key >= VK_F1 && entry.key <= VK_F1 + 11) {
    text += "F" + std::to_string(entry.key - VK_F1 + 1);
  } else if (entry.key == VK_DELETE) {
    text += "Del";
  } else {
    // For letters and digits the virtual key code equals the character, so it can be added as it
    // is.
    text += static_cast<char>(entry.key);
  }
  return text;
}

std::string ShellHelpContents() {
  // The menu templates have to be registered before FindMenuTemplate looks for them below.
  RegisterShellResources();
  std::string page =
      "<html>\n<head><title>Contents</title><meta name=\"keywords\" content=\"contents, topics, index, menus, keys\">"
      "</head>\n<body>\n<h2>Contents</h2>\n"
      "<p>The program's menus, with the key of each command and the prompt the status bar shows for it. "
      "See also <a href=\"helponhelp.html\">How to use Help</a>.</p>\n";
  for (const MenuSection& section : kSections) {
    const MenuTemplate* menu = FindMenuTemplate(section.menuId);
    if (menu == nullptr) continue;
    page += "<h3>" + Escaped(section.title) + "</h3>\n<table>\n<tr><th>Command</th><th>Key</th><th>Prompt</th></tr>\n";
    AddItems(page, menu->items, "");
    page += "</table>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

void InstallShellHelpContents() { SetHelpContentsProvider(ShellHelpContents); }
