// The titles of gallery documents and the captions of their frames.
#pragma once

#include <string>

// The document's title: the gallery file's name and extension upper-cased, or "Untitled<n>.gy"
// (the untitled-gallery counter) for a gallery with no file yet; then "  --  " and up to 40
// characters of the gallery's title when it has one.
std::string GalleryDocumentTitle(const std::string& path, bool hasFile, int untitledNumber,
                                 const std::string& galleryTitle);
// The frame's caption: the title between five blanks on each side.
std::string GalleryCaption(const std::string& documentTitle);
