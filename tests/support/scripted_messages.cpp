/*
 * Keeps a queue of expected message boxes and stands in as the message service while the object
 * lives. The destructor puts the earlier service back, so nested scripts must end in reverse
 * order, and reports expectations left over.
 */
#include "tests/support/scripted_messages.h"

#include <gtest/gtest.h>

ScriptedMessages::ScriptedMessages() { previous_ = SetMessageService(this); }

ScriptedMessages::~ScriptedMessages() {
  SetMessageService(previous_);
  EXPECT_TRUE(queue_.empty()) << queue_.size() << " expected message box(es) never appeared; the first: \""
                              << (queue_.empty() ? std::string() : queue_.front().text) << "\"";
}

ScriptedMessages& ScriptedMessages::Expect(const std::string& text, int answer) {
  queue_.push_back(Step{false, text, answer});
  return *this;
}

ScriptedMessages& ScriptedMessages::ExpectAny(int answer) {
  queue_.push_back(Step{true, std::string(), answer});
  return *this;
}

ScriptedMessages& ScriptedMessages::AnswerAll(int answer) {
  answerAll_ = true;
  allAnswer_ = answer;
  return *this;
}

int ScriptedMessages::ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) {
  shown_.push_back(ShownBox{text, caption, flags});
  if (!queue_.empty()) {
    // Copied, because pop_front destroys the front element.
    Step step = queue_.front();
    queue_.pop_front();
    if (!step.anyText) {
      EXPECT_EQ(step.text, text) << "a message box showed another text than expected";
    }
    return step.answer;
  }
  // Reached only with an empty queue, so queued expectations come before the AnswerAll answer.
  if (answerAll_) return allAnswer_;
  ADD_FAILURE() << "unexpected message box: \"" << text << "\" (caption \"" << caption << "\", flags 0x" << std::hex
                << flags << ")";
  return MessageBoxDefaultButton(flags);
}
