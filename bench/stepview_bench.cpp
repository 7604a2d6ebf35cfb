// Stepping a photo view to the next photo of 24 MP once its pixels were
// decoded ahead in the background: the time from the step to the view
// painted, against painting the same already-scaled picture with a bare
// painter into an image of the view's size.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/MainFrame.h"
#include "app/ViewWidget.h"
#include "bench/BenchSupport.h"
#include "model/BmpRect.h"
#include "model/EncodedPicture.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ShapeRegistry.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kPhotos = 8;

// Lets the views paint and the decodes they start, or ask ahead, land.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        EncodedPicture::WaitForBackgroundDecodes();
    }
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    RegisterPictureShapes();

    const std::string dir =
        (std::filesystem::temp_directory_path() / ("mrv-stepview-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    std::vector<std::string> paths;
    for (int k = 0; k < kPhotos; ++k)
        paths.push_back(dir + "/IMG_" + std::to_string(k + 1) + ".JPG");
    if (!bench::WriteInChildren(kPhotos, 4, [&](int k) {
            bench::WriteSyntheticPhoto(paths[k], kWidth, kHeight, 100 + k, 40, true);
        })) {
        std::fprintf(stderr, "photos not written\n");
        return 1;
    }

    auto frame = std::make_unique<CMainFrame>();
    frame->resize(1920, 1080);
    frame->show();
    QApplication::processEvents();
    frame->SetDefaultLayout();
    auto& pages = frame->photoSet.pages;
    for (int k = 0; k < kPhotos; ++k) {
        Manag* page = k < 2 ? *std::next(pages.begin(), k) : new Manag;
        if (k >= 2)
            pages.push_back(page);
        if (!page->pagePicture->LoadFromFile(paths[k])) {
            std::fprintf(stderr, "photo %d not loaded\n", k + 1);
            return 1;
        }
    }
    frame->photoSet.leftPos = pages.begin();
    frame->photoSet.rightPos = std::next(pages.begin());
    frame->photoSet.UpdateNavigationButtons();
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        frame->ShowPage(v, *(v == ViewId::LeftPhoto ? pages.begin() : std::next(pages.begin())));
        frame->FitToWindow(v);
    }
    Settle();

    ViewWidget* view = frame->View(ViewId::LeftPhoto);
    // The first step finds nothing decoded ahead yet; it asks for the next.
    frame->photoSet.LeftNext();
    view->repaint();
    std::vector<double> steps, bare;
    std::uint64_t misses = 0;
    for (int i = 0; i < kPhotos - 3; ++i) {
        // The step before this one asked for the next photo ahead; the
        // bare paint below stands in for the earlier one's time.
        Settle();
        const auto start = bench::Clock::now();
        frame->photoSet.LeftNext();
        view->repaint();
        steps.push_back(bench::MsSince(start));
        // A view without pixels ready paints only its background there.
        const QImage shownNow = view->grab().toImage();
        if (shownNow.pixelColor(shownNow.width() / 2, shownNow.height() / 2) ==
            QColor(146, 155, 201))
            ++misses;

        // The least any paint of that picture costs: the decoded image drawn
        // to the view's size by a bare painter.
        Manag* shown = frame->ShownPage(ViewId::LeftPhoto);
        const int divisor = shown->pagePicture->LastDrawnDivisor();
        QImage decoded(kWidth / std::max(divisor, 1), kHeight / std::max(divisor, 1),
                       QImage::Format_RGB32);
        decoded.fill(Qt::darkGreen);
        QImage target(view->size(), QImage::Format_ARGB32_Premultiplied);
        const auto bareStart = bench::Clock::now();
        {
            QPainter p(&target);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(0, 0, target.width(), target.height()), decoded);
        }
        bare.push_back(bench::MsSince(bareStart));
        if (divisor == 0)
            std::fprintf(stderr, "step %d: the photo was not drawn\n", i + 1);
    }
    const double step = bench::Median(steps), limit = bench::Median(bare);
    std::printf(
        "step to a photo decoded ahead, 24 MP, view %dx%d: median %.2f ms, worst %.2f ms "
        "(target < 16 ms); bare paint of the decoded picture %.2f ms; ratio %.2f\n",
        view->width(), view->height(), step, *std::max_element(steps.begin(), steps.end()), limit,
        limit > 0 ? step / limit : 0.0);
    std::printf("steps that found no pixels ready: %llu of %d\n",
                static_cast<unsigned long long>(misses), kPhotos - 3);

    frame.reset();
    FrameState() = MainFrameState{};
    std::filesystem::remove_all(dir);
    return 0;
}
