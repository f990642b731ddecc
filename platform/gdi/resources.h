// The program's bitmaps, icons and cursors, looked up by resource number (or name). Our own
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

// An icon or cursor: its picture and hot spot; standardId is the IDC_/IDI_ number of a standard
// cursor or icon (the window layer shows the system's own shape for it), else 0.
struct IconData {
  UINT id = 0;
  UINT standardId = 0;
  QImage image;
  POINT hotspot;
};

// Standard cursors and icons.
constexpr UINT IDC_ARROW = 32512;
constexpr UINT IDC_IBEAM = 32513;
constexpr UINT IDC_WAIT = 32514;
constexpr UINT IDC_CROSS = 32515;
constexpr UINT IDC_UPARROW = 32516;
constexpr UINT IDC_SIZE = 32640;
constexpr UINT IDC_ICON = 32641;
constexpr UINT IDC_SIZENWSE = 32642;
constexpr UINT IDC_SIZENESW = 32643;
constexpr UINT IDC_SIZEWE = 32644;
constexpr UINT IDC_SIZENS = 32645;
constexpr UINT IDC_SIZEALL = 32646;
constexpr UINT IDC_NO = 32648;
constexpr UINT IDC_APPSTARTING = 32650;
constexpr UINT IDC_HELP = 32651;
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
// Icons and cursors are loaded once and live as long as the program; 0 when there is none.
// Standard numbers (IDC_ and IDI_) give standard cursors and icons.
HICON LoadIcon(UINT id);
HCURSOR LoadCursor(UINT id);
HCURSOR LoadStandardCursor(UINT id);
HICON LoadStandardIcon(UINT id);
// Loaded icons and cursors are shared; destroying one changes nothing.
inline BOOL DestroyIcon(HICON icon) { return icon != nullptr; }
inline BOOL DestroyCursor(HCURSOR cursor) { return cursor != nullptr; }
