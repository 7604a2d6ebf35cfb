// Marker recognition over eight 24-megapixel photos, each with a marker
// rendered in. Prints the time of the recognition pass with the photos
// searched at the same time and one after another, the speed-up between the
// two, and the time of the bare OpenCV detection calls on the same images one
// after another (no decoding, no pose, no messages). Numbers given on the
// command line time the pass with that many photos at the same time as well.
#include <QCoreApplication>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <utility>
#include <vector>

#include "bench/MarkerPhoto.h"
#include "model/BmpRect.h"
#include "model/Manag.h"
#include "orientation/CameraModel.h"
#include "orientation/MZavod3.h"
#include "orientation/Orientir.h"

namespace {

constexpr int kPhotos = 8;
constexpr int kWidth = 6000, kHeight = 4000;
constexpr double kSide = 0.5;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A marker photo's JPEG bytes as a camera would store them.
std::string MakePhoto(int seed) {
    std::vector<uchar> bytes;
    cv::imencode(".jpg", bench::RenderMarkerPhoto(seed, kWidth, kHeight), bytes,
                 {cv::IMWRITE_JPEG_QUALITY, 92});
    return std::string(bytes.begin(), bytes.end());
}

struct Pages {
    std::vector<std::unique_ptr<Manag>> owned;
    std::list<Manag*> list;
};

Pages LoadPages(const std::vector<std::string>& files) {
    Pages pages;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto page = std::make_unique<Manag>();
        const std::string name = "IMG_" + std::to_string(100 + i) + ".JPG";
        page->name = name;
        page->pagePicture->LoadFromStream(files[i], name, name, name);
        pages.list.push_back(page.get());
        pages.owned.push_back(std::move(page));
    }
    return pages;
}

int CountMeasured(Pages& pages) {
    int n = 0;
    for (Manag* page : pages.list)
        if (page->FindOrientir())
            ++n;
    return n;
}

// The pass over fresh pages (pixels not yet decoded): seconds.
double TimePass(const std::vector<std::string>& files, int workers, int& found) {
    Pages pages = LoadPages(files);
    const Clock::time_point t0 = Clock::now();
    RecognizeArucoMarkers(pages.list, kSide, workers);
    const double t = SecondsSince(t0);
    found = CountMeasured(pages);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CameraModel camera;
    bench::TakeMarkerCamera(camera);

    std::printf("making %d photos of %d x %d...\n", kPhotos, kWidth, kHeight);
    std::vector<std::string> files;
    for (int i = 0; i < kPhotos; ++i)
        files.push_back(MakePhoto(i));

    // Bare detection: the images as the pass sees them, decoded beforehand.
    double bare = 0;
    int bareFound = 0;
    {
        std::vector<cv::Mat> images;
        for (const std::string& f : files)
            images.push_back(cv::imdecode(std::vector<uchar>(f.begin(), f.end()),
                                          cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION));
        const cv::Ptr<cv::aruco::Dictionary> dictionary =
            cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_1000);
        for (const cv::Mat& image : images) {
            const cv::Ptr<cv::aruco::DetectorParameters> parameters =
                cv::aruco::DetectorParameters::create();
            parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_APRILTAG;
            std::vector<std::vector<cv::Point2f>> corners, rejected;
            std::vector<int> ids;
            const Clock::time_point t0 = Clock::now();
            cv::aruco::detectMarkers(image, dictionary, corners, ids, parameters, rejected);
            bare += SecondsSince(t0);
            if (std::find(ids.begin(), ids.end(), 0) != ids.end())
                ++bareFound;
        }
    }

    // Decoding alone, as the pass does it for each photo.
    double decode = 0;
    {
        Pages pages = LoadPages(files);
        const Clock::time_point t0 = Clock::now();
        for (Manag* page : pages.list)
            page->pagePicture->GetGreyMat();
        decode = SecondsSince(t0);
    }

    int foundOne = 0, foundAll = 0;
    const double one = TimePass(files, 1, foundOne);
    const double all = TimePass(files, 0, foundAll);
    // Further numbers of photos at the same time, from the command line.
    std::vector<std::pair<int, double>> more;
    for (int i = 1; i < argc; ++i) {
        int found = 0;
        const int workers = std::atoi(argv[i]);
        more.emplace_back(workers, TimePass(files, workers, found));
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("processor cores:                            %u\n",
                std::thread::hardware_concurrency());
    std::printf("bare detectMarkers, one image after another: %7.2f s (marker 0 in %d of %d)\n",
                bare, bareFound, kPhotos);
    std::printf("decoding the photos, one after another:      %7.2f s\n", decode);
    std::printf("pass, one photo after another:               %7.2f s (%d of %d found)\n", one,
                foundOne, kPhotos);
    std::printf("pass, photos at the same time:               %7.2f s (%d of %d found)\n", all,
                foundAll, kPhotos);
    std::printf("speed-up from running photos in parallel:    %7.2f\n", one / all);
    for (const auto& [workers, t] : more)
        std::printf("pass, %d photos at the same time:             %7.2f s (speed-up %.2f)\n",
                    workers, t, one / t);
    std::printf("peak memory:                                 %7.0f MB\n",
                usage.ru_maxrss / 1024.0);
    return 0;
}
