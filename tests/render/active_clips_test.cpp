/*
 * Checks which clips are active at a given time and what the render is told about each one. A test
 * builds a timeline from track letters, puts clips and transitions on it, and asks GetActiveClips
 * for a linked list of layers whose head is only an anchor. Layers carry copies of effects and
 * headers, so quality settings can change without touching the timeline. Title files are the
 * exception: their names are written back into the clip and carried from one call to the next, so
 * those tests ask for times in playing order.
 */
#include "render/active_clips.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "model/app_state.h"
#include "platform/win/paths.h"
#include "platform/win/temp_files.h"
#include "tests/render/render_fixtures.h"

using namespace rendertest;

namespace {

class ActiveClipsTest : public TimelineTest {
 protected:
  // Each call frees the list of the call before, so a layer pointer from an earlier call must not
  // be used afterwards. head_ owns the current list.
  RenderLayer* Layers(std::int32_t time, std::int16_t isPreview = 0, std::int16_t width = 160,
                      std::int16_t height = 120) {
    FreeActiveClips(head_);
    head_ = GetActiveClips(time, time, list, isPreview, 0, width, height);
    return head_;
  }
  // Null when nothing is active, as the head then has no successor.
  RenderLayer* First(std::int32_t time, std::int16_t isPreview = 0) { return Layers(time, isPreview)->next; }
  void TearDown() override {
    // The layers are freed before the base class takes down its own state.
    FreeActiveClips(head_);
    TimelineTest::TearDown();
  }
  RenderLayer* head_ = nullptr;
};

// A clip is active from its start up to, but not including, its end. Progress runs to the start of
// the last frame: at 33 ms per frame a clip of 1033 ms spans 1000, so 500 is half way. At 1999 in
// the second row the sum would be 999 / 967, which is held at 100. A clip of one frame has no span
// and counts as finished.
TEST_F(ActiveClipsTest, ActivityAndProgress) {
  struct Case {
    const char* what;
    std::int32_t start, end, time;
    bool transition;
    std::int16_t begin, last;
    bool active;
    float percent;  // position percent, or transition percent for a transition
  };
  const Case cases[] = {
      {"at its start", 1000, 2000, 1000, false, 0, 0, true, 0.0f},
      {"last ms", 1000, 2000, 1999, false, 0, 0, true, 100.0f},
      {"at its end", 1000, 2000, 2000, false, 0, 0, false, 0.0f},
      {"half way", 0, 1033, 500, false, 0, 0, true, 50.0f},
      {"last frame", 0, 1033, 1000, false, 0, 0, true, 100.0f},
      {"one frame long", 0, 33, 0, false, 0, 0, true, 100.0f},
      {"transition first frame", 0, 1033, 0, true, 20, 80, true, 20.0f},
      {"transition middle", 0, 1033, 500, true, 20, 80, true, 50.0f},
      {"transition last frame", 0, 1033, 1000, true, 20, 80, true, 80.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make("VXV");
    if (c.transition) {
      TimelineEvent* x = Transition(2, c.start, c.end, 1, 3);
      // Values 8 and 9 hold the first and last percent. With 20 and 80, half way gives 20 + 60 / 2
      // = 50.
      x->filterList->paramList->extra->values[8] = c.begin;
      x->filterList->paramList->extra->values[9] = c.last;
    } else {
      Clip(1, c.start, c.end, "/media/a.bmp")->filterList = Effect(1207);
    }
    RenderLayer* layer = First(c.time);
    ASSERT_EQ(layer != nullptr, c.active);
    if (layer != nullptr) {
      EXPECT_FLOAT_EQ(c.transition ? layer->transitionPercent : layer->positionPercent, c.percent);
      EXPECT_EQ(layer->kind, c.transition ? kLayerTransition : kLayerVideo);
    }
    FreeActiveClips(head_);
    // Cleared because the next row's lookup would otherwise free the same list again.
    head_ = nullptr;
    FreeEventList(&list);
  }
}

TEST_F(ActiveClipsTest, ACompilesFrameRateInTheListHeadSetsTheFrameLength) {
  Make("V");
  Clip(1, 0, 1066, "/media/a.bmp")->filterList = Effect(1207);
  // A rate here overrides the time base: the span is 1066 - 66 = 1000, so time 1000 is already the
  // last frame.
  list->reverse = 15;  // 66 ms frames, though the time base says 30
  EXPECT_FLOAT_EQ(First(500)->positionPercent, 50.0f);
  EXPECT_FLOAT_EQ(First(1000)->positionPercent, 100.0f);
  list->reverse = 0;
  // Back on the time base the span is 1066 - 33 = 1033, and 1000 gives about 96.8 percent.
  EXPECT_LT(First(1000)->positionPercent, 100.0f) << "33 ms frames: not yet the last";
}

// Half a frame is added and the sum is cut toward zero: 250 ms at 30 is 7.5, giving 8, and -100 ms
// at 15 is -1.5, giving -1. A result too large for 32 bits is held at the largest value.
TEST(MsToFrameTest, RoundsHalfUpAndTruncatesTowardZero) {
  struct Case {
    std::int32_t ms;
    float fps;
    std::int32_t frame;
  } const cases[] = {{1000, 29.97f, 30}, {-100, 15.0f, -1}, {250, 30.0f, 8}, {0, 0.0f, 0}, {2000, 15.0f, 30},
                     {2147483647, 1e9f, 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(MsToFrame(c.ms, c.fps), c.frame) << c.ms << " ms at " << c.fps;
}

// Timeline time is first scaled to source time, then turned into a frame. In the first row 2000 of
// 4000 ms falls at 1000 of 2000 ms in the source, which is frame 15 at 15 per second. A still or a
// header without a usable rate takes 15 frames per second, an unusable header gives frame 0, and a
// time past the end stays on the last frame.
TEST_F(ActiveClipsTest, FrameIndexes) {
  struct Case {
    const char* what;
    const char* path;
    DWORD rate, scale, length;  // AVI header (none when rate, scale and length are all 0 for a still)
    std::int32_t start, end, playIn, playOut, sourceTime;
    std::int32_t frame;
    float fps;
  };
  const Case cases[] = {
      {"half speed", "/media/a.avi", 15, 1, 100, 0, 4000, 0, 2000, 2000, 15, 15.0f},
      {"still", "/media/a.bmp", 0, 0, 0, 1000, 5000, 0, 0, 3000, 30, 15.0f},
      {"zero rate", "/media/a.avi", 0, 1, 100, 0, 4000, 0, 4000, 2000, 0, 15.0f},
      {"zero scale", "/media/a.avi", 30, 0, 100, 0, 4000, 0, 4000, 2000, 0, 15.0f},
      {"zero frames", "/media/a.avi", 30, 1, 0, 0, 4000, 0, 4000, 2000, 0, 30.0f},
      {"past the last frame", "/media/a.avi", 30, 1, 10, 0, 4000, 0, 4000, 2000, 9, 30.0f},
      {"NTSC rate", "/media/a.avi", 30000, 1001, 1000, 0, 4000, 0, 4000, 1000, 30, 29.97003f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make("V");
    TimelineEvent* clip = Clip(1, c.start, c.end, c.path);
    clip->playIn = c.playIn;
    clip->playOut = c.playOut;
    if (HasExtension(c.path, ".avi")) SetAviHeader(clip, c.rate, c.scale, c.length);
    // Despite its name, sourceTime is passed as the time on the timeline.
    RenderLayer* layer = Layers(c.sourceTime)->next;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->frameIndex, c.frame);
    EXPECT_FLOAT_EQ(layer->fps, c.fps);
    FreeActiveClips(head_);
    head_ = nullptr;
    FreeEventList(&list);
  }
}

// A 9-hour clip at a third of its speed: the source time is taken from the unrounded ratio, so
// every sample near the end lands on the frame of exactly a third of its time.
TEST_F(ActiveClipsTest, LongSlowClipKeepsExactFrames) {
  Make("V");
  // 32,400,000 ms on the timeline. A ratio rounded to 0.333 would be 10,800 ms off at the end.
  const std::int32_t end = 9 * 3600 * 1000;
  TimelineEvent* clip = Clip(1, 0, end);
  clip->playOut = end / 3;
  // 324001 frames, enough that the limit at the last frame does not hide an error.
  SetAviHeader(clip, 30, 1, static_cast<DWORD>(end / 3 / 1000 * 30 + 1));
  for (std::int32_t t = end - 20000; t < end; t += 67) {
    const std::int64_t ms = t / 3;
    // Rounds half up in whole numbers, without the floating point under test. The first sample,
    // 32,380,000, maps to 10,793,333 ms and frame 323,800.
    const std::int32_t expected = static_cast<std::int32_t>((ms * 30 + 500) / 1000);
    ASSERT_EQ(Layers(t)->next->frameIndex, expected) << "at " << t;
  }
}

TEST_F(ActiveClipsTest, EqualPlayInAndOutGrowsByOne) {
  Make("V");
  TimelineEvent* clip = Clip(1, 0, 1000);
  SetAviHeader(clip, 30, 1, 30);
  clip->playIn = clip->playOut = 400;
  ASSERT_NE(First(500), nullptr);
  // The lookup changes the timeline's own clip here, not a copy, so that the source span is not
  // empty.
  EXPECT_EQ(clip->playOut, 401);
}

TEST_F(ActiveClipsTest, ZeroFrameRateInTheListHead) {
  // The second argument sets the time base to 0, which gives no frame length to work with. Only
  // the range of the percentage is fixed, not its value.
  Make("V", 0);
  Clip(1, 0, 1000, "/media/a.bmp")->filterList = Effect(1207);
  RenderLayer* layer = First(500);
  ASSERT_NE(layer, nullptr);
  EXPECT_GE(layer->positionPercent, 0.0f);
  EXPECT_LE(layer->positionPercent, 100.0f);
}

TEST_F(ActiveClipsTest, TransitionTakesItsNeighboursAsSources) {
  Make("VXV");
  Clip(1, 0, 2000, "/media/one.avi");
  Clip(3, 0, 2000, "/media/three.avi");
  Transition(2, 0, 2000, 1, 3);
  // The namespace function turns the list into a vector; the fixture's method of the same name
  // hides it, hence the qualifier. Only one layer is left because both neighbours are drawn as
  // part of the transition.
  ASSERT_EQ(rendertest::Layers(Layers(500)).size(), 1u);
  RenderLayer* x = head_->next;
  EXPECT_EQ(x->kind, kLayerTransition);
  EXPECT_EQ(x->track, 2);
  EXPECT_TRUE(x->sourceFound[0]);
  EXPECT_TRUE(x->sourceFound[1]);
  EXPECT_EQ(x->sourceName[0], "/media/one.avi");
  EXPECT_EQ(x->sourceName[1], "/media/three.avi");
  // The files are named in sourceName, so the layer's own name stays empty.
  EXPECT_TRUE(x->name.empty());
  ASSERT_NE(x->effects, nullptr);
  EXPECT_EQ(x->effects->id, 1);
}

TEST_F(ActiveClipsTest, TransitionFromTheLaterTrackTakesAFromThere) {
  Make("VXV");
  Clip(1, 500, 2000, "/media/one.avi");
  Clip(3, 0, 2000, "/media/three.avi");
  // The last two arguments are the tracks it goes from and to, so source 0 is track 3 although it
  // lies later in the list.
  Transition(2, 500, 2000, 3, 1);
  RenderLayer* x = First(600);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->next, nullptr);
  EXPECT_EQ(x->sourceName[0], "/media/three.avi");
  EXPECT_EQ(x->sourceName[1], "/media/one.avi");
}

TEST_F(ActiveClipsTest, TransitionWithoutAClipOnOneSide) {
  Make("VXV");
  Clip(1, 0, 2000, "/media/one.avi");
  Transition(2, 0, 2000, 1, 3);
  RenderLayer* x = First(500);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->next, nullptr);
  EXPECT_TRUE(x->sourceFound[0]);
  // The transition stays active with one side missing, so a user of the layer must check
  // sourceFound before the name.
  EXPECT_FALSE(x->sourceFound[1]);
  EXPECT_TRUE(x->sourceName[1].empty());
}

// Layers are listed from the first track to the last. The clip on track 3 has no effect and covers
// the frame, which removes track 1, while the one on track 4 has an effect and leaves track 3 in
// the list.
TEST_F(ActiveClipsTest, PlainVideoHidesTheLayersBeneath) {
  Make("VVVV");
  Clip(1, 0, 2000, "/media/one.avi")->filterList = Effect(1207);
  Clip(3, 0, 2000, "/media/three.avi");
  Clip(4, 0, 2000, "/media/four.avi")->filterList = Effect(1207);
  auto layers = rendertest::Layers(Layers(100));
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0]->track, 3);
  EXPECT_EQ(layers[1]->track, 4);
  // The head takes part in the backward links too.
  EXPECT_EQ(layers[0]->prev, head_);
  EXPECT_EQ(layers[1]->prev, layers[0]);
}

TEST_F(ActiveClipsTest, CopyFlagOnlyOnTheLastClipAndNeverOnFlics) {
  Make("VVV");
  Clip(1, 0, 2000, "/media/one.avi")->renderMark = 2;
  Clip(2, 0, 2000, "/media/two.avi")->filterList = Effect(1207);
  TimelineEvent* top = Clip(3, 0, 2000, "/media/three.avi");
  top->renderMark = 2;
  top->filterList = Effect(1500);  // keeps the layers beneath
  auto layers = rendertest::Layers(Layers(100));
  ASSERT_EQ(layers.size(), 3u);
  // Its mark is 2 as well, but other layers are drawn over it, so it cannot simply be copied.
  EXPECT_EQ(layers[0]->copyFlag, 0);
  EXPECT_EQ(layers[2]->copyFlag, 2);

  FreeActiveClips(head_);
  head_ = nullptr;
  FreeEventList(&list);
  Make("V");
  Clip(1, 0, 2000, "/media/anim.FLC")->renderMark = 2;
  ASSERT_NE(First(100), nullptr);
  // The name ends in .FLC in capitals, so the extension is matched without regard to case.
  EXPECT_EQ(First(100)->copyFlag, 0);
}

TEST_F(ActiveClipsTest, IntermediateMovieClip) {
  Make("V", 25);
  MovieClip(1, 1000, 3000, 5000, 9000);
  RenderLayer* layer = First(1500);
  ASSERT_NE(layer, nullptr);
  // The offset into the clip is added to its play-in time without scaling: 5000 + (1500 - 1000).
  EXPECT_EQ(layer->clipTime, 5500);
  EXPECT_FLOAT_EQ(layer->fps, 25.0f);
  EXPECT_TRUE(layer->name.empty());
  // Frames count from the start of the clip, not from clipTime: 500 ms at 25 per second is 12.5,
  // giving 13.
  EXPECT_EQ(layer->frameIndex, MsToFrame(500, 25.0f));
  EXPECT_EQ(layer->copyFlag, 0);
}

TEST_F(ActiveClipsTest, HeaderCopiesOnlyForMoviesAndSequences) {
  Make("VVV");
  TimelineEvent* avi = Clip(1, 0, 2000, "/media/one.avi");
  SetAviHeader(avi, 30, 1, 60);
  // The effect on each of the clips keeps the ones beneath from being dropped as hidden.
  avi->filterList = Effect(1500);
  TimelineEvent* seq = Clip(2, 0, 2000, "/media/frames.seq");
  SetSequenceHeader(seq, 10, 20);
  seq->filterList = Effect(1500);
  Clip(3, 0, 2000, "/media/still.bmp")->filterList = Effect(1500);
  auto layers = rendertest::Layers(Layers(1000));
  ASSERT_EQ(layers.size(), 3u);
  ASSERT_NE(layers[0]->header.As<VideoFileHeader>(), nullptr);
  EXPECT_EQ(layers[0]->header.As<VideoFileHeader>()->main.length, 60u);
  ASSERT_NE(layers[1]->header.As<ImageSequenceHeader>(), nullptr);
  EXPECT_EQ(layers[1]->frameIndex, 10);
  // A still carries no header, so its layer must be tested before As is used.
  EXPECT_FALSE(layers[2]->header);
}

// The quality words of the render's copies follow the preview flag; the clip keeps its own.
TEST_F(ActiveClipsTest, QualityWords) {
  for (std::int16_t preview : {0, 1}) {
    for (std::int16_t animationQuality : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "preview " << preview << ", 1510 quality " << animationQuality);
      // The quality expected in the copies: 1 for the final render, 0 for a preview.
      const std::int16_t p = preview == 0 ? 1 : 0;
      Make("VXVV");
      Clip(1, 0, 2000, "/media/one.avi");
      Clip(3, 0, 2000, "/media/three.avi");
      TimelineEvent* x = Transition(2, 0, 2000, 1, 3);
      // 7 is none of the values the render writes, so both a changed copy and a changed original
      // stand out.
      x->filterList->paramList->shortValues[4] = 7;
      // Pan-Zoom, Repetition, a Video Screen Animation (a mask maker: the walk stops there) and a
      // Pan-Zoom the walk never reaches.
      FilterNode* vsa = Effect(1510, Effect(3180));
      vsa->keyframeList = new KeyframeNode;
      vsa->keyframeList->header = new KeyframeHeader;
      vsa->keyframeList->header->short1 = animationQuality;
      FilterNode* pan = Effect(3180, Effect(3174, vsa));
      pan->paramList->shortValues[6] = 7;
      pan->next->paramList->shortValues[4] = 7;
      vsa->next->paramList->shortValues[6] = 7;
      Clip(4, 0, 2000, "/media/four.avi")->filterList = pan;

      auto layers = rendertest::Layers(Layers(500, preview));
      ASSERT_EQ(layers.size(), 2u);
      // A transition uses 2 instead of 1 for the final render, and 0 for a preview like the
      // others.
      EXPECT_EQ(layers[0]->effects->paramList->shortValues[4], 2 * p);
      const FilterNode* c = layers[1]->effects;
      EXPECT_EQ(c->paramList->shortValues[6], p);
      EXPECT_EQ(c->next->paramList->shortValues[4], p);
      // Only 0 and 1 follow the preview flag; 2 and 3 are kept as the clip has them.
      EXPECT_EQ(c->next->next->keyframeList->header->short1, animationQuality < 2 ? p : animationQuality);
      // This node comes after the 1510 node and keeps its 7.
      EXPECT_EQ(c->next->next->next->paramList->shortValues[6], 7);
      // The mask maker on track 4 marks its layer as having alpha; the transition has none.
      EXPECT_EQ(layers[1]->alpha, 1);
      EXPECT_EQ(layers[0]->alpha, 0);
      // The timeline's own records are untouched.
      EXPECT_EQ(x->filterList->paramList->shortValues[4], 7);
      EXPECT_EQ(pan->paramList->shortValues[6], 7);
      EXPECT_EQ(pan->next->paramList->shortValues[4], 7);
      EXPECT_EQ(vsa->keyframeList->header->short1, animationQuality);
      FreeActiveClips(head_);
      head_ = nullptr;
      FreeEventList(&list);
    }
  }
}

// Records a timeline file can leave out: nodes without parameters, parameters without extra
// records or point sets, animations without keyframes.
TEST_F(ActiveClipsTest, MissingRecordsTakeTheDefaults) {
  Make("VXVV");
  Clip(1, 0, 2000, "/media/one.avi");
  Clip(3, 0, 2000, "/media/three.avi");
  TimelineEvent* x = Transition(2, 0, 2000, 1, 3);
  // The pointer is cleared as well, since freeing the timeline would otherwise delete the record
  // twice.
  delete x->filterList->paramList->extra;
  x->filterList->paramList->extra = nullptr;
  // The chain puts a node without parameters or keyframes first, then a title without a point set,
  // so the walk has to get past each gap to reach the next.
  auto* bare = new FilterNode;
  bare->id = 1510;
  auto* title = new FilterNode;
  title->id = 1552;
  title->paramList = new FilterParam;
  bare->next = title;
  auto* transitionLike = new FilterNode;
  transitionLike->id = 5;
  title->next = transitionLike;
  transitionLike->next = new FilterNode;
  transitionLike->next->id = 3180;
  Clip(4, 0, 2000, "/media/four.avi")->filterList = bare;
  auto layers = rendertest::Layers(Layers(1000, 0, 400, 300));
  ASSERT_EQ(layers.size(), 2u);
  // Without the extra record the transition runs from 0 to 100: 1000 of 1967 ms is about 50.8
  // percent.
  EXPECT_FLOAT_EQ(layers[0]->transitionPercent, 100.0f * 1000 / (2000 - 33));
  // Node 1510 counts as a mask maker even without its keyframes.
  EXPECT_EQ(layers[1]->alpha, 1);
  EXPECT_EQ(title->paramList->path2[0], '\0');
}

// Sets up title clips that get a temporary file for the length of a render. At 10 frames per
// second a frame lasts 100 ms, so a clip of 1000 ms has its last frame at 900. The rate is set for
// both the movie and the preview settings.
class TitleFilesTest : public ActiveClipsTest {
 protected:
  void SetUp() override {
    ActiveClipsTest::SetUp();
    app_->makeMovie.VFramesPerSec = 10.0f;
    app_->preview.VFramesPerSec = 10.0f;
  }
  // A clip from 0 to 1000 ms with a Title Generator.
  TimelineEvent* TitleClip(int track) {
    TimelineEvent* clip = Clip(track, 0, 1000, "/media/title.bmp");
    clip->filterList = Effect(1552);
    std::strcpy(clip->filterList->paramList->path1, "*Hello");
    return clip;
  }
  // Returns a copy, so a name saved by a test survives when the clip's buffer is cleared.
  static std::string Path2(const TimelineEvent* clip) { return clip->filterList->paramList->path2; }
  ScopedAppState app_;
};

TEST_F(TitleFilesTest, LargeFramesGetOneFileForTheClip) {
  Make("V");
  TimelineEvent* clip = TitleClip(1);
  // The first frame creates the file and writes its name into both the clip and the render's copy.
  RenderLayer* layer = Layers(0, 0, 400, 300)->next;
  const std::string name = Path2(clip);
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(PathFileName(name).substr(0, 3), "tlt");
  EXPECT_EQ(std::string(layer->effects->paramList->path2), name);
  // Value 16 is set in the copy alone, so the clip does not pass it on to later frames.
  EXPECT_EQ(layer->effects->paramList->pointSet->values[16], 1);
  EXPECT_EQ(clip->filterList->paramList->pointSet->values[16], 0);

  Layers(500, 0, 400, 300);
  EXPECT_EQ(Path2(clip), name) << "the middle of the clip keeps its file";
  EXPECT_EQ(std::string(head_->next->effects->paramList->path2), name);

  layer = Layers(900, 0, 400, 300)->next;  // the last frame at 10 fps
  // The clip lets go of the name at its last frame, while the copy keeps it for the drawing that
  // still follows.
  EXPECT_TRUE(Path2(clip).empty());
  EXPECT_EQ(clip->filterList->paramList->pointSet->values[15], 100);
  EXPECT_EQ(clip->filterList->paramList->pointSet->values[17], 1);
  EXPECT_EQ(std::string(layer->effects->paramList->path2), name) << "the last frame still draws from it";

  // The clip no longer names the file, so the names must be remembered apart from the timeline for
  // this to find it.
  DeleteTitleTempFiles(list);
  EXPECT_FALSE(FileExists(name)) << "a released file is deleted after the render";
}

TEST_F(TitleFilesTest, SmallFramesGetNone) {
  Make("V");
  TimelineEvent* clip = TitleClip(1);
  Layers(0, 0, 320, 240);
  EXPECT_TRUE(Path2(clip).empty());
  // The wider frame is still too small; with this width the tests above get a file at height 300.
  Layers(0, 0, 400, 240);
  EXPECT_TRUE(Path2(clip).empty());
}

TEST_F(TitleFilesTest, DeleteRemovesOnlyTheFilesOfThisRun) {
  Make("VVV");
  TimelineEvent* made = TitleClip(1);
  TimelineEvent* foreign = TitleClip(2);
  TimelineEvent* empty = TitleClip(3);
  // All three clips receive a file, since each is at its first frame.
  Layers(0, 0, 400, 300);
  const std::string ours = Path2(made);
  ASSERT_TRUE(FileExists(ours));
  // Clips 2 and 3 were given files too; now name a file of our own in clip 2, as a loaded
  // timeline would, and none in clip 3.
  const std::string theirs = Path2(foreign);
  const std::string third = Path2(empty);
  // These two names are about to be overwritten in the clips, so the test removes the files
  // itself.
  ASSERT_TRUE(DeleteFilePath(theirs));
  ASSERT_TRUE(DeleteFilePath(third));
  const std::string userFile = TempDirectory() + "/render-test-user-file.bmp";
  { std::FILE* f = std::fopen(userFile.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // The whole buffer is cleared before the copy, so nothing of the earlier name is left behind the
  // new one.
  std::memset(foreign->filterList->paramList->path2, 0, 128);
  std::strcpy(foreign->filterList->paramList->path2, userFile.c_str());
  std::memset(empty->filterList->paramList->path2, 0, 128);

  DeleteTitleTempFiles(list);
  EXPECT_FALSE(FileExists(ours));
  // A name in a clip is not enough for deletion: the file must have been created by this run. The
  // clip's reference to it is still cleared below.
  EXPECT_TRUE(FileExists(userFile));
  for (const TimelineEvent* c : {made, foreign, empty}) {
    EXPECT_TRUE(Path2(c).empty());
    // Values 15 to 17 are the title file's state and go back to zero, so the next render starts
    // afresh.
    for (int i = 15; i <= 17; ++i) EXPECT_EQ(c->filterList->paramList->pointSet->values[i], 0);
  }
  DeleteFilePath(userFile);
}

}  // namespace
