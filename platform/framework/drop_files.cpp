/*
 * Keeps the drop handles given to windows and answers queries about them. MakeDrop registers a
 * handle, the query functions read it, and DragFinish or FreeDropsOf removes and deletes it. A
 * handle is looked up in the shared set before it is dereferenced, so a finished or unknown one
 * gives an empty result.
 */
#include "platform/framework/drop_files.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <set>

namespace {
std::set<HDROP>& liveDrops() {
  static std::set<HDROP> drops;
  return drops;
}
bool isLive(HDROP drop) { return drop != nullptr && liveDrops().count(drop) != 0; }
}  // namespace

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  if (!isLive(drop)) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  const std::string& path = drop->paths[index];
  if (buffer == nullptr) return static_cast<UINT>(path.size());
  if (size == 0) return 0;
  // One byte is kept for the terminator. With size 5 the path "/tmp/a" is cut to "/tmp" and 4 is
  // returned.
  const std::size_t n = std::min<std::size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

std::string DragQueryFile(HDROP drop, UINT index) {
  if (!isLive(drop) || index >= drop->paths.size()) return std::string();
  return drop->paths[index];
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  if (!isLive(drop) || point == nullptr) return FALSE;
  *point = drop->point;
  // The point is copied out even when a negative coordinate makes the result FALSE.
  return drop->point.x >= 0 && drop->point.y >= 0;
}

void DragFinish(HDROP drop) {
  if (!isLive(drop)) return;
  liveDrops().erase(drop);
  delete drop;
}

namespace framework_detail {

HDROP MakeDrop(std::vector<std::string> paths, POINT point, HWND window) {
  // An empty list makes no handle, so there is nothing to free afterwards.
  if (paths.empty()) return nullptr;
  auto* drop = new DropInfo{std::move(paths), point, window};
  liveDrops().insert(drop);
  return drop;
}

void FreeUnfinishedDrop(HDROP drop) { DragFinish(drop); }

void FreeDropsOf(HWND window) {
  for (auto it = liveDrops().begin(); it != liveDrops().end();) {
    if ((*it)->window == window) {
      delete *it;
      // Erasing gives the next iterator, so this branch must not advance it again. The set orders
      // bare pointers, so deleting the object first does not disturb it.
      it = liveDrops().erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<std::string> LocalFilesOf(const QMimeData* data) {
  std::vector<std::string> out;
  if (data == nullptr || !data->hasUrls()) return out;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) out.push_back(url.toLocalFile().toStdString());
  }
  return out;
}

}  // namespace framework_detail
