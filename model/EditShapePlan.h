#pragma once

#include <functional>

#include "model/EditShape.h"

class Manag;

// Move and delete on the Plan (and delete on the photo pages), preferring
// ordinary objects to craters and arcs, and those to pictures.
class EditShapePlan : public EditShape {
public:
    using EditShape::EditShape;

    void PaintPass(QPainter& g, const ViewPort& vp) override;
    void OnButtonDown(const ViewPort& vp) override;
    bool DeleteSelected() override;

    // Removing a situation point involves both photos and the Plan, which
    // the photo set does: (node, found in the Plan's node list) -> removed.
    // Without a handler a hovered situation point is passed over.
    using PointRemoval = std::function<bool(Shape& node, bool fromPlanNodes)>;
    static void SetPointRemoval(PointRemoval removal);

    ShapeList* nodeList = nullptr;  // the Plan's node list; null on photo pages
    Manag* manager = nullptr;       // keeps what this tool unlinks (see Manag::Retire)
};
