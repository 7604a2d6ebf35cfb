// Undo history of a large Plan: 1,000 of the program's straight lines, 500
// stored actions. Prints the memory the history takes, then times undo and
// redo steps (walking between the two ends of the history, never past them)
// against the bare copy of the drawing list a step restores, and the storing
// of an undo point.
#include <QGuiApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "document/ProjectData.h"
#include "model/Manag.h"
#include "model/ShapeRegistry.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/Sline.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MsSince;

constexpr int kObjects = 1000;
constexpr int kActions = 500;
constexpr int kSteps = 2000;  // two walks from one end of the history to the other and back
constexpr int kUndoPoints = 200;

double ResidentMiB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::unique_ptr<Manag> MakeHistory(int objects, int actions) {
    auto m = std::make_unique<Manag>();
    for (int i = 0; i < objects; ++i) {
        auto* line = dynamic_cast<Sline*>(ShapeRegistry::Create(int(ShapeType::Sline)));
        line->SetEnds(DimPoint{double(i), 0, 0, i, 1, 2}, DimPoint{double(i), 1, 0, i + 1, 1, 2});
        m->drawList.Add(line);
    }
    m->ResetUndo();
    for (int a = 0; a < actions; ++a) {
        // Each action moves one line, as an edit on the Plan does.
        auto* line = dynamic_cast<Sline*>(*std::next(m->drawList.begin(), (a * 7) % objects));
        DimPoint start = line->points[0];
        start.x += 0.5;
        line->SetEnds(start, line->points[1]);
        m->SaveUndoPoint();
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // "Nothing to undo" and "nothing to redo" would land here: none may come.
    platform::MessageRecorder messages;
    ProjectData data;
    SetProjectDataInstance(&data);
    SceneShell shell;
    SetShellInstance(&shell);
    RegisterLineShapes();

    const double before = ResidentMiB();
    std::unique_ptr<Manag> m = MakeHistory(kObjects, kActions);
    std::printf("undo history of %d actions on %d lines: %.1f MiB\n", kActions, kObjects,
                ResidentMiB() - before);
    if (m->UndoCount() != std::size_t(kActions) + 1) {
        std::fprintf(stderr, "the history holds %zu states, not %d\n", m->UndoCount(),
                     kActions + 1);
        return 1;
    }

    // Steps from the newest state (position kActions) to the oldest (0) and
    // back; each step alternates with a bare copy of the drawing list.
    std::vector<double> steps, copies;
    std::vector<Shape*> copy;
    int position = kActions;
    bool back = true;
    for (int i = 0; i < kSteps; ++i) {
        if (back && position == 0)
            back = false;
        else if (!back && position == kActions)
            back = true;
        auto start = Clock::now();
        if (back)
            m->Undo();
        else
            m->Redo();
        steps.push_back(MsSince(start));
        position += back ? -1 : 1;

        start = Clock::now();
        for (Shape* s : copy)
            delete s;
        copy.clear();
        for (Shape* s : m->drawList)
            copy.push_back(s->Clone());
        copies.push_back(MsSince(start));
    }
    for (Shape* s : copy)
        delete s;
    std::printf(
        "undo or redo step: median %.3f ms; bare copy of the %d lines (clone all, delete the "
        "last copies): median %.3f ms; ratio %.2f\n",
        Median(steps), kObjects, Median(copies), Median(steps) / Median(copies));

    std::unique_ptr<Manag> fresh = MakeHistory(kObjects, 0);
    std::vector<double> points;
    for (int i = 0; i < kUndoPoints; ++i) {
        const auto start = Clock::now();
        fresh->SaveUndoPoint();
        points.push_back(MsSince(start));
    }
    std::printf("storing an undo point of %d unchanged lines: median %.3f ms\n", kObjects,
                Median(points));

    const std::size_t shown = messages.Texts().size();
    m.reset();
    fresh.reset();
    SetShellInstance(nullptr);
    SetProjectDataInstance(nullptr);
    if (shown != 0) {
        std::fprintf(stderr, "a step went past an end of the history (%zu messages)\n", shown);
        return 1;
    }
    return 0;
}
