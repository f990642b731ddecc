// The steps of a window's creation and end, and window classes.
#include <gtest/gtest.h>

#include "platform/framework/application.h"
#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/window_dc.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

namespace {

// Kept outside the windows so that it can still be read after one has deleted itself. Windows
// append to it in both tests, so a test that compares it must clear it first.
std::vector<std::string> g_steps;

class StepWindow : public CWnd {
 public:
  // A createResult of -1 makes the creation fail. The flag behind deleted is written by the
  // destructor and must outlive the window.
  explicit StepWindow(int createResult = 0, bool* deleted = nullptr) : createResult_(createResult), deleted_(deleted) {}
  ~StepWindow() override {
    if (deleted_ != nullptr) *deleted_ = true;
  }
  bool ownsItself = false;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    g_steps.push_back("pre " + cs.lpszName);
    // The new name has to appear both in OnCreate's structure and in the window text, which shows
    // that changes made here are carried on into the creation.
    cs.lpszName = "renamed";
    return TRUE;
  }
  int OnCreate(CREATESTRUCT* cs) override {
    g_steps.push_back(std::string("create ") + (IsWindowVisible() ? "shown" : "hidden") + " " + cs->lpszName);
    return createResult_;
  }
  // Draws nothing of its own, so the pixels the class test reads come from erasing alone.
  void OnPaint() override { CPaintDC dc(this); }
  void OnDestroy() override { g_steps.push_back("destroy"); }
  void PostNcDestroy() override {
    g_steps.push_back("post");
    // Must stay the last statement, as no member may be touched afterwards, and ownsItself may be
    // set only on a window made with new.
    if (ownsItself) delete this;
  }

 private:
  int createResult_;
  bool* deleted_;
};

TEST(WindowCreate, StepsInOrderAndAFailedCreate) {
  g_steps.clear();
  RECT r{10, 10, 110, 90};
  {
    StepWindow w;
    ASSERT_TRUE(w.Create("asked", WS_OVERLAPPED | WS_VISIBLE, r, nullptr));
    EXPECT_EQ(w.GetWindowText(), "renamed");
    EXPECT_TRUE(w.IsWindowVisible()) << "shown after WM_CREATE";
    w.DestroyWindow();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"pre asked", "create hidden renamed", "destroy", "post"}));
  }
  g_steps.clear();
  // A refused creation still runs the destroy and post steps inside Create. A window with
  // ownsItself set would therefore be gone by the time Create returned false.
  StepWindow failing(-1);
  EXPECT_FALSE(failing.Create("asked", WS_OVERLAPPED | WS_VISIBLE, r, nullptr));
  EXPECT_FALSE(failing.IsCreated());
  EXPECT_EQ(g_steps, (std::vector<std::string>{"pre asked", "create hidden renamed", "destroy", "post"}));

  bool deleted = false;
  auto* self = new StepWindow(0, &deleted);
  self->ownsItself = true;
  ASSERT_TRUE(self->Create("x", WS_OVERLAPPED, r, nullptr));
  // The close destroys the window and, through PostNcDestroy, the object, so self dangles from
  // here on and only the local flag is read.
  self->SendMessage(WM_CLOSE);
  EXPECT_TRUE(deleted) << "a self-owning window deletes itself after its window";
}

TEST(WindowCreate, AClassGivesCursorAndBrush) {
  // Declared before the windows, so the brush whose handle the class holds outlives them.
  CBrush green(RGB(0, 160, 0));
  HCURSOR cross = LoadStandardCursor(IDC_CROSS);
  const char* cls = AfxRegisterWndClass(0, cross, static_cast<HBRUSH>(green.GetSafeHandle()));
  EXPECT_STREQ(cls, AfxRegisterWndClass(0, cross, static_cast<HBRUSH>(green.GetSafeHandle()))) << "same arguments, same class";
  const char* bare = AfxRegisterWndClass(0);
  RECT r{10, 10, 60, 40};
  StepWindow painted;
  ASSERT_TRUE(painted.CreateEx(0, cls, "c", WS_OVERLAPPED | WS_VISIBLE, r, nullptr));
  StepWindow unerased;
  ASSERT_TRUE(unerased.CreateEx(0, bare, "b", WS_OVERLAPPED | WS_VISIBLE, r, nullptr));
  // A colour that no drawing code here uses: if it survives an invalidation that asks for erasing,
  // nothing was erased.
  unerased.BackingImage()->fill(QColor(1, 2, 3));
  unerased.Invalidate(TRUE);
  painted.Invalidate(TRUE);
  PumpWaitingMessages();
  EXPECT_EQ(QColor(painted.BackingImage()->pixel(5, 5)), QColor(0, 160, 0)) << "the class brush erases";
  EXPECT_EQ(QColor(unerased.BackingImage()->pixel(5, 5)), QColor(1, 2, 3)) << "no brush: nothing erased";
  EXPECT_EQ(painted.ClassCursor(), cross);
  // The low word says the pointer is over the client area and the high word which mouse message
  // caused the query.
  painted.SendMessage(WM_SETCURSOR, 0, MAKELONG(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), cross) << "the class cursor shows by default";
  StepWindow unknown;
  EXPECT_FALSE(unknown.CreateEx(0, "no such class", "u", WS_OVERLAPPED, r, nullptr));
}

}  // namespace
