#pragma once

#include "model/Draw.h"

// The creation tool: holds the one shape under construction and, when the
// tool is left, commits it to the list (or its products, for a construction
// tool) or deletes it when incomplete.
class NewShape : public Draw {
public:
    using Draw::Draw;
    ~NewShape() override;

    void PaintPass(QPainter& g, const ViewPort& vp) override;
    void OnButtonDown(const ViewPort& vp) override;
    bool OnTypedPoint(PointD p) override;
    void Leave() override;
    bool UndoPoint() override;
    bool RedoPoint() override;
    bool IsBaseDrawShape() override;
    bool IsToolShape() override;

    Shape* shape = nullptr;  // owned while set, unless resumed
    // The shape stands in the list already and goes on taking points (a
    // measuring object an open left short of a corner): the tool neither
    // adds it again nor deletes it, finished or not.
    bool resumed = false;
};
