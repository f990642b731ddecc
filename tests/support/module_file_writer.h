// Files shaped like filter plug-in modules: a minimal 64-bit ELF file holding a ".qnfx" section
// of name resources and no code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModuleResource {
  std::string type;  // "PiMI" or "_8BFM"
  int number = 0;
  std::string text;  // at most 63 bytes
};

// The bytes of such a file. padding bytes of zero go between the entries.
std::string ModuleFileBytes(const std::vector<ModuleResource>& resources, std::size_t padding = 0);
// A category and a menu name for each index.
std::vector<ModuleResource> FilterNames(int number, const std::string& category, const std::string& menuName);
