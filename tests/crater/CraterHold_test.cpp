#include <gtest/gtest.h>

#include <memory>

#include "crater/CraterCharge.h"
#include "crater/CraterHold.h"
#include "crater/Voronka.h"
#include "model/PlanManagers.h"

// The wizard's hold on its crater: only the very crater on its plan, never
// a copy of it and never what is left at its address.
TEST(CraterHold, FindsOnlyTheHeldCraterWhileItIsOnItsPlan) {
    PlanManagers plans;
    ManagPlan& plan = plans.Plan(3);
    auto* crater = new Voronka;
    plan.drawList.PushBack(new Voronka);
    plan.drawList.PushBack(crater);

    CraterHold hold;
    Voronka elsewhere;  // on no plan
    hold.Hold(plans, elsewhere);
    EXPECT_FALSE(hold.Holds());
    hold.Hold(plans, *crater);
    EXPECT_EQ(hold.Get(), crater);

    // An undo step: the list is freed and filled with copies.
    std::unique_ptr<Voronka> copy(new Voronka(*crater));
    EXPECT_NE(copy->Serial(), crater->Serial());
    plan.drawList.DeleteAll();
    plan.drawList.PushBack(copy.release());
    EXPECT_EQ(hold.Get(), nullptr);
    EXPECT_FALSE(hold.Holds()) << "the hold ended";

    // A new crater that may take the freed one's address is not it either.
    auto* again = new Voronka;
    plan.drawList.PushBack(again);
    hold.Hold(plans, *again);
    EXPECT_EQ(hold.Get(), again);
    plan.drawList.DeleteAll();
    plan.drawList.PushBack(new Voronka);
    EXPECT_EQ(hold.Get(), nullptr);
    plan.drawList.DeleteAll();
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
