#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "document/DocStorage.h"
#include "model/Err.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "tests/document/DocumentFiles.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using docfiles::FolderEntries;
using docfiles::ReadAll;

// Reads a compound file with Debian's olefile, strictly, and prints each
// stream as "name<TAB>size<TAB>md5". Exit 3 when the directory tree of the
// root is not ordered the way the format looks names up (length first, then
// upper case), which Windows relies on.
const char* kOleList = R"PY(
import sys, hashlib, olefile
sys.stdout.reconfigure(encoding='utf-8')
path = sys.argv[1]
if not olefile.isOleFile(path):
    sys.exit(2)
ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
def key(name):
    return (len(name.encode('utf-16-le')) // 2, name.upper())
def inorder(sid, out):
    if sid == olefile.NOSTREAM:
        return
    e = ole.direntries[sid]
    inorder(e.sid_left, out)
    out.append(e.name)
    inorder(e.sid_right, out)
names = []
inorder(ole.direntries[0].sid_child, names)
if [key(n) for n in names] != sorted(key(n) for n in names):
    sys.exit(3)
for entry in ole.listdir(streams=True, storages=False):
    data = ole.openstream(entry).read()
    print('%s\t%d\t%s' % ('/'.join(entry), len(data), hashlib.md5(data).hexdigest()))
)PY";

// Writes a compound file the way Windows lays it out: small streams in the
// mini stream, a balanced directory tree, the tables in front of the data.
const char* kOleWrite = R"PY(
import sys, struct
SS, MSS, ENDC, FATSECT, FREE, NOSTREAM = 512, 64, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF, 0xFFFFFFFF
streams = []
interleave = sys.argv[1] == '--interleave'
if interleave:
    del sys.argv[1]
args = sys.argv[2:]
for i in range(0, len(args), 2):
    streams.append((args[i], open(args[i + 1], 'rb').read()))
sectors, fat = [], []
def alloc(data):
    n = (len(data) + SS - 1) // SS
    start = len(sectors)
    for i in range(n):
        sectors.append(data[i * SS:(i + 1) * SS].ljust(SS, b'\0'))
        fat.append(start + i + 1 if i < n - 1 else ENDC)
    return start if n else ENDC
mini, minifat, entries = bytearray(), [], []
for name, data in streams:
    if len(data) >= 4096:
        continue
    n = (len(data) + MSS - 1) // MSS
    start = len(mini) // MSS if n else ENDC
    minifat += [start + i + 1 if i < n - 1 else ENDC for i in range(n)]
    mini += data.ljust(n * MSS, b'\0')
    entries.append([name, start, len(data)])
big = [(name, data) for name, data in streams if len(data) >= 4096]
if interleave:
    # The big streams' sectors taken in turn, as a writer that grows them
    # together leaves them: every chain jumps.
    owned = [[] for _ in big]
    for k in range(max([(len(d) + SS - 1) // SS for _, d in big] + [0])):
        for j, (name, data) in enumerate(big):
            if k * SS < len(data):
                owned[j].append(len(sectors))
                sectors.append(data[k * SS:(k + 1) * SS].ljust(SS, b'\0'))
                fat.append(ENDC)
    for j, (name, data) in enumerate(big):
        for a, b in zip(owned[j], owned[j][1:]):
            fat[a] = b
        entries.append([name, owned[j][0], len(data)])
else:
    for name, data in big:
        entries.append([name, alloc(data), len(data)])
mini_start = alloc(bytes(mini))
minifat_start = alloc(b''.join(struct.pack('<I', x) for x in minifat))
minifat_sectors = (len(minifat) * 4 + SS - 1) // SS
entries.sort(key=lambda e: (len(e[0].encode('utf-16-le')) // 2, e[0].upper()))
links = {}
def tree(lo, hi):
    if lo >= hi:
        return NOSTREAM
    mid = (lo + hi) // 2
    links[mid] = (tree(lo, mid), tree(mid + 1, hi))
    return mid + 1
top = tree(0, len(entries))
def dirent(name, kind, left, right, child, start, size):
    raw = name.encode('utf-16-le')
    return (raw.ljust(64, b'\0') + struct.pack('<HBB', len(raw) + 2, kind, 1)
            + struct.pack('<III', left, right, child) + b'\0' * 36
            + struct.pack('<IQ', start, size))
d = dirent('Root Entry', 5, NOSTREAM, NOSTREAM, top, mini_start, len(mini))
for i, (name, start, size) in enumerate(entries):
    left, right = links[i]
    d += dirent(name, 2, left, right, NOSTREAM, start, size)
d = d.ljust((len(d) + SS - 1) // SS * SS, b'\0')
dir_start = alloc(d)
nfat = 1
while len(sectors) + nfat > nfat * (SS // 4):
    nfat += 1
fat_start = len(sectors)
fat += [FATSECT] * nfat
fat += [FREE] * (nfat * (SS // 4) - len(fat))
table = b''.join(struct.pack('<I', x) for x in fat)
for i in range(nfat):
    sectors.append(table[i * SS:(i + 1) * SS])
difat = [fat_start + i for i in range(nfat)] + [FREE] * (109 - nfat)
header = (bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6)
          + b'\0' * 6 + struct.pack('<IIIIIIIII', 0, nfat, dir_start, 0, 4096,
                                    minifat_start, minifat_sectors, ENDC, 0)
          + b''.join(struct.pack('<I', x) for x in difat))
open(sys.argv[1], 'wb').write(header.ljust(512, b'\0') + b''.join(sectors))
)PY";

// Tries to take the file's flock ("free"/"busy"), or holds it ("locked")
// until its standard input closes.
const char* kFlock = R"PY(
import fcntl, sys
f = open(sys.argv[1], 'rb')
if sys.argv[2] == 'hold':
    fcntl.flock(f, fcntl.LOCK_EX)
    print('locked', flush=True)
    sys.stdin.read()
else:
    try:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        print('free')
    except BlockingIOError:
        print('busy')
)PY";

struct Python {
    int exitCode = -1;
    std::string out;
};

std::string ScriptFile(const std::string& dir, const char* name, const char* text) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(platform::WriteFileAtomic(path, text));
    return path;
}

Python RunPython(const std::string& script, const QStringList& args) {
    QProcess p;
    p.start("/usr/bin/python3", QStringList{QString::fromStdString(script)} + args);
    Python r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    if (r.exitCode != 0)
        ADD_FAILURE() << p.readAllStandardError().toStdString();
    return r;
}

std::string Md5(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string Bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out)
        c = static_cast<char>(rng());
    return out;
}

// A fixture file, written plainly: the damaged files need no safe save.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

constexpr const char* kBusy = "файл открыт другим приложением";

std::string ErrText(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Err& e) {
        return e.Message();
    }
    return {};
}

class DocStorageTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testenv::NewTempDir("docstorage"); }

    // A document of the streams given, in order, committed.
    void WriteFile(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& streams) {
        DocStorage s;
        s.CreateStorage(path);
        for (const auto& [name, bytes] : streams)
            s.WriteStringStream(bytes, name);
        s.Commit();
        s.Release();
    }

    std::string dir;
};

// 31 UTF-16 units, of which the Cyrillic ones take two bytes each in UTF-8.
const std::string kLongName = "фото_2023-08-14_кадр.jpg*169202";

std::vector<std::pair<std::string, std::string>> SampleStreams() {
    return {
        {"commonData", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n</name>\n"},
        {"info", platform::Utf8ToCp1251("Заметки: осмотр места, 14 августа")},
        {"xml1", "<name>\n<page>1</page>\n</name>\n"},
        {"Plan", ""},
        {kLongName, Bytes(150000, 1)},             // a photograph: big blocks
        {"схема.png*1700000000", Bytes(4095, 2)},  // the largest small stream
        {"pic.bmp*1", Bytes(4096, 3)},             // the smallest big stream
    };
}

}  // namespace

TEST_F(DocStorageTest, StreamsReadBackAsWrittenAndTheFileIsAValidCompoundFile) {
    ASSERT_EQ(QString::fromStdString(kLongName).size(), 31);
    const std::string path = dir + "/Осмотр.mrv";
    const auto streams = SampleStreams();
    WriteFile(path, streams);
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"Осмотр.mrv"});

    DocStorage s;
    s.OpenStorage(path);
    EXPECT_TRUE(s.IsOpen());
    auto names = s.StreamNames();
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : streams) {
        expected.push_back(name);
        EXPECT_EQ(s.ReadStringStream(name), bytes) << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(s.ReadCStringStream("info"), "Заметки: осмотр места, 14 августа");
    EXPECT_EQ(s.ReadStringStream("Plan"), "");
    // The format compares names ignoring case, as Windows looks them up.
    EXPECT_EQ(s.ReadStringStream("COMMONDATA"), streams[0].second);
    EXPECT_EQ(s.ReadStringStream("СХЕМА.PNG*1700000000"), streams[5].second);
    s.Release();
    EXPECT_FALSE(s.IsOpen());

    const std::string script = ScriptFile(dir, "olelist.py", kOleList);
    const Python listed = RunPython(script, {QString::fromStdString(path)});
    ASSERT_EQ(listed.exitCode, 0);
    std::string want;
    std::map<std::string, std::string> sorted;
    for (const auto& [name, bytes] : streams)
        sorted[name] = name + "\t" + std::to_string(bytes.size()) + "\t" + Md5(bytes) + "\n";
    std::multiset<std::string> got, wanted;
    for (const auto& [name, line] : sorted)
        wanted.insert(line);
    std::size_t start = 0;
    while (start < listed.out.size()) {
        const auto end = listed.out.find('\n', start);
        got.insert(listed.out.substr(start, end - start + 1));
        start = end + 1;
    }
    EXPECT_EQ(got, wanted);
}

TEST_F(DocStorageTest, ReadsAFileLaidOutAsWindowsWritesIt) {
    const std::string path = dir + "/windows.mrv";
    const auto streams = SampleStreams();
    QStringList args{QString::fromStdString(path)};
    int i = 0;
    for (const auto& [name, bytes] : streams) {
        const std::string file = dir + "/s" + std::to_string(i++);
        ASSERT_TRUE(platform::WriteFileAtomic(file, bytes));
        args << QString::fromStdString(name) << QString::fromStdString(file);
    }
    ASSERT_EQ(RunPython(ScriptFile(dir, "olewrite.py", kOleWrite), args).exitCode, 0);
    // The fixture itself is sound to the independent reader.
    ASSERT_EQ(RunPython(ScriptFile(dir, "olelist.py", kOleList), {args[0]}).exitCode, 0);

    DocStorage s;
    s.OpenStorage(path);
    for (const auto& [name, bytes] : streams)
        EXPECT_EQ(s.ReadStringStream(name), bytes) << name;
}

TEST_F(DocStorageTest, BigStreamsReadBackWhateverTheirSectorsOrder) {
    // Photos of odd sizes, their sectors in runs and interleaved, beside the
    // small streams of the mini stream.
    auto streams = SampleStreams();
    streams.emplace_back("фото.jpg*2", Bytes(700001, 4));
    streams.emplace_back("фото.jpg*3", Bytes(512 * 300, 5));
    for (bool interleave : {false, true}) {
        SCOPED_TRACE(interleave ? "interleaved" : "in runs");
        const std::string path = dir + (interleave ? "/mixed.mrv" : "/runs.mrv");
        QStringList args;
        if (interleave)
            args << "--interleave";
        args << QString::fromStdString(path);
        int i = 0;
        for (const auto& [name, bytes] : streams) {
            const std::string file = dir + "/s" + std::to_string(i++);
            ASSERT_TRUE(platform::WriteFileAtomic(file, bytes));
            args << QString::fromStdString(name) << QString::fromStdString(file);
        }
        ASSERT_EQ(RunPython(ScriptFile(dir, "olewrite.py", kOleWrite), args).exitCode, 0);
        ASSERT_EQ(RunPython(ScriptFile(dir, "olelist.py", kOleList), {QString::fromStdString(path)})
                      .exitCode,
                  0);
        DocStorage s;
        s.OpenStorage(path);
        for (const auto& [name, bytes] : streams) {
            EXPECT_EQ(s.OpenStream(name).Bytes(), bytes) << name;
            EXPECT_EQ(s.ReadStringStream(name), bytes) << name;
        }
    }
}

TEST_F(DocStorageTest, NamesAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {kLongName, true},
        {kLongName + "x", false},  // 32 UTF-16 units
        {std::string(31, 'a'), true},
        {std::string(32, 'a'), false},
        {"", false},
        {"a/b", false},
        {"a\\b", false},
        {"a:b", false},
        {"a!b", false},
        {"Photo.JPG*1", true},
        {"photo.jpg*1", false},  // the same name to the format
        {"Снимок", true},
        {"сНИМОК", false},
        {std::string("\xff\xfe"), false},  // not UTF-8
    };
    const std::string path = dir + "/names.mrv";
    DocStorage s;
    s.CreateStorage(path);
    std::vector<std::string> stored;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool created = s.CreateStream(c.name, "x");
        EXPECT_EQ(created, c.accepted);
        if (created) {
            stored.push_back(c.name);
            continue;
        }
        EXPECT_FALSE(s.LastError().empty());
        // The throwing writers refuse the same names with the same reason.
        EXPECT_EQ(ErrText([&] { s.WriteStringStream("y", c.name); }), s.LastError());
    }
    s.Commit();
    s.Release();

    // A refusal leaves the file sound and holding exactly the accepted streams.
    const Python listed =
        RunPython(ScriptFile(dir, "olelist.py", kOleList), {QString::fromStdString(path)});
    ASSERT_EQ(listed.exitCode, 0);
    for (const std::string& name : stored)
        EXPECT_NE(listed.out.find(name + "\t1\t"), std::string::npos) << name;
    EXPECT_EQ(static_cast<std::size_t>(std::count(listed.out.begin(), listed.out.end(), '\n')),
              stored.size());
    EXPECT_NE(DocStorage::CheckStreamName(std::string(32, 'a')).find("31"), std::string::npos);
}

TEST_F(DocStorageTest, CopiedFilesShareAStreamAndOpenedStreamsShareTheirBytes) {
    const std::string picture = dir + "/снимок.jpg";
    const std::string bytes = Bytes(20000, 7);
    ASSERT_TRUE(platform::WriteFileAtomic(picture, bytes));
    const std::string path = dir + "/pictures.mrv";
    {
        DocStorage s;
        s.CreateStorage(path);
        s.CopyFileToStream(picture, "снимок.jpg*1");
        // Stored already: the file is not even opened.
        s.CopyFileToStream(dir + "/missing.jpg", "снимок.jpg*1");
        EXPECT_NE(ErrText([&] {
                      s.CopyFileToStream(dir + "/missing.jpg", "other*2");
                  }).find("missing.jpg"),
                  std::string::npos);
        s.Commit();
    }
    DocStorage s;
    s.OpenStorage(path);
    EXPECT_EQ(s.StreamNames(), std::vector<std::string>{"снимок.jpg*1"});
    DocStream first = s.OpenStream("снимок.jpg*1");
    DocStream second = s.OpenStream("снимок.jpg*1");
    EXPECT_TRUE(first.SharesBytesWith(second));
    EXPECT_EQ(first.Bytes(), bytes);
    // Each has its own read position.
    char a[10], b[4];
    EXPECT_EQ(first.Read(a, sizeof a), sizeof a);
    EXPECT_EQ(second.Read(b, sizeof b), sizeof b);
    EXPECT_EQ(first.Tell(), 10u);
    EXPECT_EQ(std::string(b, 4), bytes.substr(0, 4));
    EXPECT_TRUE(s.CloneStream(first).SharesBytesWith(second));
    EXPECT_EQ(ErrText([&] { s.OpenStream("absent"); }), "Failed OpenStream");
    EXPECT_EQ(ErrText([&] { s.CloneStream(DocStream()); }), "Failed CloneStream");
    s.Release();
    // The pictures outlive the storage.
    EXPECT_EQ(second.Bytes(), bytes);
}

TEST_F(DocStorageTest, SingleStreamFileCarriesItsXml) {
    const std::string path = dir + "/колесо.frag";
    {
        DocStorage s;
        s.CreateStorage(path);
        XmlDoc& xml = s.Xml();
        const auto root = xml.CreateRoot("name");
        xml.AddValueString(xml.AddElement(root, "Object"), "name", "колесо.png*5");
        s.WriteXmlStream();
        s.Commit();
        s.Release();
        EXPECT_TRUE(s.Xml().Lines().empty());
    }
    DocStorage s;
    s.OpenXmlFile(path);
    EXPECT_EQ(s.ReadStringStream("xml"),
              platform::Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n"
                                     "<Object>\n<name>колесо.png*5</name>\n</Object>\n</name>\n"));
    const auto objects = s.Xml().FindChildren(s.Xml().RootRange(), "Object");
    ASSERT_EQ(objects.size(), 1u);
    std::string name;
    EXPECT_TRUE(s.Xml().ChildText(objects[0], "name", name));
    EXPECT_EQ(name, "колесо.png*5");

    // A compound file without the stream.
    WriteFile(dir + "/other.frag", {{"data", "x"}});
    EXPECT_EQ(ErrText([&] { s.OpenXmlFile(dir + "/other.frag"); }), "Failed OpenXmlStream");
}

// A fragment file is only read: two readers (two windows, or two copies of
// the program opening one library fragment) read it at once, while a writer
// waits until both are done.
TEST_F(DocStorageTest, FragmentFilesAreSharedByReadersAndKeptFromWriters) {
    const std::string path = dir + "/знак.frag";
    WriteFile(path,
              {{"xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n</name>\n"}});
    DocStorage first, second, writer;
    first.OpenXmlFile(path);
    second.OpenXmlFile(path);
    EXPECT_EQ(first.ReadStringStream("xml"), second.ReadStringStream("xml"));
    EXPECT_EQ(ErrText([&] { writer.CreateStorage(path); }), kBusy);
    first.Release();
    EXPECT_EQ(ErrText([&] { writer.CreateStorage(path); }), kBusy);
    second.Release();
    writer.CreateStorage(path);
    EXPECT_EQ(ErrText([&] { first.OpenXmlFile(path); }), "Failed StgOpenStorage")
        << "a file being written is not read";
    writer.Release();
}

TEST_F(DocStorageTest, OperationsWithoutTheRightStorageNameTheirStep) {
    const std::string path = dir + "/doc.mrv";
    WriteFile(path, {{"commonData", "x"}});
    DocStorage closed, reading, writing;
    reading.OpenStorage(path);
    writing.CreateStorage(dir + "/new.mrv");
    struct Case {
        const char* what;
        std::function<void()> fn;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"read closed", [&] { closed.ReadStringStream("commonData"); }, "Failed OpenWXmlStream"},
        {"text closed", [&] { closed.ReadCStringStream("info"); }, "Failed OpenWCStringStream"},
        {"read absent", [&] { reading.ReadStringStream("Plan"); }, "Failed OpenWXmlStream"},
        {"text absent", [&] { reading.ReadCStringStream("info"); }, "Failed OpenWCStringStream"},
        {"read while writing", [&] { writing.ReadStringStream("x"); }, "Failed OpenWXmlStream"},
        {"write closed", [&] { closed.WriteStringStream("x", "a"); }, "Failed CreateStream"},
        {"write while reading", [&] { reading.WriteStringStream("x", "a"); },
         "Failed CreateStream"},
        {"copy closed", [&] { closed.CopyFileToStream(path, "a"); }, "failed IStorage::Enum"},
        {"open missing", [&] { closed.OpenStorage(dir + "/none.mrv"); }, "Failed StgOpenStorage"},
        // What is there but no file says what it is.
        {"open a folder", [&] { closed.OpenStorage(dir); }, "это папка, а не файл"},
        {"create in a missing folder", [&] { closed.CreateStorage(dir + "/no/such.mrv"); },
         "папка не найдена (ENOENT, создание файла)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrText(c.fn), c.message) << c.what;
    EXPECT_FALSE(closed.CreateStream("a", "x"));
    EXPECT_FALSE(closed.IsOpen());
    // The failures left the open storages working.
    EXPECT_EQ(reading.ReadStringStream("commonData"), "x");
    writing.WriteStringStream("y", "a");
    writing.Commit();
}

TEST_F(DocStorageTest, OnlyACommitReplacesTheOldFile) {
    const std::string path = dir + "/plan.mrv";
    WriteFile(path, {{"commonData", "old"}});
    const std::string old = ReadAll(path);

    {
        DocStorage s;
        s.CreateStorage(path);
        s.WriteStringStream("new", "commonData");
        EXPECT_TRUE(s.IsWriting());
        s.Release();  // abandoned
    }
    EXPECT_EQ(ReadAll(path), old);
    {
        DocStorage s;
        s.CreateStorage(path);
        s.WriteStringStream("new", "commonData");
    }  // destroyed without a commit
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"plan.mrv"});

    DocStorage s;
    s.CreateStorage(path);
    s.WriteStringStream("new", "commonData");
    s.Commit();
    s.Commit();  // once is enough
    EXPECT_FALSE(s.IsWriting());
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"plan.mrv"});
    s.Release();
    DocStorage r;
    r.OpenStorage(path);
    EXPECT_EQ(r.ReadStringStream("commonData"), "new");
}

TEST_F(DocStorageTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    const std::string path = dir + "/big.mrv";
    WriteFile(path, {{"commonData", "old"}});
    const std::string old = ReadAll(path);

    // A file size limit stands in for a full disk.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<std::string> errors;
    {
        DocStorage s;
        s.CreateStorage(path);
        for (const auto& step : std::vector<std::function<void()>>{
                 [&] { s.WriteStringStream("small", "commonData"); },
                 [&] { s.WriteStringStream(Bytes(1 << 20, 9), "photo*1"); },
                 [&] { s.WriteStringStream("after", "Plan"); }, [&] { s.Commit(); }}) {
            const std::string e = ErrText(step);
            if (!e.empty())
                errors.push_back(e);
        }
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "файл слишком большой (EFBIG, запись потока «photo*1»)");
    EXPECT_NE(errors.back().find("big.mrv"), std::string::npos);  // the commit names the file
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"big.mrv"});
}

// What the system says when a save fails reaches the message in Russian,
// with the failed step after the system's token; the old file stays.
TEST_F(DocStorageTest, FailedSavesSayTheSystemsReason) {
    const std::string path = dir + "/plan.mrv";
    WriteFile(path, {{"commonData", "old"}});
    const std::string old = ReadAll(path);
    struct Case {
        const char* name;
        // The path the save goes to.
        std::function<std::string(testenv::SmallDisk& disk)> prepare;
        const char* error;  // of the first step that fails
    };
    const Case cases[] = {
        {"full disk",
         [&](testenv::SmallDisk& disk) {
             disk.Fill();
             return path;
         },
         "диск заполнен (ENOSPC, создание файла)"},
        {"read-only disk",
         [&](testenv::SmallDisk& disk) {
             disk.MakeReadOnly();
             return path;
         },
         "файловая система только для чтения (EROFS, создание файла)"},
        {"no write permission",
         [&](testenv::SmallDisk&) {
             EXPECT_EQ(::chmod(dir.c_str(), 0555), 0);
             return path;
         },
         "нет прав на запись (EACCES, создание файла)"},
        {"links in a loop",
         [&](testenv::SmallDisk&) {
             fs::create_symlink("b.mrv", dir + "/a.mrv");
             fs::create_symlink("a.mrv", dir + "/b.mrv");
             return dir + "/a.mrv";
         },
         "символические ссылки образуют петлю (ELOOP, создание файла)"},
        {"a folder in the file's place",
         [&](testenv::SmallDisk&) {
             fs::create_directory(dir + "/folder.mrv");
             return dir + "/folder.mrv";
         },
         "это папка, а не файл"},
        {"a file in a folder's place", [&](testenv::SmallDisk&) { return path + "/inner.mrv"; },
         "на месте папки «"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> errors;
        {
            // Never mounted: its faults are simulated, and gone with it.
            testenv::SmallDisk disk(dir, false);
            const std::string target = c.prepare(disk);
            testenv::FileModesHold modes;
            DocStorage s;
            for (const auto& step : std::vector<std::function<void()>>{
                     [&] { s.CreateStorage(target); },
                     [&] { s.WriteStringStream(Bytes(1 << 16, 3), "commonData"); },
                     [&] { s.Commit(); }}) {
                const std::string e = ErrText(step);
                if (!e.empty())
                    errors.push_back(e);
            }
        }
        ::chmod(dir.c_str(), 0755);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front().rfind(c.error, 0), 0u) << errors.front();
        EXPECT_EQ(ReadAll(path), old);
    }
    EXPECT_EQ(FolderEntries(dir),
              (std::vector<std::string>{"a.mrv", "b.mrv", "folder.mrv", "plan.mrv"}));
}

TEST_F(DocStorageTest, AnOpenFileIsLockedAgainstOtherOpeners) {
    const std::string path = dir + "/locked.mrv";
    WriteFile(path, {{"commonData", "x"}});
    const std::string flock = ScriptFile(dir, "flock.py", kFlock);
    const QString qpath = QString::fromStdString(path);

    DocStorage first;
    first.OpenStorage(path);
    DocStorage second;
    EXPECT_EQ(ErrText([&] { second.OpenStorage(path); }), "Failed StgOpenStorage");
    EXPECT_EQ(ErrText([&] { second.CreateStorage(path); }), kBusy);
    EXPECT_EQ(RunPython(flock, {qpath, "try"}).out, "busy\n");
    first.Release();
    EXPECT_EQ(RunPython(flock, {qpath, "try"}).out, "free\n");
    second.OpenStorage(path);
    second.Release();

    // Held by another process.
    QProcess holder;
    holder.start("/usr/bin/python3", {QString::fromStdString(flock), qpath, "hold"});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed().toStdString(), "locked");
    EXPECT_EQ(ErrText([&] { first.OpenStorage(path); }), "Failed StgOpenStorage");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    first.OpenStorage(path);
    EXPECT_EQ(first.ReadStringStream("commonData"), "x");
}

TEST_F(DocStorageTest, DamagedFilesGiveErrAndNeverCrash) {
    const std::string good = dir + "/good.mrv";
    WriteFile(good, {{"commonData", "settings"}, {"big", Bytes(9000, 4)}, {"info", "notes"}});
    const std::string bytes = ReadAll(good);
    ASSERT_GT(bytes.size(), 2048u);

    auto le32 = [](std::string& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    // The directory entry of "big": its UTF-16 name, the size 0x78 bytes on.
    const std::string bigName("b\0i\0g\0\0\0", 8);
    const std::size_t bigEntry = bytes.find(bigName);
    ASSERT_NE(bigEntry, std::string::npos);

    std::string sizeBeyond = bytes;
    le32(sizeBeyond, bigEntry + 0x78, 0x7FFFFFF0u);
    std::string hugeShift = bytes;
    hugeShift[0x1E] = 30;
    std::string hugeFat = bytes;
    le32(hugeFat, 0x2C, 0x00FFFFFFu);
    std::string loopingDirectory = bytes;  // the directory's first sector points at itself
    const std::uint32_t dirStart = static_cast<unsigned char>(bytes[0x30]);
    std::uint32_t fatSector = static_cast<unsigned char>(bytes[0x4C]);
    le32(loopingDirectory, 512 + fatSector * 512 + dirStart * 4, dirStart);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"random bytes", Bytes(8192, 5)},
        {"header only", bytes.substr(0, 512)},
        {"cut at 1000", bytes.substr(0, 1000)},
        {"cut in half", bytes.substr(0, bytes.size() / 2)},
        {"last byte missing", bytes.substr(0, bytes.size() - 1)},
        {"a stream size beyond the file", sizeBeyond},
        {"sector shift 30", hugeShift},
        {"allocation table larger than the file", hugeFat},
        {"directory chain loops", loopingDirectory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/damaged.mrv";
        Put(path, c.bytes);
        DocStorage s;
        std::string error = ErrText([&] { s.OpenStorage(path); });
        if (error.empty())
            for (const char* name : {"commonData", "big", "info"})
                if (error.empty())
                    error = ErrText([&] { s.ReadStringStream(name); });
        EXPECT_FALSE(error.empty());
    }

    // Random damage anywhere: every outcome is data or an Err.
    std::mt19937 rng(11);
    const std::string path = dir + "/fuzzed.mrv";
    for (int round = 0; round < 300; ++round) {
        std::string damaged = bytes;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i)
            damaged[rng() % damaged.size()] = static_cast<char>(rng());
        Put(path, damaged);
        DocStorage s;
        try {
            s.OpenStorage(path);
            for (const std::string& name : s.StreamNames()) {
                try {
                    s.ReadStringStream(name);
                    s.OpenStream(name);
                } catch (const Err&) {
                }
            }
        } catch (const Err&) {
        } catch (...) {
            ADD_FAILURE() << "round " << round << ": an exception other than Err";
        }
    }
}

// ---------------------------------------------------------------- stamps

TEST_F(DocStorageTest, TheStampTellsWhetherTheFileWasChangedSinceReadOrWritten) {
    using platform::FileChange;
    const std::string path = dir + "/stamped.mrv";
    const std::string other = dir + "/other.mrv";
    WriteFile(other, {{"commonData", "bbbb"}});
    const std::string otherBytes = ReadAll(other);

    auto setMtime = [](const std::string& file, std::int64_t ns) {
        const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1000000000, ns % 1000000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    struct Case {
        const char* what;
        std::function<void(const platform::FileStamp&)> change;
        FileChange expected;
    };
    const std::vector<Case> cases = {
        {"untouched", [](const platform::FileStamp&) {}, FileChange::Same},
        {"saved over by another writer",
         [&](const platform::FileStamp&) {
             WriteFile(path, {{"commonData", "cccc"}});
         },
         FileChange::Changed},
        {"saved over with the same bytes",
         [&](const platform::FileStamp&) {
             WriteFile(path, {{"commonData", "aaaa"}});
         },
         FileChange::Same},
        {"only touched",
         [&](const platform::FileStamp& s) { setMtime(path, s.mtimeNs + 5000000000); },
         FileChange::Same},
        // Same size, same file, time set back: only the bytes tell.
        {"written in place, time set back",
         [&](const platform::FileStamp& s) {
             ASSERT_EQ(ReadAll(path).size(), otherBytes.size());
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, otherBytes.data(), otherBytes.size(), 0),
                       static_cast<ssize_t>(otherBytes.size()));
             ::close(fd);
             setMtime(path, s.mtimeNs);
         },
         FileChange::Changed},
        {"grown", [&](const platform::FileStamp&) { std::ofstream(path, std::ios::app) << "x"; },
         FileChange::Changed},
        {"deleted", [&](const platform::FileStamp&) { fs::remove(path); }, FileChange::Missing},
    };
    for (bool committed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (committed ? ", stamp of the save" : ", stamp of the read"));
            DocStorage s;
            s.CreateStorage(path);
            s.WriteStringStream("aaaa", "commonData");
            s.Commit();
            if (!committed) {
                s.Release();
                s.OpenStorage(path);
            }
            const platform::FileStamp stamp = s.Stamp();
            ASSERT_TRUE(stamp.valid);
            // The hash is taken in the background; these changes come after it.
            ASSERT_TRUE(stamp.Hash().has_value());
            EXPECT_EQ(stamp.size, ReadAll(path).size());
            s.Release();
            EXPECT_FALSE(s.Stamp().valid);
            c.change(stamp);
            EXPECT_EQ(platform::CompareWithStamp(path, stamp), c.expected);
        }
    }
    EXPECT_EQ(platform::CompareWithStamp(other, platform::FileStamp{}), FileChange::Changed);
}

// ---------------------------------------------------------------- temporary files

namespace {

constexpr const char* kChildSaveEnv = "MRV_HALFWAY_SAVE";

std::vector<std::string> TempFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : FolderEntries(folder))
        if (name.rfind(".mrv-save-", 0) == 0)
            found.push_back(name);
    return found;
}

// Another process of this program in the middle of a save, its temporary
// file written in part and locked; killed on request.
class HalfwaySave {
public:
    explicit HalfwaySave(const std::string& target) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildSaveEnv, QString::fromStdString(target));
        child_.setProcessEnvironment(env);
        child_.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=HalfwaySaveChild.WritesUntilKilled"});
        while (!writing_ && (child_.canReadLine() || child_.waitForReadyRead(60000))) {
            while (child_.canReadLine()) {
                const std::string line = child_.readLine().trimmed().toStdString();
                if (line.rfind("home ", 0) == 0)
                    home_ = line.substr(5);
                writing_ = writing_ || line == "writing";
            }
        }
    }
    ~HalfwaySave() {
        Kill();
        if (!home_.empty())
            fs::remove_all(home_);
    }
    bool Writing() const { return writing_; }
    void Kill() {
        if (child_.state() != QProcess::NotRunning) {
            child_.kill();
            child_.waitForFinished(30000);
        }
    }

private:
    QProcess child_;
    std::string home_;
    bool writing_ = false;
};

}  // namespace

// Run only in the process HalfwaySave starts.
TEST(HalfwaySaveChild, WritesUntilKilled) {
    const char* target = std::getenv(kChildSaveEnv);
    if (!target)
        GTEST_SKIP() << "the writer of the temporary-file tests, run in a process of its own";
    DocStorage s;
    s.CreateStorage(target);
    s.WriteStringStream(Bytes(3 << 20, 5), "photo*1");
    std::cout << "home " << testenv::TempHome() << "\nwriting" << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

TEST_F(DocStorageTest, TemporaryFilesOfKilledSavesGoWithTheNextOpenOrSaveInTheirFolder) {
    const std::string doc = dir + "/site.mrv";
    WriteFile(doc, {{"commonData", "x"}});
    // Names that only look like ours are the user's.
    Put(dir + "/.mrv-save-notours.txt", "user");
    Put(dir + "/.mrv-save-ABCDEFGH", "user");
    const std::string flock = ScriptFile(dir, "flock.py", kFlock);
    const std::vector<std::string> userFiles = FolderEntries(dir);

    struct Case {
        const char* what;
        std::function<void()> next;
    };
    const std::vector<Case> cases = {
        {"open",
         [&] {
             DocStorage s;
             s.OpenStorage(doc);
             EXPECT_EQ(s.ReadStringStream("commonData"), "x");
         }},
        {"save",
         [&] {
             WriteFile(doc, {{"commonData", "x"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HalfwaySave writer(dir + "/other.mrv");
        ASSERT_TRUE(writer.Writing());
        const std::vector<std::string> temps = TempFiles(dir);
        ASSERT_EQ(temps.size(), 3u) << "the writer's own and the two of the user";
        std::string live;
        for (const std::string& t : temps)
            if (std::find(userFiles.begin(), userFiles.end(), t) == userFiles.end())
                live = dir + "/" + t;
        ASSERT_FALSE(live.empty());
        EXPECT_EQ(RunPython(flock, {QString::fromStdString(live), "try"}).out, "busy\n");

        // The writer is alive: its file stays.
        c.next();
        EXPECT_TRUE(fs::exists(live));

        writer.Kill();
        ASSERT_TRUE(fs::exists(live)) << "a killed save leaves its temporary file";
        EXPECT_GT(fs::file_size(live), 1u << 20);
        c.next();
        EXPECT_FALSE(fs::exists(live));
        EXPECT_EQ(FolderEntries(dir), userFiles);
    }
}
