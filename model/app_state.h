// The application-wide state that the model, the renderer and the compiles read and write: the
// current views, the open-timeline flag, the untitled-gallery counter, the two output settings
// blocks with Temporal, the filter plug-ins found at start-up and the project path. The
// application object owns one AppState and registers it at start-up; what needs the window
// system (the status bar, the trace log, the main window's title) goes through hooks it fills.
#pragma once

#include <string>
#include <vector>

#include "model/output_settings.h"
#include "platform/win/win_types.h"

class CDocTemplate;
class CWnd;
class CGalleryView;
class CTLEView;
class CTestDoc;

// One filter plug-in module entry found by the start-up scan.
struct CFilterPlugin {
  std::string menuName;    // text of the module's "_8BFM" resource (at most 31 characters)
  std::string category;    // text of its "PiMI" resource (at most 31 characters)
  std::string modulePath;  // full path of the module
  WORD resourceIndex = 0;  // the number of both resources; names the entry point
};

// Calls into the application shell; each may be left empty (the call then does nothing).
struct AppHooks {
  // Pane 0 of the main window's status bar, repainted at once.
  void (*setStatusText)(const std::string& text) = nullptr;
  // One entry of the trace log; code 0 is always written, others as the trace settings allow.
  void (*logTrace)(const char* text, WORD code, const char* label) = nullptr;
  // The project path changed: the main window's title follows it.
  void (*projectPathChanged)(const std::string& path) = nullptr;
  // The document of a timeline view.
  CTestDoc* (*documentOfView)(CTLEView* view) = nullptr;
  // Whether any document window (MDI child) remains open.
  bool (*anyChildWindow)() = nullptr;
};

struct AppState {
  // The framework's templates: a CTestDoc is a gallery or a timeline document by its template.
  CDocTemplate* galleryTemplate = nullptr;
  CDocTemplate* timelineTemplate = nullptr;
  CGalleryView* currentGalleryView = nullptr;
  CTLEView* currentTimelineView = nullptr;  // set by the view, cleared when it is destroyed
  WORD timelineOpen = 0;                    // 1 while a timeline window exists
  WORD Temporal = 0;                        // outside the two blocks; stored in timeline files
  WORD storyboardCounter = 0;
  WORD untitledGalleryCounter = 0;
  WORD hoveredTransitionId = 0;
  OutputSettings preview;
  OutputSettings makeMovie;
  std::vector<CFilterPlugin> filterPlugins;
  std::string projectPath;  // the main window's project path; "" for none
  // The gallery's pictures of clips: the marker ("picticon.brl" beside the program: show
  // pictures of moving clips) and the placeholder DIBs (locked packed 24-bit, null when not
  // loaded) "video.bmp" twice, "sequence.bmp" and "image.bmp", set by the application.
  WORD pictureIconMarker = 0;
  const BYTE* placeholderDibs[4] = {};
  // The clip pop-up of the gallery windows and its shadow, made at start-up (null: none).
  CWnd* galleryPopup = nullptr;
  CWnd* galleryPopupShadow = nullptr;
  AppHooks hooks;
};

// The registered state; without one, a program-wide state of defaults.
AppState& App();
// Registers the application's state (nullptr returns to the program-wide one).
void RegisterAppState(AppState* state);

// Both output settings blocks and Temporal to their start-up defaults.
void SetOutputDefaults(AppState& app);

// The document of the current timeline view, or nullptr.
CTestDoc* CurrentTimelineDoc();
// Appends an entry to the trace log (label may be null).
void LogTrace(const char* text, WORD code, const char* label = nullptr);
// Shows a text in pane 0 of the main window's status bar.
void SetStatusText(const std::string& text);
// Sets the project path and retitles the main window.
void SetProjectPath(const std::string& path);
// The application's profile lookup in "qnwin.ini": "" when the key is absent.
std::string AppProfileString(const std::string& section, const std::string& key);

// A fresh state, registered for the life of the object (tests, tools).
class ScopedAppState {
 public:
  ScopedAppState() : previous_(&App()) { RegisterAppState(&state_); }
  ~ScopedAppState() { RegisterAppState(previous_); }
  ScopedAppState(const ScopedAppState&) = delete;
  ScopedAppState& operator=(const ScopedAppState&) = delete;
  AppState& operator*() { return state_; }
  AppState* operator->() { return &state_; }

 private:
  AppState state_;
  AppState* previous_;
};
