#include <gtest/gtest.h>

#include <vector>

#include "crater/CraterCharge.h"
#include "crater/CraterHold.h"
#include "crater/Voronka.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"

namespace {

std::vector<Voronka*> CratersOn(ManagPlan& plan) {
    std::vector<Voronka*> out;
    for (Shape* s : plan.drawList)
        if (auto* c = dynamic_cast<Voronka*>(s))
            out.push_back(c);
    return out;
}

}  // namespace

// The wizard's hold on its crater: the crater on its plan, and the copy an
// undo or redo puts there in its place; never another crater, not one at a
// freed crater's address, and not the general plan's copy of it.
TEST(CraterHold, FollowsTheCraterThroughItsCopiesOnItsPlanOnly) {
    PlanManagers plans;
    ManagPlan& plan = plans.Plan(3);
    auto* crater = new Voronka;
    plan.drawList.PushBack(new Voronka);
    plan.drawList.PushBack(crater);
    // The general plan gathers copies of the partial plans' objects.
    plans.Plan(0).drawList.PushBack(new Voronka(*crater));

    CraterHold hold;
    Voronka elsewhere;  // on no plan
    hold.Hold(plans, elsewhere);
    EXPECT_FALSE(hold.Holds());
    hold.Hold(plans, *crater);
    EXPECT_EQ(hold.Get(), crater);

    // An undo step: the list is freed and filled with copies.
    auto* copy = new Voronka(*crater);
    EXPECT_EQ(copy->Identity(), crater->Identity());
    plan.drawList.DeleteAll();
    plan.drawList.PushBack(copy);
    EXPECT_EQ(hold.Get(), copy);
    // Off the plan, then back: the hold lasts.
    plan.drawList.DeleteAll();
    EXPECT_EQ(hold.Get(), nullptr);
    EXPECT_TRUE(hold.Holds());
    ASSERT_EQ(plans.Plan(0).drawList.size(), 1u);
    EXPECT_EQ(hold.Get(), nullptr) << "the general plan's copy is not on the held plan";

    // A new crater that may take the freed one's address is not it.
    plan.drawList.PushBack(new Voronka);
    EXPECT_EQ(hold.Get(), nullptr);
    auto* back = new Voronka(elsewhere);
    plan.drawList.PushBack(back);
    EXPECT_EQ(hold.Get(), nullptr) << "a copy of another crater";
    plans.Plan(0).drawList.DeleteAll();
    plan.drawList.DeleteAll();
}

// A computation stored through the hold goes with the crater through undo
// and redo, whichever snapshot brings it back: the one it was built in, one
// taken after, and one taken before it was computed and shared since.
TEST(CraterHold, AComputationStaysWithTheCraterThroughUndoAndRedo) {
    ShapeRegistry::Scope scope;
    RegisterNodeShapes();
    PlanManagers plans;
    ManagPlan& plan = plans.Plan(1);
    MapNode photo[10];
    const Point3D at[] = {{2, 4, 0}, {4, 8, 0}, {8, 6, 0}, {6, 2, 0}, {5, 5, -1.6}};
    for (int i = 0; i < 5; ++i)
        plan.AddNodePair(at[i], i + 1, 1, 2, &photo[2 * i], &photo[2 * i + 1]);
    auto* crater = new Voronka;
    std::vector<MapNode**> refs = crater->NodeRefs();
    for (int i = 0; i < 5; ++i) {
        *refs[i] = plan.FindNodeByNumber(i + 1, 1, 2);
        ASSERT_NE(*refs[i], nullptr);
        crater->points.push_back((*refs[i])->GetPointRecord());
    }
    crater->bComplete = true;
    plan.drawList.PushBack(crater);
    plan.SaveUndoPoint();                 // the crater built
    plan.drawList.PushBack(new Voronka);  // stands for any later object
    plan.SaveUndoPoint();                 // the crater's stored copy is shared

    CraterHold hold;
    hold.Hold(plans, *crater);
    const CraterChargeInput in{3, 2, 1, {{2, 1.225, 5, true}}};
    hold.ApplyCharge(in, ComputeCraterCharge(in));
    const std::vector<VoronkaLayer> layers{{5, 2, 1.225, true}};
    auto computed = [&](const char* step) {
        SCOPED_TRACE(step);
        Voronka* c = hold.Get();
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->bSetParam);
        EXPECT_EQ(c->rPrin, 3);
        EXPECT_EQ(c->hPrin, 2);
        EXPECT_EQ(c->glubina, 1);
        EXPECT_EQ(c->layers, layers);
    };
    computed("computed");
    plan.Undo();
    EXPECT_EQ(CratersOn(plan).size(), 1u);
    computed("the later object undone");
    plan.Undo();
    EXPECT_TRUE(CratersOn(plan).empty());
    EXPECT_EQ(hold.Get(), nullptr);
    plan.Redo();
    computed("the crater redone");
    plan.Redo();
    computed("both redone");
    EXPECT_EQ(CratersOn(plan).size(), 2u);
    EXPECT_FALSE(CratersOn(plan).back()->bSetParam) << "only the held crater took it";

    // Off its plan nothing is written, to no copy either.
    plan.Undo();
    plan.Undo();
    const CraterChargeInput other{4, 2, 1, {{2, 1.225, 5, false}}};
    hold.ApplyCharge(other, ComputeCraterCharge(other));
    plan.Redo();
    computed("redone after a computation without the crater");
}

// Only a computation that ran stores anything, bSetParam included.
TEST(CraterHold, AStoppedComputationStoresNothing) {
    Voronka crater;
    const CraterChargeInput tooDeep{3, 1, 2, {{1, 1.225, 5, false}}};
    const CraterChargeResult stopped = ComputeCraterCharge(tooDeep);
    ASSERT_TRUE(stopped.stopped);
    crater.ApplyCharge(tooDeep, stopped);
    EXPECT_FALSE(crater.bSetParam);
    EXPECT_EQ(crater.rPrin, 0);
    EXPECT_TRUE(crater.layers.empty());

    const CraterChargeInput ok{3, 2, 1, {{2, 1.225, 5, true}}};
    crater.ApplyCharge(ok, ComputeCraterCharge(ok));
    EXPECT_TRUE(crater.bSetParam);
    crater.ApplyCharge(tooDeep, stopped);
    EXPECT_EQ(crater.hPrin, 2) << "the last stored values stay";
    EXPECT_EQ(crater.glubina, 1);
    EXPECT_EQ(crater.layers, (std::vector<VoronkaLayer>{{5, 2, 1.225, true}}));
}
