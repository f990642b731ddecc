/*
 * Opens documents through a template that pairs the timeline frame with a view class chosen by
 * each test, then checks splitting, closing and failed creation. The shell must be started first,
 * since the template is added to the running application and its frames become children of the
 * main window. Open sets the open-timeline flag itself, so the closing test can see the frame
 * clear it.
 */
#include "app/test_frame.h"

#include "app/shell_resources.h"
#include "platform/framework/doc_template.h"
#include "tests/app/shell_fixture.h"

namespace {

// A bare view with a type of its own, so that dynamic_cast can tell that the splitter made the
// class the template named.
class PaneView : public CView {};

// Returning -1 from OnCreate makes the creation of the window fail, which in turn fails the frame
// around it.
class FailingView : public CView {
 protected:
  int OnCreate(CREATESTRUCT*) override { return -1; }
};

class TestFrameTest : public ShellTest {
 protected:
  CMainFrame& StartWith(const CRuntimeClass* viewClass) {
    CMainFrame& frame = Start();
    template_ = new CMultiDocTemplate(kTimelineResource, RuntimeClassOf<CDocument>(), RuntimeClassOf<CTestFrame>(),
                                      viewClass);
    app_->AddDocTemplate(template_);
    return frame;
  }
  // A document opened in its frame, with the open-timeline flag set as the documents set it.
  CDocument* Open() {
    // The flag is set only when a document was opened; on failure the caller gets null and the
    // flag keeps its value.
    CDocument* doc = template_->OpenDocumentFile(nullptr);
    if (doc != nullptr) App().timelineOpen = 1;
    PumpWaitingMessages();
    return doc;
  }
  // Gives null when the document's frame is of another class, so callers check it before use.
  CTestFrame* FrameOf(CDocument* doc) { return dynamic_cast<CTestFrame*>(FrameOfDocument(doc)); }
  CDocTemplate* template_ = nullptr;
};

TEST_F(TestFrameTest, TheTimelineFrameSplitsIntoTwoViewsOfOneDocument) {
  CMainFrame& main = StartWith(RuntimeClassOf<PaneView>());
  CDocument* doc = Open();
  ASSERT_NE(doc, nullptr);
  CTestFrame* frame = FrameOf(doc);
  ASSERT_NE(frame, nullptr);
  CSplitterWnd& splitter = frame->Splitter();
  EXPECT_EQ(splitter.GetRowCount(), 1);
  EXPECT_NE(dynamic_cast<PaneView*>(splitter.GetPane(0, 0)), nullptr);
  EXPECT_EQ(splitter.GetPane(0, 0)->GetDlgCtrlID(), static_cast<int>(kTestFrameFirstPane));

  // Dragging the split box down the pane splits it.
  const RECT box = splitter.SplitBoxRect();
  RECT client;
  splitter.GetClientRect(&client);
  // The drag starts at the centre of the split box and ends at half the client height with x
  // unchanged. Each message carries x in the low word and y in the high word of its LPARAM.
  const int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2, to = client.bottom / 2;
  ::SendMessage(&splitter, WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(x | (y << 16)));
  ::SendMessage(&splitter, WM_MOUSEMOVE, MK_LBUTTON, static_cast<LPARAM>(x | (to << 16)));
  ::SendMessage(&splitter, WM_LBUTTONUP, 0, static_cast<LPARAM>(x | (to << 16)));
  PumpWaitingMessages();
  ASSERT_EQ(splitter.GetRowCount(), 2);
  EXPECT_NE(dynamic_cast<PaneView*>(splitter.GetPane(1, 0)), nullptr);
  // The new pane's view is attached to the same document; no second document is made.
  EXPECT_EQ(doc->GetViews().size(), 2u);
  (void)main;
}

TEST_F(TestFrameTest, EveryWayOfClosingTheWindowClearsTheOpenTimelineFlag) {
  CMainFrame& main = StartWith(RuntimeClassOf<PaneView>());
  enum class Way { CloseBox, FileClose, CloseDocument };
  // Each way gets a freshly opened document with the flag back at 1, so a 0 afterwards is the work
  // of that way alone.
  for (Way way : {Way::CloseBox, Way::FileClose, Way::CloseDocument}) {
    CDocument* doc = Open();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(App().timelineOpen, 1);
    switch (way) {
      case Way::CloseBox: FrameOf(doc)->SendMessage(WM_CLOSE, 0, 0); break;
      // The command goes to the main window, which has to pass it on to the active child, while
      // the other two ways address the frame or the document directly.
      case Way::FileClose: main.SendMessage(WM_COMMAND, ID_FILE_CLOSE, 0); break;
      case Way::CloseDocument: doc->OnCloseDocument(); break;
    }
    PumpWaitingMessages();
    EXPECT_EQ(App().timelineOpen, 0) << static_cast<int>(way);
    EXPECT_TRUE(main.ChildrenInZOrder().empty()) << static_cast<int>(way);
  }
}

TEST_F(TestFrameTest, AViewThatCannotBeMadeLeavesNoFrame) {
  CMainFrame& main = StartWith(RuntimeClassOf<FailingView>());
  EXPECT_EQ(template_->OpenDocumentFile(nullptr), nullptr);
  PumpWaitingMessages();
  EXPECT_TRUE(main.ChildrenInZOrder().empty());
  // The template must drop the document it had begun as well, or it would stay listed without a
  // window.
  EXPECT_TRUE(template_->GetDocuments().empty());
}

}  // namespace
