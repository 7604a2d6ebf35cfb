#pragma once

#include <initializer_list>

#include "model/Draw.h"

// Moves and edits the shapes of its list: hover tests on paint; a click
// picks the one shape under the cursor nearest to it, and the next click
// puts that one down.
class EditShape : public Draw {
public:
    using Draw::Draw;

    void PaintPass(QPainter& g, const ViewPort& vp) override;
    void OnButtonDown(const ViewPort& vp) override;
    void Leave() override;

    // The shape of the list picked and waiting to be put down, if any.
    Shape* Picked() const;
    // Whether the shape is picked: being moved, or a corner of it is.
    static bool IsPicked(const Shape& s);

protected:
    // While the pointer is outside the view, nothing of the lists stays
    // hovered: what it last hovered is under it no more. True then, and the
    // pass has nothing to test.
    static bool UnhoverOutside(const ViewPort& vp, std::initializer_list<ShapeList*> lists);
};
