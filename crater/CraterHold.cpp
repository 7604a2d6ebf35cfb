#include "crater/CraterHold.h"

#include "crater/Voronka.h"
#include "model/PlanManagers.h"

namespace {

Voronka* FindOn(ManagPlan& plan, std::uint64_t serial) {
    for (Shape* s : plan.drawList)
        if (auto* crater = dynamic_cast<Voronka*>(s); crater && crater->Serial() == serial)
            return crater;
    return nullptr;
}

}  // namespace

void CraterHold::Hold(PlanManagers& plans, const Voronka& crater) {
    Release();
    for (int i = 0; i < PlanManagers::kCount; ++i) {
        if (FindOn(plans.Plan(i), crater.Serial())) {
            plans_ = &plans;
            plan_ = i;
            serial_ = crater.Serial();
            return;
        }
    }
}

void CraterHold::Release() {
    plans_ = nullptr;
    plan_ = -1;
    serial_ = 0;
}

Voronka* CraterHold::Get() {
    if (!plans_)
        return nullptr;
    Voronka* crater = FindOn(plans_->Plan(plan_), serial_);
    if (!crater)
        Release();
    return crater;
}
