#pragma once

#include "model/MapNode.h"

// A situation point marked on one photo only (cyan). The photo node lies in
// its page's node list and reads "n*"; its Plan copy (sourceNode set) lies
// where the photo ray meets the ground and reads "n(page)".
class MapNodeMono : public MapNode {
public:
    static constexpr quint32 kCyan = 0xFF00FFFF;

    MapNodeMono();
    MapNodeMono(const MapNodeMono& other) = default;

    void Draw(QPainter& g, const ViewPort& vp) override;
    void OnEditClick(const ViewPort& vp) override;
    std::optional<XmlDoc::Position> SaveXml(XmlDoc& xml) override;
    void SetMonochrome(bool on) override;
    void UpdateLabel(bool showHeight) override;
    Shape* Clone() const override;
    void SetSize(float w) override;
    DimPoint GetPointRecord() override;
    // A point of one photo has no discrepancy: its label stays.
    void ShowDelta(bool on) override;

    void InitPens();
    // A photo node: the number and a star.
    void SetNumber(int n);
    // A Plan copy: the number and the photo's page number.
    void SetNumberAndPage(int n, int page);

    // Reads an element written by SaveXml on the photo page numbered
    // `pageNumber`; null when a needed value is missing or out of range.
    static MapNodeMono* LoadXml(const XmlDoc& xml, XmlRange element, int pageNumber);

    MapNodeMono* sourceNode = nullptr;  // a Plan copy's photo node; not owned
    int photoPage = -1;
    // A photo node whose ray missed the ground ahead of the camera when its
    // Plan point was last computed: its Plan copy, if it has one, stands
    // where the ray last met the ground. Not stored.
    bool offGround = false;
};
