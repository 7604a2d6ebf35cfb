#pragma once

#include <initializer_list>

#include "model/Draw.h"

// Moves and edits every shape of its list: hover tests on paint, edit clicks
// to every shape (a hovered one starts or ends its drag).
class EditShape : public Draw {
public:
    using Draw::Draw;

    void PaintPass(QPainter& g, const ViewPort& vp) override;
    void OnButtonDown(const ViewPort& vp) override;
    void Leave() override;

protected:
    // While the pointer is outside the view, nothing of the lists stays
    // hovered: what it last hovered is under it no more. True then, and the
    // pass has nothing to test.
    static bool UnhoverOutside(const ViewPort& vp, std::initializer_list<ShapeList*> lists);
};
