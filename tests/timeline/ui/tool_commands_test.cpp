// The tool commands of the timeline view: when each may arm its tool, where the cursor is held,
// and the trailing effect of a clip.
#include "timeline/ui/tool_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "platform/framework/controls.h"
#include "platform/framework/cursors.h"
#include "platform/framework/menu.h"
#include "render/effect_options_dialogs.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "tests/timeline/ui/command_fixture.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// Drives the timeline tool commands as a user would: a clip is selected, the command's enabled
// state is read, the command is sent, and the result is looked up in the views' tool flags, the
// document and the system's cursor confinement. The fixture opens a 120000 ms document whose six
// tracks are numbered from 1, with the FX track second and audio last. The trailing effect tests
// answer a modal dialog from a script and then compare the clip's filter chain by its ids. Cursor
// confinement outlives a window, so each test ends by lifting it.
class ToolCommandsTest : public CommandViewTest {
 protected:
  void SetUp() override {
    CommandViewTest::SetUp();
    OpenDocument("VXVVVA", 120000);
  }
  void TearDown() override {
    // Done before the base class closes the views, so that the next test starts with a free cursor
    // even when this one stopped at a failed assertion.
    ClipCursor(nullptr);
    CommandViewTest::TearDown();
  }
};

// Each row but the first two spoils one condition of the plain clip, so a failure names the
// condition that is no longer checked. The last row shows that the two tools differ: an existing
// index turns off the index tool and leaves the razor on.
TEST_F(ToolCommandsTest, RazorAndClipIndexNeedARoomyVisiblePlainClip) {
  TimelineEvent* plain = Clip(1, 0, 2000);
  TimelineEvent* oneFrame = Clip(3, 0, 2000);
  oneFrame->playOut = 33;  // frames 0 and 1 only
  // Inside the 120000 ms document but far to the right of what the unscrolled view shows.
  TimelineEvent* farAway = Clip(3, 100000, 102000);
  TimelineEvent* fx = Clip(2, 0, 500);
  TimelineEvent* movie = Clip(4, 0, 2000);
  movie->movieRange = NewMovieRange(0, 2000, "inner");
  TimelineEvent* indexed = Clip(5, 0, 2000);
  // Time 0 and track 5 are the clip's own start and track, which belong to the key of a mark
  // together with the path.
  ASSERT_EQ(doc->AddClipIndexMark(indexed->fileInfo.path, 0, 5, "1", 500, ""), 1);
  struct Case {
    const char* name;
    TimelineEvent* clip;
    bool razor, index;
  };
  const Case cases[] = {
      {"nothing selected", nullptr, false, false}, {"a plain clip", plain, true, true},
      {"one frame", oneFrame, false, false},       {"scrolled out", farAway, false, false},
      {"an FX clip", fx, false, false},            {"an intermediate movie", movie, false, false},
      {"a clip with an index", indexed, true, false},
  };
  for (const Case& c : cases) {
    SelectOnly(c.clip);
    EXPECT_EQ(Enabled(ID_RAZOR_TOOL), c.razor) << c.name;
    EXPECT_EQ(Enabled(ID_CLIP_INDEX_TOOL), c.index) << c.name;
  }
  SelectOnly(plain);
  // Set directly instead of by the command, to show that an armed razor blocks only itself and not
  // the index tool.
  view->tools.RazorTool = 1;
  EXPECT_FALSE(Enabled(ID_RAZOR_TOOL));
  EXPECT_TRUE(Enabled(ID_CLIP_INDEX_TOOL));
}

TEST_F(ToolCommandsTest, RazorHoldsTheCursorOnTheClipAndTakesTheFrameUnderItsMiddle) {
  // A second view of the same document, to show that the razor is armed in both and not just in
  // the view that got the command.
  CTLEView* second = OpenView(doc, 900, 400);
  TimelineEvent* clip = Clip(1, 0, 60000);  // longer than the view is wide
  SelectOnly(clip);
  // A value no frame can have, so the check at the end can't pass on a leftover.
  doc->ClipFrame = -1;
  Send(ID_RAZOR_TOOL);
  EXPECT_EQ(view->tools.RazorTool, 1);
  EXPECT_EQ(second->tools.RazorTool, 1);
  RECT client;
  view->GetClientRect(&client);
  const SmallRect r = GetClipRect(clip, view);
  // The clip runs past the right edge of the window, so the confinement ends at the client edge
  // there, while top and bottom are those of the clip's row.
  RECT expected{TrackAreaLeft(doc), r.top, client.right, r.bottom};
  // GetClipCursor reports screen coordinates, so the expected rectangle has to be converted before
  // comparing.
  view->ClientToScreen(&expected);
  RECT confined;
  ASSERT_TRUE(GetClipCursor(&confined));
  EXPECT_EQ(confined.left, expected.left);
  EXPECT_EQ(confined.top, expected.top);
  EXPECT_EQ(confined.right, expected.right);
  EXPECT_EQ(confined.bottom, expected.bottom);
  // The frame under the middle, as a mouse move there would have set it.
  const std::int32_t middle = doc->XToTime((TrackAreaLeft(doc) + client.right) / 2 + doc->scrollOffset);
  // Milliseconds to frames at 30 fps: 4000 ms would be frame 120. One frame of tolerance covers
  // rounding between pixels and time.
  EXPECT_NEAR(doc->ClipFrame, middle * 30 / 1000, 1);
}

// The two speed commands arm the same flag but differ in the cursor: the button's command confines
// it to the client area, the other leaves it free.
TEST_F(ToolCommandsTest, TheOtherToolsArmOnceAndHoldTheCursorWhereTheyWork) {
  CTLEView* second = OpenView(doc, 900, 400);
  RECT client;
  view->GetClientRect(&client);
  // The vertical scroll offset is subtracted because the height covers all tracks, including the
  // part scrolled out above.
  const LONG tracksBottom = TrackAreaTop(doc) + GetTracksHeight(view) - view->vPixelOffset;
  struct Case {
    UINT id;
    // A pointer to member lets one loop check a different flag for each row.
    std::int16_t TimelineTools::*tool;
    bool bothViews;
    RECT area;  // client pixels; empty: not confined
  };
  const Case cases[] = {
      {ID_LOCK_TRACK_TOOL, &TimelineTools::LockTrackTool, false,
       {doc->margin, TrackAreaTop(doc), std::min<LONG>(client.right, doc->timelineWidth - doc->scrollOffset), tracksBottom}},
      {ID_SPEED_TOOL, &TimelineTools::SpeedTool, true, {}},
      {ID_SPEED_TOOL_BUTTON, &TimelineTools::SpeedTool, true, client},
      {ID_GAP_TOOL, &TimelineTools::GapTool, true,
       {TrackAreaLeft(doc), 35, std::min<LONG>(client.right, doc->timelineWidth - doc->scrollOffset),
        std::min<LONG>(client.bottom, tracksBottom)}},
      {ID_INTERMEDIATE_MOVIE_TOOL, &TimelineTools::IntermediateMovieTool, true, client},
  };
  for (const Case& c : cases) {
    // Flags are cleared for each row, since the second speed command would otherwise find its tool
    // armed already by the first.
    view->tools = TimelineTools{};
    second->tools = TimelineTools{};
    ClipCursor(nullptr);
    // The confinement right after release is the free rectangle, which is what a row with an empty
    // area has to leave in place.
    RECT free;
    GetClipCursor(&free);
    // A leftover gap length that the gap tool has to reset to -1.
    doc->gapTime = 5000;
    EXPECT_TRUE(Enabled(c.id)) << c.id;
    Send(c.id);
    EXPECT_EQ(view->tools.*c.tool, 1) << c.id;
    EXPECT_EQ(second->tools.*c.tool, c.bothViews ? 1 : 0) << c.id;
    if (c.id == ID_GAP_TOOL) {
      EXPECT_EQ(doc->gapTime, -1);
      EXPECT_EQ(view->drag.FirstFeedback, 1);
    }
    // The lock track tool is left out of this check; for the others an armed tool disables its
    // command.
    if (c.id != ID_LOCK_TRACK_TOOL) {
      EXPECT_FALSE(Enabled(c.id)) << c.id << ": armed already";
    }
    RECT confined;
    ASSERT_TRUE(GetClipCursor(&confined));
    RECT expected = free;
    if (c.area.right != 0) {
      expected = c.area;
      view->ClientToScreen(&expected);
    }
    {
      EXPECT_EQ(confined.left, expected.left) << c.id;
      EXPECT_EQ(confined.top, expected.top) << c.id;
      EXPECT_EQ(confined.right, expected.right) << c.id;
      EXPECT_EQ(confined.bottom, expected.bottom) << c.id;
    }
  }
}

// Flattens a filter chain into its ids, so one comparison covers both content and order. A null
// chain gives an empty vector.
std::vector<std::int16_t> Ids(const FilterNode* n) {
  std::vector<std::int16_t> out;
  for (; n != nullptr; n = n->next) out.push_back(n->id);
  return out;
}

TEST_F(ToolCommandsTest, TrailingEffectsOnLaterTracksOnly) {
  struct Case {
    int track;
    bool enabled;
  };
  for (const Case& c : {Case{1, false}, Case{3, false}, Case{4, true}, Case{5, true}, Case{6, false}}) {
    // The start depends on the track, so no two clips overlap in time: track 4 gets 40000 to 41000
    // ms.
    SelectOnly(Clip(c.track, 10000 * c.track, 10000 * c.track + 1000));
    EXPECT_EQ(Enabled(ID_TRAILING_EFFECTS), c.enabled) << c.track;
  }
}

// The steps build on each other, each run starting from the chain the previous one left: cancel,
// add, replace, remove.
TEST_F(ToolCommandsTest, TrailingEffectsAddsReplacesAndRemovesOnlyTheLastRecord) {
  TimelineEvent* clip = Clip(4, 0, 2000);
  clip->filterList = NewTransitionNode(1101);  // an effect of its own
  SelectOnly(clip);
  // style: 0 off, 1 fade; -1 Cancel
  const auto run = [&](int style) {
    ScriptedUser user;
    user.OnDialog(kWideOptionsTemplate, [style](CDialog& dlg) {
      if (style >= 0) dlg.GetComboBox(kWideOptionsStart)->SetCurSel(style);
      // Posted rather than sent, so the dialog handles it after this callback has returned.
      dlg.PostMessage(WM_COMMAND, style >= 0 ? IDOK : IDCANCEL, 0);
    });
    Send(ID_TRAILING_EFFECTS);
  };
  run(-1);
  EXPECT_EQ(Ids(clip->filterList), (std::vector<std::int16_t>{1101}));
  EXPECT_FALSE(doc->IsModified());
  run(1);
  EXPECT_EQ(Ids(clip->filterList), (std::vector<std::int16_t>{1101, 9000}));
  ASSERT_NE(clip->filterList->next->paramList, nullptr);
  // The chosen combo index is stored as it is in value 9 of the record's first parameter block.
  EXPECT_EQ(clip->filterList->next->paramList->shortValues[9], 1);
  EXPECT_TRUE(doc->IsModified());
  run(2);  // replaced in place
  EXPECT_EQ(Ids(clip->filterList), (std::vector<std::int16_t>{1101, 9000}));
  EXPECT_EQ(clip->filterList->next->paramList->shortValues[9], 2);
  // Choosing "off" takes out the 9000 record and leaves the clip's own 1101.
  run(0);
  EXPECT_EQ(Ids(clip->filterList), (std::vector<std::int16_t>{1101}));
  // A clip without effects gets a list of its own.
  TimelineEvent* bare = Clip(5, 0, 2000);
  SelectOnly(bare);
  run(1);
  EXPECT_EQ(Ids(bare->filterList), (std::vector<std::int16_t>{9000}));
}

}  // namespace
