// The gallery file (.gy): a 194-byte header, fixed-size clip records in slots, and an index at the
// end that gives the order of the clips as the user sees it. The file is never loaded and saved
// as a whole: while a gallery is open its file stays open for exclusive use and every change is
// written into it at once (gallery_journal.h makes each change all-or-nothing across a crash).
// An older layout without signature and index is read and converted.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/win_types.h"

class CFile;
struct GalleryEntry;

constexpr std::uint32_t kGalleryHeaderBytes = 194;
constexpr std::uint32_t kGalleryRecordBytes = 50535;
constexpr std::uint32_t kGalleryRecordHeaderBytes = 775;
constexpr std::uint32_t kGallerySlotBytes = 24880;
constexpr std::uint32_t kGallerySlot1Offset = 775;    // in the record
constexpr std::uint32_t kGallerySlot2Offset = 25655;  // in the record
constexpr std::uint32_t kGalleryIndexEntryBytes = 16;
constexpr std::uint32_t kOldGalleryHeaderBytes = 170;
// The clip count is 16-bit and so is the index size (16 x count): at most 4095 clips.
constexpr int kGalleryMaxClips = 4095;

// Field offsets patched in place.
constexpr std::uint32_t kGalleryHeaderFileLength = 2;
constexpr std::uint32_t kGalleryHeaderDescription = 10;
constexpr std::uint32_t kGalleryHeaderTitle = 90;
constexpr std::uint32_t kGalleryHeaderClipCount = 170;
constexpr std::uint32_t kGalleryHeaderSizeClass = 172;
constexpr std::uint32_t kGalleryHeaderIndexOffset = 174;
constexpr std::uint32_t kGalleryRecordDescription = 568;
constexpr std::uint32_t kGalleryRecordTitle = 648;

// Gallery error codes (ShowGalleryError).
constexpr int kGalleryErrorOutOfMemory = 100;
constexpr int kGalleryErrorNoInformation = 101;
constexpr int kGalleryErrorWaveBitmap = 102;
constexpr int kGalleryErrorReadMovie = 103;
constexpr int kGalleryErrorOpen = 104;
constexpr int kGalleryErrorAdd = 105;
constexpr int kGalleryErrorSave = 106;

// The records as stored, read and written field by field (GalleryFields).
#pragma pack(push, 1)
struct GalleryFileHeader {
  char signature[2] = {'N', 'G'};
  std::uint32_t fileLength = kGalleryHeaderBytes;
  std::uint32_t headerLength = kGalleryHeaderBytes;
  char description[80] = {};
  char title[40] = {};
  char extraText[40] = {};
  std::int16_t clipCount = 0;
  std::int16_t thumbnailSizeClass = 0;
  std::uint32_t indexOffset = 0;
  std::uint8_t reserved[16] = {};
};
struct GalleryTimeCode {
  std::int16_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};
struct GalleryRecordHeader {
  std::uint32_t recordLength = kGalleryRecordBytes;
  std::uint32_t headerLength = kGalleryRecordHeaderBytes;
  std::uint32_t mediaFileSize = 0;
  std::uint8_t fileInfo[128] = {};
  std::uint8_t mediaHeader[428] = {};
  char description[80] = {};
  char title[40] = {};
  char extraText[40] = {};
  char checkInDate[11] = {};
  std::int16_t mediaType = 0;
  std::int16_t aviFieldCode = 0;
  GalleryTimeCode firstTime, secondTime, playLength;
  std::int16_t thumbnailWidth = 0;
  std::int16_t thumbnailHeight = 0;
  std::uint32_t thumbnailSize = 0;
};
struct GalleryIndexEntry {
  std::uint32_t recordOffset = 0;
  std::uint32_t slot1Offset = 0;
  std::uint32_t slot2Offset = 0;
  std::uint32_t reserved = 0;
};
struct OldGalleryFileHeader {
  std::uint32_t fileLength = 0;
  std::uint32_t headerLength = kOldGalleryHeaderBytes;
  char description[80] = {};
  char title[40] = {};
  char extraText[40] = {};
  std::int16_t clipCount = 0;
};
#pragma pack(pop)
static_assert(sizeof(GalleryFileHeader) == kGalleryHeaderBytes);
static_assert(sizeof(GalleryRecordHeader) == kGalleryRecordHeaderBytes);
static_assert(offsetof(GalleryRecordHeader, description) == kGalleryRecordDescription);
static_assert(offsetof(GalleryRecordHeader, title) == kGalleryRecordTitle);
static_assert(offsetof(GalleryRecordHeader, checkInDate) == 728);
static_assert(offsetof(GalleryRecordHeader, mediaType) == 739);
static_assert(offsetof(GalleryRecordHeader, thumbnailWidth) == 767);
static_assert(sizeof(GalleryIndexEntry) == kGalleryIndexEntryBytes);
static_assert(sizeof(OldGalleryFileHeader) == kOldGalleryHeaderBytes);
static_assert(offsetof(GalleryFileHeader, clipCount) == kGalleryHeaderClipCount);
static_assert(offsetof(GalleryFileHeader, indexOffset) == kGalleryHeaderIndexOffset);

// Encodes and decodes a record into exactly its size; Decode fails on fewer bytes.
void EncodeGalleryHeader(const GalleryFileHeader& h, std::uint8_t* out);
bool DecodeGalleryHeader(const std::uint8_t* data, std::size_t size, GalleryFileHeader* h);
void EncodeGalleryRecordHeader(const GalleryRecordHeader& h, std::uint8_t* out);
bool DecodeGalleryRecordHeader(const std::uint8_t* data, std::size_t size, GalleryRecordHeader* h);
void EncodeGalleryIndexEntry(const GalleryIndexEntry& e, std::uint8_t* out);
bool DecodeGalleryIndexEntry(const std::uint8_t* data, std::size_t size, GalleryIndexEntry* e);
bool DecodeOldGalleryHeader(const std::uint8_t* data, std::size_t size, OldGalleryFileHeader* h);

// The long-path block at the start of image slot 2: "LPTH", a 16-bit byte length without the
// zero, the UTF-8 path and a zero. Writes it (false when the path does not fit); reads it back
// from a well-formed block (length 1 to 4096, the zero where the length says, none inside).
constexpr std::size_t kGalleryLongPathMax = 4096;
bool EncodeGalleryLongPath(const std::string& path, std::uint8_t* slot, std::size_t slotBytes);
bool DecodeGalleryLongPath(const std::uint8_t* slot, std::size_t slotBytes, std::string* path);

// The accepted thumbnail fields: size 0, or 40 to 24880 with width and height 1 to 32767.
bool GalleryThumbnailFieldsValid(std::int16_t width, std::int16_t height, std::uint32_t size);

// Shows the gallery error's text (100 to 106); an unknown code shows nothing.
void ShowGalleryError(int code);

// The loading dialog of a gallery of two clips or more: the application supplies it (a progress
// dialog captioned "Loading <path>"); without one, loading shows none.
class GalleryLoadProgress {
 public:
  virtual ~GalleryLoadProgress() = default;
  virtual void SetMessage(const std::string& text) = 0;
  // The bar in percent; 2 when the user pressed ESC.
  virtual int SetProgress(int percent) = 0;
};
extern GalleryLoadProgress* (*MakeGalleryLoadProgress)(const std::string& caption);

// Reading. Results: 0 failure (the message shown; the clips read before it stay), 1 read, 2 read
// from the older layout (the caller converts). *stopped is set when ESC ended the loading early.
int OpenGalleryFile(const std::string& path, GalleryEntry** root, CFile* file, bool* stopped = nullptr);
int ReadGalleryFile(GalleryEntry* gallery, const std::string& path, int* countRead, CFile* file,
                    bool* stopped = nullptr);
int ReadOldGalleryFile(GalleryEntry* gallery, const std::string& path, int* countRead, CFile* file,
                       bool* stopped = nullptr);

// Writing. WriteGalleryHeader writes a fresh header at the current position: 1, or 0.
int WriteGalleryHeader(GalleryEntry* gallery, CFile* file);
// One record at the current position, which must be *runningOffset: 1 (the offset advanced by a
// record and the clip's slot offsets set), or 0.
int WriteGalleryRecord(GalleryEntry* clip, CFile* file, std::uint32_t* runningOffset);
// Rewrites the index in list order and the header's counts: 1; 0 when the index buffer cannot be
// had or the list does not hold the gallery's count of clips (the file unchanged);
// kGalleryIndexWriteFailed when a write failed (the file may be half-written).
constexpr int kGalleryIndexWriteFailed = -1;
int WriteGalleryIndex(GalleryEntry* gallery, CFile* file);
// A complete current-layout gallery in the empty target, records in list order, from the entries
// and the source's image slots (both carried whole): 1, or 0 after a read or write failure.
int CopyGalleryRecords(GalleryEntry* gallery, CFile* source, CFile* target);

// Image slot 1 of a clip at its accepted thumbnail size into a new movable block: 1, or 0 (no
// thumbnail, a read failure, no memory).
int ReadGalleryThumbnail(CFile* file, const GalleryEntry* clip, HGLOBAL* out);

// The clip's not-accessible value: the stat result when the file is missing, 1 when its size
// differs from the recorded one, else 0. Also refreshes the node's media size and file date.
std::int16_t RefreshNotAccessible(GalleryEntry* clip, const std::string& path);
