/*
 * Drives the two animation option dialogs with scripted clicks and typing, then inspects the
 * records they leave on a filter node. The handlers are queued on a ScriptedUser before the
 * INITANIM call, because that call runs the dialog and returns only once it has ended. Its return
 * value is 1 after OK and 0 after Cancel. The node lives on the stack, so only its contents are
 * released at the end of a test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/effect_records.h"
#include "platform/framework/message_pump.h"
#include "render/effect_options_dialogs.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

int Keyframes(const FilterNode& node) {
  int n = 0;
  for (const KeyframeNode* k = node.keyframeList; k != nullptr; k = k->next) ++n;
  return n;
}

TEST(AnimationDialogs, ScreenAnimationAddsAKeyframeAndKeepsTheHeader) {
  FilterNode node;
  node.id = kEffectVideoScreenAnimation;
  {
    ScriptedUser user;
    user.OnDialog(kScreenAnimationTemplate, [&](CDialog& d) { ClickButton(d, IDOK); });
    EXPECT_EQ(INITANIM2D(nullptr, nullptr, &node, nullptr), 1);
  }
  ASSERT_EQ(Keyframes(node), 1);
  ASSERT_NE(node.keyframeList->header, nullptr);
  // Kept so that the last check can tell whether a second OK leaves this transform in place or
  // puts a new one there.
  const auto headerTransform = node.keyframeList->header->headerTransforms[0];
  ASSERT_NE(headerTransform, nullptr);
  EXPECT_EQ(node.keyframeList->transform->transformValues[3], 1.0f);
  // Cancel leaves it; Add and a value change are kept on OK.
  {
    ScriptedUser user;
    user.OnDialog(kScreenAnimationTemplate, [&](CDialog& d) {
      ClickButton(d, kKeyAdd);
      PumpWaitingMessages();
      ClickButton(d, IDCANCEL);
    });
    EXPECT_EQ(INITANIM2D(nullptr, nullptr, &node, nullptr), 0);
    EXPECT_EQ(Keyframes(node), 1);
  }
  ScriptedUser user;
  // Expected once: the place 101 is above 100, so the first OK is refused and the dialog stays
  // open; with 50 the second OK goes through.
  user.messages().Expect("Enter a number from 0 to 100.");
  user.OnDialog(kScreenAnimationTemplate, [&](CDialog& d) {
    ClickButton(d, kKeyAdd);
    PumpWaitingMessages();
    EXPECT_EQ(d.GetListBox(kKeyList)->GetText(1), "Keyframe 2: 50 %");
    // The offset picks one control out of a run: kKeyTransform + 3 ends up in transformValues[3],
    // kKeyCorner + 1 in pair[1] of the first point group.
    TypeText(d, kKeyTransform + 3, "0.5");
    TypeText(d, kKeyCorner + 1, "-12");
    TypeText(d, kKeyPlace, "101");
    ClickButton(d, IDOK);
    PumpWaitingMessages();
    EXPECT_FALSE(d.IsEnded());
    TypeText(d, kKeyPlace, "50");
    ClickButton(d, IDOK);
  });
  EXPECT_EQ(INITANIM2D(nullptr, nullptr, &node, nullptr), 1);
  ASSERT_EQ(Keyframes(node), 2);
  const KeyframeNode* second = node.keyframeList->next;
  EXPECT_EQ(second->keyValues[0], 50);
  EXPECT_EQ(second->transform->transformValues[3], 0.5f);
  EXPECT_EQ(second->pointGroups[0].pair[1], -12);
  EXPECT_EQ(second->prev, node.keyframeList);
  // Only the head of the list carries the header, so code holding a later keyframe has to go back
  // to the first one for it.
  EXPECT_EQ(second->header, nullptr);
  EXPECT_EQ(node.keyframeList->header->headerTransforms[0], headerTransform);
  FreeFilterNodeContents(&node);
}

TEST(AnimationDialogs, CelAnimationTakesTheChosenCels) {
  TempDir dir;
  const std::string a = dir.write("a.bmp", "BM");
  const std::string b = dir.write("b.bmp", "BM");
  FilterNode node;
  node.id = kEffectCelAnimation;
  ScriptedUser user;
  // Both paths come back from one file dialog, so a single Add gives two cels, in the order they
  // were chosen.
  user.OnFileDialog([&](CFileDialog& f) { f.ConfirmPaths({a, b}); });
  user.OnDialog(kCelAnimationTemplate, [&](CDialog& d) {
    ClickButton(d, kCelAdd);
    PumpWaitingMessages();
    EXPECT_EQ(d.GetListBox(kCelList)->GetCount(), 2);
    TypeText(d, kCelRate, "12");
    ClickButton(d, kCelPlayOnce);
    PumpWaitingMessages();
    ClickButton(d, IDOK);
  });
  EXPECT_EQ(INITANIMCELL(nullptr, nullptr, &node, nullptr), 1);
  ASSERT_NE(node.bitmapList, nullptr);
  EXPECT_EQ(FullPathOf(node.bitmapList->fullPath, node.bitmapList->path, kBitmapPathBytes), a);
  ASSERT_NE(node.bitmapList->next, nullptr);
  EXPECT_EQ(FullPathOf(node.bitmapList->next->fullPath, node.bitmapList->next->path, kBitmapPathBytes), b);
  EXPECT_EQ(node.bitmapList->next->prev, node.bitmapList);
  ASSERT_NE(node.keyframeList, nullptr);
  // The typed rate arrives in long1 and the play-once click in short4, on the header of a keyframe
  // the dialog itself added.
  EXPECT_EQ(node.keyframeList->header->long1, 12u);
  EXPECT_EQ(node.keyframeList->header->short4, 1);
  EXPECT_EQ(node.keyframeList->header->short2, 0);
  FreeFilterNodeContents(&node);
}

}  // namespace
