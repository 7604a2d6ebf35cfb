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
    std::string fileName;       // a file to write: the name offered; empty: none
    // Several existing files may be chosen at once (see AskOpenFileNames).
    bool multiple = false;
};

// The chosen path (UTF-8; it names an existing file), or nothing when the
// user cancelled.
using OpenFileHandler = std::function<std::optional<std::string>(const OpenFileRequest&)>;

std::optional<std::string> AskOpenFileName(const std::string& title,
                                           const std::vector<FileFilter>& filters);

// Several existing files chosen at once, in the order the dialog gives
// them; empty when the user cancelled.
using OpenFileNamesHandler = std::function<std::vector<std::string>(const OpenFileRequest&)>;

std::vector<std::string> AskOpenFileNames(const std::string& title,
                                          const std::vector<FileFilter>& filters);

std::optional<std::string> AskSaveFileName(const std::string& title,
                                           const std::vector<FileFilter>& filters,
                                           const std::string& folder,
                                           const std::string& defaultSuffix,
                                           const std::string& fileName = {});

// Installs a handler and returns the one it replaces. With no handler there
// is nobody to ask and the answer is a cancel. It answers the several-files
// question too (request.multiple set, its path the only answer) until a
// several-files handler is installed after it: installing a single-file
// handler removes the several-files one, so nobody is left answering with a
// dialog the caller did not mean.
OpenFileHandler SetOpenFileHandler(OpenFileHandler handler);
// Whether anybody answers the file questions.
bool HasOpenFileHandler();
// Installs the several-files handler and returns the one it replaces.
OpenFileNamesHandler SetOpenFileNamesHandler(OpenFileNamesHandler handler);

}  // namespace platform
