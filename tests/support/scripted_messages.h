// The scripted user for message boxes. While a ScriptedMessages lives, every box is recorded and
// answered from its queue of expectations; a box it did not expect fails the test (and is
// answered with its default button). Outside a script, any box fails the test.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/win/message_box.h"

struct ShownBox {
  std::string text;
  std::string caption;
  UINT flags = 0;
};

class ScriptedMessages : public MessageService {
 public:
  ScriptedMessages();
  ~ScriptedMessages() override;
  ScriptedMessages(const ScriptedMessages&) = delete;
  ScriptedMessages& operator=(const ScriptedMessages&) = delete;

  // The next box must show exactly this text; it is answered with answer.
  ScriptedMessages& Expect(const std::string& text, int answer = IDOK);
  // The next box may show any text; it is answered with answer.
  ScriptedMessages& ExpectAny(int answer = IDOK);
  // Every box from now on is answered with answer and only recorded.
  ScriptedMessages& AnswerAll(int answer);

  const std::vector<ShownBox>& shown() const { return shown_; }
  // Expectations not yet met.
  std::size_t pending() const { return queue_.size(); }

  int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) override;

 private:
  struct Step {
    bool anyText = false;
    std::string text;
    int answer = IDOK;
  };
  std::deque<Step> queue_;
  std::vector<ShownBox> shown_;
  bool answerAll_ = false;
  int allAnswer_ = IDOK;
  MessageService* previous_ = nullptr;
};
