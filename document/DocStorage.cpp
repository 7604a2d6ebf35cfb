// libgsf first: its GLib headers must not meet Qt's macros.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include "document/DocStorage.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "model/Err.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"

namespace {

constexpr std::size_t kMaxNameUnits = 31;
// A document holds a few streams per photo; more directory entries than
// this only come from a damaged or hostile file, and libgsf walks the
// directory recursively.
constexpr std::uint64_t kMaxDirectoryEntries = 4096;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;

void InitGsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// The compound format compares names by their upper-case UTF-16 units.
std::u32string UpperKey(std::string_view name) {
    std::u32string key;
    for (char32_t cp : platform::Utf8ToCodePoints(name))
        key += QChar::toUpper(cp);
    return key;
}

std::size_t Utf16Units(std::string_view name) {
    return static_cast<std::size_t>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).size());
}

std::string Quoted(std::string_view name) {
    return "«" + std::string(name) + "»";
}

// What a writing step was doing, in the user's words, for the parentheses
// after the system's reason: "запись потока «Plan»".
std::string StepInWords(std::string_view step, const std::string& stream) {
    const std::string what = stream.empty() ? std::string() : " " + Quoted(stream);
    if (step == "Failed StgCreateStorageEx")
        return "создание файла";
    if (step == "Failed CreateStream")
        return "создание потока" + what;
    if (step == "Failed WriteStream")
        return "запись потока" + what;
    if (step == "Failed Write to StreamF")
        return "запись снимка" + what;
    if (step == "Failed Commit")
        return stream.empty() ? "завершение записи файла" : "завершение потока" + what;
    return std::string(step);
}

// The new file as libgsf writes it: through stdio, whose writes, seeks and
// close end here, so the system's error of the first that failed is kept for
// the message instead of only the step that noticed it.
struct SinkFile {
    int fd = -1;
    int error = 0;  // errno of the first failure

    void Failed(int e) {
        if (!error)
            error = e ? e : EIO;
    }
};

ssize_t SinkWrite(void* cookie, const char* data, size_t size) {
    auto* sink = static_cast<SinkFile*>(cookie);
    size_t done = 0;
    while (done < size) {
        const long n = platform::WriteSaveFile(sink->fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            sink->Failed(n < 0 ? errno : ENOSPC);
            break;  // fewer bytes than asked: stdio marks the stream failed
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int SinkSeek(void* cookie, off64_t* offset, int whence) {
    auto* sink = static_cast<SinkFile*>(cookie);
    const off_t at = ::lseek(sink->fd, static_cast<off_t>(*offset), whence);
    if (at < 0) {
        sink->Failed(errno);
        return -1;
    }
    *offset = at;
    return 0;
}

int SinkClose(void* cookie) {
    auto* sink = static_cast<SinkFile*>(cookie);
    const int result = ::close(sink->fd);
    sink->fd = -1;
    if (result != 0 && errno != EINTR) {
        sink->Failed(errno);
        return -1;
    }
    return 0;
}

bool ReadAt(int fd, std::uint64_t offset, void* dest, std::size_t count) {
    auto* out = static_cast<char*>(dest);
    while (count > 0) {
        const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

// Checks what libgsf trusts before it reads a file: the header's sizes, the
// allocation table's extent and the directory chain. A file that passes has
// an allocation table and a directory of sane size inside the file, so the
// reader's stack and memory use stay small whatever the bytes.
// What the checks below learn of a file, kept for reading its big streams.
struct CompoundLayout {
    std::uint64_t sectorSize = 0;
    std::uint64_t headerBytes = 0;
    std::uint64_t sectors = 0;
    std::uint64_t miniCutoff = 0;
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> directory;  // the directory's sectors in order
};

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The file starts as every compound file does: one that fails the checks
// below is damaged, any other is no document at all.
bool HasCompoundSignature(int fd) {
    unsigned char start[sizeof kSignature];
    return ReadAt(fd, 0, start, sizeof start) &&
           std::memcmp(start, kSignature, sizeof kSignature) == 0;
}

bool CheckCompoundLayout(int fd, std::uint64_t fileSize, CompoundLayout& layout) {
    unsigned char header[512];
    if (fileSize < sizeof header || !ReadAt(fd, 0, header, sizeof header))
        return false;
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0)
        return false;
    if (Le16(header + 0x1C) != 0xFFFE)
        return false;
    const unsigned shift = Le16(header + 0x1E);
    if ((shift != 9 && shift != 12) || Le16(header + 0x20) != 6)
        return false;
    if (Le32(header + 0x38) != 4096)
        return false;

    const std::uint64_t sectorSize = std::uint64_t(1) << shift;
    const std::uint64_t headerBytes = std::max<std::uint64_t>(512, sectorSize);
    if (fileSize <= headerBytes)
        return false;
    const std::uint64_t sectors = (fileSize - headerBytes + sectorSize - 1) / sectorSize;
    const std::uint64_t perSector = sectorSize / 4;

    const std::uint32_t numFat = Le32(header + 0x2C);
    const std::uint32_t firstDir = Le32(header + 0x30);
    const std::uint32_t numMiniFat = Le32(header + 0x40);
    std::uint32_t difat = Le32(header + 0x44);
    const std::uint32_t numDifat = Le32(header + 0x48);
    if (numFat == 0 || numFat > (sectors + perSector - 1) / perSector + 16)
        return false;
    if (numMiniFat > sectors || numDifat > sectors)
        return false;

    auto sectorOffset = [&](std::uint32_t s) { return headerBytes + s * sectorSize; };

    std::vector<std::uint32_t> fatSectors;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(numFat, 109); ++i)
        fatSectors.push_back(Le32(header + 0x4C + 4 * i));
    std::vector<unsigned char> buf(sectorSize);
    for (std::uint32_t k = 0; k < numDifat && fatSectors.size() < numFat; ++k) {
        if (difat >= sectors || !ReadAt(fd, sectorOffset(difat), buf.data(), buf.size()))
            return false;
        for (std::uint64_t i = 0; i + 1 < perSector && fatSectors.size() < numFat; ++i)
            fatSectors.push_back(Le32(buf.data() + 4 * i));
        difat = Le32(buf.data() + 4 * (perSector - 1));
    }
    if (fatSectors.size() < numFat)
        return false;

    std::vector<std::uint32_t> fat;
    fat.reserve(numFat * perSector);
    for (std::uint32_t s : fatSectors) {
        if (s >= sectors || !ReadAt(fd, sectorOffset(s), buf.data(), buf.size()))
            return false;
        for (std::uint64_t i = 0; i < perSector; ++i)
            fat.push_back(Le32(buf.data() + 4 * i));
    }

    std::vector<bool> seen(sectors, false);
    std::vector<std::uint32_t> directory;
    for (std::uint32_t s = firstDir; s != kEndOfChain; s = fat[s]) {
        if (s >= sectors || s >= fat.size() || seen[s])
            return false;
        seen[s] = true;
        directory.push_back(s);
        if (directory.size() * (sectorSize / 128) > kMaxDirectoryEntries)
            return false;
    }
    if (directory.empty())
        return false;
    layout.sectorSize = sectorSize;
    layout.headerBytes = headerBytes;
    layout.sectors = sectors;
    layout.miniCutoff = Le32(header + 0x38);
    layout.fat = std::move(fat);
    layout.directory = std::move(directory);
    return true;
}

// A stream of the root storage as the directory places it.
struct StreamExtent {
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

// The streams of the root storage as its directory lists them, in the order
// the walk meets them; empty when the walk finds anything it cannot trust.
std::vector<std::pair<std::string, StreamExtent>> RootStreams(int fd,
                                                              const CompoundLayout& layout) {
    std::string dir(layout.directory.size() * layout.sectorSize, '\0');
    for (std::size_t i = 0; i < layout.directory.size(); ++i)
        if (!ReadAt(fd, layout.headerBytes + layout.directory[i] * layout.sectorSize,
                    dir.data() + i * layout.sectorSize, layout.sectorSize))
            return {};
    const std::size_t entries = dir.size() / 128;
    auto entry = [&](std::uint32_t i) {
        return reinterpret_cast<const unsigned char*>(dir.data()) + std::size_t(i) * 128;
    };
    constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
    std::vector<std::pair<std::string, StreamExtent>> found;
    std::vector<bool> seen(entries, false);
    // The root's children form a tree through their left and right links.
    std::vector<std::uint32_t> pending{Le32(entry(0) + 0x4C)};
    while (!pending.empty()) {
        const std::uint32_t i = pending.back();
        pending.pop_back();
        if (i == kNoStream)
            continue;
        if (i >= entries || seen[i])
            return {};
        seen[i] = true;
        const unsigned char* e = entry(i);
        pending.push_back(Le32(e + 0x44));
        pending.push_back(Le32(e + 0x48));
        const unsigned nameBytes = Le16(e + 0x40);
        if (e[0x42] != 2 || nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0)
            continue;
        std::u16string units;
        for (unsigned k = 0; k + 2 < nameBytes; k += 2)
            units.push_back(char16_t(Le16(e + k)));
        const std::string name = QString::fromStdU16String(units).toStdString();
        std::uint64_t size = Le32(e + 0x78);
        if (layout.sectorSize == 4096)
            size |= std::uint64_t(Le32(e + 0x7C)) << 32;
        found.emplace_back(name, StreamExtent{Le32(e + 0x74), size});
    }
    return found;
}

// The streams of the root storage held in big sectors, by name; a name that
// occurs twice is left out, so that libgsf reads it as before.
std::map<std::string, StreamExtent> BigRootStreams(
    const std::vector<std::pair<std::string, StreamExtent>>& streams,
    const CompoundLayout& layout) {
    std::map<std::string, StreamExtent> found;
    std::set<std::string> twice;
    for (const auto& [name, extent] : streams) {
        if (extent.size < layout.miniCutoff)
            continue;
        if (!found.emplace(name, extent).second)
            twice.insert(name);
    }
    for (const std::string& name : twice)
        found.erase(name);
    return found;
}

// Photos fill fresh memory: in pages of 2 MB where the system allows it,
// a buffer of 9 MB takes a handful of page faults instead of thousands.
// Asked before the buffer is first touched; a refusal changes nothing.
void AdviseHugePages(char* data, std::size_t size) {
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// A big stream read straight into its buffer, run by run of adjacent
// sectors: one copy, where libgsf copies each sector through two buffers.
// Null when the chain does not hold the stream exactly.
std::shared_ptr<const std::string> ReadBigStream(int fd, const CompoundLayout& layout,
                                                 std::uint64_t fileSize, StreamExtent extent) {
    if (extent.size > fileSize)
        return nullptr;
    const std::uint64_t needed = (extent.size + layout.sectorSize - 1) / layout.sectorSize;
    auto bytes = std::make_shared<std::string>();
    bytes->reserve(static_cast<std::size_t>(extent.size));
    AdviseHugePages(bytes->data(), static_cast<std::size_t>(extent.size));
    bytes->resize(static_cast<std::size_t>(extent.size));
    std::uint64_t done = 0;
    std::uint32_t s = extent.start;
    for (std::uint64_t count = 0; count < needed;) {
        if (s >= layout.sectors || s >= layout.fat.size())
            return nullptr;
        // A run of adjacent sectors, read at once.
        const std::uint32_t first = s;
        std::uint64_t run = 1;
        while (count + run < needed) {
            const std::uint32_t next = layout.fat[s];
            if (next != s + 1 || next >= layout.sectors || next >= layout.fat.size())
                break;
            s = next;
            ++run;
        }
        const std::uint64_t length = std::min(run * layout.sectorSize, extent.size - done);
        if (!ReadAt(fd, layout.headerBytes + first * layout.sectorSize, bytes->data() + done,
                    static_cast<std::size_t>(length)))
            return nullptr;
        done += length;
        count += run;
        s = layout.fat[s];
    }
    if (s != kEndOfChain)
        return nullptr;
    return bytes;
}

// An open file descriptor closed on scope exit unless released.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() { return std::exchange(fd, -1); }
};

enum class Lock { Taken, Busy, Unsupported };

Lock TryLockExclusive(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? Lock::Busy : Lock::Unsupported;
    }
    return Lock::Taken;
}

// True when the file is free or was locked by us; false when another opener
// holds it. File systems without flock support are used unlocked.
bool LockExclusive(int fd) {
    return TryLockExclusive(fd) != Lock::Busy;
}

// A reader's lock: any number of readers at once (two windows, or two copies
// of the program, opening one library fragment), but no writer meanwhile.
bool LockShared(int fd) {
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

// A descriptor of the same open file that a started program does not inherit:
// it would hold the file's lock for as long as it runs.
int DupCloexec(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// Temporary files of saves: the writer holds the flock of its file from
// creation until the file is renamed into place or removed, so one whose lock
// is free was left by a save that was killed.
constexpr std::string_view kTempPrefix = ".mrv-save-";
constexpr char kTempChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempSuffixLength = 8;

std::string TempNameIn(const std::filesystem::path& folder) {
    static std::mt19937_64 rng{std::random_device{}()};
    std::string suffix;
    for (std::size_t i = 0; i < kTempSuffixLength; ++i)
        suffix += kTempChars[rng() % (sizeof kTempChars - 1)];
    return (folder / (std::string(kTempPrefix) + suffix)).string();
}

bool IsTempName(const std::string& name) {
    if (name.size() != kTempPrefix.size() + kTempSuffixLength ||
        name.compare(0, kTempPrefix.size(), kTempPrefix) != 0)
        return false;
    return name.find_first_not_of(kTempChars, kTempPrefix.size()) == std::string::npos;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path still names the open file: a cleaner may have removed the
// file between its creation and its lock.
bool PathNamesFile(const std::string& path, int fd) {
    struct stat byPath {};
    struct stat byFd {};
    return ::lstat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && SameFile(byPath, byFd);
}

// Removes the temporary files in the folder whose writer is gone. A file whose
// lock is held, or cannot be tested, is left.
void RemoveStaleTempFiles(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsTempName(name))
            continue;
        const std::string file = it->path().string();
        Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (TryLockExclusive(fd.fd) == Lock::Taken && PathNamesFile(file, fd.fd))
            ::unlink(file.c_str());
    }
}

std::filesystem::path FolderOf(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

struct DocStorage::Impl {
    XmlDoc xml;
    std::string path;
    std::string target;  // where a save goes: the path, or the file its links end at
    std::string lastError;

    // Writing: a temporary file beside the target.
    std::string tempPath;
    int tempFd = -1;        // holds the lock of the new file, also once it has replaced the target
    int targetLockFd = -1;  // holds the lock of the file being replaced
    SinkFile sinkFile;      // behind outFile
    FILE* outFile = nullptr;
    GsfOutput* sink = nullptr;
    GsfOutfile* outfile = nullptr;
    bool writing = false;
    bool failed = false;
    bool committed = false;
    std::vector<std::string> written;

    // The file as last read or committed.
    platform::FileStamp stamp;

    // Reading.
    int readFd = -1;
    std::uint64_t fileSize = 0;
    GsfInput* input = nullptr;
    GsfInfile* infile = nullptr;
    std::map<std::string, std::shared_ptr<const std::string>> streams;
    // The root's streams of the open file: as libgsf lists them, then those
    // of the file's directory that libgsf did not list. Taken once at open.
    std::vector<std::string> names;

    ~Impl() { Close(); }

    // The streams of the open file, or of those written so far.
    const std::vector<std::string>& Names() const { return infile ? names : written; }

    bool SinkFailed() {
        return (outFile && (std::fflush(outFile) != 0 || std::ferror(outFile))) ||
               (sink && gsf_output_error(sink) != nullptr);
    }

    // A failed step in the user's words: the system's reason, when one is
    // known, with what was being written after it; without a reason the
    // step's token, which the caller words.
    std::string Failure(const char* step, int error, const std::string& stream = {}) const {
        return error ? platform::SaveFailureReason(target, error, StepInWords(step, stream))
                     : std::string(step);
    }

    void CloseWriter() {
        if (outfile) {
            // An unfinished file is closed by libgsf too; it is removed below.
            g_object_unref(outfile);
            outfile = nullptr;
        }
        if (sink) {
            g_object_unref(sink);
            sink = nullptr;
        }
        if (outFile) {
            std::fclose(outFile);
            outFile = nullptr;
        }
        if (!committed && !tempPath.empty())
            ::unlink(tempPath.c_str());
        tempPath.clear();
        writing = false;
    }

    void Close() {
        CloseWriter();
        if (tempFd >= 0)
            ::close(tempFd);
        if (targetLockFd >= 0) {
            // After a commit this is the last handle of the replaced file:
            // closing it frees all its blocks, which for a document of many
            // photos takes a while and need not hold up the user.
            if (committed) {
                const int fd = targetLockFd;
                std::thread([fd] { ::close(fd); }).detach();
            } else {
                ::close(targetLockFd);
            }
        }
        tempFd = targetLockFd = -1;
        if (infile)
            g_object_unref(infile);
        if (input)
            g_object_unref(input);
        infile = nullptr;
        input = nullptr;
        if (readFd >= 0)
            ::close(readFd);
        readFd = -1;
        fileSize = 0;
        failed = committed = false;
        stamp = {};
        written.clear();
        streams.clear();
        names.clear();
        xml.ClearLines();
        path.clear();
        target.clear();
    }

    // One whole stream: created, written and closed, so the streams lie one
    // after the other in the file as libgsf needs.
    void WriteStream(const std::string& name, std::string_view bytes, const char* createFail,
                     const char* writeFail, const char* commitFail) {
        if (!writing || failed || !outfile)
            throw Err(createFail);
        const std::string refusal = CheckStreamName(name, written);
        if (!refusal.empty())
            throw Err(refusal);
        if (bytes.size() > 0xFFFFFFFFull)
            throw Err(writeFail);
        GsfOutput* child = gsf_outfile_new_child(outfile, name.c_str(), FALSE);
        if (!child) {
            failed = true;
            throw Err(Failure(createFail, sinkFile.error, name));
        }
        written.push_back(name);
        const bool wrote =
            bytes.empty() ||
            gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        if (!wrote || SinkFailed()) {
            failed = true;
            g_object_unref(child);
            throw Err(Failure(writeFail, sinkFile.error, name));
        }
        const bool closed = gsf_output_close(child);
        g_object_unref(child);
        if (!closed || SinkFailed()) {
            failed = true;
            throw Err(Failure(commitFail, sinkFile.error, name));
        }
    }

    // The child of the root of that name (exactly, else ignoring case, as
    // the format compares names); null when there is none or it is a
    // storage.
    GsfInput* OpenChild(const std::string& name) {
        if (!infile)
            return nullptr;
        const int n = gsf_infile_num_children(infile);
        int index = -1;
        for (int i = 0; i < n && index < 0; ++i) {
            const char* child = gsf_infile_name_by_index(infile, i);
            if (child && name == child)
                index = i;
        }
        if (index < 0) {
            const std::u32string key = UpperKey(name);
            for (int i = 0; i < n && index < 0; ++i) {
                const char* child = gsf_infile_name_by_index(infile, i);
                if (child && UpperKey(child) == key)
                    index = i;
            }
        }
        if (index < 0)
            return nullptr;
        GsfInput* child = gsf_infile_child_by_index(infile, index);
        if (child && GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            g_object_unref(child);
            return nullptr;
        }
        return child;
    }

    // Reads the child whole and releases it.
    std::string ReadChild(GsfInput* child, const char* readFail) {
        const gsf_off_t size = gsf_input_size(child);
        if (size < 0 || static_cast<std::uint64_t>(size) > fileSize) {
            g_object_unref(child);
            throw Err(readFail);
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const bool ok = size == 0 || gsf_input_read(child, static_cast<std::size_t>(size),
                                                    reinterpret_cast<guint8*>(bytes.data()));
        g_object_unref(child);
        if (!ok)
            throw Err(readFail);
        return bytes;
    }

    std::string ReadNamed(const std::string& name, const char* openFail, const char* readFail) {
        if (infile) {
            const auto found = streams.find(name);
            if (found != streams.end())
                return *found->second;
        }
        GsfInput* child = OpenChild(name);
        if (!child)
            throw Err(openFail);
        return ReadChild(child, readFail);
    }

    // Opens the file read-only, locked and checked; Err(failText) otherwise,
    // or Err with the Russian reason when the file is no regular file or
    // larger than maxBytes.
    void OpenForReading(const std::string& file, std::uint64_t maxBytes, const char* failText,
                        bool shared = false) {
        InitGsf();
        RemoveStaleTempFiles(FolderOf(file));
        lastError.clear();
        // The step's token for the callers, and why in the user's words.
        auto refuse = [&](std::string why) {
            lastError = std::move(why);
            return Err(failText);
        };
        std::string reason;
        std::uint64_t size = 0;
        Fd fd(platform::OpenForReading(file, maxBytes, &reason, &size));
        if (fd.fd < 0) {
            // A missing file keeps the step's token, as the callers know it.
            struct stat st {};
            if (::lstat(file.c_str(), &st) != 0)
                throw refuse(reason);
            lastError = reason;
            throw Err(reason);
        }
        if (!(shared ? LockShared(fd.fd) : LockExclusive(fd.fd)))
            throw refuse("файл открыт другим приложением");
        if (size == 0)
            throw refuse("файл пустой");
        CompoundLayout layout;
        if (!CheckCompoundLayout(fd.fd, size, layout))
            throw refuse(HasCompoundSignature(fd.fd) ? "файл поврежден"
                                                     : "файл не является документом программы");
        const platform::FileStamp opened = platform::StampOfOpenFile(fd.fd);
        if (!opened.valid)
            throw refuse("файл не прочитан");
        const int copy = DupCloexec(fd.fd);
        FILE* f = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
        if (!f) {
            if (copy >= 0)
                ::close(copy);
            throw refuse("файл не прочитан");
        }
        GsfInput* in = gsf_input_stdio_new_FILE(file.c_str(), f, FALSE);
        if (!in) {
            std::fclose(f);
            throw refuse("файл не прочитан");
        }
        GError* error = nullptr;
        GsfInfile* ole = gsf_infile_msole_new(in, &error);
        if (error)
            g_error_free(error);
        if (!ole) {
            g_object_unref(in);
            throw refuse("файл поврежден");
        }
        readFd = fd.release();
        fileSize = size;
        input = in;
        infile = ole;
        path = file;
        stamp = opened;
        const int n = gsf_infile_num_children(infile);
        for (int i = 0; i < n; ++i)
            if (const char* name = gsf_infile_name_by_index(infile, i))
                names.emplace_back(name);
        const std::set<std::string> listed(names.begin(), names.end());
        const auto entries = RootStreams(readFd, layout);
        // A stream the directory holds but libgsf dropped (its size beyond
        // the file, as in a file cut short) is a damaged stream, not a
        // missing one.
        for (const auto& [name, extent] : entries)
            if (!listed.count(name) && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        ReadBigStreams(layout, entries, listed);
    }

    // The photos make up nearly all of a document: their streams are read
    // at once, on several threads, straight from the file. A stream this
    // cannot read is left to libgsf, which reads it when it is asked for.
    void ReadBigStreams(const CompoundLayout& layout,
                        const std::vector<std::pair<std::string, StreamExtent>>& entries,
                        const std::set<std::string>& listed) {
        std::vector<std::pair<std::string, StreamExtent>> work;
        for (const auto& [name, extent] : BigRootStreams(entries, layout))
            if (listed.count(name))
                work.emplace_back(name, extent);
        // The largest first, so the threads end together.
        std::sort(work.begin(), work.end(),
                  [](const auto& a, const auto& b) { return a.second.size > b.second.size; });
        std::vector<std::shared_ptr<const std::string>> read(work.size());
        std::atomic<std::size_t> next{0};
        auto reader = [&] {
            for (std::size_t i = next++; i < work.size(); i = next++)
                read[i] = ReadBigStream(readFd, layout, fileSize, work[i].second);
        };
        const std::size_t threads = std::min<std::size_t>(
            work.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        std::vector<std::thread> pool;
        try {
            for (std::size_t t = 1; t < threads; ++t)
                pool.emplace_back(reader);
        } catch (const std::system_error&) {
            // Fewer threads: the ones started and this one share the work.
        }
        reader();
        for (std::thread& t : pool)
            t.join();
        for (std::size_t i = 0; i < work.size(); ++i)
            if (read[i])
                streams.emplace(work[i].first, std::move(read[i]));
    }
};

DocStorage::DocStorage() : d_(std::make_unique<Impl>()) {}
DocStorage::~DocStorage() = default;
DocStorage::DocStorage(DocStorage&& other) noexcept : d_(std::move(other.d_)) {}
DocStorage& DocStorage::operator=(DocStorage&& other) noexcept {
    if (this != &other)
        d_ = std::move(other.d_);
    return *this;
}

std::string DocStorage::CheckStreamName(std::string_view name,
                                        const std::vector<std::string>& taken) {
    if (name.empty())
        return "Пустое имя потока.";
    const QByteArray raw(name.data(), static_cast<qsizetype>(name.size()));
    if (QString::fromUtf8(raw).toUtf8() != raw)
        return "Имя потока " + Quoted(name) + " не является текстом UTF-8.";
    if (Utf16Units(name) > kMaxNameUnits)
        return "Имя потока " + Quoted(name) + " длиннее 31 символа.";
    for (char c : {'/', '\\', ':', '!'})
        if (name.find(c) != std::string_view::npos)
            return "Имя потока " + Quoted(name) + " содержит недопустимый символ " +
                   Quoted(std::string(1, c)) + ".";
    const std::u32string key = UpperKey(name);
    for (const std::string& t : taken)
        if (UpperKey(t) == key)
            return "Поток с именем " + Quoted(name) + " уже есть в файле.";
    return {};
}

// ---------------------------------------------------------------- writing

void DocStorage::CreateStorage(const std::string& path) {
    Release();
    Impl& d = State();
    InitGsf();
    constexpr const char* kFail = "Failed StgCreateStorageEx";
    // A link stays: the file it points to is replaced, in its own folder.
    std::string target;
    int error = 0;
    if (!platform::ResolveSaveTarget(path, target, nullptr, &error))
        throw Err(platform::SaveFailureReason(path, error, StepInWords(kFail, {})));
    d.path = path;
    d.target = target;
    auto refuse = [&](const std::string& why) {
        d.path.clear();
        d.target.clear();
        throw Err(why);
    };

    const std::filesystem::path folder = FolderOf(target);
    RemoveStaleTempFiles(folder);

    // The file being replaced: refused while another opener holds it.
    Fd old(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat oldStat {};
    if (old.fd >= 0) {
        if (::fstat(old.fd, &oldStat) != 0)
            refuse(platform::SaveFailureReason(target, errno, StepInWords(kFail, {})));
        if (!S_ISREG(oldStat.st_mode))
            refuse(platform::NotRegularReason(oldStat.st_mode));
        if (!LockExclusive(old.fd))
            refuse("файл открыт другим приложением");
    }

    // Locked from the start, so a cleaner in another instance leaves it alone.
    // One that got to the new file first, between its creation and the lock,
    // has taken or removed it: then another name is tried.
    Fd temp;
    std::string tempPath;
    for (int attempt = 0; attempt < 16 && temp.fd < 0; ++attempt) {
        tempPath = TempNameIn(folder);
        temp.fd = platform::CreateSaveFile(tempPath, O_RDWR);
        error = temp.fd < 0 ? errno : 0;
        if (temp.fd < 0 && error != EEXIST)
            break;
        if (temp.fd >= 0 && (!LockExclusive(temp.fd) || !PathNamesFile(tempPath, temp.fd)))
            ::close(temp.release());
    }
    if (temp.fd < 0)
        refuse(error ? platform::SaveFailureReason(tempPath, error, StepInWords(kFail, {}))
                     : std::string(kFail));
    if (old.fd >= 0)
        ::fchmod(temp.fd, oldStat.st_mode & 07777);

    const int copy = DupCloexec(temp.fd);
    d.sinkFile = SinkFile{copy, 0};
    cookie_io_functions_t calls{};
    calls.write = SinkWrite;
    calls.seek = SinkSeek;
    calls.close = SinkClose;
    FILE* f = copy >= 0 ? ::fopencookie(&d.sinkFile, "wb", calls) : nullptr;
    // Photos run to megabytes: large writes through a large buffer.
    if (f)
        std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
    GsfOutput* sink = f ? gsf_output_stdio_new_FILE(tempPath.c_str(), f, TRUE) : nullptr;
    GsfOutfile* ole = sink ? gsf_outfile_msole_new(sink) : nullptr;
    if (!ole) {
        if (sink)
            g_object_unref(sink);
        if (f)
            std::fclose(f);
        else if (copy >= 0)
            ::close(copy);
        ::unlink(tempPath.c_str());
        refuse(kFail);
    }
    d.tempPath = tempPath;
    d.tempFd = temp.release();
    d.targetLockFd = old.release();
    d.outFile = f;
    d.sink = sink;
    d.outfile = ole;
    d.writing = true;
    if (d.SinkFailed()) {
        const std::string why = d.Failure(kFail, d.sinkFile.error);
        Release();
        throw Err(why);
    }
}

bool DocStorage::CreateStream(const std::string& name, std::string_view bytes) {
    try {
        WriteStringStream(bytes, name);
        d_->lastError.clear();
        return true;
    } catch (const Err& e) {
        d_->lastError = e.Message();
        return false;
    }
}

void DocStorage::WriteStringStream(std::string_view bytes, const std::string& name) {
    State().WriteStream(name, bytes, "Failed CreateStream", "Failed WriteStream", "Failed Commit");
}

void DocStorage::WriteCStringStream(std::string_view text, const std::string& name) {
    WriteStringStream(platform::Utf8ToCp1251(text), name);
}

void DocStorage::CopyFileToStream(const std::string& filePath, const std::string& streamName) {
    Impl& d = State();
    if (!d.writing)
        throw Err("failed IStorage::Enum");
    // A picture already stored under that name is shared, not stored again.
    if (std::find(d.written.begin(), d.written.end(), streamName) != d.written.end())
        return;
    std::string bytes, error;
    if (!platform::ReadFileBytes(filePath, bytes, platform::kMaxPictureFileBytes, &error))
        throw Err(error);
    d.WriteStream(streamName, bytes, "Failed CreateStream", "Failed Write to StreamF",
                  "Failed Commit");
}

void DocStorage::WriteXmlStream() {
    Impl& d = State();
    d.WriteStream("xml", d.xml.SerializeCp1251(), "Failed CreateStream", "Failed WriteStream",
                  "Failed Commit");
}

void DocStorage::Commit() {
    Impl& d = State();
    if (d.committed)
        return;
    const std::string fail = "Не удалось сохранить файл " + Quoted(d.path);
    if (!d.writing)
        throw Err(fail + ": файл не создан.");
    constexpr const char* kStep = "Failed Commit";
    auto reason = [&](int error) {
        return error ? d.Failure(kStep, error) : std::string("запись не удалась");
    };
    if (d.failed) {
        const std::string why = reason(d.sinkFile.error);
        d.CloseWriter();
        throw Err(fail + ": " + why + ".");
    }
    // Closing the root writes the directory and allocation tables.
    bool ok = gsf_output_close(GSF_OUTPUT(d.outfile));
    ok = ok && !d.SinkFailed();
    int error = ok ? 0 : d.sinkFile.error;
    if (ok && ::fsync(d.tempFd) != 0) {
        ok = false;
        error = errno;
    }
    const int closeResult = std::fclose(d.outFile);
    d.outFile = nullptr;
    if (ok && closeResult != 0) {
        ok = false;
        error = d.sinkFile.error;
    }
    if (ok && std::rename(d.tempPath.c_str(), d.target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        d.failed = true;
        const std::string why = reason(error);
        d.CloseWriter();
        throw Err(fail + ": " + why + ".");
    }
    d.committed = true;
    // Read back from the page cache, so the next save can tell whether
    // another program replaced the file meanwhile.
    d.stamp = platform::StampOfOpenFile(d.tempFd);
    // The new name must reach the disk too, or a crash could bring back the old file.
    std::filesystem::path folder = std::filesystem::path(d.target).parent_path();
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0)
        ::fsync(dir.fd);
    d.CloseWriter();
}

// ---------------------------------------------------------------- reading

void DocStorage::OpenStorage(const std::string& path) {
    Release();
    State().OpenForReading(path, platform::kMaxDocumentBytes, "Failed StgOpenStorage");
}

void DocStorage::OpenXmlFile(const std::string& path) {
    Release();
    Impl& d = State();
    // Fragment files and car templates are only read: readers share them.
    d.OpenForReading(path, platform::kMaxFragmentFileBytes, "Failed StgOpenStorage", true);
    d.xml.LoadCp1251(d.ReadNamed("xml", "Failed OpenXmlStream", "Failed Read Xml"));
}

std::string DocStorage::ReadStringStream(const std::string& name) {
    if (!d_)
        throw Err("Failed OpenWXmlStream");
    return d_->ReadNamed(name, "Failed OpenWXmlStream", "Failed Read Xml");
}

std::string DocStorage::ReadCStringStream(const std::string& name) {
    if (!d_)
        throw Err("Failed OpenWCStringStream");
    return platform::Cp1251ToUtf8(
        d_->ReadNamed(name, "Failed OpenWCStringStream", "Failed Read CString"));
}

DocStream DocStorage::OpenStream(const std::string& name) {
    if (!d_)
        throw Err("Failed OpenStream");
    Impl& d = *d_;
    const auto found = d.streams.find(name);
    if (found != d.streams.end())
        return CloneStream(DocStream(found->second));
    auto bytes = std::make_shared<const std::string>(
        d.ReadNamed(name, "Failed OpenStream", "Failed OpenStream"));
    d.streams.emplace(name, bytes);
    return DocStream(std::move(bytes));
}

DocStream DocStorage::CloneStream(const DocStream& stream) const {
    if (stream.IsNull())
        throw Err("Failed CloneStream");
    return stream.Clone();
}

std::vector<std::string> DocStorage::StreamNames() const {
    return d_ ? d_->Names() : std::vector<std::string>{};
}

bool DocStorage::HasStream(const std::string& name) const {
    if (!d_)
        return false;
    const auto& names = d_->Names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool DocStorage::Lists(const std::string& name) const {
    if (!d_)
        return false;
    const auto& names = d_->Names();
    if (std::find(names.begin(), names.end(), name) != names.end())
        return true;
    const std::u32string key = UpperKey(name);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return UpperKey(n) == key; });
}

// ---------------------------------------------------------------- state

void DocStorage::Release() {
    if (d_)
        d_->Close();
}

bool DocStorage::IsOpen() const {
    return d_ && (d_->writing || d_->committed || d_->infile != nullptr);
}

bool DocStorage::IsWriting() const {
    return d_ && d_->writing;
}

const std::string& DocStorage::GetPath() const {
    static const std::string kEmpty;
    return d_ ? d_->path : kEmpty;
}

const platform::FileStamp& DocStorage::Stamp() const {
    static const platform::FileStamp kNone;
    return d_ ? d_->stamp : kNone;
}

const std::string& DocStorage::LastError() const {
    static const std::string kEmpty;
    return d_ ? d_->lastError : kEmpty;
}

XmlDoc& DocStorage::Xml() {
    return State().xml;
}

DocStorage::Impl& DocStorage::State() {
    if (!d_)
        d_ = std::make_unique<Impl>();
    return *d_;
}
