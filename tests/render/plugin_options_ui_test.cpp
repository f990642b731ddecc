/*
 * Works the effect dialogs through a scripted user, with a selected still clip as the picture to
 * preview. Each test registers its script first and then opens the dialog; the script runs while
 * the dialog is up and closes it with OK or Cancel. The plug-in tests then read the calls file to
 * see what the plug-in was given, while the other two look at the preview pixels from inside the
 * script. The clip is red at the top and blue below, so a flipped picture or swapped channels
 * would be noticed.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "platform/framework/message_pump.h"
#include "render/apply_effects_dialog.h"
#include "render/effect_options_dialogs.h"
#include "render/plugin_host.h"
#include "tests/render/compose_test_support.h"
#include "tests/support/scripted_user.h"

using namespace rendertest;

namespace {

// The documentOfView hook captures nothing, so it reaches the fixture's document through this
// pointer.
CTestDoc* g_doc = nullptr;

// A timeline with a still clip selected in the current document, the test plug-ins listed.
class PluginOptionsTest : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    g_doc = &doc_;
    app_->hooks.documentOfView = [](CTLEView*) { return g_doc; };
    // There is no real view here: the document's address serves as a non-null handle, and the hook
    // ignores its argument.
    app_->currentTimelineView = reinterpret_cast<CTLEView*>(&doc_);
    app_->filterPlugins = {{"Invert", "Test Filters", QNFX_TEST_FILTERS, 1},
                           {"Half Mask", "test filters", QNFX_TEST_FILTERS, 3}};
    Make("V");
    // 320 x 240: the top 40 rows red, the rest blue (the DIB's last rows are the top).
    std::vector<BYTE> picture = SolidDib(320, 240, 0);
    // A row is 320 x 3 = 960 bytes. Rows 200 to 239 are the top 40 and get 200 in the red byte, at
    // offset 2; the others get it in the blue byte.
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) picture[40 + static_cast<std::size_t>(y) * 960 + 3 * x + (y >= 200 ? 2 : 0)] = 200;
    clip_ = StillClip(1, 0, 1000, Still("still.bmp", picture));
    doc_.eventList = list;
    doc_.AddSelectedClip(NewSelectedClip(clip_));
    log_ = dir.file("calls.log");
  }
  void TearDown() override {
    // The document lets go of the clip and the timeline before the base class tears down, so it is
    // not left holding pointers to them.
    doc_.ClearSelection();
    doc_.eventList = nullptr;
    g_doc = nullptr;
    ComposeTest::TearDown();
  }
  std::vector<std::string> Calls() const {
    std::ifstream in(log_);
    std::vector<std::string> v;
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  }
  // Adds the category's first plug-in through the dialog; the dialog's result.
  int AddFirstPlugin(int category, int movieWidth, int movieHeight) {
    ScriptedUser user;
    CApplyEffectsDlg dlg;
    dlg.movieWidth = static_cast<WORD>(movieWidth);
    dlg.movieHeight = static_cast<WORD>(movieHeight);
    dlg.clipEffects = clip_->filterList;
    user.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
      CComboBox* categories = d.GetComboBox(kApplyCategoryList);
      // The two plug-ins give two entries because their category names differ in case: entry 1
      // leads to Invert and entry 2 to Half Mask.
      EXPECT_EQ(categories->GetCount(), 3);
      categories->Choose(category);
      // The dialog reacts to a choice through messages, so they are pumped before the next step
      // relies on the list that the choice fills.
      PumpWaitingMessages();
      d.GetListBox(kApplyAvailableList)->Choose(0);
      PumpWaitingMessages();
      ClickButton(d, kApplyAddButton);
      PumpWaitingMessages();
      ClickButton(d, IDOK);
    });
    const int rc = dlg.DoModal();
    if (rc == IDOK) {
      // The chain passes from the dialog to the test, and the clip's pointer is cleared so that
      // the clip does not hold the same nodes.
      added_ = dlg.clipEffects;
      clip_->filterList = nullptr;
    }
    return rc;
  }

  CTestDoc doc_;
  TimelineEvent* clip_ = nullptr;
  std::string log_;
  FilterNode* added_ = nullptr;
};

TEST_F(PluginOptionsTest, OptionsRunOverThePreviewOfTheClip) {
  ScopedEnv logEnv("QNFX_TEST_LOG", log_);
  ASSERT_EQ(AddFirstPlugin(1, 320, 240), IDOK);
  ASSERT_NE(added_, nullptr);
  EXPECT_EQ(added_->id, kEffectPlugin);
  ASSERT_NE(added_->pluginRecord, nullptr);
  EXPECT_EQ(PluginRecordIndex(*added_->pluginRecord), 1);
  EXPECT_EQ(PluginNodeName(*added_), "Invert");
  const auto calls = Calls();
  ASSERT_GE(calls.size(), 5u);
  std::string selectors;
  for (const std::string& c : calls) {
    // Takes the single digit after "sel=", so the string spells out the order of the calls.
    selectors += c.substr(c.find("sel=") + 4, 1);
    EXPECT_NE(c.find("size=160x120 planes=3 sig=514e4658 mode=3 back=255,255,255"), std::string::npos) << c;
    EXPECT_NE(c.find("widget=1"), std::string::npos) << c;
  }
  EXPECT_EQ(selectors, "12345");
  // Selector 4 is the call that carries pixels. The plug-in must see the top row first and red
  // first, although the DIB stores the bottom row first and blue first.
  const std::string& cont = calls[3];
  EXPECT_NE(cont.find("first=200,0,0"), std::string::npos) << cont;  // the top row, red first
  FreeFilterList(added_);
}

TEST_F(PluginOptionsTest, CancelledParametersAddNothing) {
  ScopedEnv logEnv("QNFX_TEST_LOG", log_);
  ScopedEnv cancel("QNFX_TEST_CANCEL", "1");
  // Cancelling the plug-in's parameters does not cancel the dialog: it still closes with OK, but
  // without a new effect.
  EXPECT_EQ(AddFirstPlugin(2, 640, 400), IDOK);
  EXPECT_EQ(added_, nullptr);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("filter=3 sel=1 "), std::string::npos) << calls[0];
  // 640 x 400 fits the 160 x 120 box at a quarter of its size, 160 x 100.
  EXPECT_NE(calls[0].find("size=160x100"), std::string::npos) << calls[0];
}

TEST_F(PluginOptionsTest, WideDialogPreviewsTheClipWithTheEffect) {
  FilterNode node;
  node.id = 1207;  // Invert
  WORD result = 0;
  ScriptedUser user;
  user.OnDialog(kWideOptionsTemplate, [&](CDialog& d) {
    const std::vector<BYTE>* preview = WideOptionsPreview(d);
    ASSERT_NE(preview, nullptr);
    const EffectPicture p = PictureOfDib(const_cast<BYTE*>(preview->data()));
    ASSERT_EQ(p.width, 160);
    ASSERT_EQ(p.height, 120);
    // Red (200, 0, 0) at the top becomes (55, 255, 255); blue (0, 0, 200) below becomes (255, 255, 55).
    const BYTE* top = p.At(80, 5);
    // The preview is half the clip's size, so the 40 red rows become 20: row 5 lies within them
    // and row 100 far below.
    const BYTE* low = p.At(80, 100);
    EXPECT_NEAR(top[2], 55, 2);
    EXPECT_NEAR(top[1], 255, 2);
    EXPECT_NEAR(top[0], 255, 2);
    EXPECT_NEAR(low[2], 255, 2);
    EXPECT_NEAR(low[0], 55, 2);
    ClickButton(d, IDOK);
  });
  INITWIDEDLG(list, clip_, 1207, &node, &result, nullptr, 320, 240, 15);
  // Closing with OK is reported through the result word, which started at 0.
  EXPECT_EQ(result, 1);
  FreeFilterNodeContents(&node);
}

// The animation dialog previews the clip at the size movies are made at, and follows the values
// typed for the selected keyframe without touching the node until OK.
TEST_F(PluginOptionsTest, AnimationDialogPreviewsTheKeyframe) {
  // With movies made at 320 x 240, the preview comes out at 160 x 120.
  app_->makeMovie.VResWidth = 320;
  app_->makeMovie.VResHeight = 240;
  FilterNode node;
  node.id = kEffectVideoScreenAnimation;
  ScriptedUser user;
  user.OnDialog(kScreenAnimationTemplate, [&](CDialog& d) {
    const std::vector<BYTE>* preview = AnimationOptionsPreview(d);
    ASSERT_NE(preview, nullptr);
    ASSERT_FALSE(preview->empty());
    const EffectPicture whole = PictureOfDib(const_cast<BYTE*>(preview->data()));
    ASSERT_EQ(whole.width, 160);
    ASSERT_EQ(whole.height, 120);
    // The default keyframe shows the picture as it is: red at the top left.
    EXPECT_NEAR(whole.At(2, 2)[2], 200, 4);
    EXPECT_NEAR(whole.At(2, 2)[0], 0, 4);
    // These two fields scale the picture in width and height. At 0.5 it covers 80 x 60 in the
    // middle, from column 40 and row 30, so point (2, 2) falls outside it.
    TypeText(d, kKeyTransform + 3, "0.5");
    TypeText(d, kKeyTransform + 4, "0.5");
    PumpWaitingMessages();
    // The preview is asked for again, after the pump has let the dialog take up the typed values.
    const EffectPicture half = PictureOfDib(const_cast<BYTE*>(AnimationOptionsPreview(d)->data()));
    // Half size about the centre: the corner no longer shows the picture's red.
    EXPECT_LT(half.At(2, 2)[2], 100);
    ClickButton(d, IDCANCEL);
  });
  EXPECT_EQ(INITANIM2D(list, clip_, &node, nullptr), 0);
  // Cancel must leave the node as it came, without the default keyframe that the dialog showed.
  EXPECT_EQ(node.keyframeList, nullptr);
  FreeFilterNodeContents(&node);
}

}  // namespace
