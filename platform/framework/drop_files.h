// Files dropped from a file manager: a window that accepts them (CWnd::DragAcceptFiles) takes a
// drag of local file URLs with the copy cursor, and its drop posts WM_DROPFILES with a drop
// handle. Other URLs are left out; a drag with no local file is refused. Paths are native, in the
// drag's order, as the file manager gave them.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/messages.h"

class QMimeData;

struct DropInfo {
  std::vector<std::string> paths;
  POINT point{0, 0};  // in the client coordinates of the window dropped on
  HWND window = nullptr;
};

// index 0xFFFFFFFF: the number of files. Otherwise copies at most size - 1 bytes of the path and
// a terminator into buffer and returns the path's length (without the terminator; the whole
// length when buffer is null).
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
// The whole path (empty for an index past the end).
std::string DragQueryFile(HDROP drop, UINT index);
// Where the drop happened; TRUE when in the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
// Frees the drop; a drop the handler did not finish is freed after it.
void DragFinish(HDROP drop);

namespace framework_detail {
// A new drop for the window (local paths and the point), or null when paths is empty.
HDROP MakeDrop(std::vector<std::string> paths, POINT point, HWND window);
void FreeUnfinishedDrop(HDROP drop);
// The drops still waiting for a window that goes.
void FreeDropsOf(HWND window);
// The local files among a drag's URLs, in order.
std::vector<std::string> LocalFilesOf(const QMimeData* data);
}  // namespace framework_detail
