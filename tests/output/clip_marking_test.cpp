// The marks set before a compile: which video clips may be copied as they are.
#include "output/clip_marking.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/app_state.h"
#include "model/test_doc.h"
#include "tests/model/event_chain_check.h"

namespace {

// Each case begins from the same fully matching setup, and `change` then alters it, usually in one
// respect, so the expected mark can be traced to that difference.
struct MarkCase {
  const char* name;
  std::function<void(AppState&, CTestDoc&, TimelineEvent* clip, VideoFileHeader& h)> change;
  WORD usePreview;
  std::int16_t mark;
};

// A clip from 0 to 4000 ms on video track 1 whose header matches the make-movie block: 160 x 120,
// MJPG, 24 bits, 15 fps; the movie range 0 to 4000.
TEST(ClipMarking, OneTableOfTheRules) {
  // The expected marks are 2 for a clip that fits the output settings and range, 1 when something
  // such as rate, size, codec or speed rules it out, and 0 for a clip carrying a filter.
  const std::vector<MarkCase> cases = {
      {"matching, Temporal on", [](AppState& a, CTestDoc&, TimelineEvent*, VideoFileHeader&) { a.Temporal = 1; }, 0, 2},
      {"matching, rate equal", [](AppState&, CTestDoc&, TimelineEvent*, VideoFileHeader&) {}, 0, 2},
      {"rate too far off",
       [](AppState&, CTestDoc&, TimelineEvent*, VideoFileHeader& h) { h.video.rate = 17; }, 0, 1},
      {"8.4 fps for 8 fps, W 3999",
       [](AppState& a, CTestDoc& d, TimelineEvent*, VideoFileHeader& h) {
         a.makeMovie.VFramesPerSec = 8.0f;
         // The header rate is the quotient rate / scale, here 42 / 5 = 8.4 fps against an output
         // of 8. This case and the next differ only in the end of the range, so together they pin
         // the limit: 3999 ms still gives 2, 4000 ms gives 1.
         h.video.rate = 42;
         h.video.scale = 5;
         d.playOut = 3999;
       },
       0, 2},
      {"8.4 fps for 8 fps, W 4000",
       [](AppState& a, CTestDoc&, TimelineEvent*, VideoFileHeader& h) {
         a.makeMovie.VFramesPerSec = 8.0f;
         h.video.rate = 42;
         h.video.scale = 5;
       },
       0, 1},
      {"no overlap with the range", [](AppState&, CTestDoc& d, TimelineEvent*, VideoFileHeader&) {
         // The range starts 1000 ms after the clip's end at 4000, so the clip gets 1 although its
         // format matches.
         d.playIn = 5000;
         d.playOut = 6000;
       }, 0, 1},
      {"effects", [](AppState&, CTestDoc&, TimelineEvent* c, VideoFileHeader&) { c->filterList = new FilterNode; }, 0, 0},
      {"recompress", [](AppState& a, CTestDoc&, TimelineEvent*, VideoFileHeader&) { a.makeMovie.VbRecompress = 1; }, 0, 1},
      {"speed 50", [](AppState&, CTestDoc&, TimelineEvent* c, VideoFileHeader&) { c->speed = 50; }, 0, 1},
      {"width differs", [](AppState&, CTestDoc&, TimelineEvent*, VideoFileHeader& h) { h.videoFormat.biWidth = 162; }, 0, 1},
      {"codec differs", [](AppState& a, CTestDoc&, TimelineEvent*, VideoFileHeader&) {
         a.makeMovie.VCompressionType = mmioFOURCC('c', 'v', 'i', 'd');
       }, 0, 1},
      {"bits differ", [](AppState& a, CTestDoc&, TimelineEvent*, VideoFileHeader&) { a.makeMovie.VBitsPerPixel = 16; }, 0, 1},
      {"\"DIB \" and 0 both uncompressed",
       [](AppState& a, CTestDoc&, TimelineEvent*, VideoFileHeader& h) {
         // The two codes are different numbers, so a plain comparison of the fields would reject
         // this clip.
         a.makeMovie.VCompressionType = 0;
         h.videoFormat.biCompression = mmioFOURCC('D', 'I', 'B', ' ');
       },
       0, 2},
      {"clip.Avi", [](AppState&, CTestDoc&, TimelineEvent* c, VideoFileHeader&) { c->fileInfo.path = "/m/clip.Avi"; }, 0, 2},
      {"not an AVI", [](AppState&, CTestDoc&, TimelineEvent* c, VideoFileHeader&) { c->fileInfo.path = "/m/clip.flc"; }, 0, 1},
      {"header scale 0", [](AppState&, CTestDoc&, TimelineEvent*, VideoFileHeader& h) { h.video.scale = 0; }, 0, 1},
      {"output at 0.5 fps", [](AppState& a, CTestDoc&, TimelineEvent*, VideoFileHeader&) {
         a.makeMovie.VFramesPerSec = 0.5f;
       }, 0, 1},
      {"preview: its block", [](AppState& a, CTestDoc& d, TimelineEvent*, VideoFileHeader&) {
         a.Temporal = 1;  // only make-movie compiles take Temporal
         // The preview range covers the whole clip, so the 1 comes from the preview block: its
         // width is 320 against the clip's 160, while the make-movie block still matches.
         a.preview.VResWidth = 320;
         d.previewRangeStart = 0;
         d.previewRangeEnd = 4000;
       }, 1, 1},
      {"preview: its range", [](AppState& a, CTestDoc& d, TimelineEvent*, VideoFileHeader&) {
         // With the format made equal, only the range can decide. It begins at 4000, exactly where
         // the clip ends, and touching does not count as overlap.
         a.preview = a.makeMovie;
         d.previewRangeStart = 4000;
         d.previewRangeEnd = 9000;
       }, 1, 1},
      {"preview: matching", [](AppState& a, CTestDoc& d, TimelineEvent*, VideoFileHeader&) {
         a.preview = a.makeMovie;
         // The range lies inside the clip, which sticks out on both sides. Partial use is enough
         // for a 2.
         d.previewRangeStart = 1000;
         d.previewRangeEnd = 2000;
       }, 1, 2},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state, document and header for every case keep one case's changes from reaching the
    // next.
    ScopedAppState app;
    app->makeMovie.VResWidth = 160;
    app->makeMovie.VResHeight = 120;
    app->makeMovie.VFramesPerSec = 15.0f;
    app->makeMovie.VCompressionType = mmioFOURCC('M', 'J', 'P', 'G');
    app->makeMovie.VBitsPerPixel = 24;
    CTestDoc doc;
    doc.eventList = MakeTestTimeline("VA", 100000);
    doc.playIn = 0;
    doc.playOut = 4000;
    TimelineEvent* clip = AddTestClip(doc.eventList, 1, 0, 4000, "/m/clip.avi");
    TimelineEvent* audio = AddTestClip(doc.eventList, 2, 0, 4000, "/m/sound.avi");
    ASSERT_TRUE(clip != nullptr && audio != nullptr);
    // Speed 100 is part of the match: the "speed 50" case shows that another speed costs the clip
    // its 2.
    clip->speed = audio->speed = 100;
    VideoFileHeader h;
    h.videoFormat.biWidth = 160;
    h.videoFormat.biHeight = 120;
    h.videoFormat.biBitCount = 24;
    h.videoFormat.biCompression = mmioFOURCC('M', 'J', 'P', 'G');
    h.video.rate = 15;
    h.video.scale = 1;
    // The change must come after the defaults, which would otherwise overwrite it, and before the
    // header is attached and the clips are marked.
    c.change(*app, doc, clip, h);
    SetMediaHeader(clip, &h, sizeof h);
    // The sound clip gets the same header and also an .avi path, so its track is what keeps it at
    // 0.
    SetMediaHeader(audio, &h, sizeof h);
    MarkClipsForRender(c.usePreview, doc);
    EXPECT_EQ(clip->renderMark, c.mark);
    EXPECT_EQ(audio->renderMark, 0) << "a clip on an audio track";
    EXPECT_EQ(doc.eventList->renderMark, 0);
  }
}

// Calls the overload that takes a view, first without and then with the hook that maps a view to
// its document.
TEST(ClipMarking, ViewReachesItsDocumentThroughTheHook) {
  ScopedAppState app;
  // Static storage lets the lambda below use the pointer without capturing it.
  static CTestDoc* docOfView = nullptr;
  CTestDoc doc;
  doc.eventList = MakeTestTimeline("V", 100000);
  TimelineEvent* clip = AddTestClip(doc.eventList, 1, 0, 1000, "/m/clip.flc");
  // 7 is none of the marks expected in the table, so finding it unchanged proves that the clip was
  // not touched.
  clip->renderMark = 7;
  MarkClipsForRender(0, static_cast<CTLEView*>(nullptr));
  EXPECT_EQ(clip->renderMark, 7) << "without the hook nothing is marked";
  docOfView = &doc;
  app->hooks.documentOfView = [](CTLEView*) { return docOfView; };
  // The view is still null. The hook ignores its argument, so the document is found all the same,
  // and the .flc clip gets the 1 of a file that is not an AVI.
  MarkClipsForRender(0, static_cast<CTLEView*>(nullptr));
  EXPECT_EQ(clip->renderMark, 1);
}

}  // namespace
