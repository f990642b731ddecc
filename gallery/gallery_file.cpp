/*
 * Reads and writes the gallery file: a header, fixed-size records one after another, then an index
 * that gives their order. One field list per structure drives both directions, through FieldReader
 * and FieldWriter. OpenGalleryFile builds the root and gallery nodes, ReadGalleryFile checks the
 * header and index or hands an older file to ReadOldGalleryFile, and both let ReadClips append the
 * clip nodes. Writing goes header, records, index, and the index write comes last because it also
 * patches the counts and offsets in the header. Clips carry their slot offsets in the file, which
 * tie the node list to one particular file.
 */
#include "gallery/gallery_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/clip_file_info.h"
#include "model/gallery_entry.h"
#include "model/media_types.h"
#include "platform/maker/media_headers.h"
#include "platform/win/bytes.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"

// May stay null, and loads then run without a dialog. LoadProgress takes ownership of the object
// returned and deletes it.
GalleryLoadProgress* (*MakeGalleryLoadProgress)(const std::string& caption) = nullptr;

namespace {

constexpr UINT kLoadingStringId = 61268;

// One list of fields per record serves both directions. The records are packed, so scalar
// fields go by value (h.f = io.value(h.f)); byte arrays by reference.
struct FieldReader {
  ByteReader& r;
  // The argument only selects the overload by its type; its old value is ignored.
  std::uint32_t value(std::uint32_t) { return r.u32(); }
  std::int16_t value(std::int16_t) { return r.i16(); }
  GalleryTimeCode value(GalleryTimeCode) {
    GalleryTimeCode t;
    t.hours = r.i16();
    t.minutes = r.i16();
    t.seconds = r.i16();
    t.frames = r.i16();
    return t;
  }
  template <class C, std::size_t N>
  void bytes(C (&v)[N]) { r.bytes(v, N); }
};
// Each value() hands its argument back, so the assignment in the shared field lists leaves the
// structure unchanged when writing.
struct FieldWriter {
  ByteWriter& w;
  std::uint32_t value(std::uint32_t v) {
    w.u32(v);
    return v;
  }
  std::int16_t value(std::int16_t v) {
    w.i16(v);
    return v;
  }
  GalleryTimeCode value(GalleryTimeCode t) {
    w.i16(t.hours);
    w.i16(t.minutes);
    w.i16(t.seconds);
    w.i16(t.frames);
    return t;
  }
  template <class C, std::size_t N>
  void bytes(C (&v)[N]) { w.bytes(v, N); }
};

#define GALLERY_VALUE(f) h.f = io.value(h.f)
// The order of these lines is the byte order in the file. Moving one makes existing files
// unreadable and breaks the fixed header offsets that WriteGalleryIndex patches.
template <class IO, class H>
void HeaderFields(IO& io, H& h) {
  io.bytes(h.signature);
  GALLERY_VALUE(fileLength);
  GALLERY_VALUE(headerLength);
  io.bytes(h.description);
  io.bytes(h.title);
  io.bytes(h.extraText);
  GALLERY_VALUE(clipCount);
  GALLERY_VALUE(thumbnailSizeClass);
  GALLERY_VALUE(indexOffset);
  io.bytes(h.reserved);
}
// Covers the record's header part only; the two image slots behind it are read and written
// separately.
template <class IO, class H>
void RecordFields(IO& io, H& h) {
  GALLERY_VALUE(recordLength);
  GALLERY_VALUE(headerLength);
  GALLERY_VALUE(mediaFileSize);
  io.bytes(h.fileInfo);
  io.bytes(h.mediaHeader);
  io.bytes(h.description);
  io.bytes(h.title);
  io.bytes(h.extraText);
  io.bytes(h.checkInDate);
  GALLERY_VALUE(mediaType);
  GALLERY_VALUE(aviFieldCode);
  GALLERY_VALUE(firstTime);
  GALLERY_VALUE(secondTime);
  GALLERY_VALUE(playLength);
  GALLERY_VALUE(thumbnailWidth);
  GALLERY_VALUE(thumbnailHeight);
  GALLERY_VALUE(thumbnailSize);
}
template <class IO, class H>
void IndexFields(IO& io, H& h) {
  GALLERY_VALUE(recordOffset);
  GALLERY_VALUE(slot1Offset);
  GALLERY_VALUE(slot2Offset);
  GALLERY_VALUE(reserved);
}
// The older header has no signature, size class or index offset, so its reader must compute the
// places of the records itself.
template <class IO, class H>
void OldHeaderFields(IO& io, H& h) {
  GALLERY_VALUE(fileLength);
  GALLERY_VALUE(headerLength);
  io.bytes(h.description);
  io.bytes(h.title);
  io.bytes(h.extraText);
  GALLERY_VALUE(clipCount);
}
#undef GALLERY_VALUE

// The field list assigns to the structure it walks, so it works on a copy of the const input. The
// size of out is not passed, so the caller must provide room for the whole encoded structure.
template <class H, class F>
void Encode(const H& h, std::uint8_t* out, F fields) {
  ByteWriter w;
  FieldWriter io{w};
  H copy = h;
  fields(io, copy);
  std::memcpy(out, w.data().data(), w.size());
}
template <class H, class F>
bool Decode(const std::uint8_t* data, std::size_t size, H* h, F fields) {
  // Short input is refused before *h is touched. The structures are packed, so sizeof is also the
  // stored size.
  if (size < sizeof(H)) return false;
  ByteReader r(data, sizeof(H));
  FieldReader io{r};
  fields(io, *h);
  return r.ok();
}

bool SeekTo(CFile* file, std::uint64_t offset) {
  return file->Seek(static_cast<long long>(offset), CFile::begin) == static_cast<long long>(offset);
}
// A short read counts as a failure, so callers never work on a half-filled buffer.
bool ReadExact(CFile* file, void* buffer, std::size_t n) {
  return file->Read(buffer, static_cast<UINT>(n)) == n && !file->failed();
}
bool WriteAt(CFile* file, std::uint64_t offset, const void* data, std::size_t n) {
  return SeekTo(file, offset) && file->Write(data, static_cast<UINT>(n));
}

// A field filled to its last byte has no terminating zero; strnlen stops at the field's end.
std::string FieldText(const char* field, std::size_t n) { return std::string(field, strnlen(field, n)); }
// The field is cleared first, so a block that cannot be locked gives an empty text and a short one
// leaves no old bytes behind. A text of N or more characters fills the field without a terminator:
// 12 characters in a field of 8 store the first 8, which FieldText reads back correctly.
template <std::size_t N>
void PutText(char (&field)[N], HGLOBAL block) {
  std::memset(field, 0, N);
  GlobalLockGuard lock(block);
  if (lock) std::memcpy(field, lock.get(), strnlen(lock.as<const char>(), N));
}

GalleryTimeCode ToFile(const TimeCode& t) { return {t.hours, t.minutes, t.seconds, t.frames}; }
TimeCode FromFile(GalleryTimeCode t) {
  TimeCode c;
  c.hours = t.hours;
  c.minutes = t.minutes;
  c.seconds = t.seconds;
  c.frames = t.frames;
  return c;
}

// The size of the media header a type keeps, 0 for none.
std::size_t MediaHeaderBytesOfType(std::int16_t type) {
  // These sizes must agree with the branches in TakeMediaHeader and PutMediaHeader, which choose
  // the structure by the same tests.
  if (IsImageMediaType(type)) return kImageFileHeaderBytes;
  if (IsWaveMediaType(type)) return kWaveFileHeaderBytes;
  if (IsVideoMediaType(type)) return kVideoFileHeaderBytes;
  if (IsImageSequenceMediaType(type)) return kImageSequenceHeaderBytes;
  return 0;
}
// The type standing for an older record's extension, for its media header only.
std::int16_t HeaderTypeOfExtension(const std::string& extension) {
  // The numbers only pick a header layout; the clip's own mediaType still comes from the record.
  // No extension leads to an image sequence here.
  if (IsImageFile(extension)) return 201;
  if (IsAudioFile(extension)) return 301;
  if (IsVideoFile(extension)) return 101;
  return 0;
}

// Decodes the stored media header into a new block of the node, with the picture's size.
bool TakeMediaHeader(GalleryEntry* clip, std::int16_t headerType, const std::uint8_t* area) {
  const std::size_t bytes = MediaHeaderBytesOfType(headerType);
  // A type without a media header is a success, with the node's header fields left alone. False is
  // returned only when memory runs out.
  if (bytes == 0) return true;
  void* block = std::calloc(1, bytes);
  if (block == nullptr) return false;
  ByteReader r(area, bytes);
  BITMAPINFOHEADER bi{};
  bool hasPicture = true;
  if (IsImageMediaType(headerType)) {
    ReadMediaHeader(r, static_cast<BITMAPINFOHEADER*>(block));
    bi = *static_cast<BITMAPINFOHEADER*>(block);
  } else if (IsWaveMediaType(headerType)) {
    ReadMediaHeader(r, static_cast<WaveFileHeader*>(block));
    // Sound has no picture, so width, height and bit count keep the values the node already had.
    hasPicture = false;
  } else if (IsVideoMediaType(headerType)) {
    ReadMediaHeader(r, static_cast<VideoFileHeader*>(block));
    bi = static_cast<VideoFileHeader*>(block)->videoFormat;
  } else {
    ReadMediaHeader(r, static_cast<ImageSequenceHeader*>(block));
    // A sequence header is not a bitmap header, so the picture's size is taken from one derived
    // from it.
    bi = SequenceBitmapInfo(*static_cast<ImageSequenceHeader*>(block));
  }
  if (hasPicture) {
    clip->mediaWidth = static_cast<std::int16_t>(bi.biWidth);
    clip->mediaHeight = static_cast<std::int16_t>(bi.biHeight);
    clip->bitCount = static_cast<std::int16_t>(bi.biBitCount);
  }
  // The node now holds the block, which came from calloc.
  clip->mediaHeader = block;
  clip->mediaHeaderSize = static_cast<std::uint32_t>(bytes);
  return true;
}

void PutMediaHeader(const GalleryEntry* clip, std::uint8_t* area) {
  const std::size_t bytes = MediaHeaderBytesOfType(clip->mediaType);
  // The cast below needs a block at least as large as its structure. Otherwise the area keeps what
  // the caller put there.
  if (bytes == 0 || clip->mediaHeader == nullptr || clip->mediaHeaderSize < bytes) return;
  ByteWriter w;
  if (IsImageMediaType(clip->mediaType)) {
    WriteMediaHeader(w, *static_cast<const BITMAPINFOHEADER*>(clip->mediaHeader));
  } else if (IsWaveMediaType(clip->mediaType)) {
    WriteMediaHeader(w, *static_cast<const WaveFileHeader*>(clip->mediaHeader));
  } else if (IsVideoMediaType(clip->mediaType)) {
    WriteMediaHeader(w, *static_cast<const VideoFileHeader*>(clip->mediaHeader));
  } else {
    WriteMediaHeader(w, *static_cast<const ImageSequenceHeader*>(clip->mediaHeader));
  }
  std::memcpy(area, w.data().data(), std::min(w.size(), bytes));
}

// The start of image slot 2 that can hold a long-path block.
constexpr std::size_t kLongPathBlockBytes = 4 + 2 + kGalleryLongPathMax + 1;

// Fills a new clip node from its stored record. 0 on success, else the error code to show.
int FillClip(GalleryEntry* clip, const GalleryRecordHeader& rec, std::int16_t headerType,
             const std::uint8_t* slot2Start, std::size_t slot2Bytes) {
  // Held by the unique_ptr until the path is settled, then handed over to the clip.
  auto info = std::make_unique<ClipFileInfo>(ClipFileInfoFromImage(rec.fileInfo));
  std::string longPath;
  // The path block in slot 2 wins over the path in the stored image; it is written when the image
  // does not give back the full path.
  if (DecodeGalleryLongPath(slot2Start, slot2Bytes, &longPath)) info->path = longPath;
  clip->fileInfo = info.release();
  clip->recordHeaderLength = rec.headerLength;
  // Must be set before RefreshNotAccessible, which compares the file's size with it.
  clip->recordedFileSize = rec.mediaFileSize;
  clip->notAccessible = RefreshNotAccessible(clip, clip->fileInfo->path);
  clip->mediaType = rec.mediaType;
  clip->aviFieldCode = rec.aviFieldCode;
  // On an error the half-filled clip is left to ReadClips, which frees it.
  if (!TakeMediaHeader(clip, headerType, rec.mediaHeader)) return kGalleryErrorAdd;
  const std::string description = FieldText(rec.description, sizeof rec.description);
  const std::string title = FieldText(rec.title, sizeof rec.title);
  const std::string extra = FieldText(rec.extraText, sizeof rec.extraText);
  if (!StoreEntryTexts(clip, description.c_str(), title.c_str(), extra.c_str())) return kGalleryErrorOpen;
  std::memcpy(clip->checkInDate, rec.checkInDate, sizeof clip->checkInDate);
  // Forces an end on the date text, as the stored bytes may have none.
  clip->checkInDate[sizeof clip->checkInDate - 1] = 0;
  clip->firstTime = FromFile(rec.firstTime);
  clip->secondTime = FromFile(rec.secondTime);
  clip->playLength = FromFile(rec.playLength);
  // Bad thumbnail fields do not reject the record: the clip loads and its thumbnail fields stay as
  // the new node had them.
  if (GalleryThumbnailFieldsValid(rec.thumbnailWidth, rec.thumbnailHeight, rec.thumbnailSize)) {
    clip->thumbnailWidth = rec.thumbnailWidth;
    clip->thumbnailHeight = rec.thumbnailHeight;
    clip->thumbnailSize = rec.thumbnailSize;
  }
  return 0;
}

// Reads the record header and the start of slot 2 of the record at offset.
bool ReadRecordAt(CFile* file, std::uint64_t offset, GalleryRecordHeader* rec, std::uint8_t* slot2Start) {
  std::uint8_t raw[kGalleryRecordHeaderBytes];
  if (!SeekTo(file, offset) || !ReadExact(file, raw, sizeof raw)) return false;
  if (!DecodeGalleryRecordHeader(raw, sizeof raw, rec)) return false;
  // Only the start of slot 2 is needed to find a long path; the pictures themselves are not read
  // while the list loads.
  return SeekTo(file, offset + kGallerySlot2Offset) && ReadExact(file, slot2Start, kLongPathBlockBytes);
}

class LoadProgress {
 public:
  LoadProgress(int count, const std::string& path) {
    // A gallery of one clip loads without a dialog.
    if (count > 1 && MakeGalleryLoadProgress != nullptr) {
      dialog_.reset(MakeGalleryLoadProgress(LoadStringText(kLoadingStringId) + " " + path));
    }
  }
  // false when the user asked to stop.
  bool Step(const std::string& clipPath, int read, int count) {
    if (!dialog_) return true;
    dialog_->SetMessage(clipPath);
    // The product is taken in 64 bits and rounds down: 3 of 8 shows 37. A return of 2 from the
    // dialog means stop.
    return dialog_->SetProgress(static_cast<int>(static_cast<long long>(read) * 100 / count)) != 2;
  }

 private:
  std::unique_ptr<GalleryLoadProgress> dialog_;
};

// Makes the next clip node after `last`; nullptr when memory runs out.
GalleryEntry* NewClipAfter(GalleryEntry* last) {
  GalleryEntry* clip = nullptr;
  // The node is linked behind the last one when it is made, so an abandoned load leaves a chain
  // that the caller can free with the tree.
  if (!NewGalleryEntry(last, nullptr, &clip)) return nullptr;
  clip->kind = kGalleryClip;
  clip->marker = 'C';
  return clip;
}

// Reads the records of a list; each step gives the record's offset and its header's type rule.
// An older file's records keep their media header by the extension of their file, not by type.
template <class Next>
int ReadClips(GalleryEntry* gallery, const std::string& path, int count, int* countRead, CFile* file,
              bool* stopped, bool headerByExtension, Next next) {
  LoadProgress progress(count, path);
  // Starting from the gallery node makes the first clip its next, and the list takes the order in
  // which the offsets are supplied.
  GalleryEntry* last = gallery;
  std::vector<std::uint8_t> slot2(kLongPathBlockBytes);
  for (int k = 0; k < count; ++k) {
    std::uint64_t offset = 0;
    std::uint32_t slot1 = 0, slot2Offset = 0;
    next(k, &offset, &slot1, &slot2Offset);
    GalleryRecordHeader rec;
    // Both lengths must match the current layout exactly, which also catches an offset that does
    // not point at a record.
    if (!ReadRecordAt(file, offset, &rec, slot2.data()) || rec.recordLength != kGalleryRecordBytes ||
        rec.headerLength != kGalleryRecordHeaderBytes) {
      ShowGalleryError(kGalleryErrorOpen);
      return 0;
    }
    GalleryEntry* clip = NewClipAfter(last);
    if (clip == nullptr) {
      ShowGalleryError(kGalleryErrorOutOfMemory);
      return 0;
    }
    // A .wav in an older file is decoded with the layout of type 301, whatever type its record
    // states.
    const std::int16_t headerType =
        headerByExtension ? HeaderTypeOfExtension(PathExtension(ClipFileInfoFromImage(rec.fileInfo).path))
                          : rec.mediaType;
    const int error = FillClip(clip, rec, headerType, slot2.data(), slot2.size());
    if (error != 0) {
      // Only the failed clip is freed here. Those before it stay on the list, and OpenGalleryFile
      // frees them with the tree.
      FreeGalleryEntry(clip);
      ShowGalleryError(error);
      return 0;
    }
    clip->slot1Offset = slot1;
    clip->slot2Offset = slot2Offset;
    last = clip;
    // Counted once the clip is complete, so the number is right after a stop as well.
    ++*countRead;
    // The clip just read is kept and the result is still 1, so *stopped is what tells a partial
    // list from a full one. It is set even when the stop comes at the last clip.
    if (!progress.Step(clip->fileInfo->path, *countRead, count)) {
      if (stopped != nullptr) *stopped = true;
      break;
    }
  }
  return 1;
}

}  // namespace

// Writes the full header to out, so the buffer needs kGalleryHeaderBytes.
void EncodeGalleryHeader(const GalleryFileHeader& h, std::uint8_t* out) {
  Encode(h, out, [](auto& io, auto& v) { HeaderFields(io, v); });
}
bool DecodeGalleryHeader(const std::uint8_t* data, std::size_t size, GalleryFileHeader* h) {
  return Decode(data, size, h, [](auto& io, auto& v) { HeaderFields(io, v); });
}
void EncodeGalleryRecordHeader(const GalleryRecordHeader& h, std::uint8_t* out) {
  Encode(h, out, [](auto& io, auto& v) { RecordFields(io, v); });
}
bool DecodeGalleryRecordHeader(const std::uint8_t* data, std::size_t size, GalleryRecordHeader* h) {
  return Decode(data, size, h, [](auto& io, auto& v) { RecordFields(io, v); });
}
void EncodeGalleryIndexEntry(const GalleryIndexEntry& e, std::uint8_t* out) {
  Encode(e, out, [](auto& io, auto& v) { IndexFields(io, v); });
}
bool DecodeGalleryIndexEntry(const std::uint8_t* data, std::size_t size, GalleryIndexEntry* e) {
  return Decode(data, size, e, [](auto& io, auto& v) { IndexFields(io, v); });
}
bool DecodeOldGalleryHeader(const std::uint8_t* data, std::size_t size, OldGalleryFileHeader* h) {
  return Decode(data, size, h, [](auto& io, auto& v) { OldHeaderFields(io, v); });
}

// Block layout: the tag LPTH, the length in two bytes with the low one first, the text and a zero,
// 7 bytes more than the path. A length of 300 is stored as 0x2C 0x01, with the zero at slot[306].
// A refused path leaves the slot untouched. The two length bytes require kGalleryLongPathMax to
// stay below 65536.
bool EncodeGalleryLongPath(const std::string& path, std::uint8_t* slot, std::size_t slotBytes) {
  if (path.empty() || path.size() > kGalleryLongPathMax || path.size() + 7 > slotBytes) return false;
  // The decoder rejects a text with a zero inside, so such a path is not written.
  if (path.find('\0') != std::string::npos) return false;
  std::memcpy(slot, "LPTH", 4);
  slot[4] = static_cast<std::uint8_t>(path.size());
  slot[5] = static_cast<std::uint8_t>(path.size() >> 8);
  std::memcpy(slot + 6, path.data(), path.size());
  slot[6 + path.size()] = 0;
  return true;
}

bool DecodeGalleryLongPath(const std::uint8_t* slot, std::size_t slotBytes, std::string* path) {
  // Slot 2 may hold ordinary picture data; without the tag the result is false and *path keeps its
  // value.
  if (slotBytes < 7 || std::memcmp(slot, "LPTH", 4) != 0) return false;
  const std::size_t length = static_cast<std::size_t>(slot[4] | (slot[5] << 8));
  // The bound on slotBytes is tested before slot[6 + length] is read, so a damaged length cannot
  // lead outside the buffer.
  if (length < 1 || length > kGalleryLongPathMax || 6 + length >= slotBytes || slot[6 + length] != 0) return false;
  const char* text = reinterpret_cast<const char*>(slot + 6);
  if (strnlen(text, length) != length) return false;
  path->assign(text, length);
  return true;
}

bool GalleryThumbnailFieldsValid(std::int16_t width, std::int16_t height, std::uint32_t size) {
  // Size 0 means no thumbnail, and width and height are then not looked at.
  if (size == 0) return true;
  // The upper limit keeps the picture within slot 1, as slot 2 begins directly behind it.
  return size >= 40 && size <= kGallerySlotBytes && width >= 1 && height >= 1;
}

void ShowGalleryError(int code) {
  // Indexed by error code, beginning with kGalleryErrorOutOfMemory. The last id breaks the
  // sequence, so it cannot be computed from the code; a new error code needs an entry at its own
  // position.
  static constexpr UINT kStrings[] = {61272, 61273, 61274, 61275, 61276, 61277, 61271};
  // Keeps the index inside the table; a code outside the range shows no message.
  if (code < kGalleryErrorOutOfMemory || code > kGalleryErrorSave) return;
  AfxMessageBox(LoadStringText(kStrings[code - kGalleryErrorOutOfMemory]), MB_OK);
}

std::int16_t RefreshNotAccessible(GalleryEntry* clip, const std::string& path) {
  const int missing = GetFileDateInfo(clip, path);
  // A nonzero result of the file lookup is passed on as the clip's state.
  if (missing != 0) return static_cast<std::int16_t>(missing);
  // A file that exists but has changed size also counts as not accessible: 5000 recorded against
  // 5200 now gives 1.
  return clip->mediaFileSize != clip->recordedFileSize ? 1 : 0;
}

int OpenGalleryFile(const std::string& path, GalleryEntry** root, CFile* file, bool* stopped) {
  // The tree is built in a local pointer and *root is set only on success, so the caller's pointer
  // keeps its value after a failure.
  GalleryEntry* r = nullptr;
  GalleryEntry* gallery = nullptr;
  if (!NewGalleryEntry(nullptr, nullptr, &r)) {
    ShowGalleryError(kGalleryErrorOpen);
    return 0;
  }
  r->kind = kGalleryRoot;
  r->marker = 'C';
  if (!NewGalleryEntry(nullptr, r, &gallery)) {
    FreeGalleryTree(&r);
    ShowGalleryError(kGalleryErrorOpen);
    return 0;
  }
  gallery->kind = kGalleryNode;
  gallery->marker = 'C';
  gallery->galleryPath = path;
  FillClipFileInfo(&gallery->fileInfo, path);
  int count = 0;
  // The result 2 for an older file passes through to the caller.
  const int result = ReadGalleryFile(gallery, path, &count, file, stopped);
  // Replaces the count from the header with the number of clips really read. After a stopped load
  // the two differ, and WriteGalleryIndex insists that the count equals the length of the list.
  gallery->clipCount = static_cast<std::int16_t>(count);
  if (result == 0) {
    FreeGalleryTree(&r);
    return 0;
  }
  *root = r;
  return result;
}

int ReadGalleryFile(GalleryEntry* gallery, const std::string& path, int* countRead, CFile* file, bool* stopped) {
  *countRead = 0;
  if (stopped != nullptr) *stopped = false;
  // Zeroed so that the first bytes can be tested even after a short read.
  std::uint8_t raw[kGalleryHeaderBytes] = {};
  if (!SeekTo(file, 0) || !ReadExact(file, raw, sizeof raw)) {
    // A file shorter than a current header may still be an older one.
    if (file->failed() || file->GetLength() < 2 || raw[0] == 'N') {
      ShowGalleryError(kGalleryErrorOpen);
      return 0;
    }
  }
  if (raw[0] != 'N' || raw[1] != 'G') {
    // Success of the older reader is reported as 2, so that the caller can tell that the file has
    // the older layout.
    return ReadOldGalleryFile(gallery, path, countRead, file, stopped) == 1 ? 2 : 0;
  }
  GalleryFileHeader h;
  DecodeGalleryHeader(raw, sizeof raw, &h);
  const long long length = file->GetLength();
  const std::uint64_t count = h.clipCount < 0 ? 0 : static_cast<std::uint64_t>(h.clipCount);
  // The index is looked for right behind the records, at a place computed from the clip count and
  // not from the header's indexOffset. The arithmetic is 64-bit, so a large count cannot wrap it.
  const std::uint64_t indexAt = kGalleryHeaderBytes + kGalleryRecordBytes * count;
  // A file may be longer than its records and index need, but not shorter. A negative count was
  // taken as 0 for the arithmetic above and is refused here.
  if (h.headerLength != kGalleryHeaderBytes || h.clipCount < 0 || h.clipCount > kGalleryMaxClips || length < 0 ||
      static_cast<std::uint64_t>(length) < indexAt + kGalleryIndexEntryBytes * count) {
    ShowGalleryError(kGalleryErrorOpen);
    return 0;
  }
  const std::string description = FieldText(h.description, sizeof h.description);
  const std::string title = FieldText(h.title, sizeof h.title);
  const std::string extra = FieldText(h.extraText, sizeof h.extraText);
  if (!StoreEntryTexts(gallery, description.c_str(), title.c_str(), extra.c_str())) {
    ShowGalleryError(kGalleryErrorOpen);
    return 0;
  }
  gallery->clipCount = h.clipCount;
  gallery->thumbnailSizeClass = h.thumbnailSizeClass;
  gallery->indexOffset = h.indexOffset;
  // An empty gallery has no index to read.
  if (count == 0) return 1;

  const std::size_t indexBytes = static_cast<std::size_t>(kGalleryIndexEntryBytes * count);
  const HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(indexBytes));
  std::vector<GalleryIndexEntry> index(static_cast<std::size_t>(count));
  bool ok = block != 0;
  if (ok) {
    GlobalLockGuard lock(block);
    ok = lock && SeekTo(file, indexAt) && ReadExact(file, lock.get(), indexBytes);
    // Every entry names one of the first count slots, each once, with its slots where they are.
    std::vector<bool> used(static_cast<std::size_t>(count), false);
    for (std::size_t k = 0; ok && k < index.size(); ++k) {
      GalleryIndexEntry& e = index[k];
      DecodeGalleryIndexEntry(lock.as<std::uint8_t>() + k * kGalleryIndexEntryBytes, kGalleryIndexEntryBytes, &e);
      // For kGalleryHeaderBytes + 2 * kGalleryRecordBytes the slot is 2 with no remainder. An
      // offset inside the header wraps to a huge number, which the first test below rejects.
      const std::uint32_t rel = e.recordOffset - kGalleryHeaderBytes;
      const std::uint32_t slot = rel / kGalleryRecordBytes;
      // The order of the tests matters: slot < count protects the access to used[slot]. The slots
      // may come in any order, because the index and not the place in the file decides the order
      // of the list.
      ok = e.recordOffset >= kGalleryHeaderBytes && rel % kGalleryRecordBytes == 0 && slot < count && !used[slot] &&
           e.slot1Offset == e.recordOffset + kGallerySlot1Offset &&
           e.slot2Offset == e.recordOffset + kGallerySlot2Offset;
      if (ok) used[slot] = true;
    }
  }
  // Freed before the result is looked at, so success and failure both release it.
  if (block != 0) GlobalFree(block);
  if (!ok) {
    ShowGalleryError(kGalleryErrorOpen);
    return 0;
  }
  gallery->indexOffset = static_cast<std::uint32_t>(h.indexOffset);
  // The clips are read in index order, and their media headers are decoded by the type in each
  // record.
  return ReadClips(gallery, path, static_cast<int>(count), countRead, file, stopped, false,
                   [&](int k, std::uint64_t* offset, std::uint32_t* slot1, std::uint32_t* slot2) {
                     const GalleryIndexEntry& e = index[static_cast<std::size_t>(k)];
                     *offset = e.recordOffset;
                     *slot1 = e.slot1Offset;
                     *slot2 = e.slot2Offset;
                   });
}

int ReadOldGalleryFile(GalleryEntry* gallery, const std::string& path, int* countRead, CFile* file, bool* stopped) {
  *countRead = 0;
  if (stopped != nullptr) *stopped = false;
  const long long length = file->GetLength();
  std::uint8_t raw[kOldGalleryHeaderBytes];
  OldGalleryFileHeader h;
  // The header has been read in full before the subtraction, so the length cannot be below the
  // header's size and the unsigned result cannot wrap. The number of whole records must equal the
  // clip count; a trailing partial record is dropped by the division, so 2 and a half records pass
  // with a count of 2.
  bool ok = length >= 0 && SeekTo(file, 0) && ReadExact(file, raw, sizeof raw) &&
            DecodeOldGalleryHeader(raw, sizeof raw, &h) && h.headerLength == kOldGalleryHeaderBytes &&
            h.clipCount >= 0 &&
            (static_cast<std::uint64_t>(length) - kOldGalleryHeaderBytes) / kGalleryRecordBytes ==
                static_cast<std::uint64_t>(h.clipCount);
  if (ok) {
    const std::string description = FieldText(h.description, sizeof h.description);
    const std::string title = FieldText(h.title, sizeof h.title);
    const std::string extra = FieldText(h.extraText, sizeof h.extraText);
    ok = StoreEntryTexts(gallery, description.c_str(), title.c_str(), extra.c_str()) != 0;
  }
  if (!ok) {
    ShowGalleryError(kGalleryErrorOpen);
    return 0;
  }
  gallery->clipCount = h.clipCount;
  // The older layout has no index. The offsets passed on below follow from the position alone:
  // record k starts k records behind the header.
  gallery->indexOffset = 0;
  return ReadClips(gallery, path, h.clipCount, countRead, file, stopped, true,
                               [](int k, std::uint64_t* offset, std::uint32_t* slot1, std::uint32_t* slot2) {
                                 *offset = kOldGalleryHeaderBytes + std::uint64_t{kGalleryRecordBytes} * k;
                                 *slot1 = static_cast<std::uint32_t>(*offset + kGallerySlot1Offset);
                                 *slot2 = static_cast<std::uint32_t>(*offset + kGallerySlot2Offset);
                               });
}

// Writes at the current file position, so the caller must be at the start. Only the texts come
// from the gallery; the count, size class, file length and index offset are filled in by
// WriteGalleryIndex.
int WriteGalleryHeader(GalleryEntry* gallery, CFile* file) {
  GalleryFileHeader h;
  PutText(h.description, gallery->description);
  PutText(h.title, gallery->title);
  PutText(h.extraText, gallery->extraText);
  std::uint8_t raw[kGalleryHeaderBytes];
  EncodeGalleryHeader(h, raw);
  return file->Write(raw, sizeof raw) ? 1 : 0;
}

int WriteGalleryRecord(GalleryEntry* clip, CFile* file, std::uint32_t* runningOffset) {
  // A record is appended exactly at the running offset, because the slot offsets stored in the
  // clip are derived from that number.
  if (file->GetPosition() != static_cast<long long>(*runningOffset)) return 0;
  // Offsets in the file are 32-bit. The sum is taken in 64 bits, since a 32-bit one would wrap and
  // pass the test.
  if (std::uint64_t{*runningOffset} + kGalleryRecordBytes > 0xFFFFFFFFu) return 0;
  // GHND zeroes the block, so slot bytes without a picture go into the file as zeros.
  const HGLOBAL block = GlobalAlloc(GHND, kGalleryRecordBytes);
  if (block == 0) return 0;
  int result = 0;
  {
    GlobalLockGuard lock(block);
    auto* bytes = lock.as<std::uint8_t>();
    if (bytes != nullptr) {
      GalleryRecordHeader rec;
      rec.mediaFileSize = clip->recordedFileSize;
      // The stored image is written back unchanged; a path it does not reproduce goes into slot 2
      // further down.
      if (clip->fileInfo != nullptr) std::memcpy(rec.fileInfo, clip->fileInfo->image.data(), sizeof rec.fileInfo);
      PutMediaHeader(clip, rec.mediaHeader);
      PutText(rec.description, clip->description);
      PutText(rec.title, clip->title);
      PutText(rec.extraText, clip->extraText);
      std::memcpy(rec.checkInDate, clip->checkInDate, sizeof rec.checkInDate);
      rec.mediaType = clip->mediaType;
      rec.aviFieldCode = clip->aviFieldCode;
      rec.firstTime = ToFile(clip->firstTime);
      rec.secondTime = ToFile(clip->secondTime);
      rec.playLength = ToFile(clip->playLength);
      rec.thumbnailWidth = clip->thumbnailWidth;
      rec.thumbnailHeight = clip->thumbnailHeight;
      rec.thumbnailSize = clip->thumbnailSize;
      EncodeGalleryRecordHeader(rec, bytes);
      const auto copyPicture = [&](HGLOBAL picture, std::uint32_t at, std::size_t limit) {
        GlobalLockGuard p(picture);
        // Bounded by the wanted size, the block's real size and the slot, so neither the source
        // nor the record is overrun.
        if (p) std::memcpy(bytes + at, p.get(), std::min({limit, std::size_t{GlobalSize(picture)}, std::size_t{kGallerySlotBytes}}));
      };
      if (clip->picture1 != 0) copyPicture(clip->picture1, kGallerySlot1Offset, clip->thumbnailSize);
      // The second slot is carried whole: it also holds the long-path block.
      if (clip->picture2 != 0) copyPicture(clip->picture2, kGallerySlot2Offset, kGallerySlotBytes);
      // Must come after the picture copy, which would otherwise overwrite the path block at the
      // start of slot 2.
      if (clip->fileInfo != nullptr && PathFromClipFileImage(clip->fileInfo->image) != clip->fileInfo->path) {
        EncodeGalleryLongPath(clip->fileInfo->path, bytes + kGallerySlot2Offset, kGallerySlotBytes);
      }
      if (file->Write(bytes, kGalleryRecordBytes)) {
        // The clip's offsets and the running offset move only after a successful write; a failed
        // one leaves both as they were.
        clip->slot1Offset = *runningOffset + kGallerySlot1Offset;
        clip->slot2Offset = clip->slot1Offset + kGallerySlotBytes;
        *runningOffset += kGalleryRecordBytes;
        result = 1;
      }
    }
  }
  // Placed behind the inner scope, so the block is unlocked before it is freed.
  GlobalFree(block);
  return result;
}

// A return of 0 means the file was not touched, while kGalleryIndexWriteFailed means that it may
// already have changed. Callers need the difference to decide whether the file still agrees with
// the list.
int WriteGalleryIndex(GalleryEntry* gallery, CFile* file) {
  const int count = gallery->clipCount;
  if (count < 0 || count > kGalleryMaxClips) return 0;
  int listed = 0;
  for (const GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) ++listed;
  // Checked before the file is cut, as a wrong count would put the index over records or behind a
  // gap.
  if (listed != count) return 0;
  const std::uint32_t indexOffset = kGalleryHeaderBytes + kGalleryRecordBytes * static_cast<std::uint32_t>(count);
  const std::size_t indexBytes = kGalleryIndexEntryBytes * static_cast<std::size_t>(count);
  if (count > 0) {
    const HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(indexBytes));
    if (block == 0) return 0;
    bool ok = false;
    {
      GlobalLockGuard lock(block);
      if (lock) {
        std::size_t k = 0;
        for (const GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next, ++k) {
          GalleryIndexEntry e;
          // Entries follow the order of the list, so moving a clip in the list changes the index
          // and leaves its record in place.
          e.recordOffset = clip->slot1Offset - kGallerySlot1Offset;
          e.slot1Offset = clip->slot1Offset;
          e.slot2Offset = clip->slot2Offset;
          EncodeGalleryIndexEntry(e, lock.as<std::uint8_t>() + k * kGalleryIndexEntryBytes);
        }
        // Cutting the file here removes the old index and whatever lies beyond the first count
        // records, so the records of the listed clips must already fill exactly those places.
        ok = file->SetLength(indexOffset) && file->SeekToEnd() == indexOffset &&
             file->Write(lock.get(), static_cast<UINT>(indexBytes));
      }
    }
    GlobalFree(block);
    if (!ok) return kGalleryIndexWriteFailed;
  } else if (!file->SetLength(kGalleryHeaderBytes)) {
    return kGalleryIndexWriteFailed;
  }
  std::uint8_t u32[4];
  const auto put32 = [&](std::uint32_t v) {
    // Low byte first: 0x00012345 becomes 45 23 01 00. The results share one buffer, so each must
    // be written before the next call, which the && chain below ensures.
    for (int i = 0; i < 4; ++i) u32[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return u32;
  };
  const std::uint8_t countBytes[2] = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
  const auto sizeClass = static_cast<std::uint16_t>(gallery->thumbnailSizeClass);
  const std::uint8_t classBytes[2] = {static_cast<std::uint8_t>(sizeClass), static_cast<std::uint8_t>(sizeClass >> 8)};
  // The header is patched after the index is in the file, so it does not announce an index that
  // could not be written.
  const bool ok = WriteAt(file, kGalleryHeaderIndexOffset, put32(indexOffset), 4) &&
                  WriteAt(file, kGalleryHeaderFileLength, put32(indexOffset + static_cast<std::uint32_t>(indexBytes)), 4) &&
                  WriteAt(file, kGalleryHeaderClipCount, countBytes, 2) &&
                  WriteAt(file, kGalleryHeaderSizeClass, classBytes, 2);
  if (!ok) return kGalleryIndexWriteFailed;
  // The node follows only when every write has succeeded.
  gallery->indexOffset = indexOffset;
  return 1;
}

int CopyGalleryRecords(GalleryEntry* gallery, CFile* source, CFile* target) {
  // Leaves the target positioned right behind its header, where running starts and where
  // WriteGalleryRecord expects to be.
  if (!SeekTo(target, 0) || !WriteGalleryHeader(gallery, target)) return 0;
  // The entries keep their source slots until the whole copy stands.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> oldSlots;
  for (const GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) {
    oldSlots.emplace_back(clip->slot1Offset, clip->slot2Offset);
  }
  std::uint32_t running = kGalleryHeaderBytes;
  bool ok = true;
  for (GalleryEntry* clip = gallery->next; ok && clip != nullptr; clip = clip->next) {
    // Both slots are copied whole from the source, so a long-path block in slot 2 travels with its
    // picture.
    HGLOBAL slots[2] = {GlobalAlloc(GHND, kGallerySlotBytes), GlobalAlloc(GHND, kGallerySlotBytes)};
    const std::uint32_t offsets[2] = {clip->slot1Offset, clip->slot2Offset};
    for (int i = 0; ok && i < 2; ++i) {
      GlobalLockGuard lock(slots[i]);
      ok = lock && SeekTo(source, offsets[i]) && ReadExact(source, lock.get(), kGallerySlotBytes);
    }
    if (ok) {
      // The fresh blocks are lent to the clip for one record write. Its own pictures are put back
      // whether that write succeeds or not.
      const HGLOBAL kept1 = clip->picture1;
      const HGLOBAL kept2 = clip->picture2;
      clip->picture1 = slots[0];
      clip->picture2 = slots[1];
      ok = WriteGalleryRecord(clip, target, &running) == 1;
      clip->picture1 = kept1;
      clip->picture2 = kept2;
    }
    // Covers the case where just one of the two allocations succeeded.
    for (HGLOBAL h : slots) {
      if (h != 0) GlobalFree(h);
    }
  }
  // Without its index the copy is useless, so a failure here undoes the slot offsets as well.
  if (ok) ok = WriteGalleryIndex(gallery, target) == 1;
  if (!ok) {
    // WriteGalleryRecord has already pointed the copied clips at the target, so after a failure
    // they are turned back to the source. After a success the offsets are valid for the target and
    // no longer for the source.
    std::size_t k = 0;
    for (GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next, ++k) {
      clip->slot1Offset = oldSlots[k].first;
      clip->slot2Offset = oldSlots[k].second;
    }
  }
  return ok ? 1 : 0;
}

// On success the caller owns the block in *out and must free it. A clip without a thumbnail and a
// failed read both return 0 with *out cleared.
int ReadGalleryThumbnail(CFile* file, const GalleryEntry* clip, HGLOBAL* out) {
  *out = 0;
  if (clip->thumbnailSize == 0 ||
      !GalleryThumbnailFieldsValid(clip->thumbnailWidth, clip->thumbnailHeight, clip->thumbnailSize)) {
    return 0;
  }
  const HGLOBAL block = GlobalAlloc(GHND, clip->thumbnailSize);
  if (block == 0) return 0;
  bool ok = false;
  {
    GlobalLockGuard lock(block);
    // slot1Offset must belong to the file passed in, so after CopyGalleryRecords that is the
    // target. Only the thumbnail's own bytes are read, not the whole slot.
    ok = lock && SeekTo(file, clip->slot1Offset) && ReadExact(file, lock.get(), clip->thumbnailSize);
  }
  if (!ok) {
    GlobalFree(block);
    return 0;
  }
  *out = block;
  return 1;
}
