// What a timeline window sees of a clip dragged out of a gallery window, and what the gallery's
// release asks of the timeline. The gallery view implements the source; the application's
// current gallery view is reachable as one. The timeline fills the release hook.
#pragma once

#include "platform/win/win_types.h"

struct GalleryEntry;

class GalleryDragSource {
 public:
  virtual ~GalleryDragSource() = default;
  // A gallery drag is in progress.
  virtual bool IsDragArmed() const = 0;
  // The timeline took or refused the clip.
  virtual void DisarmDrag() = 0;
  // The dragged clip (the anchor's), nullptr when none.
  virtual GalleryEntry* DraggedClip() const = 0;
  // The resource id of the cursor the drag shows over another window.
  virtual UINT CopyCursorId() const = 0;
};

// The current gallery view as a drag source (nullptr when there is none); the gallery view sets
// it with the application's current gallery view.
GalleryDragSource* CurrentGalleryDragSource();
void SetCurrentGalleryDragSource(GalleryDragSource* source);

// Called by a gallery view's release: the current timeline view ends its own clip drag and
// repaints its timeline at once. Does nothing until the timeline fills it.
struct GalleryDragHooks {
  void (*endTimelineClipDrag)() = nullptr;
};
GalleryDragHooks& GalleryDragHooksRef();
