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

constexpr const char* kPassWork = "пересчёт положения камер";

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

// "6(1)": a mono point as the Plan and the DXF name it.
std::string MonoName(const Manag& page, const MapNodeMono& mono) {
    return std::to_string(mono.number) + "(" + std::to_string(page.pageNumber) + ")";
}

// A mono point's Plan copy follows the cut of its ray with the ground: moved
// there, or made when it has none yet (`build`: only made, as after reading;
// a copy a pose pass made already stays). A ray that misses the ground
// ahead gives no place: a copy stays where the ray last met the ground, none
// is made, and the point is named in `offGround` when it goes off the ground
// (once, not on every pass after; a pass without a list tells nothing and
// leaves it to the next one that tells).
void PlaceMonoOnPlan(Manag& page, MapNodeMono& mono, PlanManagers* plans, bool build,
                     std::vector<std::string>* offGround) {
    Point3D p;
    const MonoCut cut = CutMonoRay(page, mono.position, &p);
    if (cut == MonoCut::NoRay || !plans)
        return;
    if (cut == MonoCut::Ground) {
        mono.offGround = false;
        const bool made = build ? plans->FindPlanNode(page, &mono) != nullptr
                                : plans->MoveMonoNode(page, &mono, p);
        if (!made)
            plans->AddMonoNode(page, p, page.pageNumber, &mono);
        return;
    }
    if (!offGround || mono.offGround)
        return;
    const bool kept = !build && plans->FindPlanNode(page, &mono) != nullptr;
    offGround->push_back(
        "моно точка " + MonoName(page, mono) +
        (kept ? " оставлена на плане на прежнем месте: " : " не нанесена на план: ") +
        MonoCutInWords(cut));
    mono.offGround = true;
}

std::string OffGroundMessage(const std::vector<std::string>& named) {
    if (named.empty())
        return {};
    std::string text = "Положение моно точек на плане не вычисляется:";
    for (const std::string& line : named)
        text += "\n" + line + ".";
    return text + "\nПеренесите их на землю на снимке (Редактирование → Изменить положение).";
}

// Every page with a measuring object through `place` (its Plan points
// computed again or placed anew); a page that leaves mono points without
// ground names them to `offGround`.
void PlacePosedPages(const PhotoSet::Pages& pages, const PhotoSet::PageLosses& offGround,
                     void (Manag::*place)(std::vector<std::string>*)) {
    for (Manag* page : pages) {
        if (!page->FindOrientir())
            continue;
        std::vector<std::string> named;
        (page->*place)(offGround ? &named : nullptr);
        if (offGround && !named.empty())
            offGround(*page, named);
    }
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
    // A pass the user sees lets the window's events run, and is work the
    // window answers for; a batch job that holds the redraws runs it
    // silently, many times over, in its own progress window.
    std::optional<ShellWork> work;
    if (FrameState().bRedraw)
        work.emplace(ShellInstance(), kPassWork);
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
    // Points whose rays miss the ground are told after a pass the user sees,
    // not on every pass of a search.
    const bool told = FrameState().bRedraw;
    std::vector<std::string> offGround;
    const PhotoSet::PageLosses name = [&](const Manag&, const std::vector<std::string>& lines) {
        offGround.insert(offGround.end(), lines.begin(), lines.end());
    };
    // The pairs of a document opened without poses get their Plan points
    // now, once, as a reopen would make them.
    if (photos->planPointsPending) {
        photos->planPointsPending = false;
        photos->AddAllPlanPoints(told ? name : PhotoSet::PageLosses{});
        // A joined plan shows its points on the general plan too.
        if (plans)
            plans->RetakeParts();
    }
    photos->UpdatePlanPoints(told ? name : PhotoSet::PageLosses{});
    if (!offGround.empty())
        platform::ShowMessage(OffGroundMessage(offGround), platform::MsgButtons::Ok,
                              platform::MsgIcon::Warning);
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
    // The lengths alone are measured again at every move of a dragged plan:
    // no events run in the middle of the drag's own handler.
    std::optional<ShellWork> work;
    if (withPoses && FrameState().bRedraw)
        work.emplace(ShellInstance(), kPassWork);
    if (withPoses) {
        ComputePoses();
        PumpMessages(1);
    }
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

void CameraModel::RecomputeWithCompleted(bool objectsCompleted) {
    // Their points come onto the Plan in the pass, as an open puts them;
    // what stands there already stays.
    if (PhotoSet* photos = PhotoSetInstance(); photos && objectsCompleted)
        photos->planPointsPending = true;
    RecomputeOrientation(true);
}

// ---------------------------------------------------------------- Plan points

void Manag::RecomputePlanPoints(std::vector<std::string>* offGround) {
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    // The standpoints depend on the pages' camera positions only, so each is
    // updated once, after the pairs, not again for every pair.
    std::vector<Manag*> standpoints;
    PartnerIndex partners(*this);
    for (Shape* s : nodeList) {
        if (auto* mono = dynamic_cast<MapNodeMono*>(s)) {
            PlaceMonoOnPlan(*this, *mono, plans, false, offGround);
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

void Manag::BuildPlanPoints(std::vector<std::string>* offGround) {
    PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    PartnerIndex partners(*this);
    for (Shape* s : nodeList) {
        if (auto* mono = dynamic_cast<MapNodeMono*>(s)) {
            PlaceMonoOnPlan(*this, *mono, plans, true, offGround);
            continue;
        }
        if (!IsStereoPhotoNode(s))
            continue;
        auto* node = static_cast<MapNode*>(s);
        if (plans->IsNodeUsed(*this, node))
            continue;
        for (MapNode* partner : partners.PartnersOf(*node)) {
            Manag* partnerPage = photos ? photos->FindByOwnerList(node->partnerList) : nullptr;
            if (!partnerPage)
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

void PhotoSet::UpdatePlanPoints(const PageLosses& offGround) {
    PlanManagers* plans = PlanManagersInstance();
    auto index = [&](bool on) {
        if (plans)
            for (int i = 0; i < PlanManagers::kCount; ++i)
                plans->Plan(i).IndexMoves(on);
    };
    index(true);
    PlacePosedPages(pages, offGround, &Manag::RecomputePlanPoints);
    index(false);
    UpdateNavigationButtons();
}

void PhotoSet::AddAllPlanPoints(const PageLosses& offGround) {
    PlacePosedPages(pages, offGround, &Manag::BuildPlanPoints);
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
