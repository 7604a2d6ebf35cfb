// A large Plan: 10,000 drawing objects (straight lines with snappable ends)
// and 2,000 nodes. Times the hover-and-snap pass of one mouse move while a
// line is drawn, and a full paint into a 1920 x 1080 view.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>

#include "model/DrawKit.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/PlanLineShape.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ViewPort.h"
#include "orientation/SceneShell.h"

namespace {

struct BenchLine : Shape, EndMarkerHolder {
    MapNode start, end;
    BenchLine(PointD a, PointD b) {
        points = {DimPoint{a.x, a.y, 0}, DimPoint{b.x, b.y, 0}};
        start.position = a;
        end.position = b;
        start.MarkAsPlanNode();
        end.MarkAsPlanNode();
        iLayer = 50;
    }
    void Draw(QPainter& g, const ViewPort&) override {
        g.setPen(draw::MakePen(0xFF000000, 0.02));
        g.drawLine(QPointF(points[0].x, -points[0].y), QPointF(points[1].x, -points[1].y));
    }
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    MapNode& StartMarker() override { return start; }
    MapNode& EndMarker() override { return end; }
};

// The shape being drawn: snaps to a node, else to a line end, as lines do.
struct Drawing : Shape {
    void DrawPreview(QPainter& g, const ViewPort& vp) override {
        if (!SnapToNode(g, vp, true, false)) SnapToSlineEnd(g, vp);
    }
    std::vector<PointD> GetOutlinePoints() override { return {}; }
};

struct Scene {
    SceneShell shell;
    PlanManagers plans;
    ViewPort vp;
    Scene() {
        SetShellInstance(&shell);
        RegisterNodeShapes();
        ShapeRegistry::RegisterKind<BenchLine>(ShapeKind::Sline);
        ManagPlan& plan = plans.Plan(1);
        std::srand(7);
        auto rnd = [] { return (std::rand() % 100000) / 1000.0; };  // 0..100 m
        for (int i = 0; i < 10000; ++i) {
            PointD a{rnd(), rnd()};
            plan.drawList.Add(new BenchLine(a, PointD{a.x + 1, a.y + 0.5}));
        }
        for (int i = 0; i < 2000; ++i)
            plan.AddNodePair(Point3D{rnd(), rnd(), 0}, i + 1, 1, 2, nullptr, nullptr);
        vp.InitMatrix();
        vp.Resize(1920, 1080);
        vp.FitToBounds(RectD(0, 0, 100, 100), 0);
        plan.ApplyPlanNodeSize();
        plan.StartNewShape(static_cast<int>(ShapeType::Sline));
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_HoverAndSnapPass(benchmark::State& state) {
    Scene& s = TheScene();
    ManagPlan& plan = s.plans.Plan(1);
    Drawing drawing;
    drawing.SetOwner(&plan.nodeList);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&image);
    double x = 0;
    for (auto _ : state) {
        x = x > 100 ? 0 : x + 0.37;
        s.vp.cursorWorld = PointD{x, 50};
        drawing.DrawPreview(g, s.vp);
    }
}
BENCHMARK(BM_HoverAndSnapPass)->Unit(benchmark::kMillisecond);

void BM_FullPaint(benchmark::State& state) {
    Scene& s = TheScene();
    ManagPlan& plan = s.plans.Plan(1);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter g(&image);
        g.setRenderHint(QPainter::Antialiasing);
        plan.PaintPlan(g, s.vp);
    }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
