/*
 * Lists the plug-in modules of a folder, sorts them by name and turns each module's paired
 * category and menu resources into entries. Each entry keeps the module path and resource index
 * beside its two texts. A read error while listing ends the listing without an exception, and the
 * modules found so far are still scanned.
 */
#include "app/plugin_scan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/plugins/plugin_module.h"
#include "platform/win/paths.h"
#include "platform/win/settings.h"

namespace {

constexpr std::size_t kPluginTextMax = 31;

bool HasPluginExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // The unsigned char parameter matters: tolower is undefined for negative values, which plain
  // char can give for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".8bf";
}

}  // namespace

std::string PluginResourceText(const std::string& bytes) {
  if (bytes.size() < 3) return {};
  // The bytes 1, 0, B, l, u, r, 0 give "Blur".
  std::string text = bytes.substr(2);
  text = text.substr(0, text.find('\0'));
  if (text.size() > kPluginTextMax) text.resize(kPluginTextMax);
  return text;
}

std::string PluginFolder() {
  const std::string configured = GetProfileText("Plugin", "PLUGINDIRECTORY", "");
  return configured.empty() ? ProgramFolder() : configured;
}

std::vector<CFilterPlugin> ScanFilterPlugins(const std::string& folder) {
  std::vector<CFilterPlugin> found;
  std::error_code ec;
  std::vector<std::string> modules;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (HasPluginExtension(name)) modules.push_back(name);
  }
  // Directory order is unspecified, so sorting keeps the result the same from run to run.
  std::sort(modules.begin(), modules.end());
  // The names come from the module's resources; its code is never run here.
  auto read = [](const std::string& path, const char* type, int index) -> std::optional<std::string> {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadModuleResource(path, type, index);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  };
  for (const std::string& name : modules) {
    const std::string path = PathCombine(folder, name);
    // An int counter can pass 0xFFFF and end the loop, where a WORD would wrap to 0. Each accepted
    // index still fits resourceIndex.
    for (int index = 1; index <= 0xFFFF; ++index) {
      const std::optional<std::string> category = read(path, "PiMI", index);
      if (!category) break;
      const std::optional<std::string> menu = read(path, "_8BFM", index);
      if (!menu) break;
      CFilterPlugin plugin;
      plugin.category = PluginResourceText(*category);
      plugin.menuName = PluginResourceText(*menu);
      // An empty text skips this index only, while a missing resource above ends the module.
      if (plugin.category.empty() || plugin.menuName.empty()) continue;
      plugin.modulePath = path;
      plugin.resourceIndex = static_cast<WORD>(index);
      found.push_back(std::move(plugin));
    }
  }
  return found;
}
