#include "orientation/SceneShell.h"

#include "model/EditShapePlan.h"
#include "model/Manag.h"
#include "model/MapNodeMono.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "orientation/PhotoSet.h"
#include "orientation/Reconstruction.h"
#include "orientation/Stitch.h"
#include "orientation/StereoTransfer.h"

namespace {

// Removes a stereo point from the two shown photos and its Plan node from
// the plan of the photos' series.
bool RemovePairOnShownPhotos(Shell& shell, int number) {
    Manag* left = shell.ShownPage(ViewId::LeftPhoto);
    Manag* right = shell.ShownPage(ViewId::RightPhoto);
    if (!left || !right)
        return false;
    // "Нет": the point stays, and the command is done with.
    if (!ConfirmStitchEndDeletion(*left, *right, number))
        return true;
    const std::size_t lines = StitchLineCount();
    MapNode* a = left->DeleteMapNode(&right->nodeList, number);
    MapNode* b = right->DeleteMapNode(&left->nodeList, number);
    if (a && b)
        if (PlanManagers* plans = PlanManagersInstance())
            plans->DeletePlanNodePair(*left, a);
    if (a || b)
        shell.OnStereoPointDeleted(number);
    RestitchIfLinesWent(lines);
    shell.RedrawAllViews();
    return true;
}

bool RemoveMonoOnView(Shell& shell, ViewId view, int number) {
    Manag* page = shell.ShownPage(view);
    if (!page)
        return false;
    if (MapNodeMono* removed = page->DeleteMonoNode(number))
        if (PlanManagers* plans = PlanManagersInstance())
            plans->DeletePlanMonoNode(*page, removed);
    shell.RedrawView(view);
    return true;
}

bool RemoveSituationPoint(Shape& shape, bool fromPlanNodes) {
    Shell& shell = ShellInstance();
    PhotoSet* set = PhotoSetInstance();
    auto* node = dynamic_cast<MapNode*>(&shape);
    if (!set || !node)
        return false;
    auto* mono = dynamic_cast<MapNodeMono*>(node);
    if (fromPlanNodes) {
        if (mono) {
            const ViewId view = set->ShowPhotoNumber(mono->photoPage);
            return view != ViewId::Other && RemoveMonoOnView(shell, view, mono->number);
        }
        set->ShowPair(node->page1, node->page2);
        return RemovePairOnShownPhotos(shell, node->number);
    }
    // The page that holds the point, wherever the keyboard is.
    Manag* page = set->FindByOwnerList(node->owner);
    if (!page)
        return false;
    if (mono) {
        const ViewId view = set->ShowPhotoNumber(page->pageNumber);
        return view != ViewId::Other && RemoveMonoOnView(shell, view, mono->number);
    }
    set->ShowPair(page->pageNumber, node->partnerPage);
    return RemovePairOnShownPhotos(shell, node->number);
}

}  // namespace

SceneShell::SceneShell() {
    EditShapePlan::SetPointRemoval(RemoveSituationPoint);
}

void SceneShell::ShowPhotoNumber(int n) {
    if (PhotoSet* set = PhotoSetInstance())
        set->ShowPhotoNumber(n);
}

void SceneShell::ShowPair(int n, int m) {
    if (PhotoSet* set = PhotoSetInstance())
        set->ShowPair(n, m);
}

void SceneShell::SelectPhoto(int index) {
    if (PhotoSet* set = PhotoSetInstance())
        set->SelectPhoto(index);
}

void SceneShell::PropagateNodeFlags(MapNode& node) {
    if (PhotoSet* set = PhotoSetInstance())
        set->PropagateNodeFlags(node);
}

void SceneShell::SelectNodeAt(Manag& page, const ViewPort& vp) {
    page.SelectNodeAt(vp);
}

void SceneShell::UpdateStereoNodeOnPlan(MapNode& node, ShapeList* owner) {
    ::UpdateStereoNodeOnPlan(node, owner);
    // A stitch end moved: the stitch, and the series it places, follow at
    // once, as the document opened again has them.
    RestitchIfStitchEndMoved(node);
}

void SceneShell::UpdateMonoNodeOnPlan(MapNodeMono& node, ShapeList* owner) {
    ::UpdateMonoNodeOnPlan(node, owner);
}

Manag* SceneShell::ShownPage(ViewId view) const {
    PhotoSet* set = PhotoSetInstance();
    if (!set)
        return nullptr;
    if (view == ViewId::LeftPhoto && set->leftPos != set->pages.end())
        return *set->leftPos;
    if (view == ViewId::RightPhoto && set->rightPos != set->pages.end())
        return *set->rightPos;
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

ShapeList* SceneShell::GeneralPlanNodes() const {
    PlanManagers* plans = PlanManagersInstance();
    return plans ? &plans->General().GatherNodes() : nullptr;
}

ShapeList* SceneShell::GeneralPlanShapes() const {
    PlanManagers* plans = PlanManagersInstance();
    return plans ? &plans->General().GatherShapes() : nullptr;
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

Point3D SceneShell::IntoFirstSeriesFrame(int series, Point3D p) const {
    ApplySeriesTransform(p, series);
    return p;
}

MapNode* SceneShell::FindPlanNode(MapNode& node) const {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return nullptr;
    if (node.bPlan)
        return &node;
    // A photo node's Plan node lives on the plan of its photo's series.
    if (Manag* page = FindPageByOwnerList(node.owner))
        if (ManagPlan* plan = plans->PlanOfPage(*page))
            return plan->FindPlanNode(&node);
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

void SceneShell::OnStitchLineSet(const ShapeList* lineOwner) {
    ::OnStitchLineSet(lineOwner);
}
