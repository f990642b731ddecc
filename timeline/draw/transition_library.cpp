/*
 * Fetches transition pictures and texts from a resource library, through caches that are looked at
 * first. On a cache miss a LibraryInUse object holds the library open for that one read and undoes
 * everything when it leaves scope. The two public functions call a replacement from
 * TransitionLibrary() when one is set, and the caches are then bypassed.
 */
#include "timeline/draw/transition_library.h"

#include <map>

#include "platform/framework/resource_module.h"
#include "platform/gdi/resources.h"
#include "platform/maker/ui/transition_pictures.h"
#include "platform/win/string_table.h"

namespace {

// The library made the resource source for the length of one read.
class LibraryInUse {
 public:
  LibraryInUse() : module_(LoadLibrary(kTransitionLibrary)) {
    if (IsModuleHandle(module_)) AfxSetResourceHandle(module_);
  }
  // The resource handle goes back before the library is freed, so it does not point into an
  // unloaded module. After a failed load there is nothing to undo.
  ~LibraryInUse() {
    if (!IsModuleHandle(module_)) return;
    AfxSetResourceHandle(AfxGetInstanceHandle());
    FreeLibrary(module_);
  }
  // A copy would free the module a second time.
  LibraryInUse(const LibraryInUse&) = delete;
  LibraryInUse& operator=(const LibraryInUse&) = delete;
  bool Loaded() const { return IsModuleHandle(module_); }

 private:
  HINSTANCE module_;
};

QImage ReadIcon(int bitmapId) {
  static std::map<int, QImage> found;
  if (auto it = found.find(bitmapId); it != found.end()) return it->second;
  LibraryInUse library;
  ResourceImage image;
  if (!library.Loaded() || bitmapId <= 0 ||
      !FindResourceImage(ResourceType::Bitmap, static_cast<UINT>(bitmapId), nullptr, &image) || image.image.isNull()) {
    return QImage();
  }
  // Only successes are kept; a failed id loads the library again on the next call.
  found.emplace(bitmapId, image.image);
  return image.image;
}

bool ReadText(int stringId, std::string* out) {
  static std::map<int, std::string> found;
  if (auto it = found.find(stringId); it != found.end()) {
    *out = it->second;
    return true;
  }
  LibraryInUse library;
  char buffer[128] = {};
  if (!library.Loaded() || stringId <= 0 ||
      LoadString(static_cast<UINT>(stringId), buffer, static_cast<int>(sizeof buffer)) <= 0) {
    return false;
  }
  found.emplace(stringId, buffer);
  *out = buffer;
  return true;
}

}  // namespace

TransitionLibraryReader& TransitionLibrary() {
  static TransitionLibraryReader reader;
  return reader;
}

QImage TransitionLibraryIcon(int bitmapId) {
  return TransitionLibrary().icon != nullptr ? TransitionLibrary().icon(bitmapId) : ReadIcon(bitmapId);
}

bool TransitionLibraryText(int stringId, std::string* out) {
  return TransitionLibrary().text != nullptr ? TransitionLibrary().text(stringId, out) : ReadText(stringId, out);
}
