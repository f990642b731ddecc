/*
 * App() hands out the registered AppState or, without one, a static built on first use, so callers
 * get a state even before registration. The trace, status and path functions look it up at call
 * time and pass on to its hooks, skipping a null one.
 */
#include "model/app_state.h"

#include "platform/win/settings.h"

namespace {

AppState& ProgramWideState() {
  static AppState state;
  return state;
}

AppState* g_registered = nullptr;

}  // namespace

AppState& App() { return g_registered != nullptr ? *g_registered : ProgramWideState(); }

// ScopedAppState restores whatever address App() gave it, possibly the program-wide one; that is
// stored as null, the same as never registered.
void RegisterAppState(AppState* state) { g_registered = state == &ProgramWideState() ? nullptr : state; }

void SetOutputDefaults(AppState& app) {
  app.preview = OutputSettings{};
  app.makeMovie = OutputSettings{};
  app.Temporal = 0;
}

CTestDoc* CurrentTimelineDoc() {
  AppState& app = App();
  if (app.currentTimelineView == nullptr || app.hooks.documentOfView == nullptr) return nullptr;
  return app.hooks.documentOfView(app.currentTimelineView);
}

void LogTrace(const char* text, WORD code, const char* label) {
  if (App().hooks.logTrace != nullptr) App().hooks.logTrace(text, code, label);
}

void SetStatusText(const std::string& text) {
  if (App().hooks.setStatusText != nullptr) App().hooks.setStatusText(text);
}

void SetProjectPath(const std::string& path) {
  AppState& app = App();
  app.projectPath = path;
  if (app.hooks.projectPathChanged != nullptr) app.hooks.projectPathChanged(path);
}

std::string AppProfileString(const std::string& section, const std::string& key) {
  return GetProfileText(section, key, "");
}
