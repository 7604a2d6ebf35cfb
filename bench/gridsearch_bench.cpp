// The "Nikon P500" grid search of the tuning dialog on two photos and 20
// stereo points: every grid point recomputes the orientation with poses and
// reads four dimension lines of the Plan, and the results are written to
// their files. Beside it, in the same run, the bare recomputation called as
// many times in a plain loop: the limit the search cannot beat.
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchSupport.h"
#include "calibration/GridSearch.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "platform/FileIO.h"
#include "shapes/DimLine.h"
#include "tests/orientation/SyntheticScene.h"

namespace {

constexpr int kPoints = 20;
constexpr double kTargetSeconds = 10.0;

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    RegisterNodeShapes();
    RegisterOrientirShapes();
    RegisterDimensionShapes();

    SceneShell shell;
    Shell* previous = SetShellInstance(&shell);
    CameraModel model;
    scene::Calibrate(model);
    auto photos = std::make_unique<PhotoSet>();
    for (Manag* p : photos->pages)
        delete p;
    photos->pages.clear();
    PlanManagers plans;

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mrv-gridsearch";
    std::filesystem::create_directories(dir);
    // The pose pass takes only photos with a picture; JPEG checks quickly.
    const std::string picture = (dir / "blank.jpg").string();
    QImage blank(4000, 3000, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    blank.save(QString::fromStdString(picture));
    const std::vector<scene::TrueCamera> all = scene::Cameras();
    const std::vector<scene::TrueCamera> cameras{all[0], all[2]};
    for (const scene::TrueCamera& c : cameras) {
        auto page = scene::MakePage(model, c, 1.7, 1.7);
        page->pagePicture->LoadFromFile(picture);
        photos->pages.push_back(page.release());
    }
    photos->leftPos = photos->pages.begin();
    photos->rightPos = std::next(photos->pages.begin());
    Manag* left = photos->pages.front();
    Manag* right = photos->pages.back();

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
                return 1;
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
    photos->AddAllPlanPoints();

    ManagPlan& plan = plans.Plan(left->orientNumber);
    std::vector<std::function<double()>> lengths;
    for (auto [a, b] : GridSearchLines(GridSearchKind::P500)) {
        auto* line = new DimLine;
        line->nodeA = plan.FindNodeByNumber(a, left->pageNumber, right->pageNumber);
        line->nodeB = plan.FindNodeByNumber(b, left->pageNumber, right->pageNumber);
        if (!line->nodeA || !line->nodeB) {
            std::fprintf(stderr, "no Plan point %d or %d\n", a, b);
            return 1;
        }
        plan.drawList.Add(line);
        lengths.push_back([line] { return line->length; });
    }

    // Warm-up: the first recomputations fill the caches and the allocator.
    for (int k = 0; k < 1000; ++k)
        model.RecomputeOrientation(true);

    // The search as the dialog runs it, less the progress window.
    const auto searchStart = bench::Clock::now();
    GridSearchHooks hooks;
    hooks.recompute = [&model] { model.RecomputeOrientation(true); };
    hooks.clockMs = [searchStart] { return static_cast<long long>(bench::MsSince(searchStart)); };
    const GridSearchResult result = RunGridSearch(GridSearchKind::P500, model, lengths, hooks);
    const bool written =
        platform::WriteFileAtomic((dir / "value.txt").string(), result.fileText) &&
        platform::WriteFileAtomic((dir / "fotoBase1.xml").string(),
                                  SampleCameraBaseText(result.candidates, "Nikon", "P500"));
    const double searchMs = bench::MsSince(searchStart);
    const int count = std::atoi(result.message.c_str() + 6);  // "count=N\n..."

    // The same number of bare recomputations.
    const auto bareStart = bench::Clock::now();
    for (int k = 0; k < count; ++k)
        model.RecomputeOrientation(true);
    const double bareMs = bench::MsSince(bareStart);

    std::printf("P500 grid search, 2 photos, %d points: %d recomputations, %zu candidates%s\n",
                kPoints, count, result.candidates.size(), written ? "" : " (files not written)");
    std::printf("  search with its bookkeeping and files: %.2f s (%.3f ms per point)\n",
                searchMs / 1e3, searchMs / count);
    std::printf("  bare recomputation x %d:             %.2f s (%.3f ms each)\n", count,
                bareMs / 1e3, bareMs / count);
    std::printf("  ratio search / bare: %.3f\n", searchMs / bareMs);
    std::printf("  target: under %.0f s -> %s\n", kTargetSeconds,
                searchMs / 1e3 < kTargetSeconds ? "met" : "missed");

    std::filesystem::remove_all(dir);
    SetShellInstance(previous);
    return 0;
}
