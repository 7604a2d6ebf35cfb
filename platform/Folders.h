#pragma once

#include <string>
#include <string_view>

// Where the program's files live on this system. Every folder is returned as
// a UTF-8 path ending in '/'.
namespace platform {

// The user's own data ("<generic data>/Morvant/"), created when missing.
std::string UserDataFolder();

// Files installed with the program, read-only: $MRV_DATA_DIR when set, else
// share/morvant beside the executable's folder, else the source tree's data/.
std::string DataFolder();

std::string DocumentsFolder();
std::string HomeFolder();

// Debug dumps go here; empty (no dumps) unless $MRV_DEBUG_DIR is set.
std::string DebugFolder();

// A fixed Windows path such as "C:\\TEST\\value.txt" placed under the user's
// data folder: "<user data>/TEST/value.txt". The drive is dropped and
// backslashes become slashes; ".." parts are dropped so the result cannot
// leave the user's data folder.
std::string MapWindowsPath(std::string_view windowsPath);

}  // namespace platform
