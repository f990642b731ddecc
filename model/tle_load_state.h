// The state of one timeline load: the clip count of the header, the clip records read so far, the
// progress window and the clip starts read from the tracks but not yet in the document. One load
// runs at a time; the loader is shared by the readers of every section.
#pragma once

#include <string>

#include "platform/win/win_types.h"

struct TimelineEvent;

// Control ids of the progress window.
constexpr int kProgressMessageItem = 251;
constexpr int kProgressEscapeItem = 252;

// The progress window of a load, filled by the application with its progress dialog. Without
// them (tests, tools) a load shows no window.
struct TimelineProgressHooks {
  // A new modeless window without parent, with the caption; nullptr when none could be made.
  void* (*create)(const std::string& caption) = nullptr;
  void (*setItemText)(void* window, int item, const std::string& text) = nullptr;
  void (*hideItem)(void* window, int item) = nullptr;
  // The bar at percent (0..100); the result is the dialog's (ESC), which a load ignores.
  int (*setPercent)(void* window, int percent) = nullptr;
  void (*destroy)(void* window) = nullptr;
};
TimelineProgressHooks& ProgressHooks();

// One clip start as read (its track-chain successor is its own clip end), in file order.
struct LoadedClipNode {
  TimelineEvent* clip = nullptr;
  LoadedClipNode* next = nullptr;
};

class TimelineLoader {
 public:
  WORD LoadClipCount = 0;    // from "Number of Clips:", 0 without the line
  WORD LoadedClipCount = 0;  // clip records read so far
  void* LoadProgressDlg = nullptr;
  LoadedClipNode* loadedFirst = nullptr;  // LoadedClipList
  LoadedClipNode* loadedLast = nullptr;

  // Opens the window ("Loading <path>", "Loading Header Information", the ESC line hidden)
  // when the hooks are set.
  void OpenProgress(const std::string& path);
  // The bar at percent, clamped to 0..100.
  void SetProgress(int percent);
  void SetProgressText(const std::string& text);
  void CloseProgress();
  // Appends a clip start (with its clip end) to the list; 0 when memory runs out (the caller
  // keeps the clip).
  int AppendLoadedClip(TimelineEvent* clipStart);
  // Frees every loaded clip (end, then start) and its node, and closes the progress window.
  // Returns 1.
  int AbortTimelineLoad();
};

// The program's one loader.
TimelineLoader& TimelineLoad();
