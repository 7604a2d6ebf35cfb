#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Message boxes of the program. The core asks through ShowMessage; the
// interface installs a handler that shows a real dialog, and tests install a
// MessageRecorder so that nothing waits for a click.
namespace platform {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };

struct MessageRequest {
    std::string text;     // UTF-8
    std::string caption;  // empty: the program's name
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

using MessageBoxHandler = std::function<MsgResult(const MessageRequest&)>;

MsgResult ShowMessage(const std::string& text, MsgButtons buttons = MsgButtons::Ok,
                      MsgIcon icon = MsgIcon::None, const std::string& caption = {});
MsgResult ShowMessage(const MessageRequest& request);

// Installs a handler and returns the one it replaces. With no handler the
// message goes to standard error and the first button is the answer.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// Whether anybody shows the messages (without, they go to the error output).
bool HasMessageBoxHandler();

// The first button of a box: what Return would press.
MsgResult DefaultAnswer(MsgButtons buttons);

// Records every message while it lives and answers from a queue (then the
// default answer). Restores the previous handler when destroyed.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void Answer(MsgResult result) { answers_.push_back(result); }
    const std::vector<MessageRequest>& Messages() const { return messages_; }
    std::vector<std::string> Texts() const;
    void Clear() { messages_.clear(); }

private:
    std::vector<MessageRequest> messages_;
    std::deque<MsgResult> answers_;
    MessageBoxHandler previous_;
};

}  // namespace platform
