// The pose pass over all photos and what follows it: photo numbering, Plan
// points, and the lengths that depend on the poses.
#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <set>
#include <string>

#include "model/Settings.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/Orientir.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/Shell.h"
#include "orientation/Calculate.h"
#include "orientation/CameraModel.h"
#include "orientation/PhotoSet.h"
#include "orientation/Reconstruction.h"
#include "platform/MessageBox.h"

namespace {

void PumpMessages(int count) {
    for (int i = 0; i < count; ++i)
        ShellInstance().PumpOneMessage();
}

// The partners of a page's photo nodes: on each partner page, its stereo
// nodes that name this page as theirs, by number and in list order. Built
// once per page and partner, so finding a partner does not walk a list.
class PartnerIndex {
public:
    explicit PartnerIndex(const Manag& page) : page_(page) {}
    const std::vector<MapNode*>& PartnersOf(const MapNode& node) {
        static const std::vector<MapNode*> kNone;
        if (!node.partnerList)
            return kNone;
        auto& byNumber = index_[node.partnerList];
        if (byNumber.empty()) {
            for (Shape* s : *node.partnerList) {
                auto* p = dynamic_cast<MapNode*>(s);
                if (p && !dynamic_cast<MapNodeMono*>(p) && p->partnerList == &page_.nodeList)
                    byNumber[p->number].push_back(p);
            }
            byNumber.emplace(kBuilt, std::vector<MapNode*>{});
        }
        auto it = byNumber.find(node.number);
        return it == byNumber.end() ? kNone : it->second;
    }

private:
    // Marks a partner list as indexed even when it holds no partner.
    static constexpr int kBuilt = std::numeric_limits<int>::min();
    const Manag& page_;
    std::unordered_map<const ShapeList*, std::unordered_map<int, std::vector<MapNode*>>> index_;
};

bool IsStereoPhotoNode(Shape* s) {
    return dynamic_cast<MapNode*>(s) && !dynamic_cast<MapNodeMono*>(s);
}

// Relabels a pair for today's page numbers and solves its point; both nodes
// keep the skew and the intersection measure.
std::optional<StereoPoint> SolvePair(Manag& page, MapNode& node, MapNode& partner,
                                     Manag& partnerPage) {
    node.SetNumberAndPartner(node.number, node.partnerList, page.pageNumber);
    partner.SetNumberAndPartner(partner.number, &page.nodeList, partnerPage.pageNumber);
    auto stereo = ReconstructStereoPoint(page, partnerPage, node.position, partner.position);
    if (stereo) {
        node.delt = partner.delt = stereo->skew;
        node.base = partner.base = stereo->measure;
    }
    return stereo;
}

}  // namespace

// ---------------------------------------------------------------- the pass

void CameraModel::ComputePoses() {
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    double w = 0, h = 0;
    if (!photos || !photos->FirstImageSize(w, h))
        return;
    // Without a camera there is nothing to compute with.
    if (!HasCalibration(*this))
        return;
    PumpMessages(11);
    // The shown plan's measuring object from the sides entered, where the
    // Plan shows its series (stitched and turned as its points).
    if (plans)
        plans->Shown().PlaceOrientir();
    photos->dAB = photos->dABi;
    photos->dBC = photos->dBCi;
    calibMode = Settings().bCalib;

    std::vector<std::string> errors;
    std::set<std::string> seen;
    for (Manag* page : photos->pages) {
        if (!page->FindOrientir())
            continue;
        std::string error;
        if (ComputePagePose(*this, *page, photos->dABi, photos->dBCi, &error)) {
            if (plans)
                plans->UpdateCameraStandpoint(*page);
        } else if (!error.empty() && seen.insert(error).second) {
            errors.push_back(error);
            // Bad sides fail every photo alike: nothing further can be done.
            if (error == kBadSidesMessage)
                break;
        }
    }
    if (!errors.empty()) {
        std::string text;
        for (const auto& e : errors)
            text += (text.empty() ? "" : "\n") + e;
        platform::ShowMessage(text, platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        if (errors.front() == kBadSidesMessage)
            return;
    }
    photos->Renumber();
    photos->UpdatePlanPoints();
    // The pairs of a document opened without poses get their Plan points
    // now, once.
    if (photos->planPointsPending) {
        photos->planPointsPending = false;
        photos->AddAllPlanPoints();
    }
    if (FrameState().bRedraw)
        PumpMessages(1);
    Shell& shell = ShellInstance();
    if (photos->leftPos != photos->pages.end())
        shell.ShowPage(ViewId::LeftPhoto, *photos->leftPos);
    if (photos->rightPos != photos->pages.end())
        shell.ShowPage(ViewId::RightPhoto, *photos->rightPos);
}

std::string PoseLostWith(CameraModel& camera, const CalibrationRecord& record) {
    PhotoSet* photos = PhotoSetInstance();
    if (!photos)
        return {};
    const CalibrationRecord own = CalibrationOf(camera);
    const bool ownUsable = HasCalibration(camera);
    std::string lost;
    for (Manag* page : photos->pages) {
        // Only what the camera computes can be lost: a photo it cannot pose
        // either keeps its own reason, which the pose pass tells.
        if (!ownUsable || !CheckPagePose(camera, *page, photos->dABi, photos->dBCi, nullptr))
            continue;
        camera.TakeCalibration(record);
        const bool posed = CheckPagePose(camera, *page, photos->dABi, photos->dBCi, &lost);
        camera.TakeCalibration(own);
        if (!posed)
            break;
    }
    return lost;
}

void CameraModel::RecomputeOrientation(bool withPoses) {
    if (withPoses)
        ComputePoses();
    PumpMessages(1);
    if (PhotoSet* photos = PhotoSetInstance()) {
        const std::vector<Manag*> pages(photos->pages.begin(), photos->pages.end());
        for (Manag* page : pages)
            for (Shape* s : page->nodeList)
                ShapeRegistry::RunHook(ShapeRegistry::Hook::MeasureOnPhoto, *s, *page);
    }
    if (PlanManagers* plans = PlanManagersInstance())
        for (int i = 0; i < PlanManagers::kCount; ++i)
            plans->Plan(i).RefreshAllDimensions();
    if (FrameState().bRedraw)
        ShellInstance().RedrawView(ViewId::LeftPhoto);
}

void CameraModel::RecomputeWithCompleted(const std::vector<const Manag*>& completed) {
    RecomputeOrientation(true);
    if (completed.empty())
        return;
    if (PhotoSet* photos = PhotoSetInstance())
        photos->AddPlanPointsOf(completed);
    // What measures on the new points, as the open measures it after them.
    RecomputeOrientation(false);
}

// ---------------------------------------------------------------- Plan points

void Manag::RecomputePlanPoints() {
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    // The standpoints depend on the pages' camera positions only, so each is
    // updated once, after the pairs, not again for every pair.
    std::vector<Manag*> standpoints;
    PartnerIndex partners(*this);
    for (Shape* s : nodeList) {
        if (auto* mono = dynamic_cast<MapNodeMono*>(s)) {
            if (auto p = ReconstructMonoPoint(*this, mono->position); p && plans)
                plans->MoveMonoNode(*this, mono, *p);
            continue;
        }
        if (!IsStereoPhotoNode(s))
            continue;
        auto* node = static_cast<MapNode*>(s);
        for (MapNode* partner : partners.PartnersOf(*node)) {
            Manag* partnerPage = photos ? photos->FindByOwnerList(node->partnerList) : nullptr;
            if (!partnerPage)
                continue;
            auto stereo = SolvePair(*this, *node, *partner, *partnerPage);
            if (!stereo)
                continue;  // no point: the Plan node keeps its last place
            if (plans) {
                plans->MoveNodePair(*this, node, partner, stereo->point);
                for (Manag* p : {static_cast<Manag*>(this), partnerPage})
                    if (std::find(standpoints.begin(), standpoints.end(), p) == standpoints.end())
                        standpoints.push_back(p);
            }
        }
    }
    if (plans)
        for (Manag* p : standpoints)
            plans->UpdateCameraStandpoint(*p);
}

void Manag::BuildPlanPoints(const std::vector<const Manag*>* posed) {
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    auto isPosed = [posed](const Manag* page) {
        return !posed || std::find(posed->begin(), posed->end(), page) != posed->end();
    };
    const bool own = isPosed(this);
    PartnerIndex partners(*this);
    for (Shape* s : nodeList) {
        if (auto* mono = dynamic_cast<MapNodeMono*>(s)) {
            if (!own || (posed && plans->FindPlanNode(*this, mono)))
                continue;
            if (auto p = ReconstructMonoPoint(*this, mono->position))
                plans->AddMonoNode(*this, *p, pageNumber, mono);
            continue;
        }
        if (!IsStereoPhotoNode(s))
            continue;
        auto* node = static_cast<MapNode*>(s);
        if (plans->IsNodeUsed(*this, node))
            continue;
        for (MapNode* partner : partners.PartnersOf(*node)) {
            Manag* partnerPage = photos ? photos->FindByOwnerList(node->partnerList) : nullptr;
            if (!partnerPage || !(own || isPosed(partnerPage)))
                continue;
            auto stereo = SolvePair(*this, *node, *partner, *partnerPage);
            if (!stereo)
                continue;
            plans->AddNodePair(*this, stereo->point, partner->number, pageNumber,
                               partnerPage->pageNumber, node, partner);
        }
    }
}

void ManagPlan::RefreshAllDimensions() {
    for (Shape* s : drawList)
        ShapeRegistry::RunHook(ShapeRegistry::Hook::RefreshOnPlan, *s, *this);
    for (Shape* s : drawList)
        ShapeRegistry::RunHook(ShapeRegistry::Hook::MeasureOnPlan, *s, *this);
}

void PhotoSet::UpdatePlanPoints() {
    PlanManagers* plans = PlanManagersInstance();
    auto index = [&](bool on) {
        if (plans)
            for (int i = 0; i < PlanManagers::kCount; ++i)
                plans->Plan(i).IndexMoves(on);
    };
    index(true);
    for (Manag* page : pages)
        if (page->FindOrientir())
            page->RecomputePlanPoints();
    index(false);
    UpdateNavigationButtons();
}

void PhotoSet::AddAllPlanPoints() {
    for (Manag* page : pages)
        if (page->FindOrientir())
            page->BuildPlanPoints();
}

void PhotoSet::AddPlanPointsOf(const std::vector<const Manag*>& posed) {
    if (posed.empty())
        return;
    for (Manag* page : pages)
        if (page->FindOrientir())
            page->BuildPlanPoints(&posed);
}

void PlaceMonoNodeOnPlan(int number, Manag& page) {
    MapNodeMono* node = page.FindMapNodeMono(number);
    if (!node)
        return;
    auto point = ReconstructMonoPoint(page, node->position);
    PlanManagers* plans = PlanManagersInstance();
    if (point && plans) {
        plans->AddMonoNode(page, *point, page.pageNumber, node);
        // A joined plan shows on the general plan with the new point.
        if (ManagPlan* partial = plans->PlanOfPage(page))
            plans->RetakePartOf(*partial);
    }
    ShellInstance().RedrawView(ViewId::Plan);
}
