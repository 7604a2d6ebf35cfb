// Undo history of a large Plan: 1,000 drawing objects, 500 stored actions.
// Prints the memory the history takes, then times one undo or redo step.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "model/Manag.h"
#include "model/Shape.h"
#include "model/XmlDoc.h"

namespace {

// A line as the Plan keeps it: two defining points tied to nodes.
struct BenchLine : Shape {
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    Shape* Clone() const override { return new BenchLine(*this); }
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override {
        auto el = xml.AddElement(xml.Root(), "Object");
        xml.SetAttribute(el, "type", "Sline");
        xml.AddValueInt(el, "orientNumber", orientNumber);
        for (const auto& p : points) p.SaveXml(xml, el);
        return el;
    }
};

double ResidentMiB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::unique_ptr<Manag> MakeHistory(int objects, int actions) {
    auto m = std::make_unique<Manag>();
    for (int i = 0; i < objects; ++i) {
        auto* s = new BenchLine;
        s->points = {DimPoint{double(i), 0, 0, i, 1, 2}, DimPoint{double(i), 1, 0, i + 1, 1, 2}};
        m->drawList.Add(s);
    }
    m->ResetUndo();
    for (int a = 0; a < actions; ++a) {
        // Each action moves one line, as an edit on the Plan does.
        Shape* s = *std::next(m->drawList.begin(), (a * 7) % objects);
        s->points[0].x += 0.5;
        m->SaveUndoPoint();
    }
    return m;
}

std::unique_ptr<Manag> g_manager;

void BM_UndoOrRedoStep(benchmark::State& state) {
    bool back = true;
    int steps = 0;
    for (auto _ : state) {
        if (back)
            g_manager->Undo();
        else
            g_manager->Redo();
        if (++steps == 400) {
            steps = 0;
            back = !back;
        }
    }
}
BENCHMARK(BM_UndoOrRedoStep)->Unit(benchmark::kMillisecond);

void BM_SaveUndoPoint(benchmark::State& state) {
    auto m = MakeHistory(1000, 0);
    for (auto _ : state) m->SaveUndoPoint();
}
BENCHMARK(BM_SaveUndoPoint)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    const double before = ResidentMiB();
    g_manager = MakeHistory(1000, 500);
    std::printf("undo history of 500 actions on 1,000 objects: %.1f MiB\n",
                ResidentMiB() - before);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
