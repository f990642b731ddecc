#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/framework/dialog.h"
#include "platform/framework/message_pump.h"
#include "platform/win/clocks.h"
#include "tests/support/scripted_user.h"

namespace {

constexpr UINT kTemplate = 31990;

class TimerDialog : public CDialog {
 public:
  TimerDialog() : CDialog(MakeTemplate()) {}

 protected:
  BOOL OnInitDialog() override {
    SetTimer(1, 100);
    return TRUE;
  }
  void OnTimer(UINT) override { EndDialog(7); }

 private:
  static DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.id = kTemplate;
    t.cx = 60;
    t.cy = 30;
    return t;
  }
};

// The wait of a modal loop must end when a timer becomes due, even when the first wake-up came
// before the timer was due (Qt may fire its timers early): the clock here moves on its own thread,
// so nothing else wakes the loop.
TEST(TimerWake, AModalLoopWakesForATimerThatWasNotDueAtTheFirstWake) {
  clocktest::UseManualClock(true);
  ScriptedUser user;
  user.OnDialog(kTemplate, [](CDialog&) {});
  // Nothing to do while it waits: the loop must sleep until its timer is due.
  const CDialog::IdleHook scripted = CDialog::SetModalIdleHook([](CDialog&) { return false; });
  TimerDialog dialog;
  std::thread clock([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    clocktest::Advance(100);
  });
  QTimer::singleShot(5000, [&] { dialog.EndDialog(-1); });
  EXPECT_EQ(dialog.DoModal(), 7);
  clock.join();
  CDialog::SetModalIdleHook(scripted);
  clocktest::UseManualClock(false);
}

}  // namespace
