/*
 * Finds the folders that hold fragment files and explains why a given path cannot be read as one.
 * Both library folders are a base folder plus the same subfolder name. The user's folder is
 * created on demand and counted only when it then exists as a folder, so callers get an empty
 * string rather than a failure. NotAFileReason checks the path twice, once without following links
 * and once with, to tell a missing path from a dangling link or a loop of links.
 */
#include "fragments/FragmentLibrary.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/Desktop.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"

namespace fragments {

namespace {

constexpr const char* kLibrary = "библиотека/";

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::u8path(path), ec);
}

}  // namespace

// lstat fails only when the path itself is absent. A link that exists but points nowhere passes it
// and is caught by stat below.
std::string NotAFileReason(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0)
        return "файл не найден";
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        // errno is read straight after the failing stat, before another call can change it.
        if (errno == ELOOP)
            return "ссылки на файл образуют петлю";
        if (S_ISLNK(link.st_mode) && errno == ENOENT)
            return "ссылка указывает на несуществующий файл";
        return "файл недоступен";
    }
    if (S_ISREG(target.st_mode))
        return {};
    if (S_ISDIR(target.st_mode))
        return "это папка, а не файл";
    if (S_ISFIFO(target.st_mode))
        return "это канал, а не файл";
    if (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode))
        return "это устройство, а не файл";
    return "это не обычный файл";
}

std::string InstalledLibraryFolder() {
    return platform::DataFolder() + kLibrary;
}

std::string UserLibraryFolder() {
    const std::string folder = platform::UserDataFolder() + kLibrary;
    std::error_code ec;
    // Errors go into ec and are not reported here. The IsFolder check decides instead, so a file
    // standing where the folder should be also gives the empty string.
    std::filesystem::create_directories(std::filesystem::u8path(folder), ec);
    return IsFolder(folder) ? folder : std::string();
}

std::vector<std::string> LibraryFolders() {
    std::vector<std::string> out;
    for (const std::string& f : {InstalledLibraryFolder(), UserLibraryFolder()})
        if (!f.empty() && IsFolder(f))
            out.push_back(f);
    return out;
}

bool OpenLibraryFolder() {
    const std::string folder = UserLibraryFolder();
    if (folder.empty()) {
        platform::ShowMessage("Не удалось создать папку с фрагментами " +
                              platform::UserDataFolder() + kLibrary);
        return false;
    }
    return platform::OpenWithDesktop(folder, "Не удалось открыть папку с фрагментами " + folder);
}

}  // namespace fragments
