#include "model/TsNode.h"

#include <QPainter>

#include "model/Settings.h"
#include "model/NumberFormat.h"

TsNode::TsNode() {
    SetColorByName("Orange");
}

// Its own copy, so a marker cloned for the undo of a Plan stays a marker.
Shape* TsNode::Clone() const {
    return new TsNode(*this);
}

void TsNode::SetColorByName(const std::string& name) {
    if (name != "Orange")
        return;
    pen.color.normal = kOrange;
    brush.normal = kOrange;
    otherPairBrush = draw::ColorPair{kRed, kRed};
}

void TsNode::SetSize(float w) {
    MapNode::SetSize(w);
    SetColorByName("Orange");
}

void TsNode::SetMonochrome(bool on) {
    pen.color.print = kBlack;
    brush.print = kBlack;
    // The numbers of the photos shown print black like every other number.
    otherPairBrush.print = kBlack;
    monochrome = on;
}

void TsNode::UpdateLabel(bool showHeight) {
    label = showHeight ? CoordinateLabel(*this) : FormatInt(number);
}

std::vector<PointD> TsNode::GetOutlinePoints() {
    if (!Settings().bShowTsNode)
        return {};
    std::vector<PointD> out{position};
    for (const PointD& c : labelBox)
        out.push_back(PointD{c.x, -c.y});
    return out;
}

void TsNode::Draw(QPainter& g, const ViewPort& vp) {
    if (!Settings().bShowTsNode)
        return;
    g.save();
    const QPointF at = PlaceForDrawing(g, vp);
    DrawCross(g, at, pen);
    if (highlight != 0)
        DrawTexts(g, at, 20.0 * size, true, otherPairBrush.Current(monochrome));
    else
        DrawTexts(g, at, 16.0 * size, false, brush.Current(monochrome));
    g.restore();
}
