/*
 * Forwards each tool dialog call to one program-wide handler, a function pointer that starts out
 * null, with the arguments packed into a ToolPaneCall.
 */
#include "platform/maker/ui/tool_pane.h"

namespace {

ToolPaneHandler& Handler() {
  static ToolPaneHandler handler = nullptr;
  return handler;
}

}  // namespace

ToolPaneHandler SetToolPaneHandler(ToolPaneHandler handler) {
  const ToolPaneHandler before = Handler();
  Handler() = handler;
  return before;
}

void INITTOOLPANE(void* eventList, void* clip, int code, WORD /*zero1*/, WORD /*zero2*/, WORD* result,
                  FilterNode** effects, int width, int height, ToolPaneSettingsRecord* record) {
  // Cleared before the handler check, so a call without a handler reads as cancelled.
  if (result != nullptr) *result = 0;
  if (Handler() == nullptr) return;
  Handler()(ToolPaneCall{eventList, clip, code, result, effects, width, height, record});
}
