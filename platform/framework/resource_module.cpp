/*
 * Keeps one current module pointer; setting a module also hands its image and string sources to
 * the resource loaders, so the two change together.
 */
#include "platform/framework/resource_module.h"

#include <cstdint>
#include <deque>

namespace {
const ResourceModule& programModule() {
  static const ResourceModule module{"qnwin", {}, {}};
  return module;
}
HINSTANCE& currentModule() {
  static HINSTANCE current = &programModule();
  return current;
}
// A deque, because push_back leaves the addresses of its existing elements valid. Those addresses
// are the handles given out, and a vector would move the modules as it grows.
std::deque<ResourceModule>& modules() {
  static std::deque<ResourceModule> list;
  return list;
}
}  // namespace

HINSTANCE AfxGetInstanceHandle() { return &programModule(); }

HINSTANCE AfxGetResourceHandle() { return currentModule(); }

void AfxSetResourceHandle(HINSTANCE module) {
  // Null, or an error value of a failed load (not above 32), leaves the program's own.
  if (reinterpret_cast<std::uintptr_t>(module) <= 32) module = &programModule();
  currentModule() = module;
  SetResourceImageSource(module->images);
  SetStringSource(module->strings);
}

HINSTANCE RegisterResourceModule(const std::string& name, ResourceImageSource images, StringSource strings) {
  modules().push_back(ResourceModule{name, std::move(images), std::move(strings)});
  return &modules().back();
}
