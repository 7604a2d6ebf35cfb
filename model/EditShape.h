#pragma once

#include "model/Draw.h"

// Moves and edits every shape of its list: hover tests on paint, edit clicks
// to every shape (a hovered one starts or ends its drag).
class EditShape : public Draw {
public:
    using Draw::Draw;

    void PaintPass(QPainter& g, const ViewPort& vp) override;
    void OnButtonDown(const ViewPort& vp) override;
    void Leave() override;
};
