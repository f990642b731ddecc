/*
 * Runs ConvertGalleryToTimeline on small galleries built in memory and checks the events, the
 * document and the hook calls that result. The fixture replaces the window, progress and view
 * hooks with lambdas that record into the static Recorder, which SetUp has to reset for each test.
 * A test appends clips in playing order, converts, then reads the result through Clips or the
 * documents in Recorder::made. Movies, sequences and stills share one running time, while sounds
 * have their own.
 */
#include "gallery/gallery_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/tle_load_state.h"
#include "model/view_services.h"
#include "platform/maker/media_headers.h"
#include "platform/win/global_memory.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_messages.h"

namespace {

// The windows, the progress window and the view services, recorded.
struct Recorder {
  // Documents created and not discarded. The fixture owns them: the discard hook removes its
  // document, and TearDown deletes the rest.
  static inline std::vector<CTestDoc*> made;
  static inline int discarded = 0;
  static inline int framesOpened = 0;
  static inline int fits = 0;
  // When set, the close hook leaves App().timelineOpen as it is, as if the timeline had stayed
  // open.
  static inline bool keepOpenTimeline = false;
  static inline int progressMade = 0;
  static inline std::vector<int> percents;
  static inline std::vector<std::string> captions;
  // The number of the setPercent call, counted from 1, that answers 2 for Esc; 0 matches no call.
  static inline int escAt = 0;
  static inline int rectCalls[5] = {};  // clip rect, AVI, FLIC, sequence, icon
  static void Reset() {
    made.clear();
    discarded = framesOpened = fits = progressMade = escAt = 0;
    keepOpenTimeline = false;
    percents.clear();
    captions.clear();
    std::fill(std::begin(rectCalls), std::end(rectCalls), 0);
  }
};

class GalleryConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Reset();
    RegisterAppState(&app);
    ConvertWindows().createTimelineDocument = [] {
      auto* doc = new CTestDoc;
      Recorder::made.push_back(doc);
      return doc;
    };
    // The event list is freed before its document, and the pointer leaves made so that TearDown
    // does not delete it twice. The document must come from the create hook, since erase needs a
    // found element.
    ConvertWindows().discardTimelineDocument = [](CTestDoc* doc) {
      ++Recorder::discarded;
      FreeEventList(&doc->eventList);
      Recorder::made.erase(std::find(Recorder::made.begin(), Recorder::made.end(), doc));
      delete doc;
    };
    ConvertWindows().openTimelineFrame = [](CTestDoc*) { ++Recorder::framesOpened; };
    ConvertWindows().closeTimelineWindow = [] {
      if (!Recorder::keepOpenTimeline) App().timelineOpen = 0;
    };
    ProgressHooks().create = [](const std::string& caption) -> void* {
      ++Recorder::progressMade;
      Recorder::captions.push_back(caption);
      return &Recorder::progressMade;
    };
    ProgressHooks().setPercent = [](void*, int percent) {
      // The percentage is stored first, so the size already counts this call. With escAt 2 the
      // first call returns 1 and the second 2.
      Recorder::percents.push_back(percent);
      return static_cast<int>(Recorder::percents.size()) == Recorder::escAt ? 2 : 1;
    };
    ProgressHooks().destroy = [](void*) {};
    ViewServices().fitTimelineLength = [](CTLEView*) { ++Recorder::fits; };
    ViewServices().clipRectInView = [](CTestDoc*, CDC*, TimelineEvent*, std::int16_t*, std::int16_t*) {
      ++Recorder::rectCalls[0];
      return SmallRect{};
    };
    ViewServices().aviStripRect = [](CTestDoc*, CDC*, TimelineEvent*) { return ++Recorder::rectCalls[1]; };
    ViewServices().flicStripRect = [](CTestDoc*, CDC*, TimelineEvent*) { return ++Recorder::rectCalls[2]; };
    ViewServices().sequenceStripRect = [](CTestDoc*, CDC*, TimelineEvent*) { return ++Recorder::rectCalls[3]; };
    ViewServices().loadTransitionIcon = [](CTestDoc*, CDC*, TimelineEvent*) { return ++Recorder::rectCalls[4]; };
    ASSERT_EQ(NewGalleryEntry(nullptr, nullptr, &root), 1);
    ASSERT_EQ(NewGalleryEntry(nullptr, root, &gallery), 1);
    galleryDoc.SetTitle("HOLIDAY.GY");
  }
  void TearDown() override {
    for (CTestDoc* doc : Recorder::made) {
      FreeEventList(&doc->eventList);
      delete doc;
    }
    Recorder::made.clear();
    FreeGalleryTree(&root);
    ConvertWindows() = GalleryConvertWindows{};
    ProgressHooks() = TimelineProgressHooks{};
    ViewServices() = TimelineViewServices{};
    RegisterAppState(nullptr);
  }

  // Walks to the last sibling, so clips stand in the order of the Add calls, which the conversion
  // follows. The clip has no header yet; without one it is converted as a bad file.
  GalleryEntry* Add(const std::string& name, std::int16_t type) {
    GalleryEntry* last = gallery;
    while (last->next != nullptr) last = last->next;
    GalleryEntry* clip = nullptr;
    NewGalleryEntry(last, nullptr, &clip);
    clip->kind = kGalleryClip;
    clip->mediaType = type;
    FillClipFileInfo(&clip->fileInfo, "/media/" + name);
    return clip;
  }
  // The header is zeroed, so a field the test does not set is 0. Call it once per clip: a second
  // call would overwrite the pointer without freeing the first block.
  template <class H>
  H* Header(GalleryEntry* clip) {
    clip->mediaHeader = std::calloc(1, sizeof(H));
    clip->mediaHeaderSize = sizeof(H);
    return static_cast<H*>(clip->mediaHeader);
  }
  // A movie of scale / rate x length seconds.
  GalleryEntry* Movie(const std::string& name, std::uint32_t scale, std::uint32_t rate, std::uint32_t length) {
    GalleryEntry* clip = Add(name, 101);
    auto* h = Header<VideoFileHeader>(clip);
    // Scale 1, rate 1000 and length 5000 last 5000 / 1000 = 5 s, so at that rate the length reads
    // as milliseconds.
    h->video.scale = scale;
    h->video.rate = rate;
    h->video.length = length;
    return clip;
  }
  GalleryEntry* Sound(const std::string& name, std::uint32_t ms) {
    GalleryEntry* clip = Add(name, 301);
    auto* h = Header<WaveFileHeader>(clip);
    h->format.nAvgBytesPerSec = 1000;
    // At 1000 bytes a second, one data byte is one millisecond. The 36 is the part of the RIFF
    // size that the headers of a plain WAV take up, so ms 10000 gives 10 s.
    h->riffSize = 36 + ms;
    return clip;
  }
  GalleryEntry* Still(const std::string& name) {
    GalleryEntry* clip = Add(name, 201);
    Header<BITMAPINFOHEADER>(clip);
    return clip;
  }

  using Placement = std::tuple<int, std::int32_t, std::int32_t>;
  // (track, start, end) of every clip along the time chain.
  static std::vector<Placement> Clips(const TimelineEvent* list) {
    std::vector<Placement> out;
    for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
      if (e->kind == kEventClipStart) out.emplace_back(e->trackNumber, e->time, ClipEndOf(e)->time);
    }
    return out;
  }
  // The chain runs in time order, so its last event has the latest time. The list must not be
  // null.
  static std::int32_t ListEnd(const TimelineEvent* list) {
    while (list->timeNext != nullptr) list = list->timeNext;
    return list->time;
  }

  AppState app;
  CTestDoc galleryDoc;
  GalleryEntry* root = nullptr;
  GalleryEntry* gallery = nullptr;
  TimelineEvent* list = nullptr;
};

TEST_F(GalleryConvertTest, VideoAndSoundTakeTurnsOnTheirTracks) {
  Movie("a.avi", 1, 1000, 5000);
  Movie("b.AVI", 1, 1000, 5000);
  Movie("c.avi", 1, 1000, 5000);
  Sound("s.wav", 10000);
  Sound("t.WAV", 10000);
  ASSERT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(CheckEventChains(list));
  // The movies change between tracks 1 and 3, each starting where the last one ended: 0, 5000,
  // 10000. The sounds change between 6 and 7 on their own clock: 0 and 10000.
  EXPECT_EQ(Clips(list), (std::vector<Placement>{{1, 0, 5000}, {6, 0, 10000}, {3, 5000, 10000}, {1, 10000, 15000},
                                                  {7, 10000, 20000}}));
  ASSERT_EQ(Recorder::made.size(), 1u);
  CTestDoc* doc = Recorder::made[0];
  EXPECT_EQ(doc->eventList, list);
  EXPECT_EQ(doc->GetTitle(), "Untitled.tle");
  EXPECT_TRUE(doc->IsModified());
  // The clips end at 20000, but a document is at least 1200000 ms, or 20 minutes, long.
  EXPECT_EQ(doc->duration, 1200000);
  EXPECT_EQ(app.timelineOpen, 1);
  EXPECT_EQ(Recorder::framesOpened, 1);
  EXPECT_EQ(Recorder::fits, 1);
  EXPECT_EQ(Recorder::captions, std::vector<std::string>{"Converting \"HOLIDAY.GY\" to Timeline"});
  EXPECT_EQ(Recorder::percents, (std::vector<int>{20, 40, 60, 80, 100}));
}

TEST_F(GalleryConvertTest, AStillLastsOneSecond) {
  Movie("a.avi", 1, 1000, 5000);
  Still("p.bmp");
  Movie("c.avi", 1, 1000, 2000);
  ASSERT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
  // The still takes its turn on track 3 like a movie, so the next movie starts at 6000 on track 1.
  EXPECT_EQ(Clips(list), (std::vector<Placement>{{1, 0, 5000}, {3, 5000, 6000}, {1, 6000, 8000}}));
}

TEST_F(GalleryConvertTest, DurationOfTheDocument) {
  struct Case {
    const char* what;
    std::uint32_t videoMs, audioMs;
    std::int32_t duration;
  };
  // Video and sound run side by side, so the longer one sets the length, not the sum: 1800000 with
  // 600000 gives 1800000. A length of 300000 is raised to the 20 minute minimum.
  const Case cases[] = {
      {"30 minutes of video, 10 of sound", 1800000, 600000, 1800000},
      {"5 minutes", 300000, 0, 1200000},
      {"1250.4 s stays exact", 1250400, 0, 1250400},
      {"1250.6 s rounds up to whole seconds", 1250600, 0, 1251000},
      {"sound the longer", 0, 1300000, 1300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeGalleryTree(&root);
    NewGalleryEntry(nullptr, nullptr, &root);
    NewGalleryEntry(nullptr, root, &gallery);
    if (c.videoMs > 0) Movie("v.avi", 1, 1000, c.videoMs);
    if (c.audioMs > 0) Sound("s.wav", c.audioMs);
    // Cleared so that the conversion does not find the previous case's timeline open. That
    // document stays in made, which is why the newest is taken from the back.
    app.timelineOpen = 0;
    ASSERT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
    CTestDoc* doc = Recorder::made.back();
    EXPECT_EQ(doc->duration, c.duration);
    // The chain reaches the end of the document even when the clips stop earlier.
    EXPECT_EQ(ListEnd(list), c.duration);
    // The length before rounding. The unit count is taken from it in seconds with 0.5 added:
    // 1250400 gives 1250 units and 1250600 gives 1251.
    const std::int32_t d = std::max<std::int32_t>(std::max(c.videoMs, c.audioMs), 1200000);
    EXPECT_EQ(doc->unitCount, static_cast<LONG>(d / 1000.0 + 0.5));
    EXPECT_EQ(doc->timelineWidth, static_cast<LONG>(doc->unitWidth * (d / 1000.0) + 0.5) + doc->margin + doc->headerWidth);
    EXPECT_TRUE(CheckEventChains(list));
  }
}

TEST_F(GalleryConvertTest, TheGallerysTimeBase) {
  galleryDoc.timeBase = 25;
  Movie("a.avi", 1, 25, 100);
  ASSERT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
  // The first event carries the time base in viewStatus. Event times stay in milliseconds: 100
  // frames of 1/25 s end at 4000.
  EXPECT_EQ(list->viewStatus, 25);
  EXPECT_EQ(Recorder::made[0]->timeBase, 25);
  EXPECT_EQ(Clips(list), (std::vector<Placement>{{1, 0, 4000}}));
}

TEST_F(GalleryConvertTest, BadAndMissingClipsAreLeftOut) {
  Movie("gone.avi", 1, 1000, 5000)->notAccessible = 2;
  Movie("zero.avi", 1, 0, 5000);  // a rate of 0
  GalleryEntry* cut = Sound("cut.wav", 0);
  // 20 is less than the 36 header bytes, so no sound data can follow.
  static_cast<WaveFileHeader*>(cut->mediaHeader)->riffSize = 20;
  Add("nohdr.avi", 101);
  Movie("ok.avi", 1, 1000, 3000);
  ScriptedMessages boxes;
  for (const char* name : {"gone.avi", "zero.avi", "cut.wav", "nohdr.avi"}) {
    boxes.Expect(std::string("/media/") + name + " could NOT be converted since it is bad file");
  }
  ASSERT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
  EXPECT_EQ(Clips(list), (std::vector<Placement>{{1, 0, 3000}}));
  // The four rejected clips are not part of the progress count, so the one good clip goes straight
  // to 100.
  EXPECT_EQ(Recorder::percents, std::vector<int>{100});
}

TEST_F(GalleryConvertTest, NothingAccessibleGivesAnEmptyTimeline) {
  Movie("a.avi", 1, 1000, 5000)->notAccessible = 1;
  Still("b.bmp")->notAccessible = 1;
  ScriptedMessages boxes;
  boxes.Expect("/media/a.avi could NOT be converted since it is bad file");
  boxes.Expect("/media/b.bmp could NOT be converted since it is bad file");
  ASSERT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
  EXPECT_TRUE(Clips(list).empty());
  // With no clip to convert no progress window is made, yet the empty timeline is still fitted and
  // marked open.
  EXPECT_EQ(Recorder::progressMade, 0);
  EXPECT_EQ(Recorder::made[0]->duration, 1200000);
  EXPECT_EQ(Recorder::made[0]->GetTitle(), "Untitled.tle");
  EXPECT_EQ(app.timelineOpen, 1);
  EXPECT_EQ(Recorder::fits, 1);
}

TEST_F(GalleryConvertTest, EscAtTheSecondClipKeepsTheFirst) {
  Movie("a.avi", 1, 1000, 5000);
  Movie("b.avi", 1, 1000, 5000);
  Movie("c.avi", 1, 1000, 5000);
  // Esc is answered at the second clip's progress step, so that clip is not kept, and the
  // conversion still succeeds with what came before.
  Recorder::escAt = 2;
  ASSERT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
  EXPECT_EQ(Clips(list), (std::vector<Placement>{{1, 0, 5000}}));
  EXPECT_EQ(Recorder::framesOpened, 1);
}

TEST_F(GalleryConvertTest, MoreThanTenHoursOpensNothing) {
  Movie("long.avi", 1, 1, 36001);  // 10 hours and a second
  Movie("b.avi", 1, 1000, 5000);
  // Counted after the gallery is built, so an equal count at the end shows that the failed
  // conversion left no blocks behind.
  const std::size_t live = memtest::LiveBlocks();
  ScriptedMessages boxes;
  boxes.Expect("\"Timeline Duration can not exceed 10 hours\"");
  TimelineEvent before;
  list = &before;  // the caller's variable holds something before
  EXPECT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(Recorder::framesOpened, 0);
  EXPECT_EQ(Recorder::discarded, 1);
  EXPECT_EQ(app.timelineOpen, 0);
  EXPECT_EQ(memtest::LiveBlocks(), live);

  // Sums that would wrap 32 bits still meet the limit at the first clip.
  FreeGalleryTree(&root);
  NewGalleryEntry(nullptr, nullptr, &root);
  NewGalleryEntry(nullptr, root, &gallery);
  // One clip is 2,000,000,000 ms and fits a signed 32-bit integer, but two make 4,000,000,000 and
  // do not. The limit is 36,000,000 ms, so the first clip of three stops the conversion, at 33
  // percent.
  for (int i = 0; i < 3; ++i) Movie("huge.avi", 1, 1, 2000000);  // 2,000,000 s each
  boxes.Expect("\"Timeline Duration can not exceed 10 hours\"");
  EXPECT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(Recorder::percents.back(), 33);
}

TEST_F(GalleryConvertTest, AKeptTimelineStopsTheConversion) {
  Movie("a.avi", 1, 1000, 5000);
  app.timelineOpen = 1;
  Recorder::keepOpenTimeline = true;
  EXPECT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 0);
  // The open flag is still 1 after the close hook, so the conversion gives up before it creates a
  // document.
  EXPECT_TRUE(Recorder::made.empty());
  EXPECT_EQ(app.timelineOpen, 1);
  Recorder::keepOpenTimeline = false;
  EXPECT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
}

TEST_F(GalleryConvertTest, TextsAndViewServicesByKind) {
  GalleryEntry* movie = Movie("a.avi", 1, 1000, 1000);
  StoreEntryTexts(movie, "the description", "the title", "extra");
  Add("f.flc", 102);
  auto* flc = Header<VideoFileHeader>(gallery->next->next);
  flc->video.scale = 1;
  flc->video.rate = 10;
  flc->video.length = 10;
  GalleryEntry* seq = Add("s0001.bmp", 501);
  auto* h = Header<ImageSequenceHeader>(seq);
  h->frameCount = 50;
  h->framesPerSecond = 25;
  Still("p.bmp");
  Sound("w.wav", 500);
  ASSERT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
  // The FLC lasts 10 / 10 = 1 s and the sequence 50 / 25 = 2 s. The four picture clips alternate
  // between tracks 1 and 3, and the sound lies alone on 6.
  EXPECT_EQ(Clips(list), (std::vector<Placement>{{1, 0, 1000}, {6, 0, 500}, {3, 1000, 2000}, {1, 2000, 4000},
                                                  {3, 4000, 5000}}));
  const TimelineEvent* first = list;
  while (first->kind != kEventClipStart) first = first->timeNext;
  EXPECT_EQ(TextBlockString(first->description), "the description");
  EXPECT_EQ(TextBlockString(first->title), "the title");
  // The description and the title reach the clip's event; the entry's third text does not.
  EXPECT_EQ(first->extraText, 0u);
  EXPECT_EQ(Recorder::rectCalls[0], 1);  // the sound
  EXPECT_EQ(Recorder::rectCalls[1], 1);  // AVI
  EXPECT_EQ(Recorder::rectCalls[2], 1);  // FLC
  EXPECT_EQ(Recorder::rectCalls[3], 1);  // sequence
  EXPECT_EQ(Recorder::rectCalls[4], 1);  // the still
  EXPECT_TRUE(CheckEventChains(list));
}

}  // namespace

#include "platform/win/settings.h"
#include "tests/support/temp_dir.h"

namespace {

TEST_F(GalleryConvertTest, MoviesTakeTheFieldHandlingOfTheirCompressor) {
  ScopedSettingsFolder settings;
  // The entry ties compressor DPSC to field option 2. MJPG has no entry, so its clip gets 0
  // although its gallery header says 3.
  ASSERT_TRUE(WriteProfileText("AVI Field Info", "ENTRY0", "DPSC(2)"));
  GalleryEntry* fielded = Movie("a.avi", 1, 1000, 1000);
  static_cast<VideoFileHeader*>(fielded->mediaHeader)->video.handler = mmioFOURCC('D', 'P', 'S', 'C');
  GalleryEntry* plain = Movie("b.avi", 1, 1000, 1000);
  static_cast<VideoFileHeader*>(plain->mediaHeader)->video.handler = mmioFOURCC('M', 'J', 'P', 'G');
  static_cast<VideoFileHeader*>(plain->mediaHeader)->main.fieldOption = 3;
  ASSERT_EQ(ConvertGalleryToTimeline(&galleryDoc, root, &list), 1);
  std::vector<DWORD> options;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventClipStart) options.push_back(MediaHeaderOf<VideoFileHeader>(e)->main.fieldOption);
  }
  EXPECT_EQ(options, (std::vector<DWORD>{2, 0}));
  // The gallery's own headers are not changed.
  EXPECT_EQ(static_cast<VideoFileHeader*>(plain->mediaHeader)->main.fieldOption, 3u);
}

}  // namespace
