// Drawings waiting for their points: a document whose partial plan holds
// 10,000 dimensions on stereo points of two photos that have no place on the
// Plan yet. 1,000 of the points are then added, one by one, as a pose pass
// adds them; 100 dimensions stand on those points and come onto the Plan,
// the other 9,900 wait on points never added. Times the 1,000 additions
// against the limit of the work they must do: the same additions with only
// the 100 dimensions they bring waiting. Also shown: the additions with
// nothing waiting, and one pass that tries every waiting dimension, which is
// what each addition cost when every addition tried them all.
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "document/ProjectData.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "shapes/ShapesRegistration.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MsSince;

constexpr int kAdded = 1000;        // points added
constexpr int kPhotoPoints = 2000;  // points marked on both photos
constexpr int kDrawings = 10000;    // dimensions waiting
constexpr int kTaken = 100;         // of them on points added
constexpr int kRounds = 3;

std::string Dimension(int series, int a, int b) {
    return "<Object type=\"DimLine\">\n<orientNumber>" + std::to_string(series) +
           "</orientNumber>\n<numbera>" + std::to_string(a) + "</numbera>\n<numberb>" +
           std::to_string(b) +
           "</numberb>\n<page1a>1</page1a>\n<page2a>2</page2a>\n<page1b>1</page1b>\n"
           "<page2b>2</page2b>\n<legDist>0.5</legDist>\n<legZn>1</legZn>\n<iLine>-1</iLine>\n"
           "<rc>0</rc>\n<gc>0</gc>\n<bc>0</bc>\n</Object>\n";
}

struct Document {
    PhotoSet photos;
    PlanManagers plans;
    std::vector<std::pair<MapNode*, MapNode*>> pairs{kPhotoPoints + 1};

    explicit Document(int drawings) {
        Manag* left = photos.pages.front();
        Manag* right = photos.pages.back();
        left->pageNumber = 1;
        right->pageNumber = 2;
        for (int n = 1; n <= kPhotoPoints; ++n) {
            auto* a = new MapNode;
            a->number = n;
            a->partnerList = &right->nodeList;
            left->nodeList.Add(a);
            auto* b = new MapNode;
            b->number = n;
            b->partnerList = &left->nodeList;
            right->nodeList.Add(b);
            pairs[n] = {a, b};
        }
        // Plan 1 waits for the dimensions; plan 2 has none.
        std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n";
        for (int i = 0; i < kTaken; ++i)
            text += Dimension(1, 1 + i * (kAdded / kTaken), 2 + i * (kAdded / kTaken));
        for (int i = kTaken; i < drawings; ++i)
            text += Dimension(1, kAdded + 1 + i % (kPhotoPoints - kAdded),
                              kAdded + 1 + (i * 7 + 1) % (kPhotoPoints - kAdded));
        text += "</name>\n";
        const auto pageOf = [&](int number) -> const Manag* { return photos.FindByNumber(number); };
        std::vector<std::string> lost;
        plans.ReadPlanXml(text, &lost, PlanManagers::Which::Partial, nullptr, pageOf);
    }

    double AddPoints(ManagPlan& plan) {
        const auto start = Clock::now();
        for (int n = 1; n <= kAdded; ++n)
            plan.AddNodePair(Point3D{double(n), 0, 0}, n, 1, 2, pairs[n].first, pairs[n].second);
        return MsSince(start);
    }
};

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

    std::vector<double> waiting, brought, none, fullPass;
    std::size_t left = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int drawings : {kDrawings, kTaken}) {
            Document doc(drawings);
            ManagPlan& plan = doc.plans.Plan(1);
            ManagPlan& empty = doc.plans.Plan(2);
            if (plan.WaitingCount() != std::size_t(drawings) || empty.WaitingCount() != 0) {
                std::fprintf(stderr, "%zu dimensions wait, not %d\n", plan.WaitingCount(),
                             drawings);
                return 1;
            }
            const double alone = doc.AddPoints(empty);
            const double added = doc.AddPoints(plan);
            if (plan.drawList.size() != std::size_t(kTaken) ||
                plan.WaitingCount() != std::size_t(drawings - kTaken)) {
                std::fprintf(stderr, "%zu dimensions came, %zu still wait\n", plan.drawList.size(),
                             plan.WaitingCount());
                return 1;
            }
            if (drawings == kTaken) {
                brought.push_back(added);
                continue;
            }
            waiting.push_back(added);
            none.push_back(alone);
            left = plan.WaitingCount();
            const auto start = Clock::now();
            const int more = plan.TakeWaitingObjects();
            fullPass.push_back(MsSince(start));
            if (more != 0) {
                std::fprintf(stderr, "a full pass took %d more\n", more);
                return 1;
            }
        }
    }
    std::printf(
        "%d points added with %d dimensions waiting, %d of them on those points: median %.2f "
        "ms; limit, the same points added with only those %d waiting: median %.2f ms; ratio "
        "%.2f\n",
        kAdded, kDrawings, kTaken, Median(waiting), kTaken, Median(brought),
        Median(waiting) / Median(brought));
    std::printf("the same points added with nothing waiting: median %.2f ms\n", Median(none));
    std::printf(
        "one pass trying all %zu dimensions still waiting, what each added point cost when every "
        "point tried them all: median %.2f ms (%.1f s for the %d points)\n",
        left, Median(fullPass), Median(fullPass) * kAdded / 1000, kAdded);
    return 0;
}
