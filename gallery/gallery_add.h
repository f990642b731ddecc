// Adding media files to an open gallery: each file becomes a clip node with its file
// information, media header, texts and thumbnail (or waveform picture), and its record is
// appended to the gallery file. A batch of additions ends with the index write and is one
// transaction of the file's journal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/win_types.h"

class CFile;
class CTestDoc;
class GalleryTransaction;
struct GalleryEntry;
struct ImageSequenceHeader;

constexpr UINT kUnableToOpenFileStringId = 61269;
constexpr UINT kFormatNotSupportedStringId = 61270;

// Results of AddFileToGallery.
constexpr int kAddFailed = 0;      // 105 shown
constexpr int kAddDone = 1;
constexpr int kAddDuplicate = 2;   // the same path and type is already there; nothing shown
constexpr int kAddRefused = -1;    // not readable as media, or a WAV format not supported (shown)

// The gallery's own callers pass this time at 30 frames per second.
constexpr std::int32_t kGalleryAddTimeMs = -1001;

// Adds one file after the last clip and writes its record at *runningOffset (advanced). The
// caller counts the clip (a batch does). sequence, when given, makes an image sequence (type 501)
// whose first file is path; its height is doubled for the one-field-per-file modes.
int AddFileToGallery(GalleryEntry* root, GalleryEntry** out, std::int32_t timeMs, std::int16_t framesPerSecond,
                     const std::string& path, const char* description, const char* title, const char* extraText,
                     std::uint32_t* runningOffset, CFile* file, ImageSequenceHeader* sequence,
                     std::int16_t aviFieldCode);

// The thumbnail of a probed image as picture 1 (and of image 2 as picture 2): 89 pixels on the
// long side, nearest neighbour. Also sets the node's media width, height and bit count. 1, or 0.
int MakeImageThumbnails(GalleryEntry* entry, std::int16_t image1, std::int16_t image2);
// The waveform picture (90 x 70) of the first 5 seconds at most of a WAV clip as picture 1: 1,
// or 0.
int MakeWaveThumbnail(GalleryEntry* entry);
// An imaging-library image of frame (frame count / 10) of a movie file; negative on failure.
std::int16_t MakeAviThumbnail(const std::string& path);
// The thumbnail size of a picture: q = 1/90 in single precision, x = max(w q, h q), each side
// w / x (h / x) in extended precision, truncated, at least 1.
void ThumbnailSize(long width, long height, int* thumbWidth, int* thumbHeight);

// A gallery that has no file of its own yet (it lives in a temporary file) becomes modified, so
// that closing it asks whether to save it.
void MarkUntitledGalleryModified(CTestDoc* doc);

// A batch of additions: seeks to the end of the last slot, and makes the whole batch one
// transaction (a crash plays it all back). Add stops the batch at its first result of 0;
// Finish writes the index.
class GalleryAddBatch {
 public:
  GalleryAddBatch(GalleryEntry* root, CFile* file);
  ~GalleryAddBatch();
  GalleryAddBatch(const GalleryAddBatch&) = delete;
  GalleryAddBatch& operator=(const GalleryAddBatch&) = delete;

  // AddFileToGallery; a clip added is counted. After a 0 (or a batch that could not start:
  // 105 shown) every further call returns 0.
  int Add(const std::string& path, const char* description = "", const char* title = "", const char* extraText = "",
          std::int32_t timeMs = kGalleryAddTimeMs, std::int16_t framesPerSecond = 30,
          ImageSequenceHeader* sequence = nullptr, std::int16_t aviFieldCode = 0, GalleryEntry** out = nullptr);
  bool stopped() const { return stopped_; }
  int added() const { return added_; }
  // The index write that ends the batch: 1; -1 when it failed, the file was played back to what
  // it was before the batch and 106 was shown (the list no longer agrees with the file: the
  // caller keeps the gallery read-only until it is closed).
  int Finish();

 private:
  GalleryEntry* root_;
  CFile* file_;
  std::unique_ptr<GalleryTransaction> change_;
  std::uint32_t running_ = 0;
  bool stopped_ = false;
  bool finished_ = false;
  int added_ = 0;
};
