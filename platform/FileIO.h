#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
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
//
// The hash is only needed when the file's times have changed, so it is taken
// in the background: reading half a gigabyte again must not hold up opening.
// Copies share it.
struct FileStamp {
    bool valid = false;  // false: nothing was taken (the file could not be stat'ed)
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    // The hash of the bytes as they were when the stamp was taken; waits for
    // it. Empty when there is none: the file could not be read, or it changed
    // while it was being read, so its bytes of that moment are unknown.
    std::optional<std::uint64_t> Hash() const;
    std::shared_future<std::optional<std::uint64_t>> hash;
};

// The stamp of an open regular file; its bytes are hashed from the start
// through a duplicate of the descriptor (the file position is left alone),
// in the background. Invalid when the descriptor is not a regular file.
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
