// The main of the test programs that use Qt: one QApplication on the offscreen platform; any
// message box, modal dialog or file dialog that no script expects fails the test that shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/win/message_box.h"
#ifdef QNWIN_UNSCRIPTED_USER
#include "tests/support/scripted_user.h"
#endif

namespace {
class UnexpectedBoxes : public MessageService {
 public:
  int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) override {
    ADD_FAILURE() << "unexpected message box: \"" << text << "\" (caption \"" << caption << "\")";
    return MessageBoxDefaultButton(flags);
  }
};
}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  static UnexpectedBoxes strict;
  SetMessageService(&strict);
#ifdef QNWIN_UNSCRIPTED_USER
  InstallUnscriptedUser();
#endif
  return RUN_ALL_TESTS();
}
