/*
 * Tests the main frame as a user meets it: menus and their prompts, the bars, accelerator keys,
 * help, closing, the About and Upgrade boxes, the toolbar's pictures and the windows of the two
 * document templates. Each MainFrameTest case starts the program with Start, acts through menu
 * choices, key presses or messages, and pumps the waiting messages where an effect arrives through
 * the queue. Results are read from the frame, from App(), from the stored profile or from what
 * user_ recorded. Menu contents are compared as lists of shown items, searched with Find.
 */
#include "app/main_frame.h"

#include <QWidget>

#include "app/about_dlg.h"
#include "app/help_contents.h"
#include "app/shell_resources.h"
#include "platform/framework/doc_template.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/scripted_frames.h"

namespace {

using MainFrameTest = ShellTest;

// Returns a pointer into the vector passed in, so that vector has to stay alive while the result
// is used. An id that is not in the list gives nullptr.
const ShownMenuItem* Find(const std::vector<ShownMenuItem>& items, UINT id) {
  for (const ShownMenuItem& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// Checks the menus with no gallery or timeline open. Three File commands are disabled then, while
// the others listed work without a project.
TEST_F(MainFrameTest, WithoutAProjectItsCommandsAreDisabled) {
  CMainFrame& frame = Start();
  struct Case {
    const char* popup;
    UINT id;
    bool enabled;
  };
  const Case cases[] = {
      {"&File", 57606, true},  {"&File", 57665, true},  {"&File", 32993, true},  {"&File", 32951, true},
      {"&File", 33078, false}, {"&File", 33079, false}, {"&File", 32990, false}, {"&View", 59392, true},
      {"&View", 33088, true},  {"&View", 33085, true},  {"&Help", 32996, true},  {"&Help", 32998, true},
      {"&Help", 32999, true},  {"&Help", 57664, true},
  };
  for (const Case& c : cases) {
    // The popup is opened afresh for each case, and the items are checked before it is closed
    // again.
    const std::vector<ShownMenuItem> items = OpenMenu(frame, c.popup);
    const ShownMenuItem* item = Find(items, c.id);
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ(item->enabled, c.enabled) << c.id;
    CloseMenu(frame);
  }
  const std::vector<ShownMenuItem> view = OpenMenu(frame, "&View");
  // The toolbar, the tool tips and the status bar all start switched on.
  EXPECT_TRUE(Find(view, 59392)->checked);
  EXPECT_TRUE(Find(view, 33088)->checked);
  EXPECT_TRUE(Find(view, 33085)->checked);
}

TEST_F(MainFrameTest, RecentProjectsStandAtTheEndOfTheFileMenu) {
  CMainFrame& frame = Start();
  // Opens the File menu and returns copies of its last n items. The minimum keeps the start inside
  // the list when the menu has fewer than n.
  auto tail = [&](std::size_t n) {
    std::vector<ShownMenuItem> items = OpenMenu(frame, "&File");
    CloseMenu(frame);
    return std::vector<ShownMenuItem>(items.end() - static_cast<long>(std::min(n, items.size())), items.end());
  };
  // An empty list adds nothing: Exit stays last.
  EXPECT_EQ(tail(1)[0].id, ID_APP_EXIT);

  // One filled slot adds a separator and one entry after Exit, which makes the last three items
  // Exit, separator, path.
  frame.Recent() = {"/p/a.pj", "", "", ""};
  std::vector<ShownMenuItem> items = tail(3);
  EXPECT_EQ(items[0].id, ID_APP_EXIT);
  EXPECT_TRUE(items[1].separator);
  EXPECT_EQ(items[2].id, kFirstRecentProjectId);
  EXPECT_EQ(items[2].text, "/p/a.pj");
  // A second opening adds no second separator.
  items = tail(3);
  EXPECT_EQ(items[0].id, ID_APP_EXIT);
  EXPECT_TRUE(items[1].separator);

  // A path holding "&" shows it: the item's text doubles it.
  frame.Recent() = {"/p/a&b.pj", "", "/p/c.pj", ""};
  items = tail(2);
  EXPECT_EQ(items[0].text, "/p/a&&b.pj");
  // The id follows the slot and not the place in the menu: the path in slot 2 gets the first id
  // plus 2, although it is the second entry shown.
  EXPECT_EQ(items[1].id, kFirstRecentProjectId + 2);
  EXPECT_EQ(items[1].text, "/p/c.pj");
}

TEST_F(MainFrameTest, MenuItemsShowTheirPromptsInPaneZero) {
  CMainFrame& frame = Start();
  // An open timeline brings the menu with Tools, which the bar command at the end of the test
  // needs. The pump lets the new window become active first.
  CDocument* doc = App().timelineTemplate->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  PumpWaitingMessages();
  EXPECT_EQ(frame.GetMenu()->GetMenuString(4, MF_BYPOSITION), "Too&ls");  // menu 4
  struct Case {
    const char* popup;
    UINT id;
    const char* prompt;
  };
  const Case cases[] = {
      {"&File", 57602, "Close the active Gallery or Timeline"},
      {"&File", 57665, "Leave Clipwright Orlo"},
      {"&View", 32991, "Redraw current window"},
      {"&View", 33085, ""},
  };
  for (const Case& c : cases) {
    OpenMenu(frame, c.popup);
    HoverMenuItem(frame, c.id);
    // A command without a prompt empties the pane while it is highlighted. "Ready" comes back when
    // the menu closes.
    EXPECT_EQ(frame.StatusBar().GetPaneText(0), c.prompt) << c.id;
    CloseMenu(frame);
    EXPECT_EQ(frame.StatusBar().GetPaneText(0), "Ready");
  }
  // A command on the menu bar itself.
  frame.BeginMenu();
  frame.HighlightMenuItem(32827, 0, frame.GetMenu());
  EXPECT_EQ(frame.StatusBar().GetPaneText(0), "Add Video Transitions between two clips");
  CloseMenu(frame);
  // The test closes the timeline it opened and pumps so that the closing is complete.
  doc->OnCloseDocument();
  PumpWaitingMessages();
}

TEST_F(MainFrameTest, TheBarTogglesHideTheirBarsAndToolTipsFollowTheToolbar) {
  CMainFrame& frame = Start();
  RECT before, after;
  // The client area shows whether the toolbar really gave up its space: once it is hidden, the top
  // edge has to move up.
  frame.GetMDIClient()->GetWindowRect(&before);
  ASSERT_TRUE(ChooseMenuItem(frame, ID_VIEW_TOOLBAR_TOGGLE));
  frame.GetMDIClient()->GetWindowRect(&after);
  RECT bar;
  frame.ToolBar().GetWindowRect(&bar);
  EXPECT_LT(after.top, before.top);
  std::vector<ShownMenuItem> view = OpenMenu(frame, "&View");
  EXPECT_FALSE(Find(view, 59392)->checked);
  // Tool tips depend on the toolbar. While it is hidden, the item is disabled and loses its check
  // mark.
  EXPECT_FALSE(Find(view, 33088)->enabled);
  EXPECT_FALSE(Find(view, 33088)->checked);
  CloseMenu(frame);
  // The command itself does nothing while the toolbar is hidden.
  frame.SendMessage(WM_COMMAND, ID_VIEW_TOOL_TIP, 0);
  // The switch itself stays at 1, so the missing check mark comes from the hidden toolbar and not
  // from a changed setting.
  EXPECT_EQ(frame.ToolTipSwitch(), 1);

  ASSERT_TRUE(ChooseMenuItem(frame, ID_VIEW_TOOLBAR_TOGGLE));
  // With the toolbar back, the same command works and turns the switch to 0. The item is then
  // enabled but unchecked.
  ASSERT_TRUE(ChooseMenuItem(frame, ID_VIEW_TOOL_TIP));
  EXPECT_EQ(frame.ToolTipSwitch(), 0);
  view = OpenMenu(frame, "&View");
  EXPECT_TRUE(Find(view, 33088)->enabled);
  EXPECT_FALSE(Find(view, 33088)->checked);
  CloseMenu(frame);

  ASSERT_TRUE(ChooseMenuItem(frame, ID_VIEW_STATUS_BAR_TOGGLE));
  EXPECT_TRUE(frame.StatusBar().GetWidget()->isHidden());
  view = OpenMenu(frame, "&View");
  EXPECT_FALSE(Find(view, 33085)->checked);
  CloseMenu(frame);
  ASSERT_TRUE(ChooseMenuItem(frame, ID_VIEW_STATUS_BAR_TOGGLE));
  EXPECT_FALSE(frame.StatusBar().GetWidget()->isHidden());
}

TEST_F(MainFrameTest, EveryKeyOfTheAcceleratorTableReachesItsCommand) {
  CMainFrame& frame = Start();
  HACCEL table = LoadAccelerators(kMainAccelerators);
  ASSERT_NE(table, nullptr);
  // The MDI frame takes its window commands (Cascade, Tile) before the frame's own map.
  auto spied = [](UINT id) { return id != ID_WINDOW_CASCADE && id != ID_WINDOW_TILE_HORZ; };
  std::vector<UINT> reached;
  for (const ACCEL& entry : table->entries) {
    // Replaces each command's handler with one that records the id, so no real command runs. The
    // id is captured by value, since entry is gone when the handler is called, while reached is
    // shared by reference.
    frame.MapCommand(entry.cmd, [&reached, id = entry.cmd] { reached.push_back(id); });
  }
  for (const ACCEL& entry : table->entries) {
    if (!spied(entry.cmd)) {
      // These two commands are checked by table lookup alone. The lookup without modifiers has to
      // find the command exactly when the entry's flags are 0.
      EXPECT_EQ(FindAccelerator(table, entry.key, 0) == entry.cmd, entry.fVirt == 0);
      continue;
    }
    reached.clear();
    // Translates the table's modifier flags into those of the key press: an entry with FCONTROL
    // and FALT is pressed with KS_CONTROL and KS_ALT together.
    const UINT modifiers = ((entry.fVirt & FSHIFT) ? KS_SHIFT : 0u) | ((entry.fVirt & FCONTROL) ? KS_CONTROL : 0u) |
                           ((entry.fVirt & FALT) ? KS_ALT : 0u);
    PressKeyWith(frame, entry.key, modifiers);
    PumpWaitingMessages();
    // Comparing the whole list catches a key that reaches no command, a wrong one, or more than
    // one.
    EXPECT_EQ(reached, std::vector<UINT>{entry.cmd}) << AcceleratorKeyText(entry);
  }
}

TEST_F(MainFrameTest, HelpCommandsAskTheHelpWindow) {
  CMainFrame& frame = Start();
  // The three key presses are pumped before the menu choices, so the recorded calls keep the order
  // of the expected list: contents, context, search, help on help, search.
  PressKeyWith(frame, VK_F1, 0);
  PressKeyWith(frame, VK_F1, KS_SHIFT);
  PressKeyWith(frame, VK_F1, KS_CONTROL);
  PumpWaitingMessages();
  ASSERT_TRUE(ChooseMenuItem(frame, ID_HELP_ON_HELP_CMD));
  ASSERT_TRUE(ChooseMenuItem(frame, ID_HELP_SEARCH_CMD));
  struct Call {
    UINT command;
    HelpData data;
  };
  const Call expected[] = {{HELP_CONTENTS, 0}, {HELP_CONTEXT, 10}, {HELP_PARTIALKEY, 0}, {HELP_HELPONHELP, 0},
                           {HELP_PARTIALKEY, 0}};
  // The count is asserted first, because the loop below reads both lists by index.
  ASSERT_EQ(user_.helpCalls().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(user_.helpCalls()[i].command, expected[i].command) << i;
    EXPECT_EQ(user_.helpCalls()[i].data, expected[i].data) << i;
    EXPECT_EQ(user_.helpCalls()[i].file, kProgramHelpFile) << i;
  }
  EXPECT_EQ(user_.helpCalls()[2].keyword, "");
}

// Every command item of the three menus, with the path of popups above it.
void CollectCommands(const std::vector<MenuItemTemplate>& items, std::vector<UINT>& out) {
  // Walks the menu depth first. A popup adds its children but no id of its own, separators are
  // skipped, and a command found in several menus is collected once for each.
  for (const MenuItemTemplate& item : items) {
    if (item.flags & MF_POPUP) {
      CollectCommands(item.items, out);
    } else if (!(item.flags & MF_SEPARATOR)) {
      out.push_back(item.id);
    }
  }
}

TEST(HelpContentsTest, TheContentsPageListsEveryMenuCommandWithItsPromptAndKey) {
  // This test has no fixture and starts no program, so it registers the resources itself. The
  // prompts and the menu templates looked up below depend on it.
  RegisterShellResources();
  const std::string page = ShellHelpContents();
  for (const char* section : {"No window open", "Gallery window", "Timeline window"}) {
    EXPECT_NE(page.find(section), std::string::npos) << section;
  }
  std::vector<UINT> commands;
  for (UINT menu : {kMainMenu, kGalleryResource, kTimelineResource}) CollectCommands(FindMenuTemplate(menu)->items, commands);
  for (UINT id : commands) {
    const std::string prompt = MenuPromptOf(id);
    // Commands without a prompt are passed over. For the others the ampersand is escaped first,
    // because the page is HTML and would not contain the plain prompt.
    if (!prompt.empty()) {
      std::string escaped;
      for (char c : prompt) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
      EXPECT_NE(page.find(escaped), std::string::npos) << id;
    }
  }
  // Checks whole table cells, so the menu path and the key have to stand side by side. The path
  // drops the mnemonic mark: "Too&ls" appears as Tools.
  EXPECT_NE(page.find("<td>Tools &gt; Video Effects &amp; Titler...</td><td>Ctrl+Alt+X</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>Help &gt; Search For Help On...</td><td>Ctrl+F1</td>"), std::string::npos);
  EXPECT_NE(page.find("helponhelp.html"), std::string::npos);
}

TEST_F(MainFrameTest, ClosingAsksTheProjectQuestionFirst) {
  WriteIni("[Project]\nFile1:=/p/old.pj\n");
  CMainFrame& frame = Start();
  // Read after Start, since start-up itself writes to the settings. The refused attempts below
  // have to leave these bytes unchanged.
  const std::string before = ReadFileBytes(Ini());
  frame.Recent() = {"/p/new.pj", "", "/p/third.pj", ""};
  App().projectPath = "/p/new.pj";
  // Mode 0 is answered with 0, which refuses: the window stays and the end of the session is
  // denied.
  ProjectQuestion() = [](int mode) { return mode == 0 ? 0 : 1; };
  frame.SendMessage(WM_CLOSE, 0, 0);
  PumpWaitingMessages();
  ASSERT_EQ(app_->m_pMainWnd, &frame);
  EXPECT_EQ(ReadFileBytes(Ini()), before);
  EXPECT_FALSE(frame.SendMessage(WM_QUERYENDSESSION, 0, 0));
  EXPECT_EQ(ReadFileBytes(Ini()), before);

  // The end of the session writes what closing writes.
  ProjectQuestion() = [](int) { return 1; };
  // Agreeing to the end of the session saves the settings but leaves the window open, so the test
  // can still close it below.
  EXPECT_TRUE(frame.SendMessage(WM_QUERYENDSESSION, 0, 0));
  EXPECT_EQ(Profile("Project", "File Name:"), "/p/new.pj");
  EXPECT_EQ(Profile("Project", "File1:"), "/p/new.pj");
  EXPECT_EQ(Profile("Project", "File3:"), "/p/third.pj");

  // Emptying the settings first proves that WM_CLOSE writes the values itself and that they are
  // not left over from the session message.
  WriteIni("");
  frame.SendMessage(WM_CLOSE, 0, 0);
  PumpWaitingMessages();
  EXPECT_EQ(app_->m_pMainWnd, nullptr);
  EXPECT_EQ(Profile("Project", "File Name:"), "/p/new.pj");
  EXPECT_EQ(Profile("Project", "File1:"), "/p/new.pj");
  EXPECT_EQ(Profile("Project", "File2:"), "<none>");
  EXPECT_EQ(Profile("Project", "File3:"), "/p/third.pj");
}

TEST_F(MainFrameTest, AboutAndUpgradeShowTheirBoxes) {
  CMainFrame& frame = Start();
  // The frame starts maximized, so it is restored before it gets a known place and size. The
  // centring check below measures against that.
  frame.ShowWindow(SW_RESTORE);
  frame.MoveWindow(20, 30, 700, 500);
  PumpWaitingMessages();
  // Both handlers are in place before the menu choices. Each one presses OK, which lets its dialog
  // end and the test go on.
  user_.OnDialog(kAboutDialogTemplate, [](CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "About Clipwright Orlo");
    EXPECT_EQ(d.GetDlgItemText(kAboutProductId), "Clipwright Orlo Standard Edition");
    EXPECT_EQ(d.GetDlgItemText(kAboutVersionId), "2.00");
    EXPECT_EQ(d.GetDlgItemText(kAboutUpgradeTextId), kUpgradeInformation);
    ClickButton(d, IDOK);
  });
  user_.OnDialog(kUpgradeDialogTemplate, [&](CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Update Information");
    EXPECT_EQ(d.GetDlgItemText(kAboutUpgradeTextId), kUpgradeInformation);
    RECT box, main;
    d.GetWindowRect(&box);
    frame.GetWindowRect(&main);
    // The box has to be centred on the main window, with 3 pixels of tolerance for halves that
    // round.
    EXPECT_NEAR((box.left + box.right) / 2, (main.left + main.right) / 2, 3);
    EXPECT_NEAR((box.top + box.bottom) / 2, (main.top + main.bottom) / 2, 3);
    ClickButton(d, IDOK);
  });
  ASSERT_TRUE(ChooseMenuItem(frame, ID_APP_ABOUT));
  ASSERT_TRUE(ChooseMenuItem(frame, ID_UPGRADE_INFO));
  const std::vector<UINT>& opened = user_.dialogsOpened();
  ASSERT_GE(opened.size(), 2u);
  // Just the last two dialogs are compared, because start-up has already opened the gallery's
  // pop-up windows.
  EXPECT_EQ(std::vector<UINT>(opened.end() - 2, opened.end()), (std::vector<UINT>{kAboutDialogTemplate, kUpgradeDialogTemplate}));
}

}  // namespace

namespace {

TEST_F(MainFrameTest, EachToolbarButtonShowsItsImageOfTheStrip) {
  CMainFrame& frame = Start();
  // The idle step brings the buttons' enabled states up to date, and UpdateWindow then paints
  // them. Without both, the backing image could show old states.
  frameworktest::RunIdleStep();
  PumpWaitingMessages();
  frame.ToolBar().UpdateWindow();
  CBitmap strip;
  ASSERT_TRUE(strip.LoadBitmap(2));
  const QImage* images = BitmapImage(strip.GetSafeHandle());
  ASSERT_NE(images, nullptr);
  const QImage* bar = frame.ToolBar().BackingImage();
  int image = 0;
  for (int i = 0; i < frame.ToolBar().GetCount(); ++i) {
    const UINT id = frame.ToolBar().GetItemID(i);
    // Separators take no picture in the strip, so image counts the buttons alone. The third button
    // compares with the strip at x = 2 x kImageWidth, whatever its index on the bar.
    if (id == ID_SEPARATOR) continue;
    RECT r;
    frame.ToolBar().GetItemRect(i, &r);
    // The picture sits centred in its button, so half the difference of the sizes is cut off on
    // each side. Both cuts are converted to one format because QImage treats different formats as
    // unequal.
    const QImage shown = bar->copy(r.left + (CToolBar::kButtonWidth - CToolBar::kImageWidth) / 2,
                                   r.top + (CToolBar::kButtonHeight - CToolBar::kImageHeight) / 2, CToolBar::kImageWidth,
                                   CToolBar::kImageHeight)
                             .convertToFormat(QImage::Format_RGB32);
    const QImage own = images->copy(image * CToolBar::kImageWidth, 0, CToolBar::kImageWidth, CToolBar::kImageHeight)
                           .convertToFormat(QImage::Format_RGB32);
    const bool disabled = (frame.ToolBar().GetButtonStyle(i) & TBBS_DISABLED) != 0;
    // Without a window only the New and Open buttons and Help have their commands.
    const bool available = id == ID_HELP_CONTENTS_CMD || (id >= 33067 && id <= 33071);
    EXPECT_EQ(disabled, !available) << id;
    // An enabled button matches the strip pixel for pixel, and a disabled one has to look
    // different.
    EXPECT_EQ(shown == own, !disabled) << id;
    ++image;
  }
  EXPECT_EQ(image, 24);
}

}  // namespace

#include "app/test_frame.h"
#include "gallery/gallery_frame.h"
#include "timeline/draw/tle_view.h"

namespace {

// Opens one document from each template and checks the class of its frame and first view. A failed
// dynamic_cast gives nullptr, so a wrong class fails the test. The active window decides the menu:
// Organize at position 3 for the gallery, Tools at position 4 for the timeline.
TEST_F(MainFrameTest, EachTemplateOpensItsOwnWindowAndMenu) {
  CMainFrame& frame = Start();
  CDocument* gallery = App().galleryTemplate->OpenDocumentFile(nullptr);
  ASSERT_NE(gallery, nullptr);
  PumpWaitingMessages();
  EXPECT_NE(dynamic_cast<CGalFrame*>(FrameOfDocument(gallery)), nullptr);
  ASSERT_FALSE(gallery->GetViews().empty());
  EXPECT_NE(dynamic_cast<CGalleryView*>(gallery->GetViews()[0]), nullptr);
  EXPECT_EQ(frame.GetMenu()->GetMenuString(3, MF_BYPOSITION), "&Organize");

  CDocument* timeline = App().timelineTemplate->OpenDocumentFile(nullptr);
  ASSERT_NE(timeline, nullptr);
  PumpWaitingMessages();
  EXPECT_NE(dynamic_cast<CTestFrame*>(FrameOfDocument(timeline)), nullptr);
  ASSERT_FALSE(timeline->GetViews().empty());
  EXPECT_NE(dynamic_cast<CTLEView*>(timeline->GetViews()[0]), nullptr);
  EXPECT_EQ(frame.GetMenu()->GetMenuString(4, MF_BYPOSITION), "Too&ls");
  EXPECT_EQ(App().timelineOpen, 1);
  timeline->OnCloseDocument();
  PumpWaitingMessages();
  // The count goes back to 0 when the timeline closes, although the gallery is still open.
  EXPECT_EQ(App().timelineOpen, 0);
}

}  // namespace
