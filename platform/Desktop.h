#pragma once

#include <functional>
#include <string>

// Opening a file or folder with the program the desktop assigns to it.
namespace platform {

using OpenHandler = std::function<bool(const std::string& path)>;

// Opens a local file or folder (UTF-8 path); never a URL or a command, so a
// stored text cannot make it run anything. Returns false when it fails at
// once. Every failure, also one the desktop's launcher reports later, is told
// to the user with the path, so the file can be opened by hand: `failureText`
// begins the message (empty: "Не удалось открыть файл <path>").
bool OpenWithDesktop(const std::string& path, const std::string& failureText = {});

// The message shown when opening `path` failed for `reason` (may be empty).
std::string OpenFailureMessage(const std::string& path, const std::string& failureText,
                               const std::string& reason);

// A test seam on purpose: tests replace the desktop so that nothing opens;
// the program needs no handler (the desktop services answer). Returns the
// previous handler.
OpenHandler SetOpenWithDesktopHandler(OpenHandler handler);

}  // namespace platform
