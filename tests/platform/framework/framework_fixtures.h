// Small windows and dialogs that the framework tests share.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/resource_module.h"
#include "platform/win/clocks.h"

// A message a window received.
struct Seen {
  UINT message;
  WPARAM wParam;
  bool operator==(const Seen&) const = default;
};

// A dialog that records every message dispatched to it and counts its paints.
class RecordingDialog : public CDialog {
 public:
  using CDialog::CDialog;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_PAINT) seen.push_back(Seen{message, wParam});
    return CDialog::WindowProc(message, wParam, lParam);
  }
  std::vector<Seen> seen;
  int paints = 0;
  std::vector<UINT> ticks;

 protected:
  void OnPaint() override { ++paints; }
  void OnTimer(UINT id) override { ticks.push_back(id); }
};

// A small table: a text, an edit, OK and Cancel.
inline DialogTemplate SmallTemplate(UINT id) {
  DialogTemplate t;
  t.id = id;
  t.caption = "Small";
  t.x = 10;
  t.y = 10;
  t.cx = 120;
  t.cy = 60;
  t.controls = {
      {-1, ControlKind::Text, "&Name:", 5, 5, 40, 8, 0},
      {1001, ControlKind::Edit, "", 50, 4, 60, 12, 0},
      {IDOK, ControlKind::DefPushButton, "OK", 10, 40, 40, 14, 0},
      {IDCANCEL, ControlKind::PushButton, "Cancel", 60, 40, 40, 14, 0},
  };
  return t;
}

// Switches the manual clock on for one test.
class ManualClock {
 public:
  ManualClock() { clocktest::UseManualClock(true); }
  ~ManualClock() { clocktest::UseManualClock(false); }
};

// Empties the queue of everything but update requests (which stay until painted) and returns
// what was in it.
inline std::vector<Seen> TakeLeftovers() {
  std::vector<Seen> left;
  MSG m;
  while (PeekMessage(&m, nullptr, WM_PAINT + 1, 0xFFFFFFFFu, PM_REMOVE)) {
    if (m.message != WM_QUIT) left.push_back(Seen{m.message, m.wParam});
  }
  return left;
}

// While it lives, resources come from a module of the test's own (pictures and texts) before the
// program's.
class ScopedResources {
 public:
  ScopedResources(ResourceImageSource images, StringSource strings) {
    AfxSetResourceHandle(RegisterResourceModule("test", std::move(images), std::move(strings)));
  }
  ~ScopedResources() { AfxSetResourceHandle(AfxGetInstanceHandle()); }
  ScopedResources(const ScopedResources&) = delete;
  ScopedResources& operator=(const ScopedResources&) = delete;
};

// A string source of a table of texts.
inline StringSource StringsOf(std::map<UINT, std::string> strings) {
  return [strings = std::move(strings)](UINT id, std::string* text) {
    auto it = strings.find(id);
    if (it == strings.end()) return false;
    *text = it->second;
    return true;
  };
}
