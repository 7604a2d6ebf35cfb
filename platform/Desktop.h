#pragma once

#include <functional>
#include <string>

// Opening a file or folder with the program the desktop assigns to it.
namespace platform {

using OpenHandler = std::function<bool(const std::string& path)>;

// Opens a local file or folder (UTF-8 path); never a URL or a command, so a
// stored text cannot make it run anything. Returns false when it fails.
bool OpenWithDesktop(const std::string& path);

// Tests replace the desktop; returns the previous handler.
OpenHandler SetOpenWithDesktopHandler(OpenHandler handler);

}  // namespace platform
