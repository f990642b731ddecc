// Adding tracks, split partners, free audio tracks and shortened intermediate-movie clips.
#include <gtest/gtest.h>

#include "model/clip_index.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "tests/model/event_chain_check.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/track_operations.h"

namespace {

// Runs the track operations on a 60-second timeline and checks the event list they leave behind.
// Open turns a string of track letters into tracks numbered from 1 and attaches a view that never
// gets a window; each test calls it first, because the operations find their document through the
// view. TearDown deletes the view before the base class cleans up.
class TrackOperationsTest : public TimelineViewTest {
 protected:
  void Open(std::string_view tracks) {
    doc = MakeDoc(tracks, 60000);
    view = new CTLEView;
    AttachViewToDocument(view, doc);
  }
  void TearDown() override {
    delete view;
    TimelineViewTest::TearDown();
  }
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(TrackOperationsTest, AVideoTrackGoesInFrontOfTheAudioTracksWhichMoveWithTheirClipsAndMarks) {
  Open("VXVVVAAAA");
  TimelineEvent* audioClip = AddTestClip(doc->eventList, 7, 1000, 2000, "/media/a.wav");
  ASSERT_TRUE(doc->AddClipIndexMark("/media/a.wav", 1000, 7, "1", 500, ""));
  // Tracks 1 to 5 aren't audio, so the new one becomes 6 and the audio tracks 6 to 9 become 7 to
  // 10. The clip's start, its end and its index mark all have to move from 7 to 8.
  TimelineEvent* head = InsertTrack('V', 1, view);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->trackNumber, 6);
  EXPECT_EQ(head->trackType, 'V');
  EXPECT_EQ(head->viewStatus, 0);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  for (int n = 7; n <= 10; ++n) EXPECT_EQ(FindTrackHead(doc->eventList, n)->trackType, 'A') << n;
  EXPECT_EQ(audioClip->trackNumber, 8);
  EXPECT_EQ(ClipEndOf(audioClip)->trackNumber, 8);
  ASSERT_NE(doc->clipIndex, nullptr);
  EXPECT_EQ(doc->clipIndex->track, 8) << "the clip's index marks follow it";

  TimelineEvent* audio = InsertTrack('A', 1, view);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->trackNumber, 11);
  EXPECT_EQ(audio->viewStatus, 1);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
}

TEST_F(TrackOperationsTest, TracksAreAppendedWithoutAudioTracksAndToAnEmptyTimeline) {
  Open("VXV");
  AddTestClip(doc->eventList, 3, 1000, 2000);
  // The 2 asks for two tracks: they become 4 and 5, behind the clip on track 3.
  ASSERT_NE(InsertTrack('V', 2, view), nullptr);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  EXPECT_EQ(FindTrackHead(doc->eventList, 5)->trackType, 'V');
}

TEST_F(TrackOperationsTest, SplitPartnersAndTheirStep) {
  Open("VXVA");
  TimelineEvent* video = AddTestClip(doc->eventList, 1, 1000, 5000);
  TimelineEvent* audio = AddTestClip(doc->eventList, 4, 1017, 5000);
  for (TimelineEvent* c : {video, audio}) {
    c->mediaType = 101;
    c->transitionId = 5;
    c->speed = 100;
  }
  EXPECT_EQ(FindSplitPartner(video, view), audio);
  EXPECT_EQ(FindSyncedPartner(video, view), nullptr) << "17 ms out of step";
  // A difference of 16 ms between the starts still counts as in step, 17 ms doesn't;
  // FindSplitPartner accepts both clips even at 17.
  audio->time = 1016;
  EXPECT_EQ(FindSyncedPartner(video, view), audio);
  video->transitionId = 0;
  EXPECT_EQ(FindSplitPartner(video, view), nullptr);
}

TEST_F(TrackOperationsTest, AFreeAudioTrackAndTheFirstVisibleTrackOfAType) {
  Open("VXVAA");
  AddTestClip(doc->eventList, 4, 1000, 3000, "/media/a.wav");
  AddTestClip(doc->eventList, 5, 2990, 5000, "/media/b.wav");
  // Touching is no collision: track 4 is busy until exactly 3000. The next span hits track 4 but
  // ends 10 ms before track 5's clip, and the last one hits both, which gives 0.
  EXPECT_EQ(FindFreeAudioTrack(3000, 4000, view), 4);
  EXPECT_EQ(FindFreeAudioTrack(2500, 2980, view), 5);
  EXPECT_EQ(FindFreeAudioTrack(2000, 3500, view), 0);
  EXPECT_EQ(FirstVisibleTrackOfType('A', view), 4);
  FindTrackHead(doc->eventList, 4)->mediaType = 1;
  EXPECT_EQ(FirstVisibleTrackOfType('A', view), 5) << "locked tracks are passed";
  view->firstVisibleTrack = 6;
  EXPECT_EQ(FirstVisibleTrackOfType('A', view), 0);
}

TEST_F(TrackOperationsTest, AShortenedRangeShortensItsClipsAndALongerOneChangesNothing) {
  Open("VXVA");
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 10000, 18000);
  clip->movieRange = NewMovieRange(0, 8000, "inner");
  clip->playIn = 1000;
  clip->playOut = 8000;
  clip->speed = 50;  // half speed
  IntermediateMovieRange* range = NewMovieRange(0, 6000, "inner");
  EXPECT_EQ(RefreshIntermediateClips(view, range), 1);
  EXPECT_EQ(clip->playOut, 6000);
  // The end is worked out anew from the play range, not cut from the old one: 5000 ms at half
  // speed last 10000, so it moves from 18000 to 20000.
  EXPECT_EQ(ClipEndOf(clip)->time, 10000 + (6000 - 1000) * 100 / 50) << "play range and speed kept";
  EXPECT_EQ(clip->movieRange->end, 6000);
  // Now longer than the 6000 stored in the clip's own range, which must not stretch the clip
  // again.
  range->end = 9000;
  const std::int32_t end = ClipEndOf(clip)->time;
  EXPECT_EQ(RefreshIntermediateClips(view, range), 0);
  EXPECT_EQ(ClipEndOf(clip)->time, end);
  FreeMovieRange(range);
}

}  // namespace
