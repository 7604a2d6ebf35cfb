#pragma once

#include <string>

#include "model/MapNode.h"

// A camera standpoint on the Plan: where the photo whose page owns
// `photoList` was taken from. Orange, labelled with the photo's number, and
// drawn with a larger bold red label while its photo is in a photo view.
class TsNode : public MapNode {
public:
    static constexpr quint32 kOrange = 0xFFFFA500;

    TsNode();
    TsNode(const TsNode& other) = default;

    void Draw(QPainter& g, const ViewPort& vp) override;
    // A standpoint follows its camera; it is never dragged.
    void OnEditClick(const ViewPort&) override {}
    std::vector<PointD> GetOutlinePoints() override;
    void SetMonochrome(bool on) override;
    void UpdateLabel(bool showHeight) override;
    Shape* Clone() const override;
    void SetSize(float w) override;

    // "Orange" gives the standpoint colours; any other name changes nothing.
    void SetColorByName(const std::string& name);

    int highlight = 0;               // the marker's number while its photo is shown, else 0
    ShapeList* photoList = nullptr;  // node list of the photo page; not owned
};
