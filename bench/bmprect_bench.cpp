// Thirty 24-megapixel photos loaded into photo pages, two of them on screen.
// Prints the peak memory of the process and the time of showing a photo not
// shown before (its first paint at the fitted zoom) against the time the
// image reader alone needs to decode its file at the view's scale.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.h"
#include "model/BmpRect.h"
#include "model/EncodedPicture.h"
#include "model/RectD.h"
#include "model/ViewPort.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MsSince;

constexpr int kPhotos = 30;
constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kViewWidth = 1920, kViewHeight = 1080;
constexpr int kWriters = 6;

std::string PhotoPath(const std::string& dir, int i) {
    return dir + "/IMG_" + std::to_string(1000 + i) + ".JPG";
}


double PaintMs(QImage& view, BmpRect& photo, const ViewPort& vp) {
    const auto start = Clock::now();
    QPainter painter(&view);
    painter.fillRect(view.rect(), Qt::gray);
    photo.Draw(painter, vp);
    painter.end();
    return MsSince(start);
}

double ReaderDecodeMs(const std::string& path, int divisor) {
    const auto start = Clock::now();
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (divisor > 1)
        reader.setScaledSize(
            {(full.width() + divisor - 1) / divisor, (full.height() + divisor - 1) / divisor});
    const QImage image = reader.read();
    const double ms = MsSince(start);
    if (image.isNull())
        std::fprintf(stderr, "reader failed on %s\n", path.c_str());
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = (std::filesystem::temp_directory_path() / "mrv-bmprect-bench").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto start = Clock::now();
    // Lines as well as circles: edges at many angles.
    if (!bench::WriteInChildren(kPhotos, kWriters, [&](int i) {
            bench::WriteSyntheticPhoto(PhotoPath(dir, i), kWidth, kHeight,
                                       std::uint64_t(i) * 7919 + 1, 200, true);
        })) {
        std::fprintf(stderr, "could not write the photos\n");
        return 1;
    }
    std::uintmax_t fileBytes = 0;
    for (int i = 0; i < kPhotos; ++i)
        fileBytes += std::filesystem::file_size(PhotoPath(dir, i));
    std::printf("wrote %d photos %dx%d, %.1f MB each on average, in %.1f s\n", kPhotos, kWidth,
                kHeight, double(fileBytes) / kPhotos / 1e6, MsSince(start) / 1000);

    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);

    start = Clock::now();
    std::vector<std::unique_ptr<BmpRect>> photos;
    for (int i = 0; i < kPhotos; ++i) {
        photos.push_back(std::make_unique<BmpRect>());
        if (!photos.back()->LoadFromFile(PhotoPath(dir, i))) {
            std::fprintf(stderr, "could not load photo %d\n", i);
            return 1;
        }
    }
    std::printf("loaded %d photos in %.0f ms (%.0f ms each)\n", kPhotos, MsSince(start),
                MsSince(start) / kPhotos);

    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(kViewWidth, kViewHeight);
    vp.FitToBounds(RectD(0, 0, kWidth, kHeight), 0);
    const double scale = vp.GetMatrix().m11;
    const int divisor = EncodedPicture::DivisorFor(scale);
    std::printf("fitted view %dx%d: %.4f device pixels a photo pixel, decoded at 1/%d\n",
                kViewWidth, kViewHeight, scale, divisor);

    QImage viewA(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    QImage viewB(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    PaintMs(viewA, *photos[0], vp);
    PaintMs(viewB, *photos[1], vp);

    // Showing another photo in view B, each photo once, next to the reader's
    // own decode of the same file at the same scale.
    std::vector<double> firstPaint, reader, repaint;
    for (int i = 2; i < kPhotos; ++i) {
        reader.push_back(ReaderDecodeMs(PhotoPath(dir, i), divisor));
        firstPaint.push_back(PaintMs(viewB, *photos[i], vp));
        repaint.push_back(PaintMs(viewB, *photos[i], vp));
        PaintMs(viewA, *photos[0], vp);  // the other view stays on screen
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = double(usage.ru_maxrss) / 1024;
    const double paintMs = Median(firstPaint), readerMs = Median(reader);
    std::printf("peak memory (ru_maxrss): %.0f MB (target < 1024 MB)\n", peakMb);
    std::printf("first paint of a photo not shown before: median %.1f ms over %zu photos\n",
                paintMs, firstPaint.size());
    std::printf("QImageReader decode of the file at 1/%d: median %.1f ms\n", divisor, readerMs);
    std::printf("ratio: %.2f (target <= 1.5)\n", paintMs / readerMs);
    std::printf("repaint of a photo on screen: median %.1f ms\n", Median(repaint));

    photos.clear();
    std::filesystem::remove_all(dir);
    return 0;
}
