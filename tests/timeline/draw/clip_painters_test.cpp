// Clips painted by the view, read back from its backing image: every kind in its rows, the
// pictures that stand for it, narrow clips, edit lines and what a clip may not paint over.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/clip_index.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/tle_tracks.h"
#include "platform/framework/message_pump.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/resources.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/clip_painters.h"
#include "timeline/draw/picture_rects.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
// The three body colours are compared exactly with painted pixels, so a change of the painters'
// colours has to be repeated here.
constexpr COLORREF kVideoBody = RGB(254, 253, 221);
constexpr COLORREF kAudioBody = RGB(201, 254, 238);
constexpr COLORREF kFxBody = RGB(184, 254, 210);
// The test pictures have colours unlike the bodies and unlike each other, so a single pixel tells
// which picture was painted.
constexpr COLORREF kAppPicture = RGB(10, 200, 30);
constexpr COLORREF kOwnPicture = RGB(220, 40, 160);
constexpr COLORREF kIconColour = RGB(90, 30, 200);

// A packed bottom-up 24-bit DIB of one colour.
std::vector<BYTE> SolidDib(int w, int h, COLORREF c) {
  // Rows of a DIB are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) &
  // ~3 gives 16. The padding stays zero.
  const int row = (w * 3 + 3) & ~3;
  std::vector<BYTE> dib(40 + static_cast<std::size_t>(row) * h, 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  header->biSize = 40;
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biSizeImage = static_cast<DWORD>(row * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      BYTE* p = dib.data() + 40 + y * row + x * 3;
      // A 24-bit DIB stores blue first. With one colour throughout, the bottom-up row order makes
      // no difference.
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  }
  return dib;
}

// The most frequent colour of an image area.
COLORREF Dominant(const QImage& image, int l, int t, int r, int b) {
  std::map<QRgb, int> counts;
  for (int y = t; y < b; ++y) {
    for (int x = l; x < r; ++x) ++counts[image.pixel(x, y) & 0xFFFFFFu];
  }
  QRgb best = 0;
  int most = -1;
  for (const auto& [c, n] : counts) {
    // The map runs in ascending order and only a higher count replaces the best, so a tie goes to
    // the smaller colour value. An empty area gives black.
    if (n > most) {
      best = c;
      most = n;
    }
  }
  // QRgb has red in the high byte and COLORREF has it in the low one, so the value is taken apart
  // and put together again.
  return RGB(qRed(best), qGreen(best), qBlue(best));
}

class ClipPaintTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 120000);
    view = OpenView(doc);
    ASSERT_NE(view, nullptr);
  }

  // The row top of a track on the view.
  int RowTop(int track) const { return TrackAreaTop(doc) + TrackYOffset(doc, track - 1) - view->vPixelOffset; }
  // Rows follow each other at Rh() + 1, one pixel more than this height; the tests step to
  // sub-rows by that distance.
  int Rh() const { return RowHeight(doc); }
  // On a video track mode 0 shows no audio row, 1 and 2 show one and 3 shows two. On an audio
  // track mode 0 leaves out the body, 1 shows it without a waveform, 2 adds one waveform row and 3
  // a second row. The value is kept in the track head, so it is lost when a case replaces the
  // event list.
  void Mode(int track, int mode) { FindTrackHead(doc->eventList, track)->viewStatus = static_cast<std::int16_t>(mode); }

  // A clip of a file of the test's folder (written when missing), placed as insertion places it.
  TimelineEvent* Clip(int track, std::int32_t start, std::int32_t end, const std::string& name) {
    const std::string path = dir.file(name);
    // A file that is already there is kept, so two clips can share one source.
    if (!FileExists(path)) dir.write(name, "x");
    TimelineEvent* c = AddTestClip(doc->eventList, track, start, end, path.c_str());
    if (c->mediaHeader == nullptr) NewMediaHeader(c, MediaHeaderSizeForType(c->mediaType));
    ComputeClipRectInView(doc, nullptr, c, nullptr, nullptr);
    return c;
  }
  TimelineEvent* Avi(int track, std::int32_t start, std::int32_t end, bool audio, int channels,
                     const std::string& name = "clip.avi") {
    TimelineEvent* c = Clip(track, start, end, name);
    auto* h = MediaHeaderOf<VideoFileHeader>(c);
    // The file holds no real video, so the header is filled by hand: 600 frames at 30 a second are
    // 20 s, longer than the clips placed here.
    h->video.scale = 1;
    h->video.rate = 30;
    h->video.length = 600;
    if (audio) {
      h->audio.hasAudio = 1;
      h->audioFormat.nChannels = static_cast<WORD>(channels);
      h->audioFormat.wBitsPerSample = 16;
    }
    return c;
  }
  // A WAV of loud 8-bit samples (alternately 0 and 255) at 11025 Hz, its header read from the file.
  TimelineEvent* Wav(std::int32_t start, std::int32_t end, int channels, const std::string& name) {
    const std::string path = dir.file(name);
    // Ten seconds at one byte a sample: 110250 bytes in mono, 220500 in stereo.
    const DWORD bytes = static_cast<DWORD>(11025 * channels * 10);
    const CanonicalWaveHeader h = MakeCanonicalWaveHeader(static_cast<WORD>(channels), 11025, 8, bytes);
    std::string file(reinterpret_cast<const char*>(&h), sizeof h);
    // Dividing by the channel count gives both channels of a frame the same value: stereo bytes
    // run 0, 0, 255, 255. Full swings from sample to sample make a waveform fill the height of its
    // row.
    for (DWORD i = 0; i < bytes; ++i) file.push_back(static_cast<char>((i / channels) % 2 == 0 ? 0 : 255));
    dir.write(name, file);
    TimelineEvent* c = AddTestClip(doc->eventList, 4, start, end, path.c_str());
    // A check that returns on failure cannot be used in a function with a result, so a failed load
    // is only recorded and the clip is still returned.
    EXPECT_GE(LoadMediaHeader(c), 0);
    FillClipFileInfo(&c->fileInfo, path);
    ComputeClipRectInView(doc, nullptr, c, nullptr, nullptr);
    return c;
  }
  std::shared_ptr<CBitmap> SolidBitmap(int w, int h, COLORREF c) {
    CDC* screen = view->GetDC();
    auto bitmap = std::make_shared<CBitmap>();
    bitmap->CreateCompatibleBitmap(screen, w, h);
    CDC memory;
    memory.CreateCompatibleDC(screen);
    CBitmap* old = memory.SelectObject(bitmap.get());
    memory.FillSolidRect(0, 0, w, h, c);
    // The bitmap must leave the memory DC before it is handed out, because a bitmap can be
    // selected into only one DC at a time.
    memory.SelectObject(old);
    view->ReleaseDC(screen);
    return bitmap;
  }

  COLORREF At(int x, int y) { return Pixel(view, x, y); }
  int Count(COLORREF c, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y) {
      for (int x = l; x < r; ++x) n += At(x, y) == c ? 1 : 0;
    }
    return n;
  }
  // A copy of its own, so a later repaint does not change a picture kept for comparison.
  QImage Image() const { return view->BackingImage()->copy(); }

  TempDir dir;
  ScopedSettingsFolder home;  // waveform caches
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

// 5 s to 10 s at one second a unit: x 270 to 470.
constexpr std::int32_t kStart = 5000;
constexpr std::int32_t kEnd = 10000;
// Time 0 is at x 70 and a pixel is 25 ms: 70 + 5000 / 25 = 270, and 70 + 10000 / 25 = 470.
constexpr int kLeft = 270;
constexpr int kRight = 470;

TEST_F(ClipPaintTest, NamesOfClips) {
  TimelineEvent* video = Avi(1, 1000, 2000, true, 1, "A rather long name.avi");
  // The same file as on track 1; being on the audio track is what adds "(Audio)" to the name.
  TimelineEvent* audioPart = Avi(4, 1000, 2000, true, 1, "A rather long name.avi");
  TimelineEvent* wav = Wav(3000, 4000, 1, "voice.wav");
  // With an empty path the name can come only from the movie range.
  TimelineEvent* movie = AddTestClip(doc->eventList, 3, 1000, 2000, "");
  movie->movieRange = NewMovieRange(0, 1000, "IM1");
  EXPECT_EQ(ClipDisplayName(video), "A rather long name.avi");
  EXPECT_EQ(ClipDisplayName(audioPart), "A rather long name.avi(Audio)");
  EXPECT_EQ(ClipDisplayName(wav), "voice.wav");
  EXPECT_EQ(ClipDisplayName(movie), "IM1");
}

TEST_F(ClipPaintTest, VideoClipsByAudioRowMode) {
  const std::vector<BYTE> picture = SolidDib(8, 6, kAppPicture);
  // The application keeps a plain pointer into this vector, which therefore has to outlive every
  // repaint of the loop. Slot 0 is the picture for AVI clips.
  app->placeholderDibs[0] = picture.data();
  // What a sub-row shows: its colour, and whether the red zero line crosses it.
  struct Row {
    COLORREF colour;
    bool zero;
  };
  // An empty sub-row still has its black outline; only its inside stays white, also where the zero
  // line would be.
  const Row none{kWhite, false};
  const Row silent{kAudioBody, true};
  const Row wave{kBlue, true};
  const Row plain{kAudioBody, false};
  struct Case {
    const char* what;
    int mode;
    bool audio;
    int channels;
    bool waves;  // waveform bitmaps made beforehand
    int subRows;
    Row first;
    Row second;
  };
  // The expected rows are compared only up to subRows. In mode 3 a mono clip still gets its second
  // sub-row, but as a plain body without a zero line.
  const Case cases[] = {
      {"mode 0", 0, true, 2, false, 0, none, none},
      {"mode 1 with audio", 1, true, 1, false, 1, silent, none},
      {"mode 1 without audio", 1, false, 0, false, 1, none, none},
      {"mode 2 without a bitmap", 2, true, 1, false, 1, silent, none},
      {"mode 2 with its bitmap", 2, true, 1, true, 1, wave, none},
      {"mode 2 without audio", 2, false, 0, false, 1, none, none},
      {"mode 3 stereo with bitmaps", 3, true, 2, true, 2, wave, wave},
      {"mode 3 stereo without bitmaps", 3, true, 2, false, 2, silent, silent},
      {"mode 3 mono", 3, true, 1, false, 2, silent, plain},
      {"mode 3 without audio", 3, false, 0, false, 2, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mode(1, c.mode);
    TimelineEvent* clip = Avi(1, kStart, kEnd, c.audio, c.channels);
    if (c.waves) {
      // Solid blue over the clip's full width and row height, so any inner pixel away from the
      // zero line shows whether the bitmap was drawn.
      clip->leftWave = SolidBitmap(kRight - kLeft, Rh() + 1, kBlue);
      clip->rightWave = SolidBitmap(kRight - kLeft, Rh() + 1, kBlue);
    }
    Repaint(view);
    const int t = RowTop(1);
    const int b = t + Rh() + 1;
    EXPECT_EQ(At(kLeft, t + 2), kBlack) << "outline";
    EXPECT_EQ(At(kRight - 4, t + 5), kVideoBody) << "body";
    EXPECT_EQ(Count(kRed, kLeft, t + 3, kLeft + 3, b - 2), 0) << "name not before left + 3";
    EXPECT_GT(Count(kRed, kLeft + 3, t + 3, kLeft + 40, b - 2), 0) << "name";
    RECT pic;
    ASSERT_EQ(GetClipPictureRect(clip, &pic, view), 1);
    EXPECT_EQ(At((pic.left + pic.right) / 2, (pic.top + pic.bottom) / 2), kAppPicture) << "placeholder";
    // Drawing the sub-rows must not leave the clip's stored rectangle on one of them: after the
    // paint it has to describe the main row again.
    EXPECT_EQ(clip->viewRect.top, t + 2) << "stored rows after the paint";
    EXPECT_EQ(clip->viewRect.bottom, t + Rh() + 1);
    for (int k = 1; k <= 2; ++k) {
      // Sub-row k begins k row steps below the main row, and the extra pixel skips the line
      // between rows.
      const int top = t + k * (Rh() + 1) + 1;
      const int middle = top + Rh() / 2;
      if (k > c.subRows) {
        // Only the audio colour is ruled out, since the next track's row can lie here and its
        // colours are not this case's concern.
        EXPECT_NE(At(kRight - 10, top + 6), kAudioBody) << "no sub-row " << k;
        continue;
      }
      const Row& want = k == 1 ? c.first : c.second;
      EXPECT_EQ(At(kLeft, top + 6), kBlack) << "sub-row " << k << " outline";
      EXPECT_EQ(At(kRight - 10, top + 6), want.colour) << "sub-row " << k;
      EXPECT_EQ(At(kRight - 10, middle), want.zero ? kRed : want.colour) << "zero line of sub-row " << k;
    }
    // The view holds on to the document, so the list is exchanged inside it instead of opening a
    // new view. The fresh list has no clips and no modes from the last case.
    FreeEventList(&doc->eventList);
    doc->eventList = MakeTestTimeline("VXVA", 120000, 30);
  }
}

TEST_F(ClipPaintTest, AudioClipsByModeAndChannels) {
  struct Case {
    const char* what;
    int mode;
    int channels;
    bool body;
    bool firstWave;
    bool secondRow;
    bool secondWave;
  };
  const Case cases[] = {
      {"mode 0", 0, 1, false, false, false, false},
      {"mode 1", 1, 2, true, false, false, false},
      {"mode 2 mono", 2, 1, true, true, false, false},
      {"mode 2 stereo", 2, 2, true, true, false, false},
      {"mode 3 mono", 3, 1, true, true, true, false},
      {"mode 3 stereo", 3, 2, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mode(4, c.mode);
    // Mono and stereo use separate file names, so neither case overwrites the other's source.
    TimelineEvent* clip = Wav(kStart, kEnd, c.channels, std::string("a") + std::to_string(c.channels) + ".wav");
    Repaint(view);
    const int t = RowTop(4);
    const int b = t + Rh() + 1;
    // The middle of the clip's rectangle, which starts at t + 2. With a row height of 40, b is t +
    // 41 and the line is at t + 2 + 39 / 2 = t + 21.
    const int zero = t + 2 + (b - t - 2) / 2;
    EXPECT_GT(Count(kRed, kLeft + 3, t + 3, kLeft + 60, b - 2), 0) << "name";
    // The zero line is red as well and starts at the clip's edge, so its one row is counted
    // separately and subtracted.
    EXPECT_EQ(Count(kRed, kLeft + 1, t + 3, kLeft + 3, b - 2) - Count(kRed, kLeft + 1, zero, kLeft + 3, zero + 1), 0)
        << "name not before left + 3 (the zero line aside)";
    if (!c.body) {
      EXPECT_EQ(At(kRight - 10, t + 8), kWhite) << "no body";
    } else {
      EXPECT_EQ(At(kLeft, t + 10), kBlack) << "left edge";
      EXPECT_EQ(At(kRight - 1, t + 10), kBlack) << "right edge";
      EXPECT_EQ(At(kRight - 10, t + 8), c.firstWave ? kBlue : kAudioBody) << "waveform columns";
      EXPECT_EQ(At(kRight - 10, zero), kRed) << "zero line";
    }
    // Unlike in the video test, no bitmap is given beforehand: the paint makes them, and the right
    // channel's only for stereo in mode 3.
    EXPECT_EQ(clip->leftWave != nullptr, c.firstWave);
    EXPECT_EQ(clip->rightWave != nullptr, c.secondWave);
    const int top2 = t + Rh() + 2;
    const int bottom2 = b + Rh() + 1;
    if (c.secondRow) {
      EXPECT_EQ(At(kRight - 10, top2 + 6), c.secondWave ? kBlue : kAudioBody) << "second row";
      EXPECT_EQ(At(kRight - 10, top2 + (bottom2 - top2) / 2), c.secondWave ? kRed : kAudioBody)
          << "zero line of the second row only in stereo";
    } else {
      EXPECT_NE(At(kRight - 10, top2 + 6), kAudioBody) << "no second row";
    }
    FreeEventList(&doc->eventList);
    doc->eventList = MakeTestTimeline("VXVA", 120000, 30);
  }
}

TEST_F(ClipPaintTest, PicturesOfStillsSequencesTransitionsAndMovies) {
  const std::string marker = ProgramFolder() + kImageIconMarker;
  // The marker belongs in the program's folder, not in the test's own, and the loop deletes it. A
  // file already there has to stop the test before that.
  if (FileExists(marker)) GTEST_SKIP() << "a marker file of someone else is in the way";
  const std::vector<BYTE> appPicture = SolidDib(8, 6, kAppPicture);
  // The expected colour is read from the program's own bitmap, so new artwork does not need a new
  // number here.
  const auto resource = [](UINT id) {
    ResourceImage image;
    EXPECT_TRUE(FindProgramImage(ResourceType::Bitmap, id, nullptr, &image)) << id;
    return Dominant(image.image, 0, 0, image.image.width(), image.image.height());
  };
  struct Case {
    const char* what;
    std::function<TimelineEvent*()> make;
    int appSlot;  // the application picture given, or -1
    bool marker;
    COLORREF body;
    int nameFrom;      // first column of the name from the clip's left, or -1 for none
    COLORREF picture;  // at the middle of the picture rectangle
    bool dominant;     // the picture's most frequent colour instead
  };
  const auto still = [&](bool own) {
    // own is captured by value because the returned function is called long after this parameter
    // is gone.
    return [&, own] {
      TimelineEvent* c = Clip(1, kStart, kEnd, "photo.bmp");
      if (own) {
        const std::vector<BYTE> dib = SolidDib(60, 45, kOwnPicture);
        // The clip outlives the local vector, so it gets global memory of its own with a copy of
        // the picture.
        c->firstThumbnail = GlobalLock(GlobalAlloc(GHND, dib.size()));
        std::memcpy(c->firstThumbnail, dib.data(), dib.size());
      }
      return c;
    };
  };
  const auto sequence = [&] {
    TimelineEvent* c = Clip(1, kStart, kEnd, "take0001.bmp");
    c->mediaType = kMediaImageSequence;
    // Clip() made a header for a still; after the change of media type it has to be replaced by
    // one of the sequence's kind.
    NewMediaHeader(c, sizeof(ImageSequenceHeader));
    return c;
  };
  // Without the marker a still shows the application's picture, or the bitmap when there is none.
  // With the marker only the clip's own picture counts: if it has none, the body shows through
  // although slot 3 is filled.
  const Case cases[] = {
      {"still, the application's picture", still(false), 3, false, kVideoBody, 4, kAppPicture, false},
      {"still, bitmap 305", still(false), -1, false, kVideoBody, 4, resource(305), true},
      {"still with the marker, its own picture", still(true), 3, true, kVideoBody, 4, kOwnPicture, false},
      {"still with the marker, no picture of its own", still(false), 3, true, kVideoBody, 4, kVideoBody, false},
      {"sequence, the application's picture", sequence, 2, false, kVideoBody, 3, kAppPicture, false},
      {"sequence, bitmap 306", sequence, -1, false, kVideoBody, 3, resource(306), true},
      {"AVI, bitmap 303", [&] { return Avi(1, kStart, kEnd, false, 0); }, -1, false, kVideoBody, 3, resource(303), true},
      {"FLC, bitmap 304", [&] { return Clip(1, kStart, kEnd, "spin.flc"); }, -1, false, kVideoBody, 3, resource(304),
       true},
      {"FLC, the application's picture", [&] { return Clip(1, kStart, kEnd, "spin.flc"); }, 1, false, kVideoBody, 3,
       kAppPicture, false},
      {"transition with its icon",
       [&] {
         // Clips on both sides keep the transition through the paint's check.
         Avi(1, kStart, kEnd, false, 0, "left.avi");
         Avi(3, kStart, kEnd, false, 0, "right.avi");
         TimelineEvent* c = AddTestClip(doc->eventList, 2, kStart, kEnd, "");
         c->filterList = new FilterNode;
         c->iconBitmap = SolidBitmap(20, 16, kIconColour);
         ComputeClipRectInView(doc, nullptr, c, nullptr, nullptr);
         return c;
       },
       -1, false, kFxBody, -1, kIconColour, false},
      {"intermediate movie",
       [&] {
         TimelineEvent* c = AddTestClip(doc->eventList, 1, kStart, kEnd, "");
         c->movieRange = NewMovieRange(0, 5000, "IM1");
         return c;
       },
       -1, false, kVideoBody, 4, kVideoBody, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A picture left from the case before would hide the program's bitmap that the next case
    // expects.
    for (const BYTE*& p : app->placeholderDibs) p = nullptr;
    if (c.appSlot >= 0) app->placeholderDibs[c.appSlot] = appPicture.data();
    if (c.marker) std::ofstream(marker) << "";
    TimelineEvent* clip = c.make();
    Repaint(view);
    // Removed straight after the paint, because an ASSERT further down can leave the test and
    // would leave the file behind.
    std::remove(marker.c_str());
    const int t = RowTop(clip->trackNumber);
    const int b = t + Rh() + 1;
    EXPECT_EQ(At(kLeft, t + 2), kBlack) << "outline";
    EXPECT_EQ(At(kRight - 4, t + 5), c.body) << "body";
    if (c.nameFrom < 0) {
      EXPECT_EQ(Count(kRed, kLeft, t, kRight, b), 0) << "no name";
    } else {
      EXPECT_EQ(Count(kRed, kLeft, t + 3, kLeft + c.nameFrom, b - 2), 0) << "nothing before the name";
      EXPECT_GT(Count(kRed, kLeft + c.nameFrom, t + 3, kLeft + 40, b - 2), 0) << "name";
    }
    RECT pic{};
    if (clip->movieRange != nullptr) {
      EXPECT_EQ(GetClipPictureRect(clip, &pic, view), 0) << "no picture";
      EXPECT_EQ(At((kLeft + kRight) / 2, t + Rh() / 2), kVideoBody);
    } else {
      ASSERT_EQ(GetClipPictureRect(clip, &pic, view), 1);
      const QImage image = Image();
      // The program's bitmaps have many colours and are scaled, so one pixel proves little; the
      // most frequent colour is compared instead, two pixels in from the edge to leave out the
      // frame.
      const COLORREF got = c.dominant ? Dominant(image, pic.left + 2, pic.top + 2, pic.right - 2, pic.bottom - 2)
                                      : At((pic.left + pic.right) / 2, (pic.top + pic.bottom) / 2);
      EXPECT_EQ(got, c.picture);
    }
    FreeEventList(&doc->eventList);
    doc->eventList = MakeTestTimeline("VXVA", 120000, 30);
  }
}

TEST_F(ClipPaintTest, NamesOfStillsStartOnePixelFurtherIn) {
  Avi(1, kStart, kEnd, false, 0, "same.avi");
  Clip(3, kStart, kEnd, "same.bmp");
  Repaint(view);
  // Finds the first column with a red pixel of the name, or -1 when the row has none.
  const auto firstInk = [&](int track) {
    const int t = RowTop(track);
    for (int x = kLeft; x < kRight; ++x) {
      if (Count(kRed, x, t + 3, x + 1, t + Rh() - 1) > 0) return x;
    }
    return -1;
  };
  // Guards the comparison below: a missing name would give -1, which must not pass for a position.
  ASSERT_GE(firstInk(1), kLeft + 3);
  EXPECT_EQ(firstInk(3), firstInk(1) + 1);
}

TEST_F(ClipPaintTest, StillOnATrackWithAnAudioRowRepeatsItsName) {
  Mode(1, 1);
  Clip(1, kStart, kEnd, "photo.bmp");
  Repaint(view);
  // The top of the first sub-row. A still has no sound, yet its sub-row has the audio body, where
  // an AVI without sound leaves it white.
  const int top = RowTop(1) + Rh() + 2;
  EXPECT_EQ(At(kRight - 10, top + 5), kAudioBody);
  EXPECT_GT(Count(kRed, kLeft + 3, top + 1, kLeft + 40, top + Rh() - 2), 0) << "the name in the sub-row";
}

TEST_F(ClipPaintTest, SyncAndIndexMarksThroughThePaint) {
  TimelineEvent* video = Avi(1, kStart, kEnd, true, 1, "split.avi");
  TimelineEvent* audio = Avi(4, kStart, kEnd, true, 1, "split.avi");
  video->transitionId = audio->transitionId = 7;
  ASSERT_EQ(doc->AddClipIndexMark(video->fileInfo.path, video->time, video->trackNumber, "1", 0, ""), 1);
  const int t = RowTop(1);
  const int b = t + Rh() + 1;
  // In step at 0 and just past the 16 ms limit at 17. The video's own playIn does not change, so
  // its index mark has to stay in both passes.
  for (const std::int32_t playIn : {0, 17}) {
    audio->playIn = playIn;
    Repaint(view);
    EXPECT_EQ(Count(kRed, kRight - 40, t + 3, kRight, b - 1) > 0, playIn == 0) << "Sync, audio " << playIn << " ms in";
    EXPECT_EQ(At(kLeft + 4, t + 2 + 3), kYellow) << "the index mark at the start, 4 px in";
  }
}

TEST_F(ClipPaintTest, NarrowClipsAreLinesInEveryRow) {
  struct Case {
    const char* what;
    int track;
    int rows;
    std::int32_t length;  // 25 ms a pixel
    int width;
  };
  // Mode 3 gives the video track its main row and two sub-rows, and the audio track two rows in
  // all. At 25 ms a pixel, 25 and 50 ms make clips one and two pixels wide.
  const Case cases[] = {
      {"1 px video, three rows", 1, 3, 25, 1},
      {"2 px video, three rows", 1, 3, 50, 2},
      {"1 px audio, two rows", 4, 2, 25, 1},
      {"2 px audio, two rows", 4, 2, 50, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mode(c.track, 3);
    TimelineEvent* clip = c.track == 1 ? Avi(1, kStart, kStart + c.length, true, 2)
                                       : Wav(kStart, kStart + c.length, 2, "narrow.wav");
    Repaint(view);
    ASSERT_EQ(clip->viewRect.right - clip->viewRect.left, c.width);
    for (int k = 0; k < c.rows; ++k) {
      const int t = RowTop(c.track) + k * (Rh() + 1);
      for (int x = kLeft; x < kLeft + c.width; ++x) {
        EXPECT_EQ(At(x, t + 2), kBlack) << "row " << k << " x " << x;
        EXPECT_EQ(At(x, t + Rh() - 2), kBlack) << "row " << k << " x " << x;
      }
      EXPECT_EQ(At(kLeft + c.width, t + 10), kWhite) << "row " << k << ": nothing right of the lines";
      EXPECT_EQ(At(kLeft - 1, t + 10), kWhite) << "row " << k;
    }
    EXPECT_EQ(Count(kRed, kLeft - 5, RowTop(c.track), kLeft + 40, RowTop(c.track) + c.rows * (Rh() + 1)), 0)
        << "no name, no zero line";
    FreeEventList(&doc->eventList);
    doc->eventList = MakeTestTimeline("VXVA", 120000, 30);
  }
}

TEST_F(ClipPaintTest, EditLinesOnlyWhereTheEnvelopeLeavesTheSourceLevel) {
  Mode(4, 1);  // no waveform: the row shows the zero line only
  struct Case {
    const char* what;
    std::int32_t length;
    bool point;  // a point at 50 % in the middle
    bool changes;
  };
  // The two last cases are on either side of the width limit: 100 / 25 = 4 px still gets its line,
  // 75 / 25 = 3 px does not.
  const Case cases[] = {
      {"100 % everywhere", 5000, false, false},
      {"a point at 50 %", 5000, true, true},
      {"a 4 px clip with the point", 100, true, true},
      {"a 3 px clip with the point", 75, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimelineEvent* clip = Wav(kStart, kStart + c.length, 1, "line.wav");
    // The reference picture is painted with the same clip and no envelope, so any difference in
    // the second paint comes from the envelope.
    FreeEnvelope(&clip->leftVolume);
    Repaint(view);
    const QImage without = Image();
    clip->leftVolume = NewDefaultEnvelope();
    VolumePoint* added = nullptr;
    if (c.point) {
      // Both numbers are parts of 10000, not milliseconds: the position 5000 is the middle of the
      // 75 ms clip as well as of the 5 s one.
      ASSERT_EQ(InsertVolumePoint(clip, 5000, 5000, &added), 1);
    }
    Repaint(view);
    EXPECT_EQ(Image() != without, c.changes);
    FreeEventList(&doc->eventList);
    doc->eventList = MakeTestTimeline("VXVA", 120000, 30);
  }
}

TEST_F(ClipPaintTest, RowsScrolledUnderTheRulerLeaveItAlone) {
  view->vPixelOffset = 15;  // V1's row from y 37
  Repaint(view);
  // The ruler area is the top 52 rows. Scrolled by 15, the track's row begins at 52 - 15 = 37, so
  // 15 rows of the clip would show in this strip if the paint were not clipped.
  const QImage bare = Image().copy(0, 0, 1280, 52);
  Avi(1, kStart, kEnd, false, 0);
  Repaint(view);
  EXPECT_EQ(Image().copy(0, 0, 1280, 52), bare);
  EXPECT_EQ(At(kRight - 4, 52), kVideoBody) << "the clip below the ruler";
}

TEST_F(ClipPaintTest, ClipsTallerThanTheViewAreDrawnAndClipsOffItGiveBackTheirWaveforms) {
  CTLEView* small = OpenView(doc, 600, 200);
  ASSERT_NE(small, nullptr);
  doc->trackSize = 0;  // rows of 110: three rows are taller than the view
  // The row height is worked out here from trackSize, so this has to come before anything that
  // asks for rows. Three rows then take 3 * 111 = 333 px in a view 200 px high.
  doc->UpdateLayoutValues();
  Mode(1, 3);
  small->vPixelOffset = 20;
  TimelineEvent* clip = Avi(1, 1000, 3000, true, 2);
  // The test supplies the bitmap itself, so the null pointer at the end can only mean that the
  // paint released it.
  clip->leftWave = SolidBitmap(20, 20, kBlue);
  Repaint(small);
  EXPECT_EQ(Pixel(small, ClipEdgeX(doc, 3000) - 4, 60), kVideoBody) << "the main row shows";

  doc->scrollOffset = 10000;  // the clip is far left of the view
  Repaint(small);
  EXPECT_EQ(clip->leftWave, nullptr);
}

TEST_F(ClipPaintTest, AClipWithoutItsTrackIsReportedAfterThePaint) {
  TimelineEvent* clip = Avi(1, kStart, kEnd, false, 0);
  ScriptedUser user;
  user.ExpectBox("wrong in display_rect");
  // The timeline has four tracks, so no track head is found for 9.
  clip->trackNumber = 9;
  CDC* dc = view->GetDC();
  ClipPaintResources paint(nullptr, false);
  display_rect(view, clip, dc, paint);
  // The second paint of the same broken clip must not add a second box; one is expected at the
  // end.
  display_rect(view, clip, dc, paint);
  view->ReleaseDC(dc);
  // Put right before the queue runs, so that a paint started from there finds a valid clip and
  // reports nothing more.
  clip->trackNumber = 1;
  EXPECT_TRUE(user.messages().shown().empty()) << "no box inside the paint";
  // The report waits in the message queue, so the box appears only when the queue is run, after
  // the DC has been released.
  PumpWaitingMessages();
  EXPECT_EQ(user.messages().shown().size(), 1u);
}

}  // namespace
