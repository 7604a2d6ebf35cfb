#include "platform/FileIO.h"

#include "platform/SystemError.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace platform {

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) return false;
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    QSaveFile f(QString::fromStdString(path));
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok) {
        ok = f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
             static_cast<qint64>(bytes.size());
        ok = ok ? f.commit() : (f.cancelWriting(), false);
    }
    if (!ok && error)
        *error = "Не удалось записать файл " + path + ": " + RussianErrorText(f.errorString().toStdString());
    return ok;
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
    if (copy >= 0 && (::fstat(copy, &same) != 0 || same.st_ino != st.st_ino ||
                      same.st_dev != st.st_dev)) {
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
