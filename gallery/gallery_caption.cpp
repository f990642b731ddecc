/*
 * Builds the title from file name or counter, then pads it for the frame.
 */
#include "gallery/gallery_caption.h"

#include "model/clip_file_info.h"
#include "platform/win/paths.h"

std::string GalleryDocumentTitle(const std::string& path, bool hasFile, int untitledNumber,
                                 const std::string& galleryTitle) {
  // "C:\clips\trip.gy" gives "TRIP.GY"; without a file, path is ignored and number 3 gives
  // "Untitled3.gy".
  std::string title = hasFile ? ToUpperAscii(PathFileName(path)) : "Untitled" + std::to_string(untitledNumber) + ".gy";
  if (!galleryTitle.empty()) title += "  --  " + std::string(Utf8Prefix(galleryTitle, 40));
  return title;
}

std::string GalleryCaption(const std::string& documentTitle) { return "     " + documentTitle + "     "; }
