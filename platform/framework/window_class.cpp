/*
 * Keeps a table of window classes, keyed by a name built from their attributes, and applies a
 * class's cursor, icon and brush to a window before creating it.
 */
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/framework/window.h"
#include "platform/gdi/gdi_objects.h"

namespace {

struct WindowClass {
  HCURSOR cursor = nullptr;
  HBRUSH brush = 0;
  HICON icon = nullptr;
};

std::map<std::string, WindowClass>& classes() {
  static std::map<std::string, WindowClass> c;
  return c;
}

}  // namespace

const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  char name[96];
  // The style goes only into the name, so classes differing just in style get separate entries
  // with equal contents.
  std::snprintf(name, sizeof name, "Afx:%x:%p:%llx:%p", classStyle, static_cast<const void*>(cursor),
                static_cast<unsigned long long>(background), static_cast<const void*>(icon));
  auto [it, added] = classes().try_emplace(name, WindowClass{cursor, background, icon});
  (void)added;
  // Stays valid because map nodes do not move and no entry is erased here.
  return it->first.c_str();
}

BOOL CWnd::CreateEx(DWORD /*exStyle*/, const char* className, const std::string& title, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* createParams) {
  if (className != nullptr && *className != '\0') {
    auto it = classes().find(className);
    if (it == classes().end()) return FALSE;
    classCursor_ = it->second.cursor;
    classIcon_ = it->second.icon;
    if (it->second.brush != 0) {
      LOGBRUSH lb;
      // Without a LOGBRUSH the background colour stays as it was, but erasing is still on.
      if (CBrush* b = CBrush::FromHandle(it->second.brush); b != nullptr && b->GetLogBrush(&lb) != 0) SetBackgroundColor(lb.lbColor);
      SetHasBackground(true);
    } else {
      SetHasBackground(false);
    }
  }
  // Runs last so that OnCreate already sees the class settings.
  return Create(title, style, rect, parent, id, createParams);
}
