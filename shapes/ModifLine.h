#pragma once

#include <optional>
#include <vector>

#include "model/BaseDraw.h"
#include "model/PointD.h"
#include "shapes/LinePanel.h"

class QPainter;
class Sline;
class ViewPort;

// The base of the two-click line tools of the Plan: the first click picks a
// straight line, the second places the result. iState is 0 while waiting for
// the pick and 1 while waiting for the placing click. The tools draw nothing
// but their preview and have no outline.
class ModifLine : public BaseDraw {
public:
    ModifLine();

    // Complete only once the result is placed: a tool left after its pick
    // and before the placing click is discarded with its preview.
    void Finish() override;
    std::vector<PointD> GetOutlinePoints() override { return {}; }

protected:
    // The thin straight line under the pointer, or null after telling the
    // user `refusal`.
    Sline* PickLine(const char* refusal);
    // After the pick: waits for the placing click and sets the line panel
    // (the distance entry, and only this tool's kind button).
    void StartPlacing(bool distance, LinePanel::Kind kind);
    // The snap of the placing click: a node first, else another line's end.
    void SnapForPlacing(QPainter& g, const ViewPort& vp);
    // The snap position of the last preview when it snapped.
    std::optional<PointD> SnapPoint() const;
    // A copy of the picked line that no longer hangs on nodes and counts as
    // made by a tool.
    static Sline* UntiedCopy(const Sline& line);
    // Marks the result placed and completes the tool.
    void Place();
    // Place() and frees the panel's kind buttons again.
    void PlaceAndFreeKinds();

    bool placed = false;
};
