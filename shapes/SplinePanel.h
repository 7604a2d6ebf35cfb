#pragma once

// What a curve being drawn asks of the curve panel: whether the curve is
// open or closed. The panel implements it while it is open.
class SplinePanel {
public:
    virtual ~SplinePanel() = default;
    virtual bool OpenCurve() const = 0;
};

// The open curve panel, or null.
SplinePanel* SplineDlgInstance();
// Returns the previous one; the panel sets itself when it opens and clears
// itself when it closes.
SplinePanel* SetSplineDlgInstance(SplinePanel* panel);
