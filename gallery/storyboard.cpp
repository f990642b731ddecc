/*
 * Writes a list of pictures as a new gallery and can then open it in a window. The order matters:
 * header, pictures, the batch's finish, flush, close, rename. A picture that cannot be added gives
 * -1 yet keeps those before it if the file can still be finished; the other failures go through
 * CannotWrite and give 0.
 */
#include "gallery/storyboard.h"

#include "gallery/gallery_add.h"
#include "gallery/gallery_document.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_open.h"
#include "gallery/gallery_remove.h"
#include "model/gallery_entry.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"

namespace {

int CannotWrite(CFile* temp, const std::string& tempPath) {
  // Closed before deletion, because Windows normally refuses to delete an open file. An empty path
  // means there is no temporary file to remove.
  temp->Close();
  if (!tempPath.empty()) DeleteFilePath(tempPath);
  AfxMessageBox(LoadStringText(kUnableToOutputFileStringId), MB_OK);
  return 0;
}

}  // namespace

int MakeStoryboardGallery(const std::string& path, const std::vector<StoryboardPicture>& pictures, WORD timeBase,
                          bool openWindow) {
  const std::string target = ResolvePath(path);
  CFile temp;
  if (IsOpenGalleryFile(target)) return CannotWrite(&temp, {});
  const std::string tempPath = CreateGalleryTempFile(PathFolder(target), &temp);
  GalleryEntry* root = nullptr;
  if (tempPath.empty() || MakeEmptyGalleryTree(target, &root) == 0) return CannotWrite(&temp, tempPath);
  bool ok = WriteGalleryHeader(FirstChild(root), &temp) == 1;
  int result = 1;
  if (ok) {
    // The inner scope ends the batch before the tree it was given is freed.
    GalleryAddBatch batch(root, &temp);
    ok = !batch.stopped();
    for (std::size_t k = 0; ok && k < pictures.size(); ++k) {
      const StoryboardPicture& p = pictures[k];
      if (batch.Add(p.path, p.description.c_str(), "", "", p.timeMs, static_cast<std::int16_t>(timeBase)) ==
          kAddFailed) {
        result = -1;
        break;
      }
    }
    ok = ok && batch.Finish() == 1;
  }
  FreeGalleryTree(&root);
  ok = ok && temp.Flush();
  temp.Close();
  if (!ok || !CFile::Rename(tempPath, target)) return CannotWrite(&temp, tempPath);
  if (result == 1 && openWindow) OpenGalleryWindow(target);
  return result;
}

void InstallStoryboardGallery() {
  StoryboardGalleryHooks& hooks = StoryboardGallery();
  hooks.tooManyGalleries = &TooManyGalleryWindows;
  hooks.makeGallery = &MakeStoryboardGallery;
}
