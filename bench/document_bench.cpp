// Documents of 10, 20 and 60 photos of 24 megapixels (6000 x 4000 JPEG).
// Opening, until both photo views have painted at a 1920 x 1080 view's
// scale, against the fastest the system can do the same: read the file with
// plain read() into a ready buffer and decode the two shown photos at the
// view's scale. The views decode their photos on the background pool, both
// at once, so the limit decodes the two at once too. Saving, against copying the document's bytes durably (write,
// fsync, rename, fsync of the folder). And the resident memory of a fresh
// process that opened the 60 photos.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "document/ProjectData.h"
#include "model/BmpRect.h"
#include "model/EncodedPicture.h"
#include "model/Manag.h"
#include "model/PictureCache.h"
#include "model/PlanManagers.h"
#include "model/RectD.h"
#include "model/ViewPort.h"
#include "orientation/CameraModel.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MsSince;

constexpr int kSizes[] = {10, 20, 60};
constexpr int kMaxPhotos = 60;
constexpr int kSavedSize = 20;  // the document whose save is timed
constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kViewWidth = 1920, kViewHeight = 1080;
constexpr int kWriters = 4;
constexpr int kRuns = 5;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kChunk = std::size_t(1) << 20;

std::string PhotoPath(const std::string& dir, int i) {
    return dir + "/IMG_" + std::to_string(2000 + i) + ".JPG";
}

std::string DocPath(const std::string& dir, int photos) {
    return dir + "/doc" + std::to_string(photos) + ".mrv";
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when absent.
double StatusMiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024;
    return 0;
}

// The fitted view of a photo: what the program shows after opening.
ViewPort FittedView() {
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(kViewWidth, kViewHeight);
    vp.FitToBounds(RectD(0, 0, kWidth, kHeight), 0);
    return vp;
}

// The coarsest of 1, 2, 4, 8 whose image still has a pixel for every device
// pixel: the reduced sizes a JPEG decoder produces fastest.
int DivisorFor(double devicePixels) {
    int divisor = 1;
    for (int d : {1, 2, 4, 8})
        if (1.0 / d >= devicePixels)
            divisor = d;
    return divisor;
}

void Paint(QImage& view, BmpRect& photo, const ViewPort& vp) {
    QPainter painter(&view);
    painter.fillRect(view.rect(), Qt::gray);
    photo.Draw(painter, vp);
}

// The whole file with plain read() into a buffer already allocated and
// touched; false on a short read.
bool ReadInto(const std::string& path, std::vector<char>& buffer, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer.data() + done, size - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    return done == size;
}

// The same call the program decodes with, at 1/divisor of the size.
bool DecodeScaled(const QByteArray& bytes, int divisor) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    reader.setScaledSize(
        {(full.width() + divisor - 1) / divisor, (full.height() + divisor - 1) / divisor});
    return !reader.read().isNull();
}

// Writes `bytes` as a new file next to `target` (in pieces of 1 MiB, the
// program's own write buffer), flushes it to the disk, renames it over the
// target and flushes the folder: a durable replace.
bool DurableCopy(const std::vector<char>& bytes, std::size_t size, const std::string& target) {
    const std::string temp = target + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes.data() + done, std::min(size - done, kChunk));
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    bool ok = done == size && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    const int dir = ::open(std::filesystem::path(target).parent_path().c_str(), O_RDONLY);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return ok;
}

// The program's objects, as the main window holds them; the shell and the
// settings are installed before the rest is made.
struct Program {
    platform::MessageRecorder messages;
    SceneShell shell;
    ProjectData data;
    bool installed = Install();
    CameraModel camera;
    PlanManagers plans;
    PhotoSet photos;
    bool Install() {
        SetShellInstance(&shell);
        SetProjectDataInstance(&data);
        return true;
    }
    ~Program() {
        SetShellInstance(nullptr);
        SetProjectDataInstance(nullptr);
    }
    void Clear() {
        photos.Clear();
        plans.ResetPlans();
        data.Clear();
    }
    // Opens the document and paints both photo views; false with a note when
    // it did not open or a view shows nothing.
    bool OpenAndPaint(const std::string& doc, QImage& left, QImage& right, const ViewPort& vp) {
        if (!data.LoadDocument(doc)) {
            std::fprintf(stderr, "open failed: %s\n", doc.c_str());
            return false;
        }
        Manag* l = shell.ShownPage(ViewId::LeftPhoto);
        Manag* r = shell.ShownPage(ViewId::RightPhoto);
        if (!l || !r || l == r) {
            std::fprintf(stderr, "two photos are not shown\n");
            return false;
        }
        // As the views do: both decodes start on the pool, each view paints
        // once its pixels have landed.
        const int divisor = DivisorFor(vp.GetMatrix().m11);
        l->pagePicture->Prefetch(divisor);
        r->pagePicture->Prefetch(divisor);
        EncodedPicture::WaitForBackgroundDecodes();
        Paint(left, *l->pagePicture, vp);
        Paint(right, *r->pagePicture, vp);
        return true;
    }
};

// In a process of its own, so that nothing the benchmark did before counts:
// opens the document, paints both views, prints the resident memory.
int ResidentAfterOpen(int argc, char** argv) {
    const std::string doc = argv[2];
    const double jpegMiB = double(std::strtoull(argv[3], nullptr, 10)) / kMiB;
    const int photos = std::atoi(argv[4]);
    QGuiApplication app(argc, argv);
    Program program;
    QImage left(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    QImage right(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    if (!program.OpenAndPaint(doc, left, right, FittedView()))
        return 1;
    const double rss = StatusMiB("VmRSS"), peak = StatusMiB("VmHWM");
    const double budget = double(PictureCache::kDefaultBudget) / kMiB;
    const double target = jpegMiB + budget + 100;
    std::printf(
        "resident memory after opening %d photos (a fresh process, VmRSS): %.0f MiB; target "
        "<= %.0f MiB (JPEG bytes %.0f + picture cache budget %.0f + 100); ratio %.2f; peak "
        "(VmHWM) %.0f MiB\n",
        photos, rss, target, jpegMiB, budget, rss / target, peak);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 5 && std::strcmp(argv[1], "--resident-after-open") == 0)
        return ResidentAfterOpen(argc, argv);

    const std::string dir = (std::filesystem::temp_directory_path() /
                             ("mrv-document-bench-" + std::to_string(getpid())))
                                .string();
    std::filesystem::create_directories(dir);
    // Half a gigabyte of photos and three documents: gone however this ends.
    struct RemoveOnExit {
        std::string path;
        ~RemoveOnExit() { std::filesystem::remove_all(path); }
    } removeOnExit{dir};
    auto start = Clock::now();
    if (!bench::WriteInChildren(kMaxPhotos, kWriters, [&](int i) {
            bench::WriteSyntheticPhoto(PhotoPath(dir, i), kWidth, kHeight,
                                       std::uint64_t(i) * 7919 + 3, 200, false);
        })) {
        std::fprintf(stderr, "could not write the photos\n");
        return 1;
    }
    std::uintmax_t photoBytes = 0;
    for (int i = 0; i < kMaxPhotos; ++i)
        photoBytes += std::filesystem::file_size(PhotoPath(dir, i));
    std::printf("wrote %d photos %dx%d, %.1f MB each on average, in %.1f s\n", kMaxPhotos, kWidth,
                kHeight, double(photoBytes) / kMaxPhotos / 1e6, MsSince(start) / 1000);

    QGuiApplication app(argc, argv);
    int status = 0;
    {
        Program program;
        // The documents, made as the user makes them: photos loaded, a pair shown.
        for (int n : kSizes) {
            program.Clear();
            for (int i = 0; i < n; ++i) {
                if (i < 2) {
                    PhotoSet& p = program.photos;
                    Manag* page = i == 0 ? p.pages.front() : p.pages.back();
                    page->pagePicture->LoadFromFile(PhotoPath(dir, i));
                    page->pagePicture->PlaceByPoints(PointD{0, 0}, PointD{0, 100});
                } else {
                    program.photos.AddPhoto(PhotoPath(dir, i));
                }
            }
            program.photos.ShowPair(1, 2);
            if (!program.data.SaveDocument(DocPath(dir, n))) {
                std::fprintf(stderr, "save failed\n");
                return 1;
            }
            // The document of 20 photos: its save, against a durable copy of
            // its bytes. The disk is synced before each writer, or an fsync
            // may also wait for what the other left unflushed.
            if (n != kSavedSize)
                continue;
            const std::string doc = DocPath(dir, n);
            const std::size_t size = std::filesystem::file_size(doc);
            std::vector<char> bytes(size);
            if (!ReadInto(doc, bytes, size)) {
                std::fprintf(stderr, "could not read the document\n");
                return 1;
            }
            std::vector<double> save, copy;
            // The two writers take turns at going first.
            auto timeSave = [&] {
                ::sync();
                const auto t = Clock::now();
                const bool ok = program.data.SaveDocument(doc);
                save.push_back(MsSince(t));
                return ok;
            };
            auto timeCopy = [&] {
                ::sync();
                const auto t = Clock::now();
                const bool ok = DurableCopy(bytes, size, dir + "/plain.bin");
                copy.push_back(MsSince(t));
                return ok;
            };
            for (int run = 0; run < kRuns; ++run) {
                const bool ok = run % 2 == 0 ? timeSave() && timeCopy() : timeCopy() && timeSave();
                if (!ok) {
                    std::fprintf(stderr, "save or durable copy failed\n");
                    return 1;
                }
            }
            std::filesystem::remove(dir + "/plain.bin");
            std::printf(
                "save %d photos (%.0f MB): median %.0f ms; limit (write the same bytes, fsync, "
                "rename, fsync the folder): median %.0f ms; ratio %.2f\n",
                n, double(size) / 1e6, Median(save), Median(copy), Median(save) / Median(copy));
        }
        program.Clear();

        // Opening each document until both views have painted, against a
        // plain read of the file and the decode of the two shown photos at
        // the view's scale, run by run in turn.
        const ViewPort vp = FittedView();
        const int divisor = DivisorFor(vp.GetMatrix().m11);
        QImage left(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
        QImage right(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
        std::vector<char> buffer(std::filesystem::file_size(DocPath(dir, kMaxPhotos)), 1);
        std::vector<double> openMs, limitMs;
        {
            // The decoder's first use loads its plugin; that is no part of the limit.
            QImage warm(64, 64, QImage::Format_RGB32);
            warm.fill(Qt::gray);
            QByteArray jpeg;
            QBuffer out(&jpeg);
            out.open(QIODevice::WriteOnly);
            warm.save(&out, "JPEG");
            DecodeScaled(jpeg, 2);
        }
        for (int n : kSizes) {
            const std::string doc = DocPath(dir, n);
            const std::size_t size = std::filesystem::file_size(doc);
            if (size > buffer.size())
                buffer.assign(size, 1);
            std::vector<double> open, limit;
            QByteArray shown[2];
            for (int run = 0; run < kRuns && status == 0; ++run) {
                program.Clear();
                start = Clock::now();
                if (!program.OpenAndPaint(doc, left, right, vp)) {
                    status = 1;
                    break;
                }
                open.push_back(MsSince(start));
                if (run == 0) {
                    // The bytes of the photos shown; a part of what the limit reads.
                    const ViewId views[] = {ViewId::LeftPhoto, ViewId::RightPhoto};
                    for (int v = 0; v < 2; ++v) {
                        const auto& b =
                            program.shell.ShownPage(views[v])->pagePicture->GetPictureBytes();
                        shown[v] = QByteArray(b.data(), qsizetype(b.size()));
                    }
                }

                start = Clock::now();
                bool ok = ReadInto(doc, buffer, size);
                bool second = false;
                std::thread other([&] { second = DecodeScaled(shown[1], divisor); });
                ok = DecodeScaled(shown[0], divisor) && ok;
                other.join();
                ok = ok && second;
                limit.push_back(MsSince(start));
                if (!ok) {
                    std::fprintf(stderr, "limit: read or decode failed\n");
                    status = 1;
                }
            }
            if (status != 0)
                break;
            openMs.push_back(Median(open));
            limitMs.push_back(Median(limit));
            std::printf(
                "open %d photos (%.0f MB) until both views painted: median %.0f ms; limit (read() "
                "the file + decode the two shown photos at 1/%d, both at once): median %.0f ms; "
                "ratio %.2f%s\n",
                n, double(size) / 1e6, openMs.back(), divisor, limitMs.back(),
                openMs.back() / limitMs.back(), n == 20 ? " (target <= 1.2)" : "");
        }
        if (status == 0) {
            std::printf(
                "open 60 photos / open 10 photos: %.2f (target <= 1.3); the limit's own: %.2f\n",
                openMs[2] / openMs[0], limitMs[2] / limitMs[0]);
        }
        if (!program.messages.Texts().empty())
            std::printf("messages: %s\n", program.messages.Texts().front().c_str());
        program.Clear();
    }

    if (status == 0) {
        std::fflush(stdout);
        const std::string jpegBytes = std::to_string(photoBytes);
        const std::string count = std::to_string(kMaxPhotos);
        const std::string doc = DocPath(dir, kMaxPhotos);
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/proc/self/exe", argv[0], "--resident-after-open", doc.c_str(),
                  jpegBytes.c_str(), count.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int childStatus = 0;
        if (pid < 0 || waitpid(pid, &childStatus, 0) != pid || !WIFEXITED(childStatus) ||
            WEXITSTATUS(childStatus) != 0) {
            std::fprintf(stderr, "the memory measurement failed\n");
            status = 1;
        }
    }
    return status;
}
