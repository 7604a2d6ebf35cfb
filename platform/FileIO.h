#pragma once

#include <cstdint>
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

// A file as one program saw it: which file it was, its size and times and a
// hash of its bytes. Taken when a document is read or written, compared
// before it is written over, so a save by another program is noticed.
struct FileStamp {
    bool valid = false;  // false: nothing was taken (the file could not be read)
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    std::uint64_t hash = 0;
};

// The stamp of an open regular file, its bytes read from the start through
// the descriptor (the file position is left alone). Invalid on a read error.
FileStamp StampOfOpenFile(int fd);

enum class FileChange { Same, Changed, Missing };

// The file at the path against a stamp taken earlier. The bytes are read only
// when the size matches but the file's identity or times do not: a touched or
// copied-back file with the same bytes is the same, and one written in place
// with the same size and its time set back is caught by the hash. A file that
// cannot be opened is Missing; an invalid stamp makes any file Changed.
FileChange CompareWithStamp(const std::string& path, const FileStamp& stamp);

// Whether two paths name the same file: compared as absolute paths with
// links and "." / ".." resolved as far as they exist.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace platform
