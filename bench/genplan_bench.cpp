// Drawing on a partial plan that joined the general plan: a new line stored
// as an action, then Ctrl+Z and Ctrl+Y, on a plan of 5,000 and of 20,000 of
// the program's straight lines, joined and not joined. The plan that is not
// joined is the limit: the general plan must not make a step on its part
// dearer. Also prints what showing the general plan afterwards costs, beside
// taking the part in afresh.
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchSupport.h"
#include "document/ProjectData.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "orientation/SceneShell.h"
#include "platform/MessageBox.h"
#include "shapes/ShapesRegistration.h"
#include "shapes/Sline.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MsSince;

constexpr int kRounds = 40;

Sline* NewLine(int i) {
    auto* line = dynamic_cast<Sline*>(ShapeRegistry::Create(int(ShapeType::Sline)));
    line->SetEnds(DimPoint{double(i % 100), double(i / 100), 0},
                  DimPoint{double(i % 100) + 0.5, double(i / 100), 0});
    line->bPlan = true;
    line->orientNumber = 1;
    return line;
}

struct Steps {
    std::vector<double> draw, undo, redo;
};

// One round: a line drawn and stored as an action, undone, redone.
void TimeRound(ManagPlan& plan, int index, Steps& t) {
    auto start = Clock::now();
    Sline* line = NewLine(index);
    plan.drawList.Add(line);
    line->SetOwner(&plan.nodeList);
    plan.SaveUndoPoint();
    t.draw.push_back(MsSince(start));
    start = Clock::now();
    plan.Undo();
    t.undo.push_back(MsSince(start));
    start = Clock::now();
    plan.Redo();
    t.redo.push_back(MsSince(start));
}

void Fill(ManagPlan& plan, int objects) {
    for (int i = 0; i < objects; ++i) {
        Sline* line = NewLine(i);
        plan.drawList.Add(line);
        line->SetOwner(&plan.nodeList);
    }
    plan.ResetUndo();
}

bool Run(int objects) {
    PlanManagers plans;
    ManagPlan& alone = plans.Plan(2);
    ManagPlan& joined = plans.Plan(1);
    Fill(alone, objects);
    Fill(joined, objects);
    plans.General().ReplayPlacement(joined, PointD{0, 0}, PointD{10, 10}, PointD{20, 10});
    plans.Show(1);

    // Rounds on the two plans alternate, so that the machine's load and the
    // heap's growth weigh on both alike.
    Steps limit, part;
    for (int r = 0; r < kRounds; ++r) {
        TimeRound(alone, objects + r, limit);
        TimeRound(joined, objects + r, part);
    }
    bool within = true;
    auto print = [&](const char* what, const std::vector<double>& a, const std::vector<double>& j) {
        const double ratio = Median(j) / Median(a);
        within = within && ratio <= 1.5;
        std::printf("%d lines, %s: joined %.3f ms, not joined %.3f ms, ratio %.2f (limit 1.5)\n",
                    objects, what, Median(j), Median(a), ratio);
    };
    print("a line drawn", limit.draw, part.draw);
    print("Ctrl+Z", limit.undo, part.undo);
    print("Ctrl+Y", limit.redo, part.redo);

    // The part is taken in again once, when the general plan is shown.
    auto start = Clock::now();
    plans.Show(0);
    const double shown = MsSince(start);
    start = Clock::now();
    plans.RetakePartOf(joined);
    const double retake = MsSince(start);
    std::printf(
        "%d lines: showing the general plan after the steps %.1f ms; taking the part in "
        "afresh %.1f ms; ratio %.2f\n",
        objects, shown, retake, shown / retake);
    const std::size_t expected = joined.drawList.size();
    if (plans.General().Parts().front()->copy->drawList.size() != expected) {
        std::fprintf(stderr, "the general plan does not show the partial plan's drawing\n");
        return false;
    }
    return within;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    platform::MessageRecorder messages;
    ProjectData data;
    SetProjectDataInstance(&data);
    SceneShell shell;
    SetShellInstance(&shell);
    RegisterLineShapes();

    bool ok = true;
    for (int objects : {5000, 20000})
        ok = Run(objects) && ok;

    SetShellInstance(nullptr);
    SetProjectDataInstance(nullptr);
    if (!messages.Texts().empty()) {
        std::fprintf(stderr, "a step showed a message: %s\n", messages.Texts().front().c_str());
        return 1;
    }
    if (!ok)
        std::fprintf(stderr, "a step on the joined plan took over 1.5 times the same step alone\n");
    return ok ? 0 : 1;
}
