#pragma once

#include <memory>
#include <vector>

#include "shapes/ModifLine.h"

class Sline;
class Spline;

// The parallel tool: picks a thin straight line and places a parallel copy
// through the second click (or, in slide mode, slides the copy along the
// line so that it is centred at the click's foot). A picked curve is copied
// and moved by the vector from the pick to the second click.
class ParalLine : public ModifLine {
public:
    ParalLine();
    ~ParalLine() override;

    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    // The placed copy; the caller owns it.
    std::vector<Shape*> GetProducedShapes() override;

    // The line panel's typed distance. 0 switches slide mode on. Any other
    // distance offsets the copy (up, or right of a vertical line, when
    // positive) and places it; with nothing picked, a copy of `lastShape`
    // is taken when that is a straight line, so repeated distances give a
    // row of parallels.
    void ApplyTypedDistance(double distance, Shape* lastShape);

    // The refusal of a copy that would leave the Plan's bounds.
    static const char* const kBeyondPlanMessage;

    bool slide = false;
    std::unique_ptr<Sline> copy;        // owned until produced
    std::unique_ptr<Spline> curveCopy;  // owned until produced

private:
    // The copy offset by `distance` and placed; refused with a message,
    // the copy unchanged, when it would leave the Plan's bounds.
    bool PlaceAtDistance(double distance);
};
