/*
 * Turns media files into clip nodes at the end of the gallery's list and writes their records to
 * the gallery file. AddFileToGallery probes a file first, then fills the node, makes its picture
 * and writes the record. GalleryAddBatch puts a run of additions into one transaction: the
 * constructor sets the write offset, Add counts the clips that succeed, and Finish writes the
 * index and commits. List, clip count and offset must stay in step.
 */
#include "gallery/gallery_add.h"

#include <algorithm>
#include <cstring>

#include "gallery/gallery_file.h"
#include "gallery/gallery_journal.h"
#include "imaging/rgb_dib.h"
#include "model/duration_probes.h"
#include "model/gallery_entry.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi.h"
#include "platform/maker/media_headers.h"
#include "platform/win/bytes.h"
#include "platform/win/clocks.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/string_table.h"
#include "render/waveform_peaks.h"

namespace {

// Handle 0 is a real image and -1 means none. Setting -1 makes a second call do nothing, as when
// Fail runs after AddFileToGallery has already released the image.
void FreeImage(std::int16_t& image) {
  if (image >= 0) ImgFree(image);
  image = -1;
}

bool OneFieldPerFile(const ImageSequenceHeader* sequence) {
  return sequence != nullptr && (sequence->fieldMode == 3 || sequence->fieldMode == 4);
}

GalleryEntry* LastClip(GalleryEntry* gallery) {
  GalleryEntry* last = gallery;
  while (last->next != nullptr) last = last->next;
  return last;
}

int Refuse(const std::string& text) {
  AfxMessageBox(text, MB_OK);
  return kAddRefused;
}

// The node is given up: its contents, its block and what the probe opened.
int Fail(GalleryEntry* clip, std::int16_t& image, bool show = true) {
  FreeImage(image);
  if (clip != nullptr) FreeGalleryEntry(clip);
  if (show) ShowGalleryError(kGalleryErrorAdd);
  return kAddFailed;
}

// The rate is cut to whole kHz before the test: 22050 gives 22 and passes, 48000 gives 48 and
// fails. Tag 1 is PCM.
bool WaveFormatSupported(const WaveFileHeader& h) {
  const int kHz = static_cast<int>(h.format.nSamplesPerSec * 0.001);
  return (h.format.wBitsPerSample == 8 || h.format.wBitsPerSample == 16) && (kHz == 11 || kHz == 22 || kHz == 44) &&
         h.format.wFormatTag == 1;
}

// A 24-bit picture of the image resized to the thumbnail size, into *picture.
bool ThumbnailPicture(std::int16_t image, long width, long height, HGLOBAL* picture) {
  HGLOBAL dib = ImgGetDib(image, nullptr, nullptr, nullptr);
  if (dib == 0) return false;
  int tw = 0, th = 0;
  ThumbnailSize(width, height, &tw, &th);
  CRgbDib pic(dib);
  if (pic.Resize(SIZE{tw, th}, 0) != kDibOk) {
    if (dib != 0) GlobalFree(dib);
    return false;
  }
  *picture = dib;
  return true;
}

}  // namespace

// The longer side sets the divisor for both, which keeps the proportions. For 640 x 480, x is
// about 7.111: 640 / x falls just under 90 and is cut to 89, and 480 / x is 67.5, cut to 67.
void ThumbnailSize(long width, long height, int* thumbWidth, int* thumbHeight) {
  const float q = 1.0f / 90;
  const float wq = static_cast<float>(width) * q;
  const float hq = static_cast<float>(height) * q;
  const float x = std::max(wq, hq);
  // A picture without size would lead to a division by zero below.
  if (!(x > 0)) {
    *thumbWidth = *thumbHeight = 1;
    return;
  }
  // Every side at least one pixel, even at extreme aspect ratios.
  *thumbWidth = std::max(1, static_cast<int>(static_cast<long double>(width) / x));
  *thumbHeight = std::max(1, static_cast<int>(static_cast<long double>(height) / x));
}

std::int16_t MakeAviThumbnail(const std::string& path) {
  VideoMainHeader main{};
  if (!BRL_AVIMAINHEADER(path.c_str(), &main)) return -1;
  // A movie of 300 frames gives frame 30, one of fewer than 10 gives frame 0.
  void* frame = BRL_AVIVIDEOREADFRAME(path.c_str(), static_cast<LONG>(main.length / 10), nullptr);
  if (frame == nullptr) return -1;
  // Only a pointer comes back from the reader, so the handle is recovered from it to learn the
  // block's size and to unlock and free it afterwards.
  const HGLOBAL block = GlobalHandle(frame);
  const std::int16_t image = ImgFromDib(frame, GlobalSize(block));
  GlobalUnlock(block);
  GlobalFree(block);
  return image;
}

int MakeImageThumbnails(GalleryEntry* entry, std::int16_t image1, std::int16_t image2) {
  LONG width = 0, height = 0;
  WORD bits = 0;
  // Fetched only for the size and depth; ThumbnailPicture fetches its own DIB after any promotion
  // to 24 bits.
  const HGLOBAL probe = ImgGetDib(image1, &width, &height, &bits);
  if (probe == 0) return 0;
  GlobalFree(probe);
  const auto* sequence = IsImageSequenceMediaType(entry->mediaType) && entry->mediaHeaderSize >= kImageSequenceHeaderBytes
                             ? static_cast<const ImageSequenceHeader*>(entry->mediaHeader)
                             : nullptr;
  // Each file holds one field, half the lines of the frame: 240 lines count as 480, so the
  // thumbnail gets the frame's proportions.
  if (OneFieldPerFile(sequence)) height *= 2;
  entry->mediaWidth = static_cast<std::int16_t>(width);
  entry->mediaHeight = static_cast<std::int16_t>(height);
  entry->bitCount = static_cast<std::int16_t>(bits);
  if (IsVideoMediaType(entry->mediaType) && entry->mediaHeaderSize >= kVideoFileHeaderBytes) {
    entry->bitCount = static_cast<std::int16_t>(static_cast<const VideoFileHeader*>(entry->mediaHeader)->videoFormat.biBitCount);
  }
  entry->selected = 0;
  if (bits <= 8 && ImgPromoteTo24(image1) < 0) return 0;
  if (!ThumbnailPicture(image1, width, height, &entry->picture1)) return 0;
  // image2 is taken to have the size and depth of image1; neither is measured again.
  if (image2 >= 0) {
    if (bits <= 8 && ImgPromoteTo24(image2) < 0) return 0;
    if (!ThumbnailPicture(image2, width, height, &entry->picture2)) return 0;
  }
  return 1;
}

int MakeWaveThumbnail(GalleryEntry* entry) {
  std::string path;
  if (entry->mediaHeader == nullptr || entry->mediaHeaderSize < kWaveFileHeaderBytes || !GetEntryPath(entry, &path)) {
    return 0;
  }
  const auto* h = static_cast<const WaveFileHeader*>(entry->mediaHeader);
  if (h->format.nAvgBytesPerSec == 0) return 0;
  const double ms = 1000.0 / h->format.nAvgBytesPerSec * h->dataSize;
  // The limit is applied before the cast, so a very long sound can't overflow LONG: 441000 bytes
  // at 22050 per second give 20000 ms, cut to 5000.
  const LONG length = static_cast<LONG>(std::min(ms, 5000.0));
  entry->picture1 = ReadWavePeaks(0, length, 90, 70, path.c_str());
  return entry->picture1 != 0 ? 1 : 0;
}

// The result steers the batch: kAddFailed stops it, while a duplicate or refused file lets it go
// on. Up to the probe neither the list nor the gallery file is touched, so those steps have only
// the image to release.
int AddFileToGallery(GalleryEntry* root, GalleryEntry** out, std::int32_t timeMs, std::int16_t framesPerSecond,
                     const std::string& path, const char* description, const char* title, const char* extraText,
                     std::uint32_t* runningOffset, CFile* file, ImageSequenceHeader* sequence,
                     std::int16_t aviFieldCode) {
  GalleryEntry* gallery = root != nullptr ? FirstChild(root) : nullptr;
  if (gallery == nullptr) return kAddFailed;
  // The format holds 4095 clips.
  if (gallery->clipCount >= kGalleryMaxClips) {
    ShowGalleryError(kGalleryErrorAdd);
    return kAddFailed;
  }
  // 1. The media type.
  std::int16_t type = 0;
  if (sequence != nullptr) {
    type = 501;
  } else if (const auto dot = path.rfind('.'); dot != std::string::npos) {
    type = MediaTypeFromExtension(std::string_view(path).substr(dot));
  }
  // 2. A clip of the same path and type is there already.
  for (const GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) {
    std::string clipPath;
    // Both must match, so a still already in the gallery can be added again as the first file of a
    // sequence.
    if (GetEntryPath(clip, &clipPath) && clipPath == path && clip->mediaType == type) return kAddDuplicate;
  }
  // 3. Probe.
  std::int16_t image = -1;
  bool readable = false;
  ImageSequenceHeader sequenceHeader{};
  if (IsImageMediaType(type)) {
    image = ImgLoad(path);
    readable = image >= 0;
  } else if (IsWaveMediaType(type)) {
    WaveFileHeader scratch{};
    readable = GetWaveDurationMs(path.c_str(), &scratch) > 0;
  } else if (IsVideoMediaType(type)) {
    image = MakeAviThumbnail(path);
    readable = image >= 0;
  } else if (IsImageSequenceMediaType(type)) {
    if (OneFieldPerFile(sequence)) {
      // The caller's own header is changed, from 240 to 480 lines for instance, so the copy taken
      // below carries the frame height.
      BITMAPINFOHEADER bi = SequenceBitmapInfo(*sequence);
      bi.biHeight *= 2;
      SetSequenceBitmapInfo(sequence, bi);
    }
    sequenceHeader = *sequence;
    image = ImgLoad(path);
    readable = image >= 0;
  }
  if (!readable) {
    FreeImage(image);
    return Refuse(LoadStringText(kUnableToOpenFileStringId) + " " + path);
  }
  // 4. The node, last in the list.
  GalleryEntry* clip = nullptr;
  if (!NewGalleryEntry(LastClip(gallery), nullptr, &clip)) return Fail(nullptr, image);
  clip->kind = kGalleryClip;
  clip->marker = 'C';
  clip->recordHeaderLength = kGalleryRecordHeaderBytes;
  if (!StoreEntryTexts(clip, description, title, extraText) || !FillClipFileInfo(&clip->fileInfo, path)) {
    return Fail(clip, image);
  }
  // 5. Type, times, file state, media header.
  clip->mediaType = type;
  clip->aviFieldCode = aviFieldCode;
  MsToHmsf(timeMs, framesPerSecond, clip->firstTime);
  clip->secondTime = TimeCode{};
  clip->notAccessible = static_cast<std::int16_t>(GetFileDateInfo(clip, path));
  clip->recordedFileSize = clip->mediaFileSize;
  FormatShortDate(GetLocalDateTime(), clip->checkInDate, sizeof clip->checkInDate);
  // The image is lent to the node for ReadMediaInfo and taken back afterwards. Clearing the node's
  // handle leaves the local variable as the one owner, which FreeImage and Fail rely on.
  clip->imageHandle1 = image;
  const int info = ReadMediaInfo(clip, path, type);
  image = clip->imageHandle1;
  clip->imageHandle1 = -1;
  if (!info) return Fail(clip, image);
  if (IsImageSequenceMediaType(type)) {
    // Must come before MakeImageThumbnails, which reads fieldMode from the node's header to decide
    // whether to double the height.
    std::memcpy(clip->mediaHeader, &sequenceHeader, kImageSequenceHeaderBytes);
  }
  // 6. WAV files: the formats the program plays, and their waveform picture.
  if (IsWaveMediaType(type)) {
    if (clip->mediaHeaderSize < kWaveFileHeaderBytes ||
        !WaveFormatSupported(*static_cast<const WaveFileHeader*>(clip->mediaHeader))) {
      // The node is dropped without the general error, because Refuse shows a message of its own.
      Fail(clip, image, false);
      return Refuse(path + ": " + LoadStringText(kFormatNotSupportedStringId));
    }
    if (!MakeWaveThumbnail(clip)) return Fail(clip, image);
  }
  // 7. The thumbnail of a probed image.
  if (image >= 0 && !MakeImageThumbnails(clip, image, -1)) return Fail(clip, image);
  FreeImage(image);
  // 8. Its size from the picture.
  if (clip->picture1 != 0) {
    GlobalLockGuard lock(clip->picture1);
    if (lock && GlobalSize(clip->picture1) >= sizeof(BITMAPINFOHEADER)) {
      BITMAPINFOHEADER bi{};
      ByteReader r(lock.get(), sizeof bi);
      ReadBitmapInfoHeader(r, &bi);
      clip->thumbnailWidth = static_cast<std::int16_t>(bi.biWidth);
      clip->thumbnailHeight = static_cast<std::int16_t>(bi.biHeight);
      // Header plus pixel bytes: a 40-byte header with biSizeImage 17956 gives 17996.
      clip->thumbnailSize = bi.biSize + bi.biSizeImage;
    }
  }
  if (!GalleryThumbnailFieldsValid(clip->thumbnailWidth, clip->thumbnailHeight, clip->thumbnailSize)) {
    return Fail(clip, image);
  }
  // 9. The record.
  if (WriteGalleryRecord(clip, file, runningOffset) != 1) return Fail(clip, image);
  // The view reads thumbnails from the file.
  for (HGLOBAL* picture : {&clip->picture1, &clip->picture2}) {
    if (*picture != 0) GlobalFree(*picture);
    *picture = 0;
  }
  if (out != nullptr) *out = clip;
  return kAddDone;
}

void MarkUntitledGalleryModified(CTestDoc* doc) {
  if (doc != nullptr && doc->noFileYet != 0) doc->SetModifiedFlag(TRUE);
}

GalleryAddBatch::GalleryAddBatch(GalleryEntry* root, CFile* file) : root_(root), file_(file) {
  const GalleryEntry* gallery = root != nullptr ? FirstChild(root) : nullptr;
  if (gallery == nullptr || file == nullptr) {
    stopped_ = true;
    return;
  }
  // Records have one fixed size, so the first free slot follows from the count alone.
  const std::uint64_t end =
      kGalleryHeaderBytes + std::uint64_t{kGalleryRecordBytes} * static_cast<std::uint16_t>(gallery->clipCount);
  // The records go where the index stands; the header's counts change with the index write.
  change_ = std::make_unique<GalleryTransaction>(file);
  // The ranges must be covered before the first Add overwrites the index, or Rollback could not
  // bring it back.
  const bool begun = change_->Begin({{0, kGalleryHeaderBytes}, {end, kGalleryRangeToEnd}});
  const long long at = file->Seek(static_cast<long long>(end), CFile::begin);
  if (!begun || at != static_cast<long long>(end)) {
    stopped_ = true;
    ShowGalleryError(kGalleryErrorAdd);
    return;
  }
  running_ = static_cast<std::uint32_t>(at);
}

// A batch left without Finish is ended here, which tries to keep the clips already added instead
// of rolling them back.
GalleryAddBatch::~GalleryAddBatch() {
  if (!finished_ && change_ && change_->active()) Finish();
}

int GalleryAddBatch::Add(const std::string& path, const char* description, const char* title, const char* extraText,
                         std::int32_t timeMs, std::int16_t framesPerSecond, ImageSequenceHeader* sequence,
                         std::int16_t aviFieldCode, GalleryEntry** out) {
  if (stopped_ || finished_) return kAddFailed;
  GalleryEntry* clip = nullptr;
  const int result = AddFileToGallery(root_, &clip, timeMs, framesPerSecond, path, description, title, extraText,
                                      &running_, file_, sequence, aviFieldCode);
  if (result == kAddDone) {
    // Counted only after the record is written. A duplicate or refused file leaves both the count
    // and running_ as they were, so the next file takes the same slot.
    ++FirstChild(root_)->clipCount;
    ++added_;
    if (out != nullptr) *out = clip;
  } else if (result == kAddFailed) {
    stopped_ = true;
    // The next record is written where the failed one began.
    file_->Seek(running_, CFile::begin);
  }
  return result;
}

int GalleryAddBatch::Finish() {
  if (finished_) return 1;
  // Set before the work, so the destructor does not repeat it after a failure.
  finished_ = true;
  if (!change_ || !change_->active()) return 1;
  // The index is written before Commit, so the new records and the index that lists them stand or
  // fall together.
  if (WriteGalleryIndex(FirstChild(root_), file_) == 1 && change_->Commit()) return 1;
  change_->Rollback();
  ShowGalleryError(kGalleryErrorSave);
  return -1;
}
