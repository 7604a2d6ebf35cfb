#pragma once

#include <vector>

#include "model/BaseDraw.h"
#include "model/PointD.h"

class QPainter;
class ViewPort;

// The anchor marker of a partial plan about to join the general plan: one
// click on the partial plan, snapped to a node, a line end or an XY
// dimension end when one is under the cursor. The copy of the plan in the
// general plan is taken in at this point. The marker is never drawn once
// placed, never copied and never saved.
class PointMulti2 : public BaseDraw {
public:
    static constexpr int kNone = -1000;

    // The snap search (its hover mark shows what the click will take).
    void DrawPreview(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override;
    std::vector<PointD> GetOutlinePoints() override { return {}; }

    PointD anchor;
    int anchorNumber = kNone;  // the node snapped to
    int anchorPage1 = kNone;   // its photo pair
    int anchorPage2 = kNone;
    int anchorPage3 = kNone;  // the photo of a snapped single-photo point
};

// Registers the marker with the shape factory and the class tests.
void RegisterJoiningShapes();
