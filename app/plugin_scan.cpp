#include "app/plugin_scan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/win/paths.h"
#include "platform/win/settings.h"

namespace {

constexpr std::size_t kPluginTextMax = 31;

PluginResourceReader& Reader() {
  static PluginResourceReader reader;
  return reader;
}

bool HasPluginExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".8bf";
}

}  // namespace

void SetPluginResourceReader(PluginResourceReader reader) { Reader() = std::move(reader); }

std::string PluginResourceText(const std::string& bytes) {
  if (bytes.size() < 3) return {};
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
  std::sort(modules.begin(), modules.end());
  const PluginResourceReader& read = Reader();
  if (!read) return found;
  for (const std::string& name : modules) {
    const std::string path = PathCombine(folder, name);
    for (int index = 1; index <= 0xFFFF; ++index) {
      const std::optional<std::string> category = read(path, "PiMI", index);
      if (!category) break;
      const std::optional<std::string> menu = read(path, "_8BFM", index);
      if (!menu) break;
      CFilterPlugin plugin;
      plugin.category = PluginResourceText(*category);
      plugin.menuName = PluginResourceText(*menu);
      if (plugin.category.empty() || plugin.menuName.empty()) continue;
      plugin.modulePath = path;
      plugin.resourceIndex = static_cast<WORD>(index);
      found.push_back(std::move(plugin));
    }
  }
  return found;
}
