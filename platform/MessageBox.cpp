#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

}  // namespace

MsgResult DefaultAnswer(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel:
            return MsgResult::Ok;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return MsgResult::Yes;
        case MsgButtons::RetryCancel:
            return MsgResult::Retry;
    }
    return MsgResult::Ok;
}

MsgResult ShowMessage(const MessageRequest& request) {
    if (Handler()) return Handler()(request);
    std::fprintf(stderr, "%s\n", request.text.c_str());
    return DefaultAnswer(request.buttons);
}

MsgResult ShowMessage(const std::string& text, MsgButtons buttons, MsgIcon icon,
                      const std::string& caption) {
    return ShowMessage(MessageRequest{text, caption, buttons, icon});
}

bool HasMessageBoxHandler() { return static_cast<bool>(Handler()); }

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

MessageRecorder::MessageRecorder() {
    previous_ = SetMessageBoxHandler([this](const MessageRequest& request) {
        messages_.push_back(request);
        if (answers_.empty()) return DefaultAnswer(request.buttons);
        MsgResult r = answers_.front();
        answers_.pop_front();
        return r;
    });
}

MessageRecorder::~MessageRecorder() { SetMessageBoxHandler(std::move(previous_)); }

std::vector<std::string> MessageRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages_) texts.push_back(m.text);
    return texts;
}

}  // namespace platform
