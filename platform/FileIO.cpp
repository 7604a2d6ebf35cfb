#include "platform/FileIO.h"

#include "platform/SystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <filesystem>
#include <functional>
#include <iterator>
#include <system_error>
#include <vector>

namespace platform {

namespace {

std::string Quoted(const std::string& path) {
    return "«" + path + "»";
}

// A bound in the units a user reads.
std::string SizeText(std::uint64_t bytes) {
    if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0)
        return std::to_string(bytes >> 30) + " ГБ";
    if (bytes >= (1ull << 20))
        return std::to_string(bytes >> 20) + " МБ";
    if (bytes >= (1ull << 10))
        return std::to_string(bytes >> 10) + " КБ";
    return std::to_string(bytes) + " байт";
}

// The first folder of the path that is a file (or anything else but a
// folder): what ENOTDIR means; empty when none is found.
std::string FileInPlaceOfFolder(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path prefix;
    const fs::path whole(path);
    for (auto part = whole.begin(); part != whole.end(); ++part) {
        if (std::next(part) == whole.end())
            break;  // the file itself
        prefix /= *part;
        struct stat st {};
        if (::stat(prefix.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return prefix.string();
    }
    return {};
}

std::string FileInPlaceOfFolderText(const std::string& file) {
    return "на месте папки " + Quoted(file) + " находится файл";
}

// Why a path could not be opened or stat'ed, errno given.
std::string OpenFailureReason(const std::string& path, int error) {
    if (error == ENOENT) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return "ссылка указывает на несуществующий файл";
        return "файл не найден";
    }
    if (error == ELOOP)
        return "символические ссылки образуют петлю";
    if (error == EACCES || error == EPERM)
        return "нет прав на чтение файла";
    if (error == ENOTDIR) {
        const std::string file = FileInPlaceOfFolder(path);
        if (!file.empty())
            return FileInPlaceOfFolderText(file);
    }
    return SystemErrorText(error);
}

std::atomic<int> simulatedCreateFailure{0};
std::atomic<int> simulatedWriteFailure{0};

// A name in the folder that no file has yet.
std::string TempNameIn(const std::string& folder, const std::string& base) {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    const unsigned long long r = (static_cast<unsigned long long>(device()) << 16) ^
                                 (static_cast<unsigned long long>(::getpid()) << 8) ^ counter++;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%llx.tmp", r);
    return folder + "/." + base + suffix;
}

}  // namespace

std::string NotRegularReason(unsigned int mode) {
    if (S_ISDIR(mode))
        return "это папка, а не файл";
    if (S_ISFIFO(mode))
        return "это именованный канал, а не файл";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "это устройство, а не файл";
    if (S_ISSOCK(mode))
        return "это сокет, а не файл";
    return "это не обычный файл";
}

std::string SaveFailureReason(const std::string& path, int error, std::string_view detail) {
    if (error == EACCES || error == EPERM)
        return ReasonWithToken("нет прав на запись", error, detail);
    // The file itself need not exist: what is missing is its folder.
    if (error == ENOENT)
        return ReasonWithToken("папка не найдена", error, detail);
    if (error == ENOTDIR) {
        const std::string file = FileInPlaceOfFolder(path);
        if (!file.empty())
            return ReasonWithToken(FileInPlaceOfFolderText(file), error, detail);
    }
    return SystemErrorText(error, detail);
}

void SimulateSaveFailure(SaveStep step, int errorNumber) {
    (step == SaveStep::Create ? simulatedCreateFailure : simulatedWriteFailure) = errorNumber;
}

int CreateSaveFile(const std::string& path, int flags) {
    if (const int simulated = simulatedCreateFailure) {
        errno = simulated;
        return -1;
    }
    return ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long WriteSaveFile(int fd, const void* data, std::size_t size) {
    if (const int simulated = simulatedWriteFailure) {
        errno = simulated;
        return -1;
    }
    return ::write(fd, data, size);
}

int OpenForReading(const std::string& path, std::uint64_t maxBytes, std::string* reason,
                   std::uint64_t* size) {
    auto refuse = [&](std::string why) {
        if (reason)
            *reason = std::move(why);
        return -1;
    };
    // The type is known before opening: opening some devices has effects.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return refuse(OpenFailureReason(path, errno));
    if (!S_ISREG(st.st_mode))
        return refuse(NotRegularReason(st.st_mode));
    // Without blocking: the path may have become a FIFO meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuse(OpenFailureReason(path, errno));
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(SystemErrorText(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(NotRegularReason(st.st_mode));
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return refuse("файл больше " + SizeText(maxBytes));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::uint64_t maxBytes,
                   std::string* error, std::string* reason) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "Не удалось прочитать файл " + Quoted(path) + ": " + why + ".";
        if (reason)
            *reason = why;
        return false;
    };
    std::string why;
    std::uint64_t size = 0;
    const int fd = OpenForReading(path, maxBytes, &why, &size);
    if (fd < 0)
        return fail(why);
    // One byte more than the size tells a file that grew meanwhile; it may
    // not grow past the bound.
    std::string data;
    try {
        data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, maxBytes) + 1));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return fail(SystemErrorText(ENOMEM));
    }
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            if (data.size() > maxBytes) {
                ::close(fd);
                return fail("файл больше " + SizeText(maxBytes));
            }
            data.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(maxBytes + 1, data.size() * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return fail(SystemErrorText(e));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > maxBytes)
        return fail("файл больше " + SizeText(maxBytes));
    data.resize(got);
    bytes = std::move(data);
    return true;
}

bool ResolveSaveTarget(const std::string& path, std::string& target, std::string* reason,
                       int* errorNumber) {
    namespace fs = std::filesystem;
    auto fail = [&](int error) {
        if (reason)
            *reason = SystemErrorText(error);
        if (errorNumber)
            *errorNumber = error;
        return false;
    };
    std::string current = path;
    // As many links as the system follows itself.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = current;
            return true;
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(fs::path(current), ec);
        if (ec)
            return fail(ec.value());
        current =
            link.is_absolute() ? link.string() : (fs::path(current).parent_path() / link).string();
    }
    return fail(ELOOP);
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = "Не удалось записать файл " + path + ": " + why + ".";
        return false;
    };
    std::string target;
    int resolveError = 0;
    if (!ResolveSaveTarget(path, target, nullptr, &resolveError))
        return fail(SaveFailureReason(path, resolveError));
    namespace fs = std::filesystem;
    const fs::path targetPath(target);
    const std::string folder =
        targetPath.has_parent_path() ? targetPath.parent_path().string() : std::string(".");
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(NotRegularReason(old.st_mode));

    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TempNameIn(folder, targetPath.filename().string());
        fd = CreateSaveFile(temp, O_WRONLY);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(SaveFailureReason(temp, errno));
    // The new file keeps the old one's permissions.
    if (exists)
        ::fchmod(fd, old.st_mode & 07777);
    int writeError = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long n = WriteSaveFile(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            writeError = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!writeError && ::fsync(fd) != 0)
        writeError = errno;
    if (::close(fd) != 0 && !writeError)
        writeError = errno;
    if (!writeError && ::rename(temp.c_str(), target.c_str()) != 0)
        writeError = errno;
    if (writeError) {
        ::unlink(temp.c_str());
        return fail(SaveFailureReason(target, writeError));
    }
    // The new name must reach the disk too, or a crash could bring back the old file.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

namespace {

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The library's byte hash over large blocks, the blocks chained: a few GB/s,
// as the file was just read and sits in the page cache.
bool HashFile(int fd, std::uint64_t size, std::uint64_t& hash) {
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<char> block(kBlock);
    std::uint64_t h = 0xcbf29ce484222325ull ^ size;
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, block.data(), kBlock, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        const std::uint64_t part = std::hash<std::string_view>{}(
            std::string_view(block.data(), static_cast<std::size_t>(n)));
        h = (h ^ part) * 0x100000001b3ull;
        h ^= h >> 29;
        offset += static_cast<std::uint64_t>(n);
    }
    hash = h ^ offset;
    return true;
}

FileStamp MetadataOf(const struct stat& st) {
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtimeNs = Nanoseconds(st.st_mtim);
    s.ctimeNs = Nanoseconds(st.st_ctim);
    return s;
}

bool SameMetadata(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.mtimeNs == b.mtimeNs && a.ctimeNs == b.ctimeNs;
}

// The hash of the file behind the descriptor, which it closes; empty when the
// file could not be read or its times moved meanwhile (any write does that).
std::optional<std::uint64_t> HashAndClose(int fd, const FileStamp& taken) {
    std::optional<std::uint64_t> result;
    std::uint64_t hash = 0;
    struct stat after {};
    if (HashFile(fd, taken.size, hash) && ::fstat(fd, &after) == 0 &&
        SameMetadata(MetadataOf(after), taken))
        result = hash;
    ::close(fd);
    return result;
}

}  // namespace

std::optional<std::uint64_t> FileStamp::Hash() const {
    return hash.valid() ? hash.get() : std::nullopt;
}

FileStamp StampOfOpenFile(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    FileStamp s = MetadataOf(st);
    s.valid = true;
    // An open of its own, not a duplicate: a duplicate would share the
    // caller's lock and hold it after the caller let go.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int copy = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat same {};
    if (copy >= 0 &&
        (::fstat(copy, &same) != 0 || same.st_ino != st.st_ino || same.st_dev != st.st_dev)) {
        ::close(copy);
        return s;
    }
    if (copy < 0)
        return s;  // no hash: a changed time will read as a changed file
    const FileStamp taken = s;
    try {
        s.hash = std::async(std::launch::async, HashAndClose, copy, taken).share();
    } catch (const std::system_error&) {
        // No thread to be had: hash here rather than go without.
        std::promise<std::optional<std::uint64_t>> done;
        done.set_value(HashAndClose(copy, taken));
        s.hash = done.get_future().share();
    }
    return s;
}

FileChange CompareWithStamp(const std::string& path, const FileStamp& stamp) {
    // Without blocking: a FIFO put in the document's place must not hang the save.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileChange::Missing : FileChange::Changed;
    FileChange result = FileChange::Changed;
    struct stat st {};
    if (stamp.valid && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const FileStamp now = MetadataOf(st);
        if (now.size == stamp.size) {
            if (SameMetadata(now, stamp)) {
                result = FileChange::Same;
            } else if (const std::optional<std::uint64_t> known = stamp.Hash()) {
                std::uint64_t hash = 0;
                if (HashFile(fd, now.size, hash) && hash == *known)
                    result = FileChange::Same;
            }
        }
    }
    ::close(fd);
    return result;
}

bool SamePath(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    auto normal = [](const std::string& p) {
        std::error_code ec;
        fs::path full = fs::absolute(fs::path(p), ec);
        if (ec)
            full = fs::path(p);
        fs::path resolved = fs::weakly_canonical(full, ec);
        return ec ? full.lexically_normal() : resolved;
    };
    return normal(a) == normal(b);
}

}  // namespace platform
