// The help contents page: written by the program from its menus, one section per menu, each
// item with its text, its key and its prompt.
#pragma once

#include <string>

#include "platform/framework/accelerators.h"

// The key of an accelerator entry as the user reads it ("Ctrl+Alt+X", "Shift+F1", "Z").
std::string AcceleratorKeyText(const ACCEL& entry);
// The page (HTML).
std::string ShellHelpContents();
// Makes the help window's contents page this one.
void InstallShellHelpContents();
