/*
 * Builds, links, fills and frees the nodes of a gallery tree. Clips hang off a gallery node
 * through next and previous, while galleries follow one another through firstChild and parent,
 * starting at the root. A node is constructed inside a locked global block, gets its texts, file
 * data and media header from the setters here, and owns them until it is freed. Freeing unlinks a
 * node first, so its neighbours never keep a pointer to it.
 */
#include "model/gallery_entry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "model/duration_probes.h"
#include "model/media_types.h"
#include "model/text_block.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/media_headers.h"
#include "platform/win/bytes.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"

void (*ReleaseGalleryImage)(std::int16_t imageHandle) = nullptr;

namespace {

// A zero-filled block of chars + 1 bytes holding at most `chars` characters of the text.
HGLOBAL NewTextBlock(const char* text, int chars) {
  const HGLOBAL h = GlobalAlloc(GHND, static_cast<DWORD>(chars + 1));
  if (h == 0) return 0;
  GlobalLockGuard lock(h);
  if (!lock) {
    GlobalFree(h);
    return 0;
  }
  // At most `chars` characters are copied, so the last byte stays zero and ends the text even when
  // it was cut. A nullptr text gives an empty block.
  if (text != nullptr) std::memcpy(lock.get(), text, strnlen(text, static_cast<std::size_t>(chars)));
  return h;
}

int ReplaceText(HGLOBAL* field, const char* text, int chars) {
  // The new block is made before the old one is freed, so a failure leaves the field with its
  // former text.
  const HGLOBAL h = NewTextBlock(text, chars);
  if (h == 0) return 0;
  if (*field != 0) GlobalFree(*field);
  *field = h;
  return 1;
}

// -1 means no image. Without a release function the handle is only forgotten.
void ReleaseImage(std::int16_t& handle) {
  if (handle != -1 && ReleaseGalleryImage != nullptr) ReleaseGalleryImage(handle);
  handle = -1;
}

void FreeBlock(HGLOBAL& h) { FreeTextBlock(h); }

}  // namespace

// Resets every field without freeing the blocks it pointed to, so it suits only a node that owns
// nothing yet.
void InitGalleryEntry(GalleryEntry* node) { *node = GalleryEntry{}; }

int NewGalleryEntry(GalleryEntry* after, GalleryEntry* parent, GalleryEntry** out) {
  const HGLOBAL h = GlobalAlloc(GHND, sizeof(GalleryEntry));
  if (h == 0) return 0;
  void* p = GlobalLock(h);
  if (p == nullptr) {
    GlobalFree(h);
    return 0;
  }
  // Zero-filled memory is not enough: the string member needs its constructor and the image
  // handles must start at -1. The block stays locked so that the pointer remains valid.
  auto* node = new (p) GalleryEntry;
  LinkGalleryEntry(after, parent, node);
  *out = node;
  return 1;
}

// Linking B after A, where A was followed by C, gives A, B, C. With a parent, the node becomes its
// first child and the former first child moves behind it, reached through the node's own
// firstChild. The node's old links are overwritten, so it must not be in a chain when this is
// called.
void LinkGalleryEntry(GalleryEntry* after, GalleryEntry* parent, GalleryEntry* node) {
  node->next = nullptr;
  if (after != nullptr) {
    node->next = after->next;
    if (node->next != nullptr) node->next->previous = node;
    after->next = node;
  }
  node->previous = after;
  node->firstChild = nullptr;
  if (parent != nullptr) {
    node->firstChild = parent->firstChild;
    if (node->firstChild != nullptr) node->firstChild->parent = node;
    parent->firstChild = node;
  }
  node->parent = parent;
}

void UnlinkGalleryEntry(GalleryEntry* node) {
  if (node->previous != nullptr) node->previous->next = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  // In the child chain the predecessor is either the parent (whose first child this is) or the
  // sibling before this one; both hold this node in their firstChild field.
  if (node->parent != nullptr && node->parent->firstChild == node) node->parent->firstChild = node->firstChild;
  // The follower takes over the node's predecessor: with root R and galleries G2, G1, removing G2
  // makes R the parent of G1 and G1 the first child of R.
  if (node->firstChild != nullptr && node->firstChild->parent == node) node->firstChild->parent = node->parent;
}

// Unlinking comes first, while the node's links are still intact. The media header goes back
// through std::free because ReadMediaInfo gets it from calloc. The fields cleared here no longer
// point to freed memory, as the node itself lives on.
void FreeEntryContents(GalleryEntry* node) {
  UnlinkGalleryEntry(node);
  delete node->fileInfo;
  node->fileInfo = nullptr;
  FreeBlock(node->description);
  FreeBlock(node->title);
  FreeBlock(node->extraText);
  std::free(node->mediaHeader);
  node->mediaHeader = nullptr;
  node->mediaHeaderSize = 0;
  ReleaseImage(node->imageHandle1);
  ReleaseImage(node->imageHandle2);
  FreeBlock(node->picture1);
  FreeBlock(node->picture2);
}

void FreeGalleryEntry(GalleryEntry* node) {
  if (node == nullptr) return;
  FreeEntryContents(node);
  // GlobalFree runs no destructor, so the string member has to be destroyed by hand before the
  // block goes.
  node->~GalleryEntry();
  // The node does not store its block's handle; it is recovered from the address.
  const HGLOBAL h = GlobalHandle(node);
  GlobalUnlock(h);
  GlobalFree(h);
}

void FreeGalleryTree(GalleryEntry** root) {
  GalleryEntry* r = *root;
  if (r == nullptr) return;
  for (GalleryEntry* gallery = r->firstChild; gallery != nullptr;) {
    // Both successors are read before their node is freed, since the links lie inside the freed
    // block. Clips go before their gallery node, because the chain starts there.
    GalleryEntry* nextGallery = gallery->firstChild;
    for (GalleryEntry* clip = gallery->next; clip != nullptr;) {
      GalleryEntry* nextClip = clip->next;
      FreeGalleryEntry(clip);
      clip = nextClip;
    }
    FreeGalleryEntry(gallery);
    gallery = nextGallery;
  }
  FreeGalleryEntry(r);
  *root = nullptr;
}

int StoreEntryTexts(GalleryEntry* node, const char* description, const char* title, const char* extraText) {
  // The texts are set in this order and the first failure stops the rest, leaving the later fields
  // with their former texts.
  return SetEntryDescription(node, description) && SetEntryTitle(node, title) && SetEntryExtraText(node, extraText)
             ? 1
             : 0;
}
int SetEntryDescription(GalleryEntry* node, const char* text) {
  return ReplaceText(&node->description, text, kEntryDescriptionChars);
}
int SetEntryTitle(GalleryEntry* node, const char* text) { return ReplaceText(&node->title, text, kEntryTitleChars); }
int SetEntryExtraText(GalleryEntry* node, const char* text) {
  return ReplaceText(&node->extraText, text, kEntryExtraTextChars);
}

int GetEntryPath(const GalleryEntry* node, std::string* path) {
  if (node->fileInfo == nullptr) return 0;
  *path = node->fileInfo->path;
  return 1;
}

int GetEntryFileName(const GalleryEntry* node, std::string* name) {
  if (node->fileInfo == nullptr) return 0;
  *name = PathFileName(node->fileInfo->path);
  return 1;
}

int GetFileDateInfo(GalleryEntry* node, const std::string& path) {
  struct stat st {};
  // The error number is returned, with -1 standing in for 0 so that a failure can never look like
  // success.
  if (::stat(path.c_str(), &st) != 0) return errno != 0 ? errno : -1;
  node->mediaFileSize = static_cast<std::uint32_t>(st.st_size);
  std::memset(node->fileDate, 0, sizeof node->fileDate);
  std::tm local {};
  const std::time_t when = st.st_mtime;
  // The date is in local time and takes 8 characters plus the zero byte; if the conversion fails
  // the field stays empty.
  if (localtime_r(&when, &local) != nullptr) std::strftime(node->fileDate, sizeof node->fileDate, "%m/%d/%y", &local);
  return 0;
}

std::int16_t MediaTypeFromExtension(std::string_view extension) {
  static constexpr struct {
    const char* extension;
    std::int16_t type;
  } kTypes[] = {
      {".avi", 101}, {".flc", 102}, {".fli", 103}, {".bmp", 201}, {".tif", 202}, {".tga", 203}, {".jpg", 204},
      {".pcx", 205}, {".gif", 206}, {".wpg", 207}, {".wmf", 208}, {".dcx", 209}, {".eps", 210}, {".pct", 211},
      {".dib", 212}, {".iff", 213}, {".pcd", 214}, {".wav", 301}, {".snd", 302}, {".mdi", 401},
  };
  // Longer extensions are cut before comparing: ".tiff" becomes ".tif" and gives 202, but ".jpeg"
  // becomes ".jpe", which matches no row and gives 0.
  const std::string_view four = extension.substr(0, 4);
  for (const auto& row : kTypes) {
    if (EqualsNoCase(four, row.extension)) return row.type;
  }
  return 0;
}

// The type first decides the size of the header block, then how it is filled. A type without a
// header returns 1 at once and leaves the node's present header alone.
int ReadMediaInfo(GalleryEntry* node, const std::string& path, std::int16_t type) {
  std::size_t bytes = 0;
  if (IsWaveMediaType(type)) {
    bytes = kWaveFileHeaderBytes;
  } else if (IsVideoMediaType(type)) {
    bytes = kVideoFileHeaderBytes;
  } else if (IsImageMediaType(type)) {
    bytes = kImageFileHeaderBytes;
  } else if (IsImageSequenceMediaType(type)) {
    bytes = kImageSequenceHeaderBytes;
  } else {
    return 1;
  }
  // The old header is freed only once the new block exists, so running out of memory changes
  // nothing. Parts that are not filled below stay zero.
  void* block = std::calloc(1, bytes);
  if (block == nullptr) return 0;
  std::free(node->mediaHeader);
  node->mediaHeader = block;
  node->mediaHeaderSize = static_cast<std::uint32_t>(bytes);
  if (IsWaveMediaType(type)) {
    GetWaveDurationMs(path.c_str(), static_cast<WaveFileHeader*>(block));
  } else if (IsVideoMediaType(type)) {
    auto* header = static_cast<VideoFileHeader*>(block);
    const std::uint32_t length = GetAviDurationMs(path.c_str(), header);
    // Keeps the frame rate at 1 or more, changing the stored header too: rate 10 with scale 20
    // becomes 20 and gives 1. The division drops the fraction, so 30000 / 1001 gives 29, and a
    // scale of 0 is replaced by 30 frames instead of being divided by.
    if (header->main.rate < header->main.scale) header->main.rate = header->main.scale;
    const auto fps = static_cast<std::int16_t>(header->main.scale == 0 ? 30 : header->main.rate / header->main.scale);
    // The length is capped to the largest signed 32-bit value before the cast. A length of 0
    // leaves the play length as it was.
    if (length > 0) MsToHmsf(static_cast<std::int32_t>(std::min<std::uint32_t>(length, 0x7FFFFFFF)), fps, node->playLength);
  } else if (IsImageMediaType(type) && node->imageHandle1 != -1) {
    const HGLOBAL dib = ImgGetDib(node->imageHandle1, nullptr, nullptr, nullptr);
    GlobalLockGuard lock(dib);
    // An image that cannot be locked or is shorter than the header is not read; the block then
    // stays zero and the result is still 1.
    if (lock && GlobalSize(dib) >= kImageFileHeaderBytes) {
      ByteReader r(lock.get(), kImageFileHeaderBytes);
      ReadMediaHeader(r, static_cast<BITMAPINFOHEADER*>(block));
    }
    if (dib != 0) GlobalFree(dib);
  }
  return 1;
}
