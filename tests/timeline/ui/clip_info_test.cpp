// The clip information pop-up: its texts for each kind of clip, its window and shadow, and the
// right press that shows it, disarms the tools or zooms out.
#include <gtest/gtest.h>

#include <QPalette>
#include <QWidget>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/text_block.h"
#include "model/timeline_event.h"
#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/messages.h"
#include "platform/maker/ui/transition_pictures.h"
#include "tests/model/event_chain_check.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/clip_info_popup.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/ui/clip_info_text.h"

namespace {

// Fills the clip information pop-up for many kinds of clip and compares the texts its controls
// then hold; later tests send right presses to the view and look at what shows, what is disarmed
// and what is repainted. ClipInfoTest supplies the document, the view and FileClip, and
// RightPressTest adds clips with stored x ranges for On to aim at. Headers are read from small
// files, some made with ffmpeg, or filled in by hand; without ffmpeg those cases are left out. A
// shown pop-up holds the mouse capture, so tests hide it before going on.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
// Running the program, not just looking for it, makes one that is installed but cannot start count
// as missing too.
bool HaveFfmpeg() { return Shell("ffmpeg -version"); }

// The temporary stream closes at the end of the statement, so the file is complete before a test
// reads it back.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class ClipInfoTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA");
    view = OpenView(doc);
    view->UpdateWindow();
  }
  // A clip of the file on the track with its play range, speed 100, header read from the file.
  TimelineEvent* FileClip(int track, std::int32_t start, std::int32_t end, const std::string& path, std::int16_t type,
                          std::int32_t in = 0, std::int32_t out = 0) {
    TimelineEvent* clip = AddTestClip(doc->eventList, track, start, end, path.c_str());
    clip->mediaType = type;
    clip->speed = 100;
    clip->playIn = in;
    clip->playOut = out;
    // An empty path leaves the clip without a header, for tests that attach their own with
    // NewMediaHeader or need none. The check is an EXPECT because an ASSERT can only stand in a
    // function that returns void.
    if (!path.empty()) {
      EXPECT_EQ(LoadMediaHeader(clip), 1) << path;
    }
    return clip;
  }
  // Reads the control itself, so the answer belongs to the latest BuildClipInfoText and a second
  // call overwrites the first one's rows.
  std::string Text(int id) const { return view->clipInfoPopup->GetDlgItemText(id); }
  // The cinepak file: 320 x 240, 150 frames at 15 fps, no audio (one key frame repeated).
  std::string Cinepak() {
    const std::string one = dir.file("one.avi"), path = dir.file("cvid.avi");
    // One frame is encoded and then copied: -stream_loop 149 adds 149 repeats to the first pass,
    // which makes 150 frames, or 10 seconds at 15 fps. An empty result tells the caller that one
    // of the two commands failed.
    if (!Shell("ffmpeg -y -v error -f lavfi -i color=c=blue:size=320x240:rate=15 -frames:v 1 -c:v cinepak -an '" + one +
               "'") ||
        !Shell("ffmpeg -y -v error -stream_loop 149 -i '" + one + "' -c copy -an '" + path + "'"))
      return "";
    return path;
  }
  // A short MJPG AVI with PCM audio of that many channels at 22050 Hz, 16 bits.
  std::string AviWithAudio(const char* name, int channels) {
    const std::string path = dir.file(name);
    // Both generated sources would run on without end, so -t 1 stops them after a second. The
    // channel count given to -ac is what the audio row turns on.
    if (!Shell("ffmpeg -y -v error -f lavfi -i color=c=red:size=64x48:rate=10 -f lavfi -i sine=sample_rate=22050 -t 1 "
               "-ac " + std::to_string(channels) + " -c:v mjpeg -c:a pcm_s16le '" + path + "'"))
      return "";
    return path;
  }
  // Only the controls named in the map are compared; a row left out of it may hold anything.
  void ExpectTexts(const std::map<int, std::string>& expected, const char* what) {
    for (const auto& [id, text] : expected) EXPECT_EQ(Text(id), text) << what << ", control " << id;
  }

  TempDir dir;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
  ScriptedUser user;
};

TEST_F(ClipInfoTest, CinepakAviRows) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string path = Cinepak();
  ASSERT_FALSE(path.empty());
  // The clip plays the first 2 seconds of a 10-second file, so the frame counts differ: 2 s of
  // source at 15 fps are 30 frames, the same 2 s on the timeline at 30 fps are 60, and the file's
  // own length stays 150.
  TimelineEvent* clip = FileClip(3, 5000, 7000, path, kMediaAvi, 0, 2000);
  BuildClipInfoText(view, clip);
  ExpectTexts({{kInfoName, path},
               {kInfoLeft1, "AVI File(cvid)"},
               {kInfoRight1, "320x240pixs   24bits/pix"},
               {kInfoLeft2, "Clip Length = 150 frames"},
               {kInfoRight2, "at  15.00 frame per second"},
               {kInfoLeft3, "Clip Duration =  10.000 seconds"},
               {kInfoRight3, ""},
               {kInfoLeft4, "In Time = 00:00:00:00"},
               {kInfoRight4, "Out Time = 00:00:02:00"},
               {kInfoLeft5, "In/Out Duration = 30 frames"},
               {kInfoRight5, "at  15.00 fps = 2.000 seconds"},
               {kInfoLeft6, "Starting Time = 00:00:05:00"},
               {kInfoRight6, "Ending Time = 00:00:07:00"},
               {kInfoLeft7, "Play Duration = 60 frames"},
               {kInfoRight7, "at 30 fps = 2.000 seconds"},
               {kInfoLeft8, "Play Speed = 100% (original)"},
               {kInfoRight8, "no fields"},
               {kInfoTitle, "Clip Title: "},
               {kInfoDescription1, "Description: "}},
              "cinepak");
  EXPECT_FALSE(view->clipInfoPopup->GetDlgItem(kInfoIcon)->IsWindowVisible());
}

TEST_F(ClipInfoTest, AudioRows) {
  // Two channels of 2 bytes make 4 bytes a sample, so 88200 bytes are 22050 samples, one second at
  // 22050 Hz. The mono file has one byte a sample, and its 11025 bytes last a second too.
  WriteBytes(dir.file("stereo.wav"), mediafix::WaveBytes(2, 22050, 16, 88200, false));
  WriteBytes(dir.file("mono.wav"), mediafix::WaveBytes(1, 11025, 8, 11025, false));
  struct Case {
    std::string file;
    std::int16_t type;
    int track;
    std::string audio;
  };
  // WAV rates keep one decimal, so 22050 Hz reads 22.1 and 11025 Hz reads 11.0, while the AVI rows
  // below show whole kHz. Three channels are neither mono nor stereo and read as no audio.
  std::vector<Case> cases = {{dir.file("stereo.wav"), kMediaWav, 4, "Audio: stereo, 22.1kHz, 16bits"},
                             {dir.file("mono.wav"), kMediaWav, 4, "Audio: mono, 11.0kHz, 8bits"}};
  if (HaveFfmpeg()) {
    cases.push_back({AviWithAudio("two.avi", 2), kMediaAvi, 3, "Audio: stereo, 22kHz, 16bits"});
    cases.push_back({AviWithAudio("three.avi", 3), kMediaAvi, 3, "No Audio"});
  }
  std::int32_t start = 0;
  for (const Case& c : cases) {
    ASSERT_FALSE(c.file.empty());
    TimelineEvent* clip = FileClip(c.track, start, start + 1000, c.file, c.type, 0, 1000);
    // Steps of 2000 for clips 1000 long keep those that share a track from overlapping.
    start += 2000;
    BuildClipInfoText(view, clip);
    EXPECT_EQ(Text(kInfoRight3), c.audio) << c.file;
  }
  // The WAV rows besides: samples from the data size, one blank after the equals sign.
  BuildClipInfoText(view, FileClip(4, 20000, 22000, dir.file("stereo.wav"), kMediaWav, 0, 1000));
  ExpectTexts({{kInfoLeft1, "WAV File"},
               {kInfoLeft2, "Clip Length = 22050 samples"},
               {kInfoRight2, "PCM"},
               {kInfoLeft3, "Clip Duration = 1.000 seconds"},
               {kInfoRight4, "Out Time = 00:00:01:00"},
               {kInfoLeft5, "In/Out Duration = 30 frames"},
               {kInfoRight5, "at 30 fps = 1.000 seconds"}},
              "stereo WAV");
}

TEST_F(ClipInfoTest, NumbersIgnoreTheDesktopLocale) {
  WriteBytes(dir.file("stereo.wav"), mediafix::WaveBytes(2, 22050, 16, 88200, false));
  TimelineEvent* clip = FileClip(4, 0, 1000, dir.file("stereo.wav"), kMediaWav, 0, 1000);
  // The name is copied into a string because a later setlocale call may overwrite the buffer it
  // came from. If the German locale is missing, the call changes nothing, so skipping needs no
  // restore.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
  BuildClipInfoText(view, clip);
  // Put back before the checks, so a failing one cannot leave the decimal comma in force for other
  // tests; the texts were already built under it.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(Text(kInfoRight3), "Audio: stereo, 22.1kHz, 16bits");
  EXPECT_EQ(Text(kInfoLeft3), "Clip Duration = 1.000 seconds");
}

// Headers whose rates are zero: the rows that divide by them show their label only.
TEST_F(ClipInfoTest, ZeroDivisorsLeaveLabelsOnly) {
  TimelineEvent* video = FileClip(3, 0, 1000, "", kMediaAvi, 0, 1000);
  SetClipFilePath(&video->fileInfo, "/media/zero.avi");
  // The path was set only after FileClip, so no file is read and this header is the clip's only
  // one. The frame rate is rate / scale, here 0 / 1, while the starting time below needs only the
  // timeline and is still shown.
  auto* vh = static_cast<VideoFileHeader*>(NewMediaHeader(video, sizeof(VideoFileHeader)));
  vh->main.rate = 0;
  vh->main.scale = 1;
  vh->video.length = 10;
  BuildClipInfoText(view, video);
  ExpectTexts({{kInfoRight2, "at  "},
               {kInfoLeft3, "Clip Duration =  "},
               {kInfoLeft4, "In Time = "},
               {kInfoRight4, "Out Time = "},
               {kInfoLeft5, "In/Out Duration = "},
               {kInfoRight5, "at  "},
               {kInfoLeft6, "Starting Time = 00:00:00:00"}},
              "rate 0");
  vh->main.rate = 1;
  vh->main.scale = 4;  // a quarter of a frame per second: no time code
  BuildClipInfoText(view, video);
  EXPECT_EQ(Text(kInfoRight2), "at  0.25 frame per second");
  EXPECT_EQ(Text(kInfoLeft4), "In Time = ");
  // A speed of zero takes the figures from the play duration row too, even with a usable frame
  // rate.
  video->speed = 0;
  BuildClipInfoText(view, video);
  EXPECT_EQ(Text(kInfoRight7), "at ");

  TimelineEvent* wave = FileClip(4, 0, 1000, "", kMediaWav);
  SetClipFilePath(&wave->fileInfo, "/media/zero.wav");
  auto* wh = static_cast<WaveFileHeader*>(NewMediaHeader(wave, sizeof(WaveFileHeader)));
  // Only the data size is filled in, so the sample count and the duration have nothing to divide
  // it by.
  wh->dataSize = 1000;
  BuildClipInfoText(view, wave);
  EXPECT_EQ(Text(kInfoLeft2), "Clip Length = ");
  EXPECT_EQ(Text(kInfoLeft3), "Clip Duration = ");

  TimelineEvent* sequence = FileClip(5 - 2, 3000, 4000, "", kMediaImageSequence);
  SetClipFilePath(&sequence->fileInfo, "/media/seq0001.xyz");
  auto* sh = static_cast<ImageSequenceHeader*>(NewMediaHeader(sequence, sizeof(ImageSequenceHeader)));
  // The length row shows the frame count as it stands and needs no rate; the duration and the time
  // codes do, and stay bare.
  sh->frameCount = 20;
  sh->framesPerSecond = 0;
  BuildClipInfoText(view, sequence);
  ExpectTexts({{kInfoLeft1, "Image Sequence File"},
               {kInfoLeft2, "Clip Length = 20 frames"},
               {kInfoLeft3, "Clip Duration =  "},
               {kInfoLeft4, "In Time = "},
               {kInfoRight3, "No Field"}},
              "sequence rate 0");
}

TEST_F(ClipInfoTest, DescriptionLines) {
  const std::string words = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
                            "sixteen seventeen";
  struct Case {
    std::string text;
    std::string lines[3];
  };
  // 43 characters are the most one line takes: this string just fills the first line, and one more
  // character starts the second.
  const std::string fortyThree(43, 'a');
  // A line breaks at the last blank that fits, and the blank opens the next line: "eight" ends at
  // 39 and " nine" would reach 44. The 100 characters split into 39, 41 and 20. Without blanks the
  // cut falls at 43, and of 150 characters the last 21 are dropped after the third line.
  const Case cases[] = {
      {"", {"Description: ", "", ""}},
      {fortyThree, {"Description: " + fortyThree, "", ""}},
      {fortyThree + "b", {"Description: " + fortyThree, "b", ""}},
      {words.substr(0, 100),
       {"Description: one two three four five six seven eight", " nine ten eleven twelve thirteen fourteen",
        " fifteen sixteen sev"}},
      {std::string(150, 'x'), {"Description: " + std::string(43, 'x'), std::string(43, 'x'), std::string(43, 'x')}},
  };
  TimelineEvent* clip = FileClip(1, 0, 1000, "", kMediaBmp);
  SetClipFilePath(&clip->fileInfo, "/media/still.bmp");
  for (const Case& c : cases) {
    // The block of the round before is freed first, as the next line overwrites the only pointer
    // to it.
    FreeTextBlock(clip->description);
    clip->description = MakeTextBlock(c.text);
    BuildClipInfoText(view, clip);
    EXPECT_EQ(Text(kInfoDescription1), c.lines[0]) << c.text.size();
    EXPECT_EQ(Text(kInfoDescription2), c.lines[1]) << c.text.size();
    EXPECT_EQ(Text(kInfoDescription3), c.lines[2]) << c.text.size();
  }
  EXPECT_EQ(Text(kInfoLeft1), "Image File");
}

TEST_F(ClipInfoTest, IntermediateSplitAudioAndTransitionClips) {
  // An intermediate movie: its definition, "Note:" and no description.
  TimelineEvent* movie = FileClip(1, 3000, 5000, "", 0);
  // The definition rows come from this range and not from the clip's place at 3000 to 5000: 3000 -
  // 1000 is 2 seconds, 60 frames at 30 fps.
  movie->movieRange = NewMovieRange(1000, 3000, "intro");
  ASSERT_NE(movie->movieRange, nullptr);
  movie->movieRange->note = MakeTextBlock("first cut");
  // The clip does have a description, so the empty row below shows that it is passed over for an
  // intermediate movie.
  movie->description = MakeTextBlock("never shown");
  BuildClipInfoText(view, movie);
  ExpectTexts({{kInfoName, "Intermediate Movie Name: intro"},
               {kInfoLeft1, "Definition Starting Time ="},
               {kInfoRight1, "00:00:01:00"},
               {kInfoLeft2, "Definition  Ending  Time ="},
               {kInfoRight2, "00:00:03:00"},
               {kInfoLeft3, "Definition Duration = 60 frames"},
               {kInfoRight3, "at 30 fps = 2.000 seconds"},
               {kInfoTitle, "Note:first cut"},
               {kInfoDescription1, ""}},
              "intermediate movie");

  // The audio part of a split AVI names its file with "(Audio)"; a long path is cut to 79 bytes
  // without splitting a character.
  TimelineEvent* audio = FileClip(4, 0, 1000, "", kMediaAvi);
  SetClipFilePath(&audio->fileInfo, "/media/part.avi");
  BuildClipInfoText(view, audio);
  EXPECT_EQ(Text(kInfoName), "/media/part.avi(Audio)");
  // The slash and 77 letters are 78 bytes, and the accented letter takes bytes 79 and 80. A cut at
  // 79 would keep half of it, so the whole letter goes, and no room is left for "(Audio)".
  const std::string longPath = "/" + std::string(77, 'd') + "\xC3\xA9.avi";
  SetClipFilePath(&audio->fileInfo, longPath);
  BuildClipInfoText(view, audio);
  EXPECT_EQ(Text(kInfoName), longPath.substr(0, 78));

  // A transition between clips of tracks 1 and 3: the later-starting one is the ending track.
  FileClip(1, 10000, 14000, "", kMediaBmp);
  // Track 3 reads as V2 in the texts. It starts at 12000, after V1's 10000, so V1 is the starting
  // track.
  FileClip(3, 12000, 16000, "", kMediaBmp);
  TimelineEvent* fx = FileClip(2, 12000, 14000, "", 0);
  fx->filterList = NewTransitionNode(5);  // begin and end parameter records
  ASSERT_NE(fx->filterList, nullptr);
  FilterParam* begin = fx->filterList->paramList;
  ASSERT_NE(begin, nullptr);
  ASSERT_NE(begin->next, nullptr);
  // The same slot is read from both records: the first gives the starting effect and the second
  // the ending one.
  begin->shortValues[1] = 7;
  begin->next->shortValues[1] = 9;
  // The colour keeps red in its lowest byte: 0x10, 0x20 and 0x30 read from the low end give (16,
  // 32, 48).
  begin->longValues[0] = 0x00302010;
  begin->shortValues[13] = 1;
  fx->title = MakeTextBlock("Wipe");
  BuildClipInfoText(view, fx);
  ExpectTexts({{kInfoName, "Transition Track: FX"},
               {kInfoLeft1, "Starting Track: V1"},
               {kInfoRight1, "Ending Track: V2"},
               {kInfoLeft2, "Starting Effect: 7"},
               {kInfoRight2, "Ending Effect: 9"},
               {kInfoLeft3, "with Border color (r, g, b) = "},
               {kInfoRight3, "(16, 32, 48)"},
               {kInfoLeft4, "direction: Reverse"},
               {kInfoLeft6, "Starting Time = 00:00:12:00"},
               {kInfoRight7, "at 30 fps = 2.000 seconds"},
               {kInfoTitle, "Transition Type: Wipe"}},
              "transition");
  // Without its parameter records the rows that read them stay empty or bare.
  FilterParam* params = fx->filterList->paramList;
  // The records are only unhooked while the text is built and go back before the checks, so the
  // node has its whole list again whatever the checks say.
  fx->filterList->paramList = nullptr;
  BuildClipInfoText(view, fx);
  fx->filterList->paramList = params;
  EXPECT_EQ(Text(kInfoLeft2), "Starting Effect: ");
  EXPECT_EQ(Text(kInfoRight3), "");
  EXPECT_EQ(Text(kInfoLeft4), "");
}

TEST(ClipInfoPlacement, KeptInsideTheDesktop) {
  struct Case {
    const char* what;
    RECT desktop;
    POINT press;
    POINT at;
  };
  const SIZE size{300, 250};
  // The start is x - 150 and y + 2, half the width to the left and just below the press. The sides
  // keep 6 pixels free: 40 - 150 = -110 becomes 6. At the bottom, 1002 is pulled up to 1024 - 250
  // - 10 = 764. In the last row 12 would clear the top, but the bottom limit comes later and gives
  // -60.
  const Case cases[] = {
      {"centred below the point", {0, 0, 1280, 1024}, {600, 300}, {450, 302}},
      {"near the left edge", {0, 0, 1280, 1024}, {40, 300}, {6, 302}},
      {"near the right edge", {0, 0, 1280, 1024}, {1270, 300}, {1280 - 300 - 6, 302}},
      {"near the bottom", {0, 0, 1280, 1024}, {600, 1000}, {450, 1024 - 250 - 10}},
      {"above the top", {0, 0, 1280, 1024}, {600, -50}, {450, 2}},
      {"the bottom limit wins", {0, 0, 1280, 200}, {600, 10}, {450, 200 - 250 - 10}},
  };
  for (const Case& c : cases) {
    const POINT at = PlaceClipInfoPopup(c.press, size, c.desktop);
    EXPECT_EQ(at.x, c.at.x) << c.what;
    EXPECT_EQ(at.y, c.at.y) << c.what;
  }
}

class RightPressTest : public ClipInfoTest {
 protected:
  // The transition from 8000 to 10000 on track 2 lies inside the clips added on tracks 1 and 3,
  // which gives it both neighbours for its text.
  void SetUp() override {
    ClipInfoTest::SetUp();
    still = StillClip(1, 2000, 6000, "still.bmp");
    fx = StillClip(2, 8000, 10000, "");
    fx->filterList = NewTransitionNode(72);
    StillClip(1, 7000, 11000, "a.bmp");
    StillClip(3, 8000, 12000, "b.bmp");
    Stored(fx);
  }
  // A clip whose x range is stored as the painter does.
  TimelineEvent* StillClip(int track, std::int32_t start, std::int32_t end, const char* name) {
    TimelineEvent* clip = FileClip(track, start, end, "", *name != 0 ? kMediaBmp : 0);
    // The file exists but holds just two bytes. FileClip was given no path, so its header is not
    // read; an empty name makes a clip without a file, as the transition needs.
    if (*name != 0) SetClipFilePath(&clip->fileInfo, dir.write(name, "BM"));
    return Stored(clip);
  }
  TimelineEvent* Stored(TimelineEvent* clip) {
    // On aims by this range, so it must be stored again whenever the scale changes; otherwise a
    // press would go to the old pixels.
    clip->viewRect.left = static_cast<std::int16_t>(doc->TimeToX(clip->time));
    clip->viewRect.right = static_cast<std::int16_t>(doc->TimeToX(ClipEndOf(clip)->time));
    return clip;
  }
  // The middle of the clip across and of its row down, in the view's client coordinates. Track
  // numbers start at 1 and row offsets at 0, hence the - 1.
  POINT On(const TimelineEvent* clip) const {
    return POINT{(clip->viewRect.left + clip->viewRect.right) / 2,
                 TrackAreaTop(doc) + TrackYOffset(doc, clip->trackNumber - 1) + RowHeight(doc) / 2};
  }
  RECT WindowRect(CWnd* w) const {
    RECT r;
    w->GetWindowRect(&r);
    return r;
  }
  bool PopupShows() const { return view->clipInfoPopup->IsWindowVisible() != 0; }
  bool ShadowShows() const { return view->clipInfoShadow->IsWindowVisible() != 0; }
  // Whether the icon frame's part of the pop-up's image holds anything but its background.
  bool IconPainted() const {
    CWnd* frame = view->clipInfoPopup->GetDlgItem(kInfoIcon);
    RECT r = WindowRect(frame);
    // The frame's rectangle is in screen coordinates, while the image has its origin at the
    // pop-up's client corner, so it is converted before the pixels are read.
    view->clipInfoPopup->ScreenToClient(&r);
    const QImage* image = view->clipInfoPopup->BackingImage();
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (QColor(image->pixel(x, y)) != QColor(255, 255, 192)) return true;
    return false;
  }
  // A marker in the view's image that only a repaint of the view removes.
  static constexpr QRgb kMarker = 0xFFFF00FF;
  // Writing straight into the image asks for no repaint, so the marker stays until something else
  // has the view painted.
  void Mark() { view->BackingImage()->setPixel(300, 10, kMarker); }
  bool Repainted() const { return view->BackingImage()->pixel(300, 10) != kMarker; }

  TimelineEvent* still = nullptr;
  TimelineEvent* fx = nullptr;
};

TEST_F(RightPressTest, ShowsThePopupAndItsShadowWithTheCapture) {
  user.RightPress(view, On(still));
  ASSERT_TRUE(PopupShows());
  EXPECT_TRUE(ShadowShows());
  EXPECT_EQ(Text(kInfoLeft1), "Image File");
  // A still is no transition, and the id of 0 goes with the empty icon frame checked at the end.
  EXPECT_EQ(App().hoveredTransitionId, 0);
  EXPECT_EQ(CWnd::GetCapture(), view->clipInfoPopup.get());
  // The shadow has the pop-up's size and lies 6 pixels further right and down, so only a strip
  // along two sides can be seen.
  const RECT p = WindowRect(view->clipInfoPopup.get()), s = WindowRect(view->clipInfoShadow.get());
  EXPECT_EQ(s.left, p.left + 6);
  EXPECT_EQ(s.top, p.top + 6);
  EXPECT_EQ(s.right - s.left, p.right - p.left);
  EXPECT_EQ(s.bottom - s.top, p.bottom - p.top);
  EXPECT_EQ(view->popupSize[0], p.right - p.left);
  // Placed as the table says for the press's screen point.
  POINT screen = On(still);
  view->ClientToScreen(&screen);
  RECT desktop = WindowRect(CWnd::GetDesktopWindow());
  const POINT at = PlaceClipInfoPopup(screen, SIZE{p.right - p.left, p.bottom - p.top}, desktop);
  EXPECT_EQ(p.left, at.x);
  EXPECT_EQ(p.top, at.y);
  // Red name on the light yellow, the other texts on the same yellow in the default colour.
  auto palette = [&](int id) { return view->clipInfoPopup->GetDlgItem(id)->GetWidget()->palette(); };
  EXPECT_EQ(palette(kInfoName).color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(palette(kInfoName).color(QPalette::Window), QColor(255, 255, 192));
  EXPECT_EQ(palette(kInfoLeft1).color(QPalette::Window), QColor(255, 255, 192));
  EXPECT_NE(palette(kInfoLeft1).color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(QColor(view->clipInfoPopup->BackingImage()->pixel(2, 2)), QColor(255, 255, 192));
  EXPECT_FALSE(IconPainted()) << "no transition, no icon";
  view->clipInfoPopup->HidePopups();
}

TEST_F(RightPressTest, AClickEnterOrEscHidesBothAndRepaintsTheView) {
  struct Case {
    const char* what;
    std::function<void(CWnd*)> act;
  };
  const Case cases[] = {
      {"left click", [&](CWnd* w) { user.MousePress(w, POINT{5, 5}); }},
      {"right click", [&](CWnd* w) { user.RightPress(w, POINT{5, 5}); }},
      {"Enter", [](CWnd* w) { PressKey(*w, VK_RETURN); }},
      {"Esc", [](CWnd* w) { PressKey(*w, VK_ESCAPE); }},
  };
  for (const Case& c : cases) {
    user.RightPress(view, On(still));
    ASSERT_TRUE(PopupShows()) << c.what;
    // Paints still waiting from the showing are used up first; otherwise they would wipe the
    // marker and the repaint below would prove nothing.
    PumpWaitingMessages();
    Mark();
    c.act(view->clipInfoPopup.get());
    PumpWaitingMessages();
    EXPECT_FALSE(PopupShows()) << c.what;
    EXPECT_FALSE(ShadowShows()) << c.what;
    EXPECT_EQ(CWnd::GetCapture(), nullptr) << c.what;
    EXPECT_TRUE(Repainted()) << c.what;
  }
  // Hidden, a click only gives the capture back.
  view->clipInfoPopup->SetCapture();
  // The marker must outlast this click: with nothing to hide, the view has no reason to be
  // repainted.
  Mark();
  user.MousePress(view->clipInfoPopup.get(), POINT{5, 5});
  PumpWaitingMessages();
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_FALSE(Repainted());
}

TEST_F(RightPressTest, ATransitionShowsItsIconAndAMissingIconIsReportedOncePerShowing) {
  user.RightPress(view, On(fx));
  ASSERT_TRUE(PopupShows());
  // The id is the one the node was made with in SetUp.
  EXPECT_EQ(App().hoveredTransitionId, 72);
  PumpWaitingMessages();
  EXPECT_TRUE(IconPainted());
  EXPECT_EQ(Text(kInfoLeft1), "Starting Track: V1");
  EXPECT_EQ(LoadedLibraryCount(), 0) << "the library is freed after each paint";
  view->clipInfoPopup->HidePopups();

  SetTransitionLibraryPresent(false);
  // One box is expected for this showing. The repaints forced below try the icon again and must
  // not bring a second.
  user.ExpectBox("Unable to load transition icon");
  user.RightPress(view, On(fx));
  PumpWaitingMessages();
  // More paints of the same showing say nothing more.
  for (int i = 0; i < 3; ++i) {
    view->clipInfoPopup->Invalidate(TRUE);
    view->clipInfoPopup->UpdateWindow();
    PumpWaitingMessages();
  }
  EXPECT_FALSE(IconPainted());
  EXPECT_TRUE(PopupShows());
  view->clipInfoPopup->HidePopups();
  // Hiding and showing again makes the failure new, so the box is due once more. None left pending
  // at the end means that both appeared.
  user.ExpectBox("Unable to load transition icon");
  user.RightPress(view, On(fx));
  PumpWaitingMessages();
  // The library is put back so that later tests find it present.
  SetTransitionLibraryPresent(true);
  view->clipInfoPopup->HidePopups();
  EXPECT_EQ(user.messages().pending(), 0u);
}

TEST_F(RightPressTest, ToolsKeysAndLockedTracks) {
  // A second view on the same document lets the test see that a press in one view disarms the
  // tools in both.
  CTLEView* other = OpenView(doc);
  // The client area in screen coordinates, as ClipCursor wants it. Its right edge later tells
  // whether the cursor is still held there.
  RECT confine;
  view->GetClientRect(&confine);
  view->ClientToScreen(&confine);
  struct Case {
    const char* what;
    std::function<void()> arm;
    UINT keys;
    bool popup;
  };
  const Case cases[] = {
      {"paste tool", [&] { view->tools.PasteTool = other->tools.PasteTool = 1; ClipCursor(&confine); }, 0, true},
      {"razor tool", [&] { view->tools.RazorTool = other->tools.RazorTool = 1; ClipCursor(&confine); }, 0, true},
      {"Ctrl", [] {}, MK_CONTROL, false},
      {"Shift", [] {}, MK_SHIFT, false},
      {"locked track", [&] { FindTrackHead(doc->eventList, 1)->mediaType = 1; }, 0, false},
  };
  for (const Case& c : cases) {
    // What a row arms is not undone by the loop. The locked track stays locked until after the
    // last row, so that row has to come last.
    c.arm();
    // Sent to this view: the other view's frame lies over it.
    const POINT p = On(still);
    // The message carries y in the high word and x in the low word of its LPARAM.
    view->SendMessage(WM_RBUTTONDOWN, c.keys, static_cast<LPARAM>((static_cast<DWORD>(p.y) << 16) | p.x));
    EXPECT_EQ(PopupShows(), c.popup) << c.what;
    for (CTLEView* v : {view, other}) {
      EXPECT_EQ(v->tools.PasteTool, 0) << c.what;
      EXPECT_EQ(v->tools.RazorTool, 0) << c.what;
    }
    RECT now;
    GetClipCursor(&now);
    EXPECT_NE(now.right, confine.right) << c.what << ": the confinement is free";
    // Hidden before the next row, or a pop-up left over from this one would look like a new one.
    view->clipInfoPopup->HidePopups();
  }
  FindTrackHead(doc->eventList, 1)->mediaType = 0;
}

TEST_F(RightPressTest, TheGapToolsLineGoes) {
  Repaint(view);
  // copy() makes an image of its own, so what is painted later cannot reach it.
  const QImage before = view->BackingImage()->copy();
  const int x = 400;
  // The compared column runs from the ruler strip above the track area down to the last track, so
  // a piece of line left in either is found.
  const int top = TrackAreaTop(doc) - doc->rulerHeight, bottom = TrackAreaTop(doc) + GetTracksHeight(view);
  auto columnAsBefore = [&] {
    for (int y = top; y < bottom; ++y)
      if (view->BackingImage()->pixel(x, y) != before.pixel(x, y)) return false;
    return true;
  };
  view->tools.GapTool = 1;
  user.MouseMove(view, POINT{x, 400});  // the hover line
  ASSERT_FALSE(columnAsBefore());
  // The hover has stored its position, which here equals the pixel x, so the tool was really
  // following the mouse before the press.
  ASSERT_EQ(doc->gapTime, x);
  user.RightPress(view, POINT{x, 400});
  PumpWaitingMessages();
  EXPECT_EQ(view->tools.GapTool, 0);
  EXPECT_TRUE(columnAsBefore());
}

TEST_F(RightPressTest, TheZoomToolZoomsOutOnceOrOnlyDisarms) {
  struct Case {
    const char* what;
    WORD scale, size;
    UINT keys;
    bool inside;
    WORD scaleAfter, sizeAfter;
  };
  const Case cases[] = {
      {"coarser scale", 3, 1, 0, true, 4, 1},
      {"smaller rows", 3, 1, MK_SHIFT, true, 3, 2},
      {"to the ten-minute scale", 10, 1, 0, true, 11, 1},
      {"at the ten-minute scale", 11, 1, 0, true, 11, 1},
      {"at the smallest rows", 3, 3, MK_SHIFT, true, 3, 3},
      {"outside the track area", 3, 1, 0, false, 3, 1},
  };
  for (const Case& c : cases) {
    // The rows write scale and size directly, so the derived values, the picture and the clip's
    // stored x range are all brought up to date before On picks a point.
    doc->timeScale = c.scale;
    doc->trackSize = c.size;
    RecalcTimeScale(view);
    Repaint(view);
    Stored(still);
    view->tools.ZoomTool = 1;
    // The point (20, 20) lies outside the track area: the tool is put away there and nothing is
    // zoomed.
    const POINT at = c.inside ? On(still) : POINT{20, 20};
    user.RightPress(view, at, c.keys);
    EXPECT_EQ(view->tools.ZoomTool, 0) << c.what;
    EXPECT_EQ(doc->timeScale, c.scaleAfter) << c.what;
    EXPECT_EQ(doc->trackSize, c.sizeAfter) << c.what;
    EXPECT_FALSE(PopupShows()) << c.what;
    // Going from 10 to 11 reaches the coarsest scale, so the zoom-out button has to go off with
    // it.
    if (c.scaleAfter == 11 && c.scale == 10) {
      EXPECT_FALSE(view->zoomOutButton.IsWindowEnabled()) << c.what;
    }
    // With Shift the row size changes in place of the scale, and the stored height of all tracks
    // must follow it.
    if (c.sizeAfter != c.size) {
      EXPECT_EQ(doc->tracksHeight, GetTracksHeight(view)) << c.what;
    }
  }
  // Scrolled into the timeline, the time under the press stays under it.
  doc->timeScale = 3;
  doc->trackSize = 1;
  RecalcTimeScale(view);
  // The document's scroll offset and the view's drawing offset are set to the same value, so both
  // agree on what lies under the press.
  doc->scrollOffset = 1000;
  view->hDrawOffset = 1000;
  const POINT at{600, TrackAreaTop(doc) + 5};
  // A client x becomes a place on the timeline only with the scroll offset added, here 600 + 1000.
  // The zoom may change that offset, so it is read again afterwards.
  const LONG before = doc->XToTime(at.x + doc->scrollOffset);
  view->tools.ZoomTool = 1;
  user.RightPress(view, at);
  ASSERT_EQ(doc->timeScale, 4);
  const LONG after = doc->XToTime(at.x + doc->scrollOffset);
  // The unit's length over its width is the time of one pixel, taken here after the zoom; two such
  // pixels allow for rounding the scroll position and the time.
  EXPECT_NEAR(after, before, 2 * doc->UnitLengthMs() / doc->unitWidth) << "within a pixel or two of the new scale";
}

}  // namespace
