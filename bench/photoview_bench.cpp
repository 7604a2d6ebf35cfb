// A photo view of 1920 x 1080 showing a 24-megapixel photo and 500 points:
// the time of repainting it after its first paint, as for a mouse move.
#include <QApplication>
#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/ViewWidget.h"
#include "bench/BenchSupport.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/Shell.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kPoints = 500;
constexpr int kRepaints = 60;

// Shows one page in the left photo view.
class OnePageShell : public Shell {
public:
    explicit OnePageShell(Manag* page) : page_(page) {}
    Manag* ShownPage(ViewId view) const override {
        return view == ViewId::LeftPhoto ? page_ : nullptr;
    }

private:
    Manag* page_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterNodeShapes();

    const std::string dir =
        (std::filesystem::temp_directory_path() / ("mrv-photoview-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/IMG_0001.JPG";
    bench::WriteSyntheticPhoto(path, kWidth, kHeight, 17, 0, false);

    Manag page;
    page.pageNumber = 1;
    if (!page.pagePicture->LoadFromFile(path)) {
        std::fprintf(stderr, "photo not loaded\n");
        return 1;
    }
    cv::RNG rng(3);
    for (int i = 0; i < kPoints; ++i) {
        auto* node = new MapNode(PointD{rng.uniform(0.0, double(kWidth)),
                                        -rng.uniform(0.0, double(kHeight))},
                                 std::to_string(i + 1));
        node->number = i + 1;
        page.nodeList.Add(node);
    }
    OnePageShell shell(&page);
    Shell* previous = SetShellInstance(&shell);

    ViewWidget view(ViewId::LeftPhoto);
    view.resize(1920, 1080);
    view.show();
    view.FitToWindow();
    // Painted into an image of the view's size: the same paint code as on
    // screen, without depending on the platform's window exposure.
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);

    auto start = bench::Clock::now();
    view.render(&target);
    const double first = bench::MsSince(start);

    std::vector<double> times;
    for (int i = 0; i < kRepaints; ++i) {
        start = bench::Clock::now();
        view.render(&target);
        times.push_back(bench::MsSince(start));
    }
    std::printf("photo view 1920x1080, 24 MP photo, %d points: first paint %.1f ms; "
                "repaint median %.2f ms, worst %.2f ms (target < 16 ms)\n",
                kPoints, first, bench::Median(times), *std::max_element(times.begin(), times.end()));

    SetShellInstance(previous);
    std::filesystem::remove_all(dir);
    return 0;
}
