// An MDI program of framework classes alone for the frame tests: a main frame with a status bar,
// two templates (galleries ".gy" and timelines ".tle") with a recording view and a document
// that can fail to open.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/mdi.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/status_bar.h"
#include "platform/win/string_table.h"

namespace frametest {

// Each of these ids ties together a menu, a string and a frame or template, so the values must
// agree between RegisterResources, TestString and FrameTest::SetUp.
constexpr UINT kMainMenu = 2;
constexpr UINT kGallery = 3;
constexpr UINT kTimeline = 4;
constexpr UINT kMainAccel = 246;
constexpr UINT kEditCmd = 500;     // in the Edit popup of both templates
constexpr UINT kTopCmd = 700;      // a command on the menu bar itself
constexpr UINT kQuietCmd = 501;    // an item without a prompt string

// A static inside an inline function is one object for all source files that include this header.
// SetUp empties it for each test.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Records what reaches a view. hints grows by one for each update, while keys and shiftHeld grow
// together, so the same index in both describes one key press.
class TestView : public CView {
 public:
  std::vector<LPARAM> hints;
  std::vector<UINT> keys;
  std::vector<bool> shiftHeld;
  int wordArrayHints = 0;
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override {
    hints.push_back(hint);
    // The cast gives null for a null object as well as for another type, so updates without a hint
    // object are not counted.
    if (dynamic_cast<CWordArray*>(hintObject) != nullptr) ++wordArrayHints;
    CView::OnUpdate(sender, hint, hintObject);
  }

 protected:
  void OnKeyDown(UINT key, UINT, UINT) override {
    keys.push_back(key);
    // A negative value means that the key is down.
    shiftHeld.push_back(GetKeyState(VK_SHIFT) < 0);
  }
};

// The templates create documents through their runtime class, so a test has no constructor to pass
// settings to and uses these static switches instead. live rises and falls with construction and
// destruction, which lets TearDown detect a document that was left over.
class TestDoc : public CDocument {
 public:
  static inline bool failOpen = false;
  static inline bool failNew = false;
  static inline int live = 0;
  // The template each DeleteContents saw.
  static inline std::vector<CDocTemplate*> deletedWith;
  TestDoc() { ++live; }
  void DeleteContents() override { deletedWith.push_back(GetDocTemplate()); }
  ~TestDoc() override { --live; }
  BOOL OnNewDocument() override { return failNew ? FALSE : CDocument::OnNewDocument(); }
  BOOL OnOpenDocument(const char* path) override {
    if (failOpen) return FALSE;
    return CDocument::OnOpenDocument(path);
  }
  BOOL OnSaveDocument(const char* path) override {
    // Logged before the base class saves, so an attempt that fails still appears. A line has the
    // form "save title path".
    Log().push_back(std::string("save ") + GetTitle() + " " + path);
    return CDocument::OnSaveDocument(path);
  }
};

class TestChild : public CMDIChildWnd {};

class MainFrame : public CMDIFrameWnd {
 public:
  int initMenus = 0;
  std::vector<UINT> initPopups;
  UINT appendInInitMenu = 0;  // a File item added at each opening (0: none)
  CStatusBar status;

 protected:
  int OnCreate(CREATESTRUCT* cs) override {
    // Returning -1 makes the creation of the window fail, so the error shows up in LoadFrame.
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    // A single separator entry gives one text pane, index 0, where the tests read "Ready" and the
    // prompts.
    const UINT indicators[] = {ID_SEPARATOR};
    if (!status.Create(this)) return -1;
    status.SetIndicators(indicators, 1);
    RecalcLayout();
    return 0;
  }
  void OnInitMenu(CMenu* menu) override {
    ++initMenus;
    CFrameWnd::OnInitMenu(menu);
    if (appendInInitMenu == 0) return;
    CMenu* file = menu->GetSubMenu(0);
    // Any item from an earlier opening is deleted before the new one is appended, so opening the
    // menu repeatedly leaves one copy. This relies on File being the first popup.
    file->DeleteMenu(appendInInitMenu, MF_BYCOMMAND);
    file->AppendMenu(MF_STRING, appendInInitMenu, "/recent/one.pj");
  }
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sys) override {
    initPopups.push_back(index);
    CMDIFrameWnd::OnInitMenuPopup(popup, index, sys);
  }
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("frametest") {}
};

inline void RegisterResources() {
  MenuTemplate main;
  main.id = kMainMenu;
  main.items = {
      MenuItemTemplate::Popup("&File", {{"&New\tCtrl+N", ID_FILE_NEW}, {"&Open...", ID_FILE_OPEN}, MenuItemTemplate::Separator(),
                                        {"E&xit", ID_APP_EXIT}}),
      {"&Upgrade", kTopCmd},
  };
  RegisterMenuTemplate(main);
  // Both templates get the same menu, so the position of a popup does not depend on which kind of
  // document is active.
  for (UINT id : {kGallery, kTimeline}) {
    MenuTemplate m;
    m.id = id;
    m.items = {
        MenuItemTemplate::Popup("&File", {{"&Close", ID_FILE_CLOSE}, {"&Save\tCtrl+S", ID_FILE_SAVE}}),
        MenuItemTemplate::Popup("&Edit", {{"&Act\tCtrl+E", kEditCmd}, {"&Quiet", kQuietCmd}, {"Cu&t && Run", 601}}),
        MenuItemTemplate::Popup("&Window", {{"&Cascade", ID_WINDOW_CASCADE}, {"&Tile", ID_WINDOW_TILE_HORZ},
                                            {"&Arrange Icons", ID_WINDOW_ARRANGE}}),
        {"&Upgrade", kTopCmd},
    };
    RegisterMenuTemplate(m);
  }
  // Commands 500 and 601 also stand in the Edit menu, while 602 to 605 can be reached by key
  // alone. Together the entries cover Ctrl, Alt with Shift, Shift and plain keys.
  RegisterAcceleratorTable({kMainAccel,
                            {{FCONTROL, 'E', kEditCmd},
                             {FCONTROL, 'X', 601},
                             {FALT | FSHIFT, 'D', 602},
                             {0, 'Z', 603},
                             {0, VK_F2, 604},
                             {FSHIFT, 'A', 605}}});
}

// The template strings are fields split by line breaks: for kGallery the first is empty, the
// fourth is the filter text and the fifth is ".gy". A command's string has the prompt before the
// break and a short text after it. An unknown id gives an empty string.
inline std::string TestString(UINT id) {
  static const std::map<UINT, std::string> strings = {
      {kGallery, "\nGallery\nGallery\nGallery Files (*.gy)\n.gy\n\n"},
      {kTimeline, "\nTimeline\nTimeline\nTimeline Files (*.tle)\n.tle\n\n"},
      {kMainMenu, "Main"},
      {kEditCmd, "Act on the clip\nAct"},
  };
  auto it = strings.find(id);
  return it == strings.end() ? std::string() : it->second;
}

// The program: application, main frame (menu 2, accelerators 246) and the two templates.
class FrameTest : public ::testing::Test {
 protected:
  // Strings, menus and accelerators have to be in place before the templates and the main frame
  // that look them up by id.
  void SetUp() override {
    Log().clear();
    TestDoc::failOpen = false;
    TestDoc::failNew = false;
    previousStrings_ = SetStringSource([](UINT id, std::string* text) {
      *text = TestString(id);
      // False reports the id as unknown, which is how kQuietCmd comes to have no prompt.
      return !text->empty();
    });
    RegisterResources();
    InstallFrameworkDocumentHooks();
    app = new TestApp;
    // The order of adding matters: Gallery() takes index 0 and Timeline() index 1.
    app->AddDocTemplate(new CMultiDocTemplate(kGallery, RuntimeClassOf<TestDoc>(), RuntimeClassOf<TestChild>(),
                                              RuntimeClassOf<TestView>()));
    app->AddDocTemplate(new CMultiDocTemplate(kTimeline, RuntimeClassOf<TestDoc>(), RuntimeClassOf<TestChild>(),
                                              RuntimeClassOf<TestView>()));
    main = new MainFrame;
    ASSERT_TRUE(main->LoadFrame(kMainMenu, WS_OVERLAPPEDWINDOW));
    main->LoadAccelTable(kMainAccel);
    app->m_pMainWnd = main;
    main->ShowWindow(SW_SHOW);
    PumpWaitingMessages();
  }
  void TearDown() override {
    // Documents are closed while the frame and the application still exist, and the application is
    // deleted after the queue has been pumped.
    app->CloseAllDocuments(TRUE);
    // A test may have closed the main frame itself. In that case m_pMainWnd is null and main must
    // not be used.
    if (app->m_pMainWnd != nullptr) main->DestroyWindow();
    PumpWaitingMessages();
    delete app;
    // An empty set of hooks undoes InstallFrameworkDocumentHooks, so later tests do not run with
    // this program's hooks.
    SetDocumentHooks(DocumentHooks{});
    SetStringSource(previousStrings_);
    EXPECT_EQ(TestDoc::live, 0) << "a document was left alive";
  }

  CDocTemplate* Gallery() const { return app->GetDocTemplates()[0]; }
  CDocTemplate* Timeline() const { return app->GetDocTemplates()[1]; }
  // Gives null for a document without views or when the first view is of another class, so callers
  // have to be ready for that.
  TestView* ViewOf(CDocument* doc) const { return doc->GetViews().empty() ? nullptr : dynamic_cast<TestView*>(doc->GetViews()[0]); }
  CMDIChildWnd* FrameOf(CDocument* doc) const { return dynamic_cast<CMDIChildWnd*>(FrameOfDocument(doc)); }
  int ChildCount() const { return static_cast<int>(main->ChildrenInZOrder().size()); }

  TestApp* app = nullptr;
  MainFrame* main = nullptr;

 private:
  // What SetStringSource returned in SetUp, kept so that TearDown can put it back.
  StringSource previousStrings_;
};

}  // namespace frametest
