#include "platform/FileDialog.h"

#include <utility>

namespace platform {
namespace {

OpenFileHandler& Handler() {
    static OpenFileHandler handler;
    return handler;
}

}  // namespace

std::optional<std::string> AskOpenFileName(const std::string& title,
                                           const std::vector<FileFilter>& filters) {
    if (!Handler())
        return std::nullopt;
    return Handler()(OpenFileRequest{title, filters});
}

OpenFileHandler SetOpenFileHandler(OpenFileHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace platform
