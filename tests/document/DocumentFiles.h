#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileIO.h"

// Looking at the files the document tests leave behind.
namespace docfiles {

// The whole file; empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
    std::string bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
}

// The names in a folder, sorted: a temporary file left behind shows here.
inline std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace docfiles
