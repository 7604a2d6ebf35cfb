#include "orientation/SceneShell.h"

#include "model/EditShapePlan.h"
#include "model/Manag.h"
#include "model/MapNodeMono.h"
#include "model/MapNode.h"
#include "model/PlanManagers.h"
#include "orientation/PhotoSet.h"
#include "orientation/PointDeletion.h"
#include "orientation/Reconstruction.h"
#include "orientation/Stitch.h"
#include "orientation/StereoTransfer.h"

namespace {

// After the user agreed, the photos of the point come into the views, unless
// both are shown already, in whichever order: the views never change before
// the question, and the user's order stays.
void ShowPhotosOfPoint(PhotoSet& set, const Manag& a, const Manag* b) {
    const Shell& shell = ShellInstance();
    auto shown = [&](const Manag* page) {
        return page == shell.ShownPage(ViewId::LeftPhoto) ||
               page == shell.ShownPage(ViewId::RightPhoto);
    };
    if (!b) {
        if (!shown(&a))
            set.ShowPhotoNumber(a.pageNumber);
    } else if (!shown(&a) || !shown(b)) {
        set.ShowPair(a.pageNumber, b->pageNumber);
    }
}

// Removes stereo point `number` from the photos `a` and `b` and its Plan
// node from the plan of their series.
bool RemovePair(Shell& shell, PhotoSet& set, Manag& a, Manag& b, int number) {
    // "Нет": the point stays, and the command is done with.
    if (!ConfirmPairDeletion(a, b, number))
        return true;
    ShowPhotosOfPoint(set, a, &b);
    const std::size_t lines = StitchLineCount();
    MapNode* onA = a.DeleteMapNode(&b.nodeList, number);
    MapNode* onB = b.DeleteMapNode(&a.nodeList, number);
    if (onA && onB)
        if (PlanManagers* plans = PlanManagersInstance())
            plans->DeletePlanNodePair(a, onA);
    if (onA || onB)
        shell.OnStereoPointDeleted(number);
    RestitchIfLinesWent(lines);
    shell.RedrawAllViews();
    return true;
}

bool RemoveMono(Shell& shell, PhotoSet& set, Manag& page, int number) {
    if (!ConfirmMonoDeletion(page, number))
        return true;
    ShowPhotosOfPoint(set, page, nullptr);
    if (MapNodeMono* removed = page.DeleteMonoNode(number))
        if (PlanManagers* plans = PlanManagersInstance())
            plans->DeletePlanMonoNode(page, removed);
    shell.RedrawAllViews();
    return true;
}

bool RemoveSituationPoint(Shape& shape, bool fromPlanNodes) {
    Shell& shell = ShellInstance();
    PhotoSet* set = PhotoSetInstance();
    auto* node = dynamic_cast<MapNode*>(&shape);
    if (!set || !node)
        return false;
    auto* mono = dynamic_cast<MapNodeMono*>(node);
    // The photos that hold the point: a Plan node names them by number, a
    // photo's point is on the page that holds it and its partner's.
    Manag* page = fromPlanNodes ? set->FindByNumber(mono ? mono->photoPage : node->page1)
                                : set->FindByOwnerList(node->owner);
    if (!page)
        return false;
    if (mono)
        return RemoveMono(shell, *set, *page, mono->number);
    Manag* partner =
        fromPlanNodes ? set->FindByNumber(node->page2) : set->FindByOwnerList(node->partnerList);
    if (!partner && !fromPlanNodes)
        partner = set->FindByNumber(node->partnerPage);
    if (!partner || partner == page)
        return false;
    return RemovePair(shell, *set, *page, *partner, node->number);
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

void SceneShell::ShowBeside(ViewId keep, Manag& page) {
    if (PhotoSet* set = PhotoSetInstance())
        set->ShowBeside(keep, page);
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

std::string SceneShell::MonoDropRefusal(const ShapeList* owner, PointD pixel) const {
    Manag* page = FindPageByOwnerList(owner);
    return page ? MonoPointRefusal(*page, pixel) : std::string();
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
