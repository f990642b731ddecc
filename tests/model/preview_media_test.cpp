/*
 * Tests how a document opens, switches and closes the preview of a clip. OpenPreviewMedia takes a
 * clip's event, turns its play range in milliseconds into frames kept on the document's list head,
 * and holds one source at a time: an AVI frame getter, a FLIC reader, a still image or a sequence.
 * A refused open also releases what the earlier preview held. The fixture writes small media files
 * whose pixels tell the frame number, and compares live counts of getters, streams and images so
 * that a leak fails the test.
 */
#include "model/preview_media.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "imaging/flic_reader.h"
#include "model/duration_probes.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "platform/imagelib/imagelib.h"
#include "platform/vfw/avifile.h"
#include "platform/win/global_memory.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using mediafix::Clip;

TEST(PreviewMediaTest, FramesPerSecondOfRateAndScale) {
  struct Case {
    DWORD rate, scale;
    int want;
  };
  // The quotient is rounded to the nearest whole number, halves upward: 25/2 = 12.5 gives 13, 1/2
  // gives 1 and 1/3 gives 0. A zero scale gives 0, and so does a result above 32767, which would
  // not fit 16 bits.
  const Case cases[] = {
      {15, 1, 15},       {30000, 1001, 30}, {24000, 1001, 24}, {2997, 100, 30}, {25, 2, 13},
      {1000, 66, 15},    {1, 2, 1},         {1, 3, 0},         {0, 1, 0},       {15, 0, 0},
      {0, 0, 0},         {32767, 1, 32767}, {32768, 1, 0},     {0xFFFFFFFF, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviewFramesPerSecond(c.rate, c.scale), c.want) << c.rate << "/" << c.scale;
}

TEST(PreviewMediaTest, FrameRangeOfAPlayRange) {
  struct Case {
    const char* name;
    LONG frames;
    std::int16_t fps;
    LONG in, out, start;
    LONG first, last;
  };
  // Times become frames as ms x fps / 1000, rounded down and limited to the source's frames. The
  // out frame is exclusive, so the last is one less, though never below the first: 1000 to 3000 at
  // 15 fps gives 15 and 45, so 15 to 44; 1000 to 1067 gives 15 and 16, so 15 to 15. Ten frames
  // starting at 4 run to 13, so the last is 12. With no frames at all the in frame 15 is kept.
  const Case cases[] = {
      {"out frame 150 limited to 99, then one less", 100, 15, 0, 10000, 0, 0, 98},
      {"inside the source", 100, 15, 1000, 3000, 0, 15, 44},
      {"in and out on the same frame", 100, 15, 1000, 1020, 0, 15, 15},
      {"one frame apart", 100, 15, 1000, 1067, 0, 15, 15},
      {"negative play-in", 100, 15, -500, 2000, 0, 0, 29},
      {"stream starting at frame 4", 10, 10, 0, 5000, 4, 4, 12},
      {"play-in past the end", 30, 10, 5000, 6000, 0, 29, 29},
      {"30 fps", 300, 30, 1001, 2002, 0, 30, 59},
      {"empty source", 0, 15, 1000, 2000, 0, 15, 15},
  };
  for (const Case& c : cases) {
    const PreviewFrameRange r = ComputePreviewFrameRange(c.in, c.out, c.fps, c.start, c.frames);
    EXPECT_EQ(r.first, c.first) << c.name;
    EXPECT_EQ(r.last, c.last) << c.name;
  }
}

// A timeline document with a list head, and the sources the tests preview.
class PreviewMediaFixture : public ::testing::Test {
 protected:
  // The preview range is stored in playIn and playOut of the list head, so the document needs one
  // before anything is opened. The image count is a baseline, because the tests check differences
  // and not totals.
  void SetUp() override {
    TimelineEvent* head = nullptr;
    ASSERT_EQ(NewEvent(nullptr, nullptr, &head), 1);
    head->kind = kEventListHead;
    doc = std::make_unique<CTestDoc>();
    doc->eventList = head;
    images = ImgLiveImages();
  }
  void TearDown() override {
    // The document goes first: destroying it must release whatever preview the test left open,
    // which the counts below confirm.
    doc.reset();
    EXPECT_EQ(avitest::LiveFrameGetters(), 0u);
    EXPECT_EQ(avitest::LiveStreams(), 0u);
    EXPECT_EQ(ImgLiveImages(), images);
  }

  // A 20-frame AVI at 10 fps (frame k filled with k + 1) and a clip of it.
  std::unique_ptr<Clip> AviClip(const std::string& name, LONG in, LONG out, DWORD handler = 0) {
    const std::string path = dir.file(name);
    EXPECT_EQ(mediafix::WriteAvi(path, 8, 6, 20, 10, 1, handler), "");
    auto clip = std::make_unique<Clip>(kMediaAvi, path, in, out);
    VideoFileHeader h;
    EXPECT_EQ(GetAviDurationMs(path.c_str(), &h), 2000u);
    clip->SetHeader(h);
    return clip;
  }
  // A 30-frame FLC at 10 fps (every pixel of frame k is k) and a clip of it.
  std::unique_ptr<Clip> FlcClip(const std::string& name, LONG in, LONG out) {
    const std::string path = dir.write(name, mediafix::FlcBytes(8, 6, 30, 100));
    auto clip = std::make_unique<Clip>(kMediaFlc, path, in, out);
    VideoFileHeader h;
    EXPECT_EQ(GetAviDurationMs(path.c_str(), &h), 3000u);
    clip->SetHeader(h);
    return clip;
  }
  // A 4 x 4 24-bit picture file.
  std::string StillFile(const std::string& name) {
    const std::string path = dir.file(name);
    HGLOBAL block = NewPackedDib();
    const IMGHANDLE image = ImgFromDib(GlobalLock(block));
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_GE(image, 0);
    EXPECT_EQ(ImgSave(image, path, kImgSaveByExtension), kImgOk);
    ImgFree(image);
    return path;
  }
  static HGLOBAL NewPackedDib() {
    // A 40-byte header directly followed by the pixels: 4 rows of 4 x 3 = 12 bytes, already a
    // multiple of four, so 48 bytes without padding. The zeroed block leaves the compression field
    // at 0, which means uncompressed.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 48);
    auto* bi = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    bi->biSize = 40;
    bi->biWidth = 4;
    bi->biHeight = 4;
    bi->biPlanes = 1;
    bi->biBitCount = 24;
    bi->biSizeImage = 48;
    std::memset(reinterpret_cast<BYTE*>(bi) + 40, 0x55, 48);
    GlobalUnlock(block);
    return block;
  }

  static BYTE FlicPixel(const FlicReader& r) { return FlicRows(&r)[0]; }
  // Looks at the document's fields and at the live counts, because a cleared field alone would not
  // reveal a handle that was dropped without being released.
  void ExpectNothingOpen() {
    EXPECT_EQ(doc->previewKind, kPreviewNone);
    EXPECT_EQ(doc->frameGetter, nullptr);
    EXPECT_EQ(doc->flicReader.file, HFILE_ERROR);
    EXPECT_EQ(doc->previewImage, -1);
    EXPECT_EQ(avitest::LiveFrameGetters(), 0u);
    EXPECT_EQ(avitest::LiveStreams(), 0u);
    EXPECT_EQ(ImgLiveImages(), images);
  }

  TempDir dir;
  std::unique_ptr<CTestDoc> doc;
  int images = 0;
};

TEST_F(PreviewMediaFixture, AviOpensAFrameGetterOnThePlayRange) {
  auto clip = AviClip("a.avi", 500, 1500);
  ASSERT_TRUE(OpenPreviewMedia(&clip->event, doc.get()));
  EXPECT_EQ(doc->previewKind, kPreviewAvi);
  EXPECT_EQ(doc->previewPath, clip->event.fileInfo.path);
  EXPECT_EQ(doc->eventList->playIn, 5);
  EXPECT_EQ(doc->eventList->playOut, 14);
  EXPECT_EQ(doc->previewFrame, 5);
  ASSERT_NE(doc->frameGetter, nullptr);
  // The stream was released; the getter alone keeps it open.
  EXPECT_EQ(avitest::LiveFrameGetters(), 1u);
  EXPECT_EQ(avitest::LiveStreams(), 1u);
  const auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(static_cast<PGETFRAME>(doc->frameGetter), 5));
  ASSERT_NE(dib, nullptr);
  const auto* bi = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  EXPECT_EQ(bi->biWidth, 8);
  // The pixels begin after the 40-byte header; frame 5 is filled with 5 + 1.
  EXPECT_EQ(dib[40], 6);

  // Opening another AVI replaces the getter.
  auto other = AviClip("b.avi", 0, 10000);
  ASSERT_TRUE(OpenPreviewMedia(&other->event, doc.get()));
  EXPECT_EQ(avitest::LiveFrameGetters(), 1u);
  EXPECT_EQ(doc->eventList->playIn, 0);
  // 10000 ms would be frame 100; it is limited to the last frame, 19, then made one less.
  EXPECT_EQ(doc->eventList->playOut, 18);
}

TEST_F(PreviewMediaFixture, SmallFramesForDpscStreams) {
  auto clip = AviClip("dpsc.avi", 0, 1000, mmioFOURCC('D', 'P', 'S', 'C'));
  ASSERT_TRUE(OpenPreviewMedia(&clip->event, doc.get()));
  const auto* bi = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(static_cast<PGETFRAME>(doc->frameGetter), 0));
  ASSERT_NE(bi, nullptr);
  // The file is 8 x 6, yet this handler's frames come out at 40 x 30. A 24-bit row takes 120
  // bytes, so the image takes 120 x 30 = 3600.
  EXPECT_EQ(bi->biWidth, 40);
  EXPECT_EQ(bi->biHeight, 30);
  EXPECT_EQ(bi->biBitCount, 24);
  EXPECT_EQ(bi->biSizeImage, 3600u);
}

TEST_F(PreviewMediaFixture, AFailedReopenLeavesNothingOpen) {
  struct Case {
    const char* name;
    std::function<void(Clip&)> spoil;
  };
  // The clips are spoiled after a valid header was read, so the failure arises in opening. A rate
  // or scale of 0 yields 0 frames per second, which gives no usable frame range.
  const Case cases[] = {
      {"source gone", [this](Clip& c) { c.event.fileInfo.path = dir.file("gone.avi"); }},
      {"not a movie", [this](Clip& c) { c.event.fileInfo.path = dir.write("text.avi", "no movie here"); }},
      {"scale 0", [](Clip& c) { MediaHeaderOf<VideoFileHeader>(&c.event)->main.scale = 0; }},
      {"rate 0", [](Clip& c) { MediaHeaderOf<VideoFileHeader>(&c.event)->main.rate = 0; }},
      {"no header", [](Clip& c) { FreeMediaHeader(&c.event); }},
  };
  auto good = AviClip("good.avi", 0, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good preview is opened before each bad one, so that the failed open has a getter and a
    // stream to release.
    ASSERT_TRUE(OpenPreviewMedia(&good->event, doc.get()));
    auto bad = AviClip("bad.avi", 0, 1000);
    c.spoil(*bad);
    EXPECT_FALSE(OpenPreviewMedia(&bad->event, doc.get()));
    ExpectNothingOpen();
    // Closing again closes nothing twice.
    ClosePreviewMedia(doc.get());
    ExpectNothingOpen();
  }
}

TEST_F(PreviewMediaFixture, ChangingKindClosesWhatTheLastPreviewHeld) {
  auto avi = AviClip("a.avi", 0, 1000);
  auto flc = FlcClip("a.flc", 200, 1000);
  auto flc2 = FlcClip("b.flc", 500, 1000);
  Clip fileStill(kMediaBmp, StillFile("still.bmp"));
  // The path names no file, so this clip can be previewed only through its miniature.
  Clip thumbStill(kMediaBmp, dir.file("no-such-file.bmp"));
  HGLOBAL thumb = NewPackedDib();
  thumbStill.event.firstThumbnail = GlobalLock(thumb);

  ASSERT_TRUE(OpenPreviewMedia(&avi->event, doc.get()));
  ASSERT_TRUE(OpenPreviewMedia(&flc->event, doc.get()));
  EXPECT_EQ(doc->previewKind, kPreviewFlic);
  EXPECT_EQ(doc->frameGetter, nullptr);
  EXPECT_EQ(avitest::LiveFrameGetters(), 0u);
  EXPECT_EQ(doc->flicReader.path, flc->event.fileInfo.path);

  ASSERT_TRUE(OpenPreviewMedia(&flc2->event, doc.get()));
  EXPECT_EQ(doc->flicReader.path, flc2->event.fileInfo.path);
  EXPECT_EQ(FlicPixel(doc->flicReader), 5);

  // The miniature is used rather than the file.
  ASSERT_TRUE(OpenPreviewMedia(&thumbStill.event, doc.get()));
  EXPECT_EQ(doc->previewKind, kPreviewStill);
  EXPECT_EQ(doc->previewFrame, 0);
  EXPECT_EQ(doc->flicReader.file, HFILE_ERROR);
  EXPECT_GE(doc->previewImage, 0);
  EXPECT_EQ(ImgLiveImages(), images + 1);

  ASSERT_TRUE(OpenPreviewMedia(&fileStill.event, doc.get()));
  EXPECT_EQ(ImgLiveImages(), images + 1);

  // The view sets the kind to 0 while an edge is dragged; the next open still closes the image.
  doc->previewKind = kPreviewNone;
  ASSERT_TRUE(OpenPreviewMedia(&avi->event, doc.get()));
  EXPECT_EQ(doc->previewImage, -1);
  EXPECT_EQ(ImgLiveImages(), images);
  // The same with a frame getter: closing must go by the resource held and not by previewKind.
  doc->previewKind = kPreviewNone;
  ASSERT_TRUE(OpenPreviewMedia(&flc->event, doc.get()));
  EXPECT_EQ(avitest::LiveFrameGetters(), 0u);

  GlobalUnlock(thumb);
  GlobalFree(thumb);
}

TEST_F(PreviewMediaFixture, StillImageThatCannotBeOpened) {
  Clip still(kMediaBmp, StillFile("still.bmp"));
  ASSERT_TRUE(OpenPreviewMedia(&still.event, doc.get()));
  Clip missing(kMediaBmp, dir.file("missing.bmp"));
  EXPECT_FALSE(OpenPreviewMedia(&missing.event, doc.get()));
  ExpectNothingOpen();
  Clip text(kMediaBmp, dir.write("text.bmp", "not a picture"));
  EXPECT_FALSE(OpenPreviewMedia(&text.event, doc.get()));
  ExpectNothingOpen();
}

TEST_F(PreviewMediaFixture, FlicReaderHoldsThePreviewFrame) {
  struct Case {
    LONG in, out;
    LONG first, last;
  };
  // At 10 fps 2950 ms is frame 29, so the last is 28. For 2900 to 9000 the out frame is limited to
  // 29; one less would fall before the first frame, so the last stays 29.
  const Case cases[] = {{0, 1000, 0, 9}, {100, 1000, 1, 9}, {300, 2950, 3, 28}, {2900, 9000, 29, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto clip = FlcClip("a.flc", c.in, c.out);
    ASSERT_TRUE(OpenPreviewMedia(&clip->event, doc.get()));
    EXPECT_EQ(doc->previewKind, kPreviewFlic);
    EXPECT_EQ(doc->eventList->playIn, c.first);
    EXPECT_EQ(doc->eventList->playOut, c.last);
    EXPECT_EQ(doc->previewFrame, c.first);
    EXPECT_EQ(FlicPixel(doc->flicReader), c.first);
    EXPECT_EQ(doc->flicReader.framesRead, c.first + 1);
  }
}

TEST_F(PreviewMediaFixture, SeekFlicFrameReadsOnOrStartsAgain) {
  auto clip = FlcClip("a.flc", 700, 2000);
  ASSERT_TRUE(OpenPreviewMedia(&clip->event, doc.get()));
  FlicReader& r = doc->flicReader;
  // The reader starts on frame 7. Going to 9 reads on, repeating 9 leaves the count at 10, and
  // going back to 2 starts from the beginning, because a FLIC frame is stored as changes to the
  // one before it. Requests outside 0 to 29 are limited: 100 shows 29 and -3 shows 0.
  const struct {
    LONG frame;
    BYTE pixel;
  } steps[] = {{9, 9}, {9, 9}, {2, 2}, {0, 0}, {29, 29}, {100, 29}, {-3, 0}, {12, 12}};
  for (const auto& s : steps) {
    EXPECT_EQ(SeekFlicFrame(&r, s.frame), 0) << s.frame;
    EXPECT_EQ(FlicPixel(r), s.pixel) << s.frame;
    EXPECT_EQ(r.framesRead, s.pixel + 1) << s.frame;
  }
  FlicReader closed;
  EXPECT_EQ(SeekFlicFrame(&closed, 0), kFlicUnspecified);
}

TEST_F(PreviewMediaFixture, FlicThatCannotBeOpenedLeavesNoReader) {
  auto good = FlcClip("good.flc", 0, 1000);
  auto notFlic = FlcClip("bad.flc", 0, 1000);
  // The clip keeps the header of a real FLC while its path now leads to text. 200 bytes exceed the
  // 128-byte FLIC header, so the file is not refused for being too short.
  notFlic->event.fileInfo.path = dir.write("text.flc", std::string(200, 'x'));
  auto gone = FlcClip("gone.flc", 0, 1000);
  gone->event.fileInfo.path = dir.file("never-written.flc");
  auto noRate = FlcClip("norate.flc", 0, 1000);
  MediaHeaderOf<VideoFileHeader>(&noRate->event)->main.scale = 0;
  for (Clip* bad : {notFlic.get(), gone.get(), noRate.get()}) {
    SCOPED_TRACE(bad->event.fileInfo.path);
    ASSERT_TRUE(OpenPreviewMedia(&good->event, doc.get()));
    EXPECT_FALSE(OpenPreviewMedia(&bad->event, doc.get()));
    ExpectNothingOpen();
  }
}

TEST_F(PreviewMediaFixture, ImageSequenceRangeFromItsHeader) {
  // The frame file is never written, yet the preview opens: the range comes from the stored frame
  // count and rate.
  Clip seq(kMediaImageSequence, dir.file("frame000.bmp"), 1000, 2000);
  ImageSequenceHeader h;
  h.frameCount = 12;
  h.framesPerSecond = 10;
  ImageSequenceHeader* stored = seq.SetHeader(h);
  ASSERT_TRUE(OpenPreviewMedia(&seq.event, doc.get()));
  EXPECT_EQ(doc->previewKind, kPreviewSequence);
  EXPECT_EQ(doc->eventList->playIn, 10);
  EXPECT_EQ(doc->eventList->playOut, 10);  // 20 is limited to 11, then one less
  EXPECT_EQ(doc->previewFrame, 10);

  stored->framesPerSecond = 0;
  EXPECT_FALSE(OpenPreviewMedia(&seq.event, doc.get()));
  ExpectNothingOpen();
}

// The drawing hooks capture nothing, so what they touch lives at namespace scope. The address of
// g_contextTag stands for the context; its value is not used.
int g_opened = 0;
int g_closed = 0;
int g_contextTag = 0;

TEST_F(PreviewMediaFixture, DrawingContextOpensWithTheFirstPreview) {
  g_opened = g_closed = 0;
  SetPreviewDrawHooks([]() -> void* { ++g_opened; return &g_contextTag; },
                      [](void* context) { EXPECT_EQ(context, &g_contextTag); ++g_closed; });
  auto a = AviClip("a.avi", 0, 1000);
  auto b = FlcClip("b.flc", 0, 1000);
  ASSERT_TRUE(OpenPreviewMedia(&a->event, doc.get()));
  EXPECT_EQ(doc->drawDib, &g_contextTag);
  // The context is shared across kinds: the second preview reuses it, so one open and no close are
  // counted.
  ASSERT_TRUE(OpenPreviewMedia(&b->event, doc.get()));
  EXPECT_EQ(g_opened, 1);
  EXPECT_EQ(g_closed, 0);
  // With no preview open the context is made afresh.
  doc->previewKind = kPreviewNone;
  ASSERT_TRUE(OpenPreviewMedia(&a->event, doc.get()));
  EXPECT_EQ(g_opened, 2);
  EXPECT_EQ(g_closed, 1);
  ClosePreviewMedia(doc.get());
  EXPECT_EQ(g_closed, 2);
  EXPECT_EQ(doc->drawDib, nullptr);
  EXPECT_TRUE(doc->previewPath.empty());
  ClosePreviewMedia(doc.get());
  EXPECT_EQ(g_closed, 2);
  // The hooks are not tied to the document, so they are taken out by hand; the context was closed
  // above, so none is left to close.
  SetPreviewDrawHooks(nullptr, nullptr);
}

TEST_F(PreviewMediaFixture, TheDocumentClosesItsPreview) {
  auto a = AviClip("a.avi", 0, 1000);
  ASSERT_TRUE(OpenPreviewMedia(&a->event, doc.get()));
  EXPECT_EQ(avitest::LiveFrameGetters(), 1u);
  doc.reset();
  EXPECT_EQ(avitest::LiveFrameGetters(), 0u);
  EXPECT_EQ(avitest::LiveStreams(), 0u);
}

}  // namespace
