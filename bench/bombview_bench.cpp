// A fragment file whose picture is a small PNG that decodes to 14000 x 14000
// pixels (a decompression bomb under the 200-megapixel bound), opened in the
// fragment preview as the library dialog shows it. Measured: the longest time
// the interface thread does not run its event loop from the opening until the
// picture is on screen, and the peak memory over the start, against the
// picture cache's budget.

#include <png.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchSupport.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/ManagS.h"
#include "fragments/ui/FragShowDlg.h"
#include "model/BmpRect.h"
#include "model/PictureCache.h"
#include "model/ShapeRegistry.h"

namespace {

constexpr int kSide = 14000;

// Written row by row: the bench itself never holds the full-size pixels.
bool WriteBombPng(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(kSide) * 3);
    for (int x = 0; x < kSide; ++x) {
        row[std::size_t(x) * 3] = 40;
        row[std::size_t(x) * 3 + 1] = 120;
        row[std::size_t(x) * 3 + 2] = 60;
    }
    for (int y = 0; y < kSide; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// kB of a /proc/self/status line ("VmHWM", "VmRSS").
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ShapeRegistry::Scope scope;
    RegisterPictureShapes();
    RegisterFragmentShapes();

    namespace fs = std::filesystem;
    const std::string dir =
        (fs::temp_directory_path() / ("mrv-bomb-" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    const std::string png = dir + "/bomb.png", frag = dir + "/bomb.frag";
    if (!WriteBombPng(png)) {
        std::fprintf(stderr, "PNG not written\n");
        return 1;
    }
    {
        ManagS maker;
        auto* piece = new BmpRectFrag;
        if (!piece->LoadPictureFile(png)) {
            std::fprintf(stderr, "PNG not taken: %s\n", piece->LoadProblem().c_str());
            return 1;
        }
        maker.AddShape(piece);
        maker.SetFragmentSize(4500, 4500);
        if (!maker.SaveFragmentFile(frag)) {
            std::fprintf(stderr, "fragment file not written\n");
            return 1;
        }
    }

    FragShowDlg preview;
    preview.resize(800, 600);
    preview.show();
    QApplication::processEvents();

    // The peak from here on.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long baseKb = StatusKb("VmRSS");

    PictureCache& cache = PictureCache::Instance();
    const std::size_t held = cache.Count();
    double longestMs = 0, openMs = 0, shownMs = -1;
    auto last = bench::Clock::now();
    const auto begin = last;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = bench::Clock::now();
        longestMs =
            std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (shownMs < 0 && cache.Count() > held) {
            shownMs = bench::MsSince(begin);
            preview.repaint();  // the landed picture painted once
            QTimer::singleShot(200, &app, &QApplication::quit);
        }
        if (bench::MsSince(begin) > 120000)
            app.quit();
    });
    ticker.start(1);
    QTimer::singleShot(0, [&] {
        const auto start = bench::Clock::now();
        if (!preview.LoadFragment(frag))
            std::fprintf(stderr, "fragment not shown\n");
        preview.repaint();
        openMs = bench::MsSince(start);
    });
    app.exec();

    const long peakKb = StatusKb("VmHWM");
    const double peakMb = double(peakKb - baseKb) / 1024.0;
    const double limitMb = double(PictureCache::kDefaultBudget >> 20) + 100.0;
    const std::uintmax_t fileKb = fs::file_size(png) / 1024;
    std::printf(
        "fragment preview of a %d x %d PNG of %ju KB: opening %.1f ms, picture shown after "
        "%.0f ms\n",
        kSide, kSide, fileKb, openMs, shownMs);
    std::printf("longest interface stall %.1f ms (limit 100 ms, ratio %.2f)\n", longestMs,
                longestMs / 100.0);
    std::printf(
        "peak memory over the start %.0f MB (limit: cache budget + 100 MB = %.0f MB, "
        "ratio %.2f)\n",
        peakMb, limitMb, peakMb / limitMb);
    fs::remove_all(dir);
    return shownMs < 0 ? 1 : 0;
}
