// Opening and closing a gallery document's file: the exclusive open (read-write, or read-only when
// the file or its folder cannot be written), the journal left by a crash, the reading, and the
// conversion of an older file. The document opener and the project commands both run it.
#pragma once

#include <string>
#include <vector>

class CFile;
struct GalleryEntry;

constexpr unsigned kGalleryPartialLoadStringId = 61950;
constexpr unsigned kUnableToOutputFileStringId = 61298;

struct OpenedGallery {
  GalleryEntry* root = nullptr;
  CFile* file = nullptr;  // the open file, owned by the caller (CloseGalleryDocumentFile)
  bool readOnly = false;  // no change may be written (also after a stopped load)
  bool partial = false;   // ESC stopped the loading: only the clips read so far are listed
  bool olderLayout = false;  // an older file that stays unconverted (read-only)
};

// 1 when the gallery is open (out filled); 0 when it could not be (its message shown, nothing
// left open). A stopped load shows its information box and opens read-only.
int OpenGalleryDocumentFile(const std::string& path, OpenedGallery* out);
// A new gallery in a new file at path (created exclusively; an existing file is refused): the
// root and gallery nodes and a fresh header. 1, or 0 (nothing left behind).
int CreateGalleryDocumentFile(const std::string& path, OpenedGallery* out);
// Writes the index of a writable, completely loaded gallery when asked (a titled gallery), closes
// the file and frees the tree. 1, or 0 when the index write failed (106 shown).
int CloseGalleryDocumentFile(OpenedGallery* gallery, bool writeIndex);

// The changes of an open gallery file, each one transaction of the journal. Results: 1 written;
// 0 nothing written (no memory, or the journal could not be made); -1 a write failed and the
// file was played back to what it was (the caller shows 106 and keeps the gallery read-only:
// its list may no longer agree with the file).
int WriteGalleryIndexSafely(GalleryEntry* gallery, CFile* file);
// A text field (description or title of the gallery or of a clip) written at its offset,
// zero-padded to its width.
int PatchGalleryText(CFile* file, unsigned offset, const std::string& text, unsigned width);
// Several text fields in one transaction: 1 all written; 0 nothing written; -(k + 1) when the
// write of field k failed (the file played back, so none of them changed).
struct GalleryTextField {
  unsigned offset;
  std::string text;
  unsigned width;
};
int PatchGalleryTexts(CFile* file, const std::vector<GalleryTextField>& fields);

// Rewrites an older file at its path in the current layout through a temporary file in its folder
// and opens it again exclusively read-write into *file: 1, or 0 (61298 shown; the original as it
// was and *file still open on it).
int ConvertOldGalleryFile(GalleryEntry* gallery, const std::string& path, CFile* file);

// True when the path names the file of an open gallery (same device and inode): steps that
// create, replace or delete a file at a path the user chose refuse such a target.
bool IsOpenGalleryFile(const std::string& path);
// The files that count as open galleries (OpenGalleryDocumentFile registers its own).
void RegisterOpenGalleryFile(CFile* file);
void UnregisterOpenGalleryFile(CFile* file);

// A root and a gallery node with empty texts whose gallery path is path: 1, or 0 (nothing kept).
int MakeEmptyGalleryTree(const std::string& path, GalleryEntry** root);

// A new file "<n>.tmp" (the first free n) in the folder (ending in "/"), created exclusively for
// reading and writing into *out: its path, or empty.
std::string CreateGalleryTempFile(const std::string& folder, CFile* out);

// True when the file and its folder can be written (every change needs the journal beside it).
bool GalleryPlaceWritable(const std::string& path);
