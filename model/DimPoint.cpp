#include "model/DimPoint.h"

namespace {

bool StoredPage3(double v) { return v > 0 && v < 150; }
bool StoredSeries(int v) { return v > 0 && v < 1000; }

}  // namespace

void DimPoint::SaveXml(XmlDoc& xml, XmlDoc::Position parent) const {
    auto el = xml.AddElement(parent, "DimPoint");
    xml.AddValueDouble(el, "x", x);
    xml.AddValueDouble(el, "y", y);
    xml.AddValueDouble(el, "z", z);
    xml.AddValueInt(el, "nodeNumber", nodeNumber);
    xml.AddValueInt(el, "page1", page1);
    xml.AddValueInt(el, "page2", page2);
    if (page3 >= 1 && page3 <= 149) xml.AddValueInt(el, "page3", page3);
    if (nodeNumber < 0 && nodeNumber != kNone && StoredSeries(series))
        xml.AddValueInt(el, "series", series);
}

DimPoint DimPoint::LoadXml(const XmlDoc& xml, XmlRange parent) {
    DimPoint p;
    const auto found = xml.FindChildren(parent, "DimPoint");
    if (found.empty()) return p;
    const XmlRange el = found.front();
    // Integers are stored as text and converted toward zero; values that do
    // not fit an int are left at "none" rather than overflowing.
    xml.ChildNumber(el, "x", p.x);
    xml.ChildNumber(el, "y", p.y);
    xml.ChildInt(el, "nodeNumber", p.nodeNumber);
    xml.ChildInt(el, "page1", p.page1);
    xml.ChildInt(el, "page2", p.page2);
    double v;
    if (xml.ChildNumber(el, "page3", v) && StoredPage3(v)) p.page3 = static_cast<int>(v);
    xml.ChildNumber(el, "z", p.z);
    int series = kNone;
    if (p.nodeNumber < 0 && xml.ChildInt(el, "series", series) && StoredSeries(series))
        p.series = series;
    return p;
}
