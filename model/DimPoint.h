#pragma once

#include "model/XmlDoc.h"

class MapNode;

// A 3-D point that also names the node it stands for. -1000 is "none" in the
// four int fields.
struct DimPoint {
    static constexpr int kNone = -1000;

    double x = 0;
    double y = 0;
    double z = 0;
    int nodeNumber = kNone;
    int page1 = kNone;
    int page2 = kNone;
    int page3 = kNone;  // the photo page of a single-photo point; only 1..149 is stored
    // The series whose measuring object a corner end (-1..-4) belongs to,
    // where several are shown (the general plan); stored only when set, so
    // a reader that does not know it finds the corner as before.
    int series = kNone;

    // Adds a "DimPoint" element under `parent`.
    void SaveXml(XmlDoc& xml, XmlDoc::Position parent) const;
    // Reads the first "DimPoint" child of `parent`; defaults where values are missing.
    static DimPoint LoadXml(const XmlDoc& xml, XmlRange parent);

    // The node this record names on the plan the Plan view shows: none for
    // -1000, a corner of its measuring object (of `series` where given) for
    // -1..-4, a mono point when
    // page3 is set, else the stereo node of the pair.
    MapNode* ResolveNode() const;

    friend bool operator==(const DimPoint&, const DimPoint&) = default;
};
