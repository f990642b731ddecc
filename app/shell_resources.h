// The shell's resource tables: menus 2 (no document), 3 (gallery) and 4 (timeline), accelerator
// table 246, the toolbar's buttons and the prompt of each menu command.
#pragma once

#include <span>

#include "platform/framework/accelerators.h"
#include "platform/framework/menu.h"

constexpr UINT kMainMenu = 2;
constexpr UINT kGalleryResource = 3;
constexpr UINT kTimelineResource = 4;
constexpr UINT kMainAccelerators = 246;
constexpr UINT kMainTitleStringId = 2;

// Registers the menus and the accelerator table (once; later calls do nothing).
void RegisterShellResources();

// The toolbar's entries in order (0 is a separator).
std::span<const UINT> ToolbarButtons();

struct MenuPrompt {
  UINT commandId;
  UINT stringId;
};
// The prompts of the menu commands, first row of an id first.
std::span<const MenuPrompt> MenuPrompts();
// The prompt of the first row of the id whose string loads; empty when none.
std::string MenuPromptOf(UINT commandId);
