/*
 * Writes and reads the tracks of a timeline file: each track's own values, then its clip records
 * with media header, movie range, volume points, filters, texts and miniatures. SaveTrack calls
 * SaveClip for the clip starts on a track. LoadTrack calls change_transition for each record,
 * gives the clip its track and media type, prepares it for display and hands it to the shared
 * TimelineLoader, which owns it until the load is assembled. Labels are mostly skipped by length
 * and optional parts are recognised by their marks, so writer and reader must keep the same order.
 * Each failure in LoadTrack aborts the whole load, including clips of earlier tracks.
 */
#include "model/tle_tracks.h"

#include <cstring>
#include <string>
#include <string_view>

#include "model/clip_file_info.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/model_alloc.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/tle_effects.h"
#include "model/tle_load_state.h"
#include "model/tle_sections.h"
#include "model/view_services.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/media_headers.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"

namespace {

constexpr UINT kOutOfMemoryString = 61428;
constexpr std::size_t kMaxClipTextBytes = 127;
constexpr const char* kSequenceHeaderOld = "Image Sequence Header";
constexpr const char* kSequenceHeader = "Image Sequence File Header";
constexpr const char* kVideoHeader = "Video File Header";
constexpr const char* kWaveHeader = "Wave File Header";
constexpr const char* kImageHeader = "Image File Header";

// Stores the lowest byte first whatever the machine's byte order: 8100, which is hex 1FA4, becomes
// A4 1F 00 00.
void PutLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

const char* SideName(int side) { return side < 0 ? "Left" : "Right"; }

std::string PathExtensionOf(const TimelineEvent* clip) { return PathExtension(clip->fileInfo.path); }

bool IsTransition(const TimelineEvent* clip) { return clip->trackType == kTrackTransition; }

template <typename Header>
int WriteHeaderBlock(TleWriter& w, const TimelineEvent* clip, const char* mark) {
  const Header* h = MediaHeaderOf<Header>(clip);
  if (h == nullptr) return 1;  // an ordinary clip without a header is written without one
  const auto bytes = MediaHeaderBytes(*h);
  return WriteMarkLine(w, mark) && WriteBytes(w, bytes.data(), bytes.size());
}

// The mark tells change_transition which header structure to rebuild, so a mark and its structure
// must be changed on both sides. A type that is neither a sequence, video nor wave gets the image
// header.
int WriteMediaHeaderOf(TleWriter& w, const TimelineEvent* clip) {
  const std::int16_t type = clip->mediaType;
  if (type == kMediaImageSequence) return WriteHeaderBlock<ImageSequenceHeader>(w, clip, kSequenceHeader);
  if (IsVideoMediaType(type)) return WriteHeaderBlock<VideoFileHeader>(w, clip, kVideoHeader);
  if (IsWaveMediaType(type)) return WriteHeaderBlock<WaveFileHeader>(w, clip, kWaveHeader);
  return WriteHeaderBlock<ImageFileHeader>(w, clip, kImageHeader);
}

template <typename Header>
bool ReadHeaderBlock(TleCursor& in, TimelineEvent* clip, Header* out = nullptr) {
  // The mark itself was consumed by the caller's Match. The size is checked here because the
  // header is taken directly from the cursor's memory before the cursor moves.
  if (!in.Skip(kLineEndBytes) || in.remaining() < sizeof(Header)) return false;
  Header h;
  MediaHeaderFromBytes(in.here(), sizeof(Header), &h);
  in.Skip(sizeof(Header));
  if (out != nullptr) *out = h;
  return SetMediaHeader(clip, &h, sizeof h) != 0;
}

// A text of at most 127 bytes, cut on a character boundary.
std::string_view ClipText(HGLOBAL h, std::string& holder) {
  // The returned view refers to the characters in holder, so holder must stay alive and unchanged
  // while the view is used.
  holder = TextBlockString(h);
  return Utf8Prefix(holder, kMaxClipTextBytes);
}

int WriteClipText(TleWriter& w, HGLOBAL text, const char* what) {
  std::string holder;
  const std::string_view t = ClipText(text, holder);
  const std::string name(what);
  if (!WriteMarkLine(w, "Begin of " + name)) return 0;
  // An empty text is written as length 0 followed by a "No Title" or "No Description" line;
  // ReadClipText relies on the 0 to expect that line.
  if (t.empty()) {
    if (!WriteIntLine(w, 0) || !WriteMarkLine(w, "No " + name)) return 0;
  } else if (!WriteCountedText(w, t)) {
    return 0;
  }
  return WriteMarkLine(w, "End of " + name);
}

// A clip without a range still gets a line, so the reader can tell the two cases apart.
int WriteMovieBlock(TleWriter& w, const IntermediateMovieRange* range) {
  if (range == nullptr) return WriteMarkLine(w, "No Intermediate Movie");
  const std::size_t nameLength = strnlen(range->name, kMaxRangeNameBytes);
  return WriteMarkLine(w, "Intermediate Movie Begin:") && WriteLongLine(w, static_cast<std::uint32_t>(range->start)) &&
         WriteLongLine(w, static_cast<std::uint32_t>(range->end)) &&
         WriteIntLine(w, static_cast<std::int16_t>(nameLength)) && WriteMarkLine(w, std::string_view(range->name, nameLength)) &&
         WriteNoteBlock(w, range->note) && WriteMarkLine(w, "Intermediate Movie End:");
}

bool SkipLabel(TleCursor& in, std::size_t label) { return in.Skip(label); }

// The label is passed over by its length, colon included, and not compared: "Starting Time:"
// counts 14. Rewording a label in SaveClip needs the matching number changed in change_transition.
bool ReadLabelledLong(TleCursor& in, std::size_t label, std::int32_t* value) {
  return in.Skip(label) && in.ReadLongLine(value);
}

bool ReadLabelledInt(TleCursor& in, std::size_t label, std::int16_t* value) {
  return in.Skip(label) && in.ReadIntLine(value);
}

// A counted path of up to 4095 bytes (0: none).
bool ReadPath(TleCursor& in, std::string* path) { return in.ReadCountedText(path, kMaxStoredPathBytes); }

// Ownership passes to the caller's pointer before the rest is read, so a failure further on leaves
// the range reachable from the clip and nothing is freed here.
bool ReadMovieBlock(TleCursor& in, IntermediateMovieRange** out) {
  if (in.Match("No Intermediate Movie")) return in.Skip(kLineEndBytes);
  IntermediateMovieRange* range = NewMovieRange(0, 0, nullptr);
  if (range == nullptr) return false;
  *out = range;  // the clip owns it from here
  char times[2 * kLongLineBytes];
  std::int16_t nameLength = 0;
  // 25 is the length of "Intermediate Movie Begin:"; the 23 skipped at the end is that of
  // "Intermediate Movie End:".
  if (!in.Skip(25 + kLineEndBytes) || !in.Read(times, sizeof times) || !in.ReadIntLine(&nameLength)) return false;
  // The length comes from the file and the name goes into a fixed array, so a negative or
  // oversized value must be refused before the read.
  if (nameLength < 0 || static_cast<std::size_t>(nameLength) > kMaxRangeNameBytes ||
      !in.Read(range->name, static_cast<std::size_t>(nameLength)) || !in.Skip(kLineEndBytes)) {
    return false;
  }
  range->start = static_cast<std::int32_t>(static_cast<std::uint32_t>(LeadingNumber(times, kLongFieldBytes)));
  range->end = static_cast<std::int32_t>(static_cast<std::uint32_t>(LeadingNumber(times + kLongLineBytes, kLongFieldBytes)));
  return ReadNoteBlock(in, &range->note) && in.Skip(23 + kLineEndBytes);
}

// Title or description: 0 for a record outside the format or a block that cannot be made (the
// message is shown).
bool ReadClipText(TleCursor& in, const char* what, const std::string& outOfMemory, HGLOBAL* text) {
  const std::string name(what);
  std::int16_t length = 0;
  if (!in.Skip(std::strlen("Begin of ") + name.size() + kLineEndBytes) || !in.ReadIntLine(&length)) return false;
  if (length == 0) {
    if (!in.Skip(std::strlen("No ") + name.size() + kLineEndBytes)) return false;
  } else {
    // The sign is tested first, since a negative length cast to an unsigned size would become
    // enormous. The line end must fit as well as the text.
    if (length < 0 || static_cast<std::size_t>(length) > kMaxClipTextBytes ||
        in.remaining() < static_cast<std::size_t>(length) + kLineEndBytes) {
      return false;
    }
    const std::string value(in.here(), static_cast<std::size_t>(length));
    in.Skip(value.size() + kLineEndBytes);
    *text = MakeTextBlock(value);
    // A text that begins with a zero byte counts as empty, so having no block for it is accepted.
    // For other texts a missing block means that it could not be made.
    if (*text == 0 && value.find('\0') != 0) {
      AfxMessageBox(outOfMemory);
      return false;
    }
  }
  return in.Skip(std::strlen("End of ") + name.size() + kLineEndBytes);
}

// A thumbnail block from the file; its header always says 60 x 45, 8100 bytes.
bool ReadThumbnail(TleCursor& in, void** out) {
  if (in.remaining() < kThumbnailBytes) return false;
  // The block is returned locked, as a plain pointer. Code that needs its handle, such as
  // tle_save_dib, gets it back with GlobalHandle.
  const HGLOBAL h = GlobalAlloc(GHND, kThumbnailBytes);
  void* p = h != 0 ? GlobalLock(h) : nullptr;
  if (p == nullptr) {
    if (h != 0) GlobalFree(h);
    return false;
  }
  in.Read(p, kThumbnailBytes);
  auto* header = static_cast<std::uint8_t*>(p);
  // Offsets 4, 8 and 20 are the width, height and image size of a BITMAPINFOHEADER. Overwriting
  // them keeps a file from claiming dimensions larger than the fixed block.
  PutLE32(header + 4, kThumbnailWidth);
  PutLE32(header + 8, kThumbnailHeight);
  PutLE32(header + 20, kThumbnailPixelBytes);
  *out = p;
  return true;
}

// The first miniature of a still image made from the file itself.
void MakeThumbnailFromImage(TimelineEvent* clip) {
  const IMGHANDLE image = ImgLoad(clip->fileInfo.path);
  // A negative handle means the image could not be loaded; the clip then simply has no miniature
  // and the load goes on.
  if (image < 0) return;
  clip->firstThumbnail = MakeThumbnailBlock(image);
  ImgFree(image);
}

void FreeLoadedClip(TimelineEvent* clip) { FreeClipEvents(clip); }

// The waveforms of a clip by its track's view status: channel 0 in statuses 2 and 3, and
// channel 1 in status 3 when the sound has two channels.
void DrawWaveforms(CTestDoc* doc, CDC* dc, TimelineEvent* clip, std::int16_t viewStatus, int channels) {
  // Statuses 0 and 1 draw no waveform. With status 3, a mono sound still gets channel 0 only.
  if (viewStatus != 2 && viewStatus != 3) return;
  DrawClipWaveform(doc, dc, clip, 0);
  if (viewStatus == 3 && channels == 2) DrawClipWaveform(doc, dc, clip, 1);
}

void PrepareForDisplay(CTestDoc* doc, TimelineEvent* clip, const TimelineEvent* trackHead) {
  const TimelineViewServices& views = ViewServices();
  // Without a device context the drawing is skipped and nothing is reported, so a load works
  // without a main window.
  if (views.getMainWindowDC == nullptr) return;
  CDC* dc = views.getMainWindowDC();
  if (dc == nullptr) return;
  if (IsTransition(clip)) {
    LoadTransitionIcon(doc, dc, clip);
  } else if (clip->trackType == kTrackAudio) {
    if (clip->mediaHeader != nullptr) {
      // The clip's rectangle is requested before its waveforms are drawn, here and in the video
      // branch.
      ClipRectInView(doc, dc, clip);
      const WaveFileHeader* wave = MediaHeaderOf<WaveFileHeader>(clip);
      // A header of another kind gives no wave data, and the sound is then treated as having one
      // channel.
      DrawWaveforms(doc, dc, clip, trackHead->viewStatus, wave != nullptr ? wave->format.nChannels : 1);
    }
  } else if (clip->trackType == kTrackVideo) {
    ClipRectInView(doc, dc, clip);
    const VideoFileHeader* video = MediaHeaderOf<VideoFileHeader>(clip);
    if (clip->mediaType == kMediaAvi && video != nullptr && video->audio.hasAudio != 0) {
      DrawWaveforms(doc, dc, clip, trackHead->viewStatus, video->audioFormat.nChannels);
    }
  }
  // No branch above returns early, so a context that was obtained reaches this release.
  if (views.releaseMainWindowDC != nullptr) views.releaseMainWindowDC(dc);
}

}  // namespace

// A negative side selects the left channel and other values the right. Reader and writer build the
// marks from the same name, so a list must be loaded with the side it was saved with.
int SaveVolumeEnvelope(TleWriter& w, const VolumePoint* first, int side) {
  const std::string name = std::string(SideName(side)) + " Channel Volume Control";
  if (first == nullptr) return WriteMarkLine(w, "No " + name);
  if (!WriteMarkLine(w, "Begin " + name)) return 0;
  for (const VolumePoint* p = first; p != nullptr; p = p->next) {
    // Each point is two number lines, position then level, sent as one piece; LoadVolumeEnvelope
    // reads back the same size.
    char piece[2 * kIntLineBytes];
    FormatIntField(piece, kIntFieldBytes, p->position);
    CopyFieldLine(piece, piece, kIntFieldBytes);
    FormatIntField(piece + kIntLineBytes, kIntFieldBytes, p->level);
    CopyFieldLine(piece + kIntLineBytes, piece + kIntLineBytes, kIntFieldBytes);
    if (!WriteBytes(w, piece, sizeof piece)) return 0;
  }
  return WriteMarkLine(w, "End " + name);
}

int LoadVolumeEnvelope(TleCursor& in, VolumePoint** list, int side) {
  const std::string name = std::string(SideName(side)) + " Channel Volume Control";
  *list = nullptr;
  if (in.Match("No " + name)) return in.Skip(kLineEndBytes) ? 1 : 0;
  if (!in.Skip(name.size() + 6 + kLineEndBytes)) return 0;  // "Begin " and the name
  VolumePoint** tail = list;
  const std::string end = "End " + name;
  // The points have no count, so reading goes on until the end mark. Data that stops before it
  // fails in the read below.
  while (!in.Match(end)) {
    char piece[2 * kIntLineBytes];
    if (!in.Read(piece, sizeof piece)) return 0;
    VolumePoint* point = ModelNew<VolumePoint>();
    // Points already read stay linked in the caller's list, so they remain reachable from the clip
    // when change_transition gives up.
    if (point == nullptr) return 0;
    point->position = static_cast<std::int16_t>(LeadingNumber(piece, kIntFieldBytes));
    point->level = static_cast<std::int16_t>(LeadingNumber(piece + kIntLineBytes, kIntFieldBytes));
    *tail = point;
    tail = &point->next;
  }
  return in.Skip(kLineEndBytes) ? 1 : 0;
}

// Writes the number of miniatures and then their blocks back to back, with a single line end after
// the last. The reader expects the same count and a fixed size for each block.
int tle_save_dib(TleWriter& w, const TimelineEvent* clip) {
  // The last miniature is written only for a video file or an image sequence, even when another
  // clip holds one.
  const bool two = IsVideoFile(PathExtensionOf(clip)) || clip->mediaType == kMediaImageSequence;
  const void* blocks[2] = {};
  int count = 0;
  for (const void* block : {clip->firstThumbnail, two ? clip->lastThumbnail : nullptr}) {
    // A fixed number of bytes is written from each block, so a smaller one is left out rather than
    // read past its end.
    if (block != nullptr && GlobalSize(GlobalHandle(block)) >= kThumbnailBytes) blocks[count++] = block;
  }
  if (count == 0) return 1;  // a still without a miniature is written without the section
  if (!WriteLabelledIntLine(w, "Number of DIB:", static_cast<std::int16_t>(count))) return 0;
  for (int i = 0; i < count; ++i) {
    if (!WriteBytes(w, blocks[i], kThumbnailBytes)) return 0;
  }
  return WriteBytes(w, "\r\n", kLineEndBytes);
}

int SaveClip(TleWriter& w, const TimelineEvent* clip) {
  // A clip is two events, start and end. The record is taken from the start, and only the ending
  // time comes from the other.
  const TimelineEvent* end = ClipEndOf(clip);
  const bool transition = IsTransition(clip);
  // Only a plain clip stores a media header. Transitions and clips standing for a movie range go
  // without one, and LoadTrack does not demand it from them.
  const bool plainClip = !transition && clip->movieRange == nullptr;
  std::int16_t transitionId = clip->transitionId;
  if (!transition && clip->movieRange != nullptr) {
    // The stored id has several uses: a transition or an ordinary clip keeps its own, a movie
    // range gets 0, and an image sequence gets its media type, which LoadTrack recognises on
    // loading.
    transitionId = 0;
  } else if (!transition && clip->mediaType == kMediaImageSequence) {
    transitionId = kMediaImageSequence;
  }
  // Checked before the first byte of the record, because ReadPath refuses longer paths and the
  // file could not be loaded again.
  if (clip->fileInfo.path.size() > kMaxStoredPathBytes || clip->waveCacheInfo.path.size() > kMaxStoredPathBytes) {
    return 0;
  }
  if (!WriteMarkLine(w, "Clip Begin") || !WriteMarkLine(w, "File Detail") || !WriteCountedText(w, clip->fileInfo.path)) {
    return 0;
  }
  if (!clip->waveCacheInfo.path.empty() &&
      (!WriteMarkLine(w, "File Detail Bak") || !WriteCountedText(w, clip->waveCacheInfo.path))) {
    return 0;
  }
  // The chain stops at the first failed write, and its order is the one change_transition reads
  // in. Clips that are not transitions store 0 for both track numbers, so those lines exist in
  // every record.
  const bool ok =
      WriteLabelledLongLine(w, "Starting Time:", static_cast<std::uint32_t>(clip->time)) &&
      WriteLabelledLongLine(w, "Ending Time:", static_cast<std::uint32_t>(end != nullptr ? end->time : clip->time)) &&
      WriteLabelledLongLine(w, "PlayIn Time:", static_cast<std::uint32_t>(clip->playIn)) &&
      WriteLabelledLongLine(w, "PlayOut Time:", static_cast<std::uint32_t>(clip->playOut)) &&
      WriteLabelledIntLine(w, "Play Speed:", clip->speed) && WriteLabelledIntLine(w, "Play Reverse:", clip->reverse) &&
      WriteLabelledIntLine(w, "Transition ID:", transitionId) && (!plainClip || WriteMediaHeaderOf(w, clip)) &&
      WriteLabelledIntLine(w, "Left Transition Clip Track Number:", transition ? clip->transitionTracks[0] : 0) &&
      WriteLabelledIntLine(w, "Right Transition Clip Track Number:", transition ? clip->transitionTracks[1] : 0) &&
      WriteMovieBlock(w, clip->movieRange) && SaveVolumeEnvelope(w, clip->leftVolume, -1) &&
      SaveVolumeEnvelope(w, clip->rightVolume, 1) && SaveFilterList(w, clip->filterList) &&
      WriteClipText(w, clip->title, "Title") && WriteClipText(w, clip->description, "Description") &&
      (!IsImageMediaType(clip->mediaType) || tle_save_dib(w, clip)) && WriteMarkLine(w, "Clip End");
  return ok ? 1 : 0;
}

int SaveTrack(TleWriter& w, const TimelineEvent* head) {
  char typeField[kIntLineBytes];
  // The type is a single character in a field as wide as a number, which lets the reader take it
  // as a field of fixed size.
  std::memset(typeField, ' ', kIntFieldBytes);
  typeField[0] = head->trackType;
  typeField[1] = '\0';
  CopyFieldLine(typeField, typeField, kIntFieldBytes);
  if (!WriteMarkLine(w, "Track Begin") || !WriteLabelledIntLine(w, "View Status:", head->viewStatus) ||
      !WriteMarkLine(w, "Track Status") || !WriteIntLine(w, head->mediaType) || !WriteBytes(w, "Track Type:", 11) ||
      !WriteBytes(w, typeField, sizeof typeField) || !WriteLabelledIntLine(w, "Track Number:", head->trackNumber)) {
    return 0;
  }
  // End events are passed over, as SaveClip finds them from their start. The walk stops at the
  // track's end event or at the end of the chain.
  for (const TimelineEvent* e = head->trackNext; e != nullptr && e->kind != kEventTrackEnd; e = e->trackNext) {
    if (e->kind == kEventClipStart && !SaveClip(w, e)) return 0;
  }
  return WriteMarkLine(w, "Track End");
}

// Reads one clip record, transition or not, into a new pair of start and end events. The cursor
// must stand after the "Clip Begin" line, and it is left before "Clip End", which LoadTrack
// checks. On failure the pair is released and out stays null; on success the caller owns it.
int change_transition(TleCursor& in, CTestDoc* /*doc*/, TimelineEvent** out, bool* sequenceHeader) {
  *out = nullptr;
  if (sequenceHeader != nullptr) *sequenceHeader = false;
  TimelineEvent* clip = nullptr;
  TimelineEvent* end = nullptr;
  if (!NewEvent(nullptr, nullptr, &clip)) return 0;
  clip->kind = kEventClipStart;
  if (!NewTrackEvent(clip, &end)) {
    // Only the start exists at this point, so it is freed alone; from here on, fail releases both
    // events together.
    FreeEvent(clip);
    return 0;
  }
  end->kind = kEventClipEnd;
  auto fail = [&] {
    FreeLoadedClip(clip);
    return 0;
  };

  std::string path;
  if (!in.Skip(std::strlen("File Detail") + kLineEndBytes) || !ReadPath(in, &path)) return fail();
  if (!path.empty()) {
    SetClipFilePath(&clip->fileInfo, path);
    // SaveClip writes no such line; it is accepted when present and otherwise nothing is consumed.
    // It is looked for only after a path that is not empty.
    if (in.Match("Clip Byte Size:")) {
      if (!in.ReadLongLine(&clip->sourceSize)) return fail();
    }
  }
  // An optional part: SaveClip leaves it out when the clip has no such path.
  if (in.Match("File Detail Bak")) {
    std::string cache;
    if (!in.Skip(kLineEndBytes) || !ReadPath(in, &cache)) return fail();
    if (!cache.empty()) SetClipFilePath(&clip->waveCacheInfo, cache);
  }
  // The numbers are the lengths of the labels in SaveClip, from 14 for "Starting Time:" to 14 for
  // "Transition ID:". The second time belongs to the end event.
  if (!ReadLabelledLong(in, 14, &clip->time) || !ReadLabelledLong(in, 12, &end->time) ||
      !ReadLabelledLong(in, 12, &clip->playIn) || !ReadLabelledLong(in, 13, &clip->playOut) ||
      !ReadLabelledInt(in, 11, &clip->speed) || !ReadLabelledInt(in, 13, &clip->reverse) ||
      !ReadLabelledInt(in, 14, &clip->transitionId)) {
    return fail();
  }
  // A speed divides every source time.
  if (clip->speed <= 0) return fail();

  bool sequence = false;
  // This form holds three plain number lines instead of a header block. The clip gets no media
  // header from it, so LoadTrack goes on to call LoadMediaHeader.
  if (in.Match(kSequenceHeaderOld)) {
    sequence = true;
    if (!in.Skip(kLineEndBytes) || !in.ReadIntLine(&clip->sequenceInfo[0]) || !in.ReadIntLine(&clip->sequenceInfo[1]) ||
        !in.ReadIntLine(&clip->sequenceRate)) {
      return fail();
    }
  } else if (in.Match(kSequenceHeader)) {
    sequence = true;
    ImageSequenceHeader h;
    if (!ReadHeaderBlock(in, clip, &h)) return fail();
    // The header's values are copied into the clip, so both sequence forms fill the same three
    // fields.
    clip->sequenceInfo[0] = static_cast<std::int16_t>(h.fieldMode);
    clip->sequenceInfo[1] = static_cast<std::int16_t>(h.frameCount);
    clip->sequenceRate = static_cast<std::int16_t>(h.framesPerSecond);
  } else if (in.Match(kVideoHeader)) {
    if (!ReadHeaderBlock<VideoFileHeader>(in, clip)) return fail();
  } else if (in.Match(kWaveHeader)) {
    if (!ReadHeaderBlock<WaveFileHeader>(in, clip)) return fail();
  } else if (in.Match(kImageHeader)) {
    if (!ReadHeaderBlock<ImageFileHeader>(in, clip)) return fail();
  }
  std::int16_t left = 0;
  std::int16_t right = 0;
  // The labels are 34 and 35 characters long, "Right" being one longer than "Left". Both lines are
  // present for every clip, not just for transitions.
  if (!ReadLabelledInt(in, 34, &left) || !ReadLabelledInt(in, 35, &right)) return fail();
  clip->transitionTracks[0] = static_cast<std::int8_t>(left);
  clip->transitionTracks[1] = static_cast<std::int8_t>(right);
  if (!ReadMovieBlock(in, &clip->movieRange)) return fail();
  if (!LoadVolumeEnvelope(in, &clip->leftVolume, -1) || !LoadVolumeEnvelope(in, &clip->rightVolume, 1) ||
      !LoadFilterList(in, &clip->filterList)) {
    return fail();
  }
  if (!ReadClipText(in, "Title", LoadStringText(kOutOfMemoryString), &clip->title) ||
      !ReadClipText(in, "Description", "wrong in change_transition", &clip->description)) {
    return fail();
  }
  // The section is missing when there was no miniature to save, so its absence is not an error.
  if (in.Match("Number of DIB:")) {
    char field[kIntFieldBytes];
    if (!in.Read(field, sizeof field) || !in.Skip(kLineEndBytes)) return fail();
    const long long count = LeadingNumber(field, sizeof field);
    // There is room for two miniatures, first and last, and the writer never stores a count of 0,
    // so other numbers mean a damaged record.
    if (count != 1 && count != 2) return fail();
    if (!ReadThumbnail(in, &clip->firstThumbnail)) return fail();
    if (count == 2 && !ReadThumbnail(in, &clip->lastThumbnail)) return fail();
    if (!in.Skip(kLineEndBytes)) return fail();
  }
  // Only an image file that brought no miniature gets one made here, and only when the marker file
  // exists in the program folder.
  if (IsImageFile(PathExtensionOf(clip)) && clip->firstThumbnail == nullptr &&
      FileExists(ProgramFolder() + kImageIconMarker)) {
    MakeThumbnailFromImage(clip);
  }
  if (sequenceHeader != nullptr) *sequenceHeader = sequence;
  *out = clip;
  return 1;
}

// Reads one track after its "Track Begin" line into the head the caller made. Finished clips go to
// the loader's list, not into the track chain. A return of 1 leaves the cursor behind the last
// clip, so the "Track End" line is the caller's to read.
int LoadTrack(TleCursor& in, CTestDoc* doc, TimelineEvent* head, TimelineLoader& loader) {
  auto fail = [&] {
    loader.AbortTimelineLoad();
    return 0;
  };
  char typeField[kIntFieldBytes];
  if (!ReadLabelledInt(in, 12, &head->viewStatus)) return fail();
  // The view status indexes the row layouts.
  if (head->viewStatus < 0 || head->viewStatus > 3) return fail();
  // These two lines are optional; without them the head keeps its media type.
  if (in.Match("Track Status")) {
    if (!in.Skip(kLineEndBytes) || !in.ReadIntLine(&head->mediaType)) return fail();
  }
  std::int16_t number = 0;
  if (!SkipLabel(in, 11) || !in.Read(typeField, sizeof typeField) || !in.Skip(kLineEndBytes) ||
      !ReadLabelledInt(in, 13, &number)) {
    return fail();
  }
  head->trackType = typeField[0];
  head->trackNumber = static_cast<std::int8_t>(number);
  // A track without clips is complete here. The failed match consumes nothing.
  if (!in.Match("Clip Begin")) return 1;
  for (;;) {
    TimelineEvent* clip = nullptr;
    bool sequence = false;
    if (!in.Skip(kLineEndBytes) || !change_transition(in, doc, &clip, &sequence)) return fail();
    TimelineEvent* end = ClipEndOf(clip);
    // Both events need the track's type and number. IsTransition looks at the type, so this has to
    // come before the checks below.
    clip->trackType = end->trackType = head->trackType;
    clip->trackNumber = end->trackNumber = head->trackNumber;
    ++loader.LoadedClipCount;
    if (loader.LoadProgressDlg != nullptr && loader.LoadClipCount != 0) {
      if (IsTransition(clip)) {
        loader.SetProgressText("FX Clip");
      } else if (clip->movieRange != nullptr) {
        loader.SetProgressText(std::string(clip->movieRange->name, strnlen(clip->movieRange->name, kMaxRangeNameBytes)));
      } else {
        loader.SetProgressText(clip->fileInfo.path);
      }
      // The division is done in double, as whole numbers would give 0 until the last clip: 3 of 8
      // gives 37.5, shown as 37. More clips than the header announced would pass 100, which
      // SetProgress clamps.
      loader.SetProgress(static_cast<int>(static_cast<double>(loader.LoadedClipCount) / loader.LoadClipCount * 100.0));
    }
    // The file extension decides first and the sequence test below may override it; in the other
    // order a sequence would lose its type.
    SetMediaTypeFromExtension(clip);
    // 501 names an image sequence only with a sequence header; with a video header it is the
    // link id of a split video clip.
    if (clip->transitionId == kMediaImageSequence && sequence) clip->mediaType = kMediaImageSequence;
    // A plain clip must have a media header, so one that the record did not bring is obtained now,
    // and the load fails if that is impossible.
    if (!IsTransition(clip) && clip->movieRange == nullptr && clip->mediaHeader == nullptr &&
        LoadMediaHeader(clip) < 0) {
      // The clip is not in the loader's list yet, so the abort in fail would not reach it.
      FreeLoadedClip(clip);
      return fail();
    }
    PrepareForDisplay(doc, clip, head);
    if (!loader.AppendLoadedClip(clip)) {
      FreeLoadedClip(clip);
      return fail();
    }
    // From here the loader owns the clip. A missing end mark calls fail alone, because freeing the
    // clip here too would release it twice.
    if (!in.Match("Clip End\r\n")) return fail();
    if (!in.Match("Clip Begin")) return 1;
  }
}

// Turns an image into a miniature block of 60 x 45 pixels at 24 bits, returned locked, or null.
// The image is converted and resized in place but stays the caller's to free.
void* MakeThumbnailBlock(IMGHANDLE image) {
  WORD bits = 0;
  LONG width = 0;
  LONG height = 0;
  ImgGetInfo(image, &width, &height, &bits);
  bool ok = bits == 24 || ImgPromoteTo24(image) >= 0;
  if (ok && (width != kThumbnailWidth || height != kThumbnailHeight)) {
    ok = ImgResize(image, kThumbnailWidth, kThumbnailHeight) >= 0;
  }
  // Size and depth are fetched again with the bitmap, so the test below judges the actual result
  // and not what the conversion was asked for.
  const HGLOBAL dib = ok ? ImgGetDib(image, &width, &height, &bits) : 0;
  if (dib == 0) return nullptr;
  void* result = nullptr;
  {
    GlobalLockGuard source(dib);
    // At 24 bits a row of 60 pixels is 180 bytes, already a multiple of 4, and 45 rows give 8100.
    // Any other shape would not fit the fixed layout, and a short block would be read past its
    // end.
    if (source && bits == 24 && width == kThumbnailWidth && height == kThumbnailHeight &&
        GlobalSize(dib) >= kThumbnailBytes) {
      const HGLOBAL h = GlobalAlloc(GHND, kThumbnailBytes);
      result = h != 0 ? GlobalLock(h) : nullptr;
      if (result != nullptr) {
        std::memcpy(result, source.get(), kThumbnailBytes);
      } else if (h != 0) {
        GlobalFree(h);
      }
    }
  }
  // Only the copy leaves this function. The guard's scope has ended, so the source is unlocked
  // before it is freed.
  GlobalFree(dib);
  return result;
}
