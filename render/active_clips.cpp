/*
 * Turns a timeline and a time into the layers a renderer draws. GetActiveClips walks the tracks
 * and has CollectClip gather what each covering clip needs into a private list; it then builds
 * layers with copies of their own from that list, folds transition sources into their transitions
 * and drops what a plain video hides. TitleTempFiles runs during the gathering and may write to
 * the timeline's title records, so DeleteTitleTempFiles has to follow once the rendering is
 * finished. Those two share the static collections of file names, which outlive a single call.
 */
#include "render/active_clips.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/timeline_event.h"
#include "platform/win/paths.h"
#include "platform/win/temp_files.h"

namespace {

constexpr std::int16_t kEffectTransparency = 1500;
constexpr std::int16_t kEffectTitleGenerator = 1552;
constexpr std::int16_t kEffectPageEffect = 4001;
constexpr std::int16_t kEffectGradientWizard = 4020;
constexpr std::int16_t kEffectPanZoom = 3180;
constexpr std::int16_t kEffectRepetition = 3174;

// Point-set values of the Title Generator's cache file: the percent of the first frame, whether
// the engine writes the file (in the render's copy), whether the clip is done with it.
constexpr int kTitleStartPercent = 15;
constexpr int kTitleWriteCache = 16;
constexpr int kTitleDone = 17;

// One clip active at the render's time; private to GetActiveClips.
struct ActiveClip {
  char trackType = 0;
  std::int8_t track = 0;
  ActiveClip* next = nullptr;
  std::int32_t frameIndex = 0;
  std::string name;
  float fps = 0.0f;
  MediaHeaderCopy header;
  std::int8_t leftTrack = 0;
  std::int8_t rightTrack = 0;
  float transitionPercent = 0.0f;
  FilterNode* effects = nullptr;
  float positionPercent = 0.0f;
  std::int32_t time = 0;
  std::int16_t copyFlag = 0;
  std::int16_t alpha = 0;
  std::int16_t mediaType = 0;
};

// The caller owns the result and frees it with FreeFilterList. A clip's list is copied twice,
// first into its ActiveClip and then into the layer, so each holder can free its own.
FilterNode* CopyChain(const FilterNode* source) {
  if (source == nullptr) return nullptr;
  auto* copy = new FilterNode;
  CopyFilterList(copy, source);
  return copy;
}

bool IsFlicPath(const std::string& path) { return HasExtension(path, ".fli") || HasExtension(path, ".flc"); }

// Time differences are computed in 64 bits and held to the 32-bit range here, so extreme clip
// times saturate instead of wrapping.
std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Progress through the clip in percent: 0 at its start, 100 at its last output frame.
double ClipProgress(std::int32_t time, std::int32_t start, std::int32_t end, std::int32_t msPerFrame) {
  // The last output frame starts one frame before the end, hence the subtraction. With start 1000,
  // end 2000 and 33 ms per frame the span is 967, so time 1967 gives 100. The span must not be 0;
  // CollectClip tests for that one-frame case before it calls.
  const std::int64_t span = static_cast<std::int64_t>(end) - msPerFrame - start;
  return static_cast<double>(static_cast<std::int64_t>(time) - start) / static_cast<double>(span) * 100.0;
}

// Sets the quality words of the render's copy of an effect list and tells whether it makes a mask.
std::int16_t SetQualityWords(FilterNode* list, std::int16_t isPreview) {
  // 1 for a final render and 0 for a preview, so every word derived from it below drops to 0 in a
  // preview.
  const std::int16_t p = isPreview == 0 ? 1 : 0;
  for (FilterNode* node = list; node != nullptr; node = node->next) {
    FilterParam* first = node->paramList;
    // Effects numbered below 1000 take 2 in a final render where the others take 1. A node without
    // a parameter record is passed over.
    if (node->id < 1000) {
      if (first != nullptr) first->shortValues[4] = static_cast<std::int16_t>(2 * p);
    } else if (node->id == kEffectPanZoom) {
      if (first != nullptr) first->shortValues[6] = p;
    } else if (node->id == kEffectRepetition) {
      if (first != nullptr) first->shortValues[4] = p;
    } else if (node->id == kEffectVideoScreenAnimation) {
      KeyframeHeader* header = node->keyframeList != nullptr ? node->keyframeList->header : nullptr;
      // Values of 2 and above are kept as the clip has them; just 0 and 1 are replaced.
      if (header != nullptr && header->short1 < 2) header->short1 = p;
    }
    if (EffectMakesAlpha(node)) return 1;
  }
  return 0;
}

// The begin and end percent of a transition, from its own first record; 0 and 100 without one.
void TransitionRange(const TimelineEvent* clip, double* begin, double* end) {
  *begin = 0.0;
  *end = 100.0;
  // Begin may be greater than end for a transition that runs backwards, so callers must not assume
  // an order.
  const FilterNode* node = clip->filterList;
  const FilterParam* first = node != nullptr ? node->paramList : nullptr;
  if (first == nullptr || first->extra == nullptr) return;
  *begin = first->extra->values[8];
  *end = first->extra->values[9];
}

// The source frame of a clip that plays frames of a file (a movie or an image sequence).
std::int32_t SourceFrame(TimelineEvent* clip, std::int32_t start, std::int32_t end, std::int32_t sourceTime,
                         float fps, std::int64_t frameCount) {
  // An empty play range would map every time to the same millisecond. The change is made in the
  // timeline's own clip, so it outlasts this render.
  if (clip->playOut == clip->playIn) clip->playOut = clip->playIn + 1;
  // A clip of no length counts as 1 ms, which keeps the division below valid.
  const std::int64_t duration = end == start ? 1 : static_cast<std::int64_t>(end) - start;
  const std::int64_t played = static_cast<std::int64_t>(clip->playOut) - clip->playIn;
  // Maps the clip's place on the timeline linearly onto its play range, so a clip shorter than its
  // range plays faster. With play-in 2000, play-out 4000 and a clip from 0 to 1000, source time
  // 500 gives 3000 ms, which is frame 45 at 15 frames per second.
  const std::int64_t ms = clip->playIn + played * (static_cast<std::int64_t>(sourceTime) - start) / duration;
  const std::int32_t frame = MsToFrame(ClampToInt32(ms), fps);
  // Returning first also keeps the clamp's upper bound from falling below its lower one.
  if (frameCount <= 0) return 0;
  // The source time can lie outside the clip, since the clip was chosen by the render time; the
  // first or last frame is then held.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, 0, frameCount - 1));
}

// Gathers one clip's values for the render; the caller owns the result. Two clocks are in play:
// `time` drives progress, title files and the position in an intermediate movie, while
// `sourceTime` picks the frame of a video file or image sequence.
ActiveClip* CollectClip(TimelineEvent* clip, std::int32_t end, std::int32_t time, std::int32_t sourceTime,
                        const TimelineEvent* listHead, std::int32_t msPerFrame, std::int16_t isPreview,
                        std::int16_t width, std::int16_t height) {
  auto* a = new ActiveClip;
  const std::int32_t start = clip->time;
  a->trackType = clip->trackType;
  a->track = clip->trackNumber;
  const std::string& path = clip->fileInfo.path;
  // FLIC files get 0 whatever their render mark says, so they are not offered for direct copying.
  a->copyFlag = IsFlicPath(path) ? 0 : clip->renderMark;
  const bool movie = clip->movieRange != nullptr;
  // Position inside the intermediate movie: with the range starting at 5000 and the clip at 2000,
  // time 2500 gives 5500.
  if (movie) a->time = ClampToInt32(static_cast<std::int64_t>(clip->movieRange->start) + time - start);
  if (clip->filterList != nullptr) {
    // A clip exactly one frame long would make the span in ClipProgress 0, so its progress is set
    // to the end value instead of computed.
    const bool oneFrame = static_cast<std::int64_t>(end) - msPerFrame == start;
    a->positionPercent =
        oneFrame ? 100.0f : static_cast<float>(std::clamp(ClipProgress(time, start, end, msPerFrame), 0.0, 100.0));
    a->effects = CopyChain(clip->filterList);
    // Needs the copied list to exist already, because a new file name is written to the clip's
    // record and to the copy alike.
    TitleTempFiles(time, isPreview, width, height, clip, a->effects);
    a->alpha = SetQualityWords(a->effects, isPreview);
    if (clip->trackType == kTrackTransition) {
      double begin = 0.0;
      double last = 100.0;
      TransitionRange(clip, &begin, &last);
      // Scales progress into the transition's own range: from 20 to 80, halfway through the clip
      // gives 50.
      double percent =
          oneFrame ? last : begin + ClipProgress(time, start, end, msPerFrame) / 100.0 * (last - begin);
      // The bounds are sorted first because a clamp needs low before high, and a range such as 80
      // to 20 is allowed.
      percent = std::clamp(percent, std::min(begin, last), std::max(begin, last));
      a->transitionPercent = static_cast<float>(percent);
    }
  }
  // Kept outside the effect-list block so that a transition without effects still knows which
  // tracks it joins.
  if (clip->trackType == kTrackTransition) {
    a->leftTrack = clip->transitionTracks[0];
    a->rightTrack = clip->transitionTracks[1];
  }
  // The name stays empty for intermediate movies and transitions. GetActiveClips relies on that
  // when it grants the copy flag and looks for a covering video.
  if (clip->trackType == kTrackVideo && !movie) a->name = path;
  a->mediaType = clip->mediaType;
  if (!movie && clip->trackType == kTrackVideo && IsVideoFile(PathExtension(path))) {
    const auto* header = MediaHeaderOf<VideoFileHeader>(clip);
    // Both numbers must be nonzero: scale is the divisor, and a rate of 0 would give 0 frames per
    // second. A rate of 30000 with a scale of 1001 gives about 29.97.
    if (header != nullptr && header->main.rate != 0 && header->main.scale != 0) {
      a->fps = static_cast<float>(header->main.rate) / static_cast<float>(header->main.scale);
      a->frameIndex = SourceFrame(clip, start, end, sourceTime, a->fps, header->main.length);
    } else {
      // SourceFrame isn't called on this path, so the empty play range is widened here too. The
      // frame index keeps its initial 0.
      if (clip->playOut == clip->playIn) clip->playOut = clip->playIn + 1;
      a->fps = 15.0f;  // a header without a rate shows its first frame, as a still would
    }
    if (header != nullptr) a->header.Assign(header, sizeof *header);
  } else if (!movie && clip->trackType == kTrackVideo && clip->mediaType == kMediaImageSequence) {
    // Without a header both the rate and the frame count are 0, and SourceFrame then answers frame
    // 0.
    const auto* header = MediaHeaderOf<ImageSequenceHeader>(clip);
    a->fps = header != nullptr ? static_cast<float>(header->framesPerSecond) : 0.0f;
    a->frameIndex = SourceFrame(clip, start, end, sourceTime, a->fps, header != nullptr ? header->frameCount : 0);
    if (header != nullptr) a->header.Assign(header, sizeof *header);
  } else {
    // Intermediate movies run at the timeline's rate; transitions and remaining clips count at 15
    // frames per second. The frame is counted from the clip's start, not from the movie range: 400
    // ms in at 15 gives 6.
    a->fps = movie ? static_cast<float>(listHead->viewStatus) : 15.0f;
    a->frameIndex = MsToFrame(ClampToInt32(static_cast<std::int64_t>(time) - start), a->fps);
  }
  // Other clips carry their duration here, while an intermediate movie keeps the position set
  // above.
  if (!movie) a->time = ClampToInt32(static_cast<std::int64_t>(end) - start);
  return a;
}

// Frees the nodes and their effect lists. The layers hold separate copies, so they stay valid
// afterwards.
void FreeActiveClipList(ActiveClip* first) {
  while (first != nullptr) {
    ActiveClip* next = first->next;
    FreeFilterList(first->effects);
    delete first;
    first = next;
  }
}

// A header collected because of the file's extension goes no further when the clip's media type is
// neither of these.
bool CopiesHeader(std::int16_t mediaType) { return mediaType == kMediaAvi || mediaType == kMediaImageSequence; }

// Copies instead of moving, because the same clip also has a layer built from it and may be the
// source of more than one transition. Slot 0 is the left track and slot 1 the right.
void FillSource(RenderLayer* layer, int slot, const ActiveClip& a) {
  layer->sourceFrame[slot] = a.frameIndex;
  layer->sourceFps[slot] = a.fps;
  layer->sourcePosition[slot] = a.positionPercent;
  layer->sourceClipTime[slot] = a.time;
  layer->sourceAlpha[slot] = a.alpha;
  layer->sourceName[slot] = a.name;
  layer->sourceEffects[slot] = CopyChain(a.effects);
  layer->sourceMediaType[slot] = a.mediaType;
  if (CopiesHeader(a.mediaType) && a.header) layer->sourceHeader[slot].Assign(a.header.data(), a.header.size());
  layer->sourceFound[slot] = true;
}

// Does not touch the neighbours' links, so a layer taken out of a list that lives on goes through
// UnlinkLayer first.
void FreeLayer(RenderLayer* layer) {
  FreeFilterList(layer->effects);
  FreeFilterList(layer->sourceEffects[0]);
  FreeFilterList(layer->sourceEffects[1]);
  delete layer;
}

void UnlinkLayer(RenderLayer* layer) {
  if (layer->prev != nullptr) layer->prev->next = layer->next;
  if (layer->next != nullptr) layer->next->prev = layer->prev;
  layer->prev = layer->next = nullptr;
}

// File names TitleTempFiles made in this run: named by a record still, or released by the clip.
std::set<std::string>& TitleFilesMade() {
  // Lives for the whole run of the program, so a file made during one frame is still known many
  // frames later.
  static std::set<std::string> files;
  return files;
}
std::vector<std::string>& TitleFilesReleased() {
  static std::vector<std::string> files;
  return files;
}

void DeleteTitleFile(const std::string& path) {
  // The erase succeeds just for a name made in this run, and once. A name that came with a loaded
  // timeline, or one already handled, therefore deletes nothing.
  if (TitleFilesMade().erase(path) != 0) DeleteFilePath(path);
}

}  // namespace

void MediaHeaderCopy::Assign(const void* header, std::uint32_t size) {
  // The old copy is freed first, so `header` must not point into this object's own bytes.
  Reset();
  if (header == nullptr) return;
  // One byte is allocated even for size 0, so the bool test still reports a copy.
  bytes_ = std::make_unique<unsigned char[]>(size == 0 ? 1 : size);
  std::memcpy(bytes_.get(), header, size);
  size_ = size;
}

std::int32_t MsToFrame(std::int32_t ms, float fps) {
  // Adding 0.5 rounds to the nearest frame for times from 0 up: 110 ms at 15 frames per second is
  // 1.65, then 2.15, so frame 2.
  const double frame = static_cast<double>(ms) * static_cast<double>(fps) * 0.001 + 0.5;
  // The limits are tested before the cast, since converting NaN or an out-of-range double to an
  // integer is undefined.
  if (std::isnan(frame)) return 0;
  if (frame <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (frame >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(frame);
}

bool EffectMakesAlpha(const FilterNode* node) {
  if (node == nullptr) return false;
  switch (node->id) {
    case kEffectTransparency:
    case kEffectVideoScreenAnimation:
    case kEffectTitleGenerator:
    case kEffectPageEffect:
    case kEffectGradientWizard:
      return true;
    // A plug-in is judged by its record, not its id: two adjacent bytes must read 'Q' and 'N'.
    case kEffectPlugin:
      return node->pluginRecord != nullptr && node->pluginRecord->bytes[kPluginMaskMarkerOffset] == 'Q' &&
             node->pluginRecord->bytes[kPluginMaskMarkerOffset + 1] == 'N';
    default:
      return false;
  }
}

RenderLayer* GetActiveClips(std::int32_t time, std::int32_t sourceTime, TimelineEvent* listHead,
                            std::int16_t isPreview, std::int16_t /*doubleSize*/, std::int16_t width,
                            std::int16_t height) {
  // The dummy head is returned even for an empty timeline, so callers can start at its next
  // without a null test.
  auto* head = new RenderLayer;
  if (listHead == nullptr) return head;
  // The frame length: a compile keeps its output frame rate in the list head's reverse word; with
  // none set (previews, single frames) the document's time base counts.
  const std::int16_t fps = listHead->reverse > 0 ? listHead->reverse : listHead->viewStatus;
  // Whole milliseconds: 30 frames per second gives 33. The floor of 1 keeps a zero or negative
  // rate out of the division.
  const std::int32_t msPerFrame = 1000 / std::max<std::int16_t>(fps, 1);

  ActiveClip* first = nullptr;
  // Points at the link to fill next, so clips are appended in track order without a special case
  // for the first.
  ActiveClip** tail = &first;
  // Track heads stand together at the start of the time chain; the first event of another kind
  // ends the loop.
  for (TimelineEvent* track = listHead->timeNext; track != nullptr && track->kind == kEventTrackHead;
       track = track->timeNext) {
    if (track->trackType != kTrackVideo && track->trackType != kTrackTransition) continue;
    for (TimelineEvent* e = track->trackNext; e != nullptr && e->kind != kEventTrackEnd; e = e->trackNext) {
      if (e->kind != kEventClipStart) continue;
      const TimelineEvent* clipEnd = ClipEndOf(e);
      // The end is exclusive: where one clip ends at 2000 and the next starts there, time 2000
      // shows the second. A clip without an end event is skipped.
      if (clipEnd == nullptr || time < e->time || time >= clipEnd->time) continue;
      *tail = CollectClip(e, clipEnd->time, time, sourceTime, listHead, msPerFrame, isPreview, width, height);
      tail = &(*tail)->next;
    }
  }

  RenderLayer* last = head;
  for (ActiveClip* a = first; a != nullptr; a = a->next) {
    auto* layer = new RenderLayer;
    layer->kind = a->trackType;
    layer->track = a->track;
    layer->clipTime = a->time;
    layer->fps = a->fps;
    layer->mediaType = a->mediaType;
    layer->frameIndex = a->frameIndex;
    layer->transitionPercent = a->transitionPercent;
    layer->positionPercent = a->positionPercent;
    layer->alpha = a->alpha;
    layer->name = a->name;
    layer->effects = CopyChain(a->effects);
    if (CopiesHeader(a->mediaType) && a->header) layer->header.Assign(a->header.data(), a->header.size());
    if (layer->kind == kLayerVideo) {
      // The flag survives just on the last clip collected, because a later one would be drawn over
      // it and its frames could not be copied unchanged.
      layer->copyFlag = !a->name.empty() && a->next == nullptr ? a->copyFlag : 0;
    } else {
      bool foundA = false;
      bool foundB = false;
      // Searches the collected clips, not the layers, so a source on a track above the transition
      // is found although its layer isn't built yet. A track without an active clip leaves its
      // slot marked as not found.
      for (ActiveClip* s = first; s != nullptr && !(foundA && foundB); s = s->next) {
        if (!foundA && s->track == a->leftTrack) {
          FillSource(layer, 0, *s);
          foundA = true;
        } else if (!foundB && s->track == a->rightTrack) {
          FillSource(layer, 1, *s);
          foundB = true;
        }
      }
    }
    layer->prev = last;
    last->next = layer;
    last = layer;
  }

  // The clips a transition joins are drawn only as its sources.
  for (ActiveClip* a = first; a != nullptr; a = a->next) {
    if (a->trackType != kTrackTransition) continue;
    int removed = 0;
    // Runs after all layers are built, so a source's position relative to its transition doesn't
    // matter. At most two layers go, one for each joined track.
    for (RenderLayer* layer = head->next; layer != nullptr && removed < 2;) {
      RenderLayer* next = layer->next;
      if (layer->track == a->leftTrack || layer->track == a->rightTrack) {
        UnlinkLayer(layer);
        FreeLayer(layer);
        ++removed;
      }
      layer = next;
    }
  }

  // A plain full-frame video hides everything beneath it.
  RenderLayer* top = head;
  while (top->next != nullptr) top = top->next;
  // Goes from the topmost layer down and stops at the first video with a name and no effects.
  // Layers above it stay.
  for (RenderLayer* layer = top; layer != head; layer = layer->prev) {
    if (layer->kind != kLayerVideo || layer->name.empty() || layer->effects != nullptr) continue;
    // Unlinking gives this layer a new prev, so the loop reads it afresh until just the head is
    // left below.
    while (layer->prev != head) {
      RenderLayer* below = layer->prev;
      UnlinkLayer(below);
      FreeLayer(below);
    }
    break;
  }

  FreeActiveClipList(first);
  return head;
}

void FreeActiveClips(RenderLayer* head) {
  while (head != nullptr) {
    RenderLayer* next = head->next;
    FreeLayer(head);
    head = next;
  }
}

void TitleTempFiles(std::int32_t time, std::int16_t isPreview, std::int16_t width, std::int16_t height,
                    TimelineEvent* clip, FilterNode* copiedList) {
  // Both sides must exceed the limit: 640 x 240 gets no cache file.
  if (width <= 320 || height <= 240 || clip == nullptr) return;
  const TimelineEvent* clipEnd = ClipEndOf(clip);
  if (clipEnd == nullptr) return;
  // At least 1, as the percent below divides by it.
  const std::int64_t length = std::max<std::int64_t>(static_cast<std::int64_t>(clipEnd->time) - clip->time, 1);
  const float rate = isPreview != 0 ? App().preview.VFramesPerSec : App().makeMovie.VFramesPerSec;
  // A rate that is infinite, not a number or below 1 counts as one frame per second.
  const double fps = std::isfinite(rate) && rate >= 1.0f ? rate : 1.0;
  const std::int64_t percent = (static_cast<std::int64_t>(time) - clip->time) * 100 / length;
  // The clip's last output frame: the next one lies past its end. (Percent and step, each
  // truncated to whole numbers, would miss it on most frame rates.)
  const bool lastFrame = static_cast<double>(static_cast<std::int64_t>(time) - clip->time) + 1000.0 / fps >= static_cast<double>(length);

  FilterNode* own = clip->filterList;
  FilterNode* copy = copiedList;
  // The copy has the same nodes in the same order, so walking both lists in step pairs each record
  // with its copy.
  for (; own != nullptr && copy != nullptr; own = own->next, copy = copy->next) {
    if (own->id != kEffectTitleGenerator) continue;
    FilterParam* mine = own->paramList;
    FilterParam* theirs = copy->paramList;
    if (mine == nullptr || theirs == nullptr || mine->pointSet == nullptr || theirs->pointSet == nullptr) continue;
    if (mine->path2[0] == '\0') {
      std::string name;
      // On failure the record keeps its empty path, and the title is drawn without a cache.
      if (GetTempFileName(0, "tlt", 0, name) == 0) continue;
      // A name as long as the field is refused too, since the terminating zero needs a byte. The
      // file already exists at this point, hence the deletion.
      if (name.size() >= sizeof mine->path2) {  // the engine would not find it: draw uncached
        DeleteFilePath(name);
        continue;
      }
      TitleFilesMade().insert(name);
      std::memset(mine->path2, 0, sizeof mine->path2);
      std::memset(theirs->path2, 0, sizeof theirs->path2);
      std::memcpy(mine->path2, name.data(), name.size());
      std::memcpy(theirs->path2, name.data(), name.size());
      // Above 0 when the render starts inside the clip: 1000 ms into a clip of 4000 stores 25.
      const auto p = static_cast<std::int16_t>(std::clamp<std::int64_t>(percent, -32768, 32767));
      mine->pointSet->values[kTitleStartPercent] = p;
      theirs->pointSet->values[kTitleStartPercent] = p;
      // Just this render's copy asks for the file to be written. Later frames copy the clip's own
      // record, find 0 there and leave the file alone.
      mine->pointSet->values[kTitleWriteCache] = 0;
      theirs->pointSet->values[kTitleWriteCache] = 1;
      mine->pointSet->values[kTitleDone] = 0;
      theirs->pointSet->values[kTitleDone] = 0;
    } else if (lastFrame) {
      // For a clip of 1000 ms at 30 frames per second, 967 ms in counts as the last frame, because
      // 967 + 33.3 passes the end. The render's copy keeps the name, so this frame can still use
      // the file; deletion waits for DeleteTitleTempFiles.
      const std::string name(mine->path2, strnlen(mine->path2, sizeof mine->path2));
      if (TitleFilesMade().count(name) != 0) TitleFilesReleased().push_back(name);
      std::memset(mine->path2, 0, sizeof mine->path2);
      mine->pointSet->values[kTitleStartPercent] = 100;
      mine->pointSet->values[kTitleDone] = 1;
    }
  }
}

// Call it when no frame that uses the files remains to be drawn. Names still held by records are
// handled first, then those the clips released.
void DeleteTitleTempFiles(TimelineEvent* listHead) {
  for (TimelineEvent* e = listHead; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart) continue;
    for (FilterNode* node = e->filterList; node != nullptr; node = node->next) {
      FilterParam* first = node->paramList;
      if (node->id != kEffectTitleGenerator || first == nullptr || first->path2[0] == '\0') continue;
      // The length is bounded by the field, so a path without a terminating zero isn't read past
      // its end.
      DeleteTitleFile(std::string(first->path2, strnlen(first->path2, sizeof first->path2)));
      std::memset(first->path2, 0, sizeof first->path2);
      if (first->pointSet != nullptr) {
        for (int i = kTitleStartPercent; i <= kTitleDone; ++i) first->pointSet->values[i] = 0;
      }
    }
  }
  // These names are no longer in any record, as the last frame cleared them, so the walk above
  // can't find them.
  for (const std::string& name : TitleFilesReleased()) DeleteTitleFile(name);
  TitleFilesReleased().clear();
}
