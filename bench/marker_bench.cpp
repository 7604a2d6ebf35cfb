// The marker pass over eight 24-megapixel photos, each with a marker rendered
// in, against two references measured in the same run:
// - the limit: the bare detection the pass does (decoding, a half-size copy,
//   a full-resolution crop around the marker), one process per photo on all
//   cores, so that nothing is shared between the photos;
// - the former pass, which searches each whole picture at full resolution.
// Beside them, the decoding of the pictures alone as the passes do it, and
// the pass as the user starts it: the recognise button of the measuring-object
// dialog in the main window (offscreen), the photos freshly loaded and shown,
// against the pass as the limit.
// The photos are rendered once into a folder under the temporary folder that
// later runs reuse. Each figure comes from a child process (this program
// started again with a flag), so each peak memory is that process's own.
//
//   mrv_bench_marker                  the benchmark on 24-megapixel photos
//   mrv_bench_marker --small          the same on 6-megapixel photos, a quick check
//   mrv_bench_marker --bare FILE      (child) bare detection of one photo
//   mrv_bench_marker --decode DIR     (child) the pictures' decoding alone
//   mrv_bench_marker --pass KIND DIR  (child) the pass, KIND "new" or "old"
//   mrv_bench_marker --dialog DIR     (child) the dialog's button
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/MarkerPhoto.h"
#include "app/MainFrame.h"
#include "app/OrientDlg.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "orientation/PhotoSet.h"
#include "platform/MessageBox.h"
#include "model/BmpRect.h"
#include "model/Manag.h"
#include "orientation/CameraModel.h"
#include "orientation/MZavod3.h"
#include "orientation/Orientir.h"

namespace {

constexpr int kPhotos = 8;
constexpr int kWidth = 6000, kHeight = 4000;
constexpr double kSide = 0.5;

double PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A marker photo stored as a camera would store it.
void WritePhoto(const std::string& path, int seed, int divisor) {
    cv::Mat photo = bench::RenderMarkerPhoto(seed, kWidth, kHeight);
    if (divisor > 1)
        cv::resize(photo, photo, cv::Size(kWidth / divisor, kHeight / divisor), 0, 0,
                   cv::INTER_AREA);
    cv::imwrite(path, photo, {cv::IMWRITE_JPEG_QUALITY, 92});
}

std::string PhotoPath(const std::string& dir, int i) {
    return dir + "/IMG_" + std::to_string(100 + i) + ".JPG";
}

// Child: decoding and the bare reduced-then-crop detection of one photo.
// Prints "found peakMB".
int RunBare(const char* path) {
    const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    cv::Mat grey, half;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, half, cv::Size(image.cols / 2, image.rows / 2), 0, 0, cv::INTER_AREA);
    grey.release();
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    DetectMarkers(half, MarkerRefinement::AprilTag, corners, ids);
    const auto zero = std::find(ids.begin(), ids.end(), 0);
    if (zero == ids.end()) {
        DetectMarkers(image, MarkerRefinement::AprilTag, corners, ids);
    } else {
        const cv::Rect box = cv::boundingRect(corners[std::size_t(zero - ids.begin())]);
        const cv::Rect full(box.x * 2, box.y * 2, box.width * 2, box.height * 2);
        const int margin = std::max(full.width, full.height) / 2;
        const cv::Rect crop =
            (full + cv::Size(2 * margin, 2 * margin) - cv::Point(margin, margin)) &
            cv::Rect(0, 0, image.cols, image.rows);
        DetectMarkers(image(crop), MarkerRefinement::AprilTag, corners, ids);
    }
    const bool found = std::find(ids.begin(), ids.end(), 0) != ids.end();
    std::printf("%d %.1f\n", found ? 1 : 0, PeakMb());
    return 0;
}

struct Pages {
    std::vector<std::unique_ptr<Manag>> owned;
    std::list<Manag*> list;
};

// The folder's photos as pages of a document: bytes read, pixels not decoded.
Pages LoadPages(const std::string& dir) {
    Pages pages;
    for (int i = 0; i < kPhotos; ++i) {
        const std::string path = PhotoPath(dir, i);
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto page = std::make_unique<Manag>();
        const std::string name = std::filesystem::path(path).filename().string();
        page->name = name;
        page->pagePicture->LoadFromStream(std::move(bytes), name, name, name);
        pages.list.push_back(page.get());
        pages.owned.push_back(std::move(page));
    }
    return pages;
}

// Child: the pictures' decoding alone, as the pass does it, a thread per
// photo. Prints "seconds peakMB".
int RunDecode(const std::string& dir, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Pages pages = LoadPages(dir);
    const bench::Clock::time_point t0 = bench::Clock::now();
    std::vector<std::thread> threads;
    for (Manag* page : pages.list)
        threads.emplace_back([page] { page->pagePicture->GetGreyMat(); });
    for (std::thread& t : threads)
        t.join();
    std::printf("%.3f %.1f\n", bench::MsSince(t0) / 1000, PeakMb());
    return 0;
}

// Child: the program's pass over the folder's photos. Prints "seconds found
// peakMB", then one line per photo with its corners A, B, C, D (or nothing).
int RunPass(const std::string& kind, const std::string& dir, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CameraModel camera;
    bench::TakeMarkerCamera(camera);

    Pages loaded = LoadPages(dir);
    const std::list<Manag*>& pages = loaded.list;
    const MarkerSearchScale scale =
        kind == "old" ? MarkerSearchScale::Full : MarkerSearchScale::ReducedThenCrop;
    const bench::Clock::time_point t0 = bench::Clock::now();
    RecognizeArucoMarkers(pages, kSide, 0, scale);
    const double seconds = bench::MsSince(t0) / 1000;
    int found = 0;
    std::ostringstream corners;
    for (Manag* page : pages) {
        if (const Orientir* o = page->FindOrientir()) {
            ++found;
            for (const PointD& p : o->CornerPositions())
                corners << ' ' << p.x << ' ' << p.y;
        }
        corners << '\n';
    }
    std::printf("%.3f %d %.1f\n%s", seconds, found, PeakMb(), corners.str().c_str());
    return 0;
}

// Child: the recognise button of the measuring-object dialog in the main
// window, the folder's photos just loaded and shown in the photo views (their
// display decodes still running, as after opening them). Prints "seconds
// found peakMB messages", then the corners as the pass child does.
int RunDialog(const std::string& dir, int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The dialog reads and writes its files under the user's data folder.
    const std::string home = dir + "/home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    QApplication app(argc, argv);
    RegisterNodeShapes();
    RegisterOrientirShapes();
    platform::MessageRecorder messages;
    auto frame = std::make_unique<CMainFrame>();
    frame->resize(1400, 900);
    frame->show();
    QApplication::processEvents();
    bench::TakeMarkerCamera(*frame->camera);
    Pages loaded = LoadPages(dir);
    for (Manag* p : frame->photoSet.pages)
        delete p;
    frame->photoSet.pages = loaded.list;
    for (std::unique_ptr<Manag>& page : loaded.owned)
        page.release();  // the photo set owns them now
    frame->photoSet.leftPos = frame->photoSet.pages.begin();
    frame->photoSet.rightPos = std::next(frame->photoSet.pages.begin());
    frame->photoSet.dABi = frame->photoSet.dBCi = kSide;
    frame->SetDefaultLayout();
    frame->FitToWindow(ViewId::LeftPhoto);
    frame->FitToWindow(ViewId::RightPhoto);
    frame->RedrawAllViews();
    QApplication::processEvents();
    frame->Action(32775)->trigger();
    OrientDlg* dlg = OrientDlgInstance();
    auto* button = dlg ? dlg->findChild<QAbstractButton*>("10428") : nullptr;
    if (!button) {
        std::fprintf(stderr, "no measuring-object dialog or no recognise button\n");
        return 1;
    }
    const bench::Clock::time_point t0 = bench::Clock::now();
    button->click();
    const double seconds = bench::MsSince(t0) / 1000;
    int found = 0;
    std::ostringstream corners;
    for (Manag* page : frame->photoSet.pages) {
        if (const Orientir* o = page->FindOrientir()) {
            ++found;
            for (const PointD& p : o->CornerPositions())
                corners << ' ' << p.x << ' ' << p.y;
        }
        corners << '\n';
    }
    std::printf("%.3f %d %.1f %zu\n%s", seconds, found, PeakMb(), messages.Texts().size(),
                corners.str().c_str());
    std::fflush(stdout);
    frame->ResetMode(false);
    frame.reset();
    FrameState() = MainFrameState{};
    return 0;
}

// This program started again with the given flag and path.
FILE* StartChild(const std::string& flags, const std::string& path) {
    std::string command = "'";
    command += std::filesystem::read_symlink("/proc/self/exe").string();
    command += "' ";
    command += flags;
    command += " '";
    command += path;
    command += "'";
    return popen(command.c_str(), "r");
}

struct PassResult {
    double seconds = 0;
    int found = 0;
    double peakMb = 0;
    int messages = 0;                          // the dialog's only
    std::vector<std::vector<double>> corners;  // per photo
    bool ok = false;
};

PassResult Pass(const std::string& flags, const std::string& dir) {
    PassResult r;
    FILE* out = StartChild(flags, dir);
    if (!out)
        return r;
    std::string text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    r.ok = pclose(out) == 0;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    r.ok = r.ok && std::sscanf(line.c_str(), "%lf %d %lf %d", &r.seconds, &r.found, &r.peakMb,
                               &r.messages) >= 3;
    while (std::getline(in, line)) {
        std::istringstream values(line);
        r.corners.emplace_back(std::istream_iterator<double>(values),
                               std::istream_iterator<double>());
    }
    return r;
}

// Largest distance between the corners the two passes found, in pixels; -1
// when they did not find the same markers.
double LargestCornerDifference(const PassResult& a, const PassResult& b) {
    if (a.corners.size() != b.corners.size())
        return -1;
    double largest = 0;
    for (std::size_t i = 0; i < a.corners.size(); ++i) {
        if (a.corners[i].size() != b.corners[i].size())
            return -1;
        for (std::size_t k = 0; k + 1 < a.corners[i].size(); k += 2)
            largest = std::max(largest, std::hypot(a.corners[i][k] - b.corners[i][k],
                                                   a.corners[i][k + 1] - b.corners[i][k + 1]));
    }
    return largest;
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT met";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--bare") == 0)
        return RunBare(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--decode") == 0)
        return RunDecode(argv[2], argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--pass") == 0)
        return RunPass(argv[2], argv[3], argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--dialog") == 0)
        return RunDialog(argv[2], argc, argv);
    const int divisor = argc == 2 && std::strcmp(argv[1], "--small") == 0 ? 2 : 1;

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Rendering is slow: the photos are kept for the next run.
    const std::string dir = (std::filesystem::temp_directory_path() /
                             ("mrv_marker_bench_" + std::to_string(kWidth / divisor) + "x" +
                              std::to_string(kHeight / divisor)))
                                .string();
    bool rendered = true;
    for (int i = 0; i < kPhotos; ++i)
        rendered = rendered && std::filesystem::exists(PhotoPath(dir, i));
    if (rendered) {
        std::printf("photos of %d x %d from %s\n", kWidth / divisor, kHeight / divisor,
                    dir.c_str());
    } else {
        std::filesystem::create_directories(dir);
        std::printf("rendering %d photos of %d x %d into %s...\n", kPhotos, kWidth / divisor,
                    kHeight / divisor, dir.c_str());
        if (!bench::WriteInChildren(kPhotos, int(std::min<unsigned>(cores, kPhotos)),
                                    [&](int i) { WritePhoto(PhotoPath(dir, i), i, divisor); }))
            return 1;
    }

    // The limit: one process per photo, as many at once as there are cores.
    double limit = 0, barePeak = 0, bareSum = 0;
    int bareFound = 0;
    {
        const bench::Clock::time_point t0 = bench::Clock::now();
        for (int first = 0; first < kPhotos; first += int(cores)) {
            std::vector<FILE*> children;
            for (int i = first; i < std::min(kPhotos, first + int(cores)); ++i)
                children.push_back(StartChild("--bare", PhotoPath(dir, i)));
            for (FILE* child : children) {
                int found = 0;
                double peak = 0;
                if (!child || std::fscanf(child, "%d %lf", &found, &peak) != 2)
                    return 1;
                pclose(child);
                bareFound += found;
                barePeak = std::max(barePeak, peak);
                bareSum += peak;
            }
        }
        limit = bench::MsSince(t0) / 1000;
    }

    double decode = 0, decodePeak = 0;
    {
        FILE* child = StartChild("--decode", dir);
        if (!child || std::fscanf(child, "%lf %lf", &decode, &decodePeak) != 2)
            return 1;
        pclose(child);
    }
    const PassResult now = Pass("--pass new", dir);
    const PassResult old = Pass("--pass old", dir);
    const PassResult dialog = Pass("--dialog", dir);
    std::filesystem::remove_all(dir + "/home");
    if (!now.ok || !old.ok || !dialog.ok)
        return 1;

    const double toLimit = now.seconds / limit;
    const double speedUp = old.seconds / now.seconds;
    std::printf("processor cores:                              %u\n", cores);
    std::printf(
        "limit, bare detection, a process per photo:   %7.2f s (marker 0 in %d of %d; "
        "peak %.0f MiB in the largest process, %.0f MiB summed)\n",
        limit, bareFound, kPhotos, barePeak, bareSum);
    std::printf("decoding alone, as both passes do, at once:   %7.2f s (peak %.0f MiB)\n", decode,
                decodePeak);
    std::printf(
        "pass, half size then crop:                    %7.2f s (%d of %d found; peak "
        "%.0f MiB)\n",
        now.seconds, now.found, kPhotos, now.peakMb);
    std::printf(
        "former pass, whole pictures:                  %7.2f s (%d of %d found; peak "
        "%.0f MiB)\n",
        old.seconds, old.found, kPhotos, old.peakMb);
    std::printf(
        "the dialog's button, photos just shown:       %7.2f s (%d of %d found; %d messages; "
        "peak %.0f MiB)\n",
        dialog.seconds, dialog.found, kPhotos, dialog.messages, dialog.peakMb);
    std::printf("largest corner difference between the passes: %.4f px (-1: different markers)\n",
                LargestCornerDifference(now, old));
    std::printf("largest corner difference, dialog and pass:   %.4f px (-1: different markers)\n",
                LargestCornerDifference(dialog, now));
    std::printf("pass / limit:      %5.2f (target at most 1.2: %s)\n", toLimit,
                Verdict(toLimit <= 1.2));
    const double dialogToPass = dialog.seconds / now.seconds;
    std::printf("dialog / pass:     %5.2f (target at most 1.2: %s)\n", dialogToPass,
                Verdict(dialogToPass <= 1.2));
    std::printf("former / pass:     %5.2f (target at least 6: %s)\n", speedUp,
                Verdict(speedUp >= 6));
    std::printf("pass peak memory:  %5.0f MiB (target at most 1536 MiB: %s)\n", now.peakMb,
                Verdict(now.peakMb <= 1536));
    return 0;
}
