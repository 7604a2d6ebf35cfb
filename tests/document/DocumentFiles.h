#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "document/DocStorage.h"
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

// Every stream of a compound file by name.
inline std::map<std::string, std::string> Streams(const std::string& path) {
    std::map<std::string, std::string> streams;
    DocStorage storage;
    storage.OpenStorage(path);
    for (const std::string& name : storage.StreamNames())
        streams[name] = storage.OpenStream(name).Bytes();
    storage.Release();
    return streams;
}

}  // namespace docfiles
