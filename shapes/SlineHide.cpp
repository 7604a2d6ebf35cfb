#include "shapes/SlineHide.h"

#include <memory>

#include "document/ProjectData.h"

SlineHide::SlineHide() {
    picsPlan = ProjectDataInstance().hideLineWidth;
    iLayer = 0;
}

Shape* SlineHide::Clone() const {
    return new SlineHide(*this);
}

bool SlineHide::HitTest(QPainter&, const ViewPort&) {
    return false;
}

Shape* SlineHide::HitTestOutline(QPainter&, const ViewPort&) {
    outlineHover = false;
    return nullptr;
}

std::optional<XmlDoc::Position> SlineHide::SaveXml(XmlDoc& xml) {
    if (!xml.HasRoot() || points.size() < 2)
        return std::nullopt;
    const auto el = xml.AddElement(xml.Root(), "Object");
    xml.SetAttribute(el, "type", "SlineHide");
    xml.AddValueInt(el, "orientNumber", orientNumber);
    xml.AddValueDouble(el, "wdt", wdt);
    xml.AddValueInt(el, "r", rc);
    xml.AddValueInt(el, "g", gc);
    xml.AddValueInt(el, "b", bc);
    xml.AddValueDouble(el, "picsHideLine", picsPlan);
    xml.AddValueInt(el, "dashType", dashType);
    xml.AddValueBool(el, "bModify", bModify);
    SaveEnds(xml, el);
    return el;
}

SlineHide* LoadSlineHideXml(const XmlDoc& xml, XmlRange element, Manag* manager) {
    auto line = std::make_unique<SlineHide>();
    if (!Sline::LoadCommon(*line, xml, element, manager))
        return nullptr;
    double v;
    if (xml.ChildNumber(element, "wdt", v))
        line->SetWidth(v);
    if (xml.ChildNumber(element, "picsHideLine", v))
        line->picsPlan = v;
    return line.release();
}
