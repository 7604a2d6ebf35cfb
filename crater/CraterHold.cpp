/*
 * Finds which plan holds a crater by scanning each plan's draw list for its address, then keeps
 * only the plan index and the crater's identity. Get searches that plan again on every call, so a
 * copy put back by undo or redo is found by identity. ApplyCharge writes to the found crater
 * first, then to the plan's matching stored copies.
 */
#include "crater/CraterHold.h"

#include "crater/CraterCharge.h"
#include "crater/Voronka.h"
#include "model/PlanManagers.h"

void CraterHold::Hold(PlanManagers& plans, const Voronka& crater) {
    Release();
    // The very object: the general plan holds copies of the same identity.
    for (int i = 0; i < PlanManagers::kCount; ++i) {
        for (const Shape* s : plans.Plan(i).drawList) {
            // Matched by address: a copy with the same identity on another plan is not taken.
            if (s == &crater) {
                plans_ = &plans;
                plan_ = i;
                identity_ = crater.Identity();
                return;
            }
        }
    }
}

void CraterHold::Release() {
    plans_ = nullptr;
    plan_ = -1;
    identity_ = 0;
}

Voronka* CraterHold::Get() {
    if (!plans_)
        return nullptr;
    for (Shape* s : plans_->Plan(plan_).drawList)
        if (auto* crater = dynamic_cast<Voronka*>(s); crater && crater->Identity() == identity_)
            return crater;
    return nullptr;
}

void CraterHold::ApplyCharge(const CraterChargeInput& in, const CraterChargeResult& result) {
    Voronka* crater = Get();
    if (!crater)
        return;
    crater->ApplyCharge(in, result);
    // Only copies with the held identity take the charge; TakeChargeOf returns false for copies
    // that already match.
    plans_->Plan(plan_).UpdateStoredCopies([&](Shape& s) {
        auto* copy = dynamic_cast<Voronka*>(&s);
        return copy && copy->Identity() == identity_ && copy->TakeChargeOf(*crater);
    });
}
