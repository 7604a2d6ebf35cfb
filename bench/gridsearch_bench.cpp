// The "Nikon P500" grid search of the tuning dialog on two photos and 20
// stereo points: every grid point recomputes the orientation with poses and
// reads four dimension lines of the Plan, and the results are written to
// their files. Measured twice in one run: the core search with its files, on
// the scene alone, and the dialog's own path, the button of the tuning
// dialog in the main window (offscreen) with its progress window, against
// which the core search is the limit. Beside them, the bare recomputation
// called as many times in a plain loop: the limit the core search cannot beat.
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/MainFrame.h"
#include "bench/BenchSupport.h"
#include "calibration/GridSearch.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "orientation/LineView.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "shapes/DimLine.h"
#include "tests/orientation/SyntheticScene.h"

namespace {

constexpr int kPoints = 20;
constexpr double kTargetSeconds = 10.0;
constexpr double kDialogLimit = 1.2;  // the dialog's path against the core search

// Processor time of the whole process, all threads, in milliseconds: on a
// machine shared with other jobs it varies far less than the wall clock.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Two posed photos of the scene with kPoints stereo pairs, the Plan points,
// and the search's dimension lines on the photos' Plan. False after a message.
bool BuildScene(CameraModel& model, PhotoSet& photos, PlanManagers& plans,
                const std::string& picture, std::vector<std::function<double()>>& lengths) {
    scene::Calibrate(model);
    for (Manag* p : photos.pages)
        delete p;
    photos.pages.clear();
    const std::vector<scene::TrueCamera> all = scene::Cameras();
    const std::vector<scene::TrueCamera> cameras{all[0], all[2]};
    for (const scene::TrueCamera& c : cameras) {
        auto page = scene::MakePage(model, c, 1.7, 1.7);
        page->pagePicture->LoadFromFile(picture);
        photos.pages.push_back(page.release());
    }
    photos.leftPos = photos.pages.begin();
    photos.rightPos = std::next(photos.pages.begin());
    Manag* left = photos.pages.front();
    Manag* right = photos.pages.back();

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> xy(-2.5, 2.5), z(0, 1.5);
    // Points 1 to 4 are the corners of a rectangle of the search's sizes, so
    // that every grid point passes its test and the search keeps them all:
    // its bookkeeping and files at their largest.
    const cv::Point3d corners[] = {
        {-1.131, -0.717, 0}, {1.131, -0.717, 0}, {1.131, 0.717, 0}, {-1.131, 0.717, 0}};
    for (int number = 1; number <= kPoints;) {
        const cv::Point3d p =
            number <= 4 ? corners[number - 1] : cv::Point3d{xy(rng), xy(rng), z(rng)};
        if (!scene::InPicture(model, cameras[0], p) || !scene::InPicture(model, cameras[1], p)) {
            if (number <= 4) {
                std::fprintf(stderr, "corner %d out of a picture\n", number);
                return false;
            }
            continue;
        }
        auto* a = new MapNode(scene::Pixel(model, cameras[0], p), "");
        a->SetNumberAndPartner(number, &right->nodeList, 0);
        left->nodeList.Add(a);
        auto* b = new MapNode(scene::Pixel(model, cameras[1], p), "");
        b->SetNumberAndPartner(number, &left->nodeList, 0);
        right->nodeList.Add(b);
        ++number;
    }
    model.ComputePoses();
    photos.leftPos = photos.pages.begin();
    photos.rightPos = std::next(photos.pages.begin());
    photos.AddAllPlanPoints();

    ManagPlan& plan = plans.Plan(left->orientNumber);
    lengths.clear();
    for (auto [a, b] : GridSearchLines(GridSearchKind::P500)) {
        auto* line = new DimLine;
        line->nodeA = plan.FindNodeByNumber(a, left->pageNumber, right->pageNumber);
        line->nodeB = plan.FindNodeByNumber(b, left->pageNumber, right->pageNumber);
        if (!line->nodeA || !line->nodeB) {
            std::fprintf(stderr, "no Plan point %d or %d\n", a, b);
            delete line;
            return false;
        }
        plan.drawList.Add(line);
        lengths.push_back([line] { return line->length; });
    }
    // Warm-up: the first recomputations fill the caches and the allocator.
    for (int k = 0; k < 1000; ++k)
        model.RecomputeOrientation(true);
    return true;
}

struct CoreFigures {
    double searchMs = 0;
    double searchCpuMs = 0;
    double bareMs = 0;
    int count = 0;
    std::size_t candidates = 0;
    bool written = false;
};

// The search as the dialog runs it, less the dialog, on the scene alone.
bool RunCore(const std::filesystem::path& dir, const std::string& picture, CoreFigures& out) {
    SceneShell shell;
    Shell* previous = SetShellInstance(&shell);
    bool ok = false;
    {
        CameraModel model;
        PhotoSet photos;
        PlanManagers plans;
        std::vector<std::function<double()>> lengths;
        if (BuildScene(model, photos, plans, picture, lengths)) {
            const auto searchStart = bench::Clock::now();
            const double cpuStart = CpuMs();
            GridSearchHooks hooks;
            hooks.recompute = [&model] { model.RecomputeOrientation(true); };
            hooks.clockMs = [searchStart] {
                return static_cast<long long>(bench::MsSince(searchStart));
            };
            const GridSearchResult result =
                RunGridSearch(GridSearchKind::P500, model, lengths, hooks);
            out.written =
                platform::WriteFileAtomic((dir / "value.txt").string(), result.fileText) &&
                platform::WriteFileAtomic((dir / "fotoBase1.xml").string(),
                                          SampleCameraBaseText(result.candidates, "Nikon", "P500"));
            out.searchMs = bench::MsSince(searchStart);
            out.searchCpuMs = CpuMs() - cpuStart;
            out.count = std::atoi(result.message.c_str() + 6);  // "count=N\n..."
            out.candidates = result.candidates.size();

            // The same number of bare recomputations.
            const auto bareStart = bench::Clock::now();
            for (int k = 0; k < out.count; ++k)
                model.RecomputeOrientation(true);
            out.bareMs = bench::MsSince(bareStart);
            ok = true;
        }
    }
    SetShellInstance(previous);
    return ok;
}

// The button of the tuning dialog in the main window, progress window and
// closing message included; the message is answered at once.
bool RunDialog(const std::string& picture, double& ms, double& cpuMs, std::string& message) {
    platform::MessageRecorder messages;
    auto frame = std::make_unique<CMainFrame>();
    frame->resize(1400, 900);
    frame->show();
    QApplication::processEvents();
    frame->SetDefaultLayout();
    std::vector<std::function<double()>> lengths;
    if (!BuildScene(*frame->camera, frame->photoSet, frame->plans, picture, lengths))
        return false;
    frame->FitToWindow(ViewId::LeftPhoto);
    frame->FitToWindow(ViewId::RightPhoto);
    frame->RedrawAllViews();
    QApplication::processEvents();
    frame->OnCalibration();
    QDialog* dlg = frame->DialogOf(CMainFrame::Dialog::Calib);
    auto* button = dlg ? dlg->findChild<QPushButton*>("10430") : nullptr;
    if (!button) {
        std::fprintf(stderr, "no tuning dialog or no \"Nikon P500\" button\n");
        return false;
    }
    QApplication::processEvents();
    const auto start = bench::Clock::now();
    const double cpuStart = CpuMs();
    button->click();
    ms = bench::MsSince(start);
    cpuMs = CpuMs() - cpuStart;
    message = messages.Texts().empty() ? "" : messages.Texts().back();
    frame->ResetMode(false);
    QApplication::processEvents();
    frame.reset();
    FrameState() = MainFrameState{};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mrv-gridsearch-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The dialog writes its files under the user's data folder: a private one.
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    QApplication app(argc, argv);
    RegisterNodeShapes();
    RegisterOrientirShapes();
    RegisterStereoShapes();
    RegisterDimensionShapes();

    // The pose pass takes only photos with a picture; JPEG checks quickly.
    const std::string picture = (dir / "blank.jpg").string();
    QImage blank(4000, 3000, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    blank.save(QString::fromStdString(picture));

    // The core search before and after the dialog's path, the faster one
    // kept: the limit is not raised by a moment of load on the machine.
    CoreFigures core, again;
    if (!RunCore(dir, picture, core))
        return 1;
    double dialogMs = 0, dialogCpuMs = 0;
    std::string message;
    if (!RunDialog(picture, dialogMs, dialogCpuMs, message))
        return 1;
    if (!RunCore(dir, picture, again))
        return 1;
    std::printf(
        "core search, before and after the dialog's path: %.2f s, %.2f s "
        "(processor %.2f s, %.2f s)\n",
        core.searchMs / 1e3, again.searchMs / 1e3, core.searchCpuMs / 1e3, again.searchCpuMs / 1e3);
    const double coreCpuMs = std::min(core.searchCpuMs, again.searchCpuMs);
    if (again.searchMs < core.searchMs)
        core = again;
    const bool sameCount = message.rfind("count=" + std::to_string(core.count) + "\n", 0) == 0;

    std::printf("P500 grid search, 2 photos, %d points: %d recomputations, %zu candidates%s\n",
                kPoints, core.count, core.candidates, core.written ? "" : " (files not written)");
    std::printf("  core search with its bookkeeping and files: %.2f s (%.3f ms per point)\n",
                core.searchMs / 1e3, core.searchMs / core.count);
    std::printf("  bare recomputation x %d:                  %.2f s (%.3f ms each)\n", core.count,
                core.bareMs / 1e3, core.bareMs / core.count);
    std::printf("  ratio core search / bare: %.3f\n", core.searchMs / core.bareMs);
    std::printf("  target: core search under %.0f s -> %s\n", kTargetSeconds,
                core.searchMs / 1e3 < kTargetSeconds ? "met" : "missed");
    std::printf(
        "  tuning dialog's button, progress window included: %.2f s (%.3f ms per point)%s\n",
        dialogMs / 1e3, dialogMs / core.count,
        sameCount ? "" : " (its message does not name the same count)");
    std::printf("  ratio dialog / core search, wall clock: %.3f\n", dialogMs / core.searchMs);
    std::printf(
        "  processor time, dialog %.2f s / core search %.2f s: ratio %.3f (limit %.1f) -> %s\n",
        dialogCpuMs / 1e3, coreCpuMs / 1e3, dialogCpuMs / coreCpuMs, kDialogLimit,
        dialogCpuMs / coreCpuMs <= kDialogLimit ? "met" : "missed");
    std::printf("  closing message: %s\n", message.c_str());

    std::filesystem::remove_all(dir);
    return 0;
}
