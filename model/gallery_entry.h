// The nodes of a gallery tree: one root ("P"), one gallery node ("G") under it, and one clip
// node ("C") per media file in the gallery node's clip chain. Each node lives in its own
// zero-filled movable block that stays locked while the node exists.
#pragma once

#include <cstdint>
#include <string>

#include "model/clip_file_info.h"
#include "model/time_code.h"
#include "platform/win/win_types.h"

constexpr char kGalleryRoot = 'P';
constexpr char kGalleryNode = 'G';
constexpr char kGalleryClip = 'C';

constexpr int kEntryDescriptionChars = 80;
constexpr int kEntryTitleChars = 40;
constexpr int kEntryExtraTextChars = 40;

struct GalleryEntry {
  GalleryEntry* next = nullptr;      // next clip; on the gallery node its first clip
  GalleryEntry* previous = nullptr;  // previous clip; the first clip points back to the gallery node
  GalleryEntry* firstChild = nullptr;  // root: the gallery node; gallery node: the next gallery
  GalleryEntry* parent = nullptr;      // the node before this one in its parent's child chain, or the parent
  std::uint32_t recordHeaderLength = 0;  // 775 once the clip is added
  std::uint32_t mediaFileSize = 0;       // the file's size when its information was last read
  std::uint32_t recordedFileSize = 0;    // the size the gallery file records (its size when added)
  std::uint32_t indexOffset = 0;         // gallery node: file offset of the index
  std::uint32_t thumbnailSize = 0;       // bytes of the thumbnail in image slot 1
  std::uint32_t slot1Offset = 0;
  std::uint32_t slot2Offset = 0;  // slot 1 + 24880
  std::int16_t bitCount = 0;
  std::int16_t selected = 0;
  std::int16_t mediaWidth = 0;
  std::int16_t mediaHeight = 0;
  std::int16_t clipCount = 0;           // gallery node
  std::int16_t thumbnailSizeClass = 0;  // gallery node: 0 medium (75), 1 small (50), 2 large (100)
  void* mediaHeader = nullptr;          // owned, by media type; nullptr when none
  std::uint32_t mediaHeaderSize = 0;
  ClipFileInfo* fileInfo = nullptr;  // owned; nullptr when none
  HGLOBAL description = 0;           // text blocks (80, 40 and 40 characters), 0 when none
  HGLOBAL extraText = 0;             // never shown by the gallery, handed on to timeline clips
  HGLOBAL title = 0;                 // gallery node: the gallery title of the window caption
  std::int16_t mediaType = 0;        // the gallery's coding (MediaTypeFromExtension)
  std::int16_t aviFieldCode = 0;
  TimeCode firstTime;
  TimeCode secondTime;
  TimeCode playLength;
  std::int16_t thumbnailWidth = 0;
  std::int16_t thumbnailHeight = 0;
  char checkInDate[11] = {};  // mm/dd/yy
  char marker = 0;            // "C" on every node
  char fileDate[15] = {};     // "%m/%d/%y"
  // Root: the temporary file of an untitled gallery; gallery node: the gallery file's path.
  std::string galleryPath;
  char kind = 0;                 // kGalleryRoot, kGalleryNode or kGalleryClip
  std::int16_t notAccessible = 0;  // 0 found with its size; the stat result when missing; 1 size changed
  std::int16_t imageHandle1 = -1;  // imaging-library images held while a clip is built
  std::int16_t imageHandle2 = -1;
  HGLOBAL picture1 = 0;  // packed bitmaps held only while a record is written
  HGLOBAL picture2 = 0;
};

// Releases an imaging-library image that a node still holds; the gallery sets it at start-up.
extern void (*ReleaseGalleryImage)(std::int16_t imageHandle);

// A new initialised node linked after `after` in the clip chain and at the head of `parent`'s
// child chain (each when given); 1, or 0 when memory runs out (nothing stored).
int NewGalleryEntry(GalleryEntry* after, GalleryEntry* parent, GalleryEntry** out);
void InitGalleryEntry(GalleryEntry* node);
void LinkGalleryEntry(GalleryEntry* after, GalleryEntry* parent, GalleryEntry* node);
// Takes the node out of both chains; its own links stay.
void UnlinkGalleryEntry(GalleryEntry* node);
// Unlinks the node and frees what it owns; the node's block stays (FreeGalleryEntry frees it).
void FreeEntryContents(GalleryEntry* node);
// FreeEntryContents and the node's own block.
void FreeGalleryEntry(GalleryEntry* node);
// Frees every clip of every gallery under the root, each gallery, then the root; *root = nullptr.
void FreeGalleryTree(GalleryEntry** root);

// Replaces the node's three texts by copies (at most 80, 40 and 40 characters, always
// zero-terminated); 1, or 0 when a block cannot be had (the blocks made before stay attached).
int StoreEntryTexts(GalleryEntry* node, const char* description, const char* title, const char* extraText);
int SetEntryDescription(GalleryEntry* node, const char* text);
int SetEntryTitle(GalleryEntry* node, const char* text);
int SetEntryExtraText(GalleryEntry* node, const char* text);
// The full path of the node's file; 0 when the node has no file information.
int GetEntryPath(const GalleryEntry* node, std::string* path);
// Name and extension without the folder; 0 without file information.
int GetEntryFileName(const GalleryEntry* node, std::string* name);
// Stats the file: its size into mediaFileSize and its date into fileDate; 0, or the nonzero
// stat result (the node unchanged).
int GetFileDateInfo(GalleryEntry* node, const std::string& path);
// The gallery's media type coding: the extension's first four characters without regard to
// case; ".mdi" 401, ".psd" and anything else 0.
std::int16_t MediaTypeFromExtension(std::string_view extension);

// Allocates and fills the node's media header by the gallery's media type: WAV the 44-byte header
// of its file, video the 428-byte header (and the play length from its duration), a still the
// bitmap header of the node's probed image (imageHandle1) when it has one, an image sequence a
// zero block for the caller to fill; any other type none. 1, or 0 when the block cannot be had.
int ReadMediaInfo(GalleryEntry* node, const std::string& path, std::int16_t type);

inline GalleryEntry* NextEntry(const GalleryEntry* node) { return node->next; }
inline GalleryEntry* FirstChild(const GalleryEntry* node) { return node->firstChild; }
