#pragma once

#include <QPen>
#include <QtGlobal>

#include <vector>

#include "model/BaseDraw.h"
#include "model/PointD.h"

class QPainter;
class ViewPort;

// One segment of a node's epipolar curve on a photo: where the partner of a
// point marked on the other photo may lie. It is a guide only: it cannot be
// hit, edited, copied or saved, so it never reaches the document.
class LineView : public BaseDraw {
public:
    static constexpr int kAlpha = 0xB4;  // the curve stays see-through over the photo

    // Black, numbered -1: what the shape factory makes.
    LineView();
    // A segment of node `nodeNumber`'s curve: green, or dark grey when another
    // curve is already shown on the photo.
    LineView(PointD from, PointD to, int nodeNumber, bool grey);

    // The segment (two defining points), in photo pixels with y up.
    void Draw(QPainter& g, const ViewPort& vp) override;
    // A guide has no outline: fitting the photo to its view ignores it.
    std::vector<PointD> GetOutlinePoints() override { return {}; }
    // Stores the colour and makes a new pen of it, alpha kAlpha, as wide as
    // the document's dimension lines.
    void SetColor(int r, int g, int b) override;

    int nodeNumber = -1;
    QPen pen;
};

// Registers the segment with the shape factory and the class tests.
void RegisterStereoShapes();
