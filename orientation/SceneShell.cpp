#include "orientation/SceneShell.h"

#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "orientation/PhotoSet.h"

Manag* SceneShell::ShownPage(ViewId view) const {
    PhotoSet* set = PhotoSetInstance();
    if (!set) return nullptr;
    if (view == ViewId::LeftPhoto && set->leftPos != set->pages.end()) return *set->leftPos;
    if (view == ViewId::RightPhoto && set->rightPos != set->pages.end()) return *set->rightPos;
    return nullptr;
}

Manag* SceneShell::ShownPlan() const {
    PlanManagers* plans = PlanManagersInstance();
    return plans ? &plans->Shown() : nullptr;
}

bool SceneShell::IsGeneralPlanShown() const {
    PlanManagers* plans = PlanManagersInstance();
    return plans && plans->IsGeneralPlanShown();
}

Manag* SceneShell::FindPageByOwnerList(const ShapeList* list) const {
    PhotoSet* set = PhotoSetInstance();
    return set ? set->FindByOwnerList(list) : nullptr;
}

int SceneShell::OrientedIndexOf(const Manag* page) const {
    PhotoSet* set = PhotoSetInstance();
    return set ? set->OrientedIndexOf(page) : 0;
}

bool SceneShell::AnyOriented() const {
    PhotoSet* set = PhotoSetInstance();
    return set && set->AnyOriented();
}

MapNode* SceneShell::FindPlanNode(MapNode& node) const {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans) return nullptr;
    if (node.bPlan) return &node;
    // A photo node's Plan node lives on the plan of its photo's series.
    if (Manag* page = FindPageByOwnerList(node.owner))
        if (ManagPlan* plan = plans->PlanOfPage(*page)) return plan->FindPlanNode(&node);
    return plans->Shown().FindPlanNode(&node);
}

double SceneShell::EnteredSideAB() const {
    PhotoSet* set = PhotoSetInstance();
    return set ? set->dABi : Shell::EnteredSideAB();
}

double SceneShell::EnteredSideBC() const {
    PhotoSet* set = PhotoSetInstance();
    return set ? set->dBCi : Shell::EnteredSideBC();
}
