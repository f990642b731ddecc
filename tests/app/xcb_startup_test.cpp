// The start-up on a real X server (run under xvfb-run with QT_QPA_PLATFORM=xcb; skipped on other
// platforms): the main window is mapped and the screen shows what the toolbar drew.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <set>

#include "tests/app/shell_fixture.h"

namespace {

using XcbStartup = ShellTest;

TEST_F(XcbStartup, TheMainWindowIsMappedAndShowsTheToolbarsFirstButton) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (xvfb-run, QT_QPA_PLATFORM=xcb)";
  CMainFrame& frame = Start();
  QWidget* top = frame.GetWidget();
  for (int i = 0; i < 100 && !(top->windowHandle() != nullptr && top->windowHandle()->isExposed()); ++i) {
    PumpWaitingMessages();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  ASSERT_NE(top->windowHandle(), nullptr);
  EXPECT_TRUE(top->windowHandle()->isExposed());
  EXPECT_TRUE(top->isVisible());

  RECT button;
  frame.ToolBar().GetItemRect(0, &button);
  const QImage drawn = frame.ToolBar().BackingImage()->copy(button.left, button.top, button.right - button.left,
                                                             button.bottom - button.top);
  RECT onScreen = button;
  frame.ToolBar().ClientToScreen(&onScreen);
  QImage grabbed;
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    grabbed = top->screen()
                  ->grabWindow(0, onScreen.left, onScreen.top, onScreen.right - onScreen.left, onScreen.bottom - onScreen.top)
                  .toImage()
                  .convertToFormat(QImage::Format_RGB32);
    if (grabbed == drawn.convertToFormat(QImage::Format_RGB32)) break;
    QThread::msleep(20);
  }
  EXPECT_EQ(grabbed, drawn.convertToFormat(QImage::Format_RGB32));
  // The button holds a picture, not a plain face.
  std::set<QRgb> colours;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) colours.insert(drawn.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 2u);
}

}  // namespace
