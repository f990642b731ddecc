#include "platform/framework/core/cmd_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A target that routes to the targets after it when its own map has nothing, as a frame routes
// to its view, document and the application.
class Chain : public CCmdTarget {
 public:
  std::vector<CCmdTarget*> next;
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override {
    if (CCmdTarget::OnCmdMsg(id, code, extra, info)) return TRUE;
    for (CCmdTarget* t : next) {
      if (t->OnCmdMsg(id, code, extra, info)) return TRUE;
    }
    return FALSE;
  }
};

TEST(CmdTargetTest, CommandMapsRunTheRightHandler) {
  CCmdTarget t;
  std::vector<std::string> log;
  t.MapCommand(100, [&] { log.push_back("100"); });
  t.MapCommandRange(200, 209, [&](UINT id) { log.push_back("range " + std::to_string(id)); });
  t.MapCommand(205, [&] { log.push_back("single 205"); });
  t.MapCommand(100, [&] { log.push_back("100 again"); });

  EXPECT_TRUE(t.OnCmdMsg(100, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(t.OnCmdMsg(200, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(t.OnCmdMsg(209, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(t.OnCmdMsg(205, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(t.OnCmdMsg(210, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(t.OnCmdMsg(100, CN_UPDATE_COMMAND_UI, nullptr, nullptr)) << "no update handler";
  EXPECT_EQ(log, (std::vector<std::string>{"100 again", "range 200", "range 209", "single 205"}));

  // Asking whether a handler exists runs nothing and names the target.
  log.clear();
  AFX_CMDHANDLERINFO info;
  EXPECT_TRUE(t.OnCmdMsg(203, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.pTarget, &t);
  EXPECT_TRUE(log.empty());
}

// A command at each level of a route, with and without an update handler: which handler runs and
// what the update step says.
TEST(CmdTargetTest, RouteAndUpdateRules) {
  enum Level { kNone = -1, kView = 0, kDoc, kChild, kMain, kApp };
  struct Case {
    const char* name;
    Level handler;         // where the command handler sits
    Level update;          // where an update handler sits
    bool updateEnables;    // what that update handler says
    Level passingUpdate;   // an earlier update handler that calls ContinueRouting
    bool wantEnabled;
    const char* wantRan;   // the level whose handler ran (or "")
  };
  const Case cases[] = {
      {"view handles, no update", kView, kNone, false, kNone, true, "view"},
      {"document handles, no update", kDoc, kNone, false, kNone, true, "doc"},
      {"application handles, no update", kApp, kNone, false, kNone, true, "app"},
      {"unhandled is disabled", kNone, kNone, false, kNone, false, ""},
      {"update handler disables", kMain, kChild, false, kNone, false, "main"},
      {"update handler enables an unhandled one", kNone, kDoc, true, kNone, true, ""},
      {"first update handler decides", kApp, kView, false, kNone, false, "app"},
      {"a passing update handler lets the next decide", kApp, kMain, true, kView, true, "app"},
  };
  const char* names[] = {"view", "doc", "child", "main", "app"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain levels[5];
    for (int i = 0; i < 4; ++i) levels[i].next = {&levels[i + 1]};
    std::string ran;
    std::vector<std::string> updates;
    const UINT id = 300;
    if (c.handler != kNone) {
      levels[c.handler].MapCommand(id, [&ran, &names, c] { ran = names[c.handler]; });
      // A later level's handler for the same id never runs.
      if (c.handler != kApp) levels[kApp].MapCommand(id, [&ran] { ran = "later"; });
    }
    if (c.update != kNone) {
      levels[c.update].MapUpdateCommandUI(id, [&updates, c](CCmdUI* ui) {
        updates.push_back("decides");
        ui->Enable(c.updateEnables);
      });
    }
    if (c.passingUpdate != kNone) {
      levels[c.passingUpdate].MapUpdateCommandUI(id, [&updates](CCmdUI* ui) {
        updates.push_back("passes");
        ui->SetCheck(1);
        ui->ContinueRouting();
      });
    }
    CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(&levels[kView], TRUE);
    EXPECT_EQ(ui.m_bEnabled != FALSE, c.wantEnabled);
    EXPECT_EQ(IsCommandEnabled(&levels[kView], id), c.wantEnabled);
    if (c.passingUpdate != kNone) {
      EXPECT_EQ(ui.m_nCheck, 1);
      EXPECT_EQ(updates, (std::vector<std::string>{"passes", "decides", "passes", "decides"}));
    }
    levels[kView].OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(ran, c.wantRan);
  }
}

TEST(CmdTargetTest, UpdateWithoutDisablingKeepsTheItemsState) {
  // Bars that do not disable unhandled items (disableIfNoHandler FALSE) leave them as they are.
  CCmdTarget t;
  CCmdUI ui;
  ui.m_nID = 5;
  ui.m_bEnabled = TRUE;
  EXPECT_FALSE(ui.DoUpdate(&t, FALSE));
  EXPECT_TRUE(ui.m_bEnabled);
  EXPECT_FALSE(ui.DoUpdate(nullptr, TRUE));
  EXPECT_FALSE(ui.m_bEnabled);

  // SetRadio marks and checks; an update handler that only checks leaves enabling to the rule.
  t.MapCommand(6, [] {});
  t.MapUpdateCommandUI(6, [](CCmdUI* u) { u->SetRadio(TRUE); });
  CCmdUI radio;
  radio.m_nID = 6;
  radio.m_bEnabled = FALSE;
  EXPECT_TRUE(radio.DoUpdate(&t, TRUE));
  EXPECT_TRUE(radio.m_bRadio);
  EXPECT_EQ(radio.m_nCheck, 1);
  EXPECT_TRUE(radio.m_bEnabled) << "a handled command whose update handler does not enable is enabled";
}

TEST(CmdTargetTest, WordArrayTravelsAsAnObject) {
  CWordArray words;
  words.Add(3);
  words.Add(9);
  words.InsertAt(1, 7, 2);
  words.SetAtGrow(6, 1);
  EXPECT_EQ(words.GetSize(), 7);
  EXPECT_EQ(words[1], 7);
  EXPECT_EQ(words[3], 9);
  EXPECT_EQ(words[5], 0);
  words.RemoveAt(0, 2);
  EXPECT_EQ(words.GetAt(0), 7);
  EXPECT_THROW(words.RemoveAt(4, 2), std::out_of_range);
  EXPECT_THROW(words.GetAt(-1), std::out_of_range);

  CObject* hint = &words;
  EXPECT_NE(dynamic_cast<CWordArray*>(hint), nullptr);
  CCmdTarget other;
  hint = &other;
  EXPECT_EQ(dynamic_cast<CWordArray*>(hint), nullptr);
}

}  // namespace
