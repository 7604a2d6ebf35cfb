#pragma once

#include "shapes/Sline.h"

class Manag;

// A straight line of a photo page, in photo pixels. It comes only from
// documents: it is drawn and written back, never picked, edited or moved.
class SlineHide : public Sline {
public:
    // As a new line, but with the hidden-line pen width and no draw order.
    SlineHide();
    SlineHide(const SlineHide& other) = default;

    bool HitTest(QPainter& g, const ViewPort& vp) override;
    void OnClick(const ViewPort& vp) override {}
    void OnEditClick(const ViewPort& vp) override {}
    void CancelEdit() override { iState = 0; }
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void Translate(double dx, double dy, double dz) override {}
    Shape* Clone() const override;
    // Never found by the line searches.
    Shape* HitTestOutline(QPainter& g, const ViewPort& vp) override;
};

// Reads an "Object" of type "SlineHide"; null without both ends.
SlineHide* LoadSlineHideXml(const XmlDoc& xml, XmlRange element, Manag* manager);
