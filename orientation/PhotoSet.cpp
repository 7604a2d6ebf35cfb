/*
 * Keeps the document's photo pages as a list of owned Manag objects, with two iterators, leftPos
 * and rightPos, marking the pages shown in the left and right photo views, and a global pointer to
 * the set that was constructed last. Showing, stepping and deleting move those iterators and tell
 * the shell what to draw, always keeping two pages in the list. Renumber sorts the oriented pages
 * by camera direction and records their order before and after, so TranslateSavedNumber can map
 * numbers written by an earlier save onto the new ones. Deleting a photo also removes its partner
 * points, plan objects and stitch records. Broadcast calls reach only oriented pages.
 */
#include "orientation/PhotoSet.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/BmpRect.h"
#include "model/Geometry.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/Orientir.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "orientation/Stitch.h"

namespace {

// Set by each constructor. The destructor clears it only while it still names that set, so
// PhotoSetInstance may return null.
PhotoSet* g_instance = nullptr;

// A page counts as oriented once it has a measuring object. Numbering, broadcasts and the marks
// take only such pages.
bool Oriented(Manag* page) { return page->FindOrientir() != nullptr; }

// Dereferences pagePicture without a check, so every page must have a picture object.
bool HasImage(const Manag* page) { return page->pagePicture->HasPicture(); }

// A page's Plan nodes and standpoint live on the plan of its series,
// whichever plan is shown.
ManagPlan* PlanOf(const Manag& page) {
    // Null when there is no PlanManagers instance; callers then skip their plan work.
    PlanManagers* plans = PlanManagersInstance();
    return plans ? plans->PlanOfPage(page) : nullptr;
}

// Counter-clockwise angle of the camera's direction from the +Y axis, in
// [0, 2 pi): the x < 0 half-plane first, then x >= 0. A strict weak order,
// unlike a pairwise comparison of half-planes, also for cameras on an axis.
double DirectionKey(const Manag* page) {
    // Reading AngleBetween as the unsigned angle at the origin between the two rays: a camera at
    // (-1, 0) gets pi/2, one at (0, -1) gets pi, and one at (1, 0) gets 3pi/2.
    const double x = page->cameraPosition.x, y = page->cameraPosition.y;
    // A camera at the origin has no direction; key 0 sorts it ahead of every other camera.
    if (x == 0 && y == 0) return 0;
    const double alpha = AngleBetween(PointD{0, 0}, PointD{0, 1}, PointD{x, y});
    return x < 0 ? alpha : kTwoPi - alpha;
}

}  // namespace

PhotoSet* PhotoSetInstance() { return g_instance; }

// The set starts with two empty pages so that each view always has a page to show. leftPos takes
// the first and rightPos the second.
PhotoSet::PhotoSet() {
    pages.push_back(new Manag);
    pages.push_back(new Manag);
    leftPos = pages.begin();
    rightPos = std::next(pages.begin());
    g_instance = this;
}

// The order records and stitches hold pointers to pages, so they are emptied before the pages they
// point at are deleted.
PhotoSet::~PhotoSet() {
    orderBefore.clear();
    orderAfter.clear();
    stitches.clear();
    for (Manag* page : pages) delete page;
    pages.clear();
    if (g_instance == this) g_instance = nullptr;
}

// ---------------------------------------------------------------- loading

bool PhotoSet::HasPhotoPath(const std::string& path) const {
    // Exact string comparison of the stored file paths.
    for (const Manag* p : pages)
        if (p->pagePicture->GetFilePath() == path) return true;
    return false;
}

// The page is appended even when loading fails. Only a picture that loaded gets its placement and
// caption; a failed one stays in the set blank. The new page always goes to the right view.
void PhotoSet::AddPhoto(const std::string& path) {
    auto* page = new Manag;
    pages.push_back(page);
    if (page->pagePicture->LoadFromFile(path)) {
        page->pagePicture->PlaceByPoints(PointD{0, 0}, PointD{0, 100});
        page->pagePicture->SetCaption(DisplayNameOfPath(path));
    }
    rightPos = std::prev(pages.end());
    Shell& shell = ShellInstance();
    shell.ShowPage(ViewId::RightPhoto, page);
    shell.FitToWindow(ViewId::RightPhoto);
    UpdateNavigationButtons();
    shell.PhotosChanged();
}

// ---------------------------------------------------------------- showing

PhotoSet::Pages::iterator PhotoSet::At(int index) {
    // Takes a 0-based position. Any index out of range gives pages.end(), which every caller tests
    // before dereferencing.
    if (index < 0 || index >= static_cast<int>(pages.size())) return pages.end();
    return std::next(pages.begin(), index);
}

int PhotoSet::IndexOf(Pages::const_iterator pos) const {
    // Returns -1 for end(), so an unset view never equals a real index.
    return pos == pages.end() ? -1 : static_cast<int>(std::distance(pages.cbegin(), pos));
}

// Moves the view's iterator, then shows, fits and activates that view. The other view is redrawn
// only if it has nodes. Nothing here stops both views from showing one page.
void PhotoSet::ShowOn(ViewId view, Pages::iterator pos) {
    const bool left = view == ViewId::LeftPhoto;
    (left ? leftPos : rightPos) = pos;
    Shell& shell = ShellInstance();
    shell.ShowPage(view, *pos);
    shell.FitToWindow(view);
    shell.ActivateView(view);
    shell.RedrawIfHasNodes(left ? ViewId::RightPhoto : ViewId::LeftPhoto);
    UpdateNavigationButtons();
}

// Wraps round both ends and skips `avoid` once. With pages [A, B, C], stepping forward from C
// while avoiding A gives A, then B. With only [A, B], stepping from A while avoiding B wraps back
// to A itself.
PhotoSet::Pages::iterator PhotoSet::Step(Pages::iterator from, bool forward,
                                         Pages::iterator avoid) {
    auto next = [&](Pages::iterator it) {
        if (forward) {
            ++it;
            return it == pages.end() ? pages.begin() : it;
        }
        return it == pages.begin() ? std::prev(pages.end()) : std::prev(it);
    };
    Pages::iterator to = next(from);
    if (to == avoid) to = next(to);
    return to;
}

// The shell can be showing pages set elsewhere, so the iterators are found again by pointer. A
// view whose page is not in the list keeps its old iterator.
void PhotoSet::SyncWithViews() {
    const Shell& shell = ShellInstance();
    Manag* left = shell.ShownPage(ViewId::LeftPhoto);
    Manag* right = shell.ShownPage(ViewId::RightPhoto);
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        if (*it == left) leftPos = it;
        if (*it == right) rightPos = it;
    }
}

// The four navigation buttons each step one view, backward or forward.
void PhotoSet::LeftPrevious() {
    StepView(ViewId::LeftPhoto, false);
}

void PhotoSet::LeftNext() {
    StepView(ViewId::LeftPhoto, true);
}

void PhotoSet::RightPrevious() {
    StepView(ViewId::RightPhoto, false);
}

void PhotoSet::RightNext() {
    StepView(ViewId::RightPhoto, true);
}

// Unlike ShowOn, stepping leaves the active view as it is.
void PhotoSet::StepView(ViewId view, bool forward) {
    // With two pages or fewer, each view already holds one page and Step would only return to the
    // same page.
    if (pages.size() <= 2) return;
    SyncWithViews();
    const bool left = view == ViewId::LeftPhoto;
    Pages::iterator& pos = left ? leftPos : rightPos;
    // The photos of a document are mostly of one size, so the next one in
    // this direction will be drawn at the size the view drew the last one.
    const int divisor = (*pos)->pagePicture->LastDrawnDivisor();
    pos = Step(pos, forward, left ? rightPos : leftPos);
    Shell& shell = ShellInstance();
    shell.ShowPage(view, *pos);
    shell.FitToWindow(view);
    shell.RedrawIfHasNodes(left ? ViewId::RightPhoto : ViewId::LeftPhoto);
    shell.RefreshOrientDlgStatus();
    UpdateNavigationButtons();
    // The page the next step in this direction will show, loaded ahead at the divisor just used.
    const Pages::iterator ahead = Step(pos, forward, left ? rightPos : leftPos);
    if (ahead != pos)
        (*ahead)->pagePicture->Prefetch(divisor);
}

// Stepping needs a third page that neither view holds.
void PhotoSet::UpdateNavigationButtons() {
    ShellInstance().EnablePhotoNavButtons(pages.size() > 2);
}

// A page already shown just gets activated and fitted. Any other page goes to the left view if it
// lies before the left one, otherwise to the right. With l = 2 and r = 5, index 0 goes left and
// index 3 goes right.
void PhotoSet::ShowPhoto(int index) {
    auto pos = At(index);
    if (pos == pages.end()) return;
    Shell& shell = ShellInstance();
    const int l = IndexOf(leftPos), r = IndexOf(rightPos);
    if (index == l) {
        shell.ActivateView(ViewId::LeftPhoto);
        shell.FitToWindow(ViewId::LeftPhoto);
    } else if (index == r) {
        shell.ActivateView(ViewId::RightPhoto);
        shell.FitToWindow(ViewId::RightPhoto);
    } else if (index < l) {
        ShowOn(ViewId::LeftPhoto, pos);
    } else {
        ShowOn(ViewId::RightPhoto, pos);
    }
}

// Page numbers are used as 1-based list positions. After Renumber the oriented pages lead the list
// numbered 1, 2, … in list order, so the two agree there. The lower number goes to the left view.
void PhotoSet::ShowPair(int n, int m) {
    const int lo = std::min(n, m), hi = std::max(n, m);
    if (leftPos == pages.end() || (*leftPos)->pageNumber != lo) {
        auto pos = At(lo - 1);
        if (pos != pages.end())
            ShowOn(ViewId::LeftPhoto, pos);
    }
    if (rightPos == pages.end() || (*rightPos)->pageNumber != hi) {
        auto pos = At(hi - 1);
        if (pos != pages.end())
            ShowOn(ViewId::RightPhoto, pos);
    }
    UpdateNavigationButtons();
}

// Reports which view shows page n after the call, or Other when n is beyond the list. A page
// numbered below the left page's number is shown on the left; every other page is shown on the
// right.
ViewId PhotoSet::ShowPhotoNumber(int n) {
    if (leftPos != pages.end() && (*leftPos)->pageNumber == n) return ViewId::LeftPhoto;
    if (rightPos != pages.end() && (*rightPos)->pageNumber == n) return ViewId::RightPhoto;
    auto pos = At(n - 1);
    if (pos == pages.end()) return ViewId::Other;
    if (leftPos != pages.end() && n < (*leftPos)->pageNumber) {
        ShowOn(ViewId::LeftPhoto, pos);
        return ViewId::LeftPhoto;
    }
    ShowOn(ViewId::RightPhoto, pos);
    return ViewId::RightPhoto;
}

void PhotoSet::ShowBeside(ViewId keep, Manag& page) {
    // `left` is true when the page goes on the left view, beside the kept right one.
    const bool left = keep == ViewId::RightPhoto;
    Pages::iterator& kept = left ? rightPos : leftPos;
    Pages::iterator& beside = left ? leftPos : rightPos;
    const auto pos = std::find(pages.begin(), pages.end(), &page);
    // A page outside the set, or one already shown in either view, changes nothing.
    if (pos == pages.end() || pos == kept || pos == beside)
        return;
    beside = pos;
    const ViewId view = left ? ViewId::LeftPhoto : ViewId::RightPhoto;
    Shell& shell = ShellInstance();
    shell.ShowPage(view, *pos);
    shell.FitToWindow(view);
    shell.RedrawIfHasNodes(keep);
    shell.RefreshOrientDlgStatus();
    UpdateNavigationButtons();
}

// ---------------------------------------------------------------- deleting

void PhotoSet::RemoveNodeReferences(Manag& page) {
    // Every point paired with the page goes, also one still waiting for its
    // partner: none may keep pointing at the page. The highest first, so
    // that none is renumbered on the way.
    for (Manag* other : pages) {
        if (other == &page) continue;
        // Rescans after each deletion, because DeleteMapNode changes the list being searched. The
        // loop also ends if a deletion fails, so it cannot spin on one point.
        for (;;) {
            const MapNode* highest = nullptr;
            for (Shape* s : other->nodeList)
                if (auto* n = dynamic_cast<MapNode*>(s); n && !dynamic_cast<MapNodeMono*>(n) &&
                                                         n->partnerList == &page.nodeList &&
                                                         (!highest || n->number > highest->number))
                    highest = n;
            if (!highest || !other->DeleteMapNode(&page.nodeList, highest->number))
                break;
        }
    }
    // Runs while page.nodeList still holds the photo's points, since the plan finds its copies
    // through that list.
    if (ManagPlan* plan = PlanOf(page)) {
        plan->RemovePhotoPoints(page.nodeList);
        plan->DropWaitingOfPhoto(page);
    }
}

// Counts what deleting the photo at `index` would take with it. An index out of range gives an
// all-default Companions.
PhotoSet::Companions PhotoSet::WhatGoesWith(int index) {
    Companions with;
    const auto pos = At(index);
    if (pos == pages.end())
        return with;
    const Manag& page = **pos;
    with.points = page.CountMapNodes();
    if (const ManagPlan* plan = PlanOf(page)) {
        with.planObjects = plan->CountDrawingsOfPhoto(page.nodeList) +
                           plan->CountWaitingOfPhoto(page);
        // The general plan's own drawings on the copies of those nodes go
        // with them (ManagPlan::RemoveDependants).
        PlanManagers* plans = PlanManagersInstance();
        // General-plan drawings are counted only when this plan is the one registered under its
        // own series number.
        if (plans && plan->orientNumber >= 1 && plan->orientNumber < PlanManagers::kCount &&
            &plans->Plan(plan->orientNumber) == plan)
            with.generalObjects = plans->General().CountGoingWithSourceNodes(
                *plan, plan->PlanNodesOfPhoto(page.nodeList), true);
    }
    // Deleting a partner point takes the lines ending at it on its photo
    // (Manag::DeleteMapNode); a line between two of them goes once.
    auto isLine = [](const Shape* s) { return ShapeRegistry::IsKind(*s, ShapeKind::DimLine); };
    auto partnerOfPage = [&](const Shape* end) {
        const auto* n = dynamic_cast<const MapNode*>(end);
        return n && n->partnerList == &page.nodeList;
    };
    // Each bool adds 0 or 1.
    for (const Shape* s : page.nodeList)
        with.photoLines += isLine(s);
    // Because of the ||, a line on another photo with both ends paired to this page is counted
    // once, not twice.
    for (const Manag* other : pages)
        if (other != &page)
            for (const Shape* s : other->nodeList)
                with.partnerLines +=
                    isLine(s) && (partnerOfPage(s->nodeA) || partnerOfPage(s->nodeB));
    // From here on, photoLines is the total and partnerLines is the part of it that lies on other
    // photos.
    with.photoLines += with.partnerLines;
    with.stitch = StitchLossOfPhoto(page);
    return with;
}

void PhotoSet::DeletePhoto(int index) {
    auto pos = At(index);
    if (pos == pages.end()) return;
    Manag* page = *pos;
    Shell& shell = ShellInstance();
    // Taken before anything goes, so RestitchIfLinesWent can tell whether stitch lines were lost.
    const std::size_t lines = StitchLineCount();
    if (pages.size() == 2) {
        // The photo that stays comes first, on the left, and the emptied
        // page second, on the right, whichever view showed which: the page
        // emptied is always the one deleted, so deleting both empties both.
        Manag* const shownLeft = leftPos != pages.end() ? *leftPos : nullptr;
        Manag* const shownRight = rightPos != pages.end() ? *rightPos : nullptr;
        // For [A, B], deleting A swaps the list to [B, A], so B goes to the left view and A, which
        // is reset below, to the right. `page` still points at A.
        if (pos == pages.begin()) std::swap(pages.front(), pages.back());
        leftPos = pages.begin();
        rightPos = std::next(pages.begin());
        // Only a view whose page changed is shown again.
        if (*leftPos != shownLeft) shell.ShowPage(ViewId::LeftPhoto, *leftPos);
        if (*rightPos != shownRight) shell.ShowPage(ViewId::RightPhoto, *rightPos);
        shell.RedrawView(ViewId::LeftPhoto);
        shell.RedrawView(ViewId::RightPhoto);
    } else if (pos == leftPos) {
        auto next = std::next(pos) == pages.end() ? pages.begin() : std::next(pos);
        leftPos = next;
        if (leftPos == rightPos) {
            rightPos = std::next(rightPos) == pages.end() ? pages.begin() : std::next(rightPos);
            shell.ShowPage(ViewId::RightPhoto, *rightPos);
        }
        shell.ShowPage(ViewId::LeftPhoto, *leftPos);
        shell.RedrawView(ViewId::LeftPhoto);
        shell.RedrawView(ViewId::RightPhoto);
    } else if (pos == rightPos) {
        // Right moves to the preceding page, or to the following one when the preceding page is on
        // the left. For [A, B, C] with left = A and right = B, deleting B puts C on the right.
        // Deleting a page neither view shows leaves both views as they are.
        auto before = pos == pages.begin() ? std::prev(pages.end()) : std::prev(pos);
        if (before == leftPos) before = std::next(pos) == pages.end() ? pages.begin() : std::next(pos);
        rightPos = before;
        shell.ShowPage(ViewId::RightPhoto, *rightPos);
        shell.RedrawView(ViewId::RightPhoto);
    }
    // Must run before Reset, because the plan side removes points found through the page's own
    // list.
    RemoveNodeReferences(*page);
    if (ManagPlan* plan = PlanOf(*page)) {
        plan->RemoveCameraStandpoint(&page->nodeList);
        // A joined plan shows on the general plan without the photo's points.
        PlanManagersInstance()->RetakePartOf(*plan);
    }
    stitchHistory.Forget(*page);
    page->Reset();
    // With only two pages the deleted one stays in the list, emptied, and keeps the two-page
    // invariant.
    if (pages.size() > 2) {
        pages.erase(pos);
        delete page;
    }
    RestitchIfLinesWent(lines);
    shell.OnStereoPointsDropped();
    shell.RedrawView(ViewId::Plan);
    // Two photos left: nothing to step through any more.
    UpdateNavigationButtons();
    shell.PhotosChanged();
}

void PhotoSet::Clear() {
    // The records describe the cleared document only: the photos go
    // without stitching anything again.
    stitches.clear();
    stitchHistory.Clear();
    planPointsPending = false;
    // Runs from the last index down, so each index is still valid when its turn comes. Once two
    // pages remain, DeletePhoto resets them instead of erasing them, so Clear leaves two empty
    // pages.
    for (int i = static_cast<int>(pages.size()) - 1; i >= 0; --i) DeletePhoto(i);
    leftPos = pages.begin();
    rightPos = std::next(pages.begin());
    // The last renumbering was of pages that are gone.
    orderBefore.clear();
    orderAfter.clear();
}

// ---------------------------------------------------------------- numbering

void PhotoSet::Renumber() {
    Pages oriented, others;
    // The partition keeps list order on both sides, and orderBefore takes that order of the
    // oriented pages.
    for (Manag* p : pages) (Oriented(p) ? oriented : others).push_back(p);
    orderBefore = oriented;
    if (oriented.empty()) return;
    // The list is rebuilt below, which invalidates the iterators. The shown pages are kept as
    // pointers and found again afterwards.
    Manag* const shownLeft = leftPos != pages.end() ? *leftPos : nullptr;
    Manag* const shownRight = rightPos != pages.end() ? *rightPos : nullptr;
    std::vector<Manag*> sorted(oriented.begin(), oriented.end());
    // A stable sort keeps pages with equal keys in their previous order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Manag* a, const Manag* b) {
        return DirectionKey(a) < DirectionKey(b);
    });
    pages.assign(sorted.begin(), sorted.end());
    pages.insert(pages.end(), others.begin(), others.end());
    orderAfter.assign(sorted.begin(), sorted.end());
    // Only ever set false here. NumberInStoredOrder and NumberPages are what set it back to true.
    if (orderAfter != orderBefore) bSameOrder = false;
    int k = 0;
    bool renumbered = false;
    for (Manag* p : pages) {
        if (!Oriented(p)) continue;
        // Records whether any page number changed; only then are the general plan's parts retaken.
        renumbered = renumbered || p->pageNumber != k + 1;
        p->pageNumber = ++k;
        if (ManagPlan* plan = PlanOf(*p)) plan->RenumberCameraStandpoint(*p);
    }
    if (PlanManagers* plans = PlanManagersInstance()) {
        for (int i = 0; i < PlanManagers::kCount; ++i) plans->Plan(i).RenumberPlanNodes();
        // The joined plans show on the general plan with their photos' new numbers.
        if (renumbered)
            plans->RetakeParts();
    }
    Shell& shell = ShellInstance();
    // The views keep the photos the user has in front of them, under their
    // new numbers; their entries in the list are new.
    leftPos = std::find(pages.begin(), pages.end(), shownLeft);
    rightPos = std::find(pages.begin(), pages.end(), shownRight);
    // Falls back to the first two pages when a shown page is gone or both views would show one
    // page.
    if (leftPos == pages.end() || rightPos == pages.end() || leftPos == rightPos) {
        leftPos = pages.begin();
        rightPos = std::next(pages.begin());
    }
    // Their captions, the selection and the Plan's highlighted standpoints
    // follow the numbers; a move keeps its selection.
    if (FrameState().iMode != ToolMode::Move) {
        shell.ShowPage(ViewId::LeftPhoto, *leftPos);
        shell.ShowPage(ViewId::RightPhoto, *rightPos);
    }
    shell.FitToWindow(ViewId::LeftPhoto);
    shell.FitToWindow(ViewId::RightPhoto);
    UpdateNavigationButtons();
    shell.PhotosChanged();
    shell.RedrawAllViews();
}

// Numbers the oriented pages 1, 2, … in list order and marks the order unchanged, so
// TranslateSavedNumber passes numbers through as they are. Pages that are not oriented keep their
// numbers.
void PhotoSet::NumberInStoredOrder() {
    orderBefore.clear();
    for (Manag* p : pages)
        if (Oriented(p)) orderBefore.push_back(p);
    orderAfter = orderBefore;
    bSameOrder = true;
    int k = 0;
    for (Manag* p : orderBefore) p->pageNumber = ++k;
}

// Pages missing from `numbers` keep their current numbers.
void PhotoSet::NumberPages(const std::map<const Manag*, int>& numbers) {
    for (Manag* p : pages) {
        const auto it = numbers.find(p);
        if (it == numbers.end()) continue;
        p->pageNumber = it->second;
        if (ManagPlan* plan = PlanOf(*p)) plan->RenumberCameraStandpoint(*p);
    }
    // Numbers given are the ones the stored numbers name: nothing to translate.
    orderBefore.clear();
    for (Manag* p : pages)
        if (Oriented(p)) orderBefore.push_back(p);
    orderAfter = orderBefore;
    bSameOrder = true;
    if (PlanManagers* plans = PlanManagersInstance())
        for (int i = 0; i < PlanManagers::kCount; ++i) plans->Plan(i).RenumberPlanNodes();
    // The photos' points name their own page and their partner's.
    for (Manag* p : pages)
        for (Shape* s : p->nodeList) {
            if (auto* mono = dynamic_cast<MapNodeMono*>(s))
                mono->photoPage = p->pageNumber;
            else if (auto* n = dynamic_cast<MapNode*>(s); n && n->partnerList)
                n->SetNumberAndPartner(n->number, n->partnerList, p->pageNumber);
        }
}

// Example: orderBefore [P, Q, R] and orderAfter [R, P, Q]. Saved 1 names P, which now stands at
// position 2. Returns -1 for a number beyond orderBefore or a page missing from orderAfter. While
// bSameOrder is true, every number comes back unchanged.
int PhotoSet::TranslateSavedNumber(int saved) const {
    if (bSameOrder) return saved;
    if (saved < 1 || saved > static_cast<int>(orderBefore.size())) return -1;
    const Manag* page = *std::next(orderBefore.begin(), saved - 1);
    int position = 0;
    for (const Manag* p : orderAfter) {
        ++position;
        if (p == page) return position;
    }
    return -1;
}

// ---------------------------------------------------------------- queries

int PhotoSet::OrientedIndexOf(const Manag* page) const {
    // A 1-based rank among oriented pages in list order; 0 when the page is not oriented or not in
    // the set.
    int index = 0;
    for (Manag* p : pages) {
        if (!Oriented(p)) continue;
        ++index;
        if (p == page) return index;
    }
    return 0;
}

namespace {

// A stereo point on a photo: a MapNode that is not mono and has a partner list.
MapNode* AsStereoPhotoNode(Shape* s) {
    auto* n = dynamic_cast<MapNode*>(s);
    return n && n->partnerList && !dynamic_cast<MapNodeMono*>(n) ? n : nullptr;
}

}  // namespace

int PhotoSet::HighestStereoNumber() const {
    // 0 when no photo holds a stereo point.
    int highest = 0;
    for (const Manag* page : pages)
        for (Shape* s : page->nodeList)
            if (MapNode* n = AsStereoPhotoNode(s))
                highest = std::max(highest, n->number);
    return highest;
}

std::vector<std::string> PhotoSet::StereoNamesByNumber() const {
    // Slot i holds the name for number i + 1. The first point found with a number wins, and
    // numbers with no point, or an unnamed one, get an empty name. With highest 3 and only points
    // 1 and 3 present, the middle entry is empty.
    std::vector<std::optional<std::string>> found(HighestStereoNumber());
    for (const Manag* page : pages)
        for (Shape* s : page->nodeList)
            if (MapNode* n = AsStereoPhotoNode(s); n && n->number >= 1 && !found[n->number - 1])
                found[n->number - 1] = n->pointName.value_or(std::string());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (std::optional<std::string>& name : found)
        names.push_back(name.value_or(std::string()));
    return names;
}

// Only points without a name are touched. A number outside `names` gets an empty name, which still
// counts as set afterwards.
void PhotoSet::NameStereoPointsByNumber(const std::vector<std::string>& names) {
    for (Manag* page : pages)
        for (Shape* s : page->nodeList)
            if (MapNode* n = AsStereoPhotoNode(s); n && !n->pointName)
                n->pointName = n->number >= 1 && n->number <= static_cast<int>(names.size())
                                   ? names[n->number - 1]
                                   : std::string();
}

bool PhotoSet::AnyOriented() const {
    return std::any_of(pages.begin(), pages.end(), Oriented);
}

Manag* PhotoSet::FindByOwnerList(const ShapeList* list) const {
    for (Manag* p : pages)
        if (&p->nodeList == list) return p;
    return nullptr;
}

// The first page in list order that carries that number.
Manag* PhotoSet::FindByNumber(int pageNumber) const {
    for (Manag* p : pages)
        if (p->pageNumber == pageNumber) return p;
    return nullptr;
}

// On false, width and height are left as they were.
bool PhotoSet::FirstImageSize(double& width, double& height) const {
    for (const Manag* p : pages) {
        if (!HasImage(p)) continue;
        const auto info = p->pagePicture->GetInfo();
        width = info.width;
        height = info.height;
        return true;
    }
    return false;
}

std::vector<std::string> PhotoSet::ImagePaths() const {
    std::vector<std::string> out;
    for (const Manag* p : pages)
        if (HasImage(p)) out.push_back(p->pagePicture->GetFilePath());
    return out;
}

// One entry per page in list order. The unfinished mark takes precedence over "+".
std::vector<std::string> PhotoSet::OrientMarks() const {
    std::vector<std::string> out;
    // An object short of a corner gives the photo no pose: not a "+".
    for (Manag* p : pages)
        out.push_back(p->FindUnfinishedOrientir() ? "не закончен" : Oriented(p) ? "+" : "");
    return out;
}

std::vector<std::string> PhotoSet::NodeMarks() const {
    std::vector<std::string> out;
    // "+" for a page with at least one stereo or mono point.
    for (const Manag* p : pages)
        out.push_back(p->CountMapNodes() + p->CountMonoNodes() >= 1 ? "+" : "");
    return out;
}

std::vector<PhotoSet::PhotoSize> PhotoSet::PhotoSizes() const {
    std::vector<PhotoSize> out;
    for (const Manag* p : pages) {
        const auto info = p->pagePicture->GetInfo();
        // PhotoSize takes the height before the width.
        out.push_back(PhotoSize{info.height, info.width, info.title});
    }
    return out;
}

std::vector<Manag*> PhotoSet::PhotosWithStitchLine() const {
    std::vector<Manag*> out;
    for (Manag* p : pages)
        if (p->FindOrientLine()) out.push_back(p);
    // Highest orientNumber first. The stable sort keeps list order among equal series.
    std::stable_sort(out.begin(), out.end(),
                     [](const Manag* a, const Manag* b) { return a->orientNumber > b->orientNumber; });
    return out;
}

// Series 2 is stored at index 0, and series below 2 are ignored. Growing the vector leaves default
// records in any gap.
void PhotoSet::SetStitch(int series, const StitchRecord& record) {
    if (series < 2) return;
    const std::size_t at = static_cast<std::size_t>(series - 2);
    if (stitches.size() <= at) stitches.resize(at + 1);
    stitches[at] = record;
}

// Takes the first and last oriented pages in list order that carry a stitch line, puts the
// lower-numbered one on the left, then computes the stitch. With fewer than two such pages nothing
// happens.
void PhotoSet::ShowStitchPair() {
    std::vector<Pages::iterator> carrying;
    for (auto it = pages.begin(); it != pages.end(); ++it)
        if (Oriented(*it) && (*it)->FindOrientLine()) carrying.push_back(it);
    if (carrying.size() < 2) return;
    Pages::iterator a = carrying.front(), b = carrying.back();
    if ((*b)->pageNumber < (*a)->pageNumber) std::swap(a, b);
    ShowOn(ViewId::LeftPhoto, a);
    ShowOn(ViewId::RightPhoto, b);
    ComputeStitch();
}

// ---------------------------------------------------------------- broadcasts

void PhotoSet::EndToolAll() {
    // This and the broadcast calls below reach only oriented pages.
    for (Manag* p : pages)
        if (Oriented(p)) p->EndCurrentTool();
}

void PhotoSet::SelectEditToolAll() {
    for (Manag* p : pages)
        if (Oriented(p)) p->currentTool = &p->editPlanTool;
}

void PhotoSet::StartNewShapeAll(int shapeType) {
    for (Manag* p : pages)
        if (Oriented(p)) p->StartNewShape(shapeType);
}

void PhotoSet::DeleteSelectedOn(Manag& page) {
    if (!Oriented(&page))
        return;
    // Captured before deleting, so NoteDeleted can compare against what was there.
    const StitchHistory::PageLines lines = StitchHistory::LinesOf(page);
    // When nothing was deleted, no undo point is saved.
    if (!page.currentTool->DeleteSelected())
        return;
    page.SaveUndoPoint();
    // A stitch line that went takes its stitch with it.
    if (stitchHistory.NoteDeleted(page, lines))
        Restitch();
}

void PhotoSet::SetNodeSizeAll(float size) {
    for (Manag* p : pages)
        if (Oriented(p)) p->SetNodeSize(size);
}

// Values follow the oriented pages in list order, which is how SetCurrVert hands them back.
std::vector<int> PhotoSet::GetCurrVert() const {
    std::vector<int> out;
    for (Manag* p : pages)
        if (Oriented(p)) out.push_back(p->currVert);
    return out;
}

void PhotoSet::SetCurrVert(const std::vector<int>& values) {
    // Extra values are ignored, and oriented pages beyond the end of `values` keep their own.
    std::size_t next = 0;
    for (Manag* p : pages)
        if (Oriented(p) && next < values.size()) p->currVert = values[next++];
}

void PhotoSet::PropagateNodeFlags(MapNode& node) {
    // TsNode points are left out.
    if (dynamic_cast<TsNode*>(&node)) return;
    // The document keeps a point's texts with the photos' records of it;
    // every Plan shows a copy made from those. Whichever record was
    // edited, the photos' records take its texts, then every copy of them.
    auto take = [&](MapNode& to) {
        if (&to == &node) return;
        to.bShowNomer = node.bShowNomer;
        to.bShowInfo = node.bShowInfo;
        to.SetInfo(node.GetInfo());
    };
    std::vector<const MapNode*> records;
    // The photos' records of the edited point: a mono point's own record, or its source when it is
    // a Plan copy; both ends of a stereo Plan copy; or the stereo point itself and its partner.
    if (auto* mono = dynamic_cast<MapNodeMono*>(&node)) {
        records.push_back(mono->bPlan ? mono->sourceNode : mono);
    } else if (node.bPlan) {
        records = {node.nodeA, node.nodeB};
    } else {
        records.push_back(&node);
        // Its partner: the point of the same pair on the other photo.
        if (node.partnerList)
            for (Shape* s : *node.partnerList) {
                auto* partner = dynamic_cast<MapNode*>(s);
                // The partner must carry the same number and point back at this node's owner list.
                if (partner && !dynamic_cast<MapNodeMono*>(partner) &&
                    partner->number == node.number && partner->partnerList == node.owner)
                    records.push_back(partner);
            }
    }
    // Drops ends a copy lacks, so isRecord never matches a null.
    std::erase(records, nullptr);
    if (records.empty()) return;
    const auto isRecord = [&](const MapNode* n) {
        return n && std::find(records.begin(), records.end(), n) != records.end();
    };
    for (Manag* p : pages)
        for (Shape* s : p->nodeList)
            if (auto* n = dynamic_cast<MapNode*>(s); n && isRecord(n)) take(*n);
    PlanManagers* plans = PlanManagersInstance();
    if (!plans) return;
    auto copiesOn = [&](const ShapeList& list) {
        for (Shape* s : list) {
            if (auto* m = dynamic_cast<MapNodeMono*>(s)) {
                if (m->bPlan && isRecord(m->sourceNode)) take(*m);
            } else if (auto* n = dynamic_cast<MapNode*>(s); n && n->bPlan) {
                if (isRecord(n->nodeA) || isRecord(n->nodeB)) take(*n);
            }
        }
    };
    // Copies are matched to the records through their source or end pointers, on each plan looped
    // over and on the general plan's part copies.
    for (int i = 1; i < PlanManagers::kCount; ++i) copiesOn(plans->Plan(i).nodeList);
    const ManagPlanSum& general = plans->General();
    for (const auto& part : general.Parts())
        if (part->copy) copiesOn(part->copy->nodeList);
}

// Titles of the oriented pages joined by ", ". When the first page in the list has a picture, its
// EXIF make, model and date go in front of the first title. Empty when no page is oriented.
std::string PhotoSet::Describe() const {
    std::vector<std::string> names;
    for (Manag* p : pages)
        if (Oriented(p)) names.push_back(p->pagePicture->GetTitle());
    if (names.empty()) return {};
    const Manag* first = pages.front();
    if (HasImage(first)) {
        std::string make, model, date;
        first->pagePicture->ReadExifTags(make, model, date);
        names.front() = make + ", " + model + ", " + date + ";  " + names.front();
    }
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

// The same text passed through AnsiToWide.
std::u16string PhotoSet::DescribeWide() const { return AnsiToWide(Describe()); }
