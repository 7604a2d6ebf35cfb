// The XML text of a photo page: its header and the objects of its node list.
#include <algorithm>
#include <cmath>

#include "model/BmpRect.h"
#include "model/BmpRectStream.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/Orientir.h"
#include "model/ShapeRegistry.h"
#include "orientation/PhotoSet.h"
#include "platform/MessageBox.h"

namespace {

std::string TypeOf(const XmlDoc& xml, XmlRange el) {
    std::string type;
    xml.AttributeValue(el, "type", type);
    return type;
}

void Skip(std::vector<std::string>* skipped, const std::string& what) {
    if (skipped)
        skipped->push_back(what);
}

// A stored int that must lie in [lo, hi]; false leaves `out` alone.
bool ReadIntIn(const XmlDoc& xml, XmlRange el, const char* name, int lo, int hi, int& out) {
    double v;
    if (!xml.ChildNumber(el, name, v) || !std::isfinite(v) || v < lo || v >= hi + 1.0)
        return false;
    out = static_cast<int>(v);
    return true;
}

// A reader registered by a later folder, given this page as its context.
Shape* ReadRegistered(Manag& page, const XmlDoc& xml, XmlRange el, const std::string& type) {
    const ShapeRegistry::Reader* reader = ShapeRegistry::PageReader(type);
    if (!reader)
        return nullptr;
    return (*reader)(xml, el, XmlReadContext{&page});
}

}  // namespace

std::string Manag::WritePageXml() {
    try {
        xmlDoc.ClearLines();
        auto root = xmlDoc.CreateRoot("name");
        auto header = xmlDoc.AddElement(root, "BmpRect");
        xmlDoc.AddValueString(header, "name", pagePicture->GetStreamName());
        xmlDoc.AddValueString(header, "filePath", pagePicture->GetFilePath());
        xmlDoc.AddValueText(header, "titleName", pagePicture->GetTitle().c_str());
        xmlDoc.AddValueBool(header, "bOrientChange", bOrientChange);
        xmlDoc.AddValueInt(header, "orientNumber", orientNumber);
        xmlDoc.AddValueInt(header, "rotCount", rotCount);
        for (Shape* s : nodeList)
            s->SaveXml(xmlDoc);
        return xmlDoc.Serialize();
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
        return {};
    }
}

void Manag::ReadPageHeaderXml(std::vector<std::string>* skipped) {
    try {
        const XmlRange root = xmlDoc.RootRange();
        const auto headers = xmlDoc.FindChildren(root, "BmpRect");
        // Objects of type "BmpRect" also match the tag: the header is the one
        // without a type.
        for (const XmlRange& h : headers) {
            if (!TypeOf(xmlDoc, h).empty())
                continue;
            xmlDoc.ChildText(h, "name", name);
            xmlDoc.ChildText(h, "filePath", filePath);
            xmlDoc.ChildText(h, "titleName", titleName);
            double v;
            if (xmlDoc.ChildNumber(h, "bOrientChange", v))
                bOrientChange = v != 0;
            if (xmlDoc.ChildNumber(h, "orientNumber", v) &&
                !ReadIntIn(xmlDoc, h, "orientNumber", 1, 6, orientNumber))
                Skip(skipped, "номер мерного объекта снимка");
            if (xmlDoc.ChildNumber(h, "rotCount", v) &&
                !ReadIntIn(xmlDoc, h, "rotCount", -3, 3, rotCount))
                Skip(skipped, "число поворотов снимка");
            break;
        }
        for (const XmlRange& el : xmlDoc.FindChildren(root, "Object")) {
            if (TypeOf(xmlDoc, el) != "Orientir")
                continue;
            if (Orientir* o = Orientir::LoadXml(xmlDoc, el)) {
                // The page's measuring object is the object of its series,
                // whatever number an earlier save wrote for a recognised one.
                o->orientNumber = orientNumber;
                nodeList.Add(o);
            } else
                Skip(skipped, "мерный объект");
        }
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
    }
}

void Manag::ReadPageNodesXml(const std::vector<int>& failed, std::vector<std::string>* skipped) {
    PhotoSet* photos = PhotoSetInstance();
    auto partnerOf = [&](int stored) -> ShapeList* {
        if (std::find(failed.begin(), failed.end(), stored) != failed.end())
            return nullptr;
        if (!photos)
            return nullptr;
        const int k = photos->TranslateSavedNumber(stored);
        Manag* partner = photos->FindByNumber(k);
        return partner ? &partner->nodeList : nullptr;
    };
    try {
        const XmlRange root = xmlDoc.RootRange();
        // A point keeps the measuring object it was saved with; one saved
        // without belongs to its photo's, as when it was marked.
        auto readSeries = [&](MapNode& node, XmlRange el) {
            if (!ReadIntIn(xmlDoc, el, "orientNumber", 1, 6, node.orientNumber))
                node.orientNumber = orientNumber;
        };
        for (const XmlRange& el : xmlDoc.FindChildren(root, "Object")) {
            const std::string type = TypeOf(xmlDoc, el);
            if (type == "MapNode") {
                if (MapNode* n = MapNode::LoadXml(xmlDoc, el, pageNumber, partnerOf)) {
                    readSeries(*n, el);
                    nodeList.Add(n);
                } else
                    Skip(skipped, "ситуационная точка");
            } else if (type == "MapNodeMono") {
                if (MapNodeMono* m = MapNodeMono::LoadXml(xmlDoc, el, pageNumber)) {
                    readSeries(*m, el);
                    nodeList.Add(m);
                } else
                    Skip(skipped, "точка на одном снимке");
            } else if (type == "MyText") {
                if (Shape* t = ReadRegistered(*this, xmlDoc, el, type))
                    nodeList.Add(t);
                else
                    Skip(skipped, "текст");
            } else if (type == "BmpRect") {
                std::string pictureName;
                const auto begs = xmlDoc.FindChildren(el, "vecBeg");
                const auto ends = xmlDoc.FindChildren(el, "vecEnd");
                auto point = [&](const std::vector<XmlRange>& outer) {
                    if (outer.empty())
                        return false;
                    const auto p = xmlDoc.FindChildren(outer.front(), "PointD");
                    double x, y;
                    return !p.empty() && xmlDoc.ChildNumber(p.front(), "x", x) &&
                           xmlDoc.ChildNumber(p.front(), "y", y);
                };
                if (!xmlDoc.ChildText(el, "name", pictureName) || !point(begs) || !point(ends)) {
                    Skip(skipped, "рисунок");
                    continue;
                }
                Shape* shape = CreateShape(static_cast<int>(ShapeType::BmpRectStream));
                if (!dynamic_cast<BmpRectStream*>(shape)) {
                    delete shape;
                    throw Err("Failed to create BmpRectStream");
                }
                nodeList.Add(shape);
            }
        }
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
    }
}

void Manag::ReadPageLinesXml(std::vector<std::string>* skipped) {
    try {
        const XmlRange root = xmlDoc.RootRange();
        for (const XmlRange& el : xmlDoc.FindChildren(root, "Object")) {
            const std::string type = TypeOf(xmlDoc, el);
            if (type != "DimLine" && type != "OrientLine" && type != "SlineHide")
                continue;
            if (Shape* s = ReadRegistered(*this, xmlDoc, el, type))
                nodeList.Add(s);
            else
                Skip(skipped, type == "DimLine"      ? "размер"
                              : type == "OrientLine" ? "линия сшивки"
                                                     : "линия");
        }
    } catch (const Err& e) {
        platform::ShowMessage(e.Message());
    }
}
