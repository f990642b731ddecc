/*
 * Serves the built-in transition icons and strings as if they came from a loaded library. The
 * first call of Module registers two lookup callbacks as a resource module, and later calls return
 * that same handle. LoadLibrary and FreeLibrary only move a shared counter, so a count of 0
 * unregisters nothing.
 */
#include "platform/maker/ui/transition_pictures.h"

#include "platform/gdi/dib.h"
#include "platform/maker/fx/transitions.h"
#include "platform/win/paths.h"

namespace {

bool& Present() {
  static bool present = true;
  return present;
}

int& Loads() {
  static int loads = 0;
  return loads;
}

HINSTANCE Module() {
  static const HINSTANCE module = RegisterResourceModule(
      kTransitionLibrary,
      [](ResourceType type, UINT id, const char* name, ResourceImage* out) {
        // Icons are found by number alone; a request by name fails here.
        if (type != ResourceType::Bitmap || name != nullptr) return false;
        const std::vector<BYTE> dib = TransitionIcon(static_cast<int>(id));
        if (dib.empty()) return false;
        QImage image = DecodePackedDib(dib.data(), dib.size());
        if (image.isNull()) return false;
        out->image = image.convertToFormat(QImage::Format_RGB32);
        return true;
      },
      [](UINT id, std::string* text) {
        const char* s = TransitionString(static_cast<int>(id));
        if (s == nullptr) return false;
        *text = s;
        return true;
      });
  return module;
}

}  // namespace

bool IsModuleHandle(HINSTANCE module) { return reinterpret_cast<std::uintptr_t>(module) > 32; }

HINSTANCE LoadLibrary(const std::string& name) {
  if (!Present() || !EqualsNoCase(PathFileName(name), kTransitionLibrary)) return kLibraryNotFound;
  ++Loads();
  return Module();
}

void FreeLibrary(HINSTANCE module) {
  // The count stops at 0, so a surplus free cannot make it negative.
  if (module == Module() && Loads() > 0) --Loads();
}

int LoadedLibraryCount() { return Loads(); }

void SetTransitionLibraryPresent(bool present) { Present() = present; }
