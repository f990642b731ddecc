/*
 * Holds the state of a running timeline load: the hooks that draw its progress window, and a list
 * that keeps each appended clip until the document takes it. Section readers share the one loader,
 * append clips and report progress through it. A failed load ends in AbortTimelineLoad, which
 * releases the clips and the window. Without hooks the same calls do nothing, so a load runs
 * unseen.
 */
#include "model/tle_load_state.h"

#include <algorithm>

#include "model/event_store.h"
#include "model/model_alloc.h"

TimelineProgressHooks& ProgressHooks() {
  static TimelineProgressHooks hooks;
  return hooks;
}

TimelineLoader& TimelineLoad() {
  static TimelineLoader loader;
  return loader;
}

void TimelineLoader::OpenProgress(const std::string& path) {
  // LoadProgressDlg holds a single handle, so an earlier window must go before a new one replaces
  // it.
  CloseProgress();
  const TimelineProgressHooks& hooks = ProgressHooks();
  if (hooks.create == nullptr) return;
  LoadProgressDlg = hooks.create("Loading " + path);
  if (LoadProgressDlg == nullptr) return;
  SetProgressText("Loading Header Information");
  if (hooks.hideItem != nullptr) hooks.hideItem(LoadProgressDlg, kProgressEscapeItem);
}

void TimelineLoader::SetProgress(int percent) {
  const TimelineProgressHooks& hooks = ProgressHooks();
  if (LoadProgressDlg == nullptr || hooks.setPercent == nullptr) return;
  hooks.setPercent(LoadProgressDlg, std::clamp(percent, 0, 100));
}

void TimelineLoader::SetProgressText(const std::string& text) {
  const TimelineProgressHooks& hooks = ProgressHooks();
  if (LoadProgressDlg == nullptr || hooks.setItemText == nullptr) return;
  hooks.setItemText(LoadProgressDlg, kProgressMessageItem, text);
}

void TimelineLoader::CloseProgress() {
  if (LoadProgressDlg == nullptr) return;
  if (ProgressHooks().destroy != nullptr) ProgressHooks().destroy(LoadProgressDlg);
  LoadProgressDlg = nullptr;
}

int TimelineLoader::AppendLoadedClip(TimelineEvent* clipStart) {
  auto* node = ModelNew<LoadedClipNode>(clipStart, nullptr);
  if (node == nullptr) return 0;
  if (loadedLast != nullptr) {
    loadedLast->next = node;
  } else {
    loadedFirst = node;
  }
  loadedLast = node;
  return 1;
}

int TimelineLoader::AbortTimelineLoad() {
  for (LoadedClipNode* node = loadedFirst; node != nullptr;) {
    // The successor is saved first because the node holding it is deleted below.
    LoadedClipNode* next = node->next;
    FreeClipEvents(node->clip);
    delete node;
    node = next;
  }
  loadedFirst = loadedLast = nullptr;
  CloseProgress();
  return 1;
}
