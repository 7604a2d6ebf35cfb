#include "platform/FileDialog.h"

#include <utility>

namespace platform {
namespace {

OpenFileHandler& Handler() {
    static OpenFileHandler handler;
    return handler;
}

OpenFileNamesHandler& NamesHandler() {
    static OpenFileNamesHandler handler;
    return handler;
}

OpenFileRequest Request(const std::string& title, const std::vector<FileFilter>& filters) {
    OpenFileRequest request;
    request.title = title;
    request.filters = filters;
    return request;
}

}  // namespace

std::optional<std::string> AskOpenFileName(const std::string& title,
                                           const std::vector<FileFilter>& filters) {
    if (!Handler())
        return std::nullopt;
    return Handler()(Request(title, filters));
}

std::vector<std::string> AskOpenFileNames(const std::string& title,
                                          const std::vector<FileFilter>& filters) {
    OpenFileRequest request = Request(title, filters);
    request.multiple = true;
    if (NamesHandler())
        return NamesHandler()(request);
    if (!Handler())
        return {};
    std::optional<std::string> path = Handler()(request);
    if (!path || path->empty())
        return {};
    return {*path};
}

std::optional<std::string> AskSaveFileName(const std::string& title,
                                           const std::vector<FileFilter>& filters,
                                           const std::string& folder,
                                           const std::string& defaultSuffix,
                                           const std::string& fileName) {
    if (!Handler())
        return std::nullopt;
    OpenFileRequest request = Request(title, filters);
    request.save = true;
    request.folder = folder;
    request.defaultSuffix = defaultSuffix;
    request.fileName = fileName;
    return Handler()(request);
}

bool HasOpenFileHandler() { return static_cast<bool>(Handler()); }

OpenFileHandler SetOpenFileHandler(OpenFileHandler handler) {
    NamesHandler() = nullptr;
    return std::exchange(Handler(), std::move(handler));
}

OpenFileNamesHandler SetOpenFileNamesHandler(OpenFileNamesHandler handler) {
    return std::exchange(NamesHandler(), std::move(handler));
}

}  // namespace platform
