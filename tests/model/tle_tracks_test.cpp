/*
 * Checks how a timeline's clips and tracks are written to the file format and read back. Helpers
 * build a clip in memory and, apart from it, the bytes its record should have; the tests save the
 * clip, compare the bytes, read them again and compare the result. Whole tracks go through
 * SaveTrack and LoadTrack, with loaded clips collected in the loader that TimelineLoad() returns,
 * which the tests empty with AbortTimelineLoad between loads. The fixture counts live memory
 * blocks before and after, so a clip that is not freed or aborted fails its test.
 */
#include "model/tle_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/clip_operations.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/tle_load_state.h"
#include "model/view_services.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/media_headers.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "tests/model/tle_test_bytes.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace tlebytes;

// Adds CR LF to text of no fixed width, such as the marks; the padded number lines come from Int
// and Long instead.
std::string Ln(std::string_view text) { return std::string(text) + "\r\n"; }

// A clip start with its clip end, apart from any list.
TimelineEvent* NewClip(char trackType, int track, std::int16_t mediaType, const std::string& path) {
  // The times, play range and speed set below are repeated as constants in ClipRecord, so a change
  // here must be made there too. They agree with each other: 3000 - 1000 on the timeline is the
  // same 2000 as playOut - playIn at speed 100.
  TimelineEvent* clip = nullptr;
  TimelineEvent* end = nullptr;
  NewEvent(nullptr, nullptr, &clip);
  NewTrackEvent(clip, &end);
  clip->kind = kEventClipStart;
  end->kind = kEventClipEnd;
  clip->trackType = end->trackType = trackType;
  clip->trackNumber = end->trackNumber = static_cast<std::int8_t>(track);
  clip->time = 1000;
  end->time = 3000;
  clip->playIn = 0;
  clip->playOut = 2000;
  clip->speed = 100;
  clip->mediaType = mediaType;
  // Transitions and intermediate-movie clips pass an empty path, which the record shows as a count
  // line of 0 with no text line after it.
  if (!path.empty()) SetClipFilePath(&clip->fileInfo, path);
  // Both sides need an envelope because ClipRecord expects the two default points of EnvelopeBytes
  // rather than the "No ... Channel Volume Control" marks.
  clip->leftVolume = NewDefaultEnvelope();
  clip->rightVolume = NewDefaultEnvelope();
  return clip;
}

// Builds a miniature as a DIB: a 40-byte header with little-endian fields, then the pixels, all in
// one global block. The caller gets the locked address, not the handle, and hands it to a clip,
// which is freed with FreeClipEvents.
void* Thumbnail(std::uint8_t fill) {
  const HGLOBAL h = GlobalAlloc(GHND, kThumbnailBytes);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
  std::memset(p, fill, kThumbnailBytes);
  p[0] = 40;
  p[1] = p[2] = p[3] = 0;
  // Clears the four bytes of both width and height first, since the memset left the fill value in
  // them; the low bytes 60 and 45 are then put in, so this order matters.
  for (int i = 4; i < 12; ++i) p[i] = 0;
  p[4] = 60;
  p[8] = 45;
  // The image size is 60 * 45 * 3 = 8100, or 0x1FA4, stored as 0xA4 then 0x1F. A row takes 180
  // bytes, already a multiple of 4, so there is no row padding to add.
  p[20] = static_cast<std::uint8_t>(8100 & 0xFF);
  p[21] = static_cast<std::uint8_t>(8100 >> 8);
  p[22] = p[23] = 0;
  return p;
}

// The parts of a clip record that vary between the kinds of clips.
struct RecordParts {
  // A part left empty is either dropped from the record, as with cachePath, header and thumbnails,
  // or replaced by its "none" form, as with an empty title, which becomes a 0 count and "No
  // Title".
  std::string path;
  std::string cachePath;
  std::int16_t transitionId = 0;
  std::string header;  // the header mark and block, or nothing
  int leftTrack = 0;
  int rightTrack = 0;
  std::string movie = Ln("No Intermediate Movie");
  std::string title;
  std::string thumbnails;
};

// Two points of two lines each, position then level: full level 10000 at position 0 and again at
// position 10000. This must match what NewDefaultEnvelope gives, as NewClip uses it for both
// sides.
std::string EnvelopeBytes(const char* side) {
  return Ln(std::string("Begin ") + side + " Channel Volume Control") + Int(0) + Int(10000) + Int(10000) + Int(10000) +
         Ln(std::string("End ") + side + " Channel Volume Control");
}

// Joins the lines in the order the format asks for. The varying parts come from the argument; the
// times, speed, filters and description are fixed to what NewClip sets or leaves unset, so a clip
// with a filter or a description cannot be compared with this.
std::string ClipRecord(const RecordParts& p) {
  std::string s = Ln("Clip Begin") + Ln("File Detail") + Counted(p.path);
  // The backup path is an optional section with its own mark. Leaving the mark out altogether,
  // rather than writing a count of 0, is how a clip without a cache path looks.
  if (!p.cachePath.empty()) s += Ln("File Detail Bak") + Counted(p.cachePath);
  s += LabelledLong("Starting Time:", 1000) + LabelledLong("Ending Time:", 3000) + LabelledLong("PlayIn Time:", 0) +
       LabelledLong("PlayOut Time:", 2000) + LabelledInt("Play Speed:", 100) + LabelledInt("Play Reverse:", 0) +
       LabelledInt("Transition ID:", p.transitionId) + p.header +
       LabelledInt("Left Transition Clip Track Number:", p.leftTrack) +
       LabelledInt("Right Transition Clip Track Number:", p.rightTrack) + p.movie + EnvelopeBytes("Left") +
       EnvelopeBytes("Right") + Ln("No Filters for this Clip") + Ln("Begin of Title") +
       (p.title.empty() ? Int(0) + Ln("No Title") : Counted(p.title)) + Ln("End of Title") + Ln("Begin of Description") +
       Int(0) + Ln("No Description") + Ln("End of Description") + p.thumbnails + Ln("Clip End");
  return s;
}

// The header block is raw binary with no CR LF behind it, so the next label starts right after its
// last byte. The string is built with an explicit size because the block contains zero bytes that
// would otherwise end it early.
template <typename Header>
std::string HeaderPart(const char* mark, const Header& h) {
  const auto bytes = MediaHeaderBytes(h);
  return Ln(mark) + std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Links a clip start and its clip end into a track chain after `previous`.
void LinkPair(TimelineEvent* previous, TimelineEvent* clip) {
  // The chain then runs previous, clip start, clip end. To add another clip, pass the clip end of
  // the one before as `previous`, as the track tests do.
  TimelineEvent* end = ClipEndOf(clip);
  LinkTrackEvent(previous, clip);
  LinkTrackEvent(clip, end);
}

// Uses EXPECT rather than ASSERT because a GoogleTest ASSERT can stand only in a function
// returning void; after a failed save the bytes so far are still returned.
std::string Saved(const TimelineEvent* clip) {
  TleStringWriter w;
  EXPECT_EQ(SaveClip(w, clip), 1);
  return w.bytes;
}

// Gives each test a fresh document and compares the number of live blocks at the end with the
// number at the start.
class TleTracks : public testing::Test {
 protected:
  // The order matters: clips still in the loader and the document itself must be gone before the
  // count is compared, or they would be reported as leaks.
  void TearDown() override {
    TimelineLoad().AbortTimelineLoad();
    doc_.reset();
    EXPECT_EQ(memtest::LiveBlocks(), live_);
  }
  // Reads a clip record (after its "Clip Begin") that must be read whole.
  TimelineEvent* Read(const std::string& record, bool* sequence = nullptr) {
    // The reader is entered after "Clip Begin" and must stop right before "Clip End", so both
    // marks are matched here. With nothing remaining after that, the record was consumed to its
    // last byte. The returned clip belongs to the caller.
    TleCursor in(record.data(), record.size());
    EXPECT_TRUE(in.Match("Clip Begin\r\n"));
    TimelineEvent* clip = nullptr;
    EXPECT_EQ(change_transition(in, doc_.get(), &clip, sequence), 1);
    EXPECT_TRUE(in.Match("Clip End\r\n"));
    EXPECT_EQ(in.remaining(), 0u);
    return clip;
  }

  // Declared before doc_ on purpose: members are initialized in declaration order, so the count is
  // taken before the document allocates anything.
  std::size_t live_ = memtest::LiveBlocks();
  std::unique_ptr<CTestDoc> doc_ = std::make_unique<CTestDoc>();
};

// One row of the round-trip test. `make` returns a new clip that the loop frees, `parts` gives the
// expected record of that clip, and `check` looks at the clip that was read back.
struct ClipKind {
  const char* what;
  std::function<TimelineEvent*()> make;
  std::function<RecordParts(const TimelineEvent*)> parts;  // empty: not compared byte for byte
  std::function<void(const TimelineEvent*)> check;
};

TEST_F(TleTracks, EveryKindOfClipIsWrittenAsItsRecordAndReadBack) {
  const std::string longPath = "/media/" + std::string(293, 'l') + ".avi";  // 300 bytes
  VideoFileHeader video;
  video.main.scale = 1;
  video.main.rate = 25;
  video.video.length = 250;
  video.videoFormat.biWidth = 320;
  WaveFileHeader wave;
  wave.format.nChannels = 2;
  wave.dataSize = 4000;
  ImageSequenceHeader sequence;
  sequence.fieldMode = 1;
  sequence.frameCount = 12;
  sequence.framesPerSecond = 25;
  BITMAPINFOHEADER still;
  still.biWidth = 640;
  still.biHeight = 480;
  // The lambdas capture the headers above by reference, so the same header values serve to build
  // the clip, to form the expected bytes and to compare the result.
  const ClipKind kinds[] = {
      {"a still with a miniature",
       [&] {
         TimelineEvent* c = NewClip('V', 1, kMediaBmp, "/media/still.bmp");
         SetMediaHeader(c, &still, sizeof still);
         c->firstThumbnail = Thumbnail(0x5A);
         c->title = MakeTextBlock("Beach");
         return c;
       },
       [&](const TimelineEvent* c) {
         RecordParts p;
         p.path = "/media/still.bmp";
         p.header = HeaderPart("Image File Header", still);
         p.title = "Beach";
         // The expected pixels are taken from the clip itself. The block is written raw and,
         // unlike a media header, is followed by CR LF.
         p.thumbnails = LabelledInt("Number of DIB:", 1) +
                        std::string(static_cast<const char*>(c->firstThumbnail), kThumbnailBytes) + "\r\n";
         return p;
       },
       [](const TimelineEvent* c) {
         // An ASSERT inside a lambda leaves just that lambda, so the loop below goes on with the
         // next kind and still frees both clips.
         ASSERT_NE(c->firstThumbnail, nullptr);
         EXPECT_EQ(static_cast<const std::uint8_t*>(c->firstThumbnail)[100], 0x5A);
         EXPECT_EQ(TextBlockString(c->title), "Beach");
         EXPECT_EQ(MediaHeaderOf<BITMAPINFOHEADER>(c)->biWidth, 640);
       }},
      {"a still without a miniature",
       [&] {
         TimelineEvent* c = NewClip('V', 1, kMediaBmp, "/media/bare.bmp");
         SetMediaHeader(c, &still, sizeof still);
         return c;
       },
       [&](const TimelineEvent*) {
         RecordParts p;
         p.path = "/media/bare.bmp";
         p.header = HeaderPart("Image File Header", still);
         return p;
       },
       [](const TimelineEvent* c) { EXPECT_EQ(c->firstThumbnail, nullptr); }},
      {"an AVI clip",
       [&] {
         TimelineEvent* c = NewClip('V', 1, kMediaAvi, "/media/a.avi");
         SetMediaHeader(c, &video, sizeof video);
         c->transitionId = 7;  // the link id of a split clip
         return c;
       },
       [&](const TimelineEvent*) {
         RecordParts p;
         p.path = "/media/a.avi";
         p.transitionId = 7;
         p.header = HeaderPart("Video File Header", video);
         return p;
       },
       [](const TimelineEvent* c) {
         ASSERT_EQ(c->mediaHeaderSize, 428u);
         EXPECT_EQ(MediaHeaderOf<VideoFileHeader>(c)->videoFormat.biWidth, 320);
       }},
      {"an AVI part with link id 501 stays an AVI clip",
       [&] {
         TimelineEvent* c = NewClip('V', 1, kMediaAvi, "/media/b.avi");
         SetMediaHeader(c, &video, sizeof video);
         // 501 is also the number an image sequence carries on its "Transition ID:" line, so the
         // number alone must not turn this clip into a sequence; the header kind decides.
         c->transitionId = 501;
         return c;
       },
       [&](const TimelineEvent*) {
         RecordParts p;
         p.path = "/media/b.avi";
         p.transitionId = 501;
         p.header = HeaderPart("Video File Header", video);
         return p;
       },
       [](const TimelineEvent* c) {
         EXPECT_EQ(c->transitionId, 501);
         EXPECT_EQ(c->mediaHeaderSize, 428u);
       }},
      {"a WAV clip with its cache path",
       [&] {
         TimelineEvent* c = NewClip('A', 4, kMediaWav, "/media/s.wav");
         SetMediaHeader(c, &wave, sizeof wave);
         SetClipFilePath(&c->waveCacheInfo, "/cache/brl0001.tmp");
         return c;
       },
       [&](const TimelineEvent*) {
         RecordParts p;
         p.path = "/media/s.wav";
         p.cachePath = "/cache/brl0001.tmp";
         p.header = HeaderPart("Wave File Header", wave);
         return p;
       },
       [](const TimelineEvent* c) {
         EXPECT_EQ(c->waveCacheInfo.path, "/cache/brl0001.tmp");
         EXPECT_EQ(MediaHeaderOf<WaveFileHeader>(c)->format.nChannels, 2);
       }},
      {"an image sequence",
       [&] {
         // No transitionId is set here, yet the record is expected to hold 501: the writer
         // supplies it for a sequence, and it comes back as the clip's own transitionId.
         TimelineEvent* c = NewClip('V', 1, kMediaImageSequence, "/media/seq0001.tga");
         SetMediaHeader(c, &sequence, sizeof sequence);
         return c;
       },
       [&](const TimelineEvent*) {
         RecordParts p;
         p.path = "/media/seq0001.tga";
         p.transitionId = 501;
         p.header = HeaderPart("Image Sequence File Header", sequence);
         return p;
       },
       [](const TimelineEvent* c) {
         EXPECT_EQ(c->transitionId, 501);
         EXPECT_EQ(c->sequenceInfo[1], 12);  // from the header
         EXPECT_EQ(c->sequenceRate, 25);
       }},
      {"a transition",
       [&] {
         TimelineEvent* c = NewClip('X', 2, 0, "");
         c->transitionId = 12;
         // The two entries land on the left and right track lines of the record. Such a clip has
         // neither a path nor a media header, so those parts of its record are a 0 count and
         // nothing.
         c->transitionTracks[0] = 1;
         c->transitionTracks[1] = 3;
         return c;
       },
       [&](const TimelineEvent*) {
         RecordParts p;
         p.transitionId = 12;
         p.leftTrack = 1;
         p.rightTrack = 3;
         return p;
       },
       [](const TimelineEvent* c) {
         EXPECT_EQ(c->mediaHeader, nullptr);
         EXPECT_EQ(c->transitionTracks[1], 3);
       }},
      {"an intermediate-movie clip",
       [&] {
         TimelineEvent* c = NewClip('V', 3, 0, "");
         c->transitionId = 9;  // not stored for such a clip
         c->movieRange = NewMovieRange(500, 1500, "");
         c->movieRange->note = MakeTextBlock("n");
         return c;
       },
       [&](const TimelineEvent*) {
         RecordParts p;
         // The empty string keeps its CR LF after the 0 count, unlike the result of Counted. The
         // note's count of 2 covers the letter and its closing zero, and the explicit length 4
         // keeps that zero in the expected string.
         p.movie = Ln("Intermediate Movie Begin:") + Long(500) + Long(1500) + Int(0) + "\r\n" + Long(2) +
                   std::string("n\0\r\n", 4) + Ln("Intermediate Movie End:");
         return p;
       },
       [](const TimelineEvent* c) {
         ASSERT_NE(c->movieRange, nullptr);
         EXPECT_EQ(c->movieRange->end, 1500);
         EXPECT_EQ(TextBlockString(c->movieRange->note), "n");
         EXPECT_EQ(c->transitionId, 0);
       }},
      {"a clip with a 300-byte path",
       [&] {
         TimelineEvent* c = NewClip('V', 1, kMediaAvi, longPath);
         SetMediaHeader(c, &video, sizeof video);
         return c;
       },
       nullptr,
       [&](const TimelineEvent* c) {
         EXPECT_EQ(c->fileInfo.path, longPath);
         EXPECT_EQ(ClipFileImageExtension(c->fileInfo), ".avi");
       }},
  };
  for (const ClipKind& k : kinds) {
    SCOPED_TRACE(k.what);
    TimelineEvent* clip = k.make();
    // Saved before anything else, so that the same bytes serve three times: against the hand-built
    // record, as input for the reader, and against a second save of what was read.
    const std::string bytes = Saved(clip);
    if (k.parts) {
      EXPECT_EQ(bytes, ClipRecord(k.parts(clip)));
    }
    TimelineEvent* back = Read(bytes);
    ASSERT_NE(back, nullptr);
    // The clip record holds no track type, track number or media type. The first two belong to the
    // track record, so they are copied from the original, and the media type is worked out from
    // the path.
    back->trackType = clip->trackType;
    back->trackNumber = clip->trackNumber;
    // Transitions and intermediate-movie clips have no path, so there is no extension to derive a
    // type from.
    if (back->trackType != kTrackTransition && back->movieRange == nullptr) {
      SetMediaTypeFromExtension(back);
      // A file name such as seq0001.tga looks like a single picture. Both the number 501 and the
      // 46-byte sequence header are required, because the AVI part above also has 501 but carries
      // a 428-byte header.
      if (back->transitionId == kMediaImageSequence && back->mediaHeaderSize == 46) back->mediaType = kMediaImageSequence;
    }
    EXPECT_EQ(back->fileInfo.path, clip->fileInfo.path);
    EXPECT_EQ(back->mediaHeaderSize, clip->mediaHeaderSize);
    // Guards memcmp against a null pointer. Transitions have no header on either side, and a
    // header lost on one side shows up in the size comparison above.
    if (clip->mediaHeader != nullptr && back->mediaHeader != nullptr) {
      EXPECT_EQ(std::memcmp(back->mediaHeader, clip->mediaHeader, clip->mediaHeaderSize), 0);
    }
    EXPECT_EQ(back->time, 1000);
    EXPECT_EQ(ClipEndOf(back)->time, 3000);
    EXPECT_EQ(back->leftVolume->next->position, 10000);
    k.check(back);
    // Writing the clip that was read must give the same bytes again, which catches a field that
    // was read but dropped or altered and that no check looks at.
    EXPECT_EQ(Saved(back), bytes);
    FreeClipEvents(back);
    FreeClipEvents(clip);
  }
}

TEST_F(TleTracks, OlderAndOptionalFormsAreRead) {
  // The older three-line sequence header, a "Clip Byte Size:" line and no envelopes.
  RecordParts p;
  p.path = "/media/old0001.bmp";
  p.transitionId = 501;
  // The three numbers become sequenceInfo[0], sequenceInfo[1] and sequenceRate, in this order.
  // There is no binary block in this form, hence the null mediaHeader expected below.
  p.header = Ln("Image Sequence Header") + Int(3) + Int(40) + Int(30);
  std::string record = ClipRecord(p);
  const std::string pathLine = Counted(p.path);
  // The optional line goes directly after the path. pathLine covers the count line and the text
  // line together, so adding its size to the found position lands behind both.
  record.insert(record.find(pathLine) + pathLine.size(), LabelledLong("Clip Byte Size:", 123456));
  const std::string envelopes = EnvelopeBytes("Left") + EnvelopeBytes("Right");
  // The two envelopes stand side by side in the record, so one replacement covers both and leaves
  // no part of either behind.
  record.replace(record.find(envelopes), envelopes.size(),
                 Ln("No Left Channel Volume Control") + Ln("No Right Channel Volume Control"));
  bool sequence = false;
  TimelineEvent* clip = Read(record, &sequence);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(sequence);
  EXPECT_EQ(clip->sequenceInfo[0], 3);
  EXPECT_EQ(clip->sequenceInfo[1], 40);
  EXPECT_EQ(clip->sequenceRate, 30);
  EXPECT_EQ(clip->mediaHeader, nullptr);
  EXPECT_EQ(clip->sourceSize, 123456u);
  EXPECT_EQ(clip->leftVolume, nullptr);
  // Never written back.
  EXPECT_EQ(Saved(clip).find("Clip Byte Size:"), std::string::npos);
  FreeClipEvents(clip);

  // A miniature read from a file always says 60 x 45 and 8100 bytes.
  RecordParts q;
  q.path = "/media/x.bmp";
  std::string block(kThumbnailBytes, '\x11');
  q.thumbnails = LabelledInt("Number of DIB:", 1) + block + "\r\n";
  clip = Read(ClipRecord(q));
  ASSERT_NE(clip->firstThumbnail, nullptr);
  const auto* h = static_cast<const std::uint8_t*>(clip->firstThumbnail);
  // The block in the record was 0x11 throughout, so 60, 45 and 8100 must have been put in by the
  // reader. Byte 100 lies beyond the 40-byte header and has to stay as it was in the file.
  EXPECT_EQ(h[4] | h[5] << 8, 60);
  EXPECT_EQ(h[8] | h[9] << 8, 45);
  EXPECT_EQ(h[20] | h[21] << 8, 8100);
  EXPECT_EQ(h[100], 0x11);
  FreeClipEvents(clip);

  // Envelopes: the Begin mark, 20 bytes a point (position, then level), the End mark.
  VolumePoint second{5000, 10000, nullptr};
  // The struct takes level before position, the reverse of the file order: this is level 10000 at
  // position 0, written as 0 then 10000. The following point is declared first because this one
  // points to it.
  VolumePoint first{10000, 0, &second};
  TleStringWriter w;
  ASSERT_EQ(SaveVolumeEnvelope(w, &first, 1), 1);
  EXPECT_EQ(w.bytes, Ln("Begin Right Channel Volume Control") + Int(0) + Int(10000) + Int(10000) + Int(5000) +
                         Ln("End Right Channel Volume Control"));
}

TEST_F(TleTracks, TracksAndTheirClipsGoToTheLoadList) {
  TimelineEvent* head = nullptr;
  ASSERT_EQ(NewEvent(nullptr, nullptr, &head), 1);
  head->kind = kEventTrackHead;
  head->trackType = kTrackAudio;
  head->trackNumber = 4;
  head->viewStatus = 2;
  // On a track head, mediaType holds the number written under "Track Status", not a kind of media.
  head->mediaType = 1;
  TleStringWriter empty;
  ASSERT_EQ(SaveTrack(empty, head), 1);
  // The lines add up as 13 for the begin mark, 22 for the view status, 14 + 10 for the track
  // status, 21 for the type, 23 for the number and 11 for the end mark, which is 114.
  EXPECT_EQ(empty.bytes.size(), 114u);
  const std::string emptyTrack = Ln("Track Begin") + LabelledInt("View Status:", 2) + Ln("Track Status") + Int(1) +
                                 "Track Type:" + Padded("A", 8, true) + "\r\n" + LabelledInt("Track Number:", 4) +
                                 Ln("Track End");
  EXPECT_EQ(empty.bytes, emptyTrack);

  // Two clips on the track; the reader leaves the cursor on "Track End".
  TimelineEvent* a = NewClip('A', 4, kMediaWav, "/media/one.wav");
  TimelineEvent* b = NewClip('A', 4, kMediaWav, "/media/two.wav");
  LinkPair(head, a);
  LinkPair(ClipEndOf(a), b);
  TleStringWriter full;
  ASSERT_EQ(SaveTrack(full, head), 1);
  // Both pairs are taken out of the chain, last one first, before they are freed, so the head can
  // be used again for loading. The record is already in `full`.
  UnlinkClipStart(b, ClipEndOf(b));
  UnlinkClipStart(a, ClipEndOf(a));
  FreeClipEvents(a);
  FreeClipEvents(b);
  // Cleared so that the values found after a load must have come from the record and not from the
  // setup above.
  head->viewStatus = 0;
  head->mediaType = 0;

  struct Case {
    std::string bytes;
    int clips;
    std::int16_t status;
  };
  std::string older = emptyTrack;
  // Cuts out the 14 bytes of the mark line and the 10 bytes of the number line, giving a track
  // without a status. The status then stays 0.
  older.erase(older.find(Ln("Track Status")), 14 + 10);
  const Case cases[] = {{emptyTrack, 0, 1}, {older, 0, 0}, {full.bytes, 2, 1}};
  for (const Case& c : cases) {
    TimelineLoader& loader = TimelineLoad();
    TleCursor in(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(in.Match("Track Begin\r\n"));
    ASSERT_EQ(LoadTrack(in, doc_.get(), head, loader), 1);
    EXPECT_TRUE(in.Match("Track End\r\n"));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(head->mediaType, c.status);
    EXPECT_EQ(head->trackType, kTrackAudio);
    EXPECT_EQ(head->trackNumber, 4);
    EXPECT_EQ(loader.LoadedClipCount, c.clips);
    int listed = 0;
    // Walks the list as well as checking the count, so the two cannot drift apart. The clip takes
    // its track number and type from the track record, and its media type from the .wav path.
    for (LoadedClipNode* n = loader.loadedFirst; n != nullptr; n = n->next, ++listed) {
      EXPECT_EQ(n->clip->trackNumber, 4);
      EXPECT_EQ(ClipEndOf(n->clip)->trackType, kTrackAudio);
      EXPECT_EQ(n->clip->mediaType, kMediaWav);
    }
    EXPECT_EQ(listed, c.clips);
    if (c.clips == 2) {
      // The list keeps the order of the clips in the track.
      EXPECT_EQ(loader.loadedFirst->next->clip->fileInfo.path, "/media/two.wav");
    }
    // Drops the listed clips, which the test does not free itself, and makes the count start from
    // 0 for the next case.
    loader.AbortTimelineLoad();
    // Without this, the record that has no status would see the 1 left by the case before it.
    head->mediaType = 0;
  }
  FreeEvent(head);
}

// A track record holding every kind of clip, for the failure tests.
std::string EveryClipTrack() {
  TimelineEvent* head = nullptr;
  NewEvent(nullptr, nullptr, &head);
  head->kind = kEventTrackHead;
  head->trackType = kTrackVideo;
  head->trackNumber = 1;
  BITMAPINFOHEADER still;
  // The failure cases search the record for this path, the title "t" and the note "note", so a
  // change to these values must be carried over to those searches.
  TimelineEvent* a = NewClip('V', 1, kMediaBmp, "*title.bmp");
  SetMediaHeader(a, &still, sizeof still);
  a->firstThumbnail = Thumbnail(1);
  a->title = MakeTextBlock("t");
  a->description = MakeTextBlock("d");
  a->filterList = NewTransitionNode(3);
  TimelineEvent* b = NewClip('V', 1, 0, "");
  b->movieRange = NewMovieRange(0, 100, "IM1");
  b->movieRange->note = MakeTextBlock("note");
  LinkPair(head, a);
  LinkPair(ClipEndOf(a), b);
  // The bytes are a copy, so the events can be unlinked and freed before returning, and the
  // caller's count of live blocks is not disturbed.
  TleStringWriter w;
  SaveTrack(w, head);
  UnlinkClipStart(b, ClipEndOf(b));
  UnlinkClipStart(a, ClipEndOf(a));
  FreeEvent(head);
  FreeClipEvents(a);
  FreeClipEvents(b);
  return w.bytes;
}

TEST_F(TleTracks, TruncatedAndHostileTrackRecordsAreRefused) {
  const std::string bytes = EveryClipTrack();
  TimelineEvent* head = nullptr;
  ASSERT_EQ(NewEvent(nullptr, nullptr, &head), 1);
  // Counted after the head is made, so head and document are part of the baseline that each
  // refused load must return to.
  const std::size_t live = memtest::LiveBlocks();
  // Loads the first `size` bytes as one track and gives 1 just for a whole one. Any prefix shorter
  // than the 13 bytes of "Track Begin" and its CR LF already fails at the first match.
  auto load = [&](const std::string& b, std::size_t size) {
    TleCursor in(b.data(), size);
    if (!in.Match("Track Begin\r\n")) return 0;
    const int result = LoadTrack(in, doc_.get(), head, TimelineLoad());
    // A whole track ends on its own end mark.
    return result == 1 && in.Match("Track End\r\n") ? 1 : 0;
  };
  ASSERT_EQ(load(bytes, bytes.size()), 1);
  TimelineLoad().AbortTimelineLoad();
  // Tries each possible cut, from no bytes at all to one byte short. A refused load must also
  // leave no memory behind once the loader has been emptied.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ASSERT_EQ(load(bytes, n), 0) << n;
    // Clips read before the cut can already be on the load list, so the abort has to come before
    // the block count.
    TimelineLoad().AbortTimelineLoad();
    ASSERT_EQ(memtest::LiveBlocks(), live) << n;
  }

  // Changes the first match only. A `from` that is not in the record makes std::string::replace
  // throw, so a stale pattern cannot quietly test the unchanged bytes.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = bytes;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The path and title cases that are too long do supply the promised number of bytes, so it is
  // the length itself that must be refused. The speed, view status and DIB cases keep their line
  // widths, because Int pads to 8, and differ from a good record by the value alone.
  const Case cases[] = {
      {"path length 5000", replaced(Counted("*title.bmp"), Int(5000) + std::string(5000, 'p') + "\r\n")},
      {"path length -3", replaced(Counted("*title.bmp"), Int(-3))},
      {"title length 300", replaced(Counted("t") + Ln("End of Title"), Counted(std::string(300, 't')) + Ln("End of Title"))},
      {"a note larger than the rest of the file", replaced(Long(5) + "note", Long(900000) + "note")},
      {"speed 0", replaced(LabelledInt("Play Speed:", 100), LabelledInt("Play Speed:", 0))},
      {"view status 9", replaced(LabelledInt("View Status:", 0), LabelledInt("View Status:", 9))},
      {"Number of DIB: 3", replaced(LabelledInt("Number of DIB:", 1), LabelledInt("Number of DIB:", 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(c.bytes, c.bytes.size()), 0);
    TimelineLoad().AbortTimelineLoad();
    EXPECT_EQ(memtest::LiveBlocks(), live);
  }
  FreeEvent(head);
}

// The display preparation, recorded.
struct ViewLog {
  // The services are plain function pointers with no object behind them, so the log is static and
  // has to be cleared before each load.
  static inline std::vector<std::string> calls;
  static inline int dcs = 0;
  static CDC* GetDC() {
    ++dcs;
    return reinterpret_cast<CDC*>(&dcs);
  }
  static void ReleaseDC(CDC*) { --dcs; }
  static SmallRect Rect(CTestDoc*, CDC*, TimelineEvent* clip, std::int16_t*, std::int16_t*) {
    calls.push_back("rect " + std::to_string(clip->trackNumber));
    clip->reverse = 1;
    return SmallRect{};
  }
  static int Icon(CTestDoc*, CDC*, TimelineEvent*) {
    calls.push_back("icon");
    return 1;
  }
  static int Wave(CTestDoc*, CDC*, TimelineEvent*, int channel) {
    calls.push_back("wave " + std::to_string(channel));
    return 1;
  }
};

TEST_F(TleTracks, ClipsArePreparedForTheViewByKind) {
  TimelineViewServices& views = ViewServices();
  // The services are shared through this reference, so a copy is kept and put back at the end;
  // otherwise later tests would call the recorder.
  const TimelineViewServices saved = views;
  views.getMainWindowDC = ViewLog::GetDC;
  views.releaseMainWindowDC = ViewLog::ReleaseDC;
  views.clipRectInView = ViewLog::Rect;
  views.loadTransitionIcon = ViewLog::Icon;
  views.drawClipWaveform = ViewLog::Wave;

  VideoFileHeader withAudio;
  withAudio.audio.hasAudio = 1;
  withAudio.audioFormat.nChannels = 2;
  WaveFileHeader mono;
  mono.format.nChannels = 1;
  WaveFileHeader stereo;
  stereo.format.nChannels = 2;
  struct Case {
    const char* what;
    char trackType;
    std::int16_t viewStatus;
    std::function<TimelineEvent*()> make;
    std::vector<std::string> calls;
  };
  // Sound clips first ask for their rectangle and then for one waveform per call: in view 3 one
  // for each channel the header names, in view 2 just channel 0. A transition asks for its icon
  // and no rectangle.
  const Case cases[] = {
      {"a transition gets its icon", 'X', 0, [] { return NewClip('X', 2, 0, ""); }, {"icon"}},
      {"stereo sound in view 2: one channel", 'A', 2,
       [&] {
         TimelineEvent* c = NewClip('A', 4, kMediaWav, "/m/s.wav");
         SetMediaHeader(c, &stereo, sizeof stereo);
         return c;
       },
       {"rect 4", "wave 0"}},
      {"stereo sound in view 3: both", 'A', 3,
       [&] {
         TimelineEvent* c = NewClip('A', 4, kMediaWav, "/m/s.wav");
         SetMediaHeader(c, &stereo, sizeof stereo);
         return c;
       },
       {"rect 4", "wave 0", "wave 1"}},
      {"mono sound in view 3", 'A', 3,
       [&] {
         TimelineEvent* c = NewClip('A', 4, kMediaWav, "/m/m.wav");
         SetMediaHeader(c, &mono, sizeof mono);
         return c;
       },
       {"rect 4", "wave 0"}},
      {"an AVI with sound on a video track", 'V', 3,
       [&] {
         TimelineEvent* c = NewClip('V', 1, kMediaAvi, "/m/v.avi");
         SetMediaHeader(c, &withAudio, sizeof withAudio);
         return c;
       },
       {"rect 1", "wave 0", "wave 1"}},
      {"a video track in view 0", 'V', 0,
       [&] {
         // The same clip as in the case before, with sound in its header, so it is view status 0
         // that keeps the waveforms away.
         TimelineEvent* c = NewClip('V', 1, kMediaAvi, "/m/v.avi");
         SetMediaHeader(c, &withAudio, sizeof withAudio);
         return c;
       },
       {"rect 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimelineEvent* head = nullptr;
    ASSERT_EQ(NewEvent(nullptr, nullptr, &head), 1);
    head->kind = kEventTrackHead;
    head->trackType = c.trackType;
    head->viewStatus = c.viewStatus;
    TimelineEvent* clip = c.make();
    // The clip gets the number in its "rect" entry from the track record, so the head must carry
    // the clip's own number, 4 for the sound cases and 1 for the video ones.
    head->trackNumber = clip->trackNumber;
    LinkPair(head, clip);
    TleStringWriter w;
    ASSERT_EQ(SaveTrack(w, head), 1);
    UnlinkClipStart(clip, ClipEndOf(clip));
    FreeClipEvents(clip);
    // Cleared after saving and right before loading, so what is compared comes from this one load.
    ViewLog::calls.clear();
    TleCursor in(w.bytes.data(), w.bytes.size());
    ASSERT_TRUE(in.Match("Track Begin\r\n"));
    ASSERT_EQ(LoadTrack(in, doc_.get(), head, TimelineLoad()), 1);
    EXPECT_EQ(ViewLog::calls, c.calls);
    // Back at 0 when each context obtained during the load has been released.
    EXPECT_EQ(ViewLog::dcs, 0);
    TimelineLoad().AbortTimelineLoad();
    FreeEvent(head);
  }
  views = saved;
}

// A 16-bit (5-5-5) bottom-up BMP of a red-to-blue ramp.
void Write555Bmp(const std::string& path, int width, int height) {
  // BMP rows are padded to a multiple of 4 bytes. At width 61 a row has 122 bytes of pixels and a
  // stride of 124, which is the padding the odd-width case exercises.
  const int stride = (width * 2 + 3) & ~3;
  // 54 is the 14-byte file header plus the 40-byte info header. Fields not set below stay 0, among
  // them the compression, and an uncompressed 16-bit BMP is read as 5-5-5.
  std::string file(54 + stride * height, '\0');
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, static_cast<std::uint32_t>(file.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(width), 4);
  put(22, static_cast<std::uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 16, 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red falls from 31 to 0 from left to right: with width 61, x = 30 gives 31 - 15 = 16. Width
      // and height must be at least 2, or the divisions here are by zero.
      const std::uint32_t red = 31 - x * 31 / (width - 1);
      const std::uint32_t blue = y * 31 / (height - 1);
      // Red takes bits 10 to 14 and blue bits 0 to 4, with green left at 0. The positive height
      // means row 0 is the bottom one, so blue grows towards the top.
      put(54 + static_cast<std::size_t>(y) * stride + 2 * x, (red << 10) | blue, 2);
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
}

// With the marker file beside the program, stills without a miniature get one made from the
// picture, close to what gm's own resize to 60 x 45 gives.
TEST_F(TleTracks, MiniaturesOfStillsWhenTheMarkerIsThere) {
  const std::string marker = ProgramFolder() + kImageIconMarker;
  // The test creates and later removes this file, so it steps aside when one is already there
  // instead of deleting it.
  if (FileExists(marker)) GTEST_SKIP() << "a marker file of someone else is in the way";
  TempDir dir;
  struct Case {
    const char* what;
    const char* size;
    const char* type;  // nullptr: a 16-bit picture written here
  };
  // The sizes also name the files, so they must differ from case to case. The 16-bit entry has to
  // match the 61 and 47 passed to Write555Bmp, and the last part of the test uses the 90x70
  // picture again.
  const Case cases[] = {{"8 bits", "90x70", "Palette"},
                        {"16 bits, odd width", "61x47", nullptr},
                        {"24 bits", "120x90", "TrueColor"},
                        {"32 bits", "80x60", "TrueColorMatte"}};
  std::FILE* f = std::fopen(marker.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bmp = dir.file(std::string("pic") + c.size + ".bmp");
    const std::string reference = dir.file(std::string("ref") + c.size + ".bmp");
    if (c.type == nullptr) Write555Bmp(bmp, 61, 47);
    // The picture already written here needs no command, so the shell's "true" takes its place and
    // the && that follows still runs the resize.
    const std::string picture = c.type == nullptr ? std::string("true")
                                                  : std::string("gm convert -size ") + c.size +
                                                        " gradient:red-blue -type " + c.type + " '" + bmp + "' 2>/dev/null";
    // The exclamation mark makes gm give exactly 60 by 45 and ignore the picture's proportions, so
    // the reference has the same layout as a miniature.
    const std::string make = picture + " && gm convert '" + bmp + "' -resize '60x45!' -type TrueColor '" + reference +
                             "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
      ADD_FAILURE() << "gm could not make the pictures";
      continue;
    }
    RecordParts p;
    p.path = bmp;
    // The record holds no miniature, so a non-null one below was made while reading.
    TimelineEvent* clip = Read(ClipRecord(p));
    ASSERT_NE(clip->firstThumbnail, nullptr);
    const auto* made = static_cast<const std::uint8_t*>(clip->firstThumbnail);
    // Byte 14 of the header is the low byte of the bit count: a miniature has 24 bits per pixel
    // whatever the depth of the picture.
    EXPECT_EQ(made[14], 24);
    const IMGHANDLE ref = ImgLoad(reference);
    ASSERT_GE(ref, 0);
    const HGLOBAL refDib = ImgGetDib(ref, nullptr, nullptr, nullptr);
    ImgFree(ref);
    {
      // The lock has a block of its own so that it is released before GlobalFree.
      GlobalLockGuard lock(refDib);
      const auto* want = lock.as<std::uint8_t>();
      int worst = 0;
      // Starts after the 40-byte header and compares color bytes. Both values are promoted to int,
      // so a negative difference is kept and abs works on it. The limit of 48 out of 255 leaves
      // room for a different resize method.
      for (std::size_t i = 40; i < kThumbnailBytes; ++i) worst = std::max(worst, std::abs(made[i] - want[i]));
      EXPECT_LE(worst, 48);
    }
    GlobalFree(refDib);
    FreeClipEvents(clip);
  }
  std::remove(marker.c_str());
  // Without the marker, none.
  RecordParts p;
  // The picture from the first case still exists and gave a miniature before, so the null pointer
  // below is due to the marker being gone.
  p.path = dir.file("pic90x70.bmp");
  TimelineEvent* clip = Read(ClipRecord(p));
  EXPECT_EQ(clip->firstThumbnail, nullptr);
  FreeClipEvents(clip);
}

}  // namespace
