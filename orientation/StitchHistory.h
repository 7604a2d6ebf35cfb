#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Manag;
class OrientLine;

// The undo history of the stitch lines. A stitch line lives in a photo
// page's node list, which no undo snapshot holds, and the stitch it gives
// moves a whole series: each line drawn or deleted is a step of its own,
// and taking a step back or forth puts the line back or takes it out and
// stitches the series again from the lines that are left.
//
// Ctrl+Z and Ctrl+Y step this history or the shown plan's, whichever holds
// the later action (for redo: the earlier undone one), so the two read as
// one sequence of what the user did: a new action in either (a deletion of
// points or drawings of a plan too) ends the redo of both. A step keeps
// each plan's place by its history mark, which a merge of the plan's equal
// steps leaves naming the step it merged into.
class StitchHistory {
public:
    // A page's stitch lines with their places in its node list.
    using PageLines = std::vector<std::pair<const OrientLine*, std::size_t>>;

    StitchHistory();
    ~StitchHistory();
    StitchHistory(const StitchHistory&) = delete;
    StitchHistory& operator=(const StitchHistory&) = delete;

    static PageLines LinesOf(const Manag& page);

    // A line just completed on the page (it is in the page's list).
    void LineDrawn(Manag& page, const OrientLine& line);
    // After a command that may have deleted objects of the page: the lines
    // of `before` (taken with LinesOf) that left the list while the points
    // they end at stayed are recorded as deleted. True when one was.
    bool NoteDeleted(Manag& page, const PageLines& before);

    // Ctrl+Z and Ctrl+Y: a step of this history, when it is the one to go;
    // false leaves the command to the shown plan's history. A step that can
    // no longer be taken (a point it ends at was deleted since) is dropped.
    bool UndoCommand();
    bool RedoCommand();

    // The page goes: so do its steps.
    void Forget(const Manag& page);
    void Clear();
    // Steps that can be undone (stale ones included).
    std::size_t UndoCount() const { return done_; }

    struct Step;

private:
    void Record(Step step);
    // A plan's new action since this history last looked ends its redo.
    void EndRedoAfterPlanActions();
    void NotePlanActions();
    // Drops the steps around `done_` that cannot be taken in that direction.
    void DropStale(bool undo);

    std::vector<Step> steps_;
    std::size_t done_ = 0;  // steps_[0, done_) are done, the rest undone
    std::vector<std::uint64_t> planActions_;  // each plan's count of new actions, as last seen
};
