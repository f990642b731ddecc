// Resource modules: where LoadBitmap, LoadIcon, LoadCursor and LoadString look. The program's own
// module is its embedded resources; a library with resources of its own (the transition picture
// library) registers a module with its image and string sources, and the program makes it the
// resource source with AfxSetResourceHandle while it loads from it.
#pragma once

#include <string>

#include "platform/gdi/resources.h"
#include "platform/win/string_table.h"

struct ResourceModule {
  std::string name;
  ResourceImageSource images;  // may be empty
  StringSource strings;        // may be empty
};
using HINSTANCE = const ResourceModule*;

// The program's own module.
HINSTANCE AfxGetInstanceHandle();
// The module resources are loaded from now (the program's own at start).
HINSTANCE AfxGetResourceHandle();
// Makes the module the resource source: its sources are asked before the program's own
// resources; the program's module (or null) leaves only the program's own.
void AfxSetResourceHandle(HINSTANCE module);
// A module of a library's own resources; it lives as long as the program.
HINSTANCE RegisterResourceModule(const std::string& name, ResourceImageSource images, StringSource strings);
