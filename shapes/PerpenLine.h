#pragma once

#include <memory>
#include <vector>

#include "shapes/ModifLine.h"

class Sline;

// The perpendicular tool: picks a thin straight line, turns a copy a
// quarter (about the snapped end it was picked at, else about its middle)
// and moves it across itself through the second click.
class PerpenLine : public ModifLine {
public:
    PerpenLine();
    ~PerpenLine() override;

    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    // The placed perpendicular; the caller owns it.
    std::vector<Shape*> GetProducedShapes() override;

    std::unique_ptr<Sline> perpendicular;  // owned until produced
};
