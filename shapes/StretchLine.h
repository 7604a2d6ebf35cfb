#pragma once

#include <optional>
#include <vector>

#include "model/DimPoint.h"
#include "shapes/ModifLine.h"

class MapNode;
class Sline;

// The stretch tool: picks a thin straight line of the Plan and moves its
// nearer end along the line to the foot of the second click. The line is
// changed in place; nothing is produced.
class StretchLine : public ModifLine {
public:
    StretchLine() = default;

    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    // Left before the placing click: the line gets back the ends the
    // preview moved.
    void Finish() override;

    Sline* line = nullptr;  // not owned: it stays in the Plan's list

private:
    // The picked line as it was, for a stretch that is not placed.
    struct Saved {
        std::vector<DimPoint> points;
        MapNode* nodeA = nullptr;
        MapNode* nodeB = nullptr;
        bool bModify = false;
    };
    std::optional<Saved> saved_;
};
