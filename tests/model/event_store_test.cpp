/*
 * Checks the timeline's event store: where a new clip goes in the track chain and the time chain,
 * how events are found, unlinked and relinked, what freeing releases, and how a file extension
 * picks a media type. The fixture tests share one list, made anew for each test, and a vector of
 * clip starts through which expected positions can be written as text. Tests that move events run
 * CheckEventChains between steps, because a wrong back link would not show in a forward lookup.
 * The memory tests compare the count of live blocks before and after.
 */
#include "model/event_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/model/event_chain_check.h"
#include "model/effect_records.h"
#include "model/media_types.h"
#include "platform/win/global_memory.h"

namespace {

struct ClipSpec {
  int track;
  std::int32_t start;
  std::int32_t end;
};

// Where a new clip start goes: its predecessor in the track chain and in the time chain, each
// named as "head" (the track head), "last head" (the last track head of the list), "list head",
// "start N" or "end N" (of the N-th clip set up).
struct InsertCase {
  const char* what;
  // N in "start N" counts from 0 in this order, not by time or track.
  std::vector<ClipSpec> clips;
  int track;
  std::int32_t time;
  const char* trackPrev;
  const char* timePrev;
};

class Timeline : public testing::Test {
 protected:
  // Tracks 1 and 3 are video and track 4 is audio. The track ends and the list end lie at 10000,
  // which the cases near that time rely on.
  void SetUp() override { list = MakeTestTimeline("VXVA", 10000); }
  void TearDown() override {
    FreeEventList(&list);
    EXPECT_EQ(list, nullptr);
  }
  // Gives failures readable text instead of addresses. The clips vector must hold live events
  // only, because the loop reads trackNext of each one until it finds a match.
  std::string Name(const TimelineEvent* e) const {
    if (e == list) return "list head";
    if (e == nullptr) return "none";
    for (std::size_t i = 0; i < clips.size(); ++i) {
      if (e == clips[i]) return "start " + std::to_string(i);
      // A clip end is recognised only through its start, so this holds as long as the start's
      // trackNext still names it.
      if (e == clips[i]->trackNext) return "end " + std::to_string(i);
    }
    // Track 4 is the last one only in a four-track timeline such as "VXVA".
    if (e->kind == kEventTrackHead) return e == FindTrackHead(list, 4) ? "last head" : "head";
    return std::string("event ") + e->kind;
  }
  TimelineEvent* list = nullptr;
  std::vector<TimelineEvent*> clips;
};

TEST_F(Timeline, InsertPositions) {
  // Starts within 17 ms of each other are ordered by track number instead of time. With a start at
  // 1000 on track 3, a clip for track 1 at 1010 goes before it, so its time predecessor is the
  // last track head. With the start on track 1, a clip for track 3 at 990 goes after it, although
  // it is 10 ms earlier.
  const InsertCase cases[] = {
      {"10 ms after a clip end: the same time", {{1, 1000, 2000}}, 1, 2010, "end 0", "start 0"},
      {"18 ms after a clip end: by time", {{1, 1000, 2000}}, 1, 2018, "end 0", "start 0"},
      {"at 0 after the last track head", {}, 1, 0, "head", "last head"},
      {"at 0 with a clip at 0 on a later track", {{3, 0, 500}}, 1, 0, "head", "last head"},
      {"track 1 near a start on track 3 goes before it", {{3, 1000, 2000}}, 1, 1010, "head", "last head"},
      {"track 3 near a start on track 1 goes after it", {{1, 1000, 2000}}, 3, 990, "head", "start 0"},
      {"the same after an earlier start", {{3, 500, 600}, {1, 1000, 2000}}, 3, 990, "end 0", "start 1"},
      {"track 3 just after a start on track 1", {{1, 1000, 2000}}, 3, 1010, "head", "start 0"},
      {"between two clips", {{1, 1000, 2000}, {1, 5000, 6000}}, 1, 3000, "end 0", "start 0"},
      {"before the first clip", {{1, 5000, 6000}}, 1, 3000, "head", "last head"},
      {"at the duration: after every clip, before the track ends",
       {{1, 1000, 2000}, {3, 4000, 5000}}, 1, 10000, "end 0", "start 1"},
      {"past the duration", {{3, 1000, 2000}}, 1, 20000, "head", "start 0"},
      {"within 17 ms of the track end: never after it", {{1, 1000, 9990}}, 1, 9995, "end 0", "start 0"},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.what);
    FreeEventList(&list);
    // The old pointers died with the list, and the indexes must start at 0 again for this case.
    clips.clear();
    list = MakeTestTimeline("VXVA", 10000);
    for (const ClipSpec& s : c.clips) clips.push_back(AddTestClip(list, s.track, s.start, s.end));
    TimelineEvent* head = FindTrackHead(list, c.track);
    TimelineEvent* trackPrev = nullptr;
    TimelineEvent* timePrev = nullptr;
    FindTrackInsertPos(list, c.time, head->trackType, c.track, &trackPrev);
    FindTimeInsertPos(list, c.time, head->trackType, c.track, &timePrev);
    EXPECT_EQ(Name(trackPrev), c.trackPrev);
    EXPECT_EQ(Name(timePrev), c.timePrev);
    // Placing the clip there keeps every chain in order (the clip may be short of the end).
    if (c.time < 10000 - 5) {
      // A clip 5 ms long stays inside the timeline only for times below 9995, so the cases at
      // 9995, 10000 and 20000 check the positions alone.
      AddTestClip(list, c.track, c.time, c.time + 5);
      EXPECT_TRUE(CheckEventChains(list));
    }
  }
}

TEST_F(Timeline, InsertOnAMissingTrackFallsBackToTheListHead) {
  TimelineEvent* out = nullptr;
  // The fixture has four tracks, so 7 names none. The result is the list head and not null, so a
  // null check does not reveal a missing track.
  FindTrackInsertPos(list, 1000, kTrackVideo, 7, &out);
  EXPECT_EQ(out, list);
}

TEST_F(Timeline, FindClipAtTimeStepsFromClipToClip) {
  // The first two clips meet at 2000. Both ends of a clip count as inside it, so 2000 belongs to
  // both and the earlier clip wins; 2500 is the first time listed that finds the second.
  clips = {AddTestClip(list, 1, 1000, 2000), AddTestClip(list, 1, 2000, 3000), AddTestClip(list, 1, 4000, 5000)};
  ASSERT_TRUE(CheckEventChains(list));
  const struct {
    std::int32_t time;
    const char* found;
  } cases[] = {{999, "none"},     {1000, "start 0"}, {1500, "start 0"}, {2000, "start 0"}, {2500, "start 1"},
               {3500, "none"},     {4000, "start 2"}, {4500, "start 2"}, {5000, "start 2"}, {6000, "none"}};
  for (const auto& c : cases) {
    // Starts as a non-null junk pointer, so a miss passes only if the call itself stores null,
    // which Name() turns into "none".
    TimelineEvent* clip = reinterpret_cast<TimelineEvent*>(1);
    const int found = FindClipAtTime(list, c.time, kTrackVideo, 1, &clip);
    EXPECT_EQ(Name(clip), c.found) << c.time;
    EXPECT_EQ(found, clip != nullptr ? 1 : 0);
  }
  TimelineEvent* clip = nullptr;
  EXPECT_EQ(FindClipAtTime(list, 1500, kTrackVideo, 3, &clip), 0);  // another track
  EXPECT_EQ(FindClipAtTime(list, 1500, kTrackAudio, 1, &clip), 0);  // another type
}

TEST_F(Timeline, FindEventMatchesExactlyAndNeverATrackEnd) {
  clips = {AddTestClip(list, 3, 1000, 2000)};
  TimelineEvent* e = nullptr;
  // The time has no tolerance here, unlike the insert positions: 1000 finds the clip start and
  // 1001 finds nothing. The kind must match as well: the event at 2000 is a clip end, so asking
  // for a clip start there fails and sets the pointer to null.
  EXPECT_EQ(FindEvent(list, 1000, 0, kTrackVideo, 3, &e), 1);
  EXPECT_EQ(e, clips[0]);
  EXPECT_EQ(FindEvent(list, 2000, kEventClipEnd, kTrackVideo, 3, &e), 1);
  EXPECT_EQ(e, clips[0]->trackNext);
  EXPECT_EQ(FindEvent(list, 2000, kEventClipStart, kTrackVideo, 3, &e), 0);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(FindEvent(list, 1001, 0, kTrackVideo, 3, &e), 0);
  EXPECT_EQ(FindEvent(list, 10000, 0, kTrackVideo, 3, &e), 0);  // the track end's time
  EXPECT_EQ(FindEvent(list, 0, kEventTrackHead, kTrackVideo, 3, &e), 1);
}

TEST_F(Timeline, TrackIndexAndRowOffsets) {
  // Tracks are counted within their own type, from 1: track 3 is the second video track, so its
  // index is 2.
  EXPECT_EQ(TrackIndexInType(FindTrackHead(list, 1)), 1);
  EXPECT_EQ(TrackIndexInType(FindTrackHead(list, 2)), 1);
  EXPECT_EQ(TrackIndexInType(FindTrackHead(list, 3)), 2);
  TimelineEvent* clip = AddTestClip(list, 3, 100, 200);
  EXPECT_EQ(TrackIndexInType(clip->trackNext), 2);  // from any event of the track

  const int row = 34;
  EXPECT_EQ(TrackYOffsetForRowHeight(list, row, 0), 0);
  EXPECT_EQ(TrackYOffsetForRowHeight(list, row, 2), 2 * row);
  FindTrackHead(list, 1)->viewStatus = 3;  // a stereo video track as the first track
  // Each sub-row is one pixel taller than a row. With row 34 and two sub-rows under the first
  // track, the offset past it is 34 + 2 * 35 = 104.
  EXPECT_EQ(TrackYOffsetForRowHeight(list, row, 1), row + 2 * (row + 1));
  FindTrackHead(list, 1)->viewStatus = 2;
  FindTrackHead(list, 4)->viewStatus = 2;  // an audio track has a sub-row in stereo only
  // Only the video track adds a sub-row here: 4 * 34 + 35 = 171. Status 3 on the audio track then
  // adds its own 35, giving 206.
  EXPECT_EQ(TrackYOffsetForRowHeight(list, row, 4), 4 * row + (row + 1));
  FindTrackHead(list, 4)->viewStatus = 3;
  EXPECT_EQ(TrackYOffsetForRowHeight(list, row, 4), 4 * row + 2 * (row + 1));
}

TEST_F(Timeline, UnlinkKeepsTheEventsOwnLinksAndFreeingAnUnlinkedEventTouchesNoOther) {
  clips = {AddTestClip(list, 1, 1000, 2000), AddTestClip(list, 1, 3000, 4000)};
  TimelineEvent* start = clips[0];
  TimelineEvent* end = start->trackNext;
  TimelineEvent* head = FindTrackHead(list, 1);
  // As the trim commit does it: the start first, then its clip end reached through the start.
  UnlinkEvent(start);
  // The unlinked start still points at its neighbours, and the next call needs that to reach the
  // clip end.
  EXPECT_EQ(start->trackNext, end);
  EXPECT_EQ(start->trackPrev, head);
  UnlinkEvent(start->trackNext);
  EXPECT_TRUE(CheckEventChains(list));
  EXPECT_EQ(head->trackNext, clips[1]);

  // Relinked on track 3 at another time.
  start->time = 5000;
  end->time = 6000;
  // Both events must carry the new track number, since the checker compares every event of a track
  // chain with its track.
  start->trackNumber = end->trackNumber = 3;
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timePrev = nullptr;
  FindTrackInsertPos(list, 5000, kTrackVideo, 3, &trackPrev);
  FindTimeInsertPos(list, 5000, kTrackVideo, 3, &timePrev);
  // The time predecessor comes first and the track predecessor second; both have the same type, so
  // swapped arguments would still compile. The start goes in before its end, which is then linked
  // behind it in the track chain only, as a clip end is in no time chain.
  LinkEvent(timePrev, trackPrev, start);
  LinkTrackEvent(start, end);
  EXPECT_TRUE(CheckEventChains(list));
  EXPECT_EQ(FindTrackHead(list, 3)->trackNext, start);

  // Unlinked again and freed: the kept links point into the list, which must stay whole (a
  // sanitizer run sees any write through them).
  UnlinkEvent(start);
  UnlinkEvent(end);
  // Read before the clip end is freed, as its memory cannot be used afterwards.
  TimelineEvent* keptTrackNext = end->trackNext;
  FreeEvent(start);
  FreeEvent(end);
  EXPECT_TRUE(CheckEventChains(list));
  EXPECT_EQ(keptTrackNext->kind, kEventTrackEnd);
  EXPECT_EQ(FindTrackHead(list, 3)->trackNext, keptTrackNext);

  // A clip taken out as a pair and put back.
  TimelineEvent* second = clips[1];
  TimelineEvent* secondEnd = second->trackNext;
  UnlinkClipStart(second, secondEnd);
  EXPECT_TRUE(CheckEventChains(list));
  // The first clip has left track 1 and been freed, so taking out the second leaves the track
  // empty.
  EXPECT_EQ(FindTrackHead(list, 1)->trackNext->kind, kEventTrackEnd);
  trackPrev = nullptr;
  timePrev = nullptr;
  FindTrackInsertPos(list, 3000, kTrackVideo, 1, &trackPrev);
  FindTimeInsertPos(list, 3000, kTrackVideo, 1, &timePrev);
  LinkEvent(timePrev, trackPrev, second);
  LinkTrackEvent(second, secondEnd);
  EXPECT_TRUE(CheckEventChains(list));
  // Drops the pointer to the freed first clip.
  clips = {second};
}

TEST(EventStore, FreeingReleasesEverythingAClipOwns) {
  // Counted before the timeline exists, so the list's own events must be released too.
  const std::size_t before = memtest::LiveBlocks();
  TimelineEvent* list = MakeTestTimeline("VA");
  TimelineEvent* clip = AddTestClip(list, 1, 0, 1000, "/media/a.avi");
  NewMediaHeader(clip, MediaHeaderSizeForType(clip->mediaType));
  ASSERT_NE(MediaHeaderOf<VideoFileHeader>(clip), nullptr);
  EXPECT_EQ(MediaHeaderOf<WaveFileHeader>(clip), nullptr);
  // Two points on the left and one on the right, so freeing has to follow the next pointers and
  // not just release the first point.
  clip->leftVolume = new VolumePoint{10000, 0, new VolumePoint{10000, 10000, nullptr}};
  clip->rightVolume = new VolumePoint{10000, 0, nullptr};
  clip->filterList = NewTransitionNode(3);
  // This field holds the locked address, while the note and the texts below hold handles; freeing
  // has to cope with both forms.
  clip->firstThumbnail = GlobalLock(GlobalAlloc(GHND, 8140));
  clip->movieRange = NewMovieRange(1000, 3000, "IM1");
  clip->movieRange->note = GlobalAlloc(GHND, 10);
  clip->title = GlobalAlloc(GHND, 40);
  clip->description = GlobalAlloc(GHND, 80);
  clip->extraText = GlobalAlloc(GHND, 40);
  clip->waveCacheInfo.path = "/tmp/brl0001.tmp";
  FreeEventList(&list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(memtest::LiveBlocks(), before);
  FreeEventList(&list);  // an empty list variable
}

TEST(EventStore, NewEventWithoutMemoryStoresNothing) {
  const std::size_t before = memtest::LiveBlocks();
  TimelineEvent* sentinel = reinterpret_cast<TimelineEvent*>(0x10);
  // The sentinel is only compared, never read through. A failed creation must leave the caller's
  // variable as it was, unlike a failed lookup, which stores null.
  TimelineEvent* out = sentinel;
  memtest::FailNthAllocation(1);
  EXPECT_EQ(NewEvent(nullptr, nullptr, &out), 0);
  memtest::FailNthAllocation(1);
  EXPECT_EQ(NewTrackEvent(nullptr, &out), 0);
  memtest::ResetFailures();
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(memtest::LiveBlocks(), before);
}

TEST(MediaTypes, FromExtensionWithoutRegardToCase) {
  // 501 is the result for whatever has no type of its own, which includes ".jpeg", a numbered
  // extension and a name without extension.
  const struct {
    const char* path;
    std::int16_t type;
  } cases[] = {{"/m/a.avi", 101}, {"/m/a.AVI", 101}, {"/m/Clip.Avi", 101}, {"/m/a.flc", 102}, {"/m/a.FLI", 103},
               {"/m/a.Jpg", 204}, {"/m/a.psd", 215}, {"/m/a.wav", 301},   {"/m/a.snd", 302}, {"/m/a.mdi", 303},
               {"/m/a.MID", 303}, {"/m/a.seq", 501}, {"/m/a.jpeg", 501},  {"/m/noext", 501}, {"/m.d/a.0001", 501}};
  for (const auto& c : cases) {
    TimelineEvent clip;
    clip.fileInfo.path = c.path;
    SetMediaTypeFromExtension(&clip);
    EXPECT_EQ(clip.mediaType, c.type) << c.path;
  }
  // These helpers take the extension alone, with its dot, and accept fewer than the type lookup:
  // ".psd" gets type 215 and ".snd" 302 above, yet neither passes here.
  EXPECT_TRUE(IsVideoFile(".Avi"));
  EXPECT_TRUE(IsImageFile(".pcd"));
  EXPECT_FALSE(IsImageFile(".psd"));
  EXPECT_TRUE(IsAudioFile(".WAV"));
  EXPECT_FALSE(IsAudioFile(".snd"));
  EXPECT_TRUE(IsImageMediaType(214));
  EXPECT_FALSE(IsImageMediaType(208));
  EXPECT_TRUE(IsVideoMediaType(103));
  EXPECT_TRUE(IsImageSequenceMediaType(501));
}

}  // namespace
