/*
 * Keeps the ids behind the toolbar and the menu prompts in constant tables and hands the menus and
 * the accelerator table to the framework. Registration has to come before a window asks for its
 * menu or keys, while the toolbar and prompt tables need no set-up. Prompt texts are not held
 * here, just their string ids, which are loaded at each lookup.
 */
#include "app/shell_resources.h"

#include <string>
#include <vector>

#include "platform/win/string_table.h"

namespace {

constexpr UINT kToolbarButtons[] = {
    33067, 33071, 33068, 33069, 57603, 33038, 0,     57635, 57634, 57637, 0,     32928, 0,     33087, 120,   32925,
    33091, 0,     33092, 32927, 121,   0,     33089, 0,     32952, 33021, 33028, 32984, 0,     57607, 32996,
};

// The rows are not sorted by command id (57604 is followed by 32993), so a lookup has to scan them
// from the top.
constexpr MenuPrompt kMenuPrompts[] = {
    {33067, 5}, {33071, 6}, {33068, 7}, {33069, 8}, {57602, 9}, {57603, 10}, {57604, 11}, {32993, 12},
    {32951, 13}, {33078, 14}, {33079, 15}, {32990, 16}, {32882, 17}, {57665, 18}, {57643, 19}, {57644, 20},
    {57635, 21}, {57634, 22}, {57637, 23}, {33025, 24}, {57636, 25}, {33034, 26}, {33036, 27}, {32789, 28},
    {32927, 29}, {33002, 30}, {32868, 31}, {33021, 32}, {32952, 33}, {32981, 34}, {33023, 35}, {33032, 36},
    {33033, 37}, {32860, 38}, {33035, 39}, {33028, 40}, {33029, 41}, {33030, 42}, {33031, 43}, {32984, 44},
    {32827, 45}, {32928, 46}, {33045, 47}, {32985, 48}, {32964, 49}, {33027, 50}, {59392, 51}, {32991, 52},
    {32793, 53}, {32863, 54}, {32915, 55}, {32864, 56}, {32792, 57}, {32921, 58}, {32794, 59}, {32918, 60},
    {32919, 61}, {32920, 62}, {32911, 63}, {32912, 64}, {32913, 65}, {57650, 66}, {57651, 67}, {57649, 68},
    {32996, 69}, {32998, 70}, {32999, 71}, {57664, 72}, {57607, 73}, {57608, 74}, {57606, 75}, {32907, 76},
    {32783, 77}, {32931, 78}, {32930, 79}, {32929, 80}, {32800, 81}, {32808, 82}, {32809, 83}, {32801, 84},
    {32802, 85}, {32803, 86}, {33038, 87}, {32814, 88}, {32815, 89}, {32816, 90}, {32817, 91},
};

MenuItemTemplate I(std::string text, UINT id, UINT flags = 0) { return MenuItemTemplate(std::move(text), id, flags); }
MenuItemTemplate P(std::string text, std::vector<MenuItemTemplate> items) {
  return MenuItemTemplate::Popup(std::move(text), std::move(items));
}
MenuItemTemplate S() { return MenuItemTemplate::Separator(); }

void RegisterMenus() {
#include "resources/menus/shell_menus.inc"
  RegisterMenuTemplate(noDocument);
  RegisterMenuTemplate(gallery);
  RegisterMenuTemplate(timeline);
}

void RegisterAccelerators() {
  // The include is expanded inside the braces of the initializer, so it can hold list entries but
  // no statements.
  RegisterAcceleratorTable({kMainAccelerators, {
#include "resources/accelerators/main_accelerators.inc"
                                               }});
}

}  // namespace

void RegisterShellResources() {
  // The initializer of a local static runs once, on the first call, which keeps the tables from
  // being registered twice.
  static const bool registered = [] {
    RegisterMenus();
    RegisterAccelerators();
    return true;
  }();
  (void)registered;
}

std::span<const UINT> ToolbarButtons() { return kToolbarButtons; }

std::span<const MenuPrompt> MenuPrompts() { return kMenuPrompts; }

std::string MenuPromptOf(UINT commandId) {
  for (const MenuPrompt& row : kMenuPrompts) {
    if (row.commandId != commandId) continue;
    // Id 57603 stops at row {57603, 10} and loads string 10. An empty text does not end the
    // search, as a later row of the same id may still give one.
    std::string text = LoadStringText(row.stringId);
    if (!text.empty()) return text;
  }
  return {};
}
