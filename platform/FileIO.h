#pragma once

#include <string>
#include <string_view>

// Whole-file reading and writing. Writing goes to a temporary file in the
// same folder that replaces the target only when complete, so a failed save
// never destroys the previous file.
namespace platform {

bool ReadFileBytes(const std::string& path, std::string& bytes);

// On failure returns false and, when `error` is given, a Russian description.
bool WriteFileAtomic(const std::string& path, std::string_view bytes,
                     std::string* error = nullptr);

}  // namespace platform
