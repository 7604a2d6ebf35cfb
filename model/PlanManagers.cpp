#include "model/PlanManagers.h"

#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/Orientir.h"
#include "model/Shape.h"
#include "model/Settings.h"
#include "model/Shell.h"

#include <vector>

namespace {
PlanManagers* g_instance = nullptr;
}

PlanManagers* PlanManagersInstance() {
    return g_instance;
}

PlanManagers::PlanManagers() {
    NewGeneralPlan();
    for (int i = 1; i < kCount; ++i)
        plans_[i] = std::make_unique<ManagPlan>(i);
    g_instance = this;
}

PlanManagers::~PlanManagers() {
    if (g_instance == this)
        g_instance = nullptr;
}

void PlanManagers::Show(int index) {
    if (index >= 0 && index < kCount)
        shown_ = index;
    if (shown_ == 0)
        general_->TakeStaleParts();
}

void PlanManagers::NewGeneralPlan() {
    auto general = std::make_unique<ManagPlanSum>();
    general_ = general.get();
    plans_[0] = std::move(general);
}

ManagPlan* PlanManagers::PlanOfPage(const Manag& page) {
    const int series = page.orientNumber;
    return series >= 1 && series < kCount ? plans_[series].get() : nullptr;
}

void PlanManagers::AddNodePair(const Manag& page, Point3D point, int number, int page1, int page2,
                               MapNode* first, MapNode* second) {
    if (ManagPlan* plan = PlanOfPage(page))
        plan->AddNodePair(point, number, page1, page2, first, second);
}

void PlanManagers::AddMonoNode(const Manag& page, Point3D point, int pageNumber,
                               MapNodeMono* photoMono) {
    if (ManagPlan* plan = PlanOfPage(page))
        plan->AddMonoNode(point, pageNumber, photoMono);
}

void PlanManagers::MoveNodePair(const Manag& page, MapNode* first, MapNode* second, Point3D point) {
    if (ManagPlan* plan = PlanOfPage(page))
        plan->MoveNodePair(first, second, point);
}

bool PlanManagers::MoveMonoNode(const Manag& page, MapNodeMono* photoMono, Point3D point) {
    ManagPlan* plan = PlanOfPage(page);
    return plan && plan->MoveMonoNode(photoMono, point);
}

void PlanManagers::DeletePlanNodePair(const Manag& page, MapNode* photoNode) {
    // A joined plan shows on the general plan as it is now.
    if (ManagPlan* plan = PlanOfPage(page)) {
        plan->DeletePlanNodePair(photoNode);
        RetakePartOf(*plan);
    }
}

void PlanManagers::DeletePlanMonoNode(const Manag& page, MapNodeMono* photoMono) {
    if (ManagPlan* plan = PlanOfPage(page)) {
        plan->DeletePlanMonoNode(photoMono);
        RetakePartOf(*plan);
    }
}

bool PlanManagers::IsNodeUsed(const Manag& page, const MapNode* photoNode) {
    ManagPlan* plan = PlanOfPage(page);
    return plan && plan->IsNodeUsed(photoNode);
}

void PlanManagers::UpdateCameraStandpoint(Manag& page) {
    if (ManagPlan* plan = PlanOfPage(page))
        plan->UpdateCameraStandpoint(page);
}

MapNode* PlanManagers::FindPlanNode(const Manag& page, MapNode* photoNode) {
    ManagPlan* plan = PlanOfPage(page);
    return plan ? plan->FindPlanNode(photoNode) : nullptr;
}

void PlanManagers::EnsureOrientirs() {
    for (int i = 1; i < kCount; ++i)
        plans_[i]->EnsureOrientir();
    ShellInstance().RedrawView(ViewId::Plan);
}

void PlanManagers::ResetPlans() {
    // Each plan keeps its series. The general plan goes first: its parts
    // name the partial plans.
    NewGeneralPlan();
    for (int i = 1; i < kCount; ++i)
        plans_[i] = std::make_unique<ManagPlan>(i);
    shown_ = 1;
}

void PlanManagers::TurnPlan(int series, const PlanTurn& to, bool turnDrawings) {
    if (series < 1 || series >= kCount)
        return;
    ProjectSettings& pd = Settings();
    const PlanTurn from = pd.PlanTurnOf(series);
    pd.SetPlanTurn(series, to);
    if (to == from)
        return;
    ManagPlan& plan = *plans_[series];
    plan.TurnNodes(from, to);
    // As a turn of one plan: the lengths measured again, then the drawings
    // turned, those tied to nodes having followed them already.
    Shell& shell = ShellInstance();
    shell.RecomputeOrientation(false);
    if (turnDrawings && to.z != from.z)
        plan.TurnDrawings(DegToRad(to.z - from.z));
    else if (to.z != from.z)
        general_->NodesTurnedWithoutDrawings(plan, to.z - from.z);
    shell.RedrawView(ViewId::Plan);
}

void PlanManagers::RetakeParts() {
    std::vector<ManagPlan*> sources;
    for (const auto& part : general_->Parts())
        sources.push_back(part->source);
    for (ManagPlan* source : sources)
        RetakePartOf(*source);
}

void PlanManagers::DrawingChangedOn(ManagPlan& plan) {
    if (!IsPartialPlan(plan))
        return;
    if (IsGeneralPlanShown())
        RetakePartOf(plan);
    else
        general_->MarkStale(plan);
}

bool PlanManagers::RetakePartOf(ManagPlan& plan) {
    return IsPartialPlan(plan) && general_->RetakePart(plan);
}

bool PlanManagers::IsPartialPlan(const ManagPlan& plan) const {
    const int series = plan.orientNumber;
    return series >= 1 && series < kCount && plans_[series].get() == &plan;
}

bool ListHoldsNode(const ShapeList& list, const MapNode* node) {
    for (Shape* s : list) {
        if (s == node)
            return true;
        if (auto* o = dynamic_cast<Orientir*>(s))
            for (const MapNodeOrient& c : o->corners)
                if (&c == node)
                    return true;
    }
    const PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return false;
    const ManagPlanSum& general = plans->General();
    return &list == &general.nodeList && general.HoldsNode(node);
}
