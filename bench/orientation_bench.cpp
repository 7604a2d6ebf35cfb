// The whole orientation recompute with poses: 50 photos round a scene and
// 1,000 (then 2,000) stereo points, each marked on two neighbouring photos.
// Prints the median time of a recompute over several runs of each size and
// the ratio of the two medians.
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchSupport.h"
#include "document/ProjectData.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "tests/orientation/SyntheticScene.h"

namespace {

constexpr int kRuns = 5;

double RecomputeSeconds(int photoCount, int pointCount, const std::string& picture) {
    SceneShell shell;
    Shell* previous = SetShellInstance(&shell);
    CameraModel model;
    scene::Calibrate(model);
    auto photos = std::make_unique<PhotoSet>();
    for (Manag* p : photos->pages)
        delete p;
    photos->pages.clear();
    PlanManagers plans;

    std::vector<scene::TrueCamera> cameras;
    for (int i = 0; i < photoCount; ++i) {
        const double a = 2 * 3.14159265358979 * i / photoCount;
        cameras.push_back(scene::LookAt("c" + std::to_string(i),
                                        {9 * std::cos(a), 9 * std::sin(a), 5}, {0, 0, 0.5},
                                        {0, 0, 1}, 4000, 3000));
        auto page = scene::MakePage(model, cameras.back(), 1.7, 1.7);
        page->pagePicture->LoadFromFile(picture);
        photos->pages.push_back(page.release());
    }
    photos->leftPos = photos->pages.begin();
    photos->rightPos = std::next(photos->pages.begin());

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> xy(-2.5, 2.5), z(0, 1.5);
    std::vector<Manag*> pages(photos->pages.begin(), photos->pages.end());
    int placed = 0;
    for (int attempt = 0; placed < pointCount && attempt < pointCount * 20; ++attempt) {
        const cv::Point3d p{xy(rng), xy(rng), z(rng)};
        const int a = placed % photoCount, b = (a + 1) % photoCount;
        if (!scene::InPicture(model, cameras[a], p) || !scene::InPicture(model, cameras[b], p))
            continue;
        const int number = placed / photoCount + 1;
        auto* na = new MapNode(scene::Pixel(model, cameras[a], p), "");
        na->SetNumberAndPartner(number, &pages[b]->nodeList, 0);
        pages[a]->nodeList.Add(na);
        auto* nb = new MapNode(scene::Pixel(model, cameras[b], p), "");
        nb->SetNumberAndPartner(number, &pages[a]->nodeList, 0);
        pages[b]->nodeList.Add(nb);
        ++placed;
    }
    model.ComputePoses();
    photos->AddAllPlanPoints();

    const auto start = std::chrono::steady_clock::now();
    model.RecomputeOrientation(true);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SetShellInstance(previous);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    RegisterNodeShapes();
    RegisterOrientirShapes();
    // A JPEG: the photos' pictures are only checked when loaded, and JPEG
    // checks at a reduced size, so building the scenes stays quick.
    const std::string picture =
        (std::filesystem::temp_directory_path() / "mrv-orientation-bench.jpg").string();
    QImage blank(4000, 3000, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    blank.save(QString::fromStdString(picture));

    RecomputeSeconds(50, 200, picture);  // warm-up
    // Each run builds its scene anew; the sizes take turns so that a slow
    // spell of the machine falls on both.
    std::vector<double> one, two;
    for (int run = 0; run < kRuns; ++run) {
        one.push_back(RecomputeSeconds(50, 1000, picture) * 1e3);
        two.push_back(RecomputeSeconds(50, 2000, picture) * 1e3);
    }
    const auto [minOne, maxOne] = std::minmax_element(one.begin(), one.end());
    const auto [minTwo, maxTwo] = std::minmax_element(two.begin(), two.end());
    std::printf(
        "recompute with poses, 50 photos, 1000 stereo points: median %.1f ms of %d runs "
        "(%.1f..%.1f)\n",
        bench::Median(one), kRuns, *minOne, *maxOne);
    std::printf(
        "recompute with poses, 50 photos, 2000 stereo points: median %.1f ms of %d runs "
        "(%.1f..%.1f)\n",
        bench::Median(two), kRuns, *minTwo, *maxTwo);
    std::printf("ratio of the medians: %.2f\n", bench::Median(two) / bench::Median(one));
    std::filesystem::remove(picture);
    return 0;
}
