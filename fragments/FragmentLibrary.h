#pragma once

#include <string>
#include <vector>

// Where fragment files are found. The library installed with the program is
// read-only; the user's own fragments go to a library folder of the user's,
// which the library shows beside it.
namespace fragments {

// The installed library: the data folder + "библиотека/".
std::string InstalledLibraryFolder();
// The user's library: the user's data folder + "библиотека/", made when
// missing. Empty when it cannot be made.
std::string UserLibraryFolder();
// The installed library first, then the user's (those that exist).
std::vector<std::string> LibraryFolders();
// Why the path cannot be read as a fragment file, in Russian; empty for a
// regular file (after following links). A dangling link, a loop of links, a
// folder, a pipe or a device is named as such.
std::string NotAFileReason(const std::string& path);

// Opens the user's library folder on the desktop, where the user adds and
// removes fragment files; a failure is told. True when it opened.
bool OpenLibraryFolder();

}  // namespace fragments
