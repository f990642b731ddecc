/*
 * Checks the answers of message boxes and the lookup of texts by id. A ScriptedMessages object
 * stands in for the user while it lives: it answers boxes in the order they were expected and
 * records what was shown.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/win/message_box.h"
#include "platform/win/string_table.h"
#include "tests/support/scripted_messages.h"

namespace {

// MB_DEFBUTTON2 and MB_DEFBUTTON3 pick a button by its position in the box, so the same flag means
// a different answer for each type.
TEST(MessageBoxes, DefaultButtonOfEachType) {
  struct Case {
    UINT flags;
    int expected;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // past the last button: the first
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxDefaultButton(c.flags), c.expected) << std::hex << c.flags;
}

TEST(MessageBoxes, ScriptRecordsAndAnswers) {
  ScriptedMessages script;
  script.Expect("Save changes?", IDNO).ExpectAny(IDCANCEL);
  EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBox("anything", "Caption", MB_OKCANCEL), IDCANCEL);
  ASSERT_EQ(script.shown().size(), 2u);
  // AfxMessageBox takes no caption, so the program name is recorded.
  EXPECT_EQ(script.shown()[0].caption, ProgramName());
  EXPECT_EQ(script.shown()[0].flags, MB_YESNOCANCEL);
  EXPECT_EQ(script.shown()[1].caption, "Caption");
}

TEST(MessageBoxes, UnexpectedBoxFailsTheTest) {
  // The inner failure is caught and required: the test passes only if exactly one non-fatal
  // failure with this text occurs. The first box meets an empty script, the second no script at
  // all.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedMessages script;
        AfxMessageBox("surprise");
      },
      "unexpected message box");
  EXPECT_NONFATAL_FAILURE(AfxMessageBox("outside any script"), "unexpected message box");
}

TEST(StringTable, LooksUpTextsById) {
  EXPECT_EQ(LoadStringText(kProgramNameStringId), "qnwin");
  // An unknown id gives an empty text, not an error.
  EXPECT_EQ(LoadStringText(1), "");
  char buf[4];
  // Four bytes hold three characters and the terminator; the count returned leaves the terminator
  // out.
  EXPECT_EQ(LoadString(kProgramNameStringId, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "qnw");
}

}  // namespace
