// Filter plug-in modules on disk. Names are read from a module's ".qnfx" section without loading
// it; PluginModule loads one to reach its entry points.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/plugins/qnfx_filter.h"

// Largest ".qnfx" section read.
constexpr std::size_t kMaxResourceSectionBytes = 64 * 1024;

// The bytes of resource `type` ("PiMI", "_8BFM") number `number` of a module: two bytes, then
// the text with its zero. Empty when the file is no 64-bit little-endian ELF file, holds no such
// section or resource, or is damaged anywhere the reader looks.
std::optional<std::vector<std::uint8_t>> ReadModuleResource(const std::string& path, const std::string& type,
                                                            int number);
// The text of a resource: from offset 2 up to its zero (or its end).
std::string ResourceText(const std::vector<std::uint8_t>& resource);

// A loaded module; unloaded when destroyed.
class PluginModule {
 public:
  // Loads the module (its own symbols kept local); null with the loader's message in *error.
  static std::unique_ptr<PluginModule> Load(const std::string& path, std::string* error);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // ENTRYPOINT<index>, or null with the loader's message in *error.
  QnfxEntryPoint Entry(int index, std::string* error) const;
  const std::string& path() const { return path_; }

 private:
  PluginModule(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
};
