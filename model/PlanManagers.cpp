#include "model/PlanManagers.h"

#include "model/Shell.h"

namespace {
PlanManagers* g_instance = nullptr;
}

PlanManagers* PlanManagersInstance() { return g_instance; }

PlanManagers::PlanManagers() {
    NewGeneralPlan();
    for (int i = 1; i < kCount; ++i)
        plans_[i] = std::make_unique<ManagPlan>(i);
    g_instance = this;
}

PlanManagers::~PlanManagers() {
    if (g_instance == this) g_instance = nullptr;
}

void PlanManagers::Show(int index) {
    if (index >= 0 && index < kCount) shown_ = index;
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
    if (ManagPlan* plan = PlanOfPage(page)) plan->AddNodePair(point, number, page1, page2, first, second);
}

void PlanManagers::AddMonoNode(const Manag& page, Point3D point, int pageNumber,
                               MapNodeMono* photoMono) {
    if (ManagPlan* plan = PlanOfPage(page)) plan->AddMonoNode(point, pageNumber, photoMono);
}

void PlanManagers::MoveNodePair(const Manag& page, MapNode* first, MapNode* second, Point3D point) {
    if (ManagPlan* plan = PlanOfPage(page)) plan->MoveNodePair(first, second, point);
}

void PlanManagers::MoveMonoNode(const Manag& page, MapNodeMono* photoMono, Point3D point) {
    if (ManagPlan* plan = PlanOfPage(page)) plan->MoveMonoNode(photoMono, point);
}

void PlanManagers::DeletePlanNodePair(const Manag& page, MapNode* photoNode) {
    if (ManagPlan* plan = PlanOfPage(page)) plan->DeletePlanNodePair(photoNode);
}

void PlanManagers::DeletePlanMonoNode(const Manag& page, MapNodeMono* photoMono) {
    if (ManagPlan* plan = PlanOfPage(page)) plan->DeletePlanMonoNode(photoMono);
}

bool PlanManagers::IsNodeUsed(const Manag& page, const MapNode* photoNode) {
    ManagPlan* plan = PlanOfPage(page);
    return plan && plan->IsNodeUsed(photoNode);
}

void PlanManagers::UpdateCameraStandpoint(Manag& page) {
    if (ManagPlan* plan = PlanOfPage(page)) plan->UpdateCameraStandpoint(page);
}

MapNode* PlanManagers::FindPlanNode(const Manag& page, MapNode* photoNode) {
    ManagPlan* plan = PlanOfPage(page);
    return plan ? plan->FindPlanNode(photoNode) : nullptr;
}

void PlanManagers::EnsureOrientirs() {
    for (int i = 1; i < kCount; ++i) plans_[i]->EnsureOrientir();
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
