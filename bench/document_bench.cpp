// A document of twenty 24-megapixel photos: its save against copying the same
// bytes to a plain file, its opening (until both photo views have painted)
// against reading the file and decoding the two shown photos at the view's
// scale, and the peak memory of the process.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.h"
#include "document/ProjectData.h"
#include "model/BmpRect.h"
#include "model/EncodedPicture.h"
#include "model/Manag.h"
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

constexpr int kPhotos = 20;
constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kViewWidth = 1920, kViewHeight = 1080;
constexpr int kWriters = 6;
constexpr int kRuns = 5;

std::string PhotoPath(const std::string& dir, int i) {
    return dir + "/IMG_" + std::to_string(2000 + i) + ".JPG";
}


std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ViewPort FittedView() {
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(kViewWidth, kViewHeight);
    vp.FitToBounds(RectD(0, 0, kWidth, kHeight), 0);
    return vp;
}

void Paint(QImage& view, BmpRect& photo, const ViewPort& vp) {
    QPainter painter(&view);
    painter.fillRect(view.rect(), Qt::gray);
    photo.Draw(painter, vp);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / "mrv-document-bench").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto start = Clock::now();
    if (!bench::WriteInChildren(kPhotos, kWriters, [&](int i) {
            bench::WriteSyntheticPhoto(PhotoPath(dir, i), kWidth, kHeight,
                                       std::uint64_t(i) * 7919 + 3, 200, false);
        })) {
        std::fprintf(stderr, "could not write the photos\n");
        return 1;
    }
    std::uintmax_t photoBytes = 0;
    for (int i = 0; i < kPhotos; ++i)
        photoBytes += std::filesystem::file_size(PhotoPath(dir, i));
    std::printf("wrote %d photos %dx%d, %.1f MB in all, in %.1f s\n", kPhotos, kWidth, kHeight,
                double(photoBytes) / 1e6, MsSince(start) / 1000);

    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    platform::MessageRecorder messages;
    SceneShell shell;
    SetShellInstance(&shell);
    ProjectData data;
    SetProjectDataInstance(&data);
    CameraModel camera;
    PlanManagers plans;
    PhotoSet photos;

    for (int i = 0; i < kPhotos; ++i) {
        if (i < 2) {
            Manag* page = i == 0 ? photos.pages.front() : photos.pages.back();
            page->pagePicture->LoadFromFile(PhotoPath(dir, i));
            page->pagePicture->PlaceByPoints(PointD{0, 0}, PointD{0, 100});
        } else {
            photos.AddPhoto(PhotoPath(dir, i));
        }
    }
    photos.ShowPair(1, 2);

    // Saving, against writing the same bytes to a plain file.
    const std::string doc = dir + "/bench.mrv";
    std::vector<double> save, copy, durable, storageOnly;
    // Before each writer the disk is synced: an fsync may otherwise also wait
    // for what the previous writer left unflushed (the journal flushes all).
    for (int run = 0; run < kRuns; ++run) {
        ::sync();
        start = Clock::now();
        if (!data.SaveDocument(doc)) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        save.push_back(MsSince(start));
        ::sync();
        start = Clock::now();
        {
            std::ofstream out(dir + "/plain.bin", std::ios::binary | std::ios::trunc);
            for (Manag* page : photos.pages) {
                const std::string& bytes = page->pagePicture->GetPictureBytes();
                out.write(bytes.data(), std::streamsize(bytes.size()));
            }
        }
        copy.push_back(MsSince(start));
        // The document is flushed to the disk before it replaces the old
        // one; the same copy made durable.
        ::sync();
        start = Clock::now();
        {
            std::FILE* out = std::fopen((dir + "/plain.bin").c_str(), "wb");
            for (Manag* page : photos.pages) {
                const std::string& bytes = page->pagePicture->GetPictureBytes();
                std::fwrite(bytes.data(), 1, bytes.size(), out);
            }
            std::fflush(out);
            ::fsync(fileno(out));
            std::fclose(out);
        }
        durable.push_back(MsSince(start));
        // The compound-file layer alone, writing just the pictures.
        ::sync();
        start = Clock::now();
        {
            DocStorage storage;
            storage.CreateStorage(dir + "/storage.mrv");
            int n = 0;
            for (Manag* page : photos.pages)
                storage.CreateStream("p" + std::to_string(n++),
                                     page->pagePicture->GetPictureBytes());
            storage.Commit();
        }
        storageOnly.push_back(MsSince(start));
    }
    std::printf("document %.1f MB\n", double(std::filesystem::file_size(doc)) / 1e6);
    std::printf(
        "save: median %.0f ms; plain copy of the picture bytes: median %.0f ms; ratio %.2f "
        "(target <= 1.5)\n",
        Median(save), Median(copy), Median(save) / Median(copy));
    std::printf("      the same copy with fsync: median %.0f ms; ratio %.2f (target <= 1.5)\n",
                Median(durable), Median(save) / Median(durable));
    std::printf("      the compound-file layer writing only the pictures: median %.0f ms\n",
                Median(storageOnly));

    // Opening until both photo views have painted, against reading the file
    // and decoding the two shown photos at the view's scale.
    const ViewPort vp = FittedView();
    const int divisor = EncodedPicture::DivisorFor(vp.GetMatrix().m11);
    QImage left(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    QImage right(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> open, baseline;
    for (int run = 0; run < kRuns; ++run) {
        photos.Clear();
        plans.ResetPlans();
        data.Clear();
        start = Clock::now();
        if (!data.LoadDocument(doc)) {
            std::fprintf(stderr, "open failed\n");
            return 1;
        }
        Manag* l = shell.ShownPage(ViewId::LeftPhoto);
        Manag* r = shell.ShownPage(ViewId::RightPhoto);
        if (!l || !r) {
            std::fprintf(stderr, "no photo shown\n");
            return 1;
        }
        Paint(left, *l->pagePicture, vp);
        Paint(right, *r->pagePicture, vp);
        open.push_back(MsSince(start));

        start = Clock::now();
        const std::string file = ReadAll(doc);
        for (int i = 0; i < 2; ++i) {
            QImageReader reader(QString::fromStdString(PhotoPath(dir, i)));
            reader.setAutoTransform(false);
            const QSize full = reader.size();
            reader.setScaledSize(
                {(full.width() + divisor - 1) / divisor, (full.height() + divisor - 1) / divisor});
            const QImage image = reader.read();
            if (image.isNull() || file.empty())
                std::fprintf(stderr, "baseline read failed\n");
        }
        baseline.push_back(MsSince(start));
    }
    std::printf(
        "open until both views painted: median %.0f ms; read file + decode two photos at "
        "1/%d: median %.0f ms; ratio %.2f (target <= 1.5)\n",
        Median(open), divisor, Median(baseline), Median(open) / Median(baseline));
    if (!messages.Texts().empty())
        std::printf("messages: %s\n", messages.Texts().front().c_str());

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (ru_maxrss): %.0f MB (target < 1024 MB)\n",
                double(usage.ru_maxrss) / 1024);

    SetShellInstance(nullptr);
    SetProjectDataInstance(nullptr);
    std::filesystem::remove_all(dir);
    return 0;
}
