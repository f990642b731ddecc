// The settings commands over the output blocks, the cut-out mask tool on the selected clip and
// the track labels.
#include "timeline/ui/settings_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/output_settings.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/menu.h"
#include "platform/maker/effect_records.h"
#include "platform/maker/media_headers.h"
#include "tests/model/event_chain_check.h"
#include "render/apply_effects_dialog.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"

namespace {

// The tool library as the tests script it: sees every call and answers it.
std::function<void(const ToolPaneCall&)>& Answer() {
  // One slot serves the whole file because Dispatch is a plain function and can't capture
  // anything. Returning a reference lets a test assign its own lambda and TearDown empty it.
  static std::function<void(const ToolPaneCall&)> answer;
  return answer;
}

void Dispatch(const ToolPaneCall& call) {
  // With an empty slot the call returns without touching the result or the record.
  if (Answer()) Answer()(call);
}

// Each test stores a lambda in Answer, sends a command to the view, and checks the application
// state, the clip and the modified flag. The command reaches the lambda through Dispatch, which
// SetUp installs as the tool library's handler. The lambda plays the dialog: it inspects the call,
// edits the record or effect list in place and writes the result, where 1 means OK and 0 means
// Cancel.
class SettingsCommandsTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    old_ = SetToolPaneHandler(&Dispatch);
    doc = MakeDoc("VXVA");
    view = OpenView(doc, 640, 400);
    // The flag starts clear so that a test sees only the change its own command makes.
    doc->SetModifiedFlag(FALSE);
  }
  void TearDown() override {
    // The earlier handler goes back, and the lambda is dropped because it may hold references to
    // locals of a test body that has already ended.
    SetToolPaneHandler(old_);
    Answer() = nullptr;
    TimelineViewTest::TearDown();
  }
  // The entry and the count are raised together. A test that clears the selection also sets the
  // count back to 0 itself before selecting again.
  void Select(TimelineEvent* clip) {
    doc->AddSelectedClip(NewSelectedClip(clip));
    ++doc->selectedCount;
  }
  bool Enabled(UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    // The check on DoUpdate keeps a command that nobody handles apart from one that is handled and
    // disabled.
    EXPECT_TRUE(ui.DoUpdate(view, TRUE)) << id;
    return ui.m_bEnabled != FALSE;
  }

  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;

 private:
  ToolPaneHandler old_ = nullptr;
};

// These values feed the offset table, the round trip and the dialog tests, so changing one means
// changing the words expected below. A few small numbers repeat: 2, for example, stands in VbCD,
// VInterleave, AChannels and IFieldSequence.
OutputSettings DistinctSettings() {
  OutputSettings s;
  s.Description = "Web copy";
  s.VFramesPerSec = 29.97f;
  s.VbRecompress = 1;
  s.VbCD = 2;
  s.Vb2xAA = 1;
  s.VbStdAA = 3;
  s.VResWidth = 352;
  s.VResHeight = 288;
  s.VCompressionType = mmioFOURCC('c', 'v', 'i', 'd');
  s.VBitsPerPixel = kBitsPaletteFile;
  // A whole number of hundreds, so it survives the trip through the record: 7500 goes out as 75
  // and comes back as 7500.
  s.VQuality = 7500;
  s.VDataRate = 150;
  s.VKeyFrame = 15;
  s.VInterleave = 2;
  s.PaletteFile = "/tmp/p.pal";
  s.ACompressionType = 4;
  s.ABitsPerSample = 16;
  s.ASamplePerSec = 22050;
  s.AChannels = 2;
  s.IResWidth = 640;
  s.IResHeight = 480;
  s.VbNoEffect = 5;
  s.IFileType = kImageJpg;
  s.IBitsPerPixel = 8;
  s.IJpegQuality = 80;
  s.ICompression = 6;
  s.IFieldSequence = 2;
  s.FResWidth = 320;
  s.FResHeight = 200;
  s.VbUseHighRes = 7;
  s.ExtraSetting = 3;
  s.IncludeAudio = 0;
  return s;
}

// Copying the bytes allows a read at any offset, such as the float at 258, which is not a multiple
// of four. The caller must keep the offset plus the size of T inside the record.
template <typename T>
T At(const ToolPaneSettingsRecord& r, std::size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const char*>(&r) + offset, sizeof value);
  return value;
}

TEST(SettingsRecord, FieldsSitAtTheirOffsets) {
  const ToolPaneSettingsRecord r = FillSettingsRecord(DistinctSettings(), 1, 0);
  struct Case {
    std::size_t offset;
    std::uint16_t word;
  };
  // The 16-bit fields only; the wider ones between them are checked separately. The float at 258
  // takes four bytes, so the next word is at 262, and the code at 276 likewise puts the next one
  // at 280.
  const Case words[] = {{0, 1},     {262, 1},  {264, 2},   {266, 1},   {270, 3},  {272, 352}, {274, 288},
                        {280, 84},  {282, 75}, {284, 150}, {286, 15},  {288, 2},  {420, 4},   {422, 16},
                        {428, 2},   {430, 640}, {432, 480}, {434, 5},  {436, kImageJpg}, {438, 8}, {440, 80},
                        {442, 6},   {444, 2},  {446, 320}, {448, 200}, {450, 7},  {452, 3},   {454, 0}};
  for (const Case& c : words) EXPECT_EQ(At<std::uint16_t>(r, c.offset), c.word) << c.offset;
  EXPECT_FLOAT_EQ(At<float>(r, 258), 29.97f);
  EXPECT_EQ(At<std::uint32_t>(r, 276), mmioFOURCC('c', 'v', 'i', 'd'));
  EXPECT_EQ(At<std::uint32_t>(r, 424), 22050u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&r) + 2, "Web copy");
  EXPECT_STREQ(reinterpret_cast<const char*>(&r) + 292, "/tmp/p.pal");
}

TEST(SettingsRecord, RoundTripAndTheRulesOnTheWay) {
  OutputSettings s = DistinctSettings();
  OutputSettings back;
  ReadSettingsRecord(FillSettingsRecord(s, 1, 0), back);
  // Equality holds only because these settings break none of the rules below: the block is 1, the
  // palette code is set and the quality is in whole hundreds.
  EXPECT_EQ(back, s);

  // The preview block never sends its double antialias; the palette goes only with code 84.
  EXPECT_EQ(FillSettingsRecord(s, 0, 0).doubleAntialias, 0);
  s.VBitsPerPixel = 24;
  // The settings still hold a palette path; with 24 bits it is left out of the record.
  EXPECT_EQ(FillSettingsRecord(s, 1, 0).paletteFile[0], '\0');
  // The quality travels in hundreds.
  s.VQuality = 6550;
  ReadSettingsRecord(FillSettingsRecord(s, 1, 0), back);
  // 6550 goes out as 65 and returns as 6500, so the remainder is lost.
  EXPECT_EQ(back.VQuality, 6500);
  // A returned palette path is taken only with code 84; an empty one keeps the stored path.
  ToolPaneSettingsRecord r = FillSettingsRecord(DistinctSettings(), 1, 0);
  std::memset(r.paletteFile, 0, sizeof r.paletteFile);
  ReadSettingsRecord(r, back);
  // The path has been in this object since the first round trip. The read with 24 bits in between
  // did not clear it either.
  EXPECT_EQ(back.PaletteFile, "/tmp/p.pal");
  // The temporal switch goes out in the top bit of the make-movie block only.
  EXPECT_EQ(FillSettingsRecord(s, 1, 1).audioBits, 0x8000 | 16);
  EXPECT_EQ(FillSettingsRecord(s, 0, 1).audioBits, 16);
}

TEST_F(SettingsCommandsTest, MovieSettingsTakesTheDialogOnOkOnly) {
  App().makeMovie = DistinctSettings();
  App().Temporal = 1;
  int calls = 0;
  // Captured by reference, so one lambda plays Cancel on the first command and OK on the second.
  WORD answer = 0;
  Answer() = [&](const ToolPaneCall& call) {
    ++calls;
    EXPECT_EQ(call.code, kToolPaneSettings);
    ASSERT_NE(call.record, nullptr);
    EXPECT_EQ(call.record->block, 1);
    EXPECT_NE(call.record->audioBits & 0x8000, 0);  // the dialog shows the switch on
    call.record->width = 720;
    call.record->audioBits = 16;  // the switch turned off
    *call.result = answer;
  };
  // Cancel: nothing changes, the temporal switch included.
  view->SendMessage(WM_COMMAND, ID_MOVIE_SETTINGS, 0);
  EXPECT_EQ(calls, 1);
  // The lambda has already written 720 into the record, so this shows that the edits reach the
  // stored settings only through an OK.
  EXPECT_EQ(App().makeMovie, DistinctSettings());
  EXPECT_EQ(App().Temporal, 1);
  EXPECT_FALSE(doc->IsModified());

  answer = 1;
  view->SendMessage(WM_COMMAND, ID_MOVIE_SETTINGS, 0);
  EXPECT_EQ(App().makeMovie.VResWidth, 720);
  EXPECT_EQ(App().Temporal, 0);
  EXPECT_TRUE(doc->IsModified());

  // Switched on again: the mark's high byte is cleared from the stored bits.
  Answer() = [](const ToolPaneCall& call) {
    call.record->audioBits = 0x8000 | 8;
    *call.result = 1;
  };
  view->SendMessage(WM_COMMAND, ID_MOVIE_SETTINGS, 0);
  EXPECT_EQ(App().Temporal, 1);
  // The record came back as 0x8008: the top bit turned the switch on, and the low byte 8 became
  // the sample size.
  EXPECT_EQ(App().makeMovie.ABitsPerSample, 8);
}

TEST_F(SettingsCommandsTest, PreviewSettingsTakesTheReturnedDoubleAntialias) {
  App().preview.Vb2xAA = 1;
  App().Temporal = 1;
  Answer() = [](const ToolPaneCall& call) {
    EXPECT_EQ(call.record->block, 0);
    // The stored value is 1, but the preview block goes out with 0, so the lambda has to set it
    // itself.
    EXPECT_EQ(call.record->doubleAntialias, 0);
    call.record->doubleAntialias = 1;
    call.record->quality = 50;
    *call.result = 1;
  };
  view->SendMessage(WM_COMMAND, ID_PREVIEW_SETTINGS, 0);
  EXPECT_EQ(App().preview.Vb2xAA, 1);
  // The quality of 50 in the record is in hundreds.
  EXPECT_EQ(App().preview.VQuality, 5000);
  EXPECT_EQ(App().Temporal, 1);  // the preview block leaves it alone
  EXPECT_TRUE(doc->IsModified());
}

// The command is enabled for exactly one selected video clip: not for an empty selection, an audio
// clip or two clips. After that the tool runs twice on the same clip, first cancelled and then
// accepted.
TEST_F(SettingsCommandsTest, CutOutMaskEnablingAndResult) {
  // Clips of files that exist, so that a repaint keeps them.
  TempDir dir;
  for (const char* name : {"a.avi", "b.avi", "c.wav"}) std::ofstream(dir.file(name)) << "x";
  TimelineEvent* video = AddTestClip(doc->eventList, 1, 0, 1000, dir.file("a.avi").c_str());
  TimelineEvent* video2 = AddTestClip(doc->eventList, 3, 0, 1000, dir.file("b.avi").c_str());
  TimelineEvent* audio = AddTestClip(doc->eventList, 4, 0, 1000, dir.file("c.wav").c_str());
  // Headers of their own, so that a repaint keeps the clips.
  for (TimelineEvent* clip : {video, video2}) {
    const VideoFileHeader header{};
    SetMediaHeader(clip, &header, sizeof header);
  }
  const WaveFileHeader wave{};
  SetMediaHeader(audio, &wave, sizeof wave);
  EXPECT_FALSE(Enabled(ID_MAKE_CUTOUT_MASK));
  // A gallery drag counts one with no entry.
  doc->selectedCount = 1;
  // The count alone must not enable the command, since there is no clip to work on.
  EXPECT_FALSE(Enabled(ID_MAKE_CUTOUT_MASK));
  doc->selectedCount = 0;
  Select(audio);
  EXPECT_FALSE(Enabled(ID_MAKE_CUTOUT_MASK));
  doc->ClearSelection();
  doc->selectedCount = 0;
  Select(video);
  EXPECT_TRUE(Enabled(ID_MAKE_CUTOUT_MASK));
  Select(video2);
  EXPECT_FALSE(Enabled(ID_MAKE_CUTOUT_MASK));
  doc->ClearSelection();
  doc->selectedCount = 0;
  Select(video);

  WORD answer = 0;
  Answer() = [&](const ToolPaneCall& call) {
    EXPECT_EQ(call.code, kToolPaneCutOutMask);
    EXPECT_EQ(call.clip, video);
    EXPECT_EQ(call.record, nullptr);
    EXPECT_EQ(call.width, App().makeMovie.VResWidth);
    ASSERT_NE(call.effects, nullptr);
    // The new list is handed over through the pointer on OK only; the command then makes it the
    // clip's filter list.
    if (answer != 0) *call.effects = NewTransitionNode(1600);
    *call.result = answer;
  };
  view->SendMessage(WM_COMMAND, ID_MAKE_CUTOUT_MASK, 0);
  EXPECT_FALSE(doc->IsModified());
  answer = 1;
  view->SendMessage(WM_COMMAND, ID_MAKE_CUTOUT_MASK, 0);
  EXPECT_TRUE(doc->IsModified());
  ASSERT_NE(video->filterList, nullptr);
  EXPECT_EQ(video->filterList->id, 1600);
}

TEST_F(SettingsCommandsTest, VideoEffectsTakesTheDialogsListOnOk) {
  TempDir dir;
  for (const char* name : {"a.avi", "c.wav"}) std::ofstream(dir.file(name)) << "x";
  TimelineEvent* video = AddTestClip(doc->eventList, 1, 0, 1000, dir.file("a.avi").c_str());
  TimelineEvent* audio = AddTestClip(doc->eventList, 4, 0, 1000, dir.file("c.wav").c_str());
  Select(audio);
  EXPECT_FALSE(Enabled(ID_VIDEO_EFFECTS));
  doc->ClearSelection();
  doc->selectedCount = 0;
  Select(video);
  EXPECT_TRUE(Enabled(ID_VIDEO_EFFECTS));
  video->filterList = NewTransitionNode(1600);
  // Kept only to compare addresses: the same pointer means the list was left alone, another one
  // means it was replaced.
  FilterNode* own = video->filterList;

  // Cancel has to come first. It leaves both the list and the clear modified flag in place for the
  // second pass, while OK changes both and nothing sets them back.
  for (bool ok : {false, true}) {
    ScriptedUser user;
    user.OnDialog(kApplyEffectsTemplate, [&](CDialog& dlg) {
      // The cast to a reference throws if another kind of dialog opens.
      auto& effects = dynamic_cast<CApplyEffectsDlg&>(dlg);
      EXPECT_EQ(effects.movieFps, doc->timeBase);
      EXPECT_EQ(effects.opener, 0);
      EXPECT_EQ(effects.clipEffects, own);
      dlg.SendMessage(WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    });
    view->SendMessage(WM_COMMAND, ID_VIDEO_EFFECTS, 0);
    ASSERT_NE(video->filterList, nullptr);
    EXPECT_EQ(video->filterList->id, 1600);
    EXPECT_EQ(video->filterList == own, !ok);  // OK stores the dialog's new copy
    EXPECT_EQ(doc->IsModified(), ok);
  }
}

// Video and audio tracks are numbered separately and an X track has no number. Track 12 is V10
// because it is the tenth V: track 1, then tracks 4 to 12.
TEST_F(SettingsCommandsTest, TrackLabels) {
  CTestDoc* wide = MakeDoc("VXAVVVVVVVVVV");
  struct Case {
    int track;
    const char* label;
  };
  const Case cases[] = {{1, "V1"}, {2, "FX"}, {3, "A1"}, {4, "V2"}, {6, "V4"}, {12, "V10"}};
  for (const Case& c : cases) {
    char label[8] = {};
    FormatTrackLabel(label, sizeof label, FindTrackHead(wide->eventList, c.track));
    EXPECT_STREQ(label, c.label) << c.track;
  }
}

}  // namespace
