#pragma once

// File dialogs and questions answered by a script, for the tests of the
// document commands.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace testenv {

// File dialogs that answer from a queue (then cancel) and count how often
// they were asked, open and save apart. The previous handler comes back
// when it goes.
struct ScriptedFileDialogs {
    std::vector<std::optional<std::string>> answers;
    int opens = 0, saves = 0;
    platform::OpenFileHandler previous;
    ScriptedFileDialogs() {
        previous = platform::SetOpenFileHandler([this](const platform::OpenFileRequest& r) {
            (r.save ? saves : opens) += 1;
            if (answers.empty())
                return std::optional<std::string>();
            auto a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    ~ScriptedFileDialogs() { platform::SetOpenFileHandler(previous); }
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;
};

// How often the recorder saw the yes/no question since it was last emptied;
// empties it.
inline int TakeYesNoQuestions(platform::MessageRecorder& messages, const std::string& question) {
    int n = 0;
    for (const platform::MessageRequest& m : messages.Messages())
        if (m.text == question) {
            EXPECT_EQ(m.buttons, platform::MsgButtons::YesNo);
            ++n;
        }
    messages.Clear();
    return n;
}

}  // namespace testenv
