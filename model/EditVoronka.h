#pragma once

#include "model/EditShape.h"

// Picks a crater for the crater wizard: only craters are hovered and clicked.
class EditVoronka : public EditShape {
public:
    using EditShape::EditShape;

    void PaintPass(QPainter& g, const ViewPort& vp) override;
    void OnButtonDown(const ViewPort& vp) override;
};
