#include "shapes/SlineHide.h"

#include <memory>

#include "model/Settings.h"

SlineHide::SlineHide() {
    picsPlan = Settings().hideLineWidth;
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
    return SaveObject(xml, "SlineHide", "picsHideLine", true);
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
