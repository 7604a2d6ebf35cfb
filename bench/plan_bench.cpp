// A large Plan: 10,000 of the program's straight lines (made by the shape
// factory, with their snappable ends) and 2,000 nodes. Times the hover-and-snap
// pass of one mouse move while a line is drawn, against a plain scan of the
// same snap points, and a full paint into a 1920 x 1080 view, against the bare
// painter drawing the same lines with the same pen.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "bench/BenchSupport.h"
#include "document/ProjectData.h"
#include "model/BaseDraw.h"
#include "model/DrawKit.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "orientation/SceneShell.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/Sline.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MsSince;

constexpr int kLines = 10000;
constexpr int kNodes = 2000;
constexpr int kMoves = 400;
constexpr int kPaints = 15;

// Times `pass` once per element of `times`, calling `limit` in turn.
template <class A, class B>
void Alternate(int count, A pass, B limit, std::vector<double>& passMs,
               std::vector<double>& limitMs) {
    for (int i = 0; i < count; ++i) {
        auto start = Clock::now();
        pass(i);
        passMs.push_back(MsSince(start));
        start = Clock::now();
        limit(i);
        limitMs.push_back(MsSince(start));
    }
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
    RegisterLineShapes();
    PlanManagers plans;
    ManagPlan& plan = plans.Plan(1);

    std::srand(7);
    auto rnd = [] { return (std::rand() % 100000) / 1000.0; };  // 0..100 m
    std::vector<Sline*> lines;
    for (int i = 0; i < kLines; ++i) {
        auto* line = dynamic_cast<Sline*>(ShapeRegistry::Create(int(ShapeType::Sline)));
        if (!line) {
            std::fprintf(stderr, "the shape factory made no straight line\n");
            return 1;
        }
        const PointD a{rnd(), rnd()};
        line->SetEnds(DimPoint{a.x, a.y, 0}, DimPoint{a.x + 1, a.y + 0.5, 0});
        line->orientNumber = plan.orientNumber;
        plan.drawList.Add(line);
        lines.push_back(line);
    }
    for (int i = 0; i < kNodes; ++i)
        plan.AddNodePair(Point3D{rnd(), rnd(), 0}, i + 1, 1, 2, nullptr, nullptr);
    ViewPort vp;
    vp.InitMatrix();
    vp.Resize(1920, 1080);
    vp.FitToBounds(RectD(0, 0, 100, 100), 0);
    plan.ApplyPlanNodeSize();
    // The line tool: the creation tool now holds a new straight line.
    plan.StartNewShape(static_cast<int>(ShapeType::Sline));

    // The snap points a plain scan would look at: nodes and line ends.
    std::vector<PointD> snapPoints;
    for (Shape* s : plan.nodeList)
        if (auto* node = dynamic_cast<MapNode*>(s))
            snapPoints.push_back(node->position);
    for (Sline* line : lines) {
        snapPoints.push_back(line->StartMarker().position);
        snapPoints.push_back(line->EndMarker().position);
    }

    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> hover, scan;
    {
        QPainter g(&image);
        vp.ApplyTransform(g);
        double found = 0;
        auto cursor = [](int i) { return PointD{std::fmod(i * 0.37, 100.0), 50}; };
        Alternate(
            kMoves,
            [&](int i) {
                vp.cursorWorld = cursor(i);
                plan.currentTool->PaintPass(g, vp);
            },
            [&](int i) {
                const PointD c = cursor(i);
                double best = std::numeric_limits<double>::max();
                for (const PointD& p : snapPoints)
                    best = std::min(best, (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y));
                found += best;
            },
            hover, scan);
        if (found < 0)
            std::printf("%f\n", found);
    }
    std::printf(
        "hover-and-snap pass of a mouse move (%d lines, %d nodes): median %.3f ms; a plain scan "
        "of the %zu snap points: median %.3f ms; ratio %.1f\n",
        kLines, kNodes, Median(hover), snapPoints.size(), Median(scan),
        Median(hover) / Median(scan));

    const quint32 argb = 0xFF000000u | quint32(lines[0]->rc) << 16 | quint32(lines[0]->gc) << 8 |
                         quint32(lines[0]->bc);
    const QPen pen = BaseDraw::LinePen(argb, lines[0]->picsPlan, lines[0]->dashType);
    // The limit: the bare painter drawing the same segments with the same pen.
    auto bareLines = [&](int) {
        image.fill(Qt::white);
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        vp.ApplyTransform(g);
        const draw::ScopedPen use(g, pen);
        for (Sline* line : lines) {
            const Segment seg = line->Ends();
            g.drawLine(QPointF(seg.s.x, -seg.s.y), QPointF(seg.e.x, -seg.e.y));
        }
    };
    std::vector<double> paint, bare;
    Alternate(
        kPaints,
        [&](int) {
            image.fill(Qt::white);
            QPainter g(&image);
            g.setRenderHint(QPainter::Antialiasing);
            plan.PaintPlan(g, vp);
        },
        bareLines, paint, bare);
    // The lines alone as the program draws them, to set beside the same limit.
    std::vector<double> linesOnly, bareAgain;
    Alternate(
        kPaints,
        [&](int) {
            image.fill(Qt::white);
            QPainter g(&image);
            g.setRenderHint(QPainter::Antialiasing);
            vp.ApplyTransform(g);
            for (Sline* line : lines)
                line->Draw(g, vp);
        },
        bareLines, linesOnly, bareAgain);
    std::printf(
        "full paint 1920x1080 (%d lines, %d nodes): median %.1f ms; the bare painter drawing the "
        "lines with the same pen (no nodes): median %.1f ms; ratio %.2f\n",
        kLines, kNodes, Median(paint), Median(bare), Median(paint) / Median(bare));
    std::printf(
        "the %d lines alone as the program draws them: median %.1f ms; the bare painter: median "
        "%.1f ms; ratio %.2f\n",
        kLines, Median(linesOnly), Median(bareAgain), Median(linesOnly) / Median(bareAgain));

    SetShellInstance(nullptr);
    SetProjectDataInstance(nullptr);
    return 0;
}
