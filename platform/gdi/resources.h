// The program's bitmaps, icons and cursors, looked up by resource number (or name). Cursor
// pictures (with their hot spots) are found here; the window layer makes cursors of them. Our own
// images are embedded in the program (resources/images, Qt resource system); a module that the
// program makes its resource source (the transition picture library) can put its own images in
// front of them through SetResourceImageSource.
#pragma once

#include <QImage>
#include <functional>

#include "platform/gdi/gdi_defs.h"

enum class ResourceType { Bitmap, Icon, Cursor };

struct ResourceImage {
  QImage image;    // bitmaps RGB32; icons and cursors ARGB32 (alpha 0 is transparent)
  POINT hotspot;   // cursors only
};

// An icon: its picture (ARGB32); standardId is the IDI_ number of a standard icon, else 0.
struct IconData {
  UINT id = 0;
  UINT standardId = 0;
  QImage image;
};

// Standard icons.
constexpr UINT IDI_APPLICATION = 32512;
constexpr UINT IDI_HAND = 32513;
constexpr UINT IDI_QUESTION = 32514;
constexpr UINT IDI_EXCLAMATION = 32515;
constexpr UINT IDI_ASTERISK = 32516;

// A source asked before our own images: true and the image when it has the resource. `name` is
// null for a lookup by number.
using ResourceImageSource = std::function<bool(ResourceType type, UINT id, const char* name, ResourceImage* out)>;
// Installs a source (an empty function removes it); returns the one installed before.
ResourceImageSource SetResourceImageSource(ResourceImageSource source);

// Looks a resource up: the installed source first, then our own images.
bool FindResourceImage(ResourceType type, UINT id, const char* name, ResourceImage* out);
// Our own images only.
bool FindProgramImage(ResourceType type, UINT id, const char* name, ResourceImage* out);

// A new bitmap object from a resource, 0 when there is none.
HBITMAP LoadBitmap(UINT id);
HBITMAP LoadBitmap(const char* name);
// Icons are loaded once and live as long as the program; null when there is none. The IDI_
// numbers give standard icons.
HICON LoadIcon(UINT id);
HICON LoadStandardIcon(UINT id);
// Loaded icons are shared; destroying one changes nothing.
inline BOOL DestroyIcon(HICON icon) { return icon != nullptr; }
