#pragma once

// The installed car templates, as this test process's own copy. Template
// files are opened under an exclusive lock, so tests that run at the same
// time in other processes would find the installed files busy.

#include <filesystem>
#include <string>

#include "platform/Folders.h"
#include "tests/support/TestEnvironment.h"

namespace cartemplates {

// A copy of the installed "шаблоны/" folder; the folder, ending in '/'.
inline std::string PrivateCopy() {
    namespace fs = std::filesystem;
    const std::string dir = testenv::NewTempDir("templates");
    fs::copy(fs::u8path(platform::DataFolder() + "шаблоны"), fs::u8path(dir + "/шаблоны"),
             fs::copy_options::recursive);
    return dir + "/шаблоны/";
}

// A data folder for the program whose templates are this process's own
// copy, every other entry linking to the installed data. Set it as
// MRV_DATA_DIR.
inline std::string PrivateDataFolder() {
    namespace fs = std::filesystem;
    const std::string installed = platform::DataFolder();
    const std::string copy = PrivateCopy();
    const std::string dir = copy.substr(0, copy.size() - std::string("шаблоны/").size());
    for (const fs::directory_entry& e : fs::directory_iterator(fs::u8path(installed)))
        if (e.path().filename() != fs::u8path("шаблоны"))
            fs::create_symlink(e.path(), fs::u8path(dir) / e.path().filename());
    return dir;
}

}  // namespace cartemplates
