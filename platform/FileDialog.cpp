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

std::optional<std::string> AskSaveFileName(const std::string& title,
                                           const std::vector<FileFilter>& filters,
                                           const std::string& folder,
                                           const std::string& defaultSuffix) {
    if (!Handler())
        return std::nullopt;
    OpenFileRequest request{title, filters};
    request.save = true;
    request.folder = folder;
    request.defaultSuffix = defaultSuffix;
    return Handler()(request);
}

OpenFileHandler SetOpenFileHandler(OpenFileHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace platform
