/*
 * Saves and loads a document's timeline, drops clips whose source files are gone and tells the
 * user which ones went. A save writes the leading sections and the body to a temporary file, then
 * copies that over the target. A load takes the whole file into memory, parses the leading
 * sections into a TleStage and the body into a new event list, indexes and view values, and puts
 * them into the document only when all of it has been read. The writing and reading functions here
 * come in pairs that must agree on order, labels and limits. The shared TimelineLoader holds the
 * loaded clips between the reading of the tracks and the assembly of the list.
 */
#include "model/tle_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "model/app_state.h"
#include "model/clip_index.h"
#include "model/clip_operations.h"
#include "model/document_indexes.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/file_helpers.h"
#include "model/media_types.h"
#include "model/model_alloc.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/timeline_index.h"
#include "model/tle_load_state.h"
#include "model/tle_sections.h"
#include "model/tle_tracks.h"
#include "model/view_services.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/numbered_names.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"
#include "platform/win/temp_files.h"

namespace {

constexpr UINT kRemovedClipsString = 61440;
// The writers cut number and note texts to these limits and ReadMarkTexts refuses longer ones, so
// a change here also decides which existing files can still be loaded.
constexpr std::size_t kMaxNumberTextBytes = 127;
constexpr std::size_t kMaxNoteTextBytes = 255;
constexpr std::size_t kReportedPaths = 10;

// Counts along the time chain of the whole list, on all tracks. The result saturates instead of
// wrapping: 70000 clips give 65535, not 4464.
WORD CountClipStarts(const TimelineEvent* list) {
  unsigned count = 0;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventClipStart) ++count;
  }
  return static_cast<WORD>(count > 0xFFFF ? 0xFFFF : count);
}

// An empty index writes nothing at all and counts as success; ReadClipIndex accepts the missing
// section. The first failed line ends the writing with 0.
int WriteClipIndex(TleWriter& w, const MarkerRecord* first) {
  if (first == nullptr) return 1;
  if (!WriteMarkLine(w, "Marker Begin")) return 0;
  for (const MarkerRecord* m = first; m != nullptr; m = m->next) {
    // A path over the limit fails the save, where the mark texts below are merely shortened: a
    // shortened path would name another file.
    if (m->path.size() > kMaxStoredPathBytes || !WriteCountedText(w, m->path) ||
        !WriteLongLine(w, static_cast<std::uint32_t>(m->start)) || !WriteIntLine(w, m->track)) {
      return 0;
    }
    // A clip without marks gets no "Mark Begin" block, so the next thing in the file is the next
    // clip or "Marker End".
    if (m->marks == nullptr) continue;
    if (!WriteMarkLine(w, "Mark Begin")) return 0;
    for (const MarkRecord* k = m->marks; k != nullptr; k = k->next) {
      if (!WriteLongLine(w, static_cast<std::uint32_t>(k->time)) ||
          !WriteCountedText(w, Utf8Prefix(TextBlockString(k->number), kMaxNumberTextBytes)) ||
          !WriteCountedText(w, Utf8Prefix(TextBlockString(k->note), kMaxNoteTextBytes))) {
        return 0;
      }
    }
    if (!WriteMarkLine(w, "Mark End")) return 0;
  }
  return WriteMarkLine(w, "Marker End");
}

int WriteTimelineIndex(TleWriter& w, const IndexEntry* first) {
  if (first == nullptr) return 1;
  if (!WriteMarkLine(w, "Index Begin")) return 0;
  for (const IndexEntry* e = first; e != nullptr; e = e->next) {
    if (!WriteLongLine(w, static_cast<std::uint32_t>(e->time)) ||
        !WriteCountedText(w, Utf8Prefix(TextBlockString(e->number), kMaxNumberTextBytes)) ||
        !WriteCountedText(w, Utf8Prefix(TextBlockString(e->note), kMaxNoteTextBytes))) {
      return 0;
    }
  }
  return WriteMarkLine(w, "Index End");
}

// The number text and the note of a mark or an index entry.
bool ReadMarkTexts(TleCursor& in, std::string* number, std::string* note) {
  return in.ReadCountedText(number, kMaxNumberTextBytes) && in.ReadCountedText(note, kMaxNoteTextBytes);
}

// Reads what WriteClipIndex wrote. Match goes back when the text differs, so a file without this
// section leaves the cursor where it was and the timeline index can be tried at the same place.
bool ReadClipIndex(TleCursor& in, DocumentIndexes& indexes) {
  if (!in.Match("Marker Begin")) return true;
  // Match took only the words, so the line end has to be skipped separately.
  if (!in.Skip(kLineEndBytes)) return false;
  // Each turn first tests for the end mark; on a difference the same bytes are read again as the
  // next clip's counted path.
  while (!in.Match("Marker End")) {
    std::string path;
    std::int32_t start = 0;
    std::int16_t track = 0;
    if (!in.ReadCountedText(&path, kMaxStoredPathBytes) || !in.ReadLongLine(&start) || !in.ReadIntLine(&track)) {
      return false;
    }
    if (!in.Match("Mark Begin")) continue;
    if (!in.Skip(kLineEndBytes)) return false;
    while (!in.Match("Mark End")) {
      std::int32_t time = 0;
      std::string number;
      std::string note;
      if (!in.ReadLongLine(&time) || !ReadMarkTexts(in, &number, &note)) return false;
      // Entries are added mark by mark, with path, start and track naming the clip. A clip that
      // was written without marks therefore adds nothing to the index.
      if (!indexes.AddClipIndexMark(path, start, static_cast<std::int8_t>(track), number, time, note)) return false;
    }
    if (!in.Skip(kLineEndBytes)) return false;
  }
  return in.Skip(kLineEndBytes);
}

// Same scheme as ReadClipIndex with a single level: an absent section is success, and a broken
// entry or a failed addition fails the load.
bool ReadTimelineIndex(TleCursor& in, DocumentIndexes& indexes) {
  if (!in.Match("Index Begin")) return true;
  if (!in.Skip(kLineEndBytes)) return false;
  while (!in.Match("Index End")) {
    std::int32_t time = 0;
    std::string number;
    std::string note;
    if (!in.ReadLongLine(&time) || !ReadMarkTexts(in, &number, &note)) return false;
    if (!indexes.AddTimelineIndexEntry(time, number, note)) return false;
  }
  return in.Skip(kLineEndBytes);
}

// The view values of the body, read before they are put in place.
struct BodyValues {
  WORD timeScale = 0;
  WORD trackSize = 0;
  LONG duration = 0;
};

// Reads the five opening lines in the order WriteTimelineBody writes them. The output is filled in
// only after all range checks have passed, so a failure leaves it as it was.
bool ReadViewValues(TleCursor& in, BodyValues* v) {
  std::int16_t scale = 0;
  std::int16_t size = 0;
  std::int16_t mode = 0;
  std::int32_t duration = 0;
  // The numbers are the lengths of the labels, which are skipped without comparison: "Track
  // Height:" has 13 characters, and ReadIntLine then takes the 8-byte field and its CR LF.
  // Rewording a label in WriteTimelineBody means changing its count here. The view option is read
  // only to get past it.
  if (!in.Skip(std::strlen("tle Begin") + kLineEndBytes) || !in.Skip(17) || !in.ReadIntLine(&scale) || !in.Skip(13) ||
      !in.ReadIntLine(&size) || !in.Skip(12) || !in.ReadIntLine(&mode) || !in.Skip(18) || !in.ReadLongLine(&duration)) {
    return false;
  }
  // The scale and the height index tables; the duration sets the timeline's width.
  if (scale < 0 || scale >= kTimeScaleCount || size < 0 || size >= kTrackSizeCount || duration < 0 ||
      duration > kMaxTimelineMs) {
    return false;
  }
  v->timeScale = static_cast<WORD>(scale);
  v->trackSize = static_cast<WORD>(size);
  v->duration = duration;
  return true;
}

// Makes one of the events that frame the list or a track: list head, list end, track head or track
// end. Null when NewEvent fails.
TimelineEvent* NewSkeletonEvent(TimelineEvent* timePrev, TimelineEvent* trackPrev, char kind, char type, int number,
                                std::int32_t time) {
  TimelineEvent* e = nullptr;
  if (!NewEvent(timePrev, trackPrev, &e)) return nullptr;
  e->kind = kind;
  e->trackType = type;
  e->trackNumber = static_cast<std::int8_t>(number);
  e->time = time;
  return e;
}

// The loaded clip L as a new clip of the list, made with the ordinary clip operations.
bool AssembleClip(TimelineEvent* list, TimelineEvent* loaded) {
  const TimelineEvent* loadedEnd = ClipEndOf(loaded);
  const bool transition = loaded->trackType == kTrackTransition;
  const bool movieClip = loaded->movieRange != nullptr;
  // Only plain clips hand over their own media type and header. Transitions and clips with a movie
  // range go in with type 0 and no header, and get their own data further down.
  const bool plain = !transition && !movieClip;
  TimelineEvent* clip = nullptr;
  // A loaded clip without an end event is inserted with its start time as its end time.
  if (!InsertClip(list, loaded->time, loaded->trackType, loaded->trackNumber, loaded->playIn, loaded->playOut,
                  plain ? loaded->mediaType : std::int16_t{0}, loaded->speed, loaded->reverse, "", loaded->fileInfo,
                  plain ? loaded->mediaHeader : nullptr, plain ? loaded->mediaHeaderSize : 0,
                  loadedEnd != nullptr ? loadedEnd->time : loaded->time, loaded->leftVolume, loaded->rightVolume,
                  nullptr, nullptr, &clip)) {
    return false;
  }
  if (plain) {
    // The reader marked a clip 501 only when its record held a sequence header.
    if (loaded->trackType == kTrackVideo && loaded->mediaType == kMediaImageSequence) {
      clip->mediaType = kMediaImageSequence;
      std::memcpy(clip->sequenceInfo, loaded->sequenceInfo, sizeof clip->sequenceInfo);
      clip->sequenceRate = loaded->sequenceRate;
      clip->transitionId = 0;
    } else {
      SetMediaTypeFromExtension(clip);
      clip->transitionId = loaded->transitionId;
    }
  } else {
    if (movieClip) {
      // The range is copied because the loaded clip keeps its own, which goes when the loader
      // frees that clip.
      clip->movieRange = CopyMovieRange(loaded->movieRange);
      if (clip->movieRange == nullptr) return false;
    }
    if (transition) {
      std::memcpy(clip->transitionTracks, loaded->transitionTracks, sizeof clip->transitionTracks);
      clip->transitionId = loaded->transitionId;
    } else {
      clip->transitionId = 0;
    }
    clip->mediaType = 0;
  }
  clip->sourceSize = loaded->sourceSize;
  // Checked after each insertion, so a single clip that does not fit the timeline rejects the
  // whole file.
  if (ValidateTimeline(list) != 0) return false;
  if (loaded->filterList != nullptr) {
    clip->filterList = ModelNew<FilterNode>();
    if (clip->filterList == nullptr) return false;
    InitFilterNode(clip->filterList);
    CopyFilterList(clip->filterList, loaded->filterList);
  }
  clip->description = DuplicateTextHandle(loaded->description);
  clip->title = DuplicateTextHandle(loaded->title);
  // A zero handle is fine when the loaded clip had no text; zero for an existing text means the
  // copy failed.
  if ((loaded->description != 0 && clip->description == 0) || (loaded->title != 0 && clip->title == 0)) return false;
  // The miniature blocks move over to the new clip.
  clip->firstThumbnail = std::exchange(loaded->firstThumbnail, nullptr);
  clip->lastThumbnail = std::exchange(loaded->lastThumbnail, nullptr);
  clip->viewRect = loaded->viewRect;
  clip->filmStrip = CopyBitmap(loaded->filmStrip);
  clip->iconBitmap = CopyBitmap(loaded->iconBitmap);
  clip->leftWave = CopyBitmap(loaded->leftWave);
  clip->rightWave = CopyBitmap(loaded->rightWave);
  clip->waveCacheInfo = loaded->waveCacheInfo;
  return true;
}

// Reads the body into a new list and indexes; false after the loader's load was aborted.
bool ReadBody(TleCursor& in, CTestDoc* doc, WORD timeBase, TimelineLoader& loader, TimelineEvent** listOut,
              DocumentIndexes& indexes, BodyValues* values) {
  // Failures here go through this, since the loader must be aborted before false is returned. The
  // caller is left with the partly built list.
  auto fail = [&] {
    loader.AbortTimelineLoad();
    return false;
  };
  if (!ReadViewValues(in, values)) return fail();
  TimelineEvent* list = NewSkeletonEvent(nullptr, nullptr, kEventListHead, kTrackNone, 0, 0);
  if (list == nullptr) return fail();
  *listOut = list;  // the caller frees it on failure
  // The list head carries the file's time base in viewStatus.
  list->viewStatus = static_cast<std::int16_t>(timeBase);
  if (NewSkeletonEvent(list, list, kEventListEnd, kTrackNone, 0, values->duration) == nullptr) return fail();
  TimelineEvent* previousHead = list;
  while (in.Match("Track Begin")) {
    if (!in.Skip(kLineEndBytes)) return fail();
    // A new head is placed behind the previous head, not behind that track's end. This keeps the
    // track heads together at the front of the time chain, where WriteTimelineBody expects them.
    TimelineEvent* head = NewSkeletonEvent(previousHead, nullptr, kEventTrackHead, 0, 0, 0);
    if (head == nullptr) return fail();
    // This is the one failure that does not go through fail(), so the abort is left to LoadTrack.
    if (!LoadTrack(in, doc, head, loader)) return false;
    // The head was made with zeros for type and number, so the track end can copy them only after
    // LoadTrack.
    if (NewSkeletonEvent(head, head, kEventTrackEnd, head->trackType, head->trackNumber, values->duration) == nullptr) {
      return fail();
    }
    if (!in.Match("Track End\r\n")) return fail();
    previousHead = head;
  }
  // The end mark is compared: a file cut off after a track would otherwise end on any 9 bytes.
  if (!ReadClipIndex(in, indexes) || !ReadTimelineIndex(in, indexes) || !in.Match("tle End\r\n")) {
    return fail();
  }
  // Clips are inserted only now, when all tracks have their head and end and the rest of the file
  // has proved readable.
  for (LoadedClipNode* node = loader.loadedFirst; node != nullptr; node = node->next) {
    if (!AssembleClip(list, node->clip)) return fail();
  }
  loader.AbortTimelineLoad();  // frees the loaded clips and closes the progress window
  return true;
}

bool SourceExists(const std::string& path) { return FileExists(path) || FileExists(path); }

// Whether a clip's source is gone or changed. `seen` remembers, for one pass over the list,
// which paths exist: a timeline uses few files for many clips.
bool SourceMissing(TimelineEvent* clip, std::unordered_map<std::string, bool>& seen) {
  // Gives true when the path does not exist, a video file has no media header, or the size differs
  // from the stored one. For an image sequence the numbered files are tested instead, one by one
  // and without the help of the map.
  const std::string& path = clip->fileInfo.path;
  if (clip->mediaType == kMediaImageSequence) {
    const ImageSequenceHeader* h = MediaHeaderOf<ImageSequenceHeader>(clip);
    if (h == nullptr) return true;
    // From field mode 3 on there are two files per frame: 10 frames mean 20 files, numbered from 0
    // to 19 in the calls below.
    const std::int32_t files = h->fieldMode >= 3 ? 2 * static_cast<std::int32_t>(h->frameCount) : h->frameCount;
    for (std::int32_t n = 0; n < files; ++n) {
      std::string name;
      if (!NextNumberedName(path, n, name) || name.empty()) continue;
      if (!FileExists(name)) return true;
    }
    return false;
  }
  auto found = seen.find(path);
  if (found == seen.end()) found = seen.emplace(path, SourceExists(path)).first;
  if (!found->second) return true;
  if (IsVideoFile(PathExtension(path)) && clip->mediaHeader == nullptr) return true;
  // A stored size of 0 means there is nothing to compare.
  if (clip->sourceSize > 0) {
    const std::uint32_t expected = clip->sourceSize;
    clip->sourceSize = 0;  // compared once
    const long long size = FileSizeOf(path);
    // The sign is tested first, because a negative result, converted to unsigned, would become a
    // huge size.
    if (size < 0 || static_cast<unsigned long long>(size) != expected) return true;
  }
  return false;
}

void RemoveClip(CTestDoc* doc, TimelineEvent* clip) {
  SelectedClip* entry = nullptr;
  // The selection entry refers to the clip, so it is taken out before the clip's events are freed.
  if (doc->FindSelectedClip(clip, &entry)) {
    doc->RemoveSelectedClip(entry);
    doc->ClearSelection();
  }
  FreeClipEvents(clip);
}

// False also when the track does not exist.
bool CoveredAt(TimelineEvent* list, int track, std::int32_t time) {
  const TimelineEvent* head = FindTrackHead(list, track);
  TimelineEvent* clip = nullptr;
  return head != nullptr && FindClipAtTime(list, time, head->trackType, track, &clip) != 0;
}

}  // namespace

// Gives each clip a bitmap of its own instead of a shared one; null stays null. The copy is made
// through the application's current timeline view.
std::shared_ptr<CBitmap> CopyBitmap(const std::shared_ptr<CBitmap>& bitmap) {
  if (bitmap == nullptr) return nullptr;
  return DuplicateBitmap(App().currentTimelineView, bitmap);
}

int WriteTimelineBody(TleWriter& w, CTestDoc* doc) {
  const TimelineEvent* list = doc->eventList;
  // A document without a proper list writes no body and still counts as success.
  if (list == nullptr || list->kind != kEventListHead) return 1;
  if (!WriteMarkLine(w, "tle Begin") ||
      !WriteLabelledIntLine(w, "Horizontal Scale:", static_cast<std::int16_t>(doc->timeScale)) ||
      !WriteLabelledIntLine(w, "Track Height:", static_cast<std::int16_t>(doc->trackSize)) ||
      !WriteLabelledIntLine(w, "View Option:", static_cast<std::int16_t>(doc->clipDisplayMode)) ||
      !WriteLabelledLongLine(w, "Timeline Duration:", static_cast<std::uint32_t>(doc->duration))) {
    return 0;
  }
  // The walk stops at the first event that is not a track head, so it relies on the heads standing
  // directly behind the list head.
  for (const TimelineEvent* e = list->timeNext; e != nullptr && e->kind == kEventTrackHead; e = e->timeNext) {
    if (!SaveTrack(w, e)) return 0;
  }
  return WriteClipIndex(w, doc->clipIndex) && WriteTimelineIndex(w, doc->timelineIndex) &&
         WriteMarkLine(w, "tle End");
}

int WriteTimelineFile(TleWriter& w, CTestDoc* doc) {
  return WriteLeadingSections(w, App(), *doc, CountClipStarts(doc->eventList)) && WriteTimelineBody(w, doc);
}

int SaveTimelineFile(const std::string& target, CTestDoc* doc) {
  return SaveTimelineFile(target, doc, [](HFILE file) { return std::make_unique<TleFileWriter>(file); });
}

// The maker chooses the writer for the temporary file's handle; the two-argument form passes one
// that makes a TleFileWriter. Returns 1 only once the target holds the complete copy.
int SaveTimelineFile(const std::string& target, CTestDoc* doc, const TleWriterMaker& makeWriter) {
  SetStatusText("Saving \"" + target + "\"");
  std::string temporary;
  if (GetTempFileName(0, "tle", 0, temporary) == 0) return 0;
  const HFILE file = _lcreat(temporary.c_str(), 0);
  if (file == HFILE_ERROR) {
    DeleteFilePath(temporary);
    return 0;
  }
  const std::unique_ptr<TleWriter> w = makeWriter(file);
  // Flush has to come before the close, as TleFileWriter may still hold gathered lines and does
  // not write them when it is destroyed.
  const bool written = WriteTimelineFile(*w, doc) != 0 && w->Flush();
  // Closed whether or not the writing succeeded, and a failed close also keeps the target from
  // being replaced.
  const bool closed = _lclose(file) == 0;
  // The target is replaced only by a complete copy; it is never deleted first.
  const bool copied = written && closed && CopyFileByParts(target, temporary) != 0;
  DeleteFilePath(temporary);
  if (!copied) return 0;
  // The replaced file can be written by its owner, as a save expects.
  struct stat st {};
  const std::string resolved = ResolvePath(target);
  // Adds only the owner's write bit and keeps the other permission bits: 0444 becomes 0644. A
  // failure here does not change the result of the save.
  if (::stat(resolved.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
    ::chmod(resolved.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }
  SetStatusText("");
  return 1;
}

int LoadTimelineBytes(const void* data, std::size_t size, CTestDoc* doc) {
  TimelineLoader& loader = TimelineLoad();
  // The loader is shared between loads, so anything an earlier one left is cleared first.
  loader.AbortTimelineLoad();
  TleCursor in(data, size);
  TleStage stage(App(), *doc);
  if (!ReadLeadingSections(in, stage, loader, doc->GetPathName())) return 0;
  TimelineEvent* list = nullptr;
  DocumentIndexes indexes;
  BodyValues values;
  if (!ReadBody(in, doc, stage.timeBase, loader, &list, indexes, &values)) {
    FreeEventList(&list);
    return 0;
  }
  // Everything was read: now it is put in place.
  stage.Apply(App(), *doc);
  // The old list is freed only here, after the last step that can make the load fail.
  FreeEventList(&doc->eventList);
  doc->eventList = list;
  // The swaps leave the document's old indexes in the local object, which goes out of scope at the
  // end.
  std::swap(doc->clipIndex, indexes.clipIndex);
  std::swap(doc->timelineIndex, indexes.timelineIndex);
  // These could still point into the old indexes.
  doc->currentMark = nullptr;
  doc->currentIndexEntry = nullptr;
  doc->timeScale = values.timeScale;
  doc->trackSize = values.trackSize;
  doc->duration = values.duration;
  doc->clipDisplayMode = 2;  // names only, whatever the file said
  doc->UpdateLayoutValues();
  doc->showMiniatures = 1;
  std::vector<std::string> removed;
  // Works on doc->eventList, so it has to follow the replacement above. Clips with missing sources
  // do not make the load fail; they are removed and reported.
  CheckClipsAfterLoad(doc, &removed);
  ReportRemovedClips(removed);
  return 1;
}

// Takes the size from the end position, goes back and reads everything at once. A short read fails
// before the document is touched, and the handle stays open for the caller.
int LoadTimelineFile(HFILE file, CTestDoc* doc) {
  const LONG size = _llseek(file, 0, FILE_END);
  if (size < 0 || _llseek(file, 0, FILE_BEGIN) != 0) return 0;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0 && _hread(file, bytes.data(), size) != size) return 0;
  return LoadTimelineBytes(bytes.data(), bytes.size(), doc);
}

// Returns 1 and marks the document modified only when clips with missing sources were removed;
// transitions taken out in the second pass are not counted. With a null removedPaths the message
// is shown here, otherwise the paths are appended and reporting is left to the caller.
int CheckClipsAfterLoad(CTestDoc* doc, std::vector<std::string>* removedPaths) {
  TimelineEvent* list = doc->eventList;
  if (list == nullptr) return 0;
  std::vector<std::string> removed;
  std::unordered_map<std::string, bool> seen;
  for (TimelineEvent* e = list; e != nullptr;) {
    TimelineEvent* next = e->timeNext;
    if (e->kind == kEventClipStart && e->trackType != kTrackTransition && e->movieRange == nullptr &&
        SourceMissing(e, seen)) {
      removed.push_back(e->fileInfo.path);
      RemoveClip(doc, e);
    }
    e = next;
  }
  // Transitions whose midpoint is not covered on both neighbouring tracks.
  TimelineEvent* track2 = FindTrackHead(list, 2);
  if (FindTrackHead(list, 1) != nullptr && track2 != nullptr && FindTrackHead(list, 3) != nullptr) {
    for (TimelineEvent* e = track2->trackNext; e != nullptr && e->kind != kEventTrackEnd;) {
      TimelineEvent* end = ClipEndOf(e);
      // Taken before a removal, and from behind the clip's end, so that the walk does not continue
      // on a freed event.
      TimelineEvent* after = end != nullptr ? end->trackNext : e->trackNext;
      if (e->kind == kEventClipStart && e->trackType == kTrackTransition && end != nullptr) {
        // The sum is formed in 64 bits so that two late times cannot overflow: a transition from
        // 1000 to 3000 is tested at 2000.
        const std::int32_t middle = static_cast<std::int32_t>((static_cast<std::int64_t>(e->time) + end->time) / 2);
        if (!CoveredAt(list, 1, middle) || !CoveredAt(list, 3, middle)) RemoveClip(doc, e);
      }
      e = after;
    }
  }
  if (removed.empty()) return 0;
  doc->SetModifiedFlag(TRUE);
  if (removedPaths != nullptr) {
    removedPaths->insert(removedPaths->end(), removed.begin(), removed.end());
  } else {
    ReportRemovedClips(removed);
  }
  return 1;
}

// One path per line after the heading, at most ten of them: 12 paths give ten lines and "and 2
// more." A path appears once for each removed clip that used it.
std::string RemovedClipsText(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::string();
  std::string text = LoadStringText(kRemovedClipsString);
  for (std::size_t i = 0; i < paths.size() && i < kReportedPaths; ++i) text += "\n" + paths[i];
  if (paths.size() > kReportedPaths) {
    char more[64];
    std::snprintf(more, sizeof more, "and %d more.", static_cast<int>(paths.size() - kReportedPaths));
    text += std::string("\n") + more;
  }
  return text;
}

void ReportRemovedClips(const std::vector<std::string>& paths) {
  // Lets LoadTimelineBytes call this without checking whether anything was removed.
  if (paths.empty()) return;
  AfxMessageBox(RemovedClipsText(paths));
}
