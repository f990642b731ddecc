/*
 * Lays the clips of a gallery end to end in a new timeline document. ConvertGalleryToTimeline
 * walks the clip list twice: the first pass measures the clips with GalleryClipDuration and
 * reports the bad ones, the second inserts the good ones into the event list. Both passes apply
 * the same test, so the count from the first is a valid divisor for the progress of the second.
 * Windows are closed, made and shown through the hooks in ConvertWindows(), which must be filled
 * beforehand.
 */
#include "gallery/gallery_convert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/field_handling.h"
#include "model/gallery_entry.h"
#include "model/media_types.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/tle_load_state.h"
#include "model/view_services.h"
#include "platform/win/bytes.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"

GalleryConvertWindows& ConvertWindows() {
  static GalleryConvertWindows windows;
  return windows;
}

namespace {

// In milliseconds, so 20 minutes: a shorter conversion still gets a timeline of this length.
constexpr std::int32_t kMinimumDuration = 1200000;
constexpr int kProgressMessageItem = 251;
constexpr int kProgressEscItem = 252;
constexpr int kProgressEscape = 2;

std::string EntryPath(const GalleryEntry* clip) {
  std::string path;
  GetEntryPath(clip, &path);
  return path;
}

CTestDoc* NewTimelineDocument() {
  return ConvertWindows().createTimelineDocument != nullptr ? ConvertWindows().createTimelineDocument() : nullptr;
}

// The document and the event list it still holds are gone after this call, with or without the
// hook.
void DiscardTimelineDocument(CTestDoc* doc) {
  if (ConvertWindows().discardTimelineDocument != nullptr) {
    ConvertWindows().discardTimelineDocument(doc);
  } else {
    FreeEventList(&doc->eventList);
    delete doc;
  }
}

// The conversion's progress window, through the progress hooks of the model.
class Progress {
 public:
  // window_ stays null when no window can be made; the other methods then do nothing and the
  // conversion runs on.
  explicit Progress(const std::string& caption) {
    const TimelineProgressHooks& h = ProgressHooks();
    if (h.create != nullptr) window_ = h.create(caption);
    if (window_ != nullptr && h.hideItem != nullptr) h.hideItem(window_, kProgressEscItem);
  }
  ~Progress() {
    if (window_ != nullptr && ProgressHooks().destroy != nullptr) ProgressHooks().destroy(window_);
  }
  // A copy would destroy the same window a second time.
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // false when ESC asks to stop.
  bool Step(const std::string& path, int percent) {
    if (window_ == nullptr) return true;
    if (ProgressHooks().setItemText != nullptr) ProgressHooks().setItemText(window_, kProgressMessageItem, path);
    return ProgressHooks().setPercent == nullptr || ProgressHooks().setPercent(window_, percent) != kProgressEscape;
  }

 private:
  void* window_ = nullptr;
};

// The main window's device context for the rectangles, released at the end.
class MainDC {
 public:
  MainDC() {
    if (ViewServices().getMainWindowDC != nullptr) dc_ = ViewServices().getMainWindowDC();
  }
  ~MainDC() {
    if (dc_ != nullptr && ViewServices().releaseMainWindowDC != nullptr) ViewServices().releaseMainWindowDC(dc_);
  }
  MainDC(const MainDC&) = delete;
  MainDC& operator=(const MainDC&) = delete;
  CDC* get() const { return dc_; }

 private:
  CDC* dc_ = nullptr;
};

// The track type is tested first, because an audio event is placed by its media header and not by
// its media type.
void PrepareClipRect(CTestDoc* doc, CDC* dc, TimelineEvent* clip) {
  if (clip->trackType == kTrackAudio) {
    if (clip->mediaHeader != nullptr) ClipRectInView(doc, dc, clip);
    return;
  }
  switch (clip->mediaType) {
    case 101:
      AviStripRect(doc, dc, clip);
      break;
    case 102:
    case 103:
      FlicStripRect(doc, dc, clip);
      break;
    case 501:
      SequenceStripRect(doc, dc, clip);
      break;
    default:
      LoadTransitionIcon(doc, dc, clip);
      break;
  }
}

}  // namespace

bool GalleryClipDuration(const GalleryEntry* clip, std::int64_t* durationMs, bool* audio) {
  const std::string extension = PathExtension(EntryPath(clip));
  const auto* bytes = static_cast<const std::uint8_t*>(clip->mediaHeader);
  *audio = false;
  // Stills fall through the branches below and keep this one second. The result is capped at
  // 9.0e15 before the cast, since converting a double beyond the 64-bit range is undefined.
  double ms = 1000.0;
  if (IsVideoFile(extension)) {
    // The fields below are read at fixed offsets, so a header of another size is refused before
    // reading.
    if (bytes == nullptr || clip->mediaHeaderSize != kVideoFileHeaderBytes) return false;
    ByteReader r(bytes, clip->mediaHeaderSize);
    r.seek(128);
    const std::uint32_t scale = r.u32();
    const std::uint32_t rate = r.u32();
    r.seek(140);
    const std::uint32_t length = r.u32();
    if (rate == 0) return false;
    // A scale of 1, a rate of 25 and a length of 250 give 10000 ms. Dividing as double keeps the
    // fraction that integer division would drop.
    ms = static_cast<double>(scale) / rate * length * 1000.0;
  } else if (IsAudioFile(extension)) {
    *audio = true;
    if (bytes == nullptr || clip->mediaHeaderSize != kWaveFileHeaderBytes) return false;
    ByteReader r(bytes, clip->mediaHeaderSize);
    r.seek(4);
    const std::uint32_t riffSize = r.u32();
    r.seek(28);
    const std::uint32_t bytesPerSecond = r.u32();
    if (bytesPerSecond == 0 || riffSize < 36) return false;
    // The RIFF size counts 36 bytes besides the samples: 176436 at 176400 bytes per second gives
    // 1000 ms.
    ms = (static_cast<double>(riffSize) - 36.0) / bytesPerSecond * 1000.0;
  } else if (IsImageSequenceMediaType(clip->mediaType)) {
    if (bytes == nullptr || clip->mediaHeaderSize != kImageSequenceHeaderBytes) return false;
    ByteReader r(bytes, clip->mediaHeaderSize);
    r.seek(2);
    const std::int16_t frames = r.i16();
    const std::int16_t fps = r.i16();
    if (fps <= 0 || frames < 0) return false;
    ms = static_cast<double>(frames) / fps * 1000.0;
  }
  *durationMs = static_cast<std::int64_t>(std::min(ms, 9.0e15));
  return true;
}

int ConvertGalleryToTimeline(CTestDoc* galleryDoc, GalleryEntry* root, TimelineEvent** listHead) {
  *listHead = nullptr;
  AppState& app = App();
  if (app.timelineOpen) {
    if (ConvertWindows().closeTimelineWindow != nullptr) ConvertWindows().closeTimelineWindow();
    // The close request can be turned down, so the flag is read again before anything is built.
    if (app.timelineOpen) return 0;
  }
  // The gallery node is the root's first child, and its clips follow it on the next chain.
  GalleryEntry* gallery = root != nullptr ? FirstChild(root) : nullptr;
  if (gallery == nullptr) return 0;

  // First pass: what can be converted, and how long each kind lasts.
  int accessible = 0;
  std::int64_t videoTotal = 0, audioTotal = 0;
  for (const GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) {
    std::int64_t ms = 0;
    bool audio = false;
    if (clip->notAccessible != 0 || !GalleryClipDuration(clip, &ms, &audio)) {
      AfxMessageBox(EntryPath(clip) + " could NOT be converted since it is bad file", MB_OK);
      continue;
    }
    ++accessible;
    (audio ? audioTotal : videoTotal) += ms;
  }

  CTestDoc* doc = NewTimelineDocument();
  if (doc == nullptr) return 0;
  // Without a gallery document the time base falls back to 30.
  const std::int16_t timeBase = static_cast<std::int16_t>(galleryDoc != nullptr ? galleryDoc->timeBase : 30);
  doc->timeBase = static_cast<WORD>(timeBase);
  constexpr std::int64_t kLongest = std::numeric_limits<std::int32_t>::max();
  // Video and sound run side by side, so the longer total counts, not the sum: 90000 ms of video
  // and 30000 ms of sound end up at the 1200000 minimum.
  const std::int64_t d = std::min(std::max({videoTotal, audioTotal, std::int64_t{kMinimumDuration}}), kLongest);
  doc->UpdateLayoutValues();
  const double units = static_cast<double>(d) / 1000.0;
  // One unit is a second. The cap at half the 32-bit range leaves room for adding the margin and
  // the header width.
  doc->timelineWidth = static_cast<LONG>(std::min<double>(std::trunc(doc->unitWidth * units + 0.5), kLongest / 2)) +
                       doc->margin + doc->headerWidth;
  doc->unitCount = static_cast<LONG>(std::trunc(units + 0.5));
  // Whole seconds, but never shorter than the content: 1200600 ms rounds up to 1201000, while
  // 1200400 would round down to 1200000 and so stays 1200400.
  doc->duration = static_cast<LONG>(std::max<std::int64_t>(std::min<std::int64_t>(std::int64_t{doc->unitCount} * 1000, kLongest), d));

  TimelineEvent* list = NewDefaultEventList(doc->duration, timeBase);
  if (list == nullptr) {
    DiscardTimelineDocument(doc);
    return 0;
  }
  *listHead = list;
  // The document and *listHead now name the same list, which matters when a failure below frees
  // it.
  doc->eventList = list;
  {
    // This scope removes the progress window and releases the device context before the timeline
    // frame opens.
    std::unique_ptr<Progress> progress;
    if (accessible > 0) {
      const std::string title = galleryDoc != nullptr ? galleryDoc->GetTitle() : std::string();
      progress = std::make_unique<Progress>("Converting \"" + title + "\" to Timeline");
    }
    MainDC dc;
    std::int32_t videoCursor = 0, audioCursor = 0;
    int videoCount = 0, audioCount = 0, k = 0;
    for (const GalleryEntry* clip = gallery->next; clip != nullptr; clip = clip->next) {
      std::int64_t ms = 0;
      bool audio = false;
      if (clip->notAccessible != 0 || !GalleryClipDuration(clip, &ms, &audio)) continue;
      ++k;
      const std::string path = EntryPath(clip);
      // Stopping keeps the clips inserted so far, and the timeline still opens with them.
      if (progress && !progress->Step(path, static_cast<int>(static_cast<std::int64_t>(k) * 100 / accessible))) break;
      const std::int32_t duration = static_cast<std::int32_t>(std::min<std::int64_t>(ms, kLongest));
      std::int32_t& cursor = audio ? audioCursor : videoCursor;
      int& count = audio ? audioCount : videoCount;
      // Three videos go to tracks 1, 3, 1 and three sounds to 6, 7, 6. Both tracks of a kind share
      // one cursor, so each clip starts where the previous one of its kind ended.
      const int track = audio ? (count % 2 == 0 ? 6 : 7) : (count % 2 == 0 ? 1 : 3);
      const std::int32_t start = cursor;
      // Added in 64 bits, because the sum of two 32-bit times can overflow before the cap applies.
      const std::int32_t end = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{start} + duration, kLongest));
      cursor = end;
      ++count;
      ClipFileInfo info;
      if (clip->fileInfo != nullptr) info = *clip->fileInfo;
      const char name[20] = {};
      TimelineEvent* added = nullptr;
      const bool inserted = InsertClip(list, start, audio ? kTrackAudio : kTrackVideo, track, 0, duration,
                                       clip->mediaType, 100, 0, name, info, clip->mediaHeader, clip->mediaHeaderSize,
                                       end, nullptr, nullptr, nullptr, nullptr, &added) != 0;
      if (!inserted || ValidateTimeline(list) != 0) {
        // The 10-hour limit (its message shown) or no memory: nothing opens.
        progress.reset();
        // The list is detached first, as discarding the document also frees its event list and
        // would free this one twice.
        doc->eventList = nullptr;
        FreeEventList(&list);
        *listHead = nullptr;
        DiscardTimelineDocument(doc);
        return 0;
      }
      if (clip->description != 0) added->description = DuplicateTextHandle(clip->description);
      if (clip->title != 0) added->title = DuplicateTextHandle(clip->title);
      PrepareClipRect(doc, dc.get(), added);
      LookupFieldHandling(added);
    }
  }
  doc->SetTitle("Untitled.tle");
  doc->SetModifiedFlag(TRUE);
  if (ConvertWindows().openTimelineFrame != nullptr) ConvertWindows().openTimelineFrame(doc);
  app.timelineOpen = 1;
  // Must follow openTimelineFrame, during which the new view records itself as the current one.
  FitTimelineLength(app.currentTimelineView);
  return 1;
}
