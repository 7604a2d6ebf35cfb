// A Plan holding 200 picture fragments of 2-megapixel photos, all on screen
// in a 1920 x 1080 view. Prints the repaint time after the first paint
// against the bare painter drawing the same decoded images onto the same
// parallelograms, and the memory the fragments and their decoded pixels add
// beyond the pictures' compressed bytes (which the document holds anyway).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/BenchSupport.h"
#include "document/ProjectData.h"
#include "fragments/BmpRectFrag.h"
#include "model/EncodedPicture.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/PictureCache.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "orientation/SceneShell.h"
#include "shapes/ShapesRegistration.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MsSince;

// Two hundred fragments, laid out below as a grid of 20 columns (i % 20) by 10 rows (i / 20).
constexpr int kFragments = 200;
// 1732 x 1155 = 2,000,460 pixels.
constexpr int kWidth = 1732, kHeight = 1155;  // 2.0 megapixels
// Each of the 30 rounds paints the Plan once and then the bare version once, and the medians of
// the two are compared.
constexpr int kPaints = 30;

// Resident memory of the process now, MB.
double RssMb() {
    // The second field of statm is the count of resident pages; multiplying it by the page size
    // gives bytes.
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A photo-like JPEG: smooth colour, a few shapes, a little noise.
std::shared_ptr<const std::string> Photo(int seed) {
    // A seeded generator: each seed gives its own picture, and the same picture on every run.
    cv::RNG rng(seed);
    // A coarse 43 x 28 grid of random colours. Cubic upscaling turns it into smooth colour at the
    // full size.
    cv::Mat coarse(kHeight / 40, kWidth / 40, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 255);
    cv::Mat photo;
    cv::resize(coarse, photo, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
    for (int k = 0; k < 20; ++k)
        cv::circle(photo, {rng.uniform(0, kWidth), rng.uniform(0, kHeight)}, rng.uniform(20, 300),
                   cv::Scalar(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255)),
                   rng.uniform(-1, 10), cv::LINE_AA);
    // Each picture is encoded at quality 85, and its bytes are shared with the fragment that loads
    // them.
    std::vector<uchar> bytes;
    cv::imencode(".jpg", photo, bytes, {cv::IMWRITE_JPEG_QUALITY, 85});
    return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

// Negates y, so plan point (3, 2) becomes painter point (3, -2) before the view transform is
// applied.
QPointF Drawing(PointD p) {
    return QPointF(p.x, -p.y);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ProjectData data;
    SetProjectDataInstance(&data);
    SceneShell shell;
    SetShellInstance(&shell);
    RegisterNodeShapes();
    RegisterPictureShapes();
    RegisterFragmentShapes();

    std::vector<std::shared_ptr<const std::string>> pictures;
    double encodedMb = 0;
    for (int i = 0; i < kFragments; ++i) {
        pictures.push_back(Photo(i + 1));
        encodedMb += double(pictures.back()->size()) / (1024.0 * 1024.0);
    }
    std::printf("%d JPEG pictures %dx%d, %.1f MB compressed in all\n", kFragments, kWidth, kHeight,
                encodedMb);

    PlanManagers plans;
    ManagPlan& plan = plans.Plan(1);
    // Taken after every picture has been encoded, so `added` leaves out the compressed bytes.
    const double before = RssMb();
    // A grid of 20 x 10 fragments 4 m long, every one turned a little.
    for (int i = 0; i < kFragments; ++i) {
        auto* f = new BmpRectFrag;
        f->widthFactor = 4000;
        // Fragments are 5 m apart in both directions. Each runs 10 along x, and its end is raised
        // by (i % 7) - 3, from -3 to 3. For example, i = 24 gives p0 (20, 5) and p1 (30, 5).
        const double x = (i % 20) * 5.0, y = (i / 20) * 5.0;
        DimPoint p0{x, y, 0}, p1{x + 10, y + 1.0 * ((i % 7) - 3), 0};
        std::string name = std::to_string(i);
        name += "*1";
        // Each fragment is named "<index>*1" and keeps its own picture's bytes.
        f->LoadPictureFromStream(pictures[i], name, p0, p1);
        f->bPlan = true;
        plan.drawList.Add(f);
    }

    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(1920, 1080);
    vp.FitToBounds(RectD(-2, -5, 100, 50), 0);
    QImage view(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    auto paintPlan = [&] {
        QPainter g(&view);
        g.fillRect(view.rect(), Qt::white);
        plan.PaintPlan(g, vp);
    };

    auto start = Clock::now();
    paintPlan();
    const double firstMs = MsSince(start);
    // Covers the fragments and whatever the first paint decoded or cached.
    const double added = RssMb() - before;
    const auto* sample = dynamic_cast<BmpRectFrag*>(plan.drawList.front());
    // The decode size is read from the first fragment; it is 0 if that shape is not a BmpRectFrag.
    const int divisor = sample ? const_cast<BmpRectFrag*>(sample)->LastDrawnDivisor() : 0;

    // The bare limit: the same decoded images, drawn by the painter alone
    // onto the same parallelograms, under the same view transform.
    std::vector<QImage> decoded;
    std::vector<QTransform> places;
    for (Shape* s : plan.drawList) {
        auto* f = dynamic_cast<BmpRectFrag*>(s);
        // Each picture is decoded again at the divisor the Plan used, so the bare painter draws
        // images of the same size.
        const auto picture = EncodedPicture::FromBytes(f->GetSharedPictureBytes());
        decoded.push_back(picture->Pixels(divisor));
        const QPointF tl = Drawing(f->corners[3]), tr = Drawing(f->corners[2]),
                      bl = Drawing(f->corners[0]);
        const double w = decoded.back().width(), h = decoded.back().height();
        // Maps image pixel (u, v) to tl + u·(tr − tl)/w + v·(bl − tl)/h. Pixel (w, 0) lands on tr
        // and (0, h) on bl, which reproduces the fragment's parallelogram.
        places.emplace_back((tr.x() - tl.x()) / w, (tr.y() - tl.y()) / w, (bl.x() - tl.x()) / h,
                            (bl.y() - tl.y()) / h, tl.x(), tl.y());
    }
    auto paintBare = [&] {
        QPainter g(&view);
        g.fillRect(view.rect(), Qt::white);
        vp.ApplyTransform(g);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        // Multiplying places[i] * base applies the image's placement first and then the view, as
        // the Plan's drawing does.
        const QTransform base = g.transform();
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            g.setTransform(places[i] * base);
            g.drawImage(QPointF(0, 0), decoded[i]);
        }
    };

    std::vector<double> planMs, bareMs;
    // The two painters alternate within each round, so both see the same cache and system state
    // over time.
    for (int i = 0; i < kPaints; ++i) {
        start = Clock::now();
        paintPlan();
        planMs.push_back(MsSince(start));
        start = Clock::now();
        paintBare();
        bareMs.push_back(MsSince(start));
    }
    const double repaint = Median(planMs), bare = Median(bareMs);
    std::printf("decoded at 1/%d of their size; cache holds %zu images, %.1f MB\n", divisor,
                PictureCache::Instance().Count(),
                double(PictureCache::Instance().UsedBytes()) / (1024.0 * 1024.0));
    std::printf("first paint (decodes every picture): %.0f ms\n", firstMs);
    std::printf("memory added by the fragments and their first paint: %.1f MB (target < 100 MB)\n",
                added);
    std::printf("repaint of the Plan: median %.1f ms over %d (target < 50 ms)\n", repaint, kPaints);
    std::printf("bare QPainter::drawImage of the same decoded images: median %.1f ms\n", bare);
    std::printf("ratio: %.2f\n", repaint / bare);
    return 0;
}
