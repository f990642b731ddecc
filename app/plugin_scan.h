// The start-up scan for filter plug-in modules ("*.8bf"): each module's numbered "PiMI"
// (category) and "_8BFM" (menu name) resources, read without running the module's code.
#pragma once

#include <string>
#include <vector>

#include "model/app_state.h"

// The text of a resource: from its third byte to its first zero, at most 31 bytes; empty for a
// resource shorter than 3 bytes.
std::string PluginResourceText(const std::string& bytes);

// The folder scanned: "PLUGINDIRECTORY" of section "Plugin" when set, else the program's folder.
std::string PluginFolder();
// The entries of every module in the folder whose extension is ".8bf" (any case), modules in name
// order: for index 1, 2, ... until either resource is missing, one entry when both texts are
// non-empty. A folder that does not exist gives none.
std::vector<CFilterPlugin> ScanFilterPlugins(const std::string& folder);
