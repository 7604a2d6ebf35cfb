// Dimensions read from a document whose points are on the photos but not yet
// on the Plan wait for them, and come onto the Plan when their last point is
// added. Each scenario is played on two partial plans read from the same
// text: one only adds, deletes and renumbers, the other also tries every
// waiting drawing after each step, as every added node once did. The two
// must hold the same drawings after every step, and those the scenario
// expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "shapes/DimLine.h"
#include "shapes/ShapesRegistration.h"

namespace {

// One end of a stored dimension: a stereo point of the two photos, a mono
// point of the first photo, or a corner of the measuring object.
struct End {
    enum Kind { Pair, Mono, Corner } kind;
    int number;
};

// The dimensions of the document, known by their line type.
struct Stored {
    int tag;
    End a, b;
};
const Stored kStored[] = {
    {1, {End::Pair, 1}, {End::Pair, 2}},       {2, {End::Corner, -1}, {End::Pair, 1}},
    {3, {End::Pair, 1}, {End::Mono, 1}},       {4, {End::Mono, 1}, {End::Mono, 2}},
    {5, {End::Pair, 1}, {End::Pair, 3}},       {6, {End::Pair, 3}, {End::Pair, 4}},
    {7, {End::Corner, -2}, {End::Corner, -3}},  // on the plan at once
};

// A step of a scenario and the line types on the plan after it.
struct Step {
    enum Do { AddPair, AddMono, DeletePair, RenumberPhotos } what;
    int number;
    std::vector<int> shown;
};

// The two photos with stereo points 1..4 and mono points 1 and 2 on the
// first, and plans 1 and 2 read from a document holding the same
// dimensions on each.
struct Document {
    PhotoSet photos;
    PlanManagers plans;
    Manag* left = photos.pages.front();
    Manag* right = photos.pages.back();
    std::map<int, std::pair<MapNode*, MapNode*>> pair;
    std::map<int, MapNodeMono*> mono;
    std::vector<std::string> lost;

    Document() {
        left->pageNumber = 1;
        right->pageNumber = 2;
        for (int n = 1; n <= 4; ++n) {
            auto* a = new MapNode;
            a->number = n;
            a->partnerList = &right->nodeList;
            left->nodeList.Add(a);
            auto* b = new MapNode;
            b->number = n;
            b->partnerList = &left->nodeList;
            right->nodeList.Add(b);
            pair[n] = {a, b};
        }
        for (int n = 1; n <= 2; ++n) {
            auto* m = new MapNodeMono;
            m->number = n;
            m->photoPage = 1;
            left->nodeList.Add(m);
            mono[n] = m;
        }
        for (int series : {1, 2})
            plans.Plan(series).nodeList.Add(
                new Orientir(PointD{-1, -1}, PointD{1, -1}, PointD{1, 1}, PointD{-1, 1}));
        const auto pageOf = [&](int number) -> const Manag* {
            for (const Manag* page : photos.pages)
                if (page->pageNumber == number)
                    return page;
            return nullptr;
        };
        plans.ReadPlanXml("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<name>\n" +
                              Objects(1) + Objects(2) + "</name>\n",
                          &lost, PlanManagers::Which::Partial, nullptr, pageOf);
    }

    std::string EndText(const End& e, char side) const {
        const std::string s(1, side);
        auto value = [&](const std::string& name, int v) {
            return "<" + name + s + ">" + std::to_string(v) + "</" + name + s + ">\n";
        };
        if (e.kind == End::Pair)
            return value("page1", left->pageNumber) + value("page2", right->pageNumber);
        if (e.kind == End::Mono)
            return value("page1", -1) + value("page2", -1) + value("managNumber", left->pageNumber);
        return value("page1", -1000) + value("page2", -1000);
    }
    // The document's Plan objects for plan `series`.
    std::string Objects(int series) const {
        std::string text;
        for (const Stored& d : kStored)
            text += "<Object type=\"DimLine\">\n<orientNumber>" + std::to_string(series) +
                    "</orientNumber>\n<numbera>" + std::to_string(d.a.number) +
                    "</numbera>\n<numberb>" + std::to_string(d.b.number) + "</numberb>\n" +
                    EndText(d.a, 'a') + EndText(d.b, 'b') +
                    "<legDist>0.5</legDist>\n<legZn>1</legZn>\n<iLine>" + std::to_string(d.tag) +
                    "</iLine>\n<rc>0</rc>\n<gc>0</gc>\n<bc>0</bc>\n</Object>\n";
        return text;
    }

    void Do(ManagPlan& plan, const Step& step) {
        switch (step.what) {
            case Step::AddPair:
                plan.AddNodePair(Point3D{double(step.number), 0, 0}, step.number, left->pageNumber,
                                 right->pageNumber, pair[step.number].first,
                                 pair[step.number].second);
                return;
            case Step::AddMono:
                plan.AddMonoNode(Point3D{0, double(step.number), 0}, left->pageNumber,
                                 mono[step.number]);
                return;
            case Step::DeletePair:
                plan.DeletePlanNodePair(pair[step.number].first);
                return;
            case Step::RenumberPhotos:
                return;
        }
    }
};

// The line types of the dimensions on the plan.
std::vector<int> Shown(const ManagPlan& plan) {
    std::vector<int> tags;
    for (Shape* s : plan.drawList)
        if (auto* d = dynamic_cast<DimLine*>(s))
            tags.push_back(d->iLine);
    std::sort(tags.begin(), tags.end());
    return tags;
}

// The page numbers a stored dimension names.
std::vector<int> PagesIn(const std::string& text) {
    std::vector<int> pages;
    for (const char* name :
         {"page1a", "page2a", "page1b", "page2b", "managNumbera", "managNumberb"}) {
        const std::string open = std::string("<") + name + ">";
        const std::size_t at = text.find(open);
        if (at != std::string::npos)
            pages.push_back(std::stoi(text.substr(at + open.size())));
    }
    return pages;
}

class WaitingDrawingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        RegisterLineShapes();
        previous_ = SetShellInstance(&shell_);
        ProjectDataInstance() = ProjectData{};
    }
    void TearDown() override {
        SetShellInstance(previous_);
        ProjectDataInstance() = ProjectData{};
    }

    ShapeRegistry::Scope scope_;
    SceneShell shell_;
    Shell* previous_ = nullptr;
};

}  // namespace

TEST_F(WaitingDrawingsTest, AnAddedPointBringsExactlyTheDrawingsEveryDrawingTriedWouldBring) {
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    };
    using S = Step;
    const Scenario scenarios[] = {
        {"one point added", {{S::AddPair, 1, {2, 7}}}},
        {"both points added", {{S::AddPair, 2, {7}}, {S::AddPair, 1, {1, 2, 7}}}},
        {"a mono point and a stereo point",
         {{S::AddMono, 1, {7}},
          {S::AddMono, 2, {4, 7}},
          {S::AddPair, 1, {2, 3, 4, 7}},
          {S::AddPair, 4, {2, 3, 4, 7}},
          {S::AddPair, 3, {2, 3, 4, 5, 6, 7}}}},
        // Point 2 deleted, point 3 takes its number: a dimension on point 2
        // finds the former point 3, one on point 3 no longer does.
        {"a deletion in between",
         {{S::AddPair, 2, {7}},
          {S::AddPair, 3, {7}},
          {S::DeletePair, 2, {7}},
          {S::AddPair, 1, {1, 2, 7}},
          {S::AddPair, 4, {1, 2, 7}}}},
        // The photos numbered anew: the stored drawings and the nodes follow.
        {"the photos renumbered",
         {{S::AddPair, 2, {7}},
          {S::RenumberPhotos, 0, {7}},
          {S::AddMono, 1, {7}},
          {S::AddPair, 1, {1, 2, 3, 7}}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        Document doc;
        EXPECT_EQ(doc.lost.size(), 2u * 6u) << "six of each plan's seven wait";
        for (const std::string& line : doc.lost)
            EXPECT_NE(line.find("ещё не нанесены на план"), std::string::npos) << line;
        ManagPlan& indexed = doc.plans.Plan(1);
        ManagPlan& everyOne = doc.plans.Plan(2);
        ASSERT_EQ(Shown(indexed), std::vector<int>{7});
        ASSERT_EQ(indexed.WaitingCount(), 6u);
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(std::to_string(step.what) + " " + std::to_string(step.number));
            if (step.what == Step::RenumberPhotos)
                doc.photos.NumberPages({{doc.left, 5}, {doc.right, 6}});
            doc.Do(indexed, step);
            doc.Do(everyOne, step);
            if (step.what == Step::AddPair || step.what == Step::AddMono)
                everyOne.TakeWaitingObjects();
            EXPECT_EQ(Shown(indexed), step.shown);
            EXPECT_EQ(Shown(everyOne), step.shown);
            EXPECT_EQ(indexed.WaitingCount(), everyOne.WaitingCount());
        }
        // What still waits is saved as read, with the photos' numbers of now.
        const std::vector<std::string> texts = indexed.WaitingTextsNow();
        std::vector<std::string> reference = everyOne.WaitingTextsNow();
        for (std::string& t : reference)
            t.replace(t.find("<orientNumber>2<"), 16, "<orientNumber>1<");
        EXPECT_EQ(texts, reference);
        for (const std::string& t : texts)
            for (int page : PagesIn(t))
                EXPECT_TRUE(page == doc.left->pageNumber || page == doc.right->pageNumber ||
                            page < 0)
                    << t;
    }
}

// A photo that leaves the document takes the drawings waiting on its points,
// counted first: the points that come later bring none of them back, and
// those on the other photo's points still come.
TEST_F(WaitingDrawingsTest, APhotoDeletedTakesTheDrawingsWaitingOnIt) {
    Document doc;
    ManagPlan& plan = doc.plans.Plan(1);
    ASSERT_EQ(plan.WaitingCount(), 6u);
    EXPECT_EQ(plan.CountWaitingOfPhoto(*doc.left), 6);
    EXPECT_EQ(plan.CountWaitingOfPhoto(*doc.right), 5) << "all but the one on mono points";
    plan.DropWaitingOfPhoto(*doc.right);
    EXPECT_EQ(plan.WaitingCount(), 1u);
    for (int n = 1; n <= 4; ++n)
        doc.Do(plan, {Step::AddPair, n, {}});
    EXPECT_EQ(Shown(plan), std::vector<int>{7});
    doc.Do(plan, {Step::AddMono, 1, {}});
    doc.Do(plan, {Step::AddMono, 2, {}});
    EXPECT_EQ(Shown(plan), (std::vector<int>{4, 7}));
    EXPECT_EQ(plan.WaitingCount(), 0u);
    EXPECT_TRUE(plan.WaitingTextsNow().empty());
    EXPECT_EQ(plan.TakeWaitingObjects(), 0);
}
