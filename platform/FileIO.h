#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Whole-file reading and writing.
//
// Reading checks the file first: it must be a regular file once links are
// followed, no larger than the bound given for its kind, and it is opened
// without blocking, so a FIFO, a device or a folder named like a document is
// refused at once with the reason instead of hanging or filling memory.
//
// Writing goes to a temporary file in the target's folder that replaces the
// target only when complete, so a failed save never destroys the previous
// file. A target that is a symbolic link is followed first: the link stays
// and the file it points to gets the new bytes.
namespace platform {

// Bounds of the files the program reads, by kind.
inline constexpr std::uint64_t kMaxDatabaseBytes = 64ull << 20;  // camera database, XML settings
inline constexpr std::uint64_t kMaxNotesTemplateBytes = 1ull << 20;   // report.txt
inline constexpr std::uint64_t kMaxFragmentFileBytes = 256ull << 20;  // *.frag
inline constexpr std::uint64_t kMaxTextFileBytes = 16ull << 20;       // small texts, HTML reports
// A picture file: the largest picture the program takes (200 megapixels)
// stored uncompressed at four bytes a pixel, and room for its headers.
inline constexpr std::uint64_t kMaxPictureFileBytes = 200'000'000ull * 4 + (16ull << 20);
// A document holds its photos: a few hundred of them at most.
inline constexpr std::uint64_t kMaxDocumentBytes = 4ull << 30;
// Whatever else is read without a bound of its own.
inline constexpr std::uint64_t kMaxAnyFileBytes = kMaxDocumentBytes;

// Opens a file for reading after the checks above. Returns the descriptor
// (close-on-exec, blocking reads) and its size, or -1 with the Russian
// reason ("это папка", "файл больше 64 МБ", ...) in `reason`.
int OpenForReading(const std::string& path, std::uint64_t maxBytes, std::string* reason = nullptr,
                   std::uint64_t* size = nullptr);

// Reads the whole file after the checks above. On failure returns false and,
// when `error` is given, "Не удалось прочитать файл «path»: reason."; the bare
// reason goes to `reason` when given.
bool ReadFileBytes(const std::string& path, std::string& bytes,
                   std::uint64_t maxBytes = kMaxAnyFileBytes, std::string* error = nullptr,
                   std::string* reason = nullptr);

// The file a save to `path` replaces: the path itself, or, when it is a
// symbolic link, the file at the end of its links (which need not exist yet).
// False with the reason (and its error number) when the links run in a loop.
bool ResolveSaveTarget(const std::string& path, std::string& target, std::string* reason = nullptr,
                       int* errorNumber = nullptr);

// On failure returns false and, when `error` is given, a Russian description.
// The target must be a regular file or absent; a folder, FIFO or device in
// its place is refused and left alone.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Why a save to `path` failed with the error number, in the user's words
// with the system's token and `detail` after it: "нет прав на запись
// (EACCES)", "диск заполнен (ENOSPC, Failed WriteStream)"; a missing folder
// is called one, and a file standing where a folder of the path should be
// is named.
std::string SaveFailureReason(const std::string& path, int errorNumber,
                              std::string_view detail = {});

// What a file that is not a regular one is ("это папка, а не файл"), by its
// st_mode.
std::string NotRegularReason(unsigned int mode);

// The two system calls of every save that a full or read-only disk makes
// fail: creating the new file (open with O_CREAT | O_EXCL | O_CLOEXEC and
// `flags`, mode 0666) and writing to it. Both return as the system calls do.
int CreateSaveFile(const std::string& path, int flags);
long WriteSaveFile(int fd, const void* data, std::size_t size);

// For tests on machines where no small or read-only disk can be mounted:
// while an error number is set for a step, that step of every save fails
// with it as the system would report it. 0 clears.
enum class SaveStep { Create, Write };
void SimulateSaveFailure(SaveStep step, int errorNumber);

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
