// Frames of an MDI program: command routing and the update rules, menus from tables, prompts,
// accelerators, documents through their templates, and the placement of child frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <cmath>

#include "tests/platform/framework/frame_fixtures.h"
#include "tests/platform/framework/framework_fixtures.h"
#include "tests/support/scripted_frames.h"
#include "platform/framework/splitter.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace frametest {
namespace {

// These tests drive an MDI main frame the way a user does, through menu choices, key presses,
// window messages and scripted dialog answers, and then compare what the menus show, which
// handlers ran, which documents live and where the child frames lie. The main window, the
// application and the two document templates are shared through the fixture, while each test maps
// its own handlers on them. Pressed keys and posted messages take effect only when the queue is
// pumped, so a test pumps before it checks. ItemOf picks a shown item by its id, and reports a
// failure with an empty item when there is none.
ShownMenuItem ItemOf(const std::vector<ShownMenuItem>& items, UINT id) {
  for (const ShownMenuItem& i : items) {
    if (i.id == id) return i;
  }
  ADD_FAILURE() << "no item " << id;
  return {};
}

// A command handled at each level of the route, with and without an update handler, and not
// at all: what the menu item shows, which handler a menu choice and the accelerator run.
TEST_F(FrameTest, RoutingOfMenuAndAcceleratorCommands) {
  // The order must match the targets array below, since a level is used as its index. The value is
  // also what a handler records: kDoc is 2, so targets[2] is the document and its handler adds
  // "2".
  enum Level { kNone, kView, kDoc, kChild, kMain, kApp };
  struct Case {
    const char* name;
    Level handler;
    Level update;  // an update handler that disables the command
    // True only when some level handles the command and no update handler disables it. The two
    // levels are independent: an update handler on the view disables a command that the
    // application handles.
    bool wantEnabled;
  };
  const Case cases[] = {
      {"view", kView, kNone, true},     {"document", kDoc, kNone, true}, {"child frame", kChild, kNone, true},
      {"main frame", kMain, kNone, true}, {"application", kApp, kNone, true}, {"nobody", kNone, kNone, false},
      {"view, disabled by the document", kView, kDoc, false}, {"application, disabled by the view", kApp, kView, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    PumpWaitingMessages();
    // Rebuilt for each case, as the view, the document and the child frame are new each time. Slot
    // 0 is null and stands for kNone, so it must not be dereferenced.
    CCmdTarget* targets[] = {nullptr, ViewOf(doc), doc, FrameOf(doc), main, app};
    std::vector<std::string> ran;
    // The handler holds ran by reference, and ran dies with this iteration, so a mapping on a
    // longer-lived target has to be removed before the next case.
    if (c.handler != kNone) targets[c.handler]->MapCommand(kEditCmd, [&ran, c] { ran.push_back(std::to_string(c.handler)); });
    // A handler further along the route never runs.
    if (c.handler != kNone && c.handler != kApp) app->MapCommand(kEditCmd, [&ran] { ran.push_back("later"); });
    if (c.update != kNone) targets[c.update]->MapUpdateCommandUI(kEditCmd, [](CCmdUI* ui) { ui->Enable(FALSE); });

    // Opening the menu is what brings the items up to date, so the state is copied here and the
    // menu closed again before the command is chosen.
    const std::vector<ShownMenuItem> edit = OpenMenu(*main, "&Edit");
    CloseMenu(*main);
    EXPECT_EQ(ItemOf(edit, kEditCmd).enabled, c.wantEnabled);
    EXPECT_EQ(ChooseMenuItem(*main, kEditCmd), c.wantEnabled);
    // Second way to the same command: Ctrl+E must follow the same route and obey the same update
    // handler as the menu choice.
    PressKeyWith(*ViewOf(doc), 'E', KS_CONTROL);
    PumpWaitingMessages();
    // One entry from the menu choice and one from the accelerator: the "view" case wants {"1",
    // "1"}, a disabled or unhandled command wants nothing.
    const std::vector<std::string> want =
        c.wantEnabled ? std::vector<std::string>{std::to_string(c.handler), std::to_string(c.handler)} : std::vector<std::string>{};
    EXPECT_EQ(ran, want);

    // The application and the main frame serve every case, so their mappings are taken off here.
    // Otherwise "nobody", which follows "application", would find a handler and show the item
    // enabled.
    app->MapCommand(kEditCmd, nullptr);
    app->MapUpdateCommandUI(kEditCmd, nullptr);
    main->MapCommand(kEditCmd, nullptr);
    main->MapUpdateCommandUI(kEditCmd, nullptr);
    doc->OnCloseDocument();
    PumpWaitingMessages();
  }
}

// An item that sits directly on the menu bar has no popup whose opening could update it. Its state
// therefore changes only in an idle step, and a newly mapped handler counts from the next one.
TEST_F(FrameTest, IdleStepUpdatesTheMenuBarsOwnCommands) {
  frameworktest::RunIdleStep();
  ASSERT_FALSE(ChooseMenuItem(*main, kTopCmd)) << "no handler: disabled";
  int runs = 0;
  app->MapCommand(kTopCmd, [&runs] { ++runs; });
  EXPECT_FALSE(ChooseMenuItem(*main, kTopCmd)) << "shown as the last idle step left it";
  frameworktest::RunIdleStep();
  EXPECT_TRUE(ChooseMenuItem(*main, kTopCmd));
  EXPECT_EQ(runs, 1);
  // Disabled between the idle step and the click: the command does not run.
  app->MapUpdateCommandUI(kTopCmd, [](CCmdUI* ui) { ui->Enable(FALSE); });
  // Posting the command goes around the state shown in the menu bar, which the last idle step left
  // enabled. The update handler has to be asked again when the command is dispatched.
  main->PostMessage(WM_COMMAND, MakeCommandParam(static_cast<int>(kTopCmd), 0), 0);
  PumpWaitingMessages();
  EXPECT_EQ(runs, 1);
  // A true result asks for a further idle call and a false one ends the idle work until new
  // messages come, so the work here takes two steps, counts 0 and 1.
  EXPECT_EQ(app->OnIdle(0), TRUE);
  EXPECT_EQ(app->OnIdle(1), FALSE);
}

TEST_F(FrameTest, MenuStepsChecksAndItemsAddedAtOpening) {
  CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  doc->MapCommand(kEditCmd, [] {});
  doc->MapUpdateCommandUI(kEditCmd, [](CCmdUI* ui) { ui->SetCheck(1); });
  doc->MapCommand(kQuietCmd, [] {});
  doc->MapUpdateCommandUI(kQuietCmd, [](CCmdUI* ui) { ui->SetRadio(TRUE); });
  // Makes the main frame append an item with this id while it handles WM_INITMENU, before the
  // popup's items are read.
  main->appendInInitMenu = 950;

  // Two popups are opened in a row without closing the menu between them, which is why one
  // WM_INITMENU but two popup notifications are expected.
  const std::vector<ShownMenuItem> file = OpenMenu(*main, "&File");
  const std::vector<ShownMenuItem> edit = OpenMenu(*main, "&Edit");
  CloseMenu(*main);
  EXPECT_EQ(main->initMenus, 1) << "one WM_INITMENU for the menu";
  // The popups are told by their position in the menu bar: File is 0 and Edit is 1.
  EXPECT_EQ(main->initPopups, (std::vector<UINT>{0, 1}));
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[2].text, "/recent/one.pj") << "added in OnInitMenu, shown at that opening";
  EXPECT_FALSE(file[2].enabled) << "no handler";
  // After the text and the id come the enabled and checked states. The document's handler gives
  // the first and SetCheck(1) the second.
  EXPECT_EQ(ItemOf(edit, kEditCmd), (ShownMenuItem{"&Act\tCtrl+E", kEditCmd, true, true, false, false}));
  EXPECT_TRUE(ItemOf(edit, kQuietCmd).checked);
  // SetRadio must set both bits, the check and its round form. Masking with both and comparing
  // with both fails if either is absent.
  EXPECT_EQ(main->GetMenu()->GetMenuState(kQuietCmd, MF_BYCOMMAND) & (MF_CHECKED | MF_RADIOCHECK), MF_CHECKED | MF_RADIOCHECK);
  // The text is kept as the table has it, with the single ampersand of the mnemonic and the
  // doubled one that stands for a literal ampersand.
  EXPECT_EQ(ItemOf(edit, 601).text, "Cu&t && Run");
  doc->OnCloseDocument();
}

// The menu bar belongs to the active child while there is one, and goes back to the main frame's
// own when the last child closes. The Window popup also gets a list of the children, rebuilt at
// each opening.
TEST_F(FrameTest, MenuFollowsTheActiveChildAndTheWindowList) {
  EXPECT_TRUE(OpenMenu(*main, "&Edit").empty()) << "the main frame's own menu has no Edit";
  CloseMenu(*main);
  CDocument* a = Gallery()->OpenDocumentFile(nullptr);
  CDocument* b = Timeline()->OpenDocumentFile(nullptr);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(a->GetTitle(), "Gallery1");
  EXPECT_EQ(b->GetTitle(), "Timeline1");
  EXPECT_EQ(main->MDIGetActive(), FrameOf(b));
  const std::vector<ShownMenuItem> window = OpenMenu(*main, "&Window");
  CloseMenu(*main);
  // Three commands of the table, a separator, and one line for each of the two children.
  ASSERT_EQ(window.size(), 6u);
  EXPECT_TRUE(window[3].separator);
  EXPECT_EQ(window[4], (ShownMenuItem{"&1 Gallery1", AFX_IDM_FIRST_MDICHILD, true, false, false, false}));
  // Ids in the list run upwards from AFX_IDM_FIRST_MDICHILD, so the second child has that id plus
  // 1. It was opened last and is active, hence the check mark.
  EXPECT_EQ(window[5], (ShownMenuItem{"&2 Timeline1", AFX_IDM_FIRST_MDICHILD + 1, true, true, false, false}));
  EXPECT_TRUE(window[0].enabled) << "Cascade while a child exists";
  // A second opening lists the children once.
  EXPECT_EQ(OpenMenu(*main, "&Window").size(), 6u);
  CloseMenu(*main);

  // Choosing a line of the list activates its child: the first id brings back the Gallery frame,
  // though the Timeline frame was active.
  EXPECT_TRUE(ChooseMenuItem(*main, AFX_IDM_FIRST_MDICHILD));
  EXPECT_EQ(main->MDIGetActive(), FrameOf(a));
  a->OnCloseDocument();
  b->OnCloseDocument();
  PumpWaitingMessages();
  EXPECT_EQ(main->MDIGetActive(), nullptr);
  EXPECT_TRUE(OpenMenu(*main, "&Edit").empty()) << "back to the frame's own menu";
  CloseMenu(*main);
}

TEST_F(FrameTest, MenuPromptsInTheMessageBar) {
  CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  OpenMenu(*main, "&Edit");
  HoverMenuItem(*main, kEditCmd);
  EXPECT_EQ(main->status.GetPaneText(0), "Act on the clip");
  // The earlier prompt must be cleared and not left standing when the next item has no string of
  // its own.
  HoverMenuItem(*main, kQuietCmd);
  EXPECT_EQ(main->status.GetPaneText(0), "") << "no string: empty";
  CloseMenu(*main);
  EXPECT_EQ(main->status.GetPaneText(0), "Ready");
  doc->OnCloseDocument();
}

TEST_F(FrameTest, AcceleratorsReachTheirCommands) {
  CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  TestView* view = ViewOf(doc);
  std::vector<UINT> ran;
  // All five commands are handled by the application, the end of the route, so any accelerator
  // that matches leaves its id in ran.
  for (UINT id : {601u, 602u, 603u, 604u, 605u}) app->MapCommand(id, [&ran, id] { ran.push_back(id); });
  struct Case {
    UINT key;
    UINT modifiers;
    UINT want;  // 0: no command; the view hears the key
  };
  // Modifiers must match exactly. Ctrl+X gives 601 but Ctrl+Shift+X gives nothing, and Shift+A
  // gives 605 while a plain A goes on to the view.
  const Case cases[] = {
      {'X', KS_CONTROL, 601}, {'D', KS_ALT | KS_SHIFT, 602}, {'Z', 0, 603}, {VK_F2, 0, 604}, {'A', KS_SHIFT, 605},
      {'X', KS_CONTROL | KS_SHIFT, 0}, {'D', KS_ALT, 0}, {VK_DELETE, 0, 0}, {'A', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.modifiers);
    ran.clear();
    view->keys.clear();
    PressKeyWith(*view, c.key, c.modifiers);
    PumpWaitingMessages();
    if (c.want != 0) {
      EXPECT_EQ(ran, (std::vector<UINT>{c.want}));
      EXPECT_TRUE(view->keys.empty()) << "a translated key goes no further";
    } else {
      EXPECT_TRUE(ran.empty());
      // In Win32 a key pressed with Alt comes as WM_SYSKEYDOWN and not as WM_KEYDOWN, so the
      // view's record of keys is compared only without Alt.
      if (!(c.modifiers & KS_ALT)) {
        EXPECT_EQ(view->keys, (std::vector<UINT>{c.key}));
      }
    }
  }
  // GetKeyState tells the state of the message being handled.
  view->shiftHeld.clear();
  // Both presses are queued before either is handled. If the handler read the state after the last
  // press, it would see Shift up both times instead of {true, false}.
  PressKeyWith(*view, VK_DELETE, KS_SHIFT);
  PressKeyWith(*view, VK_DELETE, 0);
  PumpWaitingMessages();
  EXPECT_EQ(view->shiftHeld, (std::vector<bool>{true, false}));
  doc->OnCloseDocument();
}

TEST_F(FrameTest, TheActiveChildsAcceleratorsComeFirst) {
  // Ctrl+X is in both tables, as 611 here and as 601 in the main frame's, so the id that runs
  // tells which table was asked first. Ctrl+G is only in this one.
  RegisterAcceleratorTable({kGallery + 900, {{FCONTROL, 'X', 611}, {FCONTROL, 'G', 610}}});
  CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  FrameOf(doc)->m_hAccelTable = LoadAccelerators(kGallery + 900);
  std::vector<UINT> ran;
  for (UINT id : {601u, 610u, 611u}) app->MapCommand(id, [&ran, id] { ran.push_back(id); });
  PressKeyWith(*ViewOf(doc), 'X', KS_CONTROL);  // in the child: the child's Ctrl+X
  PressKeyWith(*main, 'G', KS_CONTROL);          // in the main frame: still the active child's first
  PressKeyWith(*main, 'X', KS_CONTROL);
  PumpWaitingMessages();
  // The third press went to the main frame itself and still gives 611: the active child's table
  // has precedence wherever the focus is.
  EXPECT_EQ(ran, (std::vector<UINT>{611, 610, 611}));
  doc->OnCloseDocument();
  // The child has to be gone before the next press, or its table would still be asked first.
  PumpWaitingMessages();
  ran.clear();
  PressKeyWith(*main, 'X', KS_CONTROL);
  PumpWaitingMessages();
  EXPECT_EQ(ran, (std::vector<UINT>{601})) << "no child: the frame's own table";
}

TEST_F(FrameTest, KeysFromQtCarryTheirModifiers) {
  CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  std::vector<UINT> ran;
  for (UINT id : {601u, 602u}) app->MapCommand(id, [&ran, id] { ran.push_back(id); });
  QWidget* target = ViewOf(doc)->ClientWidget();
  // The modifiers exist only in the Qt event, as no real key is held down. They have to travel
  // with the message for the accelerator and GetKeyState to see them.
  QKeyEvent altShiftD(QEvent::KeyPress, Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier, "D");
  QApplication::sendEvent(target, &altShiftD);
  // With Ctrl held the text of the event is the control character 0x18, as X is the 24th letter,
  // while the accelerator is written as 'X'.
  QKeyEvent ctrlX(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QString(QChar(0x18)));
  QApplication::sendEvent(target, &ctrlX);
  QKeyEvent shiftDel(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
  QApplication::sendEvent(target, &shiftDel);
  PumpWaitingMessages();
  EXPECT_EQ(ran, (std::vector<UINT>{602, 601}));
  // Shift+Delete is no accelerator and reaches the view. The two translated keys must not appear
  // beside it.
  EXPECT_EQ(ViewOf(doc)->keys, (std::vector<UINT>{VK_DELETE}));
  EXPECT_EQ(ViewOf(doc)->shiftHeld, (std::vector<bool>{true}));
  doc->OnCloseDocument();
}

TEST_F(FrameTest, APromptReachesAMessageBarOfAnyId) {
  // Made with new and not deleted here, because in MFC a frame window deletes itself after its
  // window is destroyed.
  auto* frame = new CFrameWnd;
  RECT r{0, 0, 300, 200};
  ASSERT_TRUE(frame->Create("plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r));
  CStatusBar bar;
  // 101 is an id of the test's own, not the standard one of a status bar, so the frame has to find
  // the bar by what it is.
  ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 101));
  const UINT one[] = {ID_SEPARATOR};
  bar.SetIndicators(one, 1);
  EXPECT_EQ(frame->GetMessageBar(), &bar);
  frame->SetMessageText(kEditCmd);
  EXPECT_EQ(bar.GetPaneText(0), "Act on the clip");
  frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
  EXPECT_EQ(bar.GetPaneText(0), "Ready");
  // The bar is a local variable, so the frame that is its parent is destroyed while the bar still
  // exists.
  frame->DestroyWindow();
}

TEST_F(FrameTest, KeysTypedInDialogsFireNoAccelerator) {
  std::vector<UINT> ran;
  app->MapCommand(601, [&ran] { ran.push_back(601); });
  ScriptedUser user;
  RegisterDialogTemplate(SmallTemplate(77));
  // The main frame is the parent of both dialogs, the nearest case in which its accelerator table
  // could wrongly be asked. Ctrl+X typed into the edit control, 1001, would run 601.
  CDialog modeless(SmallTemplate(78), main);
  ASSERT_TRUE(modeless.Create(0, main));
  PressKeyWith(*modeless.GetDlgItem(1001), 'X', KS_CONTROL);
  PumpWaitingMessages();
  // Set up beforehand, since DoModal does not return until the dialog ends. The key is pumped
  // inside the script so that it is handled while the dialog is still open.
  user.OnDialog(77, [](CDialog& d) {
    PressKeyWith(*d.GetDlgItem(1001), 'X', KS_CONTROL);
    PumpWaitingMessages();
    d.EndDialog(IDCANCEL);
  });
  CDialog modal(77, main);
  modal.DoModal();
  EXPECT_TRUE(ran.empty());
  modeless.DestroyWindow();
}

TEST_F(FrameTest, NewWithTwoTemplatesAsksForTheKind) {
  ScriptedUser user;
  user.OnDialog(AFX_IDD_NEWTYPEDLG, [](CDialog& d) {
    EXPECT_EQ(d.GetTemplate().caption, "New");
    CListBox* list = d.GetListBox(AFX_IDC_LISTBOX);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetText(1), "Timeline");
    // The kinds are listed in the order of the templates, so index 1 is Timeline. The Gallery
    // template must then stay without documents.
    list->Choose(1);
    ClickButton(d, IDOK);
  });
  EXPECT_TRUE(ChooseMenuItem(*main, ID_FILE_NEW));
  ASSERT_EQ(Timeline()->GetDocuments().size(), 1u);
  EXPECT_TRUE(Gallery()->GetDocuments().empty());
  EXPECT_EQ(Timeline()->GetDocuments()[0]->GetTitle(), "Timeline1");
  EXPECT_EQ(main->MDIGetActive()->GetWindowText(), "Timeline1");

  user.OnDialog(AFX_IDD_NEWTYPEDLG, [](CDialog& d) { ClickButton(d, IDCANCEL); });
  main->SendMessage(WM_COMMAND, MakeCommandParam(static_cast<int>(ID_FILE_NEW), 0), 0);
  EXPECT_EQ(ChildCount(), 1) << "Cancel makes nothing";
}

TEST_F(FrameTest, OpenPicksTheTemplateAndReusesAnOpenDocument) {
  TempDir dir;
  const std::string path = dir.write("x.GY", "gallery");
  ScriptedUser user;
  // The answer is scripted before the command runs, because the file dialog is asked for and
  // answered within the menu choice.
  user.ChooseFile(path);
  EXPECT_TRUE(ChooseMenuItem(*main, ID_FILE_OPEN));
  ASSERT_EQ(user.fileDialogs().size(), 1u);
  EXPECT_EQ(user.fileDialogs()[0].title, "Open");
  ASSERT_EQ(user.fileDialogs()[0].filters.size(), 3u) << "one per template and All Files";
  ASSERT_EQ(Gallery()->GetDocuments().size(), 1u) << "\".GY\" is the gallery's, whatever the case";
  CDocument* doc = Gallery()->GetDocuments()[0];
  EXPECT_EQ(doc->GetTitle(), "x.GY");

  // A second document takes the activation away, so that the check after reopening can tell a
  // frame activated again from one that never lost it.
  Timeline()->OpenDocumentFile(nullptr);
  ASSERT_NE(main->MDIGetActive(), FrameOf(doc));
  // The same pointer comes back for a path that is already open, and the child count stays at 2:
  // no second document and no second frame.
  EXPECT_EQ(app->OpenDocumentFile(path.c_str()), doc);
  EXPECT_EQ(main->MDIGetActive(), FrameOf(doc)) << "the open document's frame is activated";
  EXPECT_EQ(ChildCount(), 2);
}

// A failing document must take its half-made parts with it: the call returns null, and neither a
// frame, an entry in the template's list nor the document object is left over.
TEST_F(FrameTest, FailedNewOrOpenLeavesNothing) {
  TestDoc::failOpen = true;
  EXPECT_EQ(Gallery()->OpenDocumentFile("/nowhere/a.gy"), nullptr);
  TestDoc::failOpen = false;
  TestDoc::failNew = true;
  EXPECT_EQ(Timeline()->OpenDocumentFile(nullptr), nullptr);
  PumpWaitingMessages();
  EXPECT_EQ(ChildCount(), 0);
  EXPECT_TRUE(Gallery()->GetDocuments().empty());
  EXPECT_TRUE(Timeline()->GetDocuments().empty());
  EXPECT_EQ(TestDoc::live, 0);
}

TEST_F(FrameTest, ClosingAFrameOfAModifiedDocumentAsks) {
  CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  doc->SetModifiedFlag();
  ScriptedUser user;
  // The box names the document by its title and is answered with Cancel, which must stop the
  // close. No, further down, lets it close without saving, and the document goes with its last
  // frame.
  user.ExpectBox("Save changes in the \"Gallery1\"?", IDCANCEL);
  FrameOf(doc)->SendMessage(WM_CLOSE);
  EXPECT_EQ(ChildCount(), 1) << "Cancel keeps it";
  user.ExpectBox("Save changes in the \"Gallery1\"?", IDNO);
  FrameOf(doc)->SendMessage(WM_CLOSE);
  PumpWaitingMessages();
  EXPECT_EQ(ChildCount(), 0);
  EXPECT_EQ(TestDoc::live, 0);
}

// A document's contents are deleted while it still knows its template (what it holds follows
// from its kind), whichever way it closes; afterwards its template no longer holds it.
TEST_F(FrameTest, AClosingDocumentDeletesItsContentsKnowingItsTemplate) {
  for (const bool byFrame : {false, true}) {
    SCOPED_TRACE(byFrame ? "its frame closed" : "the document closed");
    CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    // Emptied after the opening, so that only what the closing deletes is recorded. It is static
    // and would also carry over from the first round.
    TestDoc::deletedWith.clear();
    if (byFrame) {
      FrameOf(doc)->SendMessage(WM_CLOSE);
      PumpWaitingMessages();
    } else {
      doc->OnCloseDocument();
    }
    // Exactly one entry: the contents are deleted once, and the template was still set at that
    // time.
    EXPECT_EQ(TestDoc::deletedWith, std::vector<CDocTemplate*>{Gallery()});
    EXPECT_TRUE(Gallery()->GetDocuments().empty());
    EXPECT_EQ(TestDoc::live, 0);
  }
}

// The questions go template by template, not in the order of opening: Gallery1, Timeline1 and
// Gallery2 were opened in that order, but both Gallery documents are asked about first.
TEST_F(FrameTest, ClosingTheMainFrameAsksForEachModifiedDocumentInOrder) {
  CDocument* a = Gallery()->OpenDocumentFile(nullptr);
  CDocument* b = Timeline()->OpenDocumentFile(nullptr);
  CDocument* c = Gallery()->OpenDocumentFile(nullptr);
  a->SetModifiedFlag();
  b->SetModifiedFlag();
  c->SetModifiedFlag();
  main->MDIActivate(FrameOf(a));
  // Exit is on the File menu of the main frame's own menu: close it through the command.
  {
    ScriptedUser user;
    user.ExpectBox("Save changes in the \"Gallery1\"?", IDNO);
    user.ExpectBox("Save changes in the \"Gallery2\"?", IDNO);
    // Cancel at the last question must undo the whole exit, so even the two documents already
    // answered with No stay open.
    user.ExpectBox("Save changes in the \"Timeline1\"?", IDCANCEL);
    main->SendMessage(WM_COMMAND, MakeCommandParam(static_cast<int>(ID_APP_EXIT), 0), 0);
  }
  EXPECT_EQ(ChildCount(), 3) << "Cancel keeps the program";
  EXPECT_EQ(app->m_pMainWnd, main);
  // With nothing modified, the close below goes through without a question.
  a->SetModifiedFlag(FALSE);
  b->SetModifiedFlag(FALSE);
  c->SetModifiedFlag(FALSE);
  main->SendMessage(WM_CLOSE);
  EXPECT_EQ(app->m_pMainWnd, nullptr);
  EXPECT_EQ(TestDoc::live, 0);
  MSG m;
  // The range from WM_QUIT to WM_QUIT looks at that message alone, and PM_REMOVE takes it out so
  // that it does not end the pumping of a later test.
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the run loop ends";
}

TEST_F(FrameTest, APressActivatesTheViewsFrameAndAMaximizedChildKeepsTheMainTitle) {
  CDocument* a = Gallery()->OpenDocumentFile(nullptr);
  CDocument* b = Gallery()->OpenDocumentFile(nullptr);
  ASSERT_EQ(main->MDIGetActive(), FrameOf(b));
  QWidget* target = ViewOf(a)->ClientWidget();
  const QPointF local(5, 5);
  // Carries the global position beside the local one, because the framework finds the window by
  // where the press is on the screen.
  QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  PumpWaitingMessages();
  EXPECT_EQ(main->MDIGetActive(), FrameOf(a));
  EXPECT_EQ(FrameOf(a)->GetActiveView(), ViewOf(a));
  EXPECT_EQ(main->GetActiveDocument(), a);

  // Taken before maximizing, since QMainWindow by itself adds the title of a maximized subwindow
  // to its own.
  const std::string title = main->GetWidget()->windowTitle().toStdString();
  FrameOf(a)->MDIMaximize();
  PumpWaitingMessages();
  BOOL maximized = FALSE;
  EXPECT_EQ(main->MDIGetActive(&maximized), FrameOf(a));
  EXPECT_TRUE(maximized);
  EXPECT_EQ(main->GetWidget()->windowTitle().toStdString(), title) << "Qt adds nothing to the main title";
  EXPECT_NE(main->MenuBarWidget()->cornerWidget(Qt::TopRightCorner), nullptr) << "the child's buttons in the menu bar";
  a->OnCloseDocument();
  b->OnCloseDocument();
}

// The question at the end of a session is apart from closing: Cancel refuses, No agrees, and in
// both cases the windows stay as they were.
TEST_F(FrameTest, TheSessionsEndAsksTheMainWindow) {
  CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(framework_detail::QueryEndSession()) << "nothing modified";
  doc->SetModifiedFlag();
  ScriptedUser user;
  user.ExpectBox("Save changes in the \"Gallery1\"?", IDCANCEL);
  EXPECT_FALSE(framework_detail::QueryEndSession());
  user.ExpectBox("Save changes in the \"Gallery1\"?", IDNO);
  EXPECT_TRUE(framework_detail::QueryEndSession());
  EXPECT_EQ(ChildCount(), 1) << "asking closes nothing";
  doc->SetModifiedFlag(FALSE);
}

TEST_F(FrameTest, ViewsHearUpdatesButTheSender) {
  CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  TestView* first = ViewOf(doc);
  // A second frame on the same document. Once there are two, the titles are numbered, ":1" for the
  // first and ":2" for this one.
  CFrameWnd* second = Gallery()->CreateNewFrame(doc, nullptr);
  ASSERT_NE(second, nullptr);
  Gallery()->InitialUpdateFrame(second, doc);
  ASSERT_EQ(doc->GetViews().size(), 2u);
  auto* other = dynamic_cast<TestView*>(doc->GetViews()[1]);
  EXPECT_EQ(FrameOf(doc)->GetWindowText(), "Gallery1:1");
  EXPECT_EQ(second->GetWindowText(), "Gallery1:2");
  // The first update of a new view may already have left hints, so both records start empty here.
  first->hints.clear();
  other->hints.clear();
  CWordArray words;
  words.Add(4);
  // Passing the sender leaves it out: only the other view gets hint 9 and the word array.
  doc->UpdateAllViews(first, 9, &words);
  EXPECT_TRUE(first->hints.empty());
  EXPECT_EQ(other->hints, (std::vector<LPARAM>{9}));
  EXPECT_EQ(other->wordArrayHints, 1);
  // Another frame of the document closes without a question; the document stays.
  doc->SetModifiedFlag();
  // The document is modified, yet no question comes, because its first frame still shows it. Only
  // the last frame to close has to ask.
  second->SendMessage(WM_CLOSE);
  PumpWaitingMessages();
  EXPECT_EQ(doc->GetViews().size(), 1u);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
}

// A child frame whose client is a dynamic splitter of two rows, as the timeline windows have.
class SplitChild : public CMDIChildWnd {
 public:
  CSplitterWnd splitter;

 protected:
  // Puts the splitter in the place of the single client view. It may grow to two rows and one
  // column with panes of at least 10 by 10, and the context tells it which view class and document
  // a pane is made from.
  BOOL OnCreateClient(CREATESTRUCT*, CCreateContext* context) override {
    return splitter.Create(this, 2, 1, SIZE{10, 10}, context);
  }
};

TEST_F(FrameTest, ASplitChildFrameShowsTwoViewsOfItsDocument) {
  auto* split = new CMultiDocTemplate(kTimeline, RuntimeClassOf<TestDoc>(), RuntimeClassOf<SplitChild>(), RuntimeClassOf<TestView>());
  // Shares the resource id of the Timeline template, which is why its first document is also
  // called "Timeline1".
  app->AddDocTemplate(split);
  CDocument* doc = split->OpenDocumentFile(nullptr);
  ASSERT_NE(doc, nullptr);
  auto* frame = dynamic_cast<SplitChild*>(FrameOf(doc));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetActiveView(), frame->splitter.GetPane(0, 0));
  RECT client;
  frame->splitter.GetClientRect(&client);
  // The splitter begins with one pane. Dragging the bar to half the height opens the lower one,
  // which brings a second view of the same document.
  DragSplitter(frame->splitter, client.bottom / 2);
  ASSERT_EQ(doc->GetViews().size(), 2u);
  EXPECT_EQ(FrameOf(doc), frame) << "both views in the one frame";
  EXPECT_EQ(frame->GetWindowText(), "Timeline1") << "one frame: no number";
  // Commands of either view reach the document; a press makes the pane the active view.
  int saves = 0;
  doc->MapCommand(kEditCmd, [&saves] { ++saves; });
  CWnd* lower = frame->splitter.GetPane(1, 0);
  // The low word is the hit test and the high word the mouse message, as Windows packs them for
  // WM_MOUSEACTIVATE.
  lower->SendMessage(WM_MOUSEACTIVATE, 0, MAKELONG(HTCLIENT, WM_LBUTTONDOWN));
  EXPECT_EQ(frame->GetActiveView(), lower);
  EXPECT_TRUE(ChooseMenuItem(*main, kEditCmd));
  EXPECT_EQ(saves, 1);
  // Closing the frame closes the document once.
  frame->SendMessage(WM_CLOSE);
  PumpWaitingMessages();
  EXPECT_EQ(TestDoc::live, 0);
}

TEST_F(FrameTest, PlacementTileAndCascade) {
  for (int i = 0; i < 5; ++i) Gallery()->OpenDocumentFile(nullptr);
  RECT client;
  main->GetMDIClient()->GetClientRect(&client);
  const int s = main->PlacementStep();
  // The number of steps that fit in a third of the height. With a height of 600 and a step of 20,
  // n is 600 / 60 = 10, so places run from 0 to 200 and each child is 200 smaller than the client
  // both ways.
  const int n = client.bottom / (3 * s);
  // The new children took places k * s, k counting them.
  std::vector<CMDIChildWnd*> made;
  for (CWnd* w : main->GetMDIClient()->Children()) made.push_back(dynamic_cast<CMDIChildWnd*>(w));
  ASSERT_EQ(made.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    const QRect g = made[static_cast<std::size_t>(k)]->SubWindow()->geometry();
    // After place n the row starts again at 0. A child at the last place ends exactly at the
    // client's edge, as n * s plus the reduced size is the full size.
    const int at = (k % (n + 1)) * s;
    EXPECT_EQ(g, QRect(at, at, client.right - n * s, client.bottom - n * s)) << "child " << k;
  }
  const int w = client.right;
  const int h = client.bottom;
  struct Case {
    int count;
    std::vector<QRect> want;  // top of the z-order first
  };
  // Counts must fall from case to case, since the loop below only closes children. Widths are
  // differences of rounded edges, so no pixel is lost: a width of 100 splits into 33, 33 and 34.
  const Case cases[] = {
      {5, {QRect(0, 0, w / 2, h / 2), QRect(w / 2, 0, w - w / 2, h / 2), QRect(0, h / 2, w / 3, h - h / 2),
           QRect(w / 3, h / 2, 2 * w / 3 - w / 3, h - h / 2), QRect(2 * w / 3, h / 2, w - 2 * w / 3, h - h / 2)}},
      {3, {QRect(0, 0, w, h / 3), QRect(0, h / 3, w, 2 * h / 3 - h / 3), QRect(0, 2 * h / 3, w, h - 2 * h / 3)}},
      {2, {QRect(0, 0, w, h / 2), QRect(0, h / 2, w, h - h / 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    while (ChildCount() > c.count) {
      main->MDIGetActive()->GetActiveDocument()->OnCloseDocument();
      PumpWaitingMessages();
    }
    ASSERT_TRUE(ChooseMenuItem(*main, ID_WINDOW_TILE_HORZ));
    // Tiling gives out its places from the top of the z-order down, so the order is read after the
    // command and compared index by index.
    const std::vector<CMDIChildWnd*> order = main->ChildrenInZOrder();
    ASSERT_EQ(order.size(), c.want.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->SubWindow()->geometry(), c.want[i]) << i;
  }
  ASSERT_TRUE(ChooseMenuItem(*main, ID_WINDOW_CASCADE));
  std::vector<CMDIChildWnd*> order = main->ChildrenInZOrder();
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Cascade counts from the bottom of the z-order. With the two children left, order[1] is at 0
    // and order[0], the top one, at one step, so it covers the other without hiding its corner.
    const int at = static_cast<int>((order.size() - 1 - i) % static_cast<std::size_t>(n + 1)) * s;
    EXPECT_EQ(order[i]->SubWindow()->geometry(), QRect(at, at, w - n * s, h - n * s)) << "bottom first gets k = 0";
  }
}

}  // namespace
}  // namespace frametest
