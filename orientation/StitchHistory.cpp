#include "orientation/StitchHistory.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>

#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/OrientLine.h"
#include "model/PlanManagers.h"
#include "model/Shell.h"
#include "orientation/PhotoSet.h"
#include "orientation/Stitch.h"

struct StitchHistory::Step {
    Manag* page = nullptr;
    bool drawn = false;                // drawn, or else deleted
    std::unique_ptr<OrientLine> line;  // a copy: its ends, colour and series
    std::size_t at = 0;                // its place in the page's node list
    // Where each plan's history stood when the step was taken: what a plan
    // did after it is later, what it undid before it earlier.
    std::array<std::uint64_t, PlanManagers::kCount> planAt{};
};

namespace {

bool InList(const ShapeList& list, const Shape* shape) {
    return std::find(list.begin(), list.end(), shape) != list.end();
}

bool PageStillLoaded(const Manag* page) {
    const PhotoSet* photos = PhotoSetInstance();
    return photos &&
           std::find(photos->pages.begin(), photos->pages.end(), page) != photos->pages.end();
}

// The line of the step as it stands in the page's list: the one with the
// same ends, at the step's place when there are more.
ShapeList::iterator FindOnPage(const StitchHistory::Step& step) {
    ShapeList& list = step.page->nodeList;
    auto found = list.end();
    std::size_t index = 0;
    for (auto it = list.begin(); it != list.end(); ++it, ++index) {
        auto* line = dynamic_cast<OrientLine*>(*it);
        if (!line || line->nodeA != step.line->nodeA || line->nodeB != step.line->nodeB)
            continue;
        if (found == list.end() || index == step.at)
            found = it;
    }
    return found;
}

// A step puts its line on the page (undoing a deletion, redoing a drawing)
// or takes it off; either needs the page, and putting it back needs both
// points it ends at still on the page.
bool Puts(const StitchHistory::Step& step, bool undo) {
    return step.drawn != undo;
}

bool CanApply(const StitchHistory::Step& step, bool undo) {
    if (!PageStillLoaded(step.page))
        return false;
    if (!Puts(step, undo))
        return FindOnPage(step) != step.page->nodeList.end();
    return InList(step.page->nodeList, step.line->nodeA) &&
           InList(step.page->nodeList, step.line->nodeB);
}

void Apply(const StitchHistory::Step& step, bool undo) {
    Manag& page = *step.page;
    if (!Puts(step, undo)) {
        const auto it = FindOnPage(step);
        Shape* line = *it;
        page.nodeList.Erase(it);
        page.Retire(line);
        return;
    }
    auto* line = new OrientLine(*step.line);
    line->listPos.reset();
    line->bHover = line->bOutlineHover = false;
    // Where its points stand now, as a line read from a file is drawn.
    for (std::size_t i = 0; i < 2; ++i) {
        const MapNode* end = i == 0 ? line->nodeA : line->nodeB;
        line->points[i].x = end->position.x;
        line->points[i].y = end->position.y;
    }
    line->SetOwner(&page.nodeList);
    auto& entries = page.nodeList.entries();
    auto at = entries.begin();
    std::advance(at, std::min(step.at, entries.size()));
    line->listPos = entries.insert(at, line);
}

// Whether the shown plan's history holds the action to go first: for undo,
// an action done after the step; for redo, one undone that came before it.
bool ShownPlanGoesFirst(const StitchHistory::Step& step, bool undo) {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return false;
    ManagPlan& plan = plans->Shown();
    const std::size_t now = plan.HistoryPosition();
    const std::optional<std::size_t> then = plan.PositionOfMark(step.planAt[plans->ShownIndex()]);
    if (!then)
        // The plan's history was written anew since: what it can undo came
        // after the step; what it could redo is gone.
        return undo && now > 0;
    return undo ? now > *then : now < *then;
}

// A line half drawn or a move mode: the mode ends before the step, as it
// does before a step of the plan's history; deleting goes on.
void LeaveModes() {
    const PhotoSet* photos = PhotoSetInstance();
    PlanManagers* plans = PlanManagersInstance();
    bool busy = plans && plans->Shown().currentTool != &plans->Shown().idleTool;
    if (photos)
        for (const Manag* page : photos->pages)
            busy = busy || page->currentTool != &page->idleTool;
    if (busy && !Manag::ModeOutlivesHistoryStep())
        ShellInstance().ResetMode(false);
}

}  // namespace

StitchHistory::StitchHistory() = default;
StitchHistory::~StitchHistory() = default;

StitchHistory::PageLines StitchHistory::LinesOf(const Manag& page) {
    PageLines out;
    std::size_t index = 0;
    for (const Shape* s : page.nodeList) {
        if (auto* line = dynamic_cast<const OrientLine*>(s))
            out.emplace_back(line, index);
        ++index;
    }
    return out;
}

void StitchHistory::EndRedoAfterPlanActions() {
    PlanManagers* plans = PlanManagersInstance();
    if (!plans)
        return;
    bool acted = planActions_.size() != PlanManagers::kCount;
    for (std::size_t i = 0; !acted && i < planActions_.size(); ++i)
        acted = plans->Plan(static_cast<int>(i)).NewActions() != planActions_[i];
    if (acted)
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
    NotePlanActions();
}

void StitchHistory::NotePlanActions() {
    planActions_.clear();
    if (PlanManagers* plans = PlanManagersInstance())
        for (int i = 0; i < PlanManagers::kCount; ++i)
            planActions_.push_back(plans->Plan(i).NewActions());
}

void StitchHistory::Record(Step step) {
    // A new action: what was undone, here or on a plan, cannot come back.
    if (PlanManagers* plans = PlanManagersInstance())
        for (int i = 0; i < PlanManagers::kCount; ++i) {
            plans->Plan(i).DropRedo();
            step.planAt[i] = plans->Plan(i).HistoryMark();
        }
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
    steps_.push_back(std::move(step));
    done_ = steps_.size();
    NotePlanActions();
}

void StitchHistory::LineDrawn(Manag& page, const OrientLine& line) {
    for (const auto& [on, at] : LinesOf(page))
        if (on == &line)
            Record(Step{&page, true, std::make_unique<OrientLine>(line), at, {}});
}

bool StitchHistory::NoteDeleted(Manag& page, const PageLines& before) {
    bool any = false;
    for (const auto& [line, at] : before) {
        // One that went with a point it ends at cannot come back.
        if (InList(page.nodeList, line) || !InList(page.nodeList, line->nodeA) ||
            !InList(page.nodeList, line->nodeB))
            continue;
        Record(Step{&page, false, std::make_unique<OrientLine>(*line), at, {}});
        any = true;
    }
    return any;
}

void StitchHistory::DropStale(bool undo) {
    if (undo) {
        while (done_ > 0 && !CanApply(steps_[done_ - 1], true)) {
            steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_ - 1));
            --done_;
        }
    } else {
        while (done_ < steps_.size() && !CanApply(steps_[done_], false))
            steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_));
    }
}

bool StitchHistory::UndoCommand() {
    EndRedoAfterPlanActions();
    DropStale(true);
    if (done_ == 0 || ShownPlanGoesFirst(steps_[done_ - 1], true))
        return false;
    LeaveModes();
    // The mode's end may have ended the page's tool as well: look again.
    DropStale(true);
    if (done_ == 0)
        return false;
    Apply(steps_[--done_], true);
    Restitch();
    // What the step's restitching saved is no action of the user's.
    NotePlanActions();
    return true;
}

bool StitchHistory::RedoCommand() {
    EndRedoAfterPlanActions();
    DropStale(false);
    if (done_ == steps_.size() || ShownPlanGoesFirst(steps_[done_], false))
        return false;
    LeaveModes();
    // A shape the mode's end completed is a new action too.
    EndRedoAfterPlanActions();
    DropStale(false);
    if (done_ == steps_.size())
        return false;
    Apply(steps_[done_++], false);
    Restitch();
    NotePlanActions();
    return true;
}

void StitchHistory::Forget(const Manag& page) {
    std::size_t keptDone = 0;
    for (std::size_t i = 0; i < done_; ++i)
        keptDone += steps_[i].page != &page;
    std::erase_if(steps_, [&](const Step& step) { return step.page == &page; });
    done_ = keptDone;
}

void StitchHistory::Clear() {
    steps_.clear();
    done_ = 0;
    NotePlanActions();
}
