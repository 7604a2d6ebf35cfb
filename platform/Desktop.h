#pragma once

#include <functional>
#include <string>

// Opening a file or folder with the program the desktop assigns to it.
namespace platform {

using OpenHandler = std::function<bool(const std::string& path)>;

// Opens a local file or folder (UTF-8 path); never a URL or a command, so a
// stored text cannot make it run anything. Returns false when it fails.
bool OpenWithDesktop(const std::string& path);

// A test seam on purpose: tests replace the desktop so that nothing opens;
// the program needs no handler (the desktop services answer). Returns the
// previous handler.
OpenHandler SetOpenWithDesktopHandler(OpenHandler handler);

}  // namespace platform
