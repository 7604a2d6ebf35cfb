#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Asking the user for a file to open. The core asks through AskOpenFileName;
// the interface installs a handler that shows a real dialog, and tests
// install one that answers a path or cancels.
namespace platform {

// One entry of the file-type list: its name and the patterns it selects,
// separated by ';' as the Windows program wrote them ("*.JPG;*.JPEG").
// Patterns match whatever the case of the names.
struct FileFilter {
    std::string name;      // UTF-8, e.g. "JPEG"
    std::string patterns;  // e.g. "*.JPG;*.JPEG"
};

struct OpenFileRequest {
    std::string title;  // UTF-8
    std::vector<FileFilter> filters;
    // A file to write: it need not exist, the suffix is added when missing,
    // and overwriting an existing file is confirmed by the dialog.
    bool save = false;
    std::string folder;         // initial folder; empty: the dialog's own
    std::string defaultSuffix;  // without the dot, e.g. "mrv"
};

// The chosen path (UTF-8; it names an existing file), or nothing when the
// user cancelled.
using OpenFileHandler = std::function<std::optional<std::string>(const OpenFileRequest&)>;

std::optional<std::string> AskOpenFileName(const std::string& title,
                                           const std::vector<FileFilter>& filters);

std::optional<std::string> AskSaveFileName(const std::string& title,
                                           const std::vector<FileFilter>& filters,
                                           const std::string& folder,
                                           const std::string& defaultSuffix);

// Installs a handler and returns the one it replaces. With no handler there
// is nobody to ask and the answer is a cancel.
OpenFileHandler SetOpenFileHandler(OpenFileHandler handler);

}  // namespace platform
